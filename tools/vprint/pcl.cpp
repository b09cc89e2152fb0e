// PCL reader: the escape-sequence syntax in general, and the raster graphics,
// copies, paper size and reset commands in particular.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "vprint/reader.h"

namespace vprint {

namespace {

// Positions on the page are kept in 1/600 inch: every raster resolution the
// printer takes divides it, and so does the 1/6 inch line feed.
constexpr int kUnits = 600;
constexpr int kLineFeed = kUnits / 6;
constexpr int kResolutions[] = {75, 100, 150, 200, 300, 600};
constexpr int kDefaultResolution = 75;
constexpr int kMaxCopies = 999;
// Values past this are read to their end but kept at this size.
constexpr int64_t kMaxValue = 1'000'000'000;

// A laser printer places the PCL logical page on the sheet: in portrait, it
// spans the sheet's length and is narrower than the sheet by an offset at
// either side, 75/300 inch (1/4 inch) on papers measured in inches and
// 71/300 inch (6 mm) on metric ones.  Cursor positions are relative to its
// left edge, and raster dots past its right edge are clipped.  Down the
// page, positions are relative to the top margin, 1/2 inch below the top
// of the sheet, and the cursor starts (after a reset or at a new sheet) on
// the first line, 3/4 of the 1/6 inch line spacing below that margin.
constexpr int kInchOffset = kUnits / 4;
constexpr int kMetricOffset = 71 * kUnits / 300;
constexpr int kTopMargin = kUnits / 2;
constexpr int kFirstLine = kLineFeed * 3 / 4;

constexpr double kMm = 1.0 / 25.4;
struct PaperRow {
    int Code;
    Paper Size;
    int Offset;  // the logical page's left edge from the sheet's, in units
};
// ESC & l n A page size codes.
const PaperRow kPaperSizes[] = {
    {1, {"executive", 7.25, 10.5}, kInchOffset},
    {2, {"letter", 8.5, 11.0}, kInchOffset},
    {3, {"legal", 8.5, 14.0}, kInchOffset},
    {6, {"ledger", 11.0, 17.0}, kInchOffset},
    {25, {"A5", 148 * kMm, 210 * kMm}, kMetricOffset},
    {26, {"A4", 210 * kMm, 297 * kMm}, kMetricOffset},
    {27, {"A3", 297 * kMm, 420 * kMm}, kMetricOffset},
    {45, {"JIS B5", 182 * kMm, 257 * kMm}, kMetricOffset},
    {46, {"JIS B4", 257 * kMm, 364 * kMm}, kMetricOffset},
    {80, {"monarch envelope", 3.875, 7.5}, kInchOffset},
    {81, {"com-10 envelope", 4.125, 9.5}, kInchOffset},
    {90, {"DL envelope", 110 * kMm, 220 * kMm}, kMetricOffset},
    {91, {"C5 envelope", 162 * kMm, 229 * kMm}, kMetricOffset},
    {100, {"B5 envelope", 176 * kMm, 250 * kMm}, kMetricOffset},
};

// One parsed command of an escape sequence: ESC, the parameterized
// character, the group character (0 when there is none), a value and the
// terminator in upper case. ESC * r 0 A is {'*', 'r', 0, 'A'}.
struct Command {
    int Parameter = 0;
    int Group = 0;
    int64_t Value = 0;
    bool Negative = false;
    int Letter = 0;
};

class PclReader final : public Reader {
  public:
    explicit PclReader(PrinterContext& context) : Reader(context) { Reset(); }

    // The copy count the last sheet leaves with.
    int Copies() const { return CopyCount; }

  private:
    void CarriageReturn() override { X = 0; }
    void LineFeed() override { MoveDown(kLineFeed); }
    void FormFeed() override {
        Eject(Context.Sheet().PaperSize());
        Home();
    }

    // A dot-matrix job starts with its line spacing on a clean sheet.
    Family JobStart(std::span<const uint8_t> next) override {
        if (next.size() < 2 || Context.Printed()) return Family::kAuto;
        return next[1] == 'A' || next[1] == '2' ? Family::kEpson : Family::kAuto;
    }

