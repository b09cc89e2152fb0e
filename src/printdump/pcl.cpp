/*
 * Prints the graphics screen as PCL raster rows. The current video mode and an option pick a row
 * of settings; each screen row is then read pixel by pixel, turned into dot patterns in a byte
 * buffer and sent one or more times through a `PrinterStream`. That stream refuses everything
 * after its first failed byte, so each send is checked and a failure ends the dump with -7.
 * Resolution has to go out before the rows, and the copy count, end of graphics and optional reset
 * after them.
 */
#include "printdump/pcl.h"

#include <algorithm>
#include <array>

#include "graphics/pixels.h"
#include "graphics/state.h"
#include "printdump/config_table.h"
#include "printdump/stream.h"

namespace printdump {
namespace {

// A mode belongs to the first group that lists it, and the group letter must match rows in
// `kConfigs`, or no option is found for it.
constexpr ModeGroup kModeGroups[] = {
    {'A', {4, 5, 13, 19, 30}},    // 320 x 200
    {'B', {6, -1, -1, -1, -1}},   // 640 x 200, 2 colours
    {'C', {14, 31, 65, -1, -1}},  // 640 x 200
    {'D', {15, 16, -1, -1, -1}},  // 640 x 350
    {'E', {20, -1, -1, -1, -1}},  // 720 x 348
    {'F', {32, 64, 66, -1, -1}},  // 640 x 400
    {'G', {17, 18, 25, 40, 80}},  // 640 x 480
};

using Row = ConfigRow<PclConfig>;
// P, R, W, M0, D, N, Res, A, O
constexpr Row kConfigs[] = {
    {'A', 0, {4, 200, 80, 0xC0, 4, 2, 300, 1, 0}},
    {'A', 1, {4, 200, 80, 0xC0, 4, 3, 300, 1, 0}},
    {'A', 2, {4, 200, 80, 0xC0, 4, 2, 150, 1, 0}},
    {'A', 3, {2, 200, 160, 0xF0, 16, 5, 300, 0, 0}},
    {'A', 4, {2, 200, 160, 0xF0, 16, 6, 300, 0, 0}},
    {'A', 5, {4, 200, 80, 0xC0, 4, 3, 150, 1, 0}},
    {'A', 6, {4, 200, 80, 0xC0, 4, 2, 100, 1, 0}},
    {'A', 7, {4, 200, 80, 0xC0, 4, 3, 100, 1, 0}},
    {'B', 0, {8, 200, 80, 0x80, 2, 2, 300, 1, 0}},
    {'B', 1, {8, 200, 80, 0x80, 2, 3, 300, 1, 0}},
    {'B', 2, {8, 200, 80, 0x80, 2, 2, 150, 1, 0}},
    {'B', 3, {8, 200, 80, 0x80, 2, 3, 150, 1, 0}},
    {'B', 4, {8, 200, 80, 0x80, 2, 2, 100, 1, 0}},
    {'B', 5, {8, 200, 80, 0x80, 2, 3, 100, 1, 0}},
    {'C', 0, {8, 200, 80, 0x80, 2, 2, 300, 0, 1}},
    {'C', 1, {8, 200, 80, 0x80, 2, 3, 300, 0, 1}},
    {'C', 2, {4, 200, 160, 0xC0, 4, 4, 300, 1, 0}},
    {'C', 3, {4, 200, 160, 0xC0, 4, 5, 300, 1, 0}},
    {'C', 4, {4, 200, 160, 0xC0, 4, 6, 300, 1, 0}},
    {'C', 5, {8, 200, 80, 0x80, 2, 2, 100, 1, 1}},
    {'C', 6, {8, 200, 80, 0x80, 2, 3, 100, 1, 1}},
    {'D', 0, {8, 350, 80, 0x80, 2, 3, 300, 0, 1}},
    {'D', 1, {4, 350, 160, 0xC0, 4, 3, 300, 1, 0}},
    {'D', 2, {4, 350, 160, 0xC0, 4, 4, 300, 1, 0}},
    {'D', 3, {8, 350, 80, 0x80, 2, 1, 100, 1, 1}},
    {'E', 0, {8, 348, 90, 0x80, 2, 2, 300, 0, 0}},
    {'E', 1, {8, 348, 90, 0x80, 2, 3, 300, 0, 0}},
    {'E', 2, {8, 348, 90, 0x80, 2, 2, 150, 0, 0}},
    {'E', 3, {8, 348, 90, 0x80, 2, 3, 150, 0, 0}},
    {'E', 4, {8, 348, 90, 0x80, 2, 2, 100, 0, 0}},
    {'F', 0, {8, 400, 80, 0x80, 2, 1, 300, 0, 1}},
    {'F', 1, {8, 400, 80, 0x80, 2, 1, 150, 0, 1}},
    {'F', 2, {4, 400, 160, 0xC0, 4, 2, 300, 1, 0}},
    {'F', 3, {4, 400, 160, 0xC0, 4, 3, 300, 1, 0}},
    {'F', 4, {8, 400, 80, 0x80, 2, 1, 100, 0, 1}},
    {'F', 5, {8, 400, 80, 0x80, 2, 2, 100, 0, 1}},
    {'G', 0, {8, 480, 80, 0x80, 2, 1, 300, 0, 1}},
    {'G', 1, {8, 480, 80, 0x80, 2, 1, 150, 0, 1}},
    {'G', 2, {4, 480, 120, 0xC0, 4, 2, 300, 1, 0}},
    {'G', 3, {8, 480, 80, 0x80, 2, 1, 100, 0, 1}},
};

// The bits a pixel of value v adds to its byte, m being the pixel's mask.
// Values that print nothing give 0 (and do not lengthen the row, see
// `Prints`).
uint8_t PixelBits(int16_t v, uint8_t m) {
    // The divisions thin out the mask: with m = 0xF0, value 1 gives 0xF0 (four dots), 2 gives 0x50
    // (two) and 3 gives 0x20 (one). Value 3 needs a four-dot mask: 0xC0 would give 0x19, outside
    // the pixel's own bits.
    switch (v) {
        case 1:
        case 15:
            return m;
        case 2:
        case 12:
            return static_cast<uint8_t>(m / 3);
        case 3:
            return static_cast<uint8_t>(2 * m / 15);
        default:
            return 0;
    }
}

// Keep this list in step with the cases of `PixelBits`; a value missing here could have its dots
// cut off the end of the row.
bool Prints(int16_t v) {
    return v == 1 || v == 2 || v == 3 || v == 12 || v == 15;
}

// ESC * r 0 A, ESC * b n W, the n bytes, ESC * r B.
bool SendRow(PrinterStream& out, const uint8_t* bytes, int n) {
    // With n = 0 the group still goes out, with a count of 0 and no data, so an empty screen row
    // keeps its height on paper.
    return out.Put({kEsc, '*', 'r', '0', 'A', kEsc, '*', 'b'}) && out.PutNumber(n) &&
           out.Put('W') && out.Put(bytes, n) && out.Put({kEsc, '*', 'r', 'B'});
}

}  // namespace

int16_t FindPclConfig(int16_t mode, int16_t option, PclConfig& config) {
    // The settings type is spelled out because it could not be deduced from plain arrays passed as
    // spans.
    return FindConfig<PclConfig>(kModeGroups, kConfigs, mode, option, config);
}

int16_t PclDump(int16_t option, int16_t leftDots, int16_t topRows, int16_t reset, int16_t copies) {
    const int16_t mode = graphics::State().CurrentMode;
    PclConfig c{};
    if (const int16_t found = FindPclConfig(mode, option, c); found != 0) return found;
    // Dots that do not fill a byte are dropped: leftDots 20 gives 2 bytes. The sign is tested on
    // leftDots itself, since -5 / 8 is already 0. With 80 bytes per row, the margin may reach 320
    // bytes.
    const int margin = leftDots / 8;
    if (leftDots < 0 || margin + c.BytesPerRow > kPclRowBytes) return -1;

    PrinterStream out;
    uint8_t row[kPclRowBytes];
    if (!out.Put({kEsc, '*', 't'}) || !out.PutNumber(c.Resolution) || !out.Put('R'))
        return kDeliveryFailed;
    const uint8_t blank = 0;
    // Each blank row is one zero byte, sent once whatever `Repeats` is; a zero or negative topRows
    // sends none.
    for (int i = 0; i < topRows; ++i)
        if (!SendRow(out, &blank, 1)) return kDeliveryFailed;

    const bool mode15 = mode == 15;
    int16_t key = 0;
    for (int y = 0; y < c.Rows; ++y) {
        // Pixels are ORed in, so the buffer must start empty for each row; this also leaves the
        // margin bytes blank.
        std::fill(std::begin(row), std::end(row), uint8_t{0});
        int n = 0;
        int16_t x = 0;
        const bool evenRow = y % 2 == 0;
        for (int k = 0; k < c.BytesPerRow; ++k) {
            const int position = margin + k;
            uint8_t mask = c.FirstMask;
            // The mask moves right one pixel per step: 0xC0 divided by 4 gives 0x30, 0x0C, 0x03.
            for (int j = 0; j < c.PixelsPerByte;
                 ++j, mask = static_cast<uint8_t>(mask / c.MaskDivisor)) {
                // The poll takes any waiting key, so keys other than Esc are lost during a dump.
                PollDumpKey(key);
                // This path sends the printer reset whatever `reset` says.
                if (key == kEscapeKey) {
                    // The row being built is dropped; the page comes out.
                    if (!out.Put({kEsc, '*', 'r', 'B', kEsc, 'E'})) return kDeliveryFailed;
                    return -5;
                }
                const int16_t colour = graphics::ReadPixel(x, static_cast<int16_t>(y));
                int16_t v;
                if (mode15) {
                    // Colour 3 alternates between full (15) and thinned (12) rows; the `Alternate`
                    // setting is not consulted in this mode.
                    v = colour == 3 ? (evenRow ? 15 : 12) : colour;
                } else {
                    v = colour & 3;
                    // Colours such as 4 or 8 have both low bits clear and would vanish into the
                    // background; they print as full dots instead.
                    if (v == 0 && colour != 0) v = 1;
                    // Rows of the table with the two-dot mask 0xC0 all set `Alternate`, which
                    // keeps value 3 from reaching `PixelBits` with a mask too narrow for it.
                    if (v == 3 && c.Alternate == 1) v = evenRow ? 2 : 1;
                }
                // This comes last so that it overrides every grey chosen above.
                if (c.OneLevel == 1 && v != 0) v = 1;
                row[position] |= PixelBits(v, mask);
                // n ends just past the last printing byte, margin included, so trailing blanks are
                // not sent: margin 2 and a last dot in byte k = 9 give n = 12.
                if (Prints(v)) n = position + 1;
                ++x;
            }
        }
        // Repeats set the pixel's height as 8 / `PixelsPerByte` sets its width: group A option 0
        // prints 2 by 2 dots per pixel.
        for (int r = 0; r < c.Repeats; ++r)
            if (!SendRow(out, row, n)) return kDeliveryFailed;
    }

    // The copy count is asked for only once the picture is out: a bad one
    // leaves the page as it is, without copy count, end of graphics or reset.
    if (copies < 1 || copies > 99) return -3;
    if (!out.Put({kEsc, '&', 'l'}) || !out.PutNumber(copies) || !out.Put('X') ||
        !out.Put({kEsc, '*', 'r', 'B'}))
        return kDeliveryFailed;
    if (reset == 1 && !out.Put({kEsc, 'E'})) return kDeliveryFailed;
    return 0;
}

}  // namespace printdump
