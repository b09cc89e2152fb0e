/*
 * Draws, hides and frees the two parts of a window's shadow, a horizontal strip and a two-column
 * side, and keeps the screen cells they cover. A kind number picks a row of a constant table, from
 * which ShadowOpen works out sizes and positions. It also copies the current shadow settings into
 * the record, so later changes to them leave an open shadow alone. From then on the record's State
 * decides whether a toggle saves and paints, puts the saved cells back, or does nothing.
 */
#include "textwin/shadows.h"

#include <algorithm>
#include <new>

#include "textwin/screen.h"
#include "textwin/windows.h"

namespace textwin {
namespace {

constexpr int kNone = -32768;  // no strip / no placement bound

// Where each kind puts its strips, as offsets from the window's edges.
// Columns and rows are written as (base, offset) pairs: base 0 = Left/Top,
// base 1 = Left+Width / Top+Height.
struct Edge {
    int Base;
    int Offset;
    // With Top 5 and Height 10, {1, 0} gives row 15, just below the window, {1, -1} gives its last
    // row 14, and {0, -1} gives row 4, just above it.
    int At(int origin, int size) const { return (Base == 0 ? origin : origin + size) + Offset; }
};

// Edges count only where their flag is set; the empty ones fill the place. The minimum sizes keep
// the cell counts in ShadowOpen above zero: a strip of W - 4 cells needs width 5, a side of H - 2
// rows needs height 3.
struct Geometry {
    bool Strip;
    Edge StripRow, StripFirst, StripLast;
    bool Side;
    Edge SideFirstColumn, SideFirstRow, SideLastRow;  // the side is two columns wide
    bool PlaceRow;
    Edge PlacementRow;
    bool PlaceColumn;
    Edge PlacementColumn;
    int MinHeight, MinWidth;
};

// Kinds 1 to 8: below-right, below, below-left, left, above-left, above,
// above-right, right.
constexpr Geometry kGeometry[8] = {
    {true, {1, 0}, {0, 2}, {1, 1}, true, {1, 0}, {0, 1}, {1, -1}, true, {1, 0}, true, {1, 1}, 2, 2},
    {true, {1, 0}, {0, 2}, {1, -3}, false, {}, {}, {}, true, {1, 0}, false, {}, 1, 5},
    {true,
     {1, 0},
     {0, -2},
     {1, -3},
     true,
     {0, -2},
     {0, 1},
     {1, -1},
     true,
     {1, 0},
     true,
     {0, -2},
     2,
     2},
    {false, {}, {}, {}, true, {0, -2}, {0, 1}, {1, -2}, false, {}, true, {0, -2}, 3, 1},
    {true,
     {0, -1},
     {0, -2},
     {1, -3},
     true,
     {0, -2},
     {0, 0},
     {1, -2},
     true,
     {0, -1},
     true,
     {0, -2},
     2,
     2},
    {true, {0, -1}, {0, 2}, {1, -3}, false, {}, {}, {}, true, {0, -1}, false, {}, 1, 5},
    {true,
     {0, -1},
     {0, 2},
     {1, 1},
     true,
     {1, 0},
     {0, 0},
     {1, -2},
     true,
     {0, -1},
     true,
     {1, 1},
     2,
     2},
    {false, {}, {}, {}, true, {1, 0}, {0, 1}, {1, -2}, false, {}, true, {1, 1}, 3, 1},
};

const Geometry* GeometryOf(int kind) {
    return kind >= 1 && kind <= 8 ? &kGeometry[kind - 1] : nullptr;
}

// The buffer pointer doubles as the flag for the part, since ShadowOpen allocates only what the
// kind has.
bool HasStrip(const ShadowRecord& r) {
    return r.StripCells != nullptr;
}
bool HasSide(const ShadowRecord& r) {
    return r.SideCells != nullptr;
}

// The strip lies on row 25 when the window's bottom edge is on the last row:
// below the screen, so it is never touched.
bool StripOnScreen(const ShadowRecord& r) {
    return HasStrip(r) && r.StripRow >= 0 && r.StripRow <= LastRow;
}

// Recolours the on-screen part of a rectangle.
void FillClipped(int top, int left, int bottom, int right, int16_t fg, int16_t bg) {
    // FillAttributes writes nothing unless the whole rectangle is on the screen, so without this
    // cut a partly visible side would not be recoloured at all.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, static_cast<int>(LastRow));
    right = std::min(right, kScreenColumns - 1);
    if (top > bottom || left > right) return;
    FillAttributes(static_cast<int16_t>(top), static_cast<int16_t>(left),
                   static_cast<int16_t>(bottom), static_cast<int16_t>(right), fg, bg);
}

void PaintCell(const ShadowRecord& r, int row, int column) {
    if (row < 0 || row > LastRow || column < 0 || column >= kScreenColumns) return;
    SetCursor(static_cast<int16_t>(row), static_cast<int16_t>(column));
    WriteCell(r.Character, r.Colour, r.Background);
}

void Show(ShadowRecord& r) {
    // Saving an already shown shadow would store the darkened cells, and Hide would then put those
    // back instead of the original ones.
    if (r.State != kShadowHidden) return;
    if (StripOnScreen(r))
        SaveRect(r.StripRow, r.StripFirstColumn, r.StripRow, r.StripLastColumn, r.StripCells);
    // The side is passed uncut: its buffer has a place for every cell, and SaveRect leaves out
    // those off the screen.
    if (HasSide(r))
        SaveRect(r.SideFirstRow, r.SideFirstColumn, r.SideLastRow, r.SideLastColumn, r.SideCells);
    // Character 0 changes attributes only and keeps the text; any other value replaces the cells
    // with that character.
    if (r.Character == 0) {
        if (StripOnScreen(r))
            FillClipped(r.StripRow, r.StripFirstColumn, r.StripRow, r.StripLastColumn, r.Colour,
                        r.Background);
        if (HasSide(r))
            FillClipped(r.SideFirstRow, r.SideFirstColumn, r.SideLastRow, r.SideLastColumn,
                        r.Colour, r.Background);
    } else {
        // Painting moves the screen cursor; put it back for the caller.
        int16_t cursorRow = 0, cursorColumn = 0;
        GetCursor(&cursorRow, &cursorColumn);
        if (StripOnScreen(r))
            for (int column = r.StripFirstColumn; column <= r.StripLastColumn; ++column)
                PaintCell(r, r.StripRow, column);
        if (HasSide(r))
            for (int row = r.SideFirstRow; row <= r.SideLastRow; ++row)
                for (int column = r.SideFirstColumn; column <= r.SideLastColumn; ++column)
                    PaintCell(r, row, column);
        SetCursor(cursorRow, cursorColumn);
    }
    r.State = kShadowShown;
}

void Hide(ShadowRecord& r) {
    if (r.State != kShadowShown) return;
    // The strip's row lies just outside the rows of the side, so the two share no cell and either
    // may be restored first.
    if (StripOnScreen(r))
        RestoreRect(r.StripRow, r.StripFirstColumn, r.StripRow, r.StripLastColumn, r.StripCells);
    if (HasSide(r))
        RestoreRect(r.SideFirstRow, r.SideFirstColumn, r.SideLastRow, r.SideLastColumn,
                    r.SideCells);
    r.State = kShadowHidden;
}

}  // namespace

// Expects Top, Left, Height and Width filled in and no buffers yet, because the buffer pointers
// are overwritten.
int16_t ShadowOpen(ShadowRecord* record) {
    if (record == nullptr) return -1;
    ShadowRecord& r = *record;
    const Geometry* g = GeometryOf(ShadowKind);
    if (g == nullptr || r.Height < g->MinHeight || r.Width < g->MinWidth) {
        r.State = kShadowNone;
        return -4;
    }
    const int T = r.Top, L = r.Left, H = r.Height, W = r.Width;
    // These counts must match the spans in the table. With height 10 and width 30, kind 1 has a
    // strip from Left + 2 to Left + 31, 30 cells, and a side from Top + 1 to Top + 9, 18 cells;
    // kind 2 has a strip from Left + 2 to Left + 27, 26 cells.
    const int stripCells = ShadowKind == 2 || ShadowKind == 6 ? W - 4 : W;
    const int sideCells = ShadowKind == 4 || ShadowKind == 8 ? 2 * (H - 2) : 2 * (H - 1);
    if (g->Strip) r.StripCells = new (std::nothrow) uint8_t[static_cast<size_t>(stripCells) * 2]();
    if (g->Side) r.SideCells = new (std::nothrow) uint8_t[static_cast<size_t>(sideCells) * 2]();
    // Kind is not set yet, so ShadowRelease would skip the buffers; the one that was obtained, if
    // any, is freed here.
    if ((g->Strip && r.StripCells == nullptr) || (g->Side && r.SideCells == nullptr)) {
        delete[] r.StripCells;
        delete[] r.SideCells;
        r.StripCells = r.SideCells = nullptr;
        r.State = kShadowNone;
        return -1;
    }
    // A nonzero Kind marks the buffers as the record's own. It is set before the placement check
    // so that ShadowRelease also frees a shadow that was refused with -2.
    r.Kind = ShadowKind;
    r.Character = ShadowCharacter;
    r.Colour = ShadowColour;
    r.Background = ShadowBackground;
    r.State = kShadowHidden;
    if (g->Strip) {
        r.StripRow = static_cast<int16_t>(g->StripRow.At(T, H));
        r.StripFirstColumn = static_cast<int16_t>(g->StripFirst.At(L, W));
        r.StripLastColumn = static_cast<int16_t>(g->StripLast.At(L, W));
    }
    if (g->Side) {
        r.SideFirstColumn = static_cast<int16_t>(g->SideFirstColumn.At(L, W));
        r.SideLastColumn = static_cast<int16_t>(r.SideFirstColumn + 1);
        r.SideFirstRow = static_cast<int16_t>(g->SideFirstRow.At(T, H));
        r.SideLastRow = static_cast<int16_t>(g->SideLastRow.At(T, H));
    }
    const int placementRow = g->PlaceRow ? g->PlacementRow.At(T, H) : kNone;
    const int placementColumn = g->PlaceColumn ? g->PlacementColumn.At(L, W) : kNone;
    // Row 25 passes so that a window ending on row 24 still gets its side with kinds 1 and 3,
    // while the strip is skipped. With kind 1, Left 60 and Width 19 give column 80, which is
    // refused.
    if ((g->PlaceRow && (placementRow < 0 || placementRow > 25)) ||
        (g->PlaceColumn && (placementColumn < 0 || placementColumn > 79))) {
        r.State = kShadowNotPlaced;
        return -2;
    }
    Show(r);
    return 0;
}

void ShadowToggle(ShadowRecord* record) {
    if (record == nullptr) return;
    if (record->State == kShadowShown)
        Hide(*record);
    else if (record->State == kShadowHidden)
        Show(*record);
}

void ShadowRelease(ShadowRecord* record) {
    if (record == nullptr) return;
    // Kind 0 means that no buffers are held. Clearing Kind and the pointers below lets a second
    // call pass without freeing twice.
    if (record->Kind != 0) {
        delete[] record->StripCells;
        delete[] record->SideCells;
    }
    record->StripCells = record->SideCells = nullptr;
    record->Kind = 0;
    record->State = kShadowNone;
}

}  // namespace textwin