    bool Escape() override {
        const uint64_t start = Source.Position() - 1;
        const auto next = Source.Peek(1);
        if (next.empty()) {
            Context.Skip();
            Context.Truncate();
            return false;
        }
        const int c = next[0];
        if (c >= 0x30 && c <= 0x7E) {  // two-character sequence
            Source.Next();
            if (c == 'E') {
                Reset();
            } else {
                Context.Skip(2);
            }
            return true;
        }
        if (c < 0x21 || c > 0x2F) {  // a lone ESC; the next byte stands alone
            Context.Skip();
            return true;
        }
        Source.Next();
        Command command;
        command.Parameter = c;
        auto group = Source.Peek(1);
        if (!group.empty() && group[0] >= 0x60 && group[0] <= 0x7E) {
            command.Group = group[0];
            Source.Next();
        }
        // Value-terminator pairs; a lower-case terminator combines the next
        // command of the same group into the sequence.
        bool known = false;
        for (;;) {
            ReadValue(&command);
            const auto t = Source.Peek(1);
            if (t.empty()) {
                Context.Skip(Source.Position() - start);
                Context.Truncate();
                return false;
            }
            const int letter = t[0];
            const bool last = letter >= 0x40 && letter <= 0x5E;
            if (!last && !(letter >= 0x60 && letter <= 0x7E)) break;  // malformed: end here
            Source.Next();
            command.Letter = last ? letter : letter - 0x20;
            // A row cut short still printed the bytes that came.
            if (command.Parameter == '*' && command.Group == 'b' && command.Letter == 'W' &&
                Compression <= 2) {
                known = true;
            }
            const Result result = Execute(command);
            if (result == Result::kTruncated) {
                if (!known) Context.Skip(Source.Position() - start);
                Context.Truncate();
                return false;
            }
            if (result == Result::kDone) known = true;
            if (last) break;
        }
        if (!known) Context.Skip(Source.Position() - start);
        return true;
    }

    // Reads an optional sign, digits and an ignored decimal fraction.
    void ReadValue(Command* command) {
        command->Value = 0;
        command->Negative = false;
        auto c = Source.Peek(1);
        if (!c.empty() && (c[0] == '+' || c[0] == '-')) {
            command->Negative = c[0] == '-';
            Source.Next();
        }
        bool fraction = false;
        for (;;) {
            c = Source.Peek(1);
            if (c.empty()) return;
            if (c[0] == '.' && !fraction) {
                fraction = true;
            } else if (c[0] >= '0' && c[0] <= '9') {
                if (!fraction)
                    command->Value = std::min(command->Value * 10 + (c[0] - '0'), kMaxValue);
            } else {
                return;
            }
            Source.Next();
        }
    }

    enum class Result { kDone, kUnknown, kTruncated };

    Result Execute(const Command& k) {
        const int64_t value = k.Negative ? 0 : k.Value;
        const auto is = [&k](int parameter, int group, int letter) {
            return k.Parameter == parameter && k.Group == group && k.Letter == letter;
        };
        if (is('*', 'b', 'W')) return Row(value);
        if (is('*', 't', 'R')) {
            if (InRaster || std::ranges::find(kResolutions, value) == std::end(kResolutions)) {
                return Result::kUnknown;
            }
            Resolution = static_cast<int>(value);
            return Result::kDone;
        }
        if (is('*', 'r', 'A')) {
            StartRaster(value == 1 ? X : 0);
            return Result::kDone;
        }
        if (is('*', 'r', 'B') || is('*', 'r', 'C')) {
            InRaster = false;
            if (k.Letter == 'C') Compression = 0;
            return Result::kDone;
        }
        if (is('*', 'b', 'M')) {
            Compression = static_cast<int>(std::min<int64_t>(value, 99));
            return Compression <= 2 ? Result::kDone : Result::kUnknown;
        }
        if (is('*', 'p', 'X')) {  // PCL units, 1/300 inch
            X = Bounded(value * (kUnits / 300));
            return Result::kDone;
        }
        if (is('*', 'p', 'Y')) {
            Y = Bounded(value * (kUnits / 300));
            return Result::kDone;
        }
        if (is('&', 'l', 'X')) {
            CopyCount = static_cast<int>(std::clamp<int64_t>(value, 1, kMaxCopies));
            return Result::kDone;
        }
        if (is('&', 'l', 'A')) {
            for (const auto& row : kPaperSizes) {
                if (row.Code != value) continue;
                // A new paper size ejects what is on the current sheet.
                if (Context.Printed()) {
                    Eject(row.Size);
                } else {
                    Context.Discard(row.Size);
                }
                PaperInUse = row.Size;
                PageLeft = row.Offset;
                Home();
                return Result::kDone;
            }
            return Result::kUnknown;
        }
        // Unknown commands that carry data: skip the data with them.
        if (k.Letter == 'W' || is('&', 'p', 'X')) {
            for (int64_t i = 0; i < value; ++i) {
                if (Source.Next() < 0) return Result::kTruncated;
            }
        }
        return Result::kUnknown;
    }

    void StartRaster(int left) {
        InRaster = true;
        Left = left;
        Context.Sheet().Refine(Resolution, Resolution);
    }

