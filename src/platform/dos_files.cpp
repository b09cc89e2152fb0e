/*
 * Maps DOS file handles onto host files for the INT 21h open, close, read and seek functions. Open
 * puts a host file into a free slot and returns its handle, which the other calls look up again.
 * Each handler reports through Fail or Succeed, so the carry flag and AX are set together.
 */
#include "platform/dos_files.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint16_t kFirstHandle = 5;
constexpr size_t kMaxOpenFiles = 15;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A null slot is free. The handle is the slot number plus 5, so slot 0 is handle 5 and slot 14 is
// handle 19.
struct OpenFiles {
    std::array<File, kMaxOpenFiles> Files;

    std::FILE* Get(uint16_t handle) {
        // The range test comes first because the program may pass any value; a handle in range but
        // not open also gives null, from its empty slot.
        if (handle < kFirstHandle || handle - kFirstHandle >= static_cast<int>(kMaxOpenFiles)) {
            return nullptr;
        }
        return Files[handle - kFirstHandle].get();
    }
};

void Fail(CpuRegisters& r, uint16_t error) {
    r.Carry = true;
    r.Ax = error;
}

void Succeed(CpuRegisters& r, uint16_t ax) {
    r.Carry = false;
    r.Ax = ax;
}

// The zero-terminated name at DS:DX; false when it runs past the longest
// path DOS takes.
bool ReadName(Machine& m, const CpuRegisters& r, std::string& name) {
    name.clear();
    // Reads up to 128 bytes: 127 characters still pass if the last byte is the zero. An empty name
    // counts as a failure too.
    for (uint16_t i = 0; i <= kDosMaxPath; ++i) {
        const uint8_t c = m.ReadByte(r.Ds, static_cast<uint16_t>(r.Dx + i));
        if (c == 0) return !name.empty();
        name.push_back(static_cast<char>(c));
    }
    return false;
}

void Open(Machine& m, OpenFiles& open, CpuRegisters& r) {
    // Indexed by the access code. Write-only uses r+b because wb would empty the existing file,
    // and opening must keep its contents.
    static constexpr const char* kModes[] = {"rb", "r+b", "r+b"};
    const uint8_t access = r.Al() & 0x07;
    if (access > 2) return Fail(r, doserr::kInvalidAccess);
    std::string name;
    if (!ReadName(m, r, name)) return Fail(r, doserr::kPathNotFound);
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return Fail(r, doserr::kFileNotFound);
    // A directory or device would open on the host but is no DOS file.
    if (!S_ISREG(st.st_mode)) return Fail(r, doserr::kAccessDenied);
    // The lowest free slot wins, so a closed handle is the first to be given out again if no lower
    // one is free.
    for (size_t i = 0; i < kMaxOpenFiles; ++i) {
        if (open.Files[i]) continue;
        File f(std::fopen(name.c_str(), kModes[access]));
        if (!f) return Fail(r, doserr::kAccessDenied);
        open.Files[i] = std::move(f);
        return Succeed(r, static_cast<uint16_t>(kFirstHandle + i));
    }
    Fail(r, doserr::kTooManyOpenFiles);
}

void Close(OpenFiles& open, CpuRegisters& r) {
    if (open.Get(r.Bx) == nullptr) return Fail(r, doserr::kInvalidHandle);
    open.Files[r.Bx - kFirstHandle].reset();
    // AX is passed back unchanged; only the carry flag reports success.
    Succeed(r, r.Ax);
}

void Read(Machine& m, OpenFiles& open, CpuRegisters& r) {
    std::FILE* f = open.Get(r.Bx);
    if (f == nullptr) return Fail(r, doserr::kInvalidHandle);
    std::vector<uint8_t> buffer(r.Cx);
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    // A short count alone is just the end of the file and succeeds. On a real error the flag is
    // cleared, since it would otherwise turn a later end of file into a failure.
    if (got < buffer.size() && std::ferror(f)) {
        std::clearerr(f);
        return Fail(r, doserr::kAccessDenied);
    }
    // The offset wraps inside the segment as a real-mode store would.
    for (size_t i = 0; i < got; ++i) {
        m.WriteByte(r.Ds, static_cast<uint16_t>(r.Dx + i), buffer[i]);
    }
    Succeed(r, static_cast<uint16_t>(got));
}

void Seek(OpenFiles& open, CpuRegisters& r) {
    std::FILE* f = open.Get(r.Bx);
    if (f == nullptr) return Fail(r, doserr::kInvalidHandle);
    if (r.Al() > 2) return Fail(r, doserr::kInvalidFunction);
    // CX:DX is one signed 32-bit distance: FFFFh:FFFEh is -2, which from the end of a 100-byte
    // file leads to position 98.
    const auto distance = static_cast<int32_t>(static_cast<uint32_t>(r.Cx) << 16 | r.Dx);
    off_t base = 0;
    if (r.Al() == 1) base = ftello(f);
    if (r.Al() == 2) {
        if (fseeko(f, 0, SEEK_END) != 0) return Fail(r, doserr::kSeekError);
        base = ftello(f);
    }
    const off_t target = base + distance;
    // A negative base means ftello failed. The upper limit exists because the new position must
    // fit DX:AX.
    if (base < 0 || target < 0 || target > static_cast<off_t>(UINT32_MAX)) {
        return Fail(r, doserr::kSeekError);
    }
    if (fseeko(f, target, SEEK_SET) != 0) return Fail(r, doserr::kSeekError);
    r.Dx = static_cast<uint16_t>(static_cast<uint32_t>(target) >> 16);
    Succeed(r, static_cast<uint16_t>(target));
}

}  // namespace

void InstallDosFileServices(Machine& machine) {
    // The handler shares ownership of the table, so open files last as long as the installed
    // service and are closed with it.
    auto open = std::make_shared<OpenFiles>();
    machine.InstallService(0x21, [&machine, open](CpuRegisters& r, const NextService& next) {
        switch (r.Ah()) {
            case 0x3D:
                return Open(machine, *open, r);
            case 0x3E:
                return Close(*open, r);
            case 0x3F:
                return Read(machine, *open, r);
            case 0x42:
                return Seek(*open, r);
            default:
                return next(r);
        }
    });
}

}  // namespace platform
