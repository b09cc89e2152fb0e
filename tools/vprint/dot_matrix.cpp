// Epson and IBM graphics printer reader: 8-pin bit images, line spacing,
// ribbon colours and the paper motions.
#include <algorithm>
#include <cstdint>

#include "vprint/reader.h"

namespace vprint {

namespace {

constexpr int kEsc = 27;
// The head moves in 1/240 inch, the finest density, so every density's
// column lands on a whole position; the paper moves in 1/72 inch, the pin
// pitch, which is also the unit of ESC A.
constexpr int kHeadUnits = 240;
constexpr int kLineUnits = 72;
constexpr int kPins = 8;
constexpr int kDefaultSpacing = 12;  // 1/6 inch

struct BitImageRow {
    int Letter;
    int Dpi;
};
const BitImageRow kBitImages[] = {{'K', 60}, {'L', 120}, {'Z', 240}};

// ESC r n, n as a byte or a digit: the ribbon bands each colour takes.
constexpr uint8_t kRibbon[] = {
    kInkBlack,                 // 0 black
    kInkMagenta,               // 1 magenta
    kInkCyan,                  // 2 cyan
    kInkMagenta | kInkCyan,    // 3 violet
    kInkYellow,                // 4 yellow
    kInkMagenta | kInkYellow,  // 5 orange
    kInkCyan | kInkYellow,     // 6 green
};

class DotMatrixReader {
  public:
    DotMatrixReader(PrinterContext& context, bool ibm)
        : context_(context), source_(context.Source()), ibm_(ibm) {}

    void Run() {
        for (;;) {
            if (context_.Stopped()) return;
            const int c = source_.Next();
            if (c < 0) return;
            if (!Byte(c)) return;
        }
    }

  private:
    // False when the stream ended inside a command.
    bool Byte(int c) {
        switch (c) {
            case kEsc:
                return Escape();
            case '\r':
                head_ = 0;
                return true;
            case '\n':
                LineFeed();
                return true;
            case '\f':
                context_.Eject();
                head_ = line_ = 0;
                return true;
            default:
                // Text and control codes: nothing this printer draws.
                context_.Skip();
                return true;
        }
    }

    bool Escape() {
        const int c = source_.Next();
        if (c < 0) return Truncated(1);
        for (const auto& image : kBitImages) {
            if (c == image.Letter) return BitImage(image.Dpi);
        }
        switch (c) {
            case 'A': {
                const int n = source_.Next();
                if (n < 0) return Truncated(2);
                (ibm_ ? stored_ : spacing_) = n;
                return true;
            }
            case '2':
                context_.NoteEsc2();
                spacing_ = ibm_ ? stored_ : kDefaultSpacing;
                return true;
            case 'r': {
                const int n = source_.Next();
                if (n < 0) return Truncated(2);
                const int colour = n >= '0' ? n - '0' : n;
                if (colour >= 0 && colour < static_cast<int>(std::size(kRibbon))) {
                    ink_ = kRibbon[colour];
                } else {
                    context_.Skip(3);
                }
                return true;
            }
            case '@':  // initialise: spacing and ribbon back to their defaults
                spacing_ = stored_ = kDefaultSpacing;
                ink_ = kInkBlack;
                return true;
            default:
                // An unknown command: its parameters, if it has any, are then
                // skipped one by one as text.
                context_.Skip(2);
                return true;
        }
    }

    bool Truncated(uint64_t bytes) {
        context_.Skip(bytes);
        context_.Truncate();
        return false;
    }

    // ESC letter n1 n2 and n1 + 256 n2 columns, bit 7 the top pin; each
    // column is drawn as it arrives.
    bool BitImage(int dpi) {
        const int n1 = source_.Next();
        if (n1 < 0) return Truncated(2);
        const int n2 = source_.Next();
        if (n2 < 0) return Truncated(3);
        const int count = n1 + 256 * n2;
        Page& page = context_.Sheet();
        const bool drawable = page.Refine(dpi, kLineUnits);
        context_.MarkPrinted();
        const int step = kHeadUnits / dpi;
        const int dots = page.XDpi() / dpi;  // grid dots per column
        const int right = static_cast<int>(page.PaperSize().WidthInches * kHeadUnits);
        for (int i = 0; i < count; ++i) {
            const int column = source_.Next();
            if (column < 0) {
                context_.Truncate();
                return false;
            }
            // Columns past the right edge are lost; the head stays there.
            if (head_ >= right) continue;
            if (column != 0 && drawable) {
                const int x = head_ * page.XDpi() / kHeadUnits;
                for (int pin = 0; pin < kPins; ++pin) {
                    if (column & (0x80 >> pin)) page.AddInk(x, x + dots, line_ + pin, ink_);
                }
            }
            head_ += step;
        }
        return true;
    }

    // Past the bottom of the sheet the paper goes on to the next one.
    void LineFeed() {
        line_ += spacing_;
        const int height =
            context_.Sheet().Height() > 0
                ? context_.Sheet().Height()
                : static_cast<int>(context_.Sheet().PaperSize().HeightInches * kLineUnits);
        if (line_ < height) return;
        if (context_.Printed()) {
            context_.Eject();
        } else {
            context_.Discard(context_.Sheet().PaperSize());
        }
        line_ -= height;
    }

    PrinterContext& context_;
    ByteSource& source_;
    bool ibm_;
    int spacing_ = kDefaultSpacing;  // line feed, in 1/72 inch
    int stored_ = kDefaultSpacing;   // IBM: the spacing ESC 2 will take
    uint8_t ink_ = kInkBlack;
    int head_ = 0;  // in 1/240 inch from the left edge
    int line_ = 0;  // top pin, in 1/72 inch from the top of the sheet
};

}  // namespace

void ReadDotMatrix(PrinterContext& context, bool ibm) {
    DotMatrixReader reader(context, ibm);
    reader.Run();
}

}  // namespace vprint
