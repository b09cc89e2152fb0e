// What the font code needs of DOS: a block of DOS memory that frees itself
// unless kept, and reads, seeks and size queries on an open file handle.
// Internal to the graphics library.
#pragma once

#include <cstdint>
#include <optional>

namespace graphics {

class DosBlock {
  public:
    // The largest block DOS can hand out: 65535 paragraphs.
    static constexpr uint32_t kMaxBytes = 0xFFFF0;

    DosBlock() = default;
    ~DosBlock();
    DosBlock(const DosBlock&) = delete;
    DosBlock& operator=(const DosBlock&) = delete;

    // False (and no block) when bytes exceeds kMaxBytes or DOS has no room.
    bool Allocate(uint32_t bytes);
    // The block stays allocated after this object: its segment.
    uint16_t Keep();
    uint16_t Segment() const { return FirstSegment; }
    uint32_t Size() const { return Bytes; }
    // Byte i of the block, i < Size().
    uint8_t Get(uint32_t i) const;
    void Set(uint32_t i, uint8_t value);
    // Reads up to count bytes of the file into the block from byte `at` on
    // (count <= Size() - at); the bytes read.
    uint32_t ReadFile(uint16_t handle, uint32_t at, uint32_t count);

  private:
    uint16_t FirstSegment = 0;
    uint32_t Bytes = 0;
};

// Moves the file position to `position` from the start; false on failure.
bool DosSeek(uint16_t handle, uint32_t position);
// The file's size (the position is left at the end); nothing on failure.
std::optional<uint32_t> DosFileSize(uint16_t handle);

}  // namespace graphics
