// The pipe between korvelan-serve and one session's korvelan: what the
// child tells the server about its display, and the key words coming back.
// Header only, so that the server needs none of the terminal host.
//
// Child to server: records of [u32 length][u8 kind][payload], the length
// counting the kind byte and the payload, little-endian throughout.  Every
// display record carries the whole state it names (all cells, the whole
// frame), so the server can drop any it has not forwarded yet and keep only
// the latest.  Server to child: key words, two bytes each, low byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::wire {

// Larger records are a fault of the sender: the server ends the session.
// The largest real one is a graphics frame that packs badly (640x480
// pixels in at most one byte each, plus the header).
constexpr uint32_t kMaxRecord = 1u << 20;

enum class Kind : uint8_t {
    // Once, first: the 8x16 ROM font (256 x 16 bytes) and the 16 text
    // colours (16 x RGB).
    Hello = 'H',
    // The text screen: u8 columns, u8 rows, u8 cursor row, u8 cursor
    // column, u8 cursor shown, u8 cursor start line, u8 cursor end line,
    // then columns x rows cells of (character, attribute), then the screen
    // as UTF-8 text (what --screen-text writes).
    Text = 'T',
    // A graphics screen: u16 width, u16 height, 16 x RGB palette, the
    // pixels packed (PackPixels), then the chart's title as UTF-8 text.
    Graphics = 'G',
    // The session's files may have changed (a screenshot, a report write).
    Files = 'F',
    // A printer job ended: u8 family (Family), u64 first byte and u64 end of
    // the job in the LPT1 file.
    PrintJob = 'J',
    // The program waits for a key with the display as last sent: u32, the
    // number of such waits since the start.
    Waiting = 'W',
    // The program has ended; the payload is its console output (the exit
    // reminder) as UTF-8.
    Ended = 'E',
};

// The printer a dump key chose.
enum class Family : uint8_t { Pcl = 1, Ibm = 2, Epson = 3 };

inline const char* FamilyName(Family family) {
    switch (family) {
        case Family::Pcl:
            return "pcl";
        case Family::Ibm:
            return "ibm";
        case Family::Epson:
            return "epson";
    }
    return "auto";
}

inline void PutU16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
inline void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline uint32_t GetU16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
inline uint32_t GetU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Pixels of indices 0..15 packed as runs: each byte holds the index in its
// high nibble and the run length minus one (1..16) in its low nibble.  A
// chart (one background with thin lines) packs to a few percent.
inline void PackPixels(const uint8_t* pixels, size_t count, std::string& out) {
    size_t i = 0;
    while (i < count) {
        const uint8_t value = pixels[i] & 0x0F;
        size_t run = 1;
        while (run < 16 && i + run < count && (pixels[i + run] & 0x0F) == value) ++run;
        out += static_cast<char>((value << 4) | (run - 1));
        i += run;
    }
}

// True when the runs fill exactly `count` pixels: what UnpackPixels would
// accept, checked without making the pixels (the server checks every frame
// it forwards and never needs them).
inline bool RunsFill(const uint8_t* packed, size_t size, size_t count) {
    size_t filled = 0;
    for (size_t i = 0; i < size; ++i) {
        filled += (packed[i] & 0x0F) + 1u;
        if (filled > count) return false;
    }
    return filled == count;
}

// The inverse; false when the runs do not fill exactly `count` pixels.
inline bool UnpackPixels(const uint8_t* packed, size_t size, size_t count,
                         std::vector<uint8_t>& pixels) {
    pixels.clear();
    pixels.reserve(count);
    for (size_t i = 0; i < size; ++i) {
        const size_t run = (packed[i] & 0x0F) + 1u;
        if (pixels.size() + run > count) return false;
        pixels.insert(pixels.end(), run, static_cast<uint8_t>(packed[i] >> 4));
    }
    return pixels.size() == count;
}

}  // namespace host::wire
