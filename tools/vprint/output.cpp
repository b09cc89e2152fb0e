/*
 * Turns finished pages into files: WritePng() makes one picture per call, and PdfWriter gathers
 * pages into one document through cairo. Both give a page without a grid one of 72 dots per inch,
 * then read its ink row by row. A page with colour inks goes through DotColour(), while a
 * black-only page takes a smaller form, grey in PNG and one bit per dot in PDF. PdfWriter needs
 * Open(), then AddPage() for each page, then Close(), since they share the cairo surface and
 * context that Open() makes. FileInProgress keeps the document under a temporary name until
 * Close() commits it.
 */
#include "vprint/output.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "picture/png_file.h"

namespace vprint {

namespace {

// Black is left out, so a page with black alone (1 & 14 = 0) counts as not coloured.
constexpr uint8_t kColourInks = kInkMagenta | kInkCyan | kInkYellow;

std::string Describe(const std::string& path, const char* what) {
    return path + ": " + what;
}

}  // namespace

Rgb DotColour(uint8_t ink) {
    // Without black, magenta and yellow together (2 | 8) give {255, 0, 0}, red; all three colours
    // give black, and no ink gives white.
    if (ink & kInkBlack) return {0, 0, 0};
    // Magenta takes the green, cyan the red, yellow the blue.
    return {static_cast<uint8_t>(ink & kInkCyan ? 0 : 255),
            static_cast<uint8_t>(ink & kInkMagenta ? 0 : 255),
            static_cast<uint8_t>(ink & kInkYellow ? 0 : 255)};
}

Page WithGrid(const Page& page) {
    Page copy = page;
    // A resolution of 0 means that no dot was ever laid, so any grid will do. A letter sheet
    // becomes 612 by 792 dots.
    if (copy.XDpi() == 0) copy.Refine(72, 72);
    return copy;
}

namespace {

// The page itself when it has a grid, else a gridded copy held in `copy`:
// a page with dots on it is never copied.
const Page& Gridded(const Page& page, std::optional<Page>& copy) {
    if (page.XDpi() != 0) return page;
    // The result refers into the caller's `copy`, which must live as long as the reference is
    // used.
    copy.emplace(WithGrid(page));
    return *copy;
}

}  // namespace

FileInProgress::FileInProgress(std::string path) : Path(std::move(path)) {}

FileInProgress::~FileInProgress() {
    // Does nothing after a successful Commit(), which clears TemporaryPath.
    Abandon();
}

bool FileInProgress::Begin(std::string* error) {
    const size_t slash = Path.find_last_of('/');
    // The directory keeps its slash, so out/a.pdf is written as out/.a.pdf.XXXXXX. Being in the
    // same directory lets Commit() rename the file without crossing file systems.
    const std::string directory = slash == std::string::npos ? "" : Path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? Path : Path.substr(slash + 1);
    std::string pattern = directory + "." + base + ".XXXXXX";
    // mkstemp() replaces the X's in place, so `pattern` holds the real name afterwards.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = Describe(Path, std::strerror(errno));
        return false;
    }
    // mkstemp makes the file private; the finished file gets the mode a
    // new file would get.
    const mode_t mask = umask(0);
    // umask() can be read only by setting it, so the old mask is put back at once. With a mask of
    // 022 the file gets mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    // Only the name is needed from here on: the file is written through its path.
    close(fd);
    TemporaryPath = pattern;
    return true;
}

bool FileInProgress::Commit(std::string* error) {
    // rename() replaces a file already at Path in one step, so a reader sees the old file or the
    // new one.
    if (std::rename(TemporaryPath.c_str(), Path.c_str()) != 0) {
        *error = Describe(Path, std::strerror(errno));
        // Comes after the message is built, because unlink() may change errno.
        Abandon();
        return false;
    }
    // Gives up ownership of the temporary name, so that the destructor does not try to remove it.
    TemporaryPath.clear();
    return true;
}

void FileInProgress::Abandon() {
    if (!TemporaryPath.empty()) unlink(TemporaryPath.c_str());
    TemporaryPath.clear();
}

