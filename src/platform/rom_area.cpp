/*
 * Assembles the 64 KB system ROM image from the loaded character sets and attaches it as a memory
 * device that ignores writes. The device's read handler keeps the image alive. The font vectors
 * live in ordinary low memory, so a program can still change them.
 */
#include "platform/rom_area.h"

#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/rom_fonts.h"

namespace platform {

namespace {
constexpr uint32_t kRomFirst = 0xF0000;
constexpr uint32_t kRomLast = 0xFFFFF;
}  // namespace

uint16_t RomFontOffset(int height) {
    switch (height) {
        case 8:
            return rom::kFont8x8;
        case 14:
            return rom::kFont8x14;
        default:
            return rom::kFont8x16;
    }
}

// Must choose heights just as RomFontOffset does, since the installer pairs the two to place each
// set.
const RomFont& RomFontOfHeight(int height) {
    switch (height) {
        case 8:
            return RomFont8x8();
        case 14:
            return RomFont8x14();
        default:
            return RomFont8x16();
    }
}

void InstallRomArea(Machine& machine) {
    auto image = std::make_shared<std::vector<uint8_t>>(kRomLast - kRomFirst + 1, 0);
    auto place = [&image](uint32_t linear, const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) (*image)[linear - kRomFirst + i] = bytes[i];
    };
    for (int height : {8, 14, 16}) {
        const RomFont& font = RomFontOfHeight(height);
        // The 8x14 set, for example, puts 256 * 14 = 3584 bytes at FB000h, which is index B000h of
        // the image.
        place(Linear(rom::kSegment, RomFontOffset(height)), font.Glyphs,
              static_cast<size_t>(256 * height));
    }
    // Only the first 128 glyphs, 1024 bytes, go to FFA6Eh, index FA6Eh of the image.
    place(Linear(rom::kSystemFontSegment, rom::kSystemFontOffset), RomFont8x8().Glyphs, 128 * 8);
    // The alternate lists stay 00h: no glyph replaced.
    machine.AttachMemoryDevice({kRomFirst, kRomLast,
                                [image](uint32_t a) { return (*image)[a - kRomFirst]; },
                                [](uint32_t, uint8_t) {}});
    // A vector holds the offset first and the segment two bytes later. C400h is C000h plus 128
    // glyphs of 8 bytes.
    machine.WriteWord(0, rom::kVector1F, rom::kFont8x8Upper);
    machine.WriteWord(0, rom::kVector1F + 2, rom::kSegment);
    machine.WriteWord(0, rom::kVector43, rom::kFont8x16);
    machine.WriteWord(0, rom::kVector43 + 2, rom::kSegment);
}

}  // namespace platform
