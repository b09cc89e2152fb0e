#include "textwin/printf.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "textwin/screen.h"

namespace textwin {
namespace {

// The window cursor is carried in bytes by the BIOS; a text area outside
// what the BIOS cursor can address cannot be written through it.
bool CursorCanAddress(const TextWindow& w, int b, int textRows, int textColumns) {
    return w.Top + b >= 0 && w.Left + b >= 0 && w.Top + b + textRows <= 255 &&
           w.Left + b + textColumns <= 255;
}

int16_t ScreenColumn() {
    int16_t row = 0, column = 0;
    GetCursor(&row, &column);
    return column;
}

// Writes the text in row segments (see WindowPrintf).  The screen cursor is
// the write position; the window cursor follows it.
void WriteText(TextWindow& w, bool interpreted, const char* text) {
    const int b = BorderWidth(w);
    const int textColumns = w.Width - 2 * b;
    const int textRows = w.Height - 2 * b;
    if (textColumns <= 0 || textRows <= 0 || !CursorCanAddress(w, b, textRows, textColumns)) return;
    const int areaLeft = w.Left + b;

    // Put the screen cursor on the window cursor.  A window cursor left of or
    // above the text area starts at its edge; one past the end of a row (the
    // previous text filled it exactly) continues from the right edge, so the
    // first segment starts a new row; one below the last row is scrolled
    // into view by the first pass.
    w.CursorRow = std::max<int16_t>(w.CursorRow, 0);
    w.CursorColumn = std::max<int16_t>(w.CursorColumn, 0);
    if (SetWindowCursor(w.CursorRow, w.CursorColumn) != 0 && w.CursorRow < textRows)
        SetCursor(static_cast<int16_t>(w.Top + b + w.CursorRow),
                  static_cast<int16_t>(areaLeft + textColumns));

    const char* p = text;
    const char* const end = text + std::strlen(text);
    // Every pass but a bare row break consumes text, so this bound is never
    // reached; it only keeps a broken window from looping.
    const long maxPasses = 2 * (end - text) + 8;
    for (long pass = 0; pass < maxPasses; ++pass) {
        const int c = ScrollIfPastBottom(&w) == 1 ? areaLeft : ScreenColumn();
        const int k = std::clamp(c - areaLeft, 0, textColumns);
        // The segment ends where the row is full, or at the end of the text
        // when that comes first; a pointer past the terminator is never formed.
        const long room = textColumns - k;
        const bool rowOutlastsText = room > end - p;
        const char* q = rowOutlastsText ? end : p + room;
        if (WordWrap != 0)
            while (q > p && q < end && *q != ' ') --q;
        bool rowBreakOnly = false;
        if (q == p && !rowOutlastsText) {
            if (k == 0)
                q = p + textColumns;
            else
                rowBreakOnly = true;
        }
        if (!rowBreakOnly) {
            bool last = false;
            if (q >= end) {
                q = end;
                last = true;
            }
            bool control = false;
            for (; p < q; ++p) {
                const uint8_t ch = static_cast<uint8_t>(*p);
                if (!interpreted || (ch >= 32 && ch <= 127)) {
                    PutCell(ch, w.TextColour, w.TextBackground);
                    ++w.CursorColumn;
                } else if (ch == '\b') {
                    // Never back out of the text area.
                    if (k != 0 && ScreenColumn() > areaLeft) CursorLeft();
                } else if (ch == '\t') {
                    int column = w.CursorColumn + (8 - w.CursorColumn % 8);
                    if (column >= w.Width - b) column = textColumns;
                    w.CursorColumn = static_cast<int16_t>(column);
                    SetWindowCursor(w.CursorRow, w.CursorColumn);
                    control = true;
                } else if (ch == '\n') {
                    ++w.CursorRow;
                    w.CursorColumn = 0;
                    SetWindowCursor(w.CursorRow, 0);
                    control = true;
                }
                if (control) {
                    ++p;
                    break;
                }
            }
            if (control) continue;
            if (last) break;
        }
        // Start a new row.
        ++w.CursorRow;
        w.CursorColumn = 0;
        SetWindowCursor(w.CursorRow, 0);
        if (p < end && *p == ' ') ++p;
        if (interpreted && p < end && (*p == '\t' || *p == '\n')) ++p;
    }
    SyncWindowCursor(&w);
}

}  // namespace

int16_t WindowPrintf(TextWindow* window, int16_t mode, const char* format, ...) {
    if (window == nullptr || window != TopWindow || format == nullptr) return -1;
    char* text = new (std::nothrow) char[kPrintfBufferSize];
    if (text == nullptr) return -1;
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, kPrintfBufferSize, format, args);
    va_end(args);
    if (length < 0) text[0] = '\0';

    int16_t row = 0, column = 0;
    GetCursor(&row, &column);
    WriteText(*window, mode != 0, text);
    SetCursor(row, column);
    delete[] text;
    return 0;
}

}  // namespace textwin
