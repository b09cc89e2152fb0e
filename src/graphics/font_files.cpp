/*
 * Turns four font file formats into one form: a filled slot plus a DOS block of glyphs with whole
 * bytes per row. A loader builds the slot in a local copy, checks its sizes, then reads or decodes
 * the glyphs. Only after the last check does it keep the glyph block and assign the caller's slot,
 * so an early return frees the memory and leaves the slot untouched. GEN and ESI share one
 * routine, SET has its own header, and FY passes the whole file through a decoding stream.
 */
#include "graphics/font_files.h"

#include <algorithm>
#include <vector>

#include "graphics/dos_block.h"

namespace graphics {

namespace {

using namespace fontresult;

// The header at the start of the file, copied out of DOS memory; empty when
// the file is shorter or there is no memory to read it into.
std::vector<uint8_t> ReadHeader(uint16_t handle, uint16_t bytes, int16_t& error) {
    DosBlock block;
    if (!block.Allocate(bytes)) {
        error = kNoGlyphMemory;
        return {};
    }
    // Reads from the current file position, so the handle must stand at the start of the file.
    if (block.ReadFile(handle, 0, bytes) < bytes) {
        error = kShortHeader;
        return {};
    }
    std::vector<uint8_t> header(bytes);
    for (uint32_t i = 0; i < bytes; ++i) header[i] = block.Get(i);
    return header;
}

// Low byte first: 0x2C followed by 0x01 gives 0x012C, which is 300.
uint16_t Word(const std::vector<uint8_t>& h, size_t at) {
    return static_cast<uint16_t>(h[at] | h[at + 1] << 8);
}

// The sizes a drawing routine trusts: at least one glyph, every dimension
// nonzero and the rows of a glyph inside its bytes.
bool SizesHold(const FontSlot& s) {
    return s.CharacterCount > 0 && s.GlyphWidth > 0 && s.GlyphHeight > 0 && s.BytesPerRow > 0 &&
           s.GlyphWidth <= s.BytesPerRow * 8 &&
           static_cast<uint32_t>(s.GlyphHeight) * s.BytesPerRow <= s.BytesPerGlyph;
}

void Unscramble(DosBlock& block, uint32_t count) {
    // XOR with the same key undoes itself. The key index counts from the first glyph byte, not
    // from the start of the file.
    for (uint32_t i = 0; i < count; ++i) {
        block.Set(i, block.Get(i) ^ kFontKey[i % kFontKey.size()]);
    }
}

// GEN and ESI share the layout; ESI shifts the first code and scrambles
// the glyphs.
int16_t LoadGenLayout(uint16_t handle, FontSlot& slot, bool scrambled) {
    int16_t error = kShortHeader;
    const std::vector<uint8_t> h = ReadHeader(handle, kGenHeaderBytes, error);
    if (h.empty()) return error;
    FontSlot s;
    s.CellMetric = h[0];
    s.CharacterCount = h[1];
    s.FirstCharacter = h[2];
    s.HeaderByte3 = h[3];
    s.GlyphWidth = h[4];
    s.GlyphHeight = h[5];
    s.BytesPerRow = Word(h, 6);
    s.BytesPerGlyph = Word(h, 8);
    s.SpaceAdvance = h[10];
    s.HeaderByte11 = h[11];
    s.HeaderByte12 = h[12];
    std::copy_n(h.begin() + 13, kFontTableBytes, s.Table.begin());
    if (scrambled) {
        // 223 is the highest stored code that still fits in a byte once 32 is added.
        if (s.FirstCharacter > 255 - 32) return kShortHeader;
        s.FirstCharacter = static_cast<uint8_t>(s.FirstCharacter + 32);
    }
    if (!SizesHold(s)) return kShortHeader;

    // Up to 255 x 65535 bytes, which fits 32 bits but can exceed kMaxBytes; Allocate then refuses
    // and the result is kNoGlyphMemory.
    const uint32_t bytes = static_cast<uint32_t>(s.CharacterCount) * s.BytesPerGlyph;
    if (!DosSeek(handle, kGenHeaderBytes)) return kSeekFailed;
    DosBlock glyphs;
    if (!glyphs.Allocate(bytes)) return kNoGlyphMemory;
    if (glyphs.ReadFile(handle, 0, bytes) < bytes) return kShortGlyphs;
    if (scrambled) Unscramble(glyphs, bytes);
    // Keep stops the destructor from freeing the glyphs, so nothing that can fail may follow it.
    s.Glyphs = FarPointer{0, glyphs.Keep()};
    slot = s;
    return kOk;
}

// The FY decoder: unscrambles the file image byte by byte and expands the
// runs.  Next() is false at the end of the data (a run cut short by the end
// of the file ends there too).
class FyStream {
  public:
    // Keeps a reference to the block, which must outlive the stream.
    explicit FyStream(const DosBlock& file) : File(file) {}
    bool Next(uint8_t& out) {
        // A loop rather than a single test, because a run with count 0 yields nothing and the next
        // coded byte has to be fetched. 'U' 3 0xFF gives 0xFF three times, one per call.
        while (Repeat == 0) {
            uint8_t b;
            if (!Raw(b)) return false;
            if (b != kFyRunMarker) {
                out = b;
                return true;
            }
            uint8_t count;
            if (!Raw(count) || !Raw(Value)) return false;
            Repeat = count;
        }
        --Repeat;
        out = Value;
        return true;
    }

