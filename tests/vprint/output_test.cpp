/*
 * Tests page output at two levels: directly, by handing pages to WritePng and PdfWriter, and from
 * outside, by running the built print program through a shell. Most tests build a printer byte
 * stream with Stream, turn it into pages or save it as an input file, and then examine what was
 * written. PNG files are read back with libpng and PDF files with Poppler's command-line tools, so
 * the checks don't rest on the code under test. Tests that look inside a PDF are skipped when
 * those tools are missing. The tests share no files, since each gets its own temporary directory
 * from OutputTest.
 */
#include "vprint/output.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "vprint/stream_builders.h"

namespace {

using vprint::Family;
using vprint_test::Bytes;
using vprint_test::Read;
using vprint_test::Stream;
namespace fs = std::filesystem;

// A fresh directory for the files one test writes.
class OutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the name has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/vprint-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    // Removes nested directories as well, such as the "out" directory some command tests create.
    void TearDown() override { fs::remove_all(dir_); }
    // Only joins names and creates nothing. A name such as "missing/p.png" therefore points into a
    // directory that doesn't exist, which the failure tests rely on.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// What ReadPng found in a file. The other fields are meaningful only when Ok is true.
struct Picture {
    bool Ok = false;
    unsigned Width = 0, Height = 0;
    // -1 is no PNG colour type, so a picture that was never read can't match an expected one.
    int ColourType = -1;
    // Both stay 0 when the file carries no resolution, which makes the resolution checks fail.
    png_uint_32 XPerMetre = 0, YPerMetre = 0;
    std::vector<std::vector<uint8_t>> Rows;  // as stored: 1 or 3 bytes a pixel
};

// Reads a whole PNG file into memory. A file that can't be opened or decoded gives a Picture with
// Ok false, so callers check Ok before they index Rows.
Picture ReadPng(const std::string& path) {
    Picture picture;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so the reader and the file are
    // released here as well as on the normal path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        picture.Ok = false;
        return picture;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    picture.Width = png_get_image_width(png, info);
    picture.Height = png_get_image_height(png, info);
    // Taken before the expansion below, so this is the type stored in the file and not the type of
    // the unpacked rows.
    picture.ColourType = png_get_color_type(png, info);
    int unit = 0;
    png_get_pHYs(png, info, &picture.XPerMetre, &picture.YPerMetre, &unit);
    // Unpacks grey samples of fewer than 8 bits to a full byte each. A one-bit picture then reads
    // as 0 for black and 255 for white, and a pixel can be found by its column.
    png_set_expand(png);
    // Has to follow the expansion request and precede png_get_rowbytes, which otherwise gives the
    // packed length. A one-bit row of 850 pixels is 107 bytes packed but 850 bytes expanded.
    png_read_update_info(png, info);
    picture.Rows.assign(picture.Height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto& row : picture.Rows) png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    picture.Ok = true;
    return picture;
}

// Runs a command line; its standard output, and its exit status in *status.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    // popen hands the command to a shell, so callers may use quotes, redirections and ulimit.
    // Standard error isn't captured unless the command itself redirects it.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    // pclose waits for the command and returns a wait status, not an exit code. A command that
    // didn't exit normally becomes -1 below, which matches none of the statuses the tests expect.
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// Asks for both tools although each test uses just one of them, so a partial installation skips
// all the PDF checks together.
bool HavePoppler() {
    int status = 0;
    RunCommand("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null", &status);
    return status == 0;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// caller starts the program that reads the file. An existing file is replaced.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST_F(OutputTest, PngIsTheDotGridWithItsResolution) {
    struct Case {
        const char* Name;
        Stream Bytes;
        Family Printer;
        // Paper size times resolution, rounded: letter at 100 dpi is 8.5 x 100 by 11 x 100, and A4
        // at 300 dpi is 210 / 25.4 x 300 = 2480.3, so 2480. The Epson grids differ by axis: 60 or
        // 120 dpi across but 72 down, so 510 or 1020 by 792.
        unsigned Width, Height;
        // Dots per inch divided by 0.0254 and rounded: 100 gives 3937, 300 gives 11811, 60 gives
        // 2362, 120 gives 4724 and 72 gives 2835.
        png_uint_32 XPerMetre, YPerMetre;
        // Counted in dots from the sheet's corner. At 100 dpi, 1/4 inch is column 25 and 5/8 inch
        // is 62.5, in row 62. On A4 at 300 dpi, 6 mm is 70.9, so column 71.
        int X, Y;  // the dot
    };
    // The dot where the printer puts its first: PCL 1/4 inch in (6 mm on
    // A4) and 5/8 inch down, dot-matrix 1/4 inch in and 1/3 inch down.
    Case cases[] = {
        {"pcl 100 dpi", Stream().Esc("*t100R").PclRow({0x80}), Family::kPcl, 850, 1100, 3937, 3937,
         25, 62},
        {"pcl 300 dpi A4", Stream().Esc("&l26A").Esc("*t300R").PclRow({0x80}), Family::kPcl, 2480,
         3508, 11811, 11811, 71, 187},
        {"epson single density", Stream().BitImage('K', {0x80}), Family::kEpson, 510, 792, 2362,
         2835, 15, 24},
        {"epson double density", Stream().BitImage('L', {0x80}), Family::kEpson, 1020, 792, 4724,
         2835, 30, 24},
    };
    for (const Case& c : cases) {
        const auto pages = Read(c.Bytes, c.Printer);
        ASSERT_EQ(pages.size(), 1u) << c.Name;
        std::string error;
        ASSERT_TRUE(vprint::WritePng(pages[0], Path("p.png"), &error)) << error;
        const Picture picture = ReadPng(Path("p.png"));
        ASSERT_TRUE(picture.Ok) << c.Name;
        EXPECT_EQ(picture.Width, c.Width) << c.Name;
        EXPECT_EQ(picture.Height, c.Height) << c.Name;
        EXPECT_EQ(picture.XPerMetre, c.XPerMetre) << c.Name;
        EXPECT_EQ(picture.YPerMetre, c.YPerMetre) << c.Name;
        // A page with black dots alone is stored as grey, not as RGB.
        EXPECT_EQ(picture.ColourType, PNG_COLOR_TYPE_GRAY) << c.Name;
        const auto& row = picture.Rows[static_cast<size_t>(c.Y)];
        EXPECT_EQ(row[static_cast<size_t>(c.X)], 0) << c.Name;
        // The white neighbour shows that the dot is one pixel wide, and the white corner below
        // shows that the margins are part of the picture.
        EXPECT_EQ(row[static_cast<size_t>(c.X) + 1], 255) << c.Name;
        EXPECT_EQ(picture.Rows[0][0], 255) << c.Name;
    }
}

TEST_F(OutputTest, ColourDotsMakeAColourPicture) {
    Stream s;
    // ESC r takes a colour number: 1, 6 and 0 give the magenta, green and black checked below.
    // Each bit image is one column wide and starts where the last one ended, so the three dots lie
    // side by side.
    s.Raw({27, 'r', 1}).BitImage('K', {0x80}).Raw({27, 'r', 6}).BitImage('K', {0x80});
    s.Raw({27, 'r', 0}).BitImage('K', {0x80});
    const auto pages = Read(s, Family::kEpson);
    ASSERT_EQ(pages.size(), 1u);
    std::string error;
    ASSERT_TRUE(vprint::WritePng(pages[0], Path("c.png"), &error)) << error;
    const Picture picture = ReadPng(Path("c.png"));
    ASSERT_TRUE(picture.Ok);
    EXPECT_EQ(picture.ColourType, PNG_COLOR_TYPE_RGB);
    // From the first column and line, 1/4 inch in and 1/3 inch down.
    const auto pixel = [&](int x) {
        // Row 24 is 1/3 inch at 72 dpi and column 15 is 1/4 inch at 60 dpi. With three bytes a
        // pixel, pixel(1) reads bytes 48 to 50.
        const auto& row = picture.Rows[24];
        return std::vector<int>{row[3 * (15 + x)], row[3 * (15 + x) + 1], row[3 * (15 + x) + 2]};
    };
    EXPECT_EQ(pixel(0), (std::vector<int>{255, 0, 255}));  // magenta
    EXPECT_EQ(pixel(1), (std::vector<int>{0, 255, 0}));    // green: cyan over yellow
    EXPECT_EQ(pixel(2), (std::vector<int>{0, 0, 0}));
    // The column after the last dot is bare paper, white in all three channels.
    EXPECT_EQ(pixel(3), (std::vector<int>{255, 255, 255}));
}

// The parent directory isn't created for the caller: the write fails, and the message has to name
// the path.
TEST_F(OutputTest, AnUnwritablePngIsReported) {
    const auto pages = Read(Stream().BitImage('K', {0x80}), Family::kEpson);
    std::string error;
    EXPECT_FALSE(vprint::WritePng(pages[0], Path("missing/p.png"), &error));
    EXPECT_NE(error.find("missing/p.png"), std::string::npos);
}

// The four pages mix paper sizes and resolutions, to show that the size in points follows the
// paper alone.
TEST_F(OutputTest, PdfPagesHaveTheirPaperSizeInPoints) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo not installed";
    Stream s;
    s.Esc("*t100R").PclRow({0x80}).Esc("E");
    s.Esc("&l26A").Esc("*t300R").PclRow({0x80}).Esc("E");
    s.Esc("&l3A").Esc("*t75R").PclRow({0x80}).Esc("E");
    // A form feed puts out a page even with nothing on it. The reset before it has brought letter
    // paper back, so page 4 is letter again and not legal.
    s.Text("\f");
    const auto pages = Read(s, Family::kPcl);
    ASSERT_EQ(pages.size(), 4u);
    vprint::PdfWriter pdf;
    std::string error;
    ASSERT_TRUE(pdf.Open(Path("d.pdf"), "test", &error)) << error;
    for (const auto& page : pages) ASSERT_TRUE(pdf.AddPage(page, &error)) << error;
    // Close completes the document, so it has to come before pdfinfo reads the file.
    ASSERT_TRUE(pdf.Close(&error)) << error;
    int status = 0;
    // The page range makes pdfinfo print a size for each page and not just for the first.
    const std::string info = RunCommand("pdfinfo -f 1 -l 4 '" + Path("d.pdf") + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    1 size:  612 x 792 pts"), std::string::npos) << info;
    // A4 in points: 210 / 25.4 x 72 = 595.276 and 297 / 25.4 x 72 = 841.89. Legal below is 14 x 72
    // = 1008 high.
    EXPECT_NE(info.find("Page    2 size:  595.276 x 841.89 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    3 size:  612 x 1008 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    4 size:  612 x 792 pts"), std::string::npos) << info;
}

TEST_F(OutputTest, PdfDrawsTheDotsAtTheirPhysicalSize) {
    if (!HavePoppler()) GTEST_SKIP() << "pdftoppm not installed";
    // PCL at 100 dpi: one inch of dots from 1 inch into the logical page
    // (1 1/4 inch from the edge), rows 2 inches below the first line (2 5/8
    // inches from the top).  Epson at 60 by 72: one inch of columns from 1
    // inch past the first column (1 1/4 inch), the top pin 1 inch below the
    // top of form (1 1/3 inch).
    Stream pcl;
    pcl.Esc("*t100R");
    // Empty rows print nothing but still move down one raster row each, so 200 of them make 2
    // inches at 100 dpi.
    for (int i = 0; i < 200; ++i) pcl.PclRow({});
    // Dots 100 to 199: bytes 12 (its low four bits) to 24 (its high four).
    Bytes row(25, 0xFF);
    for (int i = 0; i < 12; ++i) row[static_cast<size_t>(i)] = 0;
    row[12] = 0x0F;
    row[24] = 0xF0;
    pcl.PclRow(row);
    Stream dots;
    // Six line feeds at the 1/6 inch spacing in force at the start make one inch.
    for (int i = 0; i < 6; ++i) dots.Text("\n");
    // The first 60 columns are blank and only move the head one inch at 60 dpi. The next 60 fire
    // the top pin alone.
    dots.BitImage('K', Bytes(60, 0)).BitImage('K', Bytes(60, 0x80));
    struct Case {
        const char* Name;
        Stream Bytes;
        Family Printer;
        // 2 5/8 inches x 72 is 189 for PCL, and 1 1/3 inches x 72 is 96 for Epson.
        int Top;  // in points at 72 dpi
    };
    Case cases[] = {{"pcl", pcl, Family::kPcl, 189}, {"epson", dots, Family::kEpson, 96}};
    for (const Case& c : cases) {
        const auto pages = Read(c.Bytes, c.Printer);
        ASSERT_EQ(pages.size(), 1u) << c.Name;
        vprint::PdfWriter pdf;
        std::string error;
        ASSERT_TRUE(pdf.Open(Path("s.pdf"), "test", &error)) << error;
        ASSERT_TRUE(pdf.AddPage(pages[0], &error)) << error;
        ASSERT_TRUE(pdf.Close(&error)) << error;
        int status = 0;
        // At 72 dpi one pixel is one point, so letter paper comes out as 612 by 792. With
        // -singlefile the picture is named s.png, without a page number.
        RunCommand(
            "pdftoppm -r 72 -gray -png -singlefile '" + Path("s.pdf") + "' '" + Path("s") + "'",
            &status);
        ASSERT_EQ(status, 0) << c.Name;
        const Picture picture = ReadPng(Path("s.png"));
        ASSERT_TRUE(picture.Ok) << c.Name;
        EXPECT_EQ(picture.Width, 612u) << c.Name;
        EXPECT_EQ(picture.Height, 792u) << c.Name;
        // At 72 dpi the line runs from x = 90 to 161 on row Top.
        // pdftoppm may write grey as RGB: look at the first channel.
        const size_t channels = picture.Rows[0].size() / picture.Width;
        const auto grey = [&](int x, int y) {
            return picture.Rows[static_cast<size_t>(y)][static_cast<size_t>(x) * channels];
        };
        // The samples stay a pixel or more away from the line's ends, where smoothing may leave a
        // grey value. The left end is at 1 1/4 x 72 = 90, so 88 has to be paper and 92 ink.
        EXPECT_GT(grey(88, c.Top), 200) << c.Name;
        EXPECT_LT(grey(92, c.Top), 128) << c.Name;
        EXPECT_LT(grey(159, c.Top), 128) << c.Name;
        EXPECT_GT(grey(164, c.Top), 200) << c.Name;
        // Paper just below and just above shows that the line is about one dot thick: a 100 dpi
        // dot is 0.72 of a pixel here.
        EXPECT_GT(grey(100, c.Top + 3), 200) << c.Name;
        EXPECT_GT(grey(100, c.Top - 2), 200) << c.Name;
    }
}

// Runs the built program on files in the test's own directory.
class CommandTest : public OutputTest {
  protected:
    // Returns standard output and standard error together, so a test can look for a message
    // without knowing which one carries it. The arguments reach the shell as they are and may hold
    // a redirection of standard input.
    std::string Print(const std::string& arguments, int* status) {
        return RunCommand(std::string(KORVELAN_PRINT_BINARY) + " " + arguments + " 2>&1", status);
    }
};

// Three exit statuses are told apart: 0 for success, 2 for a command line that can't be accepted,
// and 1 for a run that started and failed.
TEST_F(CommandTest, OptionsFollowTheCommandLineConventions) {
    // A good input, so that each failing case fails for the reason it names.
    WriteFile(Path("in.prn"), Stream().BitImage('K', {0x80}));
    struct Case {
        const char* Name;
        std::string Arguments;
        int Status;
        const char* Says;
    };
    // A repeated option is reported by its long name even when it was given as -p or -o.
    const Case cases[] = {
        {"help", "--help", 0, "Usage: korvelan-print"},
        {"short help", "-h", 0, "--printer FAMILY"},
        {"version", "--version", 0, "korvelan-print "},
        {"unknown option", "--colour", 2, "unknown option --colour"},
        {"missing argument", Path("in.prn") + " -o", 2, "option -o needs a value"},
        {"option twice", "-p pcl -p ibm " + Path("in.prn"), 2, "--printer given twice"},
        {"bad family", "--printer star " + Path("in.prn"), 2, "unknown printer family"},
        {"two inputs", Path("in.prn") + " " + Path("in.prn"), 2, "more than one input file"},
        {"no such input", Path("none.prn") + " -o " + Path("x"), 1, "No such file or directory"},
        {"unwritable png", Path("in.prn") + " -o " + Path("no/dir/x"), 1, "no/dir/x-1.png"},
        {"unwritable pdf", Path("in.prn") + " -o " + Path("no/dir/x.pdf"), 1, "no/dir/x.pdf"},
        {"printer twice", "-p pcl -p ibm " + Path("in.prn"), 2, "--printer given twice"},
        {"printer twice, long and short", "--printer=pcl -p pcl " + Path("in.prn"), 2,
         "--printer given twice"},
        {"output twice", "-o a -o b " + Path("in.prn"), 2, "--output given twice"},
        {"help says the page limit", "--help", 0, "At most 1000 pages are written"},
    };
    for (const Case& c : cases) {
        int status = 0;
        const std::string said = Print(c.Arguments, &status);
        EXPECT_EQ(status, c.Status) << c.Name << ": " << said;
        EXPECT_NE(said.find(c.Says), std::string::npos) << c.Name << ": " << said;
    }
}

TEST_F(CommandTest, StandardInputPrintsEveryPageAndSaysWhatItSkipped) {
    Stream s;
    // Page 1 asks for three copies. The two question marks after the reset are the 2 bytes
    // reported as skipped, and the row after them still prints on page 2.
    s.Esc("*t100R").PclRow({0x80}).Esc("&l3X").Esc("E").Text("??").PclRow({0x80}).Esc("E");
    WriteFile(Path("in.prn"), s);
    int status = 0;
    const std::string said = Print("- -o " + Path("dump") + " < '" + Path("in.prn") + "'", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("page 1: 3 copies"), std::string::npos) << said;
    EXPECT_NE(said.find("skipped 2 bytes unknown to the pcl printer"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(Path("dump-1.png")));
    EXPECT_TRUE(fs::exists(Path("dump-2.png")));
    // Copies are reported, not written out: page 1 with three copies is still one file.
    EXPECT_FALSE(fs::exists(Path("dump-3.png")));

    // The same as Epson: the auto choice can be overruled (and then no
    // page is printed, which is a failure).
    Print("--printer epson " + Path("in.prn") + " -o " + Path("other.png"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(Path("other-1.png")));  // nothing an Epson prints
}

// The IBM graphics printer's ESC 2 after ESC A is told from Epson's
// without being asked, and quietly; asked, it is read the way asked.
TEST_F(CommandTest, AnIbmStreamIsReadTheIbmWayByItself) {
    const std::string ibm = std::string(KORVELAN_TEST_DATA) + "/print/seed-ibm.prn";
    // The empty string stands for no --printer option.
    for (const char* printer : {"", "--printer ibm ", "--printer epson "}) {
        int status = 0;
        const std::string said = Print(printer + ibm + " -o " + Path("a"), &status);
        EXPECT_EQ(status, 0) << printer;
        // An exact match, so even a note about skipped bytes would fail the test.
        EXPECT_EQ(said, "") << printer;
        EXPECT_TRUE(fs::exists(Path("a-1.png"))) << printer;
        // Removed so that the next round can't pass on this round's file.
        fs::remove(Path("a-1.png"));
    }
}

// A name ending in .pdf collects the pages in one document instead of a picture for each.
TEST_F(CommandTest, PdfOutputHoldsEveryPage) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo not installed";
    Stream s;
    // Each form feed ends a page that has dots. The last one doesn't start a fourth page, so three
    // are expected.
    for (int i = 0; i < 3; ++i) s.BitImage('K', {0xFF}).Text("\f");
    WriteFile(Path("in.prn"), s);
    int status = 0;
    Print(Path("in.prn") + " -o " + Path("all.pdf"), &status);
    ASSERT_EQ(status, 0);
    const std::string info = RunCommand("pdfinfo '" + Path("all.pdf") + "'", &status);
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         korvelan-print"), std::string::npos) << info;
}

// The document's title is the one asked for, else the input's name, always
// as UTF-8 text (cairo refuses anything else, and then no PDF is written).
TEST_F(CommandTest, ThePdfTitleIsGivenOrTheInputsName) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo not installed";
    const std::string odd = "in\xff.prn";  // a file name that is not UTF-8
    WriteFile(Path("in.prn"), Stream().BitImage('K', {0x80}));
    WriteFile(Path(odd), Stream().BitImage('K', {0x80}));
    struct Case {
        const char* Name;
        std::string Arguments;
        std::string Title;
    };
    // In a title that isn't valid UTF-8, the odd bytes are written out as visible escapes: byte
    // 255 becomes \xFF and a tab \x09. The shell's printf makes those raw bytes from its own
    // escapes, hence the doubled backslashes.
    const Case cases[] = {
        {"given", "--title chart1-laser.pdf " + Path("in.prn"), "chart1-laser.pdf"},
        {"given short, on standard input", "-t 'Chart 2 (IBM)' - < " + Path("in.prn"),
         "Chart 2 (IBM)"},
        {"given empty", "--title= " + Path("in.prn"), ""},
        {"not given", Path("in.prn"), Path("in.prn")},
        {"not given, standard input", "- < " + Path("in.prn"), "standard input"},
        {"a name that is not UTF-8", "'" + Path(odd) + "'", Path("in\\xFF.prn")},
        {"a title that is not UTF-8", "--title \"$(printf 'a\\377\\tb')\" " + Path("in.prn"),
         "a\\xFF\\x09b"},
    };
    for (const Case& c : cases) {
        // Without this, a run that wrote nothing would be judged by the previous case's document.
        fs::remove(Path("t.pdf"));
        int status = 0;
        const std::string said = Print(c.Arguments + " -o " + Path("t.pdf"), &status);
        EXPECT_EQ(status, 0) << c.Name << ": " << said;
        const std::string info = RunCommand("pdfinfo '" + Path("t.pdf") + "'", &status);
        const size_t at = info.find("Title:");
        ASSERT_NE(at, std::string::npos) << c.Name << ": " << info;
        const size_t end = info.find('\n', at);
        // Skips the 6 characters of the label and the padding after it. For an empty title the
        // search stops at the newline, so start equals end and the result is empty.
        const size_t start = std::min(info.find_first_not_of(' ', at + 6), end);
        EXPECT_EQ(info.substr(start, end - start), c.Title) << c.Name;
    }
}

// Every way of losing a page fails the run, though the pages that could be
// printed are written.
TEST_F(CommandTest, LostPagesFailTheRun) {
    // Blank envelopes, the smallest paper there is: a thousand of them
    // written is the limit's whole cost.
    Stream pastLimit;
    pastLimit.Esc("&l80A");
    // Two more than the limit: 1000 pages are written and the message has to count the other 2 as
    // dropped.
    for (int i = 0; i < 1002; ++i) pastLimit.Text("\f");
    struct Case {
        const char* Name;
        Bytes Input;
        int Status;
        const char* Says;
        int Pages;
    };
    // The cut-off command ends after the first of the two count bytes that follow ESC K. The dot
    // before it still gets its page, so that run fails with one file written.
    const Case cases[] = {
        {"every page written", Stream().BitImage('K', {0x80}).Text("\f"), 0, "", 1},
        {"past the page limit", pastLimit, 1, "only the first 1000 pages written, 2 more dropped",
         1000},
        {"a stream that ends inside a command", Stream().BitImage('K', {0x80}).Raw({27, 'K', 9}), 1,
         "the stream ends inside a command", 1},
        {"no page at all", Bytes{}, 1, "no pages printed", 0},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count below covers this run alone. The input is kept
        // outside the directory and isn't counted.
        fs::remove_all(Path("out"));
        fs::create_directory(Path("out"));
        WriteFile(Path("in.prn"), c.Input);
        int status = 0;
        const std::string said = Print(Path("in.prn") + " -o " + Path("out/p"), &status);
        EXPECT_EQ(status, c.Status) << c.Name << ": " << said;
        // An empty text is found in any output, so the successful case makes no demand here.
        EXPECT_NE(said.find(c.Says), std::string::npos) << c.Name << ": " << said;
        // The braces make a default iterator, which marks the end of a directory. Every entry
        // counts, so a stray temporary file would also fail the check.
        const auto files = std::distance(fs::directory_iterator(Path("out")), {});
        EXPECT_EQ(files, c.Pages) << c.Name;
    }
}

TEST_F(CommandTest, HelpAndVersionToAFailingOutputFail) {
    for (const char* option : {"--help", "--version"}) {
        int status = 0;
        // The order of the redirections matters: standard error is joined to the pipe first, and
        // then standard output alone goes to /dev/full, where writes fail for lack of space. The
        // other way round, the message would be lost too.
        const std::string said = RunCommand(
            std::string(KORVELAN_PRINT_BINARY) + " " + option + " 2>&1 >/dev/full", &status);
        EXPECT_EQ(status, 1) << option;
        EXPECT_NE(said.find("korvelan-print: cannot write to standard output: No space left"),
                  std::string::npos)
            << option << ": " << said;
    }
}

// An output that is the input is refused before anything is written over it.
TEST_F(CommandTest, AnOutputThatIsTheInputIsRefused) {
    const Bytes stream = Stream().BitImage('K', {0x80}).Text("\f");
    struct Case {
        const char* Name;
        const char* Input;
        std::string Arguments;
    };
    // The files are compared, not the spelling of their names, and an input that arrives by
    // redirection counts as well. In the last case the option says "d", but the page picture would
    // be d-1.png, which is the input.
    const Case cases[] = {
        {"pdf named as both", "x.pdf", Path("x.pdf") + " -o " + Path("x.pdf")},
        {"pdf through another name", "x.pdf", Path("x.pdf") + " -o " + Path("./x.pdf")},
        {"pdf on standard input", "x.pdf", "- -o " + Path("x.pdf") + " < " + Path("x.pdf")},
        {"a page picture", "d-1.png", Path("d-1.png") + " -o " + Path("d")},
    };
    for (const Case& c : cases) {
        // Written afresh for each case, so every comparison starts from the full stream.
        WriteFile(Path(c.Input), stream);
        int status = 0;
        const std::string said = Print(c.Arguments, &status);
        EXPECT_EQ(status, 2) << c.Name << ": " << said;
        EXPECT_NE(said.find("is the input"), std::string::npos) << c.Name << ": " << said;
        std::ifstream in(Path(c.Input), std::ios::binary);
        // The extra parentheses keep this from being read as the declaration of a function.
        const Bytes kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, stream) << c.Name;
    }
}

