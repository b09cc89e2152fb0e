// Font files the loaders once met while being fuzzed, kept under
// tests/data/fonts as <what>_r<result>.<ending>: each must give its result,
// with the slot and the DOS memory as a load of that result leaves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "graphics/fonts.h"
#include "graphics/state.h"
#include "platform/dos_memory.h"
#include "platform/machine.h"

namespace {

TEST(FontRegression, KeptFilesGiveTheirResults) {
    const std::filesystem::path dir = std::filesystem::path(KORVELAN_TEST_DATA) / "fonts";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const size_t tag = name.rfind("_r");
        if (tag == std::string::npos) continue;
        ++files;
        const int expected = std::stoi(name.substr(tag + 2));
        platform::ScopedMachine pc;
        graphics::ResetGraphicsState();
        graphics::ResetFonts();
        const uint16_t freeBefore = platform::LargestFreeBlock(platform::Pc());
        EXPECT_EQ(graphics::SelectFont(6, entry.path().c_str()), expected) << name;
        EXPECT_EQ(graphics::Fonts().Slots[6].Glyphs.IsNull(), expected != 0) << name;
        if (expected != 0) {
            EXPECT_EQ(platform::LargestFreeBlock(platform::Pc()), freeBefore) << name;
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
