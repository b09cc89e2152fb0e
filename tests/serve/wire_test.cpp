// The session pipe's records: each kind encodes and decodes back to itself,
// and Decode refuses what a child that lies could send, whole.
#include <gtest/gtest.h>

#define ZLIB_CONST
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/web/web_wire.h"

namespace {

namespace wire = host::wire;

// The screen is full size on purpose: the refusal cases below overwrite single bytes of its
// encoding, so each field here must start out valid.
wire::TextRecord SampleText() {
    wire::TextRecord text;
    text.Columns = 80;
    text.Rows = 25;
    // Row 24 and column 79 count from 0 and are the last ones on an 80 by 25 screen, so this is
    // also the highest cursor position that must pass.
    text.CursorRow = 24;
    text.CursorColumn = 79;
    text.CursorShown = true;
    text.CursorStart = 13;
    text.CursorEnd = 14;
    // Each cell takes two bytes, a character and 0x1E, which makes 4000 bytes in all. The
    // character wraps every 256 cells, so zero bytes and bytes above 0x7F go through too. The
    // braces matter: with parentheses the string would be a count followed by a fill character.
    for (int i = 0; i < 80 * 25; ++i) text.Cells += std::string{static_cast<char>(i), '\x1E'};
    text.ScreenText = "Zero inspection\n";
    return text;
}

// Stays below 16, because packing keeps just the low four bits of a pixel and the round trip
// compares for equality.
std::vector<uint8_t> SamplePixels() {
    std::vector<uint8_t> pixels(640 * 350, 1);
    // Steps of 7 reach all sixteen colours, since 7 and 16 share no factor, and they keep the runs
    // short. The longest is 13 pixels, for example 43 to 55, where pixel 49 gets 49 % 16 = 1, the
    // same as its neighbours.
    for (size_t i = 0; i < pixels.size(); i += 7) pixels[i] = static_cast<uint8_t>(i % 16);
    return pixels;
}

// A valid frame that the refusal cases damage byte by byte, so its size, palette and runs have to
// agree with each other.
wire::GraphicsRecord SampleGraphics() {
    wire::GraphicsRecord graphics;
    graphics.Width = 640;
    graphics.Height = 350;
    for (int i = 0; i < 48; ++i) graphics.Palette += static_cast<char>(i * 5);
    // SetPixels gets a bare pointer without a count, so Width and Height are set before it. The
    // temporary vector lives until the call has returned.
    graphics.SetPixels(SamplePixels().data());
    graphics.Title = "OC curve \xE2\x80\x94 n=50";
    return graphics;
}

// A run as korvelan reports one: a cycling scenario, a stopped run.
wire::RunFinishedRecord SampleRun() {
    // The refusal cases each change one field of this run, so it must pass as it stands; otherwise
    // they would be refused for the wrong reason. Several of their values are chosen against
    // these: Pmax 0.04 lies under Pmin 0.05, a sample of 40 is the whole lot, an accept number of
    // 8 the whole sample.
    wire::RunFinishedRecord run;
    run.Pmin = 0.05;
    run.Pmax = 0.3;
    run.LotsPerCycle = 9;
    run.K1 = 1.5;
    run.K2 = 20.0;
    run.LotSize = 40;
    run.SampleSize = 8;
    run.AcceptNumber = 1;
    run.Seed = -1234;
    run.Lots = 37;
    run.Sorting = {"66.45", "66.38"};
    run.Zero = {"203.51", "201.02"};
    // A cost that rounds to zero from below prints as "-0.00", and the decoder has to take it.
    run.Sampling = {"74.10", "-0.00"};
    return run;
}

// Encodes, frames and reads back one record of each kind.
template <class Record>
Record RoundTrip(const Record& record) {
    std::string stream;
    wire::Append(stream, record);
    const wire::Frame frame = wire::NextFrame(stream);
    EXPECT_EQ(frame.State, wire::Frame::Status::Whole);
    // The stream holds one record, so the frame must account for each of its bytes, length and
    // type included.
    EXPECT_EQ(frame.Size, stream.size());
    EXPECT_EQ(frame.Type, static_cast<uint8_t>(Record::kKind));
    auto decoded = wire::Decode(frame.Type, frame.Payload);
    EXPECT_TRUE(decoded) << decoded.Expected;
    // EXPECT_TRUE lets the function go on, and ASSERT_TRUE cannot be used in a function that
    // returns a value, so this return keeps the empty optional from being dereferenced.
    if (!decoded) return {};
    EXPECT_TRUE(std::holds_alternative<Record>(*decoded.Value));
    return std::get<Record>(*decoded.Value);
}

// Comparing encodings covers the encoded fields in one go but would miss a field that Encode
// itself leaves out, so chosen fields are also compared directly.
TEST(Wire, EveryKindComesBackAsItWasSent) {
    // The font takes 4096 bytes and the colours 48. A payload with the font's 4096 alone is among
    // the refused ones below.
    wire::HelloRecord hello{std::string(4096, '\x42'), std::string(48, '\x07')};
    const wire::HelloRecord helloBack = RoundTrip(hello);
    EXPECT_EQ(helloBack.Font, hello.Font);
    EXPECT_EQ(helloBack.Colours, hello.Colours);

    const wire::TextRecord text = SampleText();
    const wire::TextRecord textBack = RoundTrip(text);
    EXPECT_EQ(textBack.Encode(), text.Encode());
    EXPECT_EQ(textBack.CursorRow, 24);
    EXPECT_TRUE(textBack.CursorShown);
    EXPECT_EQ(textBack.ScreenText, text.ScreenText);

    const wire::GraphicsRecord graphics = SampleGraphics();
    const wire::GraphicsRecord graphicsBack = RoundTrip(graphics);
    EXPECT_EQ(graphicsBack.Encode(), graphics.Encode());
    EXPECT_EQ(graphicsBack.Title, graphics.Title);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(graphicsBack.Pixels(pixels));
    EXPECT_EQ(pixels, SamplePixels());

    RoundTrip(wire::FilesRecord{});
    // An End of 2^40 does not fit in 32 bits, so a narrower field on the way would show.
    const wire::PrintJobRecord job{wire::Family::Epson, 3, 100, 1ull << 40};
    const wire::PrintJobRecord jobBack = RoundTrip(job);
    EXPECT_EQ(jobBack.Printer, wire::Family::Epson);
    EXPECT_EQ(jobBack.Chart, 3);
    EXPECT_EQ(jobBack.First, 100u);
    EXPECT_EQ(jobBack.End, 1ull << 40);
    // Four different bytes with the top bit set reveal a swapped byte order or a sign extension.
    EXPECT_EQ(RoundTrip(wire::WaitingRecord{0xDEADBEEF}).Count, 0xDEADBEEF);
    EXPECT_EQ(RoundTrip(wire::EndedRecord{"Bye.\n"}).Console, "Bye.\n");
    const wire::StartFailedRecord failed{wire::StartError::Rights, 1};
    const wire::StartFailedRecord failedBack = RoundTrip(failed);
    EXPECT_EQ(failedBack.Error, wire::StartError::Rights);
    EXPECT_EQ(failedBack.ErrorNumber, 1);
    const wire::RunFinishedRecord run = SampleRun();
    const wire::RunFinishedRecord runBack = RoundTrip(run);
    EXPECT_EQ(runBack.Encode(), run.Encode());
    // Exact equality is meant: 0.3 has no exact binary form, so a double that lost bits on the way
    // would differ.
    EXPECT_EQ(runBack.Pmax, 0.3);
    EXPECT_EQ(runBack.Seed, -1234);
    EXPECT_EQ(runBack.Lots, 37);
    EXPECT_EQ(runBack.Zero.Observed, "203.51");
    EXPECT_EQ(runBack.Sampling.Expected, "-0.00");
    // Error number 1 is EPERM on Linux, which supplies the last words of the sentence.
    EXPECT_EQ(wire::DescribeStartFailure(failedBack.Error, failedBack.ErrorNumber),
              "The session could not start: cannot give up the rights to leave the directory: "
              "Operation not permitted.");
}

TEST(Wire, MalformedRecordsAreRefusedWhole) {
    const std::string text = SampleText().Encode();
    const std::string graphics = SampleGraphics().Encode();
    // Takes the payload by value, so the shared sample stays whole for the next case. Calls nest
    // where a field spans two bytes.
    auto with = [](std::string payload, size_t at, char value) {
        payload[at] = value;
        return payload;
    };
    // Width and height fill bytes 0 to 3 and the 48 palette bytes end at 51, so the length of the
    // runs begins at 52. A large value in byte 55 makes it claim far more than the record holds.
    std::string packedTooLong = graphics;  // the length's third byte
    packedTooLong[55] = '\x7F';
    // The offsets are those of the encoded payloads. In a text, byte 0 is the columns, 1 the rows,
    // 4 whether the cursor shows and 5 its first line; '\x85' is 133 columns. In graphics, numbers
    // go low byte first, so 0x01 0x04 is a width of 1025. A print job is 18 bytes, hence the cut
    // at 17, and its End must lie beyond First: 9 to 9 is refused. Strings with zero bytes inside
    // need their length given, as the constructor from a plain literal stops at the first zero.
    const struct {
        const char* Name;
        wire::Kind Type;
        std::string Payload;
    } cases[] = {
        {"hello of the wrong size", wire::Kind::Hello, std::string(4096, 'x')},
        {"text without its header", wire::Kind::Text, "abc"},
        {"text cut inside the cells", wire::Kind::Text, text.substr(0, 1000)},
        {"text of no columns", wire::Kind::Text, with(text, 0, 0)},
        {"text of no rows", wire::Kind::Text, with(text, 1, 0)},
        {"text wider than any adapter", wire::Kind::Text, with(text, 0, '\x85')},
        {"text taller than any adapter", wire::Kind::Text, with(text, 1, 51)},
        {"a cursor neither shown nor hidden", wire::Kind::Text, with(text, 4, 2)},
        {"a cursor line past the cell", wire::Kind::Text, with(text, 5, 32)},
        {"graphics without a header", wire::Kind::Graphics, "xx"},
        {"deflated runs cut short", wire::Kind::Graphics, with(graphics, 52, 1)},
        {"a frame wider than any adapter's", wire::Kind::Graphics,
         with(with(graphics, 0, '\x01'), 1, '\x04')},
        {"a frame of no height", wire::Kind::Graphics, with(with(graphics, 2, 0), 3, 0)},
        {"runs' length past the record", wire::Kind::Graphics, packedTooLong},
        {"a files notice with a payload", wire::Kind::Files, "x"},
        {"a print job cut short", wire::Kind::PrintJob,
         wire::PrintJobRecord{wire::Family::Pcl, 1, 0, 9}.Encode().substr(0, 17)},
        {"a print job of an unknown printer", wire::Kind::PrintJob,
         with(wire::PrintJobRecord{wire::Family::Pcl, 1, 0, 9}.Encode(), 0, 4)},
        {"a print job of no chart", wire::Kind::PrintJob,
         wire::PrintJobRecord{wire::Family::Pcl, 0, 0, 9}.Encode()},
        {"a print job of a fourth chart", wire::Kind::PrintJob,
         wire::PrintJobRecord{wire::Family::Pcl, 4, 0, 9}.Encode()},
        {"a print job that ends before it starts", wire::Kind::PrintJob,
         wire::PrintJobRecord{wire::Family::Pcl, 1, 9, 9}.Encode()},
        {"waiting without its count", wire::Kind::Waiting, "ab"},
        {"console words past 64 KiB", wire::Kind::Ended, std::string(65537, 'x')},
        {"a start failure of no step", wire::Kind::StartFailed, std::string("\0\1\0", 3)},
        {"a start failure without an errno", wire::Kind::StartFailed, std::string("\1\0\0", 3)},
        {"a start failure with text", wire::Kind::StartFailed, "\1\1\0 and more"},
        {"an unknown kind", static_cast<wire::Kind>('?'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto decoded = wire::Decode(static_cast<uint8_t>(c.Type), c.Payload);
        EXPECT_FALSE(decoded.Value.has_value());
        // A refusal also has to say what was expected, so an empty reason fails the test.
        EXPECT_STRNE(decoded.Expected, "");
    }
}

// One rule is broken at a time in an otherwise valid run, which ties each refusal to its field.
TEST(Wire, RunsOutsideTheProgramsRangesAreRefused) {
    using Run = wire::RunFinishedRecord;
    const struct {
        const char* Name;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no std::function.
        void (*Change)(Run&);
    } cases[] = {
        {"Pmin below 0.01", [](Run& r) { r.Pmin = 0.001; }},
        {"Pmin not a number", [](Run& r) { r.Pmin = std::nan(""); }},
        {"Pmax below Pmin", [](Run& r) { r.Pmax = 0.04; }},
        {"Pmax above 0.50", [](Run& r) { r.Pmax = 0.51; }},
        {"Pmax infinite", [](Run& r) { r.Pmax = INFINITY; }},
        {"a cycle for a fixed fraction", [](Run& r) { r.Pmax = r.Pmin; }},
        {"a cycle of 51 lots", [](Run& r) { r.LotsPerCycle = 50; }},
        {"a negative cycle", [](Run& r) { r.LotsPerCycle = -1; }},
        {"K1 of nothing", [](Run& r) { r.K1 = 0.0; }},
        {"K1 above 50", [](Run& r) { r.K1 = 50.5; }},
        {"K2 above 500", [](Run& r) { r.K2 = 501.0; }},
        {"a lot of 9", [](Run& r) { r.LotSize = 9; }},
        {"a lot of 5001", [](Run& r) { r.LotSize = 5001; }},
        {"a sample of the whole lot", [](Run& r) { r.SampleSize = 40; }},
        {"a sample of none", [](Run& r) { r.SampleSize = 0; }},
        {"an accept number of the whole sample", [](Run& r) { r.AcceptNumber = 8; }},
        {"a negative accept number", [](Run& r) { r.AcceptNumber = -1; }},
        {"a seed of 0", [](Run& r) { r.Seed = 0; }},
        {"a seed of 1", [](Run& r) { r.Seed = 1; }},
        {"no lots", [](Run& r) { r.Lots = 0; }},
        {"501 lots", [](Run& r) { r.Lots = 501; }},
        {"a cost without decimals", [](Run& r) { r.Sorting.Observed = "66"; }},
        {"a cost of one decimal", [](Run& r) { r.Sorting.Expected = "66.4"; }},
        {"a cost with blanks", [](Run& r) { r.Zero.Observed = "  203.51"; }},
        {"a cost with a letter", [](Run& r) { r.Zero.Expected = "2e3.51"; }},
        {"a cost of a minus only", [](Run& r) { r.Sampling.Observed = "-.00"; }},
        {"a cost of no text", [](Run& r) { r.Sampling.Expected = ""; }},
        {"a cost of 17 characters", [](Run& r) { r.Sampling.Expected = "12345678901234.00"; }},
        {"a cost of markup", [](Run& r) { r.Sampling.Expected = "<b>1.00"; }},
        {"not a number", [](Run& r) { r.Sampling.Expected = "nan"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Run run = SampleRun();
        c.Change(run);
        const auto decoded = wire::Decode('R', run.Encode());
        EXPECT_FALSE(decoded.Value.has_value());
        EXPECT_STRNE(decoded.Expected, "");
    }
    // Cut anywhere, or with a byte more, the record is refused too.
    const std::string whole = SampleRun().Encode();
    // Starts at 0, so the empty payload is tried too. Every proper prefix must fail, which rules
    // out a decoder that fills in missing trailing fields.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(wire::Decode('R', whole.substr(0, cut))) << cut;
    EXPECT_FALSE(wire::Decode('R', whole + "x"));
    // The bounds themselves are the program's own, and pass.
    Run edge = SampleRun();
    // With equal fractions there is no cycle, so LotsPerCycle has to be 0 here; the same equality
    // with 9 lots is refused above.
    edge.Pmin = edge.Pmax = 0.5;
    edge.LotsPerCycle = 0;
    edge.K1 = 50.0;
    edge.K2 = 0.01;
    edge.LotSize = 5000;
    // The limits hang together: the sample must be smaller than the lot and the accept number
    // smaller than the sample, so 5000 allows at most 4999 and 4998.
    edge.SampleSize = 4999;
    edge.AcceptNumber = 4998;
    edge.Seed = -32768;
    edge.Lots = 500;
    edge.Zero.Observed = "2500000.00";
    EXPECT_TRUE(wire::Decode('R', edge.Encode()));
}

TEST(Wire, FramesAreCutFromTheStreamOnlyWhenWhole) {
    std::string stream;
    wire::Append(stream, wire::WaitingRecord{3});
    wire::Append(stream, wire::FilesRecord{});
    // The first frame is 9 bytes: four of length, one of type and four of count. Cuts 0 to 8
    // therefore end inside the length, before the type or within the payload, and each must ask
    // for more bytes instead of failing.
    for (size_t cut = 0; cut < 9; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(wire::NextFrame(std::string_view(stream).substr(0, cut)).State,
                  wire::Frame::Status::Partial);
    }
    const wire::Frame first = wire::NextFrame(stream);
    ASSERT_EQ(first.State, wire::Frame::Status::Whole);
    EXPECT_EQ(first.Size, 9u);
    // A reader moves on by Size, which counts the length field as well as the payload.
    const wire::Frame second = wire::NextFrame(std::string_view(stream).substr(first.Size));
    ASSERT_EQ(second.State, wire::Frame::Status::Whole);
    EXPECT_EQ(second.Type, static_cast<uint8_t>(wire::Kind::Files));
    EXPECT_TRUE(second.Payload.empty());
    // The length counts the type byte, so a frame without payload has length 1 and a length of 0
    // is malformed. The second value, low byte first, is 0x100001, one more than 1 MiB; it is
    // refused from the four length bytes alone, before any payload has come.
    for (const std::string& bad :
         {std::string("\0\0\0\0", 4), std::string("\x01\x00\x10\x00", 4)}) {
        EXPECT_EQ(wire::NextFrame(bad).State, wire::Frame::Status::Malformed);
    }
}

std::string Deflated(const std::string& packed) {
    std::string out;
    wire::DeflateRuns(packed, out);
    return out;
}

// A packed byte holds the colour in its high four bits and the run length less one in its low
// four, so a run ends at sixteen pixels. Thirty-three pixels of colour 3 become 0x3F 0x3F 0x30,
// three bytes. 0x1F and 0x0F are both colour 15 and share one run.
TEST(PixelPacking, RunsRoundTripAndWrongCountsAreRefused) {
    const struct {
        const char* Name;
        std::vector<uint8_t> Pixels;
        size_t PackedSize;
    } cases[] = {
        {"one pixel", {5}, 1},
        {"a run of sixteen", std::vector<uint8_t>(16, 9), 1},
        {"a run of seventeen", std::vector<uint8_t>(17, 9), 2},
        {"alternating", {1, 2, 1, 2}, 4},
        {"high bits ignored", {0x1F, 0x0F}, 1},
        {"sixteen alike but for high bits",
         {0x15, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
          0x25},
         1},
        {"two runs of sixteen and one pixel", std::vector<uint8_t>(33, 3), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string packed;
        host::wire::PackPixels(c.Pixels.data(), c.Pixels.size(), packed);
        EXPECT_EQ(packed.size(), c.PackedSize);
        std::vector<uint8_t> back;
        const auto* p = reinterpret_cast<const uint8_t*>(packed.data());
        ASSERT_TRUE(host::wire::UnpackPixels(p, packed.size(), c.Pixels.size(), back));
        // Compared with the masked input, since the high bits are dropped in packing and cannot
        // come back.
        for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], c.Pixels[i] & 0x0F);
        EXPECT_FALSE(host::wire::UnpackPixels(p, packed.size(), c.Pixels.size() + 1, back));
        // The server's check of the runs deflated agrees with the unpacking.
        const std::string deflated = Deflated(packed);
        // Passing nullptr asks for the verdict alone, without the inflated runs.
        EXPECT_TRUE(host::wire::InflateRuns(deflated, c.Pixels.size(), nullptr));
        EXPECT_FALSE(host::wire::InflateRuns(deflated, c.Pixels.size() + 1, nullptr));
        // One pixel less than a single pixel would be a count of 0, which is left out here.
        if (c.Pixels.size() > 1) {
            EXPECT_FALSE(host::wire::UnpackPixels(p, packed.size(), c.Pixels.size() - 1, back));
            EXPECT_FALSE(host::wire::InflateRuns(deflated, c.Pixels.size() - 1, nullptr));
        }
    }
}

// What a child could put in a frame's deflated runs: the server takes
// exactly one whole zlib stream of runs that fill the frame, and inflates
// no more of a stream than the frame's pixels, however far it would go.
TEST(DeflatedRuns, OnlyOneWholeStreamThatFillsTheFrameIsTaken) {
    constexpr size_t kPixels = 640 * 480;
    // 307200 pixels in runs of sixteen are 19200 bytes, which fill the frame exactly. One byte
    // changed or added then misses by a known amount: 0x2E in place of 0x2F gives 307199 pixels,
    // an extra 0x20 gives 307201.
    const std::string fill(kPixels / 16, '\x2F');  // colour 2, runs of sixteen
    const std::string deflated = Deflated(fill);
    auto zlibAt = [](const std::string& packed, int level) {
        // compressBound gives the worst case, so compress2 has room at any level, even 0, which
        // stores the bytes. compress2 then sets size to the length really used, and the string is
        // cut to that.
        uLongf size = compressBound(static_cast<uLong>(packed.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size()),
                  level);
        out.resize(size);
        return out;
    };
    auto raw = [](const std::string& packed) {
        z_stream stream{};
        // Negative window bits make zlib write bare deflate data, without the zlib header and the
        // closing checksum.
        deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&stream, static_cast<uLong>(packed.size())), '\0');
        stream.next_in = reinterpret_cast<const Bytef*>(packed.data());
        stream.avail_in = static_cast<uInt>(packed.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        // One call is enough because the output has deflateBound's room. total_out is read before
        // deflateEnd releases the stream's state.
        deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    };
    std::string badCheck = deflated;
    // A zlib stream ends with its Adler-32 checksum, so flipping a bit of the last byte leaves the
    // data readable and spoils just the check.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    // Sixteen million one-pixel runs in some sixteen kilobytes.
    const std::string bomb = zlibAt(std::string(16u << 20, '\x20'), 9);
    const struct {
        const char* Name;
        std::string Runs;
        bool Taken;
    } cases[] = {
        {"the runs deflated", deflated, true},
        {"the runs deflated harder", zlibAt(fill, 9), true},
        {"the runs stored, not deflated", zlibAt(fill, 0), true},
        {"the runs as they are, not a zlib stream", fill, false},
        {"a raw deflate stream without zlib's frame", raw(fill), false},
        {"runs a pixel short", Deflated(fill.substr(1) + '\x2E'), false},
        {"runs a pixel past the frame", Deflated(fill + '\x20'), false},
        {"a stream cut before its end", deflated.substr(0, deflated.size() - 1), false},
        {"a stream whose check does not match", badCheck, false},
        {"bytes after the stream", deflated + '\0', false},
        {"two streams", deflated + deflated, false},
        {"no stream at all", "", false},
        {"a bomb", bomb, false},
    };
    // Keeps the case meaningful: the input must stay small while it would inflate to 16777216
    // bytes, over fifty times the frame's pixels.
    EXPECT_LT(bomb.size(), 64u << 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string packed;
        EXPECT_EQ(wire::InflateRuns(c.Runs, kPixels, &packed), c.Taken);
        // Never more inflated than the frame's runs could be.
        EXPECT_LE(packed.size(), kPixels);
        // The content is compared for accepted streams alone; for a refused one just the size
        // limit above is required.
        if (c.Taken) {
            EXPECT_EQ(packed, fill);
        }
        // As the server reads a child's record.
        wire::GraphicsRecord graphics;
        graphics.Width = 640;
        graphics.Height = 480;
        graphics.Palette.assign(48, '\x15');
        // Runs is set directly, not through SetPixels, so that damaged streams reach the decoder
        // unchanged. Size and palette are valid, which leaves the runs to decide, and Decode must
        // agree with InflateRuns in each case.
        graphics.Runs = c.Runs;
        std::string stream;
        wire::Append(stream, graphics);
        const wire::Frame frame = wire::NextFrame(stream);
        ASSERT_EQ(frame.State, wire::Frame::Status::Whole);
        EXPECT_EQ(wire::Decode(frame.Type, frame.Payload).Value.has_value(), c.Taken);
    }
}

}  // namespace