std::string FileInProgress::AsFinal(std::string message) const {
    if (TemporaryPath.empty()) return message;
    // The search goes on behind the text just put in, so a Path that contains the temporary name
    // cannot make it loop for ever.
    for (size_t at = message.find(TemporaryPath); at != std::string::npos;
         at = message.find(TemporaryPath, at + Path.size()))
        message.replace(at, TemporaryPath.size(), Path);
    return message;
}

bool WritePng(const Page& original, const std::string& path, std::string* error) {
    std::optional<Page> gridded;
    const Page& page = Gridded(original, gridded);
    // Decides both the PNG kind and the bytes `rows` writes per dot, three for colour and one for
    // grey; the two must agree.
    const bool colour = (page.InksUsed() & kColourInks) != 0;
    picture::PngImage image;
    image.Width = page.Width();
    image.Height = page.Height();
    image.Kind = colour ? picture::PngKind::Rgb : picture::PngKind::Gray;
    image.XDpi = page.XDpi();
    image.YDpi = page.YDpi();
    const size_t width = static_cast<size_t>(page.Width());
    const Page::Box inked = page.InkedBox();
    std::vector<uint8_t> inks(width);
    // Every row is a few hundred to a few thousand dots and most of a page
    // is blank: a row without ink is white without looking at its dots.
    const auto rows = [&](int y, uint8_t* pixels) {
        if (!page.Marked() || y < inked.Y0 || y >= inked.Y1) {
            std::memset(pixels, 255, colour ? 3 * width : width);
            return;
        }
        const uint8_t* ink = inks.data();
        page.InkRow(y, inks.data());
        if (colour) {
            for (size_t x = 0; x < width; ++x, pixels += 3) {
                const Rgb rgb = DotColour(ink[x]);
                pixels[0] = rgb.R;
                pixels[1] = rgb.G;
                pixels[2] = rgb.B;
            }
        } else {
            // No colour ink is on this page, so any ink here is black.
            for (size_t x = 0; x < width; ++x) pixels[x] = ink[x] != 0 ? 0 : 255;
        }
    };
    return picture::WritePngFile(path, image, rows, *error);
}

struct PdfWriter::State {
    std::string Path;
    std::optional<FileInProgress> File;
    cairo_surface_t* Surface = nullptr;
    cairo_t* Cr = nullptr;
};

PdfWriter::PdfWriter() : Document(std::make_unique<State>()) {}

// The body runs before Document is destroyed, so cairo is done with the temporary file when
// FileInProgress removes it. After Close() both pointers are null and only the empty State goes.
PdfWriter::~PdfWriter() {
    if (Document->Cr != nullptr) cairo_destroy(Document->Cr);
    if (Document->Surface != nullptr) cairo_surface_destroy(Document->Surface);
}

