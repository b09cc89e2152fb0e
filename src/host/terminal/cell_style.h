// How the PC's text attributes are drawn in a terminal through curses: the
// 16 PC colours as curses colours, and each attribute byte as a colour
// pair with bold, blink and reverse where the terminal has fewer colours.
//
// Told: an attribute byte and how many colours the terminal gives.
// Returns: the pair and attributes to draw it with; the pairs themselves
// are set up by the terminal host when curses starts.  No state.
#pragma once

#include <cstdint>

namespace host {

// How many colours the terminal gives us.
enum class ColourMode {
    Sixteen,  // 16 foregrounds x 8 backgrounds in 128 pairs
    Eight,    // 8 x 8 in 64 pairs; bright foregrounds become bold
    None,     // no colour: bold for bright, reverse for a coloured background
};

// How one PC attribute byte is drawn: a colour pair and curses attributes.
struct CellStyle {
    short Pair = 0;
    bool Bold = false;
    bool Blink = false;
    bool Reverse = false;

    bool operator==(const CellStyle&) const = default;
};

// Pair numbers: background x 16 + foreground (Sixteen) or background x 8 +
// foreground (Eight); pair 0 is black on black through the default colours.
CellStyle StyleForAttribute(uint8_t attribute, ColourMode mode);
// The curses colour (COLOR_RED ...) of a PC colour 0-15: the PC's order
// swaps red and blue against ANSI; 8-15 are the bright ones.
short CursesColourOf(int pcColour);

}  // namespace host
