/*
 * Keeps overlapping text windows in a stack linked through Above and Below, with TopWindow at its
 * upper end. Opening a window stores the cells it will cover; from then on SavedCells holds
 * whichever picture, the window's or the one beneath, is not on the screen, and SwapWindow
 * exchanges them. Selecting or closing a lower window lifts windows from the top down, relinks the
 * stack and puts the others back from the bottom up, because saved cells fit only that order.
 * Shadows are reached through a table of hooks.
 */
#include "textwin/windows.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "textwin/printf.h"
#include "textwin/screen.h"
#include "textwin/shadows.h"

namespace textwin {
namespace {

// A window's saved cells are one far allocation; more than 64 KiB cannot be
// had, so such a window is refused like one for which memory runs out.
constexpr long kMaxSavedBytes = 0xFFFF;

// Empty hooks installed by InitWindows; a record opened through them keeps State 0 and owns no
// buffers.
int16_t NoShadowOpen(ShadowRecord*) {
    return 0;
}
void NoShadowToggle(ShadowRecord*) {}
void NoShadowRelease(ShadowRecord*) {}

// Inclusive, as is Right: Top 5 and Height 12 give row 16.
int Bottom(const TextWindow& w) {
    return w.Top + w.Height - 1;
}
int Right(const TextWindow& w) {
    return w.Left + w.Width - 1;
}

// Compares addresses only and does not read through the pointer.
bool InStack(const TextWindow* window) {
    for (const TextWindow* w = TopWindow; w != nullptr; w = w->Below)
        if (w == window) return true;
    return false;
}

// A horizontal run of one character, cut to the screen row it is on.
void Run(int row, int column, int count, uint8_t character, int16_t colour, int16_t background) {
    if (row < 0 || row > LastRow) return;
    // WriteCells would carry on into the next row, so the count is cut here: column 78 with count
    // 5 writes two cells. A count of 0 or less puts last before first and writes nothing.
    const int first = std::max(column, 0), last = std::min(column + count - 1, kScreenColumns - 1);
    if (first > last) return;
    SetCursor(static_cast<int16_t>(row), static_cast<int16_t>(first));
    WriteCells(static_cast<int16_t>(last - first + 1), character, colour, background);
}

// A title or footer centred on the border row, cut to the window's own
// columns so that a long text never lands on cells the window did not save.
void PutCentred(const TextWindow& w, int row, const char* text, int16_t colour,
                int16_t background) {
    if (text == nullptr || text[0] == '\0' || row < 0 || row > LastRow) return;
    const int length = static_cast<int>(std::strlen(text));
    // A text longer than the window starts left of it and loses both ends. With Left 20, Width 10
    // and 16 characters, start is 17, so columns 20 to 29 show characters 3 to 12, counted from 0.
    const int start = w.Left + (w.Width - length) / 2;
    const int first = std::max({start, static_cast<int>(w.Left), 0});
    const int last = std::min({start + length - 1, Right(w), kScreenColumns - 1});
    if (first > last) return;
    SetCursor(static_cast<int16_t>(row), static_cast<int16_t>(first));
    // PutCell moves the cursor on by itself. The cast keeps codes above 127 from turning negative
    // where char is signed.
    for (int column = first; column <= last; ++column)
        PutCell(static_cast<uint8_t>(text[column - start]), colour, background);
}

// Blanks or scrolls the on-screen part of a rectangle.
void ScrollClipped(int16_t lines, int16_t fg, int16_t bg, int top, int left, int bottom, int right,
                   int16_t down) {
    // ScrollRect refuses arguments out of range without drawing, so a window partly off the screen
    // must be cut first.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, static_cast<int>(LastRow));
    right = std::min(right, kScreenColumns - 1);
    if (top > bottom || left > right) return;
    ScrollRect(lines, fg, bg, static_cast<int16_t>(top), static_cast<int16_t>(left),
               static_cast<int16_t>(bottom), static_cast<int16_t>(right), down);
}

// Lifts windows off from the top down to `window`, that one included.
int16_t LiftDownTo(TextWindow* window) {
    // The caller must make sure that the stack is not empty and holds the window; otherwise the
    // loop would run on to the bottom one. A window's picture is whole on the screen only when
    // those above it are off, hence the order.
    TextWindow* w = TopWindow;
    while (w->Below != nullptr && w != window) {
        if (SwapWindow(w) != 0) return -1;
        w = w->Below;
    }
    return SwapWindow(w);
}

// Joins the two neighbours only. The window keeps its own links and TopWindow is not changed; both
// are left to the caller.
void Unlink(TextWindow* window) {
    if (window->Below != nullptr) window->Below->Above = window->Above;
    if (window->Above != nullptr) window->Above->Below = window->Below;
}

void FreeWindow(TextWindow* window) {
    delete[] window->SavedCells;
    // The hook frees the cell buffers that hang on the record, so it has to run before the record
    // is deleted.
    if (window->Shadow != nullptr) {
        if (ShadowHooks.Release != nullptr) ShadowHooks.Release(window->Shadow);
        delete window->Shadow;
    }
    delete window;
}

}  // namespace

void InitWindows() {
    // A later call must not put the empty hooks back over the real ones, so any state but 0 is
    // left alone.
    if (ShadowHooks.State != 0) return;
    ShadowHooks.Open = NoShadowOpen;
    ShadowHooks.Toggle = NoShadowToggle;
    ShadowHooks.Release = NoShadowRelease;
    ShadowHooks.State = 1;
}

// The settings apply to windows opened afterwards. Kind 0 stops new shadows, but the real hooks
// stay installed, so shadows already open can still be toggled and freed.
void SetWindowShadow(int16_t kind, int16_t colour, int16_t background, int16_t character) {
    InitWindows();
    if (ShadowHooks.State == 1) {
        ShadowHooks.Open = ShadowOpen;
        ShadowHooks.Toggle = ShadowToggle;
        ShadowHooks.Release = ShadowRelease;
        ShadowHooks.State = 2;
    }
    ShadowKind = kind;
    ShadowColour = colour;
    ShadowBackground = background;
    ShadowCharacter = character;
}

TextWindow* OpenWindow(int16_t top, int16_t left, int16_t rows, int16_t columns, int16_t textColour,
                       int16_t textBackground, int16_t borderStyle, int16_t borderColour,
                       int16_t borderBackground, const char* title, int16_t titleColour,
                       int16_t titleBackground, const char* footer, int16_t footerColour,
                       int16_t footerBackground) {
    int16_t cursorRow = 0, cursorColumn = 0;
    GetCursor(&cursorRow, &cursorColumn);

    // A negative style would give a window without a border line whose text
    // area still counts one (the border flag) inside it, and limits that
    // disagree with that area; such a window is taken as one without border.
    if (borderStyle < 0) borderStyle = 0;
    // Rows and columns measure the text area, and a border adds one cell on each side: 10 by 30
    // becomes 12 by 32, or 768 bytes at two bytes a cell.
    const int border = borderStyle > 0 ? 2 : 0;
    const long height = rows + border, width = columns + border;
    const long bytes = height > 0 && width > 0 ? height * width * 2 : 0;
    if (bytes > kMaxSavedBytes) {
        SetCursor(cursorRow, cursorColumn);
        return nullptr;
    }
    TextWindow* w = new (std::nothrow) TextWindow{};
    if (w == nullptr) {
        SetCursor(cursorRow, cursorColumn);
        return nullptr;
    }
    // At least one byte is requested even for an empty window. The buffer starts zeroed, since
    // SaveRect leaves the places of off-screen cells untouched.
    w->SavedCells = new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1]();
    if (w->SavedCells == nullptr) {
        delete w;
        SetCursor(cursorRow, cursorColumn);
        return nullptr;
    }
    w->Top = top;
    w->Left = left;
    w->Height = static_cast<int16_t>(height);
    w->Width = static_cast<int16_t>(width);
    // Both limits come from the text size, not from Height and Width: Top 5 with 10 rows gives 15,
    // with or without a border. The cursor checks below rely on this.
    w->BottomLimit = static_cast<int16_t>(top + rows);
    w->RightLimit = static_cast<int16_t>(left + columns);
    w->TextColour = textColour;
    w->TextBackground = textBackground;
    if (borderStyle != 0) {
        w->BorderStyle = borderStyle;
        w->BorderColour = borderColour;
        w->BorderBackground = borderBackground;
        w->Title = title;
        w->TitleColour = titleColour;
        w->TitleBackground = titleBackground;
        w->Footer = footer;
        w->FooterColour = footerColour;
        w->FooterBackground = footerBackground;
    }

