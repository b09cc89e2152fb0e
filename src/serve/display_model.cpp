/*
 * Keeps the latest state of one display, fed by decoded wire records and a file list, and turns it
 * into compact binary updates for each page that shows it. The Apply overloads overwrite the
 * model; BuildUpdate compares it with a PageView, which remembers what that page was last sent,
 * and writes just the sections that differ. Because each page has its own view, several can follow
 * one model at different points. ParseUpdate splits such an update back into its sections.
 */
#include "serve/display_model.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace serve {
namespace {

// Cells closer than this are sent in one run: a run header costs four bytes.
constexpr int kJoinGap = 3;

// Each section is one byte of kind, a 32-bit payload length and the payload; ParseUpdate relies on
// this five-byte header.
void AddSection(std::string& out, Section section, std::string_view payload) {
    out += static_cast<char>(section);
    host::wire::PutU32(out, static_cast<uint32_t>(payload.size()));
    out.append(payload.data(), payload.size());
}

const uint8_t* Bytes(std::string_view s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// The Cells payload from `sent` to `now` (same size), or every cell when
// `sent` is empty.  Empty when nothing changed.
std::string CellRuns(int columns, int rows, const std::string& sent, const std::string& now) {
    // A cell takes two bytes, so cell i lies at 2 * i and eight cells make the 16 bytes compared
    // below.
    const int cells = columns * rows;
    std::string runs;
    const bool all = sent.empty();
    auto same = [&](int i) {
        return !all && sent[2 * i] == now[2 * i] && sent[2 * i + 1] == now[2 * i + 1];
    };
    int i = 0;
    while (i < cells) {
        // Unchanged stretches, most of a screen a key changes, eight cells
        // at a time (the server does this for every page at every key).
        while (!all && i + 8 <= cells &&
               std::memcmp(sent.data() + 2 * i, now.data() + 2 * i, 16) == 0)
            i += 8;
        if (i >= cells) break;
        if (same(i)) {
            ++i;
            continue;
        }
        // One past the last changed cell; unchanged cells closer than the
        // gap to the next change go along.
        int end = i + 1;
        // Since `end` moves with each change found, the gap is counted from the last changed cell.
        // With changes at 10 and 13, j reaches 13 (13 - 11 < 3) and one run covers 10 to 13; with
        // changes at 10 and 14 the loop stops at 14 and two runs are sent. Unchanged cells after
        // the last change are left out.
        for (int j = end; j < cells && j - end < kJoinGap; ++j)
            if (!same(j)) end = j + 1;
        host::wire::PutU16(runs, static_cast<uint16_t>(i));
        host::wire::PutU16(runs, static_cast<uint16_t>(end - i));
        runs.append(now, 2 * static_cast<size_t>(i), 2 * static_cast<size_t>(end - i));
        i = end;
    }
    // Returning before the size bytes are added lets the caller skip the section when no cell
    // differs.
    if (runs.empty()) return runs;
    std::string payload;
    payload += static_cast<char>(columns);
    payload += static_cast<char>(rows);
    return payload + runs;
}

}  // namespace

void DisplayModel::Apply(host::wire::HelloRecord record) {
    Hello = std::move(record.Font) + record.Colours;
}

void DisplayModel::Apply(host::wire::TextRecord record) {
    Graphics = false;
    Columns = record.Columns;
    Rows = record.Rows;
    // Packed as the Cursor section's payload, so BuildUpdate can compare and send it whole.
    Cursor = {static_cast<char>(record.CursorRow), static_cast<char>(record.CursorColumn),
              static_cast<char>(record.CursorShown ? 1 : 0), static_cast<char>(record.CursorStart),
              static_cast<char>(record.CursorEnd)};
    Cells = std::move(record.Cells);
    ScreenText = std::move(record.ScreenText);
}

void DisplayModel::Apply(host::wire::GraphicsRecord record) {
    Graphics = true;
    Frame.clear();
    Frame.reserve(4 + record.Palette.size() + record.Runs.size());
    host::wire::PutU16(Frame, record.Width);
    host::wire::PutU16(Frame, record.Height);
    Frame += record.Palette;
    Frame += record.Runs;
    ScreenText = std::move(record.Title);
    // Counts every frame received, so pages compare a number instead of the pixels; an identical
    // frame is therefore sent again.
    ++FrameVersion;
}

void DisplayModel::Apply(const host::wire::WaitingRecord& record) {
    Waits = record.Count;
}

bool DisplayModel::Apply(uint8_t kind, std::string_view payload) {
    auto decoded = host::wire::Decode(kind, payload);
    if (!decoded) return false;
    return std::visit(
        [this](auto&& record) {
            using Record = std::decay_t<decltype(record)>;
            // Record kinds without an Apply overload must be dropped at compile time, or the
            // visitor would not build; they return false, as does a payload that fails to decode.
            if constexpr (std::is_same_v<Record, host::wire::HelloRecord> ||
                          std::is_same_v<Record, host::wire::TextRecord> ||
                          std::is_same_v<Record, host::wire::GraphicsRecord> ||
                          std::is_same_v<Record, host::wire::WaitingRecord>) {
                Apply(std::move(record));
                return true;
            } else {
                return false;
            }
        },
        std::move(*decoded.Value));
}

void DisplayModel::SetFiles(std::vector<std::string> files) {
    // An equal list keeps its version, so no page is sent it again; a different order counts as a
    // change.
    if (files == Files) return;
    Files = std::move(files);
    ++FilesVersion;
}

// The view is advanced as if the page had received the result, so every returned update must be
// delivered, in order. Empty when the page is up to date.
std::string BuildUpdate(const DisplayModel& model, PageView& view) {
    std::string out;
    if (!model.Hello.empty() && !view.HelloSent) {
        AddSection(out, Section::Hello, model.Hello);
        view.HelloSent = true;
    }
    if (!model.Graphics && !model.Cells.empty()) {
        // After graphics or a change of size the old cells are no base for a difference. The empty
        // string passed then makes CellRuns send every cell, and otherwise both strings have the
        // same length, as its indexing needs.
        const bool fresh = view.Graphics || view.Columns != model.Columns ||
                           view.Rows != model.Rows || view.Cells.size() != model.Cells.size();
        const std::string runs =
            CellRuns(model.Columns, model.Rows, fresh ? std::string() : view.Cells, model.Cells);
        if (!runs.empty()) AddSection(out, Section::Cells, runs);
        if (fresh || model.Cursor != view.Cursor) AddSection(out, Section::Cursor, model.Cursor);
        view.Graphics = false;
        view.Columns = model.Columns;
        view.Rows = model.Rows;
        view.Cells = model.Cells;
        view.Cursor = model.Cursor;
    } else if (model.Graphics && (!view.Graphics || view.FrameVersion != model.FrameVersion)) {
        AddSection(out, Section::Frame, model.Frame);
        view.Graphics = true;
        view.FrameVersion = model.FrameVersion;
        view.Cells.clear();
    }
    // TextSent makes the first update carry the text even when it is empty.
    if (!view.TextSent || view.ScreenText != model.ScreenText) {
        AddSection(out, Section::Text, model.ScreenText);
        view.ScreenText = model.ScreenText;
        view.TextSent = true;
    }
    if (view.FilesVersion != model.FilesVersion) {
        std::string list;
        for (const std::string& name : model.Files) list += name + "\n";
        AddSection(out, Section::Files, list);
        view.FilesVersion = model.FilesVersion;
    }
    if (view.Waits != model.Waits) {
        std::string count;
        host::wire::PutU32(count, model.Waits);
        AddSection(out, Section::Waiting, count);
        view.Waits = model.Waits;
    }
    if (!model.Ended.empty() && !view.EndedSent) {
        AddSection(out, Section::Ended, model.Ended);
        view.EndedSent = true;
    }
    return out;
}

bool ParseUpdate(std::string_view message, std::vector<ParsedSection>& sections) {
    sections.clear();
    size_t at = 0;
    while (at < message.size()) {
        if (message.size() - at < 5) return false;
        const uint32_t length = host::wire::GetU32(Bytes(message) + at + 1);
        // Subtracting from what remains avoids overflow with a huge length: in a 12-byte message a
        // first section may hold 7 bytes, and 8 is refused. On false, sections read earlier stay
        // in `sections`.
        if (length > message.size() - at - 5) return false;
        sections.push_back(
            {static_cast<Section>(message[at]), std::string(message.substr(at + 5, length))});
        at += 5 + length;
    }
    return true;
}

}  // namespace serve
