// Feeds arbitrary files to the font loaders through SelectFont on a fresh
// emulated machine.  The first input byte picks the file's ending (GEN,
// ESI, SET, FY), the rest is the file.  Beyond AddressSanitizer's checks,
// every result must be one the loaders define, with the slot filled exactly
// when the load succeeded and no DOS memory kept by a failed one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "graphics/fonts.h"
#include "graphics/state.h"
#include "platform/dos_memory.h"
#include "platform/machine.h"

namespace {

const std::string& Directory() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/korvelan-fuzz-fonts-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        return std::string(pattern);
    }();
    return dir;
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "font loader invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kEndings[] = {".gen", ".esi", ".set", ".fy"};
    const std::string path = Directory() + "/font" + kEndings[data[0] % 4];
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    // One machine for the whole run (a fresh one per input costs more than
    // the load); a successful load's block is handed back below.
    static platform::ScopedMachine pc;
    graphics::ResetGraphicsState();
    graphics::ResetFonts();
    const uint16_t freeBefore = platform::LargestFreeBlock(platform::Pc());
    const int16_t result = graphics::SelectFont(3, path.c_str());
    const graphics::FontSlot& slot = graphics::Fonts().Slots[3];
    Check(result == 0 || (result <= -5 && result >= -10), "result outside the loaders' codes");
    Check((result == 0) != slot.Glyphs.IsNull(), "slot filled exactly on success");
    Check(graphics::AnyFontLoaded() == (result == 0 ? -1 : 0), "AnyFontLoaded agrees");
    if (result != 0)
        Check(platform::LargestFreeBlock(platform::Pc()) == freeBefore,
              "a failed load returns its memory");
    if (result == 0) {
        Check(slot.CharacterCount > 0 && slot.GlyphHeight > 0 && slot.BytesPerRow > 0 &&
                  slot.GlyphWidth <= slot.BytesPerRow * 8 &&
                  slot.GlyphHeight * slot.BytesPerRow <= slot.BytesPerGlyph,
              "a loaded font's sizes hold");
        const uint32_t end = (static_cast<uint32_t>(slot.Glyphs.Segment) << 4) +
                             static_cast<uint32_t>(slot.CharacterCount) * slot.BytesPerGlyph;
        Check(end <= 0xA0000, "the glyph block lies in conventional memory");
        platform::CpuRegisters r;
        r.SetAh(0x49);
        r.Es = slot.Glyphs.Segment;
        platform::Pc().Interrupt(0x21, r);
        Check(!r.Carry && platform::LargestFreeBlock(platform::Pc()) == freeBefore,
              "the glyph block was the only one kept");
    }
    return 0;
}
