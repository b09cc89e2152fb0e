// Epson and IBM graphics printer reader: 8-pin bit images, line spacing,
// ribbon colours and the paper motions.
#include <algorithm>
#include <cstdint>

#include "vprint/reader.h"

namespace vprint {

namespace {

// The head moves in 1/240 inch, the finest density, so every density's
// column lands on a whole position; the paper moves in 1/72 inch, the pin
// pitch, which is also the unit of ESC A.
constexpr int kHeadUnits = 240;
constexpr int kLineUnits = 72;
constexpr int kPins = 8;
constexpr int kDefaultSpacing = 12;  // 1/6 inch

// Where the head prints on the sheet, the same for the Epson 9- and 24-pin
// printers and the IBM graphics printer (an Epson mechanism): the print
// line of these 80-column printers is 8 inches long, 480 columns at 60 dots
// per inch, centred on the 8.5-inch sheet, so its first column falls 1/4
// inch in from the left edge and columns past its end are lost; the paper
// stands at the top of form with the top pin 1/3 inch (8.5 mm, the
// printers' default top-of-form position) below the sheet's top edge, and a
// form feed brings the next sheet to the same place.
constexpr int kFirstColumn = kHeadUnits / 4;
constexpr int kLineLength = 8 * kHeadUnits;
constexpr int kTopOfForm = kLineUnits / 3;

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

// How ESC A and ESC 2 are read: fixed by the command line, or, reading per
// job, the Epson way until an ESC 2 comes after an ESC A.  The IBM graphics
// printer's dump sends ESC A n once and then ESC 2 on every line to apply
// it; an Epson stream would undo its own ESC A with every ESC 2.  From that
// ESC 2 on the job is read the IBM way (the lines before it are where the
// Epson reading put them: the same, but for line feeds between the ESC A
// and the first ESC 2).
enum class Spacing { kEpson, kIbm, kUndecided };

class DotMatrixReader final : public Reader {
  public:
    DotMatrixReader(PrinterContext& context, bool ibm)
        : Reader(context),
          Way(ibm                     ? Spacing::kIbm
              : context.ReadsPerJob() ? Spacing::kUndecided
                                      : Spacing::kEpson) {}

  private:
    void CarriageReturn() override { Head = 0; }

    void FormFeed() override {
        Context.Eject();
        Head = 0;
        Line = kTopOfForm;
    }

    // A PCL job starts wherever its reset or raster commands come.
    Family JobStart(std::span<const uint8_t> next) override {
        return DetectFamily(next) == Family::kPcl ? Family::kPcl : Family::kAuto;
    }

    bool Escape() override {
        const int c = Source.Next();
        if (c < 0) return Truncated(1);
        for (const auto& image : kBitImages) {
            if (c == image.Letter) return BitImage(image.Dpi);
        }
        switch (c) {
            case 'A': {
                const int n = Source.Next();
                if (n < 0) return Truncated(2);
                // Reading per job, line spacing on a clean sheet starts a
                // job, which shows its own way.
                if (Context.ReadsPerJob() && !Context.Printed()) {
                    Way = Spacing::kUndecided;
                    LineSpacing = Stored = kDefaultSpacing;
                    SpacingGiven = false;
                }
                // Until the job shows its way, both readings are kept: the
                // Epson one in force, the IBM one stored.
                if (Way != Spacing::kIbm) LineSpacing = n;
                if (Way != Spacing::kEpson) Stored = n;
                SpacingGiven = true;
                return true;
            }
            case '2':
                // Without an ESC A before it, ESC 2 is 1/6 inch either way.
                if (Way == Spacing::kUndecided && SpacingGiven) Decide(Spacing::kIbm);
                LineSpacing = Way == Spacing::kIbm ? Stored : kDefaultSpacing;
                return true;
            case 'r': {
                const int n = Source.Next();
                if (n < 0) return Truncated(2);
                const int colour = n >= '0' ? n - '0' : n;
                if (colour >= 0 && colour < static_cast<int>(std::size(kRibbon))) {
                    Ink = kRibbon[colour];
                } else {
                    Context.Skip(3);
                }
                return true;
            }
            case '@':  // initialise: spacing and ribbon back to their defaults
                LineSpacing = Stored = kDefaultSpacing;
                SpacingGiven = false;
                Ink = kInkBlack;
                return true;
            default:
                // An unknown command: its parameters, if it has any, are then
                // skipped one by one as text.
                Context.Skip(2);
                return true;
        }
    }

    void Decide(Spacing way) {
        Way = way;
        // The first job's way is the stream's.
        ReadSummary& summary = Context.Results();
        if (way == Spacing::kIbm && !summary.MixedJobs) summary.Used = Family::kIbm;
    }

    bool Truncated(uint64_t bytes) {
        Context.Skip(bytes);
        Context.Truncate();
        return false;
    }

    // ESC letter n1 n2 and n1 + 256 n2 columns, bit 7 the top pin; each
    // column is drawn as it arrives.
    bool BitImage(int dpi) {
        const int n1 = Source.Next();
        if (n1 < 0) return Truncated(2);
        const int n2 = Source.Next();
        if (n2 < 0) return Truncated(3);
        const int count = n1 + 256 * n2;
        Page& page = Context.Sheet();
        const bool drawable = page.Refine(dpi, kLineUnits);
        Context.MarkPrinted();
        const int step = kHeadUnits / dpi;
        const int dots = page.XDpi() / dpi;  // grid dots per column
        for (int i = 0; i < count; ++i) {
            const int column = Source.Next();
            if (column < 0) {
                Context.Truncate();
                return false;
            }
            // Columns past the end of the line are lost; the head stays there.
            if (Head >= kLineLength) continue;
            if (column != 0 && drawable) {
                const int x = (kFirstColumn + Head) * page.XDpi() / kHeadUnits;
                for (int pin = 0; pin < kPins; ++pin) {
                    if (column & (0x80 >> pin)) page.AddInk(x, x + dots, Line + pin, Ink);
                }
            }
            Head += step;
        }
        return true;
    }

    // Past the bottom of the sheet the paper goes on to the next one.
    void LineFeed() override {
        Line += LineSpacing;
        const Page& sheet = Context.Sheet();
        const int height = sheet.Height() > 0
                               ? sheet.Height()
                               : static_cast<int>(sheet.PaperSize().HeightInches * kLineUnits);
        if (Line < height) return;
        if (Context.Printed()) {
            Context.Eject();
        } else {
            Context.Discard(Context.Sheet().PaperSize());
        }
        Line -= height;
    }

    Spacing Way;
    int LineSpacing = kDefaultSpacing;  // line feed, in 1/72 inch
    int Stored = kDefaultSpacing;       // IBM: the spacing ESC 2 will take
    bool SpacingGiven = false;          // an ESC A since the job (or ESC @) began
    uint8_t Ink = kInkBlack;
    int Head = 0;           // in 1/240 inch from the line's first column
    int Line = kTopOfForm;  // top pin, in 1/72 inch from the top of the sheet
};

}  // namespace

void ReadDotMatrix(PrinterContext& context, bool ibm) {
    DotMatrixReader reader(context, ibm);
    reader.Run();
}

}  // namespace vprint