    // Linked only after both allocations have succeeded, so a failed open leaves the stack as it
    // was.
    if (TopWindow != nullptr) {
        w->Below = TopWindow;
        TopWindow->Above = w;
    }
    TopWindow = w;

    // Has to come before the blanking, or the buffer would hold the new window's blanks and
    // closing could not bring back what lay beneath.
    SaveRect(w->Top, w->Left, static_cast<int16_t>(Bottom(*w)), static_cast<int16_t>(Right(*w)),
             w->SavedCells);
    ScrollClipped(0, textColour, textBackground, w->Top, w->Left, Bottom(*w), Right(*w), 0);
    if (borderStyle > 0) {
        DrawBox(w->Top, w->Left, static_cast<int16_t>(Bottom(*w)), static_cast<int16_t>(Right(*w)),
                borderColour, borderBackground, borderStyle >= 2 ? 1 : 0);
        // Title and footer overwrite cells of the border rows, so they follow the box.
        PutCentred(*w, w->Top, title, titleColour, titleBackground);
        PutCentred(*w, Bottom(*w), footer, footerColour, footerBackground);
    }
    // The shadow is optional: without memory, or when the hook reports an error, the window still
    // opens. The record takes the outer size, border included, because the shadow lies around it.
    if (ShadowKind != 0) {
        w->Shadow = new (std::nothrow) ShadowRecord{};
        if (w->Shadow != nullptr) {
            w->Shadow->Top = w->Top;
            w->Shadow->Left = w->Left;
            w->Shadow->Height = w->Height;
            w->Shadow->Width = w->Width;
            if (ShadowHooks.Open != nullptr) ShadowHooks.Open(w->Shadow);
        }
    }
    SetCursor(cursorRow, cursorColumn);
    return w;
}

void DrawBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t colour,
             int16_t background, int16_t isDouble) {
    struct Lines {
        uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
    };
    static constexpr Lines kSingle{218, 191, 192, 217, 196, 179};
    static constexpr Lines kDouble{201, 187, 200, 188, 205, 186};
    const Lines& l = isDouble != 0 ? kDouble : kSingle;
    int16_t cursorRow = 0, cursorColumn = 0;
    // Run moves the cursor, so its position is kept for the caller.
    GetCursor(&cursorRow, &cursorColumn);
    Run(top, left, 1, l.TopLeft, colour, background);
    // The cells between the corners: left 10 and right 41 give 30. A box two columns wide gives 0,
    // and Run then writes nothing.
    Run(top, left + 1, right - left - 1, l.Horizontal, colour, background);
    Run(top, right, 1, l.TopRight, colour, background);
    for (int row = top + 1; row <= bottom - 1; ++row) {
        Run(row, left, 1, l.Vertical, colour, background);
        Run(row, right, 1, l.Vertical, colour, background);
    }
    Run(bottom, left, 1, l.BottomLeft, colour, background);
    Run(bottom, left + 1, right - left - 1, l.Horizontal, colour, background);
    Run(bottom, right, 1, l.BottomRight, colour, background);
    SetCursor(cursorRow, cursorColumn);
}

// Takes the window off the screen or puts it back, depending on which picture the buffer holds;
// two calls in a row cancel out. The windows above it must be off the screen at the time.
int16_t SwapWindow(TextWindow* window) {
    if (window == nullptr) return -1;
    if (SwapRect(window->Top, window->Left, static_cast<int16_t>(Bottom(*window)),
                 static_cast<int16_t>(Right(*window)), window->SavedCells) != 0)
        return -1;
    // Toggled only after a successful swap, so that window and shadow appear and vanish together.
    if (window->Shadow != nullptr && ShadowHooks.Toggle != nullptr)
        ShadowHooks.Toggle(window->Shadow);
    return 0;
}

int16_t SelectWindow(TextWindow* window) {
    if (window == TopWindow) return 0;
    if (window == nullptr || !InStack(window)) return -1;
    // With A, B and C from bottom to top, selecting A lifts C, B and A, then puts back B, C and
    // finally A. Each swap on the way back stores what now lies beneath that window.
    if (LiftDownTo(window) != 0) return -1;
    // Read before the links are cleared, as it is where putting back starts.
    TextWindow* above = window->Above;
    Unlink(window);
    window->Above = window->Below = nullptr;
    for (TextWindow* w = above; w != nullptr; w = w->Above)
        if (SwapWindow(w) != 0) return -1;
    if (SwapWindow(window) != 0) return -1;
    // TopWindow still names the old top here, so it is linked to the window before being replaced.
    TopWindow->Above = window;
    window->Below = TopWindow;
    TopWindow = window;
    window->Above = nullptr;
    return 0;
}

