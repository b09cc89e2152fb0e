// libFuzzer target for the virtual printer's readers: every input is read as
// each printer family, and each page it ejects is checked against the limits
// a page promises. Built by `make fuzz-print`, not by the normal build.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "vprint/printer.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void Touch(const vprint::Page& page) {
    Check(page.Width() >= 0 && page.Height() >= 0);
    Check(page.XDpi() <= vprint::kMaxDpi && page.YDpi() <= vprint::kMaxDpi);
    Check(page.Width() <= 17 * vprint::kMaxDpi && page.Height() <= 17 * vprint::kMaxDpi);
    Check(page.Copies >= 1);
    const auto box = page.InkedBox();
    Check(box.X0 >= 0 && box.X0 <= box.X1 && box.X1 <= page.Width());
    Check(box.Y0 >= 0 && box.Y0 <= box.Y1 && box.Y1 <= page.Height());
    Check(page.Marked() == (box.X1 > box.X0));
    std::vector<uint8_t> row(static_cast<size_t>(page.Width()));
    for (int y = box.Y0; y < box.Y1; ++y) page.InkRow(y, row.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    vprint::Limits limits;
    limits.MaxPages = 4;
    for (const auto family : {vprint::Family::kAuto, vprint::Family::kEpson, vprint::Family::kIbm,
                              vprint::Family::kPcl}) {
        vprint::MemorySource source(bytes);
        int pages = 0;
        const auto summary = vprint::ReadPrinterStream(
            source, family,
            [&pages](vprint::Page&& page) {
                ++pages;
                Touch(page);
                return true;
            },
            limits);
        Check(pages == summary.Pages && pages <= limits.MaxPages);
        Check(summary.SkippedBytes <= size);
    }
    return 0;
}
