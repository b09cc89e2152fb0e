// Drop shadows of windows: a one-row strip and a two-column strip beside the
// window, darkened (by default only recoloured, so the text stays readable).
// Reached only through the hooks that SetWindowShadow installs.
#pragma once

#include <cstdint>

namespace textwin {

enum ShadowState : int16_t {
    kShadowNone = 0,
    kShadowShown = 1,
    kShadowHidden = 2,
    kShadowNotPlaced = 3
};

struct ShadowRecord {
    int16_t Top = 0, Left = 0, Height = 0, Width = 0;  // copies of the window's
    int16_t Kind = 0, Character = 0, Colour = 0, Background = 0;
    int16_t StripRow = 0, StripFirstColumn = 0, StripLastColumn = 0;
    uint8_t* StripCells = nullptr;
    int16_t SideFirstColumn = 0, SideLastColumn = 0, SideFirstRow = 0, SideLastRow = 0;
    uint8_t* SideCells = nullptr;
    int16_t State = kShadowNone;
};

// 0 shown, -4 window too small for the kind, -1 no memory, -2 off the screen.
int16_t ShadowOpen(ShadowRecord* record);
// Hides a shown shadow, shows a hidden one; other states stay.
void ShadowToggle(ShadowRecord* record);
// Frees the buffers; Kind and State become 0.
void ShadowRelease(ShadowRecord* record);

}  // namespace textwin
