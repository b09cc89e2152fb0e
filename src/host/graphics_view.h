// Shows the emulated adapter's graphics picture in a terminal through
// libchafa: as kitty or sixel graphics where the terminal has them, as
// Unicode symbols otherwise.  The picture keeps its 4:3 shape and uses as
// much of the terminal as it can.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display_view.h"

namespace host {

enum class GraphicsProtocol { Auto, Kitty, Sixel, Symbols };

// "auto", "kitty", "sixel", "symbols"; false for anything else.
bool ParseGraphicsProtocol(std::string_view text, GraphicsProtocol& protocol);
const char* GraphicsProtocolName(GraphicsProtocol protocol);

// What the terminal whose environment is `envp` gets for `requested`:
// the request itself unless it is Auto; inside tmux always Symbols (tmux
// passes neither kitty nor sixel graphics on); otherwise kitty, then sixel,
// as chafa's terminal database knows the terminal, then Sixel when
// `answersSixel` (asked only then) says the terminal itself reports it,
// then Symbols.
GraphicsProtocol ChooseGraphicsProtocol(GraphicsProtocol requested, char** envp,
                                        const std::function<bool()>& answersSixel = {});

// Asks the terminal for its primary device attributes (ESC [ c) and reads
// the answer (ESC [ ? a ; b ; ... c) for at most `timeoutMs`; true when
// attribute 4, sixel graphics, is among them.  `in` must be in raw mode.
bool TerminalReportsSixel(int in, int out, int timeoutMs);

// Where the picture goes, in character cells, and how many pixels it is
// given to chafa with.
struct PictureLayout {
    int left = 0, top = 0;               // first cell column and row
    int cellsAcross = 0, cellsDown = 0;  // cells covered
    int pixelWidth = 0;                  // picture handed to chafa
    int pixelHeight = 0;
};

// The largest 4:3 picture in a terminal of `termColumns` x `termRows` cells of
// cellWidth x cellHeight pixels, centred.  Symbols: the picture is the
// symbol grid (2 x 4 braille dots a cell).  Kitty and sixel: the pixels of
// the cells covered (kitty at most about 640x480, the terminal scales it);
// the last row stays free so that the image never makes the terminal
// scroll.  Empty (0 columns) when nothing fits.
PictureLayout LayOutPicture(GraphicsProtocol protocol, int termColumns, int termRows, int cellWidth,
                            int cellHeight);

// The frame scaled to width x height as RGBA bytes: each output pixel takes
// the brightest colour among the source pixels it covers, so a line one
// pixel wide never vanishes when the picture shrinks (enlarging is plain
// nearest-neighbour).  The frame must hold width*height indices.
std::vector<uint8_t> ScaleKeepingLines(const platform::GraphicsFrame& frame, int width, int height);

// Renders frames for one terminal; keeps chafa's objects between frames.
class GraphicsView {
  public:
    // protocol: Kitty, Sixel or Symbols (Auto is taken as Symbols).
    // envp: the environment chafa reads the terminal's capabilities from.
    GraphicsView(GraphicsProtocol protocol, char** envp);
    ~GraphicsView();
    GraphicsView(const GraphicsView&) = delete;
    GraphicsView& operator=(const GraphicsView&) = delete;

    GraphicsProtocol Protocol() const { return protocol_; }

    // The bytes that draw `frame` at `layout` on a blank screen: cursor
    // positioning included, nothing else cleared.  Empty for an empty
    // layout or frame.
    std::string Render(const platform::GraphicsFrame& frame, const PictureLayout& layout);

  private:
    struct Chafa;
    GraphicsProtocol protocol_;
    std::unique_ptr<Chafa> chafa_;
};

// The picture on the user's terminal: what is shown, and the writing of a
// new one straight to the terminal (past curses, which keeps believing the
// screen is blank until the text screen comes back).
class TerminalPicture {
  public:
    TerminalPicture(GraphicsProtocol requested, char** envp,
                    const std::function<bool()>& answersSixel = {});

    GraphicsProtocol Protocol() const { return view_.Protocol(); }
    // Writes `frame` to `fd` unless exactly this frame is shown already in
    // a terminal of this size.  The screen is expected blank around it.
    // True when something was written.
    bool Show(const platform::GraphicsFrame& frame, int fd, int termColumns, int termRows);
    // The terminal was cleared or resized: the next Show draws again.
    void Invalidate() { shown_ = false; }
    bool Showing() const { return showing_; }
    // The text screen takes over: kitty images are deleted (they would
    // stay above the text), the rest is overwritten by the text.
    void Hide(int fd);

  private:
    GraphicsView view_;
    bool showing_ = false;
    bool shown_ = false;
    int columns_ = 0, rows_ = 0;
    platform::GraphicsFrame frame_;
};

// Writes all of `bytes` to `fd`, through interruptions.  False on error.
bool WriteAll(int fd, std::string_view bytes);

// Pixel size of a terminal cell from TIOCGWINSZ; 8 x 16 when the
// terminal does not say.
void CellPixelSize(int fd, int termColumns, int termRows, int& width, int& height);

}  // namespace host
