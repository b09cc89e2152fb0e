#include "host/terminal/terminal_picture.h"

#include <string>

#include "host/fd_io.h"

namespace host {
namespace {

constexpr const char* kDeleteKittyImages = "\x1b_Ga=d\x1b\\";

}  // namespace

TerminalPicture::TerminalPicture(GraphicsProtocol protocol, char** envp, PixelLimit sixelLimit)
    : View(protocol, envp), SixelLimit(sixelLimit) {}

TerminalPicture::Outcome TerminalPicture::Show(const platform::GraphicsFrame& frame, int fd,
                                               int columns, int rows) {
    GraphicsUp = true;
    if (Drawn && columns == Columns && rows == Rows && frame.Width == Frame.Width &&
        frame.Height == Frame.Height && frame.Pixels == Frame.Pixels &&
        frame.Palette == Frame.Palette)
        return Outcome::Unchanged;
    int cellWidth = 8, cellHeight = 16;
    CellPixelSize(fd, columns, rows, cellWidth, cellHeight);
    const PictureLayout layout =
        LayOutPicture(View.Protocol(), columns, rows, cellWidth, cellHeight, SixelLimit);
    std::string bytes;
    // A kitty image stays until it is deleted; the new one replaces it.
    if (View.Protocol() == GraphicsProtocol::Kitty && Drawn) bytes += kDeleteKittyImages;
    bytes += View.Render(frame, layout);
    if (!WriteAll(fd, bytes)) {
        // Whatever part went out leaves the terminal inside a sixel or
        // kitty string: the string terminator ends it, and the colours go
        // back to plain.
        const bool inString = View.Protocol() != GraphicsProtocol::Symbols;
        WriteAll(fd, inString ? "\x1b\\\x1b[0m" : "\x1b[0m");
        Drawn = false;
        return Outcome::Failed;
    }
    Frame = frame;
    Columns = columns;
    Rows = rows;
    Drawn = true;
    return Outcome::Shown;
}

bool TerminalPicture::Hide(int fd) {
    bool written = true;
    if (GraphicsUp && View.Protocol() == GraphicsProtocol::Kitty)
        written = WriteAll(fd, kDeleteKittyImages);
    GraphicsUp = false;
    Drawn = false;
    return written;
}

}  // namespace host
