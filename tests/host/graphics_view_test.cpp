#include "host/terminal/graphics_view.h"

#include <chafa.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "host/terminal/braille.h"
#include "host/terminal/terminal_query.h"
#include "picture_io.h"
#include "platform/cp437.h"

namespace host {
namespace {

using picture_io::BlankFrame;
using picture_io::Plot;

// A frame with the things that get lost first: a one-pixel horizontal line
// (colour 7), a one-pixel vertical line (colour 2), a lone pixel (3).
platform::GraphicsFrame ThinLines() {
    platform::GraphicsFrame f = BlankFrame();
    for (int x = 0; x < 640; ++x) Plot(f, x, 237, 7);
    for (int y = 16; y < 480; ++y) Plot(f, 333, y, 2);
    Plot(f, 5, 470, 3);
    return f;
}

std::vector<char*> Environment(std::vector<std::string>& entries) {
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    return envp;
}

TEST(GraphicsView, ProtocolNamesAndChoice) {
    GraphicsProtocol p = GraphicsProtocol::Auto;
    EXPECT_TRUE(ParseGraphicsProtocol("sixel", p));
    EXPECT_EQ(p, GraphicsProtocol::Sixel);
    EXPECT_FALSE(ParseGraphicsProtocol("Sixel", p));
    EXPECT_FALSE(ParseGraphicsProtocol("", p));

    struct Case {
        const char* label;
        GraphicsProtocol requested;
        std::vector<std::string> env;
        GraphicsProtocol expected;
    };
    const Case cases[] = {
        {"kitty by the database",
         GraphicsProtocol::Auto,
         {"TERM=xterm-kitty"},
         GraphicsProtocol::Kitty},
        {"sixel by the database", GraphicsProtocol::Auto, {"TERM=foot"}, GraphicsProtocol::Sixel},
        {"plain xterm: symbols", GraphicsProtocol::Auto, {"TERM=xterm"}, GraphicsProtocol::Symbols},
        {"tmux wins over the terminal",
         GraphicsProtocol::Auto,
         {"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"},
         GraphicsProtocol::Symbols},
        {"the option wins over tmux",
         GraphicsProtocol::Sixel,
         {"TERM=screen", "TMUX=x"},
         GraphicsProtocol::Sixel},
        {"no environment at all", GraphicsProtocol::Auto, {}, GraphicsProtocol::Symbols},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        std::vector<char*> envp = Environment(env);
        EXPECT_EQ(ChooseGraphicsProtocol(c.requested, envp.data()), c.expected) << c.label;
    }
}

TEST(GraphicsView, TerminalAnswersTellSixelAndItsLargestPicture) {
    struct Case {
        const char* label;
        std::string input;  // what the terminal sends, keys included
        bool answered, sixel;
        int maxWidth, maxHeight;
        std::string typed;  // what is left for the keyboard
    };
    const Case cases[] = {
        {"xterm as a VT340", "\x1b[?63;1;2;4;6;9;15;22c", true, true, 0, 0, ""},
        {"plain xterm", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, false, 0, 0, ""},
        {"4 only as part of 44", "\x1b[?62;44;14c", true, false, 0, 0, ""},
        {"4 last", "\x1b[?62;4c", true, true, 0, 0, ""},
        {"no answer", "", false, false, 0, 0, ""},
        {"answer cut short: left for the key decoder", "\x1b[?62;4", false, false, 0, 0,
         "\x1b[?62;4"},
        {"largest sixel picture said first", "\x1b[?2;0;1000;1000S\x1b[?63;4c", true, true, 1000,
         1000, ""},
        {"graphics query refused", "\x1b[?2;3;0S\x1b[?63;4c", true, true, 0, 0, ""},
        {"keys typed before the answer stay, in order",
         "ab\x1b"
         "OP\x1b[?62;4c",
         true, true, 0, 0,
         "ab\x1b"
         "OP"},
        {"a lone Esc with no answer stays", "\x1b", false, false, 0, 0, "\x1b"},
    };
    for (const Case& c : cases) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        // The input and a key typed after it.
        const bool complete = !c.input.empty() && c.input.back() == 'c';
        const std::string typed = c.input + "x";
        ASSERT_EQ(write(in[1], typed.data(), complete ? typed.size() : c.input.size()),
                  ssize_t(complete ? typed.size() : c.input.size()));
        if (!complete) close(in[1]);
        const TerminalAnswers answers = QueryTerminal(in[0], out[1], 50);
        EXPECT_EQ(answers.Answered, c.answered) << c.label;
        EXPECT_EQ(answers.Sixel, c.sixel) << c.label;
        EXPECT_EQ(answers.MaxSixelWidth, c.maxWidth) << c.label;
        EXPECT_EQ(answers.MaxSixelHeight, c.maxHeight) << c.label;
        EXPECT_EQ(answers.Typed, c.typed) << c.label;
        char query[32] = {};
        const std::string expected = "\x1b[?2;1;0S\x1b[c";
        EXPECT_EQ(read(out[0], query, sizeof query), ssize_t(expected.size())) << c.label;
        EXPECT_EQ(std::string(query, expected.size()), expected) << c.label;
        if (complete) {
            char key = 0;
            EXPECT_EQ(read(in[0], &key, 1), 1) << c.label;
            EXPECT_EQ(key, 'x') << c.label << ": the key after the answer stays";
            close(in[1]);
        }
        close(in[0]);
        close(out[0]);
        close(out[1]);
    }
    // Asked only where the database gives nothing and tmux is not in between.
    int asked = 0;
    const auto yes = [&] {
        ++asked;
        return true;
    };
    std::vector<std::string> xterm = {"TERM=xterm"}, tmux = {"TERM=xterm", "TMUX=x"},
                             kitty = {"TERM=xterm-kitty"};
    EXPECT_EQ(ChooseGraphicsProtocol(GraphicsProtocol::Auto, Environment(xterm).data(), yes),
              GraphicsProtocol::Sixel);
    EXPECT_EQ(ChooseGraphicsProtocol(GraphicsProtocol::Auto, Environment(tmux).data(), yes),
              GraphicsProtocol::Symbols);
    EXPECT_EQ(ChooseGraphicsProtocol(GraphicsProtocol::Auto, Environment(kitty).data(), yes),
              GraphicsProtocol::Kitty);
    EXPECT_EQ(ChooseGraphicsProtocol(GraphicsProtocol::Symbols, Environment(xterm).data(), yes),
              GraphicsProtocol::Symbols);
    EXPECT_EQ(asked, 1);
}

TEST(GraphicsView, LayoutKeepsFourToThreeAndFits) {
    struct Case {
        const char* label;
        GraphicsProtocol protocol;
        int columns, rows, cellWidth, cellHeight;
        PictureLayout expected;
        PixelLimit limit = {};
    };
    const Case cases[] = {
        // 80x25 cells of 1:2: height limits, 66 x 25 cells is 528 x 400 px.
        {"symbols 80x25", GraphicsProtocol::Symbols, 80, 25, 8, 16, {7, 0, 66, 25, 528, 200}},
        // A wide terminal: centred across.
        {"symbols 200x50", GraphicsProtocol::Symbols, 200, 50, 8, 16, {33, 0, 133, 50, 1064, 400}},
        // A tall one: width limits, centred down.
        {"symbols 80x60", GraphicsProtocol::Symbols, 80, 60, 8, 16, {0, 15, 80, 30, 640, 240}},
        // Sixel keeps the last row free: 80 x 30 of 8x16 on 31 rows is 640x480.
        {"sixel 80x31", GraphicsProtocol::Sixel, 80, 31, 8, 16, {0, 0, 80, 30, 640, 480}},
        // Kitty scales by itself: no more pixels than the adapter's.
        {"kitty 100x40 10x20", GraphicsProtocol::Kitty, 100, 40, 10, 20, {0, 0, 100, 38, 600, 456}},
        {"sixel 100x40 10x20",
         GraphicsProtocol::Sixel,
         100,
         40,
         10,
         20,
         {0, 0, 100, 38, 1000, 760}},
        {"nothing fits", GraphicsProtocol::Sixel, 80, 1, 8, 16, {}},
        // The terminal's largest sixel picture: 800x480 takes 64 x 24 cells
        // of 10x20, centred in the rest.
        {"sixel 100x40 10x20 within 800x480",
         GraphicsProtocol::Sixel,
         100,
         40,
         10,
         20,
         {18, 7, 64, 24, 640, 480},
         {800, 480}},
        {"xterm 127x50 10x20 within 1000x1000",
         GraphicsProtocol::Sixel,
         127,
         50,
         10,
         20,
         {13, 5, 100, 38, 1000, 760},
         {1000, 1000}},
        {"a limit leaves kitty alone",
         GraphicsProtocol::Kitty,
         100,
         40,
         10,
         20,
         {0, 0, 100, 38, 600, 456},
         {320, 200}},
    };
    for (const Case& c : cases) {
        const PictureLayout l =
            LayOutPicture(c.protocol, c.columns, c.rows, c.cellWidth, c.cellHeight, c.limit);
        EXPECT_EQ(l.Left, c.expected.Left) << c.label;
        EXPECT_EQ(l.Top, c.expected.Top) << c.label;
        EXPECT_EQ(l.CellsAcross, c.expected.CellsAcross) << c.label;
        EXPECT_EQ(l.CellsDown, c.expected.CellsDown) << c.label;
        EXPECT_EQ(l.PixelWidth, c.expected.PixelWidth) << c.label;
        EXPECT_EQ(l.PixelHeight, c.expected.PixelHeight) << c.label;
        EXPECT_LE(l.Left + l.CellsAcross, c.columns) << c.label;
        EXPECT_LE(l.Top + l.CellsDown, c.rows) << c.label;
        if (l.CellsAcross > 0) {
            const double aspect =
                double(l.CellsAcross * c.cellWidth) / (l.CellsDown * c.cellHeight);
            EXPECT_NEAR(aspect, 4.0 / 3.0, 0.05) << c.label;
        }
    }
}

TEST(GraphicsView, ShrinkingKeepsEveryThinLine) {
    const platform::GraphicsFrame f = ThinLines();
    const int w = 132, h = 100;
    const std::vector<uint8_t> out = ScaleKeepingLines(f, w, h);
    ASSERT_EQ(out.size(), size_t{w} * h * 4);
    const auto at = [&](int x, int y) {
        const uint8_t* p = &out[(size_t(y) * w + x) * 4];
        return platform::Rgb{p[0], p[1], p[2]};
    };
    const platform::Rgb grey{170, 170, 170}, green{0, 170, 0}, cyan{0, 170, 170}, black{};
    const int lineRow = 237 * h / 480, lineColumn = 333 * w / 640;
    for (int x = 0; x < w; ++x) {
        // Where the lines cross, the brighter grey is kept.
        EXPECT_EQ(at(x, lineRow), grey) << x;
        if (x != lineColumn) {
            EXPECT_EQ(at(x, lineRow + 1), black) << x;
        }
    }
    for (int y = 16 * h / 480 + 1; y < h; ++y)
        if (y != lineRow) {
            EXPECT_EQ(at(lineColumn, y), green) << y;
        }
    // The lone pixel lands in row 97 or 98 by rounding; one of them has it.
    EXPECT_TRUE(at(5 * w / 640, 97) == cyan || at(5 * w / 640, 98) == cyan);
    // Bad sizes give nothing rather than reading past the frame.
    EXPECT_TRUE(ScaleKeepingLines(f, 0, 10).empty());
    platform::GraphicsFrame shortFrame = f;
    shortFrame.Pixels.resize(100);
    EXPECT_TRUE(ScaleKeepingLines(shortFrame, 10, 10).empty());
}

// Cells of the rendered symbol rows: the braille dots of each character.
std::vector<std::vector<int>> BrailleDots(const std::string& text, int rows) {
    std::vector<std::vector<int>> cells(static_cast<size_t>(rows));
    int row = -1;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1B) {
            // CSI ... final byte; a "H" starts a new picture row.
            size_t j = i + 2;
            while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
            if (j < text.size() && text[j] == 'H') ++row;
            i = j + 1;
            continue;
        }
        char32_t cp = c;
        int length = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            length = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            length = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            length = 2;
        }
        for (int k = 1; k < length && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (row < 0 || row >= rows) continue;
        if (cp >= 0x2800 && cp <= 0x28FF)
            cells[size_t(row)].push_back(int(cp - 0x2800));
        else if (cp == U' ')
            cells[size_t(row)].push_back(0);
        else
            cells[size_t(row)].push_back(-1);
    }
    return cells;
}

