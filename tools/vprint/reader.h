// What the two printer families' readers share: the bytes, the page in the
// printer, the count of what they skipped, and the loop that takes the
// stream byte by byte.
#pragma once

#include <span>
#include <utility>

#include "vprint/printer.h"

namespace vprint {

constexpr uint8_t kEsc = 27;

class PrinterContext {
  public:
    // `perJob`: --printer auto, where a job in another language ends the
    // reader that is running (see Reader::Run).
    PrinterContext(ByteSource& source, const PageSink& sink, Limits limits, ReadSummary& summary,
                   bool perJob)
        : Input(source), Sink(sink), Limit(limits), Summary(summary), PerJob(perJob) {}

    ByteSource& Source() { return Input; }
    Page& Sheet() { return CurrentPage; }
    // Graphics came in for the sheet, even if every dot was white: the
    // printer has something to print.
    void MarkPrinted() { GraphicsCame = true; }
    bool Printed() const { return GraphicsCame || CurrentPage.Marked(); }

    // Hands the sheet on (as the Limits allow) and loads a clean sheet of
    // `paper`. False once the sink has refused a page: the reader stops.
    bool Eject(const Paper& paper);
    bool Eject() { return Eject(CurrentPage.PaperSize()); }
    // Loads a clean sheet without handing the current one on.
    void Discard(const Paper& paper);
    bool Stopped() const { return SinkRefused; }

    // Reading per job: whether the readers look for another language, and
    // the language of the job that ended the last reader (kAuto: none).
    bool ReadsPerJob() const { return PerJob; }
    void StartJob(Family family) { NextJob = family; }
    Family TakeNextJob() { return std::exchange(NextJob, Family::kAuto); }

    void Skip(uint64_t bytes = 1) { Summary.SkippedBytes += bytes; }
    void Truncate() { Summary.Truncated = true; }
    ReadSummary& Results() { return Summary; }

  private:
    ByteSource& Input;
    const PageSink& Sink;
    Limits Limit;
    ReadSummary& Summary;
    bool PerJob;
    Family NextJob = Family::kAuto;
    Page CurrentPage;
    bool GraphicsCame = false;
    bool SinkRefused = false;
};

// The skeleton of a reader: bytes one at a time, CR, LF and FF as paper
// motions, ESC to the family's commands, anything else skipped.
class Reader {
  public:
    explicit Reader(PrinterContext& context) : Context(context), Source(context.Source()) {}
    virtual ~Reader() = default;

    // Reads to the end of the stream, until the sink stops, or, reading per
    // job, until a job in another language starts (left unread, its family
    // in the context).
    void Run();

  protected:
    // After the ESC: false when the stream ended inside the command.
    virtual bool Escape() = 0;
    virtual void CarriageReturn() = 0;
    virtual void LineFeed() = 0;
    virtual void FormFeed() = 0;
    // Reading per job: the family whose job the bytes at `next` (ESC and
    // up to three more) start, when it is not this reader's; else kAuto.
    virtual Family JobStart(std::span<const uint8_t> next) = 0;

    PrinterContext& Context;
    ByteSource& Source;
};

// Each reads as Reader::Run does and leaves the last sheet in the context;
// the caller ejects it if it was printed on.  The dot-matrix reader, reading
// per job and not told `ibm`, reads ESC 2 the IBM way once the stream shows
// it is an IBM graphics printer's (see dot_matrix.cpp).
void ReadPcl(PrinterContext& context);
void ReadDotMatrix(PrinterContext& context, bool ibm);

}  // namespace vprint
