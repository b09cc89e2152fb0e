// PCL reader: the escape-sequence syntax in general, and the raster graphics,
// copies, paper size and reset commands in particular.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "vprint/reader.h"

namespace vprint {

namespace {

constexpr int kEsc = 27;
// Positions on the page are kept in 1/600 inch: every raster resolution the
// printer takes divides it, and so does the 1/6 inch line feed.
constexpr int kUnits = 600;
constexpr int kLineFeed = kUnits / 6;
constexpr int kResolutions[] = {75, 100, 150, 200, 300, 600};
constexpr int kDefaultResolution = 75;
constexpr int kMaxCopies = 999;
// Values past this are read to their end but kept at this size.
constexpr int64_t kMaxValue = 1'000'000'000;

constexpr double kMm = 1.0 / 25.4;
struct PaperRow {
    int Code;
    Paper Size;
};
// ESC & l n A page size codes.
const PaperRow kPaperSizes[] = {
    {1, {"executive", 7.25, 10.5}},
    {2, {"letter", 8.5, 11.0}},
    {3, {"legal", 8.5, 14.0}},
    {6, {"ledger", 11.0, 17.0}},
    {25, {"A5", 148 * kMm, 210 * kMm}},
    {26, {"A4", 210 * kMm, 297 * kMm}},
    {27, {"A3", 297 * kMm, 420 * kMm}},
    {45, {"JIS B5", 182 * kMm, 257 * kMm}},
    {46, {"JIS B4", 257 * kMm, 364 * kMm}},
    {80, {"monarch envelope", 3.875, 7.5}},
    {81, {"com-10 envelope", 4.125, 9.5}},
    {90, {"DL envelope", 110 * kMm, 220 * kMm}},
    {91, {"C5 envelope", 162 * kMm, 229 * kMm}},
    {100, {"B5 envelope", 176 * kMm, 250 * kMm}},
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

class PclReader {
  public:
    explicit PclReader(PrinterContext& context) : context_(context), source_(context.Source()) {
        Reset();
    }

    void Run() {
        for (;;) {
            if (context_.Stopped()) return;
            const int c = source_.Next();
            if (c < 0) return;
            if (!Byte(c)) return;
        }
    }

    // The copy count the last sheet leaves with.
    int Copies() const { return copies_; }

  private:
    // False when the stream ended inside a command.
    bool Byte(int c) {
        switch (c) {
            case kEsc:
                return Escape();
            case '\r':
                x_ = 0;
                return true;
            case '\n':
                MoveDown(kLineFeed);
                return true;
            case '\f':
                Eject(context_.Sheet().PaperSize());
                x_ = y_ = 0;
                return true;
            default:
                // Text and control codes: nothing this printer draws.
                context_.Skip();
                return true;
        }
    }

    bool Escape() {
        const uint64_t start = source_.Position() - 1;
        const auto next = source_.Peek(1);
        if (next.empty()) {
            context_.Skip();
            context_.Truncate();
            return false;
        }
        const int c = next[0];
        if (c >= 0x30 && c <= 0x7E) {  // two-character sequence
            source_.Next();
            if (c == 'E') {
                Reset();
            } else {
                context_.Skip(2);
            }
            return true;
        }
        if (c < 0x21 || c > 0x2F) {  // a lone ESC; the next byte stands alone
            context_.Skip();
            return true;
        }
        source_.Next();
        Command command;
        command.Parameter = c;
        auto group = source_.Peek(1);
        if (!group.empty() && group[0] >= 0x60 && group[0] <= 0x7E) {
            command.Group = group[0];
            source_.Next();
        }
        // Value-terminator pairs; a lower-case terminator combines the next
        // command of the same group into the sequence.
        bool known = false;
        for (;;) {
            ReadValue(&command);
            const auto t = source_.Peek(1);
            if (t.empty()) {
                context_.Skip(source_.Position() - start);
                context_.Truncate();
                return false;
            }
            const int letter = t[0];
            const bool last = letter >= 0x40 && letter <= 0x5E;
            if (!last && !(letter >= 0x60 && letter <= 0x7E)) break;  // malformed: end here
            source_.Next();
            command.Letter = last ? letter : letter - 0x20;
            // A row cut short still printed the bytes that came.
            if (command.Parameter == '*' && command.Group == 'b' && command.Letter == 'W' &&
                compression_ <= 2) {
                known = true;
            }
            const Result result = Execute(command);
            if (result == Result::kTruncated) {
                if (!known) context_.Skip(source_.Position() - start);
                context_.Truncate();
                return false;
            }
            if (result == Result::kDone) known = true;
            if (last) break;
        }
        if (!known) context_.Skip(source_.Position() - start);
        return true;
    }

    // Reads an optional sign, digits and an ignored decimal fraction.
    void ReadValue(Command* command) {
        command->Value = 0;
        command->Negative = false;
        auto c = source_.Peek(1);
        if (!c.empty() && (c[0] == '+' || c[0] == '-')) {
            command->Negative = c[0] == '-';
            source_.Next();
        }
        bool fraction = false;
        for (;;) {
            c = source_.Peek(1);
            if (c.empty()) return;
            if (c[0] == '.' && !fraction) {
                fraction = true;
            } else if (c[0] >= '0' && c[0] <= '9') {
                if (!fraction)
                    command->Value = std::min(command->Value * 10 + (c[0] - '0'), kMaxValue);
            } else {
                return;
            }
            source_.Next();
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
            if (raster_ || std::ranges::find(kResolutions, value) == std::end(kResolutions)) {
                return Result::kUnknown;
            }
            resolution_ = static_cast<int>(value);
            return Result::kDone;
        }
        if (is('*', 'r', 'A')) {
            StartRaster(value == 1 ? x_ : 0);
            return Result::kDone;
        }
        if (is('*', 'r', 'B') || is('*', 'r', 'C')) {
            raster_ = false;
            if (k.Letter == 'C') compression_ = 0;
            return Result::kDone;
        }
        if (is('*', 'b', 'M')) {
            compression_ = static_cast<int>(std::min<int64_t>(value, 99));
            return compression_ <= 2 ? Result::kDone : Result::kUnknown;
        }
        if (is('*', 'p', 'X')) {  // PCL units, 1/300 inch
            x_ = Bounded(value * (kUnits / 300));
            return Result::kDone;
        }
        if (is('*', 'p', 'Y')) {
            y_ = Bounded(value * (kUnits / 300));
            return Result::kDone;
        }
        if (is('&', 'l', 'X')) {
            copies_ = static_cast<int>(std::clamp<int64_t>(value, 1, kMaxCopies));
            return Result::kDone;
        }
        if (is('&', 'l', 'A')) {
            for (const auto& row : kPaperSizes) {
                if (row.Code != value) continue;
                // A new paper size ejects what is on the current sheet.
                if (context_.Printed()) {
                    Eject(row.Size);
                } else {
                    context_.Discard(row.Size);
                }
                paper_ = row.Size;
                x_ = y_ = 0;
                return Result::kDone;
            }
            return Result::kUnknown;
        }
        // Unknown commands that carry data: skip the data with them.
        if (k.Letter == 'W' || is('&', 'p', 'X')) {
            for (int64_t i = 0; i < value; ++i) {
                if (source_.Next() < 0) return Result::kTruncated;
            }
        }
        return Result::kUnknown;
    }

    void StartRaster(int left) {
        raster_ = true;
        left_ = left;
        context_.Sheet().Refine(resolution_, resolution_);
    }

    // One raster row of `count` bytes, drawn at the cursor as it arrives.
    Result Row(int64_t count) {
        if (!raster_) StartRaster(0);
        if (compression_ > 2) {  // an encoding this printer cannot unpack
            for (int64_t i = 0; i < count; ++i) {
                if (source_.Next() < 0) return Finish(Result::kTruncated);
            }
            return Finish(Result::kUnknown);
        }
        context_.MarkPrinted();
        Page& page = context_.Sheet();
        const bool drawable =
            page.XDpi() > 0 && page.XDpi() % resolution_ == 0 && page.YDpi() % resolution_ == 0;
        const int step = kUnits / resolution_;
        const int dots = page.XDpi() / resolution_;  // grid dots per raster dot
        const int y0 = static_cast<int>(int64_t{y_} * page.YDpi() / kUnits);
        int64_t x = 0;  // raster dots into the row
        const auto put = [&](uint8_t byte) {
            for (int bit = 0; bit < 8; ++bit, ++x) {
                if (!drawable || !(byte & (0x80 >> bit))) continue;
                const int64_t units = left_ + x * step;
                if (units >= int64_t{kUnits} * 64) continue;  // far off any paper
                const int gx = static_cast<int>(units * page.XDpi() / kUnits);
                for (int dy = 0; dy < dots; ++dy) page.AddInk(gx, gx + dots, y0 + dy, kInkBlack);
            }
        };
        Result result = Result::kDone;
        for (int64_t i = 0; i < count;) {
            const int c = source_.Next();
            if (c < 0) {
                result = Result::kTruncated;
                break;
            }
            ++i;
            if (compression_ == 0) {
                put(static_cast<uint8_t>(c));
            } else if (compression_ == 1) {  // run length: repeat count, byte
                const int b = source_.Next();
                if (b < 0) {
                    result = Result::kTruncated;
                    break;
                }
                ++i;
                for (int r = 0; r <= c; ++r) put(static_cast<uint8_t>(b));
            } else if (c < 128) {  // TIFF packbits: c + 1 literal bytes
                for (int r = 0; r <= c && i < count; ++r, ++i) {
                    const int b = source_.Next();
                    if (b < 0) return Finish(Result::kTruncated);
                    put(static_cast<uint8_t>(b));
                }
            } else if (c > 128) {  // the next byte 257 - c times
                const int b = source_.Next();
                if (b < 0) {
                    result = Result::kTruncated;
                    break;
                }
                ++i;
                for (int r = 0; r < 257 - c; ++r) put(static_cast<uint8_t>(b));
            }
        }
        return Finish(result);
    }

    // Every row moves the cursor down one raster row, a cut-off one too.
    Result Finish(Result result) {
        MoveDown(kUnits / resolution_);
        return result;
    }

    void MoveDown(int units) {
        // Rows past the bottom are clipped; the cursor stops a little below.
        const int limit =
            static_cast<int>(context_.Sheet().PaperSize().HeightInches * kUnits) + kUnits;
        y_ = std::min(y_ + units, limit);
    }

    static int Bounded(int64_t units) {
        return static_cast<int>(std::clamp<int64_t>(units, 0, int64_t{kUnits} * 64));
    }

    void Eject(const Paper& next) {
        context_.Sheet().Copies = copies_;
        context_.Eject(next);
    }

    // ESC E: prints a sheet that has graphics on it and returns to the
    // defaults: letter paper, 75 dots per inch, one copy.
    void Reset() {
        paper_ = LetterPaper();
        if (context_.Printed()) {
            Eject(paper_);
        } else {
            context_.Discard(paper_);
        }
        resolution_ = kDefaultResolution;
        copies_ = 1;
        compression_ = 0;
        raster_ = false;
        left_ = x_ = y_ = 0;
    }

    PrinterContext& context_;
    ByteSource& source_;
    Paper paper_ = LetterPaper();
    int resolution_ = kDefaultResolution;
    int copies_ = 1;
    int compression_ = 0;
    bool raster_ = false;
    int left_ = 0;       // left edge of the raster rows, in units
    int x_ = 0, y_ = 0;  // cursor, in units
};

}  // namespace

void ReadPcl(PrinterContext& context) {
    PclReader reader(context);
    reader.Run();
    context.Sheet().Copies = reader.Copies();
}

}  // namespace vprint