TEST(GraphicsView, SymbolModeKeepsAOnePixelLineVisible) {
    const platform::GraphicsFrame f = ThinLines();
    GraphicsView view(GraphicsProtocol::Symbols, nullptr);
    const PictureLayout layout = LayOutPicture(GraphicsProtocol::Symbols, 80, 25, 8, 16);
    const std::string text = view.Render(f, layout);
    const auto cells = BrailleDots(text, layout.CellsDown);
    // Lit dots in their own colour on black, never as holes in an inverted
    // cell: green (32) and grey (37) foregrounds, no reverse video.
    EXPECT_NE(text.find("\x1b[32"), std::string::npos);
    EXPECT_NE(text.find("\x1b[37"), std::string::npos);
    EXPECT_EQ(text.find("\x1b[7m"), std::string::npos);
    // The horizontal line falls on dot row 237 * 100 / 480 = 49: cell row
    // 12, dots of the second row of the cell (braille dots 2 and 5).
    const int dotRow = 237 * layout.CellsDown * 4 / 480;
    ASSERT_EQ(dotRow / 4, 12);
    ASSERT_EQ(cells[12].size(), size_t(layout.CellsAcross));
    // Braille bits: dots 1-3 are bits 0-2 (left column), 4-6 bits 3-5
    // (right), 7 and 8 bits 6 and 7 (the bottom row).
    const int r = dotRow % 4;
    const int lineDots = r < 3 ? (1 << r) | (1 << (3 + r)) : 0xC0;
    const int dotColumn = 333 * layout.CellsAcross * 2 / 640;
    for (int column = 0; column < layout.CellsAcross; ++column) {
        const int dots = cells[12][size_t(column)];
        // One dot thick: nothing but the line's dot row, except where the
        // vertical line crosses.
        if (column == dotColumn / 2) {
            EXPECT_EQ(dots & lineDots, lineDots) << column;
        } else {
            EXPECT_EQ(dots, lineDots) << column;
        }
    }
    // The vertical line shows on every cell row below the title.
    for (int row = 1; row < layout.CellsDown; ++row) {
        ASSERT_GT(cells[size_t(row)].size(), size_t(dotColumn / 2)) << row;
        EXPECT_NE(cells[size_t(row)][size_t(dotColumn / 2)], 0) << row;
    }
    // The lone pixel is there too.
    const int pixelRow = 470 * layout.CellsDown * 4 / 480 / 4;
    EXPECT_NE(cells[size_t(pixelRow)][0], 0);
}