bool PdfWriter::Open(const std::string& path, const std::string& title, std::string* error) {
    Document->Path = path;
    Document->File.emplace(path);
    if (!Document->File->Begin(error)) return false;
    // The size is set again for every page before it is drawn.
    Document->Surface = cairo_pdf_surface_create(Document->File->Temporary().c_str(), 612, 792);
    // cairo reports failure through the status of the surface it returns, not by a null pointer.
    // The failed surface stays in Document for the destructor to release.
    if (cairo_surface_status(Document->Surface) != CAIRO_STATUS_SUCCESS) {
        *error = Describe(path, cairo_status_to_string(cairo_surface_status(Document->Surface)));
        return false;
    }
    cairo_pdf_surface_set_metadata(Document->Surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(Document->Surface, CAIRO_PDF_METADATA_CREATOR, "korvelan-print");
    Document->Cr = cairo_create(Document->Surface);
    return true;
}

bool PdfWriter::AddPage(const Page& original, std::string* error) {
    std::optional<Page> gridded;
    const Page& page = Gridded(original, gridded);
    cairo_t* cr = Document->Cr;
    // PDF units are points, 1/72 inch: a letter sheet is 612 by 792. The size has to be set before
    // anything is drawn on the page.
    cairo_pdf_surface_set_size(Document->Surface, page.PaperSize().WidthInches * 72,
                               page.PaperSize().HeightInches * 72);
    const Page::Box box = page.InkedBox();
    // On a blank sheet nothing is drawn, but cairo_show_page() below still adds the page.
    if (box.X1 > box.X0) {
        // Only the inked part of the sheet becomes a picture, in one bit per
        // dot when the page is black only.
        const bool colour = (page.InksUsed() & kColourInks) != 0;
        const int w = box.X1 - box.X0, h = box.Y1 - box.Y0;
        cairo_surface_t* image =
            cairo_image_surface_create(colour ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_A1, w, h);
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            *error = Describe(Document->Path, cairo_status_to_string(cairo_surface_status(image)));
            cairo_surface_destroy(image);
            return false;
        }
        // cairo requires a flush before its pixels are touched directly, and
        // cairo_surface_mark_dirty() after.
        cairo_surface_flush(image);
        uint8_t* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        // InkRow() fills a whole row of the page, so the buffer has the page's width and not the
        // box's.
        std::vector<uint8_t> inks(static_cast<size_t>(page.Width()));
        for (int y = 0; y < h; ++y) {
            page.InkRow(box.Y0 + y, inks.data());
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
            for (int x = 0; x < w; ++x) {
                const uint8_t ink = inks[static_cast<size_t>(box.X0 + x)];
                if (colour) {
                    const Rgb rgb = DotColour(ink);
                    // RGB24 holds a dot in one 32-bit word with red in bits 16 to 23. White dots
                    // are written too, because a new image is all zero, which is black here.
                    row[x] = uint32_t{rgb.R} << 16 | uint32_t{rgb.G} << 8 | rgb.B;
                } else if (ink != 0) {
                    // A1 packs pixels in native-endian words, first pixel in
                    // the low bit on little-endian machines.
                    const uint32_t bit = std::endian::native == std::endian::little
                                             ? 1u << (x % 32)
                                             : 0x80000000u >> (x % 32);
                    // Dot 35 is bit 3 of word 1 on a little-endian machine. Dots without ink keep
                    // the 0 they start with and stay transparent.
                    row[x / 32] |= bit;
                }
            }
        }
        cairo_surface_mark_dirty(image);
        cairo_save(cr);
        // Scaling first makes the translation count in dots: at 300 dots per inch, X0 = 600 lands
        // at 600 * 72 / 300 = 144 points, 2 inches in. The save and restore around it keep one
        // page's scale from adding to the next.
        cairo_scale(cr, 72.0 / page.XDpi(), 72.0 / page.YDpi());
        cairo_translate(cr, box.X0, box.Y0);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
        // Keeps the edges of dots sharp instead of blending neighbours when the picture is scaled.
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        if (colour) {
            cairo_set_source(cr, pattern);
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_fill(cr);
        } else {
            cairo_set_source_rgb(cr, 0, 0, 0);
            // The one-bit image serves as a stencil: black is painted where a bit is set and the
            // paper is left alone elsewhere.
            cairo_mask(cr, pattern);
        }
        cairo_pattern_destroy(pattern);
        cairo_restore(cr);
        cairo_surface_destroy(image);
    }
    cairo_show_page(cr);
    // An error in a cairo context sticks, so this one test covers the drawing calls above.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        *error = Describe(Document->Path, cairo_status_to_string(cairo_status(cr)));
        return false;
    }
    return true;
}

bool PdfWriter::Close(std::string* error) {
    if (Document->Cr != nullptr) {
        cairo_destroy(Document->Cr);
        Document->Cr = nullptr;
    }
    // A second Close() finds no surface and has nothing left to commit.
    if (Document->Surface == nullptr) return true;
    cairo_surface_finish(Document->Surface);
    // Finishing writes out the rest of the PDF and can fail, so the status is read after it and
    // before the surface is released.
    const cairo_status_t status = cairo_surface_status(Document->Surface);
    cairo_surface_destroy(Document->Surface);
    Document->Surface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = Describe(Document->Path, cairo_status_to_string(status));
        Document->File->Abandon();
        return false;
    }
    return Document->File->Commit(error);
}

}  // namespace vprint
