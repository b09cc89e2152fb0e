/*
 * Turns a printer byte stream into pages that are passed to a sink one at a time.
 * ReadPrinterStream settles the family, then runs one family's reader after another over the same
 * byte source and context, which carry the read position, current sheet and counts from job to
 * job. The readers take bytes through Reader::Run, which peeks before it takes, so the escape that
 * opens a job in another language is still unread when the next reader starts. A sink that returns
 * false stops the reading.
 */
#include "vprint/printer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vprint/reader.h"

namespace vprint {

namespace {

struct FamilyNameRow {
    Family Value;
    const char* Name;
};
constexpr FamilyNameRow kFamilyNames[] = {
    {Family::kAuto, "auto"},
    {Family::kEpson, "epson"},
    {Family::kIbm, "ibm"},
    {Family::kPcl, "pcl"},
};

}  // namespace

bool ParseFamily(std::string_view name, Family* family) {
    for (const auto& row : kFamilyNames) {
        if (name == row.Name) {
            *family = row.Value;
            return true;
        }
    }
    return false;
}

const char* FamilyName(Family family) {
    for (const auto& row : kFamilyNames) {
        if (row.Value == family) return row.Name;
    }
    return "auto";
}

Family DetectFamily(std::span<const uint8_t> start) {
    // An empty stream or a lone ESC counts as Epson; kAuto is never returned, so the caller always
    // has a reader to run.
    if (start.size() < 2 || start[0] != kEsc) return Family::kEpson;
    if (start[1] == 'E') return Family::kPcl;
    if (start.size() < 3) return Family::kEpson;
    // Epson's ESC * is followed by a mode byte from 0 to 40, its ESC & by a
    // 0; PCL's by a group letter in the lower-case range (ESC & l, the paper
    // size and copies, often comes first).
    if ((start[1] == '*' || start[1] == '&') && start[2] >= 0x60 && start[2] <= 0x7E)
        return Family::kPcl;
    if (start[1] == '%' && start[2] == '-') return Family::kPcl;
    return Family::kEpson;
}

int ByteSource::Next() {
    if (WindowBegin == WindowEnd && !Fill(1)) return -1;
    ++Taken;
    return Window[WindowBegin++];
}

std::span<const uint8_t> ByteSource::Peek(size_t count) {
    // Without this cap a larger request would fill the window and then read into an empty span,
    // and the resulting 0 would be taken for the end of the stream.
    count = std::min(count, Window.size());
    Fill(count);
    return std::span<const uint8_t>(Window).subspan(WindowBegin,
                                                    std::min(count, WindowEnd - WindowBegin));
}

bool ByteSource::Fill(size_t want) {
    if (WindowEnd - WindowBegin >= want) return true;
    // Moving the unread bytes to the front makes WindowEnd their count, which the loop below
    // relies on. With 3 bytes left at 16381 and 4 wanted, they move to 0..2 and reading goes on at
    // 3. Spans from an earlier Peek no longer show the same bytes.
    if (WindowBegin > 0) {
        std::memmove(Window.data(), Window.data() + WindowBegin, WindowEnd - WindowBegin);
        WindowEnd -= WindowBegin;
        WindowBegin = 0;
    }
    // Stops as soon as `want` bytes are there, so a pipe is not waited on for more than the caller
    // needs. AtEnd stays set: a source that once returned 0 is not read again.
    while (!AtEnd && WindowEnd < want) {
        const size_t got = Read(std::span<uint8_t>(Window).subspan(WindowEnd));
        if (got == 0) AtEnd = true;
        WindowEnd += got;
    }
    return WindowEnd - WindowBegin >= want;
}

size_t MemorySource::Read(std::span<uint8_t> buffer) {
    const size_t n = std::min(buffer.size(), Rest.size());
    if (n == 0) return 0;
    std::memcpy(buffer.data(), Rest.data(), n);
    Rest = Rest.subspan(n);
    return n;
}

size_t FdSource::Read(std::span<uint8_t> buffer) {
    // A failure looks like the end of the stream to the readers; only Failed and Error tell the
    // two apart.
    if (ReadError != 0) return 0;
    for (;;) {
        const ssize_t got = ::read(Descriptor, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<size_t>(got);
        if (errno == EINTR) continue;
        ReadError = errno;
        return 0;
    }
}

bool PrinterContext::Eject(const Paper& paper) {
    if (!SinkRefused) {
        // With MaxPages 2, the third page leaves Pages at 2, raises DroppedPages to 1 and still
        // returns true, so the rest of the stream is read and counted.
        if (Summary.Pages < Limit.MaxPages) {
            ++Summary.Pages;
            if (!Sink(std::move(CurrentPage))) SinkRefused = true;
        } else {
            ++Summary.DroppedPages;
        }
    }
    // The sink may have moved the page's contents away, so a new sheet is loaded in every case.
    Discard(paper);
    return !SinkRefused;
}

void PrinterContext::Discard(const Paper& paper) {
    CurrentPage = Page(paper);
    GraphicsCame = false;
}

void Reader::Run() {
    for (;;) {
        if (Context.Stopped()) return;
        // A look ahead only at an ESC, so that a pipe's last form feed is
        // acted on before more bytes come.
        if (Context.ReadsPerJob()) {
            const auto next = Source.Peek(1);
            if (!next.empty() && next[0] == kEsc) {
                // This may wait for three bytes after the ESC, and may shift the window under
                // `next`, which is not used again.
                const Family other = JobStart(Source.Peek(4));
                if (other != Family::kAuto) {
                    Context.StartJob(other);
                    return;
                }
            }
        }
        const int c = Source.Next();
        switch (c) {
            case -1:
                return;
            case kEsc:
                if (!Escape()) return;
                break;
            case '\r':
                CarriageReturn();
                break;
            case '\n':
                LineFeed();
                break;
            case '\f':
                FormFeed();
                break;
            default:
                // Text and control codes: nothing these printers draw.
                Context.Skip();
                break;
        }
    }
}

ReadSummary ReadPrinterStream(ByteSource& source, Family family, const PageSink& sink,
                              Limits limits) {
    ReadSummary summary;
    const bool perJob = family == Family::kAuto;
    // Three bytes are all DetectFamily looks at, and peeking leaves them for the reader.
    if (perJob) family = DetectFamily(source.Peek(3));
    summary.Used = family;
    PrinterContext context(source, sink, limits, summary, perJob);
    for (;;) {
        if (family == Family::kPcl) {
            ReadPcl(context);
        } else {
            ReadDotMatrix(context, family == Family::kIbm);
        }
        // Taking the family also resets it to kAuto, so a reader that reaches the end of the
        // stream ends this loop.
        const Family next = context.TakeNextJob();
        if (next == Family::kAuto || context.Stopped()) break;
        // A job starts on a fresh sheet of the default paper.
        if (context.Printed()) {
            context.Eject(LetterPaper());
        } else {
            context.Discard(LetterPaper());
        }
        summary.MixedJobs = true;
        family = next;
    }
    if (!context.Stopped() && context.Printed()) context.Eject();
    return summary;
}

std::vector<Page> ReadStream(std::span<const uint8_t> bytes, Family family, ReadSummary* summary,
                             Limits limits) {
    std::vector<Page> pages;
    MemorySource source(bytes);
    const ReadSummary read = ReadPrinterStream(
        source, family,
        [&pages](Page&& page) {
            pages.push_back(std::move(page));
            return true;
        },
        limits);
    if (summary != nullptr) *summary = read;
    return pages;
}

}  // namespace vprint