TEST(GraphicsView, SixelStreamDecodesToTheFrame) {
    platform::GraphicsFrame f = ThinLines();
    for (int i = 0; i < 16; ++i) Plot(f, 100 + i, 100, uint8_t(i));
    GraphicsView view(GraphicsProtocol::Sixel, nullptr);
    const PictureLayout layout = LayOutPicture(GraphicsProtocol::Sixel, 80, 31, 8, 16);
    ASSERT_EQ(layout.PixelWidth, 640);
    ASSERT_EQ(layout.PixelHeight, 480);
    const std::string text = view.Render(f, layout);
    const size_t begin = text.find("\x1bP");
    ASSERT_NE(begin, std::string::npos);
    const size_t end = text.find("\x1b\\", begin);
    ASSERT_NE(end, std::string::npos);
    picture_io::RgbImage image;
    ASSERT_TRUE(
        picture_io::DecodeSixel(text.substr(begin, end + 2 - begin), ::testing::TempDir(), image));
    ASSERT_EQ(image.width, 640);
    ASSERT_GE(image.height, 480);
    // Sixel colours come from a fixed 256-colour palette in whole percents
    // (170 comes back as 166 or 173): each pixel must be nearest to its own
    // adapter colour.
    const auto nearest = [&](const platform::Rgb& c) {
        int best = 0, bestDistance = 1 << 30;
        for (int i = 0; i < 16; ++i) {
            const platform::Rgb& p = f.Palette[i];
            const int d =
                (c.R - p.R) * (c.R - p.R) + (c.G - p.G) * (c.G - p.G) + (c.B - p.B) * (c.B - p.B);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    };
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (nearest(image.At(x, y)) != f.Pixels[size_t(y) * 640 + x]) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// A kitty image is a PNG in chunks of at most 4096 base64 bytes, the keys
// in the first, every chunk but the last saying more follows; it decodes
// to the frame, at full size and shrunk to the cells' pixels.
TEST(GraphicsView, KittyImageIsAChunkedPngOfTheFrame) {
    platform::GraphicsFrame f = ThinLines();
    for (int i = 0; i < 16; ++i) Plot(f, 100 + i, 100, uint8_t(i));
    // Pixels that do not compress, so the image takes several chunks.
    uint32_t noise = 7;
    for (int y = 300; y < 400; ++y)
        for (int x = 400; x < 500; ++x)
            Plot(f, x, y, uint8_t((noise = noise * 1103515245 + 12345) >> 28));
    struct Case {
        const char* Name;
        int Columns, Rows;
        size_t Chunks;  // at least
    };
    for (const Case& c : {Case{"full size", 80, 31, 2}, Case{"shrunk", 50, 20, 1}}) {
        GraphicsView view(GraphicsProtocol::Kitty, nullptr);
        const PictureLayout layout =
            LayOutPicture(GraphicsProtocol::Kitty, c.Columns, c.Rows, 8, 16);
        const std::string text = view.Render(f, layout);
        const std::string place =
            "\x1b[" + std::to_string(layout.Top + 1) + ";" + std::to_string(layout.Left + 1) + "H";
        ASSERT_EQ(text.substr(0, place.size()), place) << c.Name;
        std::vector<std::string> chunks;
        for (size_t at = text.find("\x1b_G"); at != std::string::npos;
             at = text.find("\x1b_G", at + 1)) {
            const size_t end = text.find("\x1b\\", at);
            ASSERT_NE(end, std::string::npos) << c.Name;
            chunks.push_back(text.substr(at + 3, end - at - 3));
        }
        ASSERT_GE(chunks.size(), c.Chunks) << c.Name;
        const std::string keys = "a=T,f=100,c=" + std::to_string(layout.CellsAcross) +
                                 ",r=" + std::to_string(layout.CellsDown) + ",m=";
        EXPECT_EQ(chunks[0].substr(0, keys.size()), keys) << c.Name;
        for (size_t i = 0; i < chunks.size(); ++i) {
            const size_t semi = chunks[i].find(';');
            const std::string more = i + 1 < chunks.size() ? "m=1" : "m=0";
            EXPECT_EQ(chunks[i].substr(semi - 3, 3), more) << c.Name << " " << i;
            const size_t payload = chunks[i].size() - semi - 1;
            EXPECT_LE(payload, 4096u) << c.Name << " " << i;
            if (i + 1 < chunks.size()) {
                EXPECT_EQ(payload, 4096u) << c.Name << " " << i;
            }
        }
        EXPECT_EQ(text.substr(text.size() - 4), "\x1b[0m") << c.Name;
        picture_io::RgbImage image;
        ASSERT_TRUE(picture_io::DecodeKitty(text, image)) << c.Name;
        ASSERT_EQ(image.width, layout.PixelWidth) << c.Name;
        ASSERT_EQ(image.height, layout.PixelHeight) << c.Name;
        const std::vector<uint8_t> scaled =
            ScaleKeepingLines(f, layout.PixelWidth, layout.PixelHeight);
        int wrong = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = &scaled[(size_t(y) * image.width + x) * 4];
                if (!(image.At(x, y) == platform::Rgb{p[0], p[1], p[2]})) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.Name;
    }
}

// The braille text as chafa's canvas printed the same cells in the
// terminal's 16 colours, which is how it was drawn before: the reference.
std::string ChafaBraille(const platform::GraphicsFrame& frame, const PictureLayout& layout) {
    const std::vector<BrailleCell> cells =
        BrailleCells(frame, layout.CellsAcross, layout.CellsDown);
    const auto packed = [](const platform::Rgb& c) {
        return static_cast<gint>(uint32_t{c.R} << 16 | uint32_t{c.G} << 8 | c.B);
    };
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_SPACE);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, layout.CellsAcross, layout.CellsDown);
    chafa_canvas_config_set_cell_geometry(config, 8, 8);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_canvas_config_set_work_factor(config, 0.0f);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    const uint8_t black[4] = {0, 0, 0, 0xFF};
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, black, 1, 1, 4);
    for (int row = 0; row < layout.CellsDown; ++row)
        for (int column = 0; column < layout.CellsAcross; ++column) {
            const BrailleCell& cell = cells[size_t(row) * layout.CellsAcross + column];
            chafa_canvas_set_char_at(canvas, column, row, static_cast<gunichar>(cell.Character));
            chafa_canvas_set_colors_at(canvas, column, row, packed(cell.Foreground),
                                       packed(frame.Palette[0]));
        }
    ChafaTermDb* db = chafa_term_db_get_default();
    ChafaTermInfo* term = chafa_term_db_get_fallback_info(db);
    GString* printed = chafa_canvas_print(canvas, term);
    const std::string_view text(printed->str, printed->len);
    std::string out;
    size_t start = 0;
    for (int row = 0; row < layout.CellsDown; ++row) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out += "\x1b[" + std::to_string(layout.Top + row + 1) + ";" +
               std::to_string(layout.Left + 1) + "H";
        out.append(text.substr(start, end - start));
        start = end + 1;
    }
    g_string_free(printed, TRUE);
    chafa_term_info_unref(term);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
    return out + "\x1b[0m";
}

