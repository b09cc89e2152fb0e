// Shared set-up for the window library tests: a fresh emulated PC and clean
// library state per test, and a few ways to look at the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "textwin/printf.h"
#include "textwin/screen.h"
#include "textwin/windows.h"

namespace textwin_test {

class TextwinTest : public ::testing::Test {
  protected:
    TextwinTest() {
        textwin::ResetForTests();
        textwin::WordWrap = 1;
        textwin::InitWindows();
    }
    ~TextwinTest() override { textwin::ResetForTests(); }

    // The current machine (a test may put a second one in place for a while).
    platform::Machine& Pc() { return platform::Pc(); }

    // Every display cell of page 0, character and attribute.
    std::vector<uint8_t> Screen() {
        std::vector<uint8_t> cells(4000);
        for (int i = 0; i < 4000; ++i)
            cells[i] = Pc().ReadByte(platform::kColourTextSegment, static_cast<uint16_t>(i));
        return cells;
    }

    // The adapter memory (A0000h-BFFFFh) apart from the visible screen: the
    // library reaches memory only through the display segments, so this must
    // never change.
    std::vector<uint8_t> OffScreenMemory() {
        std::vector<uint8_t> bytes;
        for (uint32_t a = 0xA0000; a < 0xC0000; ++a)
            if (a < 0xB8000 || a >= 0xB8000 + 4000) bytes.push_back(Pc().ReadLinear(a));
        return bytes;
    }

    // Fills the screen with a pattern of distinct characters in 1Fh.
    void FillPattern(uint8_t attribute = 0x1F) {
        for (int i = 0; i < 2000; ++i) {
            Pc().WriteByte(platform::kColourTextSegment, static_cast<uint16_t>(2 * i),
                           static_cast<uint8_t>('A' + i % 26));
            Pc().WriteByte(platform::kColourTextSegment, static_cast<uint16_t>(2 * i + 1),
                           attribute);
        }
    }

    // `count` characters of a screen row from `column`, trailing blanks cut.
    std::string RowText(int row, int column, int count) {
        std::string s;
        for (int c = column; c < column + count; ++c) {
            const uint8_t ch = Pc().Display().CellChar(row, c);
            s += ch >= 32 && ch < 127 ? static_cast<char>(ch) : '?';
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    // Row r of a window's text area.
    std::string AreaRow(const textwin::TextWindow& w, int r) {
        const int b = textwin::BorderWidth(w);
        return RowText(w.Top + b + r, w.Left + b, w.Width - 2 * b);
    }

    platform::ScopedMachine Owned;
};

}  // namespace textwin_test
