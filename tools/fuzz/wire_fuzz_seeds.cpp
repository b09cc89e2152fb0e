// Seeds for wire_fuzz: streams of well-formed records, one file each.
#include <cstdio>
#include <string>
#include <vector>

#include "host/web/web_wire.h"

namespace wire = host::wire;

namespace {

// True only if every byte was written and the close succeeded, since buffered data may fail to
// reach the disk until then. fclose stands before ok in the return so that a short write still
// closes the file.
bool Write(const std::string& path, const std::string& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wire_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    wire::TextRecord text;
    text.Columns = 40;
    text.Rows = 25;
    text.CursorShown = true;
    text.CursorStart = 6;
    text.CursorEnd = 7;
    // Two bytes a cell, so 40 x 25 cells take 2000 bytes; a change to Columns or Rows must change
    // this too.
    text.Cells.assign(40 * 25 * 2, '\x07');
    text.ScreenText = "text\n";
    wire::GraphicsRecord graphics;
    graphics.Width = 320;
    graphics.Height = 200;
    graphics.Palette.assign(48, '\x10');
    std::vector<uint8_t> pixels(320 * 200, 0);
    // A step of one row plus one pixel draws a diagonal: 0, 321, 642 and so on to 63879, which is
    // (199, 199).
    for (size_t i = 0; i < pixels.size(); i += 321) pixels[i] = 15;
    graphics.SetPixels(pixels.data());
    graphics.Title = "Title";

    std::string session;
    wire::Append(session, wire::HelloRecord{std::string(4096, '\x3C'), std::string(48, '\x2A')});
    wire::Append(session, text);
    wire::Append(session, wire::WaitingRecord{1});
    wire::Append(session, graphics);
    wire::Append(session, wire::PrintJobRecord{wire::Family::Ibm, 2, 0, 4000});
    wire::Append(session, wire::FilesRecord{});
    wire::RunFinishedRecord run;
    run.Pmin = 0.1;
    run.Pmax = 0.4;
    run.LotsPerCycle = 24;
    run.K1 = 2.0;
    run.K2 = 8.0;
    run.LotSize = 20;
    run.SampleSize = 5;
    run.AcceptNumber = 1;
    run.Seed = -7;
    run.Lots = 60;
    run.Sorting = {"44.67", "44.75"};
    run.Zero = {"42.13", "43.62"};
    run.Sampling = {"45.20", "45.61"};
    wire::Append(session, run);
    wire::Append(session, wire::EndedRecord{"Bye.\n"});
    // The text record is reused, so its cursor fields and ScreenText carry over into this stream.
    std::string small;
    text.Columns = 2;
    text.Rows = 1;
    // The literal is split because a hex escape takes every hex digit after it, and B is one.
    text.Cells =
        "A\x07"
        "B\x70";
    wire::Append(small, text);
    wire::Append(small, wire::StartFailedRecord{wire::StartError::Confinement, 1});
    return Write(dir + "/session", session) && Write(dir + "/small", small) ? 0 : 1;
}
