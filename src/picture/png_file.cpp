#include "picture/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace picture {
namespace {

constexpr int kTemporaryTries = 100;

// libpng's structures and the stream under them, released on every way
// out.
struct PngStream {
    std::FILE* File = nullptr;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~PngStream() {
        if (Png != nullptr) png_destroy_write_struct(&Png, Info != nullptr ? &Info : nullptr);
        if (File != nullptr) std::fclose(File);
    }
};

int BytesPerPixel(PngKind kind) {
    return kind == PngKind::Rgb ? 3 : 1;
}

int ColourType(PngKind kind) {
    switch (kind) {
        case PngKind::Gray:
            return PNG_COLOR_TYPE_GRAY;
        case PngKind::Rgb:
            return PNG_COLOR_TYPE_RGB;
        case PngKind::Palette:
            return PNG_COLOR_TYPE_PALETTE;
    }
    return PNG_COLOR_TYPE_RGB;
}

// libpng's own handlers print on stderr; the caller says what failed in
// its own words, so errors only jump back and warnings are dropped.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Appends what libpng writes to the vector it was given.
void AppendToMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void FlushMemory(png_structp) {}

// libpng reports errors by longjmp: nothing with a destructor may live
// between the setjmp and the calls that can jump, so the row buffer
// comes in from outside.  Into `memory` when it is given, else into the
// stream's file.
bool Encode(PngStream& stream, const PngImage& image, const RowFiller& rows,
            std::vector<uint8_t>& row, std::vector<uint8_t>* memory = nullptr) {
    stream.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (stream.Png == nullptr) return false;
    stream.Info = png_create_info_struct(stream.Png);
    if (stream.Info == nullptr) return false;
    if (setjmp(png_jmpbuf(stream.Png))) return false;
    if (memory != nullptr) {
        png_set_write_fn(stream.Png, memory, AppendToMemory, FlushMemory);
    } else {
        png_init_io(stream.Png, stream.File);
    }
    png_set_IHDR(stream.Png, stream.Info, static_cast<png_uint_32>(image.Width),
                 static_cast<png_uint_32>(image.Height), image.BitDepth, ColourType(image.Kind),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.Kind == PngKind::Palette) {
        png_color colours[256];
        const int count = static_cast<int>(std::min<size_t>(image.Colours.size(), 256));
        for (int i = 0; i < count; ++i)
            colours[i] = {image.Colours[i][0], image.Colours[i][1], image.Colours[i][2]};
        png_set_PLTE(stream.Png, stream.Info, colours, count);
    }
    if (image.XDpi > 0 && image.YDpi > 0) {
        const auto perMetre = [](int dpi) {
            return static_cast<png_uint_32>(std::lround(dpi / 0.0254));
        };
        png_set_pHYs(stream.Png, stream.Info, perMetre(image.XDpi), perMetre(image.YDpi),
                     PNG_RESOLUTION_METER);
    }
    png_write_info(stream.Png, stream.Info);
    // The rows keep a byte a pixel; libpng packs them (a transformation,
    // so set after the header is written).
    if (image.BitDepth < 8) png_set_packing(stream.Png);
    for (int y = 0; y < image.Height; ++y) {
        rows(y, row.data());
        png_write_row(stream.Png, row.data());
    }
    png_write_end(stream.Png, stream.Info);
    return true;
}

std::string Directory(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a fresh temporary file beside `path` (a hidden name in the same
// directory, so the rename stays on one file system); its name goes to
// `temporary`.  -1 with errno set.
int CreateTemporary(const std::string& path, std::string& temporary) {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(getpid()), ++serial);
        temporary = Directory(path) + "." + BaseName(path) + suffix;
        // 0666 less the umask, as the file itself would get.
        const int fd =
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

std::string Reason(const std::string& path, int error) {
    return "cannot write '" + path + "': " + std::strerror(error != 0 ? error : EIO);
}

}  // namespace

bool EncodePng(const PngImage& image, const RowFiller& rows, std::vector<uint8_t>& out) {
    out.clear();
    if (image.Width <= 0 || image.Height <= 0) return false;
    std::vector<uint8_t> row(static_cast<size_t>(image.Width) *
                             static_cast<size_t>(BytesPerPixel(image.Kind)));
    PngStream stream;
    if (Encode(stream, image, rows, row, &out)) return true;
    out.clear();
    return false;
}

bool WritePngFile(const std::string& path, const PngImage& image, const RowFiller& rows,
                  std::string& error) {
    if (image.Width <= 0 || image.Height <= 0) {
        error = "there is no picture to save in '" + path + "'";
        return false;
    }
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) {
        error = Reason(path, errno);
        return false;
    }
    int failure = 0;
    {
        PngStream stream;
        stream.File = fdopen(fd, "wb");
        if (stream.File == nullptr) {
            failure = errno != 0 ? errno : EIO;
            close(fd);
        } else {
            std::vector<uint8_t> row(static_cast<size_t>(image.Width) *
                                     static_cast<size_t>(BytesPerPixel(image.Kind)));
            errno = 0;
            const bool encoded = Encode(stream, image, rows, row);
            // errno of the failed write, when a write failed.
            if (!encoded || std::fflush(stream.File) != 0 || std::ferror(stream.File) != 0)
                failure = errno != 0 ? errno : EIO;
            std::FILE* file = stream.File;
            stream.File = nullptr;
            if (std::fclose(file) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
        }
    }
    if (failure == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    if (failure == 0) return true;
    unlink(temporary.c_str());
    error = Reason(path, failure);
    return false;
}

}  // namespace picture
