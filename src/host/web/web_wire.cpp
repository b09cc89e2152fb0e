/*
 * Turns records into the bytes that cross the connection and back again, refusing what does not
 * fit. On the way in, NextFrame cuts a length-prefixed record off the stream, Decode picks the
 * type by its kind byte, and that type's own Decode checks sizes and ranges before it hands out a
 * record; a refusal carries a text of what was expected instead. Pictures are packed twice, by
 * PackPixels and then DeflateRuns, and come back through InflateRuns and then UnpackPixels.
 * Numbers travel low byte first, so each Encode and its Decode must change together.
 */
#include "host/web/web_wire.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace host::wire {
namespace {

constexpr size_t kFontSize = 256 * 16, kColoursSize = 16 * 3;
// Columns, rows, cursor row, cursor column, cursor shown, start line and end line, one byte each.
constexpr size_t kTextHeader = 7;
// Width, height, palette and the length of the runs: 56 bytes before the first deflated one.
constexpr size_t kGraphicsHeader = 2 + 2 + kColoursSize + 4;
constexpr size_t kPrintJobSize = 1 + 1 + 8 + 8;
// Four doubles and six 16-bit counts, 44 bytes; the six cost texts follow with lengths of their
// own.
constexpr size_t kRunNumbers = 4 * 8 + 6 * 2;

// Unsigned, so that bytes from 0x80 up do not turn negative when they are shifted together. The
// pointer lives only as long as what the view looks at.
const uint8_t* Bytes(std::string_view s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Value stays empty, and that is what marks a refusal; Expected says what would have been
// accepted.
template <class Record>
Decoded<Record> Refuse(const char* expected) {
    Decoded<Record> result;
    result.Expected = expected;
    return result;
}

// Call it with an rvalue, as the decoders do with std::move: for an lvalue Record would be deduced
// as a reference and the result type would be wrong.
template <class Record>
Decoded<Record> Accept(Record&& record) {
    Decoded<Record> result;
    result.Value = std::move(record);
    return result;
}

// Carries a typed result over to the common one: Expected goes along either way, the record only
// when there is one.
template <class Record>
Decoded<AnyRecord> Widen(Decoded<Record>&& decoded) {
    Decoded<AnyRecord> result;
    result.Expected = decoded.Expected;
    if (decoded.Value) result.Value = std::move(*decoded.Value);
    return result;
}

}  // namespace

const char* FamilyName(Family family) {
    switch (family) {
        case Family::Pcl:
            return "pcl";
        case Family::Ibm:
            return "ibm";
        case Family::Epson:
            return "epson";
    }
    // For a value outside the enum, which the switch lets through.
    return "auto";
}

const char* StartStepText(StartError error) {
    switch (error) {
        case StartError::UserNamespace:
            return "cannot make or map the session's user namespace";
        case StartError::Confinement:
            return "cannot confine the session to its directory (the kernel allows neither a "
                   "user namespace nor a chroot here)";
        case StartError::Rights:
            return "cannot give up the rights to leave the directory";
    }
    return "cannot confine the session";
}

// The text of strerror is copied into the result at once, since a later strerror call may
// overwrite it.
std::string DescribeStartFailure(StartError error, int errorNumber) {
    return std::string("The session could not start: ") + StartStepText(error) + ": " +
           std::strerror(errorNumber) + ".";
}

// Low byte first whatever the machine's own order: 0x1234 goes out as 34 12.
void PutU16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// None of the Get functions knows where the payload ends; the caller checks its size first.
uint32_t GetU16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t GetU32(const uint8_t* p) {
    // The top byte is widened before its shift: as an int, 0x80 and up moved by 24 bits would
    // leave the range.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t GetU64(const uint8_t* p) {
    uint64_t v = 0;
    // Starts at the last byte, the highest, so that each shift makes room for the next lower one.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// ------------------------------------------------------------ records

std::string HelloRecord::Encode() const {
    // No lengths are written: the decoder cuts at byte 4096, so both strings must have their fixed
    // sizes.
    return Font + Colours;
}

Decoded<HelloRecord> HelloRecord::Decode(std::string_view payload) {
    if (payload.size() != kFontSize + kColoursSize)
        return Refuse<HelloRecord>("a hello of the 4096-byte font and 48 bytes of colours");
    HelloRecord record;
    record.Font.assign(payload.substr(0, kFontSize));
    record.Colours.assign(payload.substr(kFontSize));
    return Accept(std::move(record));
}

std::string TextRecord::Encode() const {
    std::string out;
    out.reserve(kTextHeader + Cells.size() + ScreenText.size());
    for (uint8_t byte : {Columns, Rows, CursorRow, CursorColumn, static_cast<uint8_t>(CursorShown),
                         CursorStart, CursorEnd})
        out += static_cast<char>(byte);
    // The cells need no length, as the decoder works it out from columns and rows; the screen text
    // is whatever comes after them.
    return out + Cells + ScreenText;
}

Decoded<TextRecord> TextRecord::Decode(std::string_view payload) {
    constexpr const char* kExpected =
        "a text screen of 1..132 columns and 1..50 rows, a cursor shown 0 or 1 with "
        "lines 0..31, and all its cells";
    if (payload.size() < kTextHeader) return Refuse<TextRecord>(kExpected);
    const uint8_t* p = Bytes(payload);
    TextRecord record;
    record.Columns = p[0];
    record.Rows = p[1];
    record.CursorRow = p[2];
    record.CursorColumn = p[3];
    record.CursorStart = p[5];
    record.CursorEnd = p[6];
    record.CursorShown = p[4] == 1;
    // Worked out before the range check, which needs it; even 255 by 255 gives only 130050, so
    // nothing overflows.
    const size_t cells = size_t{record.Columns} * record.Rows * 2;
    if (record.Columns == 0 || record.Columns > kMaxColumns || record.Rows == 0 ||
        record.Rows > kMaxRows || p[4] > 1 || record.CursorStart > 31 || record.CursorEnd > 31 ||
        payload.size() < kTextHeader + cells)
        return Refuse<TextRecord>(kExpected);
    record.Cells.assign(payload.substr(kTextHeader, cells));
    record.ScreenText.assign(payload.substr(kTextHeader + cells));
    return Accept(std::move(record));
}

void GraphicsRecord::SetPixels(const uint8_t* pixels) {
    std::string packed;
    // Reads exactly Width * Height bytes, so both must be set and the buffer must be that long.
    PackPixels(pixels, size_t{Width} * Height, packed);
    Runs.clear();
    DeflateRuns(packed, Runs);
}

bool GraphicsRecord::Pixels(std::vector<uint8_t>& pixels) const {
    const size_t count = size_t{Width} * Height;
    std::string packed;
    // Inflating comes first because it fills `packed`; both steps are held to the same count, and
    // either one failing gives false.
    return InflateRuns(Runs, count, &packed) &&
           UnpackPixels(Bytes(packed), packed.size(), count, pixels);
}

std::string GraphicsRecord::Encode() const {
    std::string out;
    out.reserve(kGraphicsHeader + Runs.size() + Title.size());
    PutU16(out, Width);
    PutU16(out, Height);
    out += Palette;
    // The runs need their length written because the title behind them varies too; the title takes
    // the rest.
    PutU32(out, static_cast<uint32_t>(Runs.size()));
    return out + Runs + Title;
}

Decoded<GraphicsRecord> GraphicsRecord::Decode(std::string_view payload) {
    constexpr const char* kExpected =
        "a frame of 1..1024 x 1..768 pixels, 48 bytes of palette and deflated runs that fill "
        "it exactly";
    if (payload.size() < kGraphicsHeader) return Refuse<GraphicsRecord>(kExpected);
    const uint8_t* p = Bytes(payload);
    const uint32_t width = GetU16(p), height = GetU16(p + 2);
    const uint32_t runs = GetU32(p + 4 + kColoursSize);
    // The order matters: the header check above keeps the subtraction from wrapping, and `runs`
    // must fit the payload before it is cut out. With a null target InflateRuns only counts the
    // pixels; the record keeps the deflated form, and Pixels unpacks it on demand.
    if (width == 0 || height == 0 || width > kMaxFrameWidth || height > kMaxFrameHeight ||
        runs > payload.size() - kGraphicsHeader ||
        !InflateRuns(payload.substr(kGraphicsHeader, runs), size_t{width} * height, nullptr))
        return Refuse<GraphicsRecord>(kExpected);
    GraphicsRecord record;
    record.Width = static_cast<uint16_t>(width);
    record.Height = static_cast<uint16_t>(height);
    record.Palette.assign(payload.substr(4, kColoursSize));
    record.Runs.assign(payload.substr(kGraphicsHeader, runs));
    record.Title.assign(payload.substr(kGraphicsHeader + runs));
    return Accept(std::move(record));
}

Decoded<FilesRecord> FilesRecord::Decode(std::string_view payload) {
    // The kind alone is the message, so a single byte of payload is already wrong.
    if (!payload.empty()) return Refuse<FilesRecord>("a files notice without payload");
    return Accept(FilesRecord{});
}

std::string PrintJobRecord::Encode() const {
    std::string out;
    out += static_cast<char>(Printer);
    out += static_cast<char>(Chart);
    PutU64(out, First);
    PutU64(out, End);
    return out;
}

Decoded<PrintJobRecord> PrintJobRecord::Decode(std::string_view payload) {
    constexpr const char* kExpected =
        "a print job of 18 bytes: a printer 1..3, a chart 1..3 and a first byte before its end";
    if (payload.size() != kPrintJobSize) return Refuse<PrintJobRecord>(kExpected);
    const uint8_t* p = Bytes(payload);
    PrintJobRecord record;
    record.First = GetU64(p + 2);
    record.End = GetU64(p + 10);
    // Checked before the cast to Family, so that only the three known printers get through. An
    // empty job, with First equal to End, is refused as well.
    if (p[0] < 1 || p[0] > 3 || p[1] < 1 || p[1] > 3 || record.First >= record.End)
        return Refuse<PrintJobRecord>(kExpected);
    record.Printer = static_cast<Family>(p[0]);
    record.Chart = p[1];
    return Accept(std::move(record));
}

std::string WaitingRecord::Encode() const {
    std::string out;
    PutU32(out, Count);
    return out;
}

Decoded<WaitingRecord> WaitingRecord::Decode(std::string_view payload) {
    if (payload.size() != 4) return Refuse<WaitingRecord>("a count of waits in 4 bytes");
    WaitingRecord record;
    record.Count = GetU32(Bytes(payload));
    return Accept(std::move(record));
}

Decoded<EndedRecord> EndedRecord::Decode(std::string_view payload) {
    // Empty text is accepted; WebHost::Finish cuts to this same limit before it sends.
    if (payload.size() > kMaxConsole)
        return Refuse<EndedRecord>("the console's last words in at most 64 KiB");
    EndedRecord record;
    record.Console.assign(payload);
    return Accept(std::move(record));
}

std::string StartFailedRecord::Encode() const {
    std::string out;
    out += static_cast<char>(Error);
    PutU16(out, ErrorNumber);
    return out;
}

Decoded<StartFailedRecord> StartFailedRecord::Decode(std::string_view payload) {
    constexpr const char* kExpected =
        "a start failure of 3 bytes: a step 1..3 and an errno 1..4095";
    if (payload.size() != 3) return Refuse<StartFailedRecord>(kExpected);
    const uint8_t* p = Bytes(payload);
    StartFailedRecord record;
    record.ErrorNumber = static_cast<uint16_t>(GetU16(p + 1));
    // An errno of 0 would mean that nothing failed, so it is refused like an unknown step.
    if (p[0] < 1 || p[0] > 3 || record.ErrorNumber == 0 || record.ErrorNumber > 4095)
        return Refuse<StartFailedRecord>(kExpected);
    record.Error = static_cast<StartError>(p[0]);
    return Accept(std::move(record));
}

namespace {

// The report's "%8.2lf" without its blanks: an optional minus, 1 or more
// digits, a point and two decimals, kMaxCostText characters at most.
bool IsCostText(std::string_view text) {
    // Four characters is the shortest form, as in "0.00".
    if (text.size() < 4 || text.size() > kMaxCostText) return false;
    // The point is looked for third from the end: "-12.50" has 6 characters, so its point is at 3
    // and its digits begin at 1.
    const size_t point = text.size() - 3;
    const size_t first = text[0] == '-' ? 1 : 0;
    // At least one digit must stand before the point: "-.50" has its point at 1, where the digits
    // should begin.
    if (point <= first || text[point] != '.') return false;
    for (size_t i = first; i < text.size(); ++i)
        if (i != point && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

// Both bounds belong to the range; NaN and the infinities fail.
bool Within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

std::string RunFinishedRecord::Encode() const {
    std::string out;
    // The bits of each double go out as they are, so the value comes back exactly, without
    // rounding through text.
    for (double value : {Pmin, Pmax, K1, K2}) PutU64(out, std::bit_cast<uint64_t>(value));
    // A negative seed survives the cast: -1 goes out as FF FF, and the decoder's cast to int16_t
    // makes it -1 again.
    for (int16_t count : {LotsPerCycle, LotSize, SampleSize, AcceptNumber, Seed, Lots})
        PutU16(out, static_cast<uint16_t>(count));
    for (const Costs* costs : {&Sorting, &Zero, &Sampling})
        for (const std::string* text : {&costs->Observed, &costs->Expected}) {
            // The length is one byte, so text and length are both cut at 255 and stay in step.
            out += static_cast<char>(std::min(text->size(), size_t{255}));
            out.append(*text, 0, 255);
        }
    return out;
}

Decoded<RunFinishedRecord> RunFinishedRecord::Decode(std::string_view payload) {
    constexpr const char* kExpected =
        "a finished run: a scenario within the program's ranges, lots 1..500, a negative seed "
        "and six costs of the report's form";
    if (payload.size() < kRunNumbers) return Refuse<RunFinishedRecord>(kExpected);
    const uint8_t* p = Bytes(payload);
    RunFinishedRecord r;
    // This list and the one of counts below must keep the order in which Encode writes.
    double* reals[] = {&r.Pmin, &r.Pmax, &r.K1, &r.K2};
    for (int i = 0; i < 4; ++i) *reals[i] = std::bit_cast<double>(GetU64(p + 8 * i));
    int16_t* counts[] = {&r.LotsPerCycle, &r.LotSize, &r.SampleSize,
                         &r.AcceptNumber, &r.Seed,    &r.Lots};
    // The counts begin at byte 32, behind four doubles of 8 bytes.
    for (int i = 0; i < 6; ++i) *counts[i] = static_cast<int16_t>(GetU16(p + 32 + 2 * i));
    size_t at = kRunNumbers;
    for (Costs* costs : {&r.Sorting, &r.Zero, &r.Sampling})
        for (std::string* text : {&costs->Observed, &costs->Expected}) {
            if (at >= payload.size()) return Refuse<RunFinishedRecord>(kExpected);
            const size_t length = p[at++];
            // The length is held against what is left before the text is cut out, so a short
            // payload is refused and not read as a shorter text.
            if (length > payload.size() - at || !IsCostText(payload.substr(at, length)))
                return Refuse<RunFinishedRecord>(kExpected);
            text->assign(payload.substr(at, length));
            at += length;
        }
    // When Pmin equals Pmax there is no span to cycle through, and LotsPerCycle must then be 0.
    const bool fixed = r.Pmin == r.Pmax;
    // Nothing may follow the sixth cost. The ranges lean on each other: Pmax starts at Pmin, and
    // AcceptNumber < SampleSize < LotSize, so 2, 50 and 1000 pass while 50, 50 and 1000 do not.
    const bool valid = at == payload.size() && Within(r.Pmin, 0.01, 0.5) &&
                       Within(r.Pmax, r.Pmin, 0.5) && r.LotsPerCycle >= 0 && r.LotsPerCycle <= 49 &&
                       (!fixed || r.LotsPerCycle == 0) && Within(r.K1, 0.01, 50.0) &&
                       Within(r.K2, 0.01, 500.0) && r.LotSize >= 10 && r.LotSize <= 5000 &&
                       r.SampleSize >= 1 && r.SampleSize < r.LotSize && r.AcceptNumber >= 0 &&
                       r.AcceptNumber < r.SampleSize && r.Seed < 0 && r.Lots >= 1 && r.Lots <= 500;
    if (!valid) return Refuse<RunFinishedRecord>(kExpected);
    return Accept(std::move(r));
}

Decoded<AnyRecord> Decode(uint8_t kind, std::string_view payload) {
    switch (static_cast<Kind>(kind)) {
        case Kind::Hello:
            return Widen(HelloRecord::Decode(payload));
        case Kind::Text:
            return Widen(TextRecord::Decode(payload));
        case Kind::Graphics:
            return Widen(GraphicsRecord::Decode(payload));
        case Kind::Files:
            return Widen(FilesRecord::Decode(payload));
        case Kind::PrintJob:
            return Widen(PrintJobRecord::Decode(payload));
        case Kind::Waiting:
            return Widen(WaitingRecord::Decode(payload));
        case Kind::Ended:
            return Widen(EndedRecord::Decode(payload));
        case Kind::StartFailed:
            return Widen(StartFailedRecord::Decode(payload));
        case Kind::RunFinished:
            return Widen(RunFinishedRecord::Decode(payload));
    }
    // Outside the switch, so that a kind byte without a case ends up here.
    return Refuse<AnyRecord>("a record of a known kind (H, T, G, F, J, W, E, X or R)");
}

Frame NextFrame(std::string_view stream) {
    Frame frame;
    // Too short even for the length: the frame goes back with its default State and nothing is
    // taken from the stream.
    if (stream.size() < 4) return frame;
    const uint32_t length = GetU32(Bytes(stream));
    // The length counts the kind byte, so 0 cannot occur in a proper stream. The upper limit is
    // tested before waiting for the rest, or a wrong length would have the caller gather bytes
    // without end.
    if (length == 0 || length > kMaxRecord) {
        frame.State = Frame::Status::Malformed;
        return frame;
    }
    if (stream.size() - 4 < length) return frame;
    frame.State = Frame::Status::Whole;
    frame.Type = static_cast<uint8_t>(stream[4]);
    // A length of 5 is the kind and 4 bytes of payload; Size is then 9, the whole record with its
    // prefix.
    frame.Payload = stream.substr(5, length - 1);
    frame.Size = 4 + size_t{length};
    return frame;
}

// ------------------------------------------------------------ pixels

void PackPixels(const uint8_t* pixels, size_t count, std::string& out) {
    // Written through a pointer into room for the worst case (a byte a
    // pixel), then cut: a chart's frame is packed on every publish.
    const size_t at = out.size();
    // No resize may happen until the packing is done, as `next` points into this buffer.
    out.resize(at + count);
    char* next = out.data() + at;
    size_t i = 0;
    while (i < count) {
        // Most of a chart is whole runs of its background: sixteen equal
        // bytes compared as two words.
        if (count - i >= 16) {
            // The multiplication repeats the pixel in all eight bytes: 0x07 becomes
            // 0x0707070707070707.
            const uint64_t same = 0x0101010101010101ull * pixels[i];
            uint64_t first, second;
            std::memcpy(&first, pixels + i, 8);
            std::memcpy(&second, pixels + i + 8, 8);
            // Compares whole bytes, while the loop below looks at the low four bits only; pixels
            // that differ just above them take the slower way to the same result.
            if (first == same && second == same) {
                *next++ = static_cast<char>(((pixels[i] & 0x0F) << 4) | 15);
                i += 16;
                continue;
            }
        }
        const uint8_t value = pixels[i] & 0x0F;
        // A run ends at 16 because the low four bits hold its length less one. Five pixels of
        // colour 3 become 0x34; twenty become 0x3F and 0x33.
        const size_t most = std::min<size_t>(16, count - i);
        size_t run = 1;
        while (run < most && (pixels[i + run] & 0x0F) == value) ++run;
        *next++ = static_cast<char>((value << 4) | (run - 1));
        i += run;
    }
    out.resize(static_cast<size_t>(next - out.data()));
}

bool UnpackPixels(const uint8_t* packed, size_t size, size_t count, std::vector<uint8_t>& pixels) {
    pixels.clear();
    pixels.reserve(count);
    for (size_t i = 0; i < size; ++i) {
        const size_t run = (packed[i] & 0x0F) + 1u;
        // Tested before the insert, so the pixels never grow past the frame, whatever the runs
        // say.
        if (pixels.size() + run > count) return false;
        pixels.insert(pixels.end(), run, static_cast<uint8_t>(packed[i] >> 4));
    }
    // Runs that end too early are refused as well: only an exact fill counts.
    return pixels.size() == count;
}

void DeflateRuns(std::string_view packed, std::string& out) {
    // Room for the worst case, since compress2 does not grow its target; the call then sets `size`
    // to what it wrote, and the string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(packed.size()));
    const size_t at = out.size();
    out.resize(at + size);
    // Only memory can fail here: the frame then goes as an empty stream,
    // which the server refuses as any record that does not fill its frame.
    if (compress2(reinterpret_cast<Bytef*>(out.data() + at), &size, Bytes(packed),
                  static_cast<uLong>(packed.size()), Z_BEST_SPEED) != Z_OK)
        size = 0;
    out.resize(at + size);
}

bool InflateRuns(std::string_view deflated, size_t count, std::string* packed) {
    z_stream stream{};
    // The size is tested first, so that no early return leaves an initialised stream behind.
    if (deflated.size() > kMaxRecord || inflateInit(&stream) != Z_OK) return false;
    stream.next_in = Bytes(deflated);
    stream.avail_in = static_cast<uInt>(deflated.size());
    uint8_t chunk[16384];
    size_t filled = 0;
    int status = Z_OK;
    // Counting stops once the frame is overfull, so a short input that inflates to very much costs
    // at most one chunk too many.
    while (status == Z_OK && filled <= count) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        // Z_BUF_ERROR: the input ended inside the stream.
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        // A chunk's runs at once (no test per byte, so that the sum runs
        // on vectors): a chunk past the frame is the last one inflated.
        const size_t made = sizeof chunk - stream.avail_out;
        size_t lengths = 0;
        for (size_t i = 0; i < made; ++i) lengths += chunk[i] & 0x0Fu;
        // A run byte stands for its low four bits plus one pixel; the ones are added together as
        // `made`. Bytes 0x34, 0x0F and 0x10 give 4 + 15 + 0 + 3 = 22 pixels.
        filled += lengths + made;
        // An overfull chunk is not handed on, but earlier ones have been: after false, `packed`
        // may hold part of a frame.
        if (packed != nullptr && filled <= count)
            packed->append(reinterpret_cast<const char*>(chunk), made);
    }
    // Three things must hold: the stream came to its proper end, no input is left behind it, and
    // the runs fill the frame exactly.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0 && filled == count;
    inflateEnd(&stream);
    return whole;
}

}  // namespace host::wire
