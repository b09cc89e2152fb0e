// Renders the emulated adapter's graphics picture for a terminal: as kitty
// graphics (a PNG) or sixel graphics (through libchafa) where the terminal
// has them, as braille symbols in the terminal's 16 colours otherwise.  The picture keeps its 4:3
// shape and uses as much of the terminal as it can (see picture_layout.h).
//
// What it is told: a frame and where it goes (a PictureLayout).  What it
// returns: the bytes that draw it, for the caller to write; it writes
// nothing itself.
//
// Lifetime: one per terminal; chafa's objects for the sixels are kept
// between frames.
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
    // The sixel string of `frame` scaled to the layout; empty on failure.
    std::string Sixel(const platform::GraphicsFrame& frame, const PictureLayout& layout);

    struct Chafa;
    GraphicsProtocol ChosenProtocol;
    std::unique_ptr<Chafa> ChafaState;
};

}  // namespace host
