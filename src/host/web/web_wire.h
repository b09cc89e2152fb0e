// The pipe between korvelan-serve and one session's korvelan: what the
// child tells the server about its display, and the key words coming back.
// Its own small library (korvelan_wire), so that the server needs none of
// the terminal host.
//
// Child to server: records of [u32 length][u8 kind][payload], the length
// counting the kind byte and the payload, little-endian throughout.  Every
// display record carries the whole state it names (all cells, the whole
// frame), so the server can drop any it has not forwarded yet and keep only
// the latest.  Server to child: key words, two bytes each, low byte first.
//
// Each kind has one record type here whose Encode writes its payload and
// whose Decode reads one back.  The server takes the child for hostile:
// Decode checks everything it reads and either returns the whole record or
// says what a well-formed payload holds; it never hands out a part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host::wire {

// Larger records are a fault of the sender: the server ends the session.
// The largest real one is a graphics frame whose runs neither pack nor
// deflate (1024x768 pixels in at most one byte each, deflate's few bytes
// a block and the header).
constexpr uint32_t kMaxRecord = 1u << 20;

// The largest screens a record may describe (what any adapter shows).
constexpr int kMaxColumns = 132, kMaxRows = 50;
constexpr int kMaxFrameWidth = 1024, kMaxFrameHeight = 768;
// The program's last console words, at most.
constexpr size_t kMaxConsole = 65536;
// Key words the server sends in one go at most (a page's key message, and
// what may wait for the child to read it): 512 keys.
constexpr size_t kMaxKeyBytes = 1024;

enum class Kind : uint8_t {
    Hello = 'H',
    Text = 'T',
    Graphics = 'G',
    Files = 'F',
    PrintJob = 'J',
    Waiting = 'W',
    Ended = 'E',
    StartFailed = 'X',
    RunFinished = 'R',
};

// The printer a dump key chose.
enum class Family : uint8_t { Pcl = 1, Ibm = 2, Epson = 3 };
const char* FamilyName(Family family);

// The step at which a session could not start.
enum class StartError : uint8_t {
    UserNamespace = 1,  // the user namespace could not be made or mapped
    Confinement = 2,    // neither a user namespace nor a chroot is allowed
    Rights = 3,         // the rights to leave the directory could not be dropped
};
// What could not be done, as "cannot ...".
const char* StartStepText(StartError error);
// The server's own sentence for it: "The session could not start: ...".
std::string DescribeStartFailure(StartError error, int errorNumber);

// What Decode returns: the record exactly when the payload was well-formed,
// otherwise what a well-formed one holds.
template <class Record>
struct Decoded {
    std::optional<Record> Value;
    const char* Expected = "";
    explicit operator bool() const { return Value.has_value(); }
};

// Once, first: the 8x16 ROM font and the 16 text colours.
struct HelloRecord {
    static constexpr Kind kKind = Kind::Hello;
    std::string Font;     // 256 x 16 bytes
    std::string Colours;  // 16 x RGB
    std::string Encode() const;
    static Decoded<HelloRecord> Decode(std::string_view payload);
};

// The text screen: u8 columns, u8 rows, u8 cursor row, u8 cursor column,
// u8 cursor shown (0 or 1), u8 cursor start line, u8 cursor end line (each
// 0..31), then columns x rows cells of (character, attribute), then the
// screen as UTF-8 text (what --screen-text writes).
struct TextRecord {
    static constexpr Kind kKind = Kind::Text;
    uint8_t Columns = 0, Rows = 0;
    uint8_t CursorRow = 0, CursorColumn = 0;
    bool CursorShown = false;
    uint8_t CursorStart = 0, CursorEnd = 0;
    std::string Cells;  // Columns x Rows x 2 bytes
    std::string ScreenText;
    std::string Encode() const;
    static Decoded<TextRecord> Decode(std::string_view payload);
};

// A graphics screen: u16 width, u16 height, 16 x RGB palette, u32 size of
// the runs, the pixels packed (PackPixels) and deflated as one zlib stream
// (DeflateRuns), then the chart's title as UTF-8.  The server passes the
// deflated runs on to the pages as they came, so Decode inflates them to
// check that they fill the frame exactly, and keeps them deflated.
struct GraphicsRecord {
    static constexpr Kind kKind = Kind::Graphics;
    uint16_t Width = 0, Height = 0;
    std::string Palette;  // 16 x RGB
    std::string Runs;     // deflated; they fill exactly Width x Height pixels
    std::string Title;
    // Packs and deflates the Width x Height pixels into Runs.
    void SetPixels(const uint8_t* pixels);
    // Runs inflated and unpacked into Width x Height pixels; false when
    // they do not fill the frame exactly.
    bool Pixels(std::vector<uint8_t>& pixels) const;
    std::string Encode() const;
    static Decoded<GraphicsRecord> Decode(std::string_view payload);
};

// The session's files may have changed (a screenshot, a report write).
// No payload.
struct FilesRecord {
    static constexpr Kind kKind = Kind::Files;
    std::string Encode() const { return {}; }
    static Decoded<FilesRecord> Decode(std::string_view payload);
};

