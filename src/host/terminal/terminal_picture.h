// The picture on the user's terminal: what is shown, and the writing of a
// new one straight to the terminal (past curses, which keeps believing the
// screen is blank until the text screen comes back).
//
// What it is told: each graphics frame the host wants shown, with the
// terminal's size; when the terminal was cleared or resized; when the
// text screen takes over.  What it returns: whether a frame was written,
// already there, or failed part way (then it draws again next time).
//
// Lifetime: one per terminal, made once the protocol is chosen at start;
// it keeps the last frame shown, so that a frame is written only when it
// differs.
#pragma once

#include "host/terminal/graphics_view.h"
#include "host/terminal/picture_layout.h"
#include "platform/display_view.h"

namespace host {

// The largest sixel picture every sixel terminal takes (a VT340's), for a
// terminal that does not say its own.
inline constexpr PixelLimit kSafeSixelLimit{800, 480};

class TerminalPicture {
  public:
    // protocol: as chosen for the terminal (ChooseGraphicsProtocol).
    // sixelLimit: the largest sixel picture the terminal takes.
    TerminalPicture(GraphicsProtocol protocol, char** envp,
                    PixelLimit sixelLimit = kSafeSixelLimit);

    GraphicsProtocol Protocol() const { return View.Protocol(); }

    enum class Outcome {
        Unchanged,  // exactly this frame is shown already: nothing written
        Shown,      // written in full
        Failed,     // the write failed part way: the sequence was ended
                    // (as far as the terminal took it), and the picture
                    // counts as not shown, so the next Show draws again
    };
    // Writes `frame` to `fd` unless exactly this frame is shown already in
    // a terminal of this size.  The screen is expected blank around it.
    Outcome Show(const platform::GraphicsFrame& frame, int fd, int termColumns, int termRows);
    // The terminal was cleared or resized: the next Show draws again.
    void Invalidate() { Drawn = false; }
    // A graphics screen is up (whether or not its picture got through).
    bool Showing() const { return GraphicsUp; }
    // The text screen takes over: kitty images are deleted (they would
    // stay above the text), the rest is overwritten by the text.  False
    // when the deletion could not be written.
    bool Hide(int fd);

  private:
    GraphicsView View;
    PixelLimit SixelLimit;
    bool GraphicsUp = false;
    bool Drawn = false;
    int Columns = 0, Rows = 0;
    platform::GraphicsFrame Frame;
};

}  // namespace host
