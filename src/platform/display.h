// What the display shows, for hosts and tests: a read-only view of the
// machine that never goes through device reads, so looking at the screen
// cannot disturb the program (a VGA read loads the latches).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class Machine;

class DisplayView {
  public:
    explicit DisplayView(const Machine& machine) : m_(machine) {}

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
    // Bumped on every change of display memory or cursor; hosts compare it
    // to decide whether to redraw.
    uint64_t Generation() const;
    // The whole text screen of the active page as UTF-8 lines (code page 437
    // shown as Unicode), one line per row ending in "\n", trailing blanks
    // cut; empty in graphics modes.
    std::string ScreenText() const;

  private:
    uint8_t Bda(uint16_t offset) const;
    uint16_t BdaWord(uint16_t offset) const;
    uint32_t CellAddress(int row, int column) const;

    const Machine& m_;
};

}  // namespace platform
