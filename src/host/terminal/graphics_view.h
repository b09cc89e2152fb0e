// Renders the emulated adapter's graphics picture for a terminal through
// libchafa: as kitty or sixel graphics where the terminal has them, as
// braille symbols otherwise.  The picture keeps its 4:3 shape and uses as
// much of the terminal as it can (see picture_layout.h).
//
// What it is told: a frame and where it goes (a PictureLayout).  What it
// returns: the bytes that draw it, for the caller to write; it writes
// nothing itself.
//
// Lifetime: one per terminal; chafa's objects are kept between frames.
#pragma once

#include <memory>
#include <string>

#include "host/terminal/graphics_protocol.h"
#include "host/terminal/picture_layout.h"
#include "platform/display_view.h"

namespace host {

// Renders frames for one terminal; keeps chafa's objects between frames.
class GraphicsView {
  public:
    // protocol: Kitty, Sixel or Symbols (Auto is taken as Symbols).
    // envp: the environment chafa reads the terminal's capabilities from.
    GraphicsView(GraphicsProtocol protocol, char** envp);
    ~GraphicsView();
    GraphicsView(const GraphicsView&) = delete;
    GraphicsView& operator=(const GraphicsView&) = delete;

    GraphicsProtocol Protocol() const { return ChosenProtocol; }

    // The bytes that draw `frame` at `layout` on a blank screen: cursor
    // positioning included, nothing else cleared.  Empty for an empty
    // layout or frame.
    std::string Render(const platform::GraphicsFrame& frame, const PictureLayout& layout);

  private:
    struct Chafa;
    GraphicsProtocol ChosenProtocol;
    std::unique_ptr<Chafa> ChafaState;
};

}  // namespace host
