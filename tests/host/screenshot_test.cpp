/*
 * Checks how screens become PNG files: a text screen captured as palette pixels, numbered saves of
 * a display, and a headless host that plays a key script. Each test builds its own machine, writes
 * screen cells or the video mode byte into its memory, and compares the resulting pixels or files.
 * The tests that save under relative names first move into a fresh directory, because the working
 * directory belongs to the whole process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "binary_runner.h"
#include "host/headless/headless_host.h"
#include "host/headless/key_script.h"
#include "picture/screen_picture.h"
#include "picture_io.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"

namespace host {
namespace {

using picture::CaptureScreen;
using picture::SaveNumberedScreenshot;
using picture::TextPalette;
using picture::WritePng;

bool Exists(const std::string& path) {
    // Any failure of stat counts as absent, and a directory counts as present.
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Runs the test body inside a fresh directory (F12 saves into the
// current one) and goes back afterwards.
class InFreshDirectory {
  public:
    InFreshDirectory() : directory_(binary_runner::FreshDirectory()) {
        char buffer[4096];
        // Must be read before the chdir below; if it fails, previous_ stays empty and the
        // destructor leaves the working directory alone.
        if (getcwd(buffer, sizeof buffer) != nullptr) previous_ = buffer;
        EXPECT_EQ(chdir(directory_.c_str()), 0);
    }
    ~InFreshDirectory() {
        if (!previous_.empty()) {
            EXPECT_EQ(chdir(previous_.c_str()), 0);
        }
    }
    const std::string& path() const { return directory_; }

  private:
    std::string directory_;
    std::string previous_;
};

// Takes both steps a graphics screen needs here: the adapter that supplies the frame, and mode
// 0x12 in the BIOS data area. The adapter has to stay alive while it is attached.
void ShowGraphics(platform::Machine& machine, picture_io::FakeAdapter& adapter) {
    machine.SetGraphics(&adapter);
    machine.WriteByte(platform::kBiosDataSegment, platform::bda::kVideoMode, 0x12);
}

TEST(Screenshot, TextScreenDrawnWithTheRomFont) {
    platform::ScopedMachine pc;
    // "A" yellow on blue at row 2, column 3; a blinking cell shows steady.
    pc->WriteByte(platform::kColourTextSegment, (2 * 80 + 3) * 2, 'A');
    // Attribute 0x1E is background 1 and foreground 14, the two palette indexes the loop below
    // expects.
    pc->WriteByte(platform::kColourTextSegment, (2 * 80 + 3) * 2 + 1, 0x1E);
    pc->WriteByte(platform::kColourTextSegment, (0 * 80 + 0) * 2, 0xDB);
    pc->WriteByte(platform::kColourTextSegment, (0 * 80 + 0) * 2 + 1, 0xC4);
    platform::GraphicsFrame picture;
    ASSERT_TRUE(CaptureScreen(pc->Display(), picture));
    ASSERT_EQ(picture.Width, 640);
    ASSERT_EQ(picture.Height, 400);
    EXPECT_EQ(picture.Palette, TextPalette());
    const platform::RomFont& font = platform::RomFont8x16();
    ASSERT_EQ(font.Height, 16);
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            // A glyph is 16 bytes, one per row, with bit 0x80 leftmost. The cell at row 2, column
            // 3 starts at pixel x = 3 * 8 = 24, y = 2 * 16 = 32.
            const bool on = (font.Glyphs['A' * 16 + y] & (0x80 >> x)) != 0;
            EXPECT_EQ(picture.Pixels[size_t(32 + y) * 640 + 24 + x], on ? 14 : 1) << x << "," << y;
            lit += on;
        }
    // A blank glyph would let the loop pass on background pixels alone.
    EXPECT_GT(lit, 10);
    // The full block in red over blue with the blink bit: red, no blink.
    EXPECT_EQ(picture.Pixels[5 * 640 + 3], 4);

    const std::string path = ::testing::TempDir() + "text_screen.png";
    std::string error;
    ASSERT_TRUE(WritePng(path, picture, error)) << error;
    picture_io::RgbImage image;
    png_byte type = 0;
    int paletteSize = 0;
    ASSERT_TRUE(picture_io::ReadPng(path, image, &type, &paletteSize));
    EXPECT_EQ(type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(paletteSize, 16);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    // 97 shares no factor with 640, so the samples drift across the columns instead of staying in
    // a few.
    for (size_t i = 0; i < picture.Pixels.size(); i += 97)
        ASSERT_EQ(image.At(int(i % 640), int(i / 640)), TextPalette()[picture.Pixels[i]]) << i;
}

TEST(Screenshot, NumberedFilesNeverOverwrite) {
    InFreshDirectory here;
    platform::ScopedMachine pc;
    // An empty file is enough to take number 001; the first save then takes 002, which pushes the
    // second to 003.
    std::FILE* existing = std::fopen("korvelan-001.png", "wb");
    ASSERT_NE(existing, nullptr);
    std::fclose(existing);
    std::string path, error;
    ASSERT_TRUE(SaveNumberedScreenshot(pc->Display(), ".", path, error)) << error;
    EXPECT_EQ(path, "./korvelan-002.png");
    ASSERT_TRUE(SaveNumberedScreenshot(pc->Display(), ".", path, error)) << error;
    EXPECT_EQ(path, "./korvelan-003.png");
    picture_io::RgbImage image;
    ASSERT_TRUE(picture_io::ReadPng("korvelan-003.png", image));
    EXPECT_EQ(image.width, 640);
    // A directory that cannot be written says so.
    EXPECT_FALSE(SaveNumberedScreenshot(pc->Display(), "/nonexistent-dir", path, error));
    EXPECT_NE(error.find("/nonexistent-dir"), std::string::npos) << error;
}

TEST(Screenshot, HeadlessKeepsChartsAndTakesF12ForItself) {
    InFreshDirectory here;
    platform::ScopedMachine pc;
    picture_io::FakeAdapter adapter;
    for (int x = 0; x < 640; ++x) picture_io::Plot(adapter.frame, x, 100, 7);
    ShowGraphics(pc.Get(), adapter);
    std::vector<ScriptStep> script;
    std::string error;
    ASSERT_TRUE(ParseKeyScript("{F12}ab", script, error)) << error;
    HeadlessHost headless(pc.Get(), script, "");
    headless.SetChartDirectory(here.path());

    headless.WaitForKey();
    // F12 was not typed; "a" was.
    ASSERT_TRUE(pc->KeyWaiting());
    // Scan code 0x1E in the high byte, ASCII 0x61 in the low one. The "b" is left for the next
    // wait.
    EXPECT_EQ(pc->Keys().Front(), 0x1E61);
    pc->Keys().Pop();
    EXPECT_FALSE(pc->KeyWaiting());
    EXPECT_TRUE(Exists("korvelan-001.png"));
    picture_io::RgbImage image;
    ASSERT_TRUE(picture_io::ReadPng(here.path() + "/chart-1.png", image));
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_EQ(image.At(17, 100), (platform::Rgb{170, 170, 170}));
    EXPECT_EQ(image.At(17, 101), (platform::Rgb{0, 0, 0}));

    // The next wait on a graphics screen is the next chart; text screens
    // are never kept.
    headless.WaitForKey();
    EXPECT_TRUE(Exists(here.path() + "/chart-2.png"));
    pc->Keys().Pop();
    // The adapter stays attached, so the mode byte alone turns this into a text screen.
    pc->WriteByte(platform::kBiosDataSegment, platform::bda::kVideoMode, 0x03);
    ASSERT_TRUE(ParseKeyScript("c", script, error));
    HeadlessHost text(pc.Get(), script, "");
    text.SetChartDirectory(here.path());
    text.WaitForKey();
    EXPECT_FALSE(Exists(here.path() + "/chart-3.png"));
    // The adapter was declared after the machine and is destroyed before it, so it is detached
    // first.
    pc->SetGraphics(nullptr);
}

}  // namespace
}  // namespace host