// A write that fails (here the file size limit) leaves no file behind, not
// even a temporary one, and fails the run.
TEST_F(CommandTest, AFailedWriteLeavesNoFile) {
    Stream s;
    s.Esc("*t300R");
    // Dots that do not compress much.
    uint32_t noise = 1;
    // 300 rows of 100 bytes make 30000 bytes of noise, far more than the file limit set below
    // allows even after compression.
    for (int i = 0; i < 300; ++i) {
        Bytes row(100);
        // A linear congruential generator with a fixed seed, so each run gets the same bytes. It
        // relies on unsigned wraparound at 32 bits and takes bits 16 to 23, as the low bits repeat
        // after short periods. The first byte is 198.
        for (auto& b : row) b = static_cast<uint8_t>((noise = noise * 1103515245 + 12345) >> 16);
        s.PclRow(row);
    }
    s.Esc("E");
    struct Case {
        const char* Name;
        const char* Output;
        const char* Says;
    };
    const Case cases[] = {
        {"png", "p", "p-1.png': File too large"},
        {"pdf", "p.pdf", "p.pdf: error while writing"},
    };
    for (const Case& c : cases) {
        fs::remove_all(Path("out"));
        fs::create_directory(Path("out"));
        WriteFile(Path("out/in.prn"), s);
        int status = 0;
        // The limit is set in the same shell that starts the program, so the program inherits it
        // while the test process, which has just written the larger input file, isn't bound by it.
        const std::string said = RunCommand("ulimit -f 4; " + std::string(KORVELAN_PRINT_BINARY) +
                                                " " + Path("out/in.prn") + " -o " +
                                                Path(std::string("out/") + c.Output) + " 2>&1",
                                            &status);
        // Passing the limit also raises SIGXFSZ, which by default ends a process. Exit status 1
        // with a message shows that the program survived it and could clean up.
        EXPECT_EQ(status, 1) << c.Name << ": " << said;
        EXPECT_NE(said.find(c.Says), std::string::npos) << c.Name << ": " << said;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(Path("out")))
            left.push_back(entry.path().filename().string());
        // The input lies in the same directory and has to be the one entry left, so a leftover
        // file of any name is noticed.
        EXPECT_EQ(left, std::vector<std::string>{"in.prn"}) << c.Name;
    }
}

}  // namespace
