// --printer auto reads a stream job by job: dumps of different printers
// appended to one file each print in their own language, on their own page.
#include <gtest/gtest.h>

#include "vprint/stream_builders.h"

namespace {

using vprint::Family;
using vprint_test::Bytes;
using vprint_test::Dots;
using vprint_test::Read;
using vprint_test::Stream;

// Small jobs in the shape of the program's dumps.
Stream PclJob() {
    Stream s;
    s.Esc("*t100R").PclRow({0x80}).PclRow({0x40});
    return s.Esc("&l1X").Esc("*rB").Esc("E");
}
Stream IbmJob() {
    Stream s;
    s.Raw({27, 'A', 8});
    for (int band = 0; band < 2; ++band)
        s.BitImage('K', {0x80, 0x01}).Text("\r").Raw({27, '2'}).Text("\n\r");
    return s.Raw({27, 'A', 12, 27, '2'}).Text("\f");
}
Stream EpsonJob() {
    Stream s;
    s.Raw({27, 'A', 8});
    for (int band = 0; band < 2; ++band) s.BitImage('K', {0xC0}).Text("\r\n\r");
    return s.Text("\f");
}

Stream Joined(std::initializer_list<Stream> jobs) {
    Stream all;
    for (const Stream& job : jobs) all.Raw(job.Get());
    return all;
}

TEST(PerJobReading, EachJobPrintsInItsOwnLanguageOnItsOwnPage) {
    struct Expected {
        Stream Job;
        Family Language;
    };
    struct Case {
        const char* Name;
        Stream Bytes;
        std::vector<Expected> Pages;  // each as its job read alone
        uint64_t Skipped;
    };
    Stream epsonNoFeed;  // an Epson page left in the printer when PCL starts
    epsonNoFeed.Raw({27, 'A', 8}).BitImage('K', {0xFF}).Text("\r\n");
    const Case cases[] = {
        {"PCL, IBM, Epson",
         Joined({PclJob(), IbmJob(), EpsonJob()}),
         {{PclJob(), Family::kPcl}, {IbmJob(), Family::kIbm}, {EpsonJob(), Family::kEpson}},
         0},
        {"Epson, PCL, IBM",
         Joined({EpsonJob(), PclJob(), IbmJob()}),
         {{EpsonJob(), Family::kEpson}, {PclJob(), Family::kPcl}, {IbmJob(), Family::kIbm}},
         0},
        {"a job that does not end its page",
         Joined({epsonNoFeed, PclJob()}),
         {{epsonNoFeed, Family::kEpson}, {PclJob(), Family::kPcl}},
         0},
        // On a sheet with graphics ESC A is no job start; PCL skips it.
        {"ESC A inside a PCL page",
         Stream().Esc("*t100R").PclRow({0x80}).Raw({27, 'A'}).Esc("E"),
         {{Stream().Esc("*t100R").PclRow({0x80}).Esc("E"), Family::kPcl}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        vprint::ReadSummary summary;
        const auto pages = Read(c.Bytes, Family::kAuto, &summary);
        ASSERT_EQ(pages.size(), c.Pages.size());
        EXPECT_EQ(summary.MixedJobs, c.Pages.size() > 1);
        EXPECT_EQ(summary.SkippedBytes, c.Skipped);
        EXPECT_FALSE(summary.Truncated);
        for (size_t i = 0; i < pages.size(); ++i) {
            const auto alone = Read(c.Pages[i].Job, c.Pages[i].Language);
            ASSERT_EQ(alone.size(), 1u) << "page " << i + 1;
            EXPECT_EQ(pages[i].XDpi(), alone[0].XDpi()) << "page " << i + 1;
            EXPECT_EQ(pages[i].YDpi(), alone[0].YDpi()) << "page " << i + 1;
            EXPECT_EQ(Dots(pages[i]), Dots(alone[0])) << "page " << i + 1;
        }
    }
}

// A family given on the command line reads the whole stream in it.
TEST(PerJobReading, AGivenFamilyReadsEveryJobItsWay) {
    const Stream all = Joined({PclJob(), EpsonJob()});
    vprint::ReadSummary summary;
    const auto pages = Read(all, Family::kPcl, &summary);
    // The Epson job's bit images are skipped; its form feed ejects a clean
    // sheet.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_FALSE(pages[1].Marked());
    EXPECT_FALSE(summary.MixedJobs);
    EXPECT_GT(summary.SkippedBytes, 0u);
}

}  // namespace