  private:
    bool Raw(uint8_t& b) {
        if (Position >= File.Size()) return false;
        // The key follows the position in the coded file, so marker, count and value bytes advance
        // it too, while repeated output does not.
        b = File.Get(Position) ^ kFontKey[Position % kFontKey.size()];
        ++Position;
        return true;
    }
    const DosBlock& File;
    uint32_t Position = 0;
    uint32_t Repeat = 0;
    uint8_t Value = 0;
};

}  // namespace

int16_t LoadGenFont(uint16_t handle, FontSlot& slot) {
    return LoadGenLayout(handle, slot, false);
}

int16_t LoadEsiFont(uint16_t handle, FontSlot& slot) {
    return LoadGenLayout(handle, slot, true);
}

int16_t LoadSetFont(uint16_t handle, FontSlot& slot) {
    int16_t error = kShortHeader;
    const std::vector<uint8_t> h = ReadHeader(handle, kSetHeaderBytes, error);
    if (h.empty()) return error;
    // Values that would wrap in their byte are not a font.
    if (h[15] == 0 || h[17] > 255 - 32) return kShortHeader;
    FontSlot s;
    s.CellMetric = static_cast<uint8_t>(h[15] - 1);
    s.CharacterCount = h[16];
    s.FirstCharacter = static_cast<uint8_t>(h[17] + 32);
    s.HeaderByte3 = h[18];
    s.GlyphWidth = h[19];
    s.GlyphHeight = h[20];
    s.BytesPerRow = h[21];
    // At most 255 x 255 = 65025, so the product fits in 16 bits.
    s.BytesPerGlyph = static_cast<uint16_t>(h[20] * h[21]);
    s.SpaceAdvance = h[22];
    s.HeaderByte11 = h[23];
    s.HeaderByte12 = h[24];
    if (!SizesHold(s)) return kShortHeader;
    // The table starts at 249 + the stored first code; what would lie past
    // the header stays 0.
    const size_t tableStart = 249 + static_cast<size_t>(h[17]);
    const size_t entries = std::min<size_t>(s.CharacterCount, kFontTableBytes);
    // A stored first code of 40 starts the table at 289 and leaves 55 header bytes for it; from 95
    // on there are none and the table stays zero.
    for (size_t i = 0; i < entries && tableStart + i < kSetHeaderBytes; ++i) {
        s.Table[i] = h[tableStart + i];
    }

    const std::optional<uint32_t> size = DosFileSize(handle);
    // The size query leaves the position at the end of the file, hence the seek. The size test
    // also keeps the subtraction below from wrapping.
    if (!size || *size < kSetHeaderBytes || !DosSeek(handle, kSetHeaderBytes)) return kSeekFailed;
    const uint32_t rest = *size - kSetHeaderBytes;
    const uint32_t needed = static_cast<uint32_t>(s.CharacterCount) * s.BytesPerGlyph;
    DosBlock glyphs;
    if (!glyphs.Allocate(rest)) return kNoGlyphMemory;
    // The whole rest of the file is loaded, even beyond what the glyphs need; only too few bytes
    // is an error.
    if (glyphs.ReadFile(handle, 0, rest) < rest || rest < needed) return kShortGlyphs;
    s.Glyphs = FarPointer{0, glyphs.Keep()};
    slot = s;
    return kOk;
}

int16_t LoadFyFont(uint16_t handle, FontSlot& slot) {
    const std::optional<uint32_t> size = DosFileSize(handle);
    if (!size || !DosSeek(handle, 0)) return kSeekFailed;
    DosBlock file;
    if (!file.Allocate(*size)) return kNoFileMemory;
    if (file.ReadFile(handle, 0, *size) < *size) return kShortGlyphs;

    FyStream stream(file);
    uint8_t h[kFyHeaderBytes];
    // The header comes out of the same stream as the glyphs, so a run may begin in one and end in
    // the other.
    for (uint8_t& b : h) {
        if (!stream.Next(b)) return kShortHeader;
    }
    FontSlot s;
    s.GlyphWidth = h[0];
    s.CharacterCount = h[1];
    s.GlyphHeight = h[2];
    s.CellMetric = h[3];
    s.HeaderByte11 = h[4];
    s.HeaderByte12 = h[5];
    s.HeaderByte3 = 1;
    // The first code is not taken from the file but from the value already in the caller's slot,
    // so it must be read before the slot is overwritten.
    s.FirstCharacter = static_cast<uint8_t>(slot.FirstCharacter + 33);
    s.SpaceAdvance = static_cast<uint8_t>(s.GlyphWidth / 2);
    s.BytesPerRow = static_cast<uint16_t>((s.GlyphWidth + 7) / 8);
    s.BytesPerGlyph = static_cast<uint16_t>(s.BytesPerRow * s.GlyphHeight);
    if (!SizesHold(s)) return kShortHeader;

    const uint32_t bitsPerGlyph = static_cast<uint32_t>(s.GlyphWidth) * s.GlyphHeight;
    // Rounded up once for the whole font, as glyphs are not padded: three glyphs of 5 x 7 are 105
    // bits, so 14 bytes.
    const uint32_t packed = (s.CharacterCount * bitsPerGlyph + 7) / 8;
    DosBlock work;
    if (!work.Allocate(packed)) return kNoWorkMemory;
    for (uint32_t i = 0; i < packed; ++i) {
        uint8_t b;
        if (!stream.Next(b)) return kShortGlyphs;
        work.Set(i, b);
    }

    const uint32_t bytes = static_cast<uint32_t>(s.CharacterCount) * s.BytesPerGlyph;
    DosBlock glyphs;
    if (!glyphs.Allocate(bytes)) return kNoGlyphMemory;
    // The loop below only sets bits, so the block has to start out as zeros.
    for (uint32_t i = 0; i < bytes; ++i) glyphs.Set(i, 0);
    uint32_t bit = 0;
    for (uint32_t g = 0; g < s.CharacterCount; ++g) {
        for (uint32_t row = 0; row < s.GlyphHeight; ++row) {
            const uint32_t rowStart = g * s.BytesPerGlyph + row * s.BytesPerRow;
            // The source bit runs on across rows and glyphs, and advances in the loop header so
            // that a clear pixel counts too. For 5 x 7 glyphs, glyph 1, row 2, x 0 is bit 35 + 10
            // = 45: byte 5, shift 2. It lands in glyph byte 7 + 2 = 9 under mask 0x80.
            for (uint32_t x = 0; x < s.GlyphWidth; ++x, ++bit) {
                if (((work.Get(bit / 8) >> (7 - bit % 8)) & 1) == 0) continue;
                const uint32_t at = rowStart + x / 8;
                glyphs.Set(at, static_cast<uint8_t>(glyphs.Get(at) | 0x80 >> (x % 8)));
            }
        }
    }
    s.Glyphs = FarPointer{0, glyphs.Keep()};
    slot = s;
    return kOk;
}

}  // namespace graphics
