// The virtual printer: reads a printer byte stream, the way the program's
// screen dumps send it, and lays the dots out on pages.
//
// Two families of printer are understood:
// - HP PCL raster graphics: ESC * t R (resolution), ESC * r A and ESC * r B/C
//   (start and end raster graphics), ESC * b W (one unencoded raster row),
//   ESC & l X (copies), ESC & l A (paper size), ESC E (reset, which ejects a
//   page that has graphics on it), FF, LF and CR. Other PCL escape sequences
//   are parsed by their generic syntax and skipped, their data with them.
// - 8-pin dot-matrix bit images of the Epson and IBM graphics printers:
//   ESC K (60 dots per inch), ESC L (120), ESC Z (240), pin bit 7 at the top,
//   pins 1/72 inch apart; line spacing by ESC A and ESC 2; ESC r (ribbon
//   colour), ESC @, CR, LF and FF. The two families differ only in ESC A and
//   ESC 2: the Epson sets n/72 inch at once with ESC A n and 1/6 inch with
//   ESC 2; the IBM graphics printer stores n/72 inch with ESC A n and applies
//   the stored spacing with ESC 2.
//
// The stream comes from outside: a byte or command that does not change the
// picture is skipped and counted, a command cut short by the end of the stream
// ends the page cleanly, counts and sizes never make the printer allocate more
// than one page of its paper at kMaxDpi, and at most Limits::MaxPages pages
// are handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "vprint/page.h"

namespace vprint {

enum class Family { kAuto, kEpson, kIbm, kPcl };

// "epson", "ibm", "pcl", "auto"; false for any other name.
bool ParseFamily(std::string_view name, Family* family);
const char* FamilyName(Family family);

// The family auto-detection picks from the first bytes of a stream (or of a
// job): PCL when it starts with ESC E, with ESC * or ESC & followed by a PCL
// group letter (an Epson ESC * takes a binary mode byte instead, its ESC & a
// 0), or with the
// universal exit ESC % -; else Epson.
Family DetectFamily(std::span<const uint8_t> start);

// Family::kAuto reads job by job: a PCL reset, raster command or universal
// exit in a dot-matrix job, or an ESC A or ESC 2 (line spacing) on a clean
// sheet in a PCL job, ends the job and starts one in that language on a
// fresh sheet; an ESC A on a clean sheet starts a new dot-matrix job.  A
// dot-matrix job is read the Epson way until an ESC 2 follows an ESC A, the
// IBM graphics printer's pattern, and the IBM way from there on.

// Where the bytes come from. Next blocks until a byte is there (a pipe) and
// returns -1 at the end of the stream.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    int Next();
    // Looks at up to `count` bytes ahead without taking them; fewer at the end.
    std::span<const uint8_t> Peek(size_t count);
    // Bytes taken with Next so far.
    uint64_t Position() const { return Taken; }
    // True when reading failed (rather than reaching the end).
    virtual bool Failed() const { return false; }

  protected:
    // Fills `buffer` with at most its size; 0 at the end of the stream.
    virtual size_t Read(std::span<uint8_t> buffer) = 0;

  private:
    bool Fill(size_t want);
    std::vector<uint8_t> Window = std::vector<uint8_t>(1 << 14);
    size_t WindowBegin = 0, WindowEnd = 0;
    uint64_t Taken = 0;
    bool AtEnd = false;
};

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::span<const uint8_t> bytes) : Rest(bytes) {}

  protected:
    size_t Read(std::span<uint8_t> buffer) override;

  private:
    std::span<const uint8_t> Rest;
};

// Reads a file descriptor (a file, a pipe, standard input); it is not closed.
class FdSource final : public ByteSource {
  public:
    explicit FdSource(int fd) : Descriptor(fd) {}
    bool Failed() const override { return ReadError != 0; }
    int Error() const { return ReadError; }  // errno of the failed read

  protected:
    size_t Read(std::span<uint8_t> buffer) override;

  private:
    int Descriptor;
    int ReadError = 0;
};

struct Limits {
    int MaxPages = 1000;  // pages past this are read but dropped
};

struct ReadSummary {
    Family Used = Family::kAuto;  // the family the (first) job was read as
    bool MixedJobs = false;       // jobs in more than one language
    uint64_t SkippedBytes = 0;    // bytes that did not change the picture
    bool Truncated = false;       // the stream ended inside a command
    int Pages = 0;                // pages handed to the sink
    uint64_t DroppedPages = 0;    // pages past Limits::MaxPages
};

// Receives each page as it is ejected, in order; false stops the reading
// (an output that cannot be written).
using PageSink = std::function<bool(Page&& page)>;

// Reads the whole stream, handing each page to the sink as soon as the stream
// ejects it (a form feed, a PCL reset) so that a pipe gets its pictures while
// the program that prints is still running. A page with graphics on it that
// is still in the printer at the end is ejected too.
ReadSummary ReadPrinterStream(ByteSource& source, Family family, const PageSink& sink,
                              Limits limits = {});

// The same for bytes in memory, returning the pages: the way a test turns a
// dump into dots it can compare with the screen.
std::vector<Page> ReadStream(std::span<const uint8_t> bytes, Family family,
                             ReadSummary* summary = nullptr, Limits limits = {});

}  // namespace vprint
