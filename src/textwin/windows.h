// Overlapping, bordered, titled text windows.  The windows form a stack whose
// top is the current window; each keeps a copy of the cells it covers, so
// closing it or lifting another above it restores the screen exactly.
#pragma once

#include <cstdint>

namespace textwin {

struct ShadowRecord;

// One open window.  Coordinates count the border; the text cursor counts from
// the first cell of the text area.
struct TextWindow {
    int16_t Top = 0;
    int16_t Left = 0;
    int16_t Height = 0;
    int16_t Width = 0;
    int16_t TextColour = 0;
    int16_t TextBackground = 0;
    int16_t BorderStyle = 0;  // 0 none, 1 single line, 2 or more double line
    int16_t BorderColour = 0;
    int16_t BorderBackground = 0;
    int16_t TitleColour = 0;
    int16_t TitleBackground = 0;
    int16_t FooterColour = 0;
    int16_t FooterBackground = 0;
    int16_t CursorRow = 0;
    int16_t CursorColumn = 0;
    int16_t BottomLimit = 0;      // Top + text rows
    int16_t RightLimit = 0;       // Left + text columns
    const char* Title = nullptr;  // caller's strings, read only while opening
    const char* Footer = nullptr;
    uint8_t* SavedCells = nullptr;  // Height x Width cells
    TextWindow* Above = nullptr;
    TextWindow* Below = nullptr;
    ShadowRecord* Shadow = nullptr;
};

// The three entries through which the window core reaches the shadows.
struct ShadowHookTable {
    int16_t (*Open)(ShadowRecord*) = nullptr;
    void (*Toggle)(ShadowRecord*) = nullptr;
    void (*Release)(ShadowRecord*) = nullptr;
    int16_t State = 0;  // 0 not initialised, 1 do-nothing entries, 2 shadows
};

// Library-wide state.
inline TextWindow* TopWindow = nullptr;
inline int16_t ShadowKind = 0;
inline int16_t ShadowColour = 0;
inline int16_t ShadowBackground = 0;
inline int16_t ShadowCharacter = 0;
inline ShadowHookTable ShadowHooks;

void InitWindows();
void SetWindowShadow(int16_t kind, int16_t colour, int16_t background, int16_t character);

// rows and columns are the text area; the border adds one on each side.
// Returns the new top window, or null when memory runs out (or the window
// would need more than 64 KiB of saved cells).
TextWindow* OpenWindow(int16_t top, int16_t left, int16_t rows, int16_t columns, int16_t textColour,
                       int16_t textBackground, int16_t borderStyle, int16_t borderColour,
                       int16_t borderBackground, const char* title, int16_t titleColour,
                       int16_t titleBackground, const char* footer, int16_t footerColour,
                       int16_t footerBackground);
int16_t CloseWindow(TextWindow* window);
int16_t SelectWindow(TextWindow* window);
int16_t ClearWindow(TextWindow* window);
int16_t ScrollWindow(TextWindow* window, int16_t lines, int16_t down);
int16_t SetWindowCursor(int16_t row, int16_t column);
void SetWindowCursorFields(int16_t row, int16_t column);
int16_t SyncWindowCursor(TextWindow* window);
int16_t ScrollIfPastBottom(TextWindow* window);
int16_t SwapWindow(TextWindow* window);
void DrawBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t colour,
             int16_t background, int16_t isDouble);

// 1 with a border, 0 without.
inline int16_t BorderWidth(const TextWindow& w) {
    return w.BorderStyle != 0 ? 1 : 0;
}

// Frees every window without drawing and puts all library state (stack,
// shadow settings, hooks, WordWrap) back to how the program starts.
void ResetForTests();

}  // namespace textwin
