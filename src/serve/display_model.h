// What one session's display shows, as the server keeps it (the latest
// state the child sent, never a queue of them), and what one page has been
// sent of it.  BuildUpdate turns the difference into one message for the
// page, so that a page that stops reading misses states in between and
// gets the latest when it reads again.
//
// The page's message: sections of [u8 section][u32 length][payload],
// little-endian:
//   Hello     the 8x16 font (4096 bytes) and the 16 text colours (48 bytes)
//   Cells     u8 columns, u8 rows, then runs of [u16 first cell][u16 count]
//             [count x (character, attribute)]; a new size sends every cell
//   Cursor    u8 row, column, shown, start line, end line
//   Frame     u16 width, u16 height, 16 x RGB, the packed pixels deflated
//             as the child sent them (one zlib stream, checked on arrival)
//   Text      the screen as UTF-8 text (the chart's title on a chart)
//   Files     the session's file names, one per line
//   Ended     why the session ended, then the program's last console words
//   Waiting   u32: how many times the program has waited for a key; the
//             display sent with it is what it waits on
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/web/web_wire.h"

namespace serve {

enum class Section : uint8_t {
    Hello = 1,
    Cells = 2,
    Cursor = 3,
    Frame = 4,
    Text = 5,
    Files = 6,
    Ended = 7,
    Waiting = 8,
};

struct DisplayModel {
    std::string Hello;  // empty until the child said hello
    bool Graphics = false;
    int Columns = 0, Rows = 0;
    std::string Cells;   // columns x rows x 2 bytes
    std::string Cursor;  // 5 bytes
    std::string Frame;   // the Frame section's payload
    uint64_t FrameVersion = 0;
    std::string ScreenText;
    std::vector<std::string> Files;
    uint64_t FilesVersion = 0;
    std::string Ended;  // empty while the session runs
    uint32_t Waits = 0;

    // Takes one display record from the child (host/web/web_wire.h).
    void Apply(host::wire::HelloRecord record);
    void Apply(host::wire::TextRecord record);
    void Apply(host::wire::GraphicsRecord record);
    void Apply(const host::wire::WaitingRecord& record);
    // Decodes one record and takes it when it is one of the display's.
    // False when it is malformed or of another kind; the model is then as
    // before.
    bool Apply(uint8_t kind, std::string_view payload);
    void SetFiles(std::vector<std::string> files);
};

// What has gone to one page.
struct PageView {
    bool HelloSent = false;
    bool Graphics = false;
    int Columns = 0, Rows = 0;
    std::string Cells;
    std::string Cursor;
    uint64_t FrameVersion = 0;
    std::string ScreenText;
    bool TextSent = false;
    uint64_t FilesVersion = 0;
    bool EndedSent = false;
    uint32_t Waits = 0;
};

// The message that brings `view` up to `model` (and records it as sent);
// empty when the page is up to date.
std::string BuildUpdate(const DisplayModel& model, PageView& view);

// A page message split back into its sections (for tests and tools).
// False when it is malformed.
struct ParsedSection {
    Section Kind;
    std::string Payload;
};
bool ParseUpdate(std::string_view message, std::vector<ParsedSection>& sections);

}  // namespace serve
