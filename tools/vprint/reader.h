// What the two printer families' readers share: the bytes, the page in the
// printer, and the count of what they skipped.
#pragma once

#include "vprint/printer.h"

namespace vprint {

class PrinterContext {
  public:
    PrinterContext(ByteSource& source, const PageSink& sink, Limits limits, ReadSummary& summary)
        : source_(source), sink_(sink), limits_(limits), summary_(summary) {}

    ByteSource& Source() { return source_; }
    Page& Sheet() { return page_; }
    // Graphics came in for the sheet, even if every dot was white: the
    // printer has something to print.
    void MarkPrinted() { printed_ = true; }
    bool Printed() const { return printed_ || page_.Marked(); }

    // Hands the sheet on (as the Limits allow) and loads a clean sheet of
    // `paper`. False once the sink has refused a page: the reader stops.
    bool Eject(const Paper& paper);
    bool Eject() { return Eject(page_.PaperSize()); }
    // Loads a clean sheet without handing the current one on.
    void Discard(const Paper& paper);
    bool Stopped() const { return stopped_; }

    void Skip(uint64_t bytes = 1) { summary_.SkippedBytes += bytes; }
    void Truncate() { summary_.Truncated = true; }
    void NoteEsc2() { summary_.SawEsc2 = true; }

  private:
    ByteSource& source_;
    const PageSink& sink_;
    Limits limits_;
    ReadSummary& summary_;
    Page page_;
    bool printed_ = false;
    bool stopped_ = false;
};

// Each reads the source to its end (or until the sink stops) and leaves the
// last sheet in the context; the caller ejects it if it was printed on.
void ReadPcl(PrinterContext& context);
void ReadDotMatrix(PrinterContext& context, bool ibm);

}  // namespace vprint