// The braille picture is byte for byte what chafa made of the same cells,
// for the adapter's colours on its black background and on another.
TEST(GraphicsView, BrailleIsWhatChafaPrintedForTheAdaptersColours) {
    platform::GraphicsFrame colours = ThinLines();
    for (int i = 0; i < 16; ++i)
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 30; ++x) Plot(colours, 20 + i * 38 + x, 100 + y, uint8_t(i));
    platform::GraphicsFrame onBlue = colours;
    std::swap(onBlue.Palette[0], onBlue.Palette[1]);
    struct Case {
        const char* Name;
        const platform::GraphicsFrame& Frame;
        int Columns, Rows;
    };
    const Case cases[] = {
        {"80x25", colours, 80, 25},
        {"200x60", colours, 200, 60},
        {"on blue", onBlue, 80, 25},
    };
    for (const Case& c : cases) {
        GraphicsView view(GraphicsProtocol::Symbols, nullptr);
        const PictureLayout layout =
            LayOutPicture(GraphicsProtocol::Symbols, c.Columns, c.Rows, 8, 16);
        EXPECT_EQ(view.Render(c.Frame, layout), ChafaBraille(c.Frame, layout)) << c.Name;
    }
    // The adapter's colours as the text screen's: PC blue is the terminal's
    // blue, brown its yellow, the bright ones 8 up; others the nearest.
    EXPECT_EQ(TerminalColourOf({0, 0, 170}), 4);
    EXPECT_EQ(TerminalColourOf({170, 85, 0}), 3);
    EXPECT_EQ(TerminalColourOf({255, 255, 85}), 11);
    EXPECT_EQ(TerminalColourOf({200, 30, 20}), 1);
}

}  // namespace
}  // namespace host