// A printer job ended: u8 family, u8 chart (1..3, the one dumped), u64
// first byte and u64 end of the job in the LPT1 file (first < end).
struct PrintJobRecord {
    static constexpr Kind kKind = Kind::PrintJob;
    Family Printer = Family::Pcl;
    uint8_t Chart = 1;
    uint64_t First = 0, End = 0;
    std::string Encode() const;
    static Decoded<PrintJobRecord> Decode(std::string_view payload);
};

// The program waits for a key with the display as last sent: u32, the
// number of such waits since the start.
struct WaitingRecord {
    static constexpr Kind kKind = Kind::Waiting;
    uint32_t Count = 0;
    std::string Encode() const;
    static Decoded<WaitingRecord> Decode(std::string_view payload);
};

// The program has ended; the payload is its console output (the exit
// reminder) as UTF-8, at most kMaxConsole bytes.
struct EndedRecord {
    static constexpr Kind kKind = Kind::Ended;
    std::string Console;
    std::string Encode() const { return Console; }
    static Decoded<EndedRecord> Decode(std::string_view payload);
};

// The session could not start: u8 StartError, u16 errno (1..4095).  No
// text of the child's: the server words the reason itself.
struct StartFailedRecord {
    static constexpr Kind kKind = Kind::StartFailed;
    StartError Error = StartError::Confinement;
    uint16_t ErrorNumber = 0;
    std::string Encode() const;
    static Decoded<StartFailedRecord> Decode(std::string_view payload);
};

// A simulation's results are in the report.  Payload: Pmin, Pmax, K1 and K2
// as f64 (their IEEE bits in a u64 each), then i16 LotsPerCycle, LotSize,
// SampleSize, AcceptNumber, Seed and Lots, then six costs, each a u8 length
// and its text: the observed and expected averages of sorting, zero
// inspection and sampling in that order.  Decode holds every value to what
// the program's rules let a scenario be (Pmin 0.01..0.50, Pmin <= Pmax <=
// 0.50, LotsPerCycle 0..49 and 0 for a fixed fraction, K1 0.01..50, K2
// 0.01..500, N 10..5000, n 1..N-1, c 0..n-1, a seed -32768..-1, lots
// 1..500) and each cost to the report's "%8.2lf" without its blanks
// (digits, a point and two decimals, a minus in front at most).
struct RunFinishedRecord {
    static constexpr Kind kKind = Kind::RunFinished;
    struct Costs {
        std::string Observed, Expected;
    };
    double Pmin = 0.0, Pmax = 0.0, K1 = 0.0, K2 = 0.0;
    int16_t LotsPerCycle = 0, LotSize = 0, SampleSize = 0, AcceptNumber = 0;
    int16_t Seed = 0, Lots = 0;
    Costs Sorting, Zero, Sampling;
    std::string Encode() const;
    static Decoded<RunFinishedRecord> Decode(std::string_view payload);
};
// The longest cost text a run record holds.
constexpr size_t kMaxCostText = 16;

using AnyRecord = std::variant<HelloRecord, TextRecord, GraphicsRecord, FilesRecord, PrintJobRecord,
                               WaitingRecord, EndedRecord, StartFailedRecord, RunFinishedRecord>;

// Any kind; an unknown kind is malformed too.
Decoded<AnyRecord> Decode(uint8_t kind, std::string_view payload);

void PutU16(std::string& out, uint16_t v);
void PutU32(std::string& out, uint32_t v);
void PutU64(std::string& out, uint64_t v);
uint32_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
uint64_t GetU64(const uint8_t* p);

// Appends `record` with its length and kind to `out`.
template <class Record>
void Append(std::string& out, const Record& record) {
    const std::string payload = record.Encode();
    PutU32(out, static_cast<uint32_t>(payload.size() + 1));
    out += static_cast<char>(Record::kKind);
    out += payload;
}

// The next record at the front of a stream of them.
struct Frame {
    enum class Status { Partial, Whole, Malformed } State = Status::Partial;
    uint8_t Type = 0;
    std::string_view Payload;  // into the stream
    size_t Size = 0;           // bytes of the stream it takes, when Whole
};
// Partial while the stream holds less than the record; Malformed when its
// length is zero or past kMaxRecord.
Frame NextFrame(std::string_view stream);

// Pixels of indices 0..15 packed as runs: each byte holds the index in its
// high nibble and the run length minus one (1..16) in its low nibble.  A
// chart (one background with thin lines) packs to a few percent.
void PackPixels(const uint8_t* pixels, size_t count, std::string& out);
// The inverse of PackPixels; false when the runs do not fill exactly
// `count` pixels.
bool UnpackPixels(const uint8_t* packed, size_t size, size_t count, std::vector<uint8_t>& pixels);

// Packed runs deflated as one zlib stream (RFC 1950) at zlib's fastest
// level: a chart's runs shrink about tenfold in a quarter millisecond.
void DeflateRuns(std::string_view packed, std::string& out);
// The inverse: true when `deflated` is one whole zlib stream, with nothing
// after it, of runs that fill exactly `count` pixels; those runs go to
// `packed` unless it is null.  Inflating stops as soon as the runs pass
// `count`, so a stream made to inflate past the frame (a bomb) costs no
// more than the frame's pixels.
bool InflateRuns(std::string_view deflated, size_t count, std::string* packed);

}  // namespace host::wire
