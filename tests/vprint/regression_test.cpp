// Streams kept from fuzzing and the fuzzer's seeds: each must read, as every
// printer family, without a fault and within the page limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vprint/printer.h"

namespace {

namespace fs = std::filesystem;

// Lists the .prn files directly inside the print folder, without descending into subfolders. A
// missing folder throws from the iterator instead of giving an empty list.
std::vector<fs::path> Streams() {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(fs::path(KORVELAN_TEST_DATA) / "print")) {
        if (entry.path().extension() == ".prn") paths.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes failures appear in the same order on every
    // machine.
    std::ranges::sort(paths);
    return paths;
}

TEST(PrintRegression, KeptStreamsReadCleanlyAsEveryFamily) {
    const auto paths = Streams();
    // Without this an empty folder would pass, as the loops below would check nothing.
    ASSERT_FALSE(paths.empty());
    for (const auto& path : paths) {
        // Binary mode keeps line-end and control bytes as they are on platforms that translate
        // text files.
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        for (const auto family : {vprint::Family::kAuto, vprint::Family::kEpson,
                                  vprint::Family::kIbm, vprint::Family::kPcl}) {
            vprint::ReadSummary summary;
            vprint::Limits limits;
            // Keeps arbitrary input, such as a long run of form feeds, from building page after
            // page.
            limits.MaxPages = 4;
            const auto pages = vprint::ReadStream(bytes, family, &summary, limits);
            const std::string name = path.filename().string() + " as " + vprint::FamilyName(family);
            EXPECT_EQ(static_cast<int>(pages.size()), summary.Pages) << name;
            EXPECT_LE(summary.SkippedBytes, bytes.size()) << name;
            for (const auto& page : pages) {
                // Holds for pages without ink too, so no check for marks is needed first.
                const auto box = page.InkedBox();
                EXPECT_LE(box.X1, page.Width()) << name;
                EXPECT_LE(box.Y1, page.Height()) << name;
                EXPECT_GE(page.Copies, 1) << name;
            }
        }
    }
}

// The seeds are small dumps of the program's kinds; they print what they say.
TEST(PrintRegression, SeedsPrintTheirPictures) {
    struct Case {
        const char* File;
        // Compared with summary.Used, the family that kAuto settled on.
        vprint::Family Detected;
        int Pages;
        // Resolution of the last page, which matters for the colour seed with its two pages.
        int XDpi;
    };
    const Case cases[] = {
        {"seed-pcl.prn", vprint::Family::kPcl, 1, 100},
        {"seed-epson.prn", vprint::Family::kEpson, 1, 60},
        // ESC 2 after ESC A: read the IBM way.
        {"seed-ibm.prn", vprint::Family::kIbm, 1, 60},
        {"seed-epson-colour.prn", vprint::Family::kEpson, 2, 240},
    };
    for (const Case& c : cases) {
        std::ifstream in(fs::path(KORVELAN_TEST_DATA) / "print" / c.File, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        vprint::ReadSummary summary;
        const auto pages = vprint::ReadStream(bytes, vprint::Family::kAuto, &summary);
        EXPECT_EQ(summary.Used, c.Detected) << c.File;
        ASSERT_EQ(static_cast<int>(pages.size()), c.Pages) << c.File;
        EXPECT_EQ(pages.back().XDpi(), c.XDpi) << c.File;
        EXPECT_TRUE(pages[0].Marked()) << c.File;
        // Stricter than the test above: a seed must be understood to its last byte.
        EXPECT_EQ(summary.SkippedBytes, 0u) << c.File;
    }
}

}  // namespace