    // One raster row of `count` bytes, drawn at the cursor as it arrives.
    Result Row(int64_t count) {
        if (!InRaster) StartRaster(0);
        if (Compression > 2) {  // an encoding this printer cannot unpack
            for (int64_t i = 0; i < count; ++i) {
                if (Source.Next() < 0) return Finish(Result::kTruncated);
            }
            return Finish(Result::kUnknown);
        }
        Context.MarkPrinted();
        Page& page = Context.Sheet();
        const bool drawable =
            page.XDpi() > 0 && page.XDpi() % Resolution == 0 && page.YDpi() % Resolution == 0;
        const int step = kUnits / Resolution;
        const int dots = page.XDpi() / Resolution;  // grid dots per raster dot
        const int y0 = static_cast<int>(int64_t{kTopMargin + Y} * page.YDpi() / kUnits);
        // The dots of the row that land on the logical page: those before
        // its right edge, none when the row is below the sheet.  Runs are
        // expanded only up to there, so that a row of runs costs no more
        // than its bytes.
        const int64_t edge =
            static_cast<int64_t>(page.PaperSize().WidthInches * kUnits) - 2 * int64_t{PageLeft};
        int64_t onPaper = drawable && y0 < page.Height() ? (edge - Left + step - 1) / step : 0;
        onPaper = std::max<int64_t>(onPaper, 0);
        int64_t x = 0;  // raster dots into the row
        // `byte` `times` over.
        const auto put = [&](uint8_t byte, int64_t times) {
            for (; times > 0 && x < onPaper; --times) {
                for (int bit = 0; bit < 8; ++bit, ++x) {
                    if (x >= onPaper || !(byte & (0x80 >> bit))) continue;
                    const int gx =
                        static_cast<int>((PageLeft + Left + x * step) * page.XDpi() / kUnits);
                    for (int dy = 0; dy < dots; ++dy)
                        page.AddInk(gx, gx + dots, y0 + dy, kInkBlack);
                }
            }
            x += 8 * times;
        };
        Result result = Result::kDone;
        for (int64_t i = 0; i < count;) {
            const int c = Source.Next();
            if (c < 0) {
                result = Result::kTruncated;
                break;
            }
            ++i;
            if (Compression == 0) {
                put(static_cast<uint8_t>(c), 1);
            } else if (Compression == 1) {  // run length: repeat count, byte
                const int b = Source.Next();
                if (b < 0) {
                    result = Result::kTruncated;
                    break;
                }
                ++i;
                put(static_cast<uint8_t>(b), c + 1);
            } else if (c < 128) {  // TIFF packbits: c + 1 literal bytes
                for (int r = 0; r <= c && i < count; ++r, ++i) {
                    const int b = Source.Next();
                    if (b < 0) return Finish(Result::kTruncated);
                    put(static_cast<uint8_t>(b), 1);
                }
            } else if (c > 128) {  // the next byte 257 - c times
                const int b = Source.Next();
                if (b < 0) {
                    result = Result::kTruncated;
                    break;
                }
                ++i;
                put(static_cast<uint8_t>(b), 257 - c);
            }
        }
        return Finish(result);
    }

    // Every row moves the cursor down one raster row, a cut-off one too.
    Result Finish(Result result) {
        MoveDown(kUnits / Resolution);
        return result;
    }

    void MoveDown(int units) {
        // Rows past the bottom are clipped; the cursor stops a little below.
        const int limit = static_cast<int>(Context.Sheet().PaperSize().HeightInches * kUnits) +
                          kUnits - kTopMargin;
        Y = std::min(Y + units, limit);
    }

    static int Bounded(int64_t units) {
        return static_cast<int>(std::clamp<int64_t>(units, 0, int64_t{kUnits} * 64));
    }

    void Eject(const Paper& next) {
        Context.Sheet().Copies = CopyCount;
        Context.Eject(next);
    }

    // ESC E: prints a sheet that has graphics on it and returns to the
    // defaults: letter paper, 75 dots per inch, one copy.
    void Reset() {
        PaperInUse = LetterPaper();
        PageLeft = kInchOffset;
        if (Context.Printed()) {
            Eject(PaperInUse);
        } else {
            Context.Discard(PaperInUse);
        }
        Resolution = kDefaultResolution;
        CopyCount = 1;
        Compression = 0;
        InRaster = false;
        Left = 0;
        Home();
    }

    // The cursor at the start of the first line of the logical page.
    void Home() {
        X = 0;
        Y = kFirstLine;
    }

    Paper PaperInUse = LetterPaper();
    int Resolution = kDefaultResolution;
    int CopyCount = 1;
    int Compression = 0;
    bool InRaster = false;
    int PageLeft = kInchOffset;  // the logical page's left edge on the sheet
    int Left = 0;                // left edge of the raster rows, in units
    // Cursor, in units from the logical page's left edge and from the top
    // margin.
    int X = 0, Y = kFirstLine;
};

}  // namespace

void ReadPcl(PrinterContext& context) {
    PclReader reader(context);
    reader.Run();
    context.Sheet().Copies = reader.Copies();
}

}  // namespace vprint
