// Where the virtual printer's pages go: PNG pictures, one per page, or one
// PDF document with every page at its paper size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vprint/page.h"

namespace vprint {

struct Rgb {
    uint8_t R, G, B;
};
// The colour a dot shows: black ink covers everything; the colour inks
// filter white light the way overprinted ribbon colours do.
Rgb DotColour(uint8_t ink);

// Writes the page as a picture of its dot grid (one pixel per dot, the grid's
// resolution in the pHYs chunk), in grey or, when colour inks are on the
// page, in colour; the file appears only complete. False with a message in
// *error when the file cannot be written.
bool WritePng(const Page& page, const std::string& path, std::string* error);

// A file written under a temporary name beside its own and given its name
// only once it is complete, so that a failure never leaves a cut-off file
// behind (the PDF document; the PNG writer does the same itself).  Begin()
// creates the temporary file; Commit() renames it; otherwise it is removed
// when the object goes.  Messages name `path`.
class FileInProgress {
  public:
    explicit FileInProgress(std::string path);
    ~FileInProgress();
    FileInProgress(const FileInProgress&) = delete;
    FileInProgress& operator=(const FileInProgress&) = delete;

    bool Begin(std::string* error);
    // Where to write until Commit().
    const std::string& Temporary() const { return TemporaryPath; }
    bool Commit(std::string* error);
    // Removes the temporary file now.
    void Abandon();
    // `message` about the temporary file, as about the final one.
    std::string AsFinal(std::string message) const;

  private:
    std::string Path;
    std::string TemporaryPath;
};

// One PDF document; each page at its paper size in points, the dots at their
// physical size.  The file appears at Close(), complete.
class PdfWriter {
  public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Starts the file; `title` goes into the document's information.
    bool Open(const std::string& path, const std::string& title, std::string* error);
    bool AddPage(const Page& page, std::string* error);
    // Completes the file; false when anything could not be written, and
    // then there is no file.
    bool Close(std::string* error);

  private:
    struct State;
    std::unique_ptr<State> Document;
};

// A page at a usable grid: a page nothing fixed the grid of (a blank sheet)
// gets 72 dots per inch.
Page WithGrid(const Page& page);

}  // namespace vprint
