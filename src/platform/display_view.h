// What the display shows, for hosts and tests: a read-only view of the
// machine that never goes through device reads, so looking at the screen
// cannot disturb the program (a VGA read loads the latches).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Machine;

struct Rgb {
    uint8_t R = 0, G = 0, B = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture of a graphics mode as the monitor shows it: one palette index
// per pixel, row by row, and the colours of the 16 indices (attribute
// palette through the DAC).
struct GraphicsFrame {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;  // width * height indices 0..15
    std::array<Rgb, 16> Palette{};
};

// Implemented by a graphics adapter: draws its current picture into `frame`
// without touching any register or latch.  False when the adapter shows no
// graphics (a text mode).
class GraphicsSource {
  public:
    virtual ~GraphicsSource() = default;
    virtual bool ReadFrame(GraphicsFrame& frame) const = 0;
};

// The scan lines the text cursor covers, as INT 10h 01h sets them: from
// Start down to End, each 0-31 within the character cell.
struct CursorLines {
    uint8_t Start = 0;
    uint8_t End = 0;
    bool operator==(const CursorLines&) const = default;
};

class DisplayView {
  public:
    explicit DisplayView(const Machine& machine) : Pc(machine) {}

    uint8_t VideoMode() const;
    bool IsTextMode() const;
    int Columns() const;
    int Rows() const;
    int ActivePage() const;
    // Character and attribute of a cell of the active page (row, column).
    uint8_t CellChar(int row, int column) const;
    uint8_t CellAttr(int row, int column) const;
    void CursorPosition(int page, int& row, int& column) const;
    bool CursorVisible() const;
    // The cursor's scan lines (whether it shows at all is CursorVisible's).
    CursorLines CursorShape() const;
    // Bumped on every change of display memory or cursor; hosts compare it
    // to decide whether to redraw.
    uint64_t Generation() const;
    // The whole text screen of the active page as UTF-8 lines (code page 437
    // shown as Unicode), one line per row ending in "\n", trailing blanks
    // cut; empty in graphics modes.
    std::string ScreenText() const;
    // The graphics picture, when a graphics adapter shows one.
    bool ReadFrame(GraphicsFrame& frame) const;

  private:
    uint8_t Bda(uint16_t offset) const;
    uint16_t BdaWord(uint16_t offset) const;
    uint32_t CellAddress(int row, int column) const;

    const Machine& Pc;
};

}  // namespace platform
