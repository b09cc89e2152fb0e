/*
 * Turns the graphics screen into bit-image lines, one for each band of screen columns. A dump
 * finds its configuration by mode and option, then walks the rows of a band from the bottom up and
 * ORs the dots of every pixel into a line buffer, with a separate buffer for each colour pass. A
 * finished band is sent before the next is built, so the same buffers serve the whole picture. The
 * keyboard is polled before each pixel, and Esc drops the band being built.
 */
#include "printdump/dot_matrix.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string_view>

#include "graphics/pixels.h"
#include "graphics/state.h"
#include "printdump/config_table.h"
#include "printdump/stream.h"

namespace printdump {
namespace {

// The letters belong to this table alone: 'C' is 640 x 350 here but 640 x 200 in the PCL dump.
constexpr ModeGroup kModeGroups[] = {
    {'A', {4, 5, 13, 19, 30}},    // 320 x 200
    {'B', {6, 14, 31, 65, -1}},   // 640 x 200
    {'C', {15, 16, -1, -1, -1}},  // 640 x 350
    {'D', {20, -1, -1, -1, -1}},  // 720 x 348
    {'E', {32, 64, 66, -1, -1}},  // 640 x 400
    {'F', {17, 18, 25, 40, 80}},  // 640 x 480
};

using Row = ConfigRow<DotMatrixConfig>;
// P, R, B, M0, D, C, A, G, T
constexpr Row kConfigs[] = {
    {'A', 0, {8, 200, 40, 0x80, 2, 3, 1, 'Z', 2}},  {'A', 1, {8, 200, 40, 0x80, 2, 2, 1, 'L', 0}},
    {'A', 2, {4, 200, 80, 0xC0, 4, 6, 0, 'Z', 4}},  {'A', 3, {4, 200, 80, 0xC0, 4, 2, 0, 'K', 3}},
    {'A', 4, {4, 200, 80, 0xC0, 4, 4, 0, 'L', 1}},  {'A', 5, {2, 200, 160, 0xF0, 16, 9, 0, 'Z', 0}},
    {'B', 0, {8, 200, 80, 0x80, 2, 4, 0, 'Z', 5}},  {'B', 1, {8, 200, 80, 0x80, 2, 4, 0, 'L', 5}},
    {'C', 0, {8, 350, 80, 0x80, 2, 2, 1, 'L', 0}},  {'D', 0, {8, 348, 90, 0x80, 2, 1, 0, 'K', 0}},
    {'E', 0, {8, 400, 80, 0x80, 2, 1, 0, 'L', 0}},  {'E', 1, {8, 400, 80, 0x80, 2, 3, 1, 'Z', 2}},
    {'E', 2, {8, 400, 80, 0x80, 2, 1, 0, 'K', 0}},  {'E', 3, {8, 400, 80, 0x80, 2, 2, 1, 'L', 0}},
    {'E', 4, {4, 400, 160, 0xC0, 4, 4, 1, 'Z', 1}}, {'F', 0, {8, 480, 80, 0x80, 2, 3, 1, 'Z', 2}},
    {'F', 1, {8, 480, 80, 0x80, 2, 1, 0, 'K', 0}},  {'F', 2, {8, 480, 80, 0x80, 2, 2, 1, 'L', 0}},
};

// The dots a pixel puts into its print columns, one character per column:
// 'm' the pixel's mask, 'a' m/3, 'b' 2m/3, '-' nothing.  Value 1 is the
// darkest, 3 the lightest.
struct PatternRow {
    // Pattern and Columns form the key together; pattern 0 exists for 1, 2 and 9 columns.
    int16_t Pattern;
    int16_t Columns;
    // Each string must be exactly Columns characters long, since AddDots writes one buffer byte
    // per character.
    std::string_view Value[3];
};
constexpr PatternRow kPatterns[] = {
    {0, 1, {"m", "m", "m"}},
    {0, 2, {"mm", "m-", "-m"}},
    {0, 9, {"mmmmmmmmm", "a-b-a-b-a", "--a--b--a"}},
    {1, 4, {"mmmm", "abab", "-a-b"}},
    {2, 3, {"mmm", "m-m", "-m-"}},
    {3, 2, {"mm", "m-", "ab"}},
    {4, 6, {"mmmmmm", "aaaaaa", "-a-b-a"}},
    {5, 4, {"mmmm", "-m-m", "m--m"}},
};

// The character a colour printer's ESC r takes for each colour pass.
constexpr uint8_t kPassColour[] = {'0', '1', '2', '4', '3', '5', '6'};
// Must equal the length of kPassColour, which is indexed by pass; it also sizes the per-pass
// arrays of the dump.
constexpr int16_t kMaxColourPasses = 7;

const PatternRow* FindPattern(int16_t pattern, int16_t columnsPerPixel) {
    for (const PatternRow& r : kPatterns)
        if (r.Pattern == pattern && r.Columns == columnsPerPixel) return &r;
    return nullptr;
}

// Dots are ORed in because the pixels of one screen row share the same print columns, each on its
// own pins. The caller must have cleared the columns first.
void AddDots(const PatternRow& row, int16_t value, uint8_t mask, uint8_t* columns) {
    // The two values the mode-15 rule makes of colour 3.
    if (value == 12) value = 1;
    if (value == 15) value = 2;
    if (value < 1 || value > 3) return;
    const std::string_view dots = row.Value[value - 1];
    // The thirds split a mask of two or four pins: 0xC0 gives 0x40 and 0x80, 0xF0 gives 0x50 and
    // 0xA0. A one-pin mask does not divide this way (0x80 / 3 is 0x2A, the pins of other pixels),
    // so the configurations starting at 0x80 use patterns made only of 'm' and '-'.
    const auto third = static_cast<uint8_t>(mask / 3);
    const auto twoThirds = static_cast<uint8_t>(2 * mask / 3);
    for (size_t k = 0; k < dots.size(); ++k) {
        switch (dots[k]) {
            case 'm':
                columns[k] |= mask;
                break;
            case 'a':
                columns[k] |= third;
                break;
            case 'b':
                columns[k] |= twoThirds;
                break;
            default:
                break;
        }
    }
}

}  // namespace

int16_t FindDotMatrixConfig(int16_t mode, int16_t option, DotMatrixConfig& config) {
    return FindConfig<DotMatrixConfig>(kModeGroups, kConfigs, mode, option, config);
}

int16_t LineLength(char command) {
    switch (command) {
        case 'K':
            return 480;
        case 'L':
            return 960;
        // Any command other than 'K' and 'L' counts as 'Z', 8 inches at 240 dpi.
        default:
            return 1920;
    }
}

bool AddDotPattern(int16_t pattern, int16_t columnsPerPixel, int16_t value, uint8_t mask,
                   uint8_t* columns) {
    // The return value speaks only of the pattern: a value that prints nothing still gives true
    // and leaves `columns` unchanged.
    const PatternRow* row = FindPattern(pattern, columnsPerPixel);
    if (row == nullptr) return false;
    AddDots(*row, value, mask, columns);
    return true;
}

int16_t DotMatrixDump(int16_t type, int16_t option, int16_t margin, int16_t feeds,
                      int16_t colours) {
    const int16_t mode = graphics::State().CurrentMode;
    DotMatrixConfig c{};
    if (const int16_t found = FindDotMatrixConfig(mode, option, c); found != 0) return found;
    const bool colourDump = colours > 0;
    if (colours > kMaxColourPasses) return -1;
    const int passes = colourDump ? colours : 1;
    // Mixing greys is for the black pass; a colour dump gives each colour its own pass, and this 0
    // also turns off the mode 15 rule below.
    const int16_t alternate = colourDump ? 0 : c.Alternate;
    // Mode group 'A', option 0 needs 200 x 3 = 600 of the 1920 columns of 'Z', so its margin may
    // be up to 1320.
    const int length = LineLength(c.Command);
    // The margin and the picture must fit the line buffer.
    if (margin < 0 || margin + c.Rows * c.ColumnsPerPixel > length) return -1;

    // Every row of the table has its pattern.
    const PatternRow& pattern = *FindPattern(c.Pattern, c.ColumnsPerPixel);

    // One block holds a line for each pass; the line of pass s starts at s * length.
    std::unique_ptr<uint8_t[]> lines(new (std::nothrow) uint8_t[passes * length]);
    if (!lines) return kDeliveryFailed;
    // The number of columns to send from each pass's line, margin included.
    int used[kMaxColourPasses];

    PrinterStream out;
    // Sets the line spacing to 8/72 inch, the height of the eight pins, so that successive bands
    // join without a gap.
    if (!out.Put({kEsc, 'A', 8})) return kDeliveryFailed;
    for (int i = 0; i < feeds; ++i)
        if (!out.Put({10, 13})) return kDeliveryFailed;

    const bool ibm = type == 1;
    const bool mode15 = alternate == 1 && mode == 15;
    int16_t key = 0;
    bool stopped = false;
    for (int b = 0; b < c.Bands && !stopped; ++b) {
        std::fill(lines.get(), lines.get() + passes * length, uint8_t{0});
        std::fill(used, used + passes, 0);
        int position = margin;
        for (int y = c.Rows - 1; y >= 0 && !stopped; --y) {
            bool rowPut[kMaxColourPasses] = {};
            // Dividing the mask moves it down to the next pixel's pins: 0x80 by 2 runs through
            // eight single pins, 0xC0 by 4 through 0xC0, 0x30, 0x0C and 0x03.
            uint8_t mask = c.FirstMask;
            for (int j = 0; j < c.PixelsPerBand;
                 ++j, mask = static_cast<uint8_t>(mask / c.MaskDivisor)) {
                // The result is not needed: without a key `key` keeps its old value, and keys
                // other than Esc are taken and ignored.
                PollDumpKey(key);
                if (key == kEscapeKey) {
                    stopped = true;
                    break;
                }
                const auto x = static_cast<int16_t>(b * c.PixelsPerBand + j);
                const int16_t colour = graphics::ReadPixel(x, static_cast<int16_t>(y));
                int16_t v;
                if (mode15) {
                    // Colour 3 alternates by screen column between 15 and 12, which AddDots prints
                    // as values 2 and 1.
                    v = colour == 3 ? (x % 2 == 0 ? 15 : 12) : colour;
                } else {
                    if (colourDump) {
                        // Colours beyond the passes wrap round: with 3 passes, colour 5 becomes 5
                        // % 4 = 1.
                        v = colour > colours ? static_cast<int16_t>(colour % (colours + 1))
                                             : colour;
                    } else {
                        v = colour & 3;
                    }
                    // A colour other than 0 must not vanish through the reduction: 4 & 3 is 0, yet
                    // it prints as 1.
                    if (v == 0 && colour != 0) v = 1;
                    // The middle grey is made by alternating the darkest and the lightest value
                    // from one screen column to the next.
                    if (v == 2 && alternate == 1) v = x % 2 == 0 ? 1 : 3;
                }
                if (v == 0) continue;  // most of a chart
                if (!colourDump) {
                    AddDots(pattern, v, mask, &lines[position]);
                } else {
                    // v picks the pass, so the dots themselves are always the solid value 1. The
                    // reduction above keeps v at or below `colours`, inside the buffer.
                    AddDots(pattern, 1, mask, &lines[(v - 1) * length + position]);
                    rowPut[v - 1] = true;
                }
            }
            if (stopped) break;
            position += c.ColumnsPerPixel;
            // A black line counts every row, blank or not; a colour line ends after the last row
            // that put a dot into it.
            for (int s = 0; s < passes; ++s)
                if (!colourDump || rowPut[s]) used[s] = position;
        }
        if (stopped) break;

        // Only a colour dump can find a band empty here; it then sends just the line feed.
        bool any = false;
        for (int s = 0; s < passes; ++s) any = any || used[s] > 0;
        if (any) {
            for (int s = 0; s < passes; ++s) {
                if (colourDump && !out.Put({kEsc, 'r', kPassColour[s]})) return kDeliveryFailed;
                const int n = used[s];
                // The column count goes low byte first: 600 is sent as 88 and 2. The bare carriage
                // return after the data lets the next pass print over the same line.
                if (!out.Put({kEsc, static_cast<uint8_t>(c.Command), static_cast<uint8_t>(n % 256),
                              static_cast<uint8_t>(n / 256)}) ||
                    !out.Put(&lines[s * length], n) || !out.Put(13))
                    return kDeliveryFailed;
            }
            // The IBM printer only stores the spacing given by ESC A; ESC 2 puts it into force.
            if (ibm && !out.Put({kEsc, '2'})) return kDeliveryFailed;
        }
        if (!out.Put({10, 13})) return kDeliveryFailed;
    }

    // Esc leads here too, so a stopped dump also gets its colour and line spacing put back.
    if (colourDump && !out.Put({kEsc, 'r', '0'})) return kDeliveryFailed;
    // 12/72 inch is the usual six lines to the inch.
    if (ibm && !out.Put({kEsc, 'A', 12, kEsc, '2'})) return kDeliveryFailed;
    return stopped ? -5 : 0;
}

}  // namespace printdump
