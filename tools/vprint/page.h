// A sheet of paper as the virtual printer marks it: a grid of dots at the
// finest resolution printed on it so far, each dot holding the ribbon or
// toner colours laid on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vprint {

// Colours laid on a dot; several bits on one dot are overprinted colours.
enum Ink : uint8_t { kInkBlack = 1, kInkMagenta = 2, kInkCyan = 4, kInkYellow = 8 };
constexpr int kInkCount = 4;

struct Paper {
    std::string Name;
    double WidthInches = 8.5, HeightInches = 11.0;
};

Paper LetterPaper();

// No printer here lays ink closer than this to any edge of the sheet: a
// laser printer's engine cannot put toner there, and a dot-matrix head's
// pins do not reach past its platen's guides.  Ink that would land there
// is dropped, the rest of the picture staying where it is, as such a
// printer drops it (moving the picture over would change where every
// other dot falls).
constexpr double kUnprintableInches = 1.0 / 8;

// The finest grid a page takes, in dots per inch along either axis. It bounds
// a page's memory whatever a stream asks for.
constexpr int kMaxDpi = 720;

class Page {
  public:
    // The smallest rectangle [X0, X1) x [Y0, Y1) holding every inked dot;
    // empty (X0 == X1) on a clean page.
    struct Box {
        int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    };

    explicit Page(Paper paper = LetterPaper());

    const Paper& PaperSize() const { return SheetPaper; }
    // 0 while nothing has fixed the grid (see Refine).
    int XDpi() const { return GridXDpi; }
    int YDpi() const { return GridYDpi; }
    // Grid size in dots: the paper at the grid's resolution.
    int Width() const { return GridWidth; }
    int Height() const { return GridHeight; }

    // Ink bits of dot (x, y); 0 (white) outside the page.
    uint8_t Dot(int x, int y) const;
    // The ink bits of row y, Width() of them, into `out`; all 0 outside the page.
    void InkRow(int y, uint8_t* out) const;
    // Adds ink to the dots [x0, x1) of row y; the part outside the printable
    // area (the sheet less kUnprintableInches all round) is dropped.
    void AddInk(int x0, int x1, int y, uint8_t ink);
    // Makes the grid fine enough for dots at xDpi by yDpi: the grid's
    // resolution becomes the least common multiple of the old and the new one,
    // and the dots already there are replicated (the first call just fixes the
    // grid). False, with the grid unchanged, when that multiple would pass
    // kMaxDpi or a resolution is not positive.
    bool Refine(int xDpi, int yDpi);

    bool Marked() const { return IsMarked; }
    Box InkedBox() const { return Inked; }
    // Which inks appear anywhere on the page.
    uint8_t InksUsed() const { return Inks; }

    int Copies = 1;  // as the stream asked for when the page was ejected

  private:
    using Row = std::vector<uint64_t>;  // one bit per dot, allocated when first inked
    // Sets the grid, its size and printable area, with every row clean.
    void FixGrid(int xDpi, int yDpi);
    Paper SheetPaper;
    int GridXDpi = 0, GridYDpi = 0, GridWidth = 0, GridHeight = 0;
    Box Printable;                       // the dots that may take ink, at the current grid
    std::vector<Row> Planes[kInkCount];  // per ink, per row
    bool IsMarked = false;
    uint8_t Inks = 0;
    Box Inked;
};

}  // namespace vprint