int16_t CloseWindow(TextWindow* window) {
    if (window == nullptr) return -1;
    const bool wasTop = window == TopWindow;
    if (wasTop) {
        if (SwapWindow(window) != 0) return -1;
    } else {
        // A window that is not the top one must have a neighbour above; a null link means it is
        // not in the stack.
        if (window->Above == nullptr || !InStack(window)) return -1;
        if (LiftDownTo(window) != 0) return -1;
        TextWindow* above = window->Above;
        Unlink(window);
        // The windows above go back from the lowest up, each saving the screen as it looks without
        // the closed window.
        for (TextWindow* w = above; w != nullptr; w = w->Above)
            if (SwapWindow(w) != 0) return -1;
    }
    if (wasTop) {
        TopWindow = window->Below;
        if (TopWindow != nullptr) TopWindow->Above = nullptr;
    }
    // Freed last, because the swaps need its saved cells and its shadow record.
    FreeWindow(window);
    return 0;
}

int16_t ClearWindow(TextWindow* window) {
    // Scrolling by 0 lines blanks the text area. Only the stored position returns to 0; the screen
    // cursor does not move.
    if (ScrollWindow(window, 0, 0) != 0) return -1;
    window->CursorColumn = 0;
    window->CursorRow = 0;
    return 0;
}

int16_t ScrollWindow(TextWindow* window, int16_t lines, int16_t down) {
    // Scrolling works on the screen itself, where the cells of a lower window may be covered by
    // another.
    if (window == nullptr || window != TopWindow) return -1;
    const int b = BorderWidth(*window);
    ScrollClipped(lines, window->TextColour, window->TextBackground, window->Top + b,
                  window->Left + b, window->Top + window->Height - b - 1,
                  window->Left + window->Width - b - 1, down);
    return 0;
}

int16_t SetWindowCursor(int16_t row, int16_t column) {
    TextWindow* w = TopWindow;
    if (w == nullptr) return -1;
    const int b = BorderWidth(*w);
    // Negative positions would put the cursor above or left of the window.
    if (row < 0 || column < 0) return -1;
    // With Top 5, 10 text rows and a border width of 1, the highest row accepted is 15 - 5 - 1 =
    // 9, which is screen row 15.
    if (row > w->BottomLimit - w->Top - b || column > w->RightLimit - w->Left - b) return -1;
    w->CursorRow = row;
    w->CursorColumn = column;
    SetCursor(static_cast<int16_t>(w->Top + b + row), static_cast<int16_t>(w->Left + b + column));
    return 0;
}

// Stores the position without a range check and without moving the screen cursor, unlike
// SetWindowCursor.
void SetWindowCursorFields(int16_t row, int16_t column) {
    if (TopWindow == nullptr) return;
    TopWindow->CursorRow = row;
    TopWindow->CursorColumn = column;
}

int16_t SyncWindowCursor(TextWindow* window) {
    if (window == nullptr || window != TopWindow) return -1;
    const int b = BorderWidth(*window);
    int16_t row = 0, column = 0;
    GetCursor(&row, &column);
    // The reverse of SetWindowCursor: screen row 8 with Top 5 and a border width of 1 becomes row
    // 2. A cursor above or left of the text area gives negative values.
    window->CursorRow = static_cast<int16_t>(row - window->Top - b);
    window->CursorColumn = static_cast<int16_t>(column - window->Left - b);
    return 0;
}

int16_t ScrollIfPastBottom(TextWindow* window) {
    if (window == nullptr) return 0;
    // With Top 5 and BottomLimit 15, row 9 is the last that fits. Row 10 scrolls the text up one
    // line and returns the cursor to row 9, column 0.
    if (window->CursorRow + window->Top < window->BottomLimit) return 0;
    ScrollWindow(window, 1, 0);
    window->CursorRow = static_cast<int16_t>(window->BottomLimit - window->Top - 1);
    window->CursorColumn = 0;
    SetWindowCursor(window->CursorRow, 0);
    return 1;
}

void ResetForTests() {
    // Frees the windows without swapping, so the screen keeps its contents. The hooks are reset
    // only afterwards, because FreeWindow needs Release for the shadow buffers.
    while (TopWindow != nullptr) {
        TextWindow* below = TopWindow->Below;
        FreeWindow(TopWindow);
        TopWindow = below;
    }
    ShadowKind = ShadowColour = ShadowBackground = ShadowCharacter = 0;
    ShadowHooks = ShadowHookTable{};
    WordWrap = 0;
}

}  // namespace textwin
