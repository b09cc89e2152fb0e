/*
 * Wraps the DOS interrupt for memory blocks and file handles. A block is held as a segment number
 * that the destructor gives back unless Keep has handed it on, and single bytes are reached by
 * linear address, segment times 16 plus index. Failure is read from the carry flag and becomes
 * false, an empty optional or a short count.
 */
#include "graphics/dos_block.h"

#include <algorithm>

#include "platform/machine.h"

namespace graphics {

namespace {

bool Dos(platform::CpuRegisters& r) {
    platform::Pc().Interrupt(0x21, r);
    return !r.Carry;
}

// A DOS read takes at most 64 KB less a paragraph at a time, so the
// segment can step on by whole paragraphs.
constexpr uint32_t kReadChunk = 0xFFF0;

}  // namespace

DosBlock::~DosBlock() {
    // Zero stands for no block: none was allocated, or Keep gave it away.
    if (FirstSegment == 0) return;
    platform::CpuRegisters r;
    r.SetAh(0x49);
    r.Es = FirstSegment;
    Dos(r);
}

bool DosBlock::Allocate(uint32_t bytes) {
    // A second request is refused, as it would overwrite the only record of the first segment.
    if (FirstSegment != 0 || bytes > kMaxBytes) return false;
    platform::CpuRegisters r;
    r.SetAh(0x48);
    // Rounds up to paragraphs: 17 bytes ask for 2, and kMaxBytes asks for 0xFFFF, the most Bx can
    // hold.
    r.Bx = static_cast<uint16_t>((bytes + 15) / 16);
    if (!Dos(r)) return false;
    FirstSegment = r.Ax;
    Bytes = bytes;
    return true;
}

uint16_t DosBlock::Keep() {
    const uint16_t segment = FirstSegment;
    FirstSegment = 0;
    Bytes = 0;
    return segment;
}

uint8_t DosBlock::Get(uint32_t i) const {
    return platform::Pc().ReadLinear((static_cast<uint32_t>(FirstSegment) << 4) + i);
}

void DosBlock::Set(uint32_t i, uint8_t value) {
    platform::Pc().WriteLinear((static_cast<uint32_t>(FirstSegment) << 4) + i, value);
}

uint32_t DosBlock::ReadFile(uint16_t handle, uint32_t at, uint32_t count) {
    // A start past the end gives a count of 0 instead of a wrapped subtraction.
    count = std::min(count, at <= Bytes ? Bytes - at : 0);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t position = at + done;
        platform::CpuRegisters r;
        r.SetAh(0x3F);
        r.Bx = handle;
        const uint32_t want = std::min(kReadChunk, count - done);
        r.Cx = static_cast<uint16_t>(want);
        // Position 0x12345 becomes segment + 0x1234, offset 5. As the offset is at most 15, a read
        // of 0xFFF0 bytes stays inside one 64 KB segment.
        r.Ds = static_cast<uint16_t>(FirstSegment + (position >> 4));
        r.Dx = static_cast<uint16_t>(position & 15);
        if (!Dos(r)) break;
        done += std::min<uint32_t>(r.Ax, want);
        if (r.Ax < want) break;  // the end of the file
    }
    return done;
}

bool DosSeek(uint16_t handle, uint32_t position) {
    platform::CpuRegisters r;
    r.Ax = 0x4200;
    r.Bx = handle;
    r.Cx = static_cast<uint16_t>(position >> 16);
    r.Dx = static_cast<uint16_t>(position);
    return Dos(r) && (static_cast<uint32_t>(r.Dx) << 16 | r.Ax) == position;
}

std::optional<uint32_t> DosFileSize(uint16_t handle) {
    platform::CpuRegisters r;
    r.Ax = 0x4202;
    r.Bx = handle;
    if (!Dos(r)) return std::nullopt;
    return static_cast<uint32_t>(r.Dx) << 16 | r.Ax;
}

}  // namespace graphics
