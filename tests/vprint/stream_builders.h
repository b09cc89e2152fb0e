// Small builders for printer byte streams, so the tests read like the
// commands they send.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vprint/printer.h"

namespace vprint_test {

using Bytes = std::vector<uint8_t>;

class Stream {
  public:
    Stream& Raw(std::initializer_list<int> bytes) {
        for (int b : bytes) bytes_.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    Stream& Raw(const Bytes& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Stream& Text(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    // ESC followed by the text, e.g. Esc("*t100R").
    Stream& Esc(std::string_view text) {
        bytes_.push_back(27);
        return Text(text);
    }
    // One raster row as the program's PCL dump sends it.
    Stream& PclRow(const Bytes& row) {
        Esc("*r0A").Esc("*b" + std::to_string(row.size()) + "W").Raw(row);
        return Esc("*rB");
    }
    // ESC letter n1 n2 and the columns.
    Stream& BitImage(char letter, const Bytes& columns) {
        bytes_.push_back(27);
        bytes_.push_back(static_cast<uint8_t>(letter));
        bytes_.push_back(static_cast<uint8_t>(columns.size() % 256));
        bytes_.push_back(static_cast<uint8_t>(columns.size() / 256));
        return Raw(columns);
    }
    const Bytes& Get() const { return bytes_; }
    operator const Bytes&() const { return bytes_; }

  private:
    Bytes bytes_;
};

inline std::vector<vprint::Page> Read(const Bytes& bytes, vprint::Family family,
                                      vprint::ReadSummary* summary = nullptr) {
    return vprint::ReadStream(bytes, family, summary);
}

// Where dot (0, 0) is: the sheet's corner, or the first dot a printer puts
// on a fresh letter sheet: a laser printer's at the left edge of its logical
// page, 1/4 inch in, on the first line, 5/8 inch down; a dot-matrix head's
// at the first column of its line, 1/4 inch in, at the top of form, 1/3 inch
// down.
enum class From { kSheet, kPcl, kDotMatrix };

inline std::pair<int, int> Origin(const vprint::Page& page, From from) {
    switch (from) {
        case From::kSheet:
            return {0, 0};
        case From::kPcl:
            return {page.XDpi() / 4, page.YDpi() * 5 / 8};
        case From::kDotMatrix:
            return {page.XDpi() / 4, page.YDpi() / 3};
    }
    return {0, 0};
}

// The inked dots of a page as (x, y) pairs from `from`, row by row: compact
// to compare.
inline std::vector<std::pair<int, int>> Dots(const vprint::Page& page, From from = From::kSheet) {
    std::vector<std::pair<int, int>> dots;
    const auto [x0, y0] = Origin(page, from);
    const auto box = page.InkedBox();
    for (int y = box.Y0; y < box.Y1; ++y) {
        for (int x = box.X0; x < box.X1; ++x) {
            if (page.Dot(x, y) != 0) dots.emplace_back(x - x0, y - y0);
        }
    }
    return dots;
}

}  // namespace vprint_test
