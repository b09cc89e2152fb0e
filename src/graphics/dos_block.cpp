#include "graphics/dos_block.h"

#include <algorithm>

#include "platform/machine.h"

namespace graphics {

namespace {

bool Dos(platform::CpuRegisters& r) {
    platform::Pc().Interrupt(0x21, r);
    return !r.carry;
}

// A DOS read takes at most 64 KB less a paragraph at a time, so the
// segment can step on by whole paragraphs.
constexpr uint32_t kReadChunk = 0xFFF0;

}  // namespace

DosBlock::~DosBlock() {
    if (segment_ == 0) return;
    platform::CpuRegisters r;
    r.set_ah(0x49);
    r.es = segment_;
    Dos(r);
}

bool DosBlock::Allocate(uint32_t bytes) {
    if (segment_ != 0 || bytes > kMaxBytes) return false;
    platform::CpuRegisters r;
    r.set_ah(0x48);
    r.bx = static_cast<uint16_t>((bytes + 15) / 16);
    if (!Dos(r)) return false;
    segment_ = r.ax;
    bytes_ = bytes;
    return true;
}

uint16_t DosBlock::Keep() {
    const uint16_t segment = segment_;
    segment_ = 0;
    bytes_ = 0;
    return segment;
}

uint8_t DosBlock::Get(uint32_t i) const {
    return platform::Pc().ReadLinear((static_cast<uint32_t>(segment_) << 4) + i);
}

void DosBlock::Set(uint32_t i, uint8_t value) {
    platform::Pc().WriteLinear((static_cast<uint32_t>(segment_) << 4) + i, value);
}

uint32_t DosBlock::ReadFile(uint16_t handle, uint32_t at, uint32_t count) {
    count = std::min(count, at <= bytes_ ? bytes_ - at : 0);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t position = at + done;
        platform::CpuRegisters r;
        r.set_ah(0x3F);
        r.bx = handle;
        const uint32_t want = std::min(kReadChunk, count - done);
        r.cx = static_cast<uint16_t>(want);
        r.ds = static_cast<uint16_t>(segment_ + (position >> 4));
        r.dx = static_cast<uint16_t>(position & 15);
        if (!Dos(r)) break;
        done += std::min<uint32_t>(r.ax, want);
        if (r.ax < want) break;  // the end of the file
    }
    return done;
}

bool DosSeek(uint16_t handle, uint32_t position) {
    platform::CpuRegisters r;
    r.ax = 0x4200;
    r.bx = handle;
    r.cx = static_cast<uint16_t>(position >> 16);
    r.dx = static_cast<uint16_t>(position);
    return Dos(r) && (static_cast<uint32_t>(r.dx) << 16 | r.ax) == position;
}

std::optional<uint32_t> DosFileSize(uint16_t handle) {
    platform::CpuRegisters r;
    r.ax = 0x4202;
    r.bx = handle;
    if (!Dos(r)) return std::nullopt;
    return static_cast<uint32_t>(r.dx) << 16 | r.ax;
}

}  // namespace graphics
