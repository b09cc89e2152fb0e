#include "host/terminal/graphics_view.h"

#include <chafa.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "host/terminal/braille.h"

namespace host {
namespace {

// chafa's canvas works on 8 x 8 pixels a cell.
constexpr int kChafaCellPixels = 8;

// 0xRRGGBB as chafa takes a cell colour (an alpha byte would make it
// transparent); chafa maps it to the nearest of the terminal's colours.
gint Packed(const platform::Rgb& c) {
    return static_cast<gint>(uint32_t{c.R} << 16 | uint32_t{c.G} << 8 | c.B);
}

// Puts the braille character of every cell into the canvas.  chafa's own
// matching works on 8x8 cell bitmaps that do not line up with the dots; it
// picks inverted patterns and mixed colours, and a thin line can vanish.
// False when the frame cannot be pooled.
bool PlaceBraille(ChafaCanvas* canvas, const platform::GraphicsFrame& frame,
                  const PictureLayout& layout) {
    const std::vector<BrailleCell> cells =
        BrailleCells(frame, layout.CellsAcross, layout.CellsDown);
    if (cells.empty()) return false;
    const gint background = Packed(frame.Palette[0]);
    for (int row = 0; row < layout.CellsDown; ++row)
        for (int column = 0; column < layout.CellsAcross; ++column) {
            const BrailleCell& cell = cells[static_cast<size_t>(row) * layout.CellsAcross + column];
            chafa_canvas_set_char_at(canvas, column, row, static_cast<gunichar>(cell.Character));
            chafa_canvas_set_colors_at(canvas, column, row, Packed(cell.Foreground), background);
        }
    return true;
}

}  // namespace

struct GraphicsView::Chafa {
    ChafaTermInfo* Term = nullptr;
    ChafaSymbolMap* Symbols = nullptr;
    ~Chafa() {
        if (Symbols != nullptr) chafa_symbol_map_unref(Symbols);
        if (Term != nullptr) chafa_term_info_unref(Term);
    }
};

GraphicsView::GraphicsView(GraphicsProtocol protocol, char** envp)
    : ChosenProtocol(protocol == GraphicsProtocol::Auto ? GraphicsProtocol::Symbols : protocol),
      ChafaState(std::make_unique<Chafa>()) {
    ChafaTermDb* db = chafa_term_db_get_default();
    ChafaState->Term = chafa_term_db_detect(db, envp);
    // A protocol asked for by option works even where the database does not
    // know the terminal has it.
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
    if (ChafaState->Term == nullptr) {
        ChafaState->Term = fallback;
    } else if (fallback != nullptr) {
        chafa_term_info_supplement(ChafaState->Term, fallback);
        chafa_term_info_unref(fallback);
    }
    // The braille characters are placed by hand (PlaceBraille); chafa's own
    // symbol matching only costs time, so it gets nothing to choose from.
    ChafaState->Symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(ChafaState->Symbols, CHAFA_SYMBOL_TAG_SPACE);
}

GraphicsView::~GraphicsView() = default;

std::string GraphicsView::Render(const platform::GraphicsFrame& frame,
                                 const PictureLayout& layout) {
    std::string out;
    if (layout.CellsAcross <= 0 || layout.CellsDown <= 0 || frame.Width <= 0 || frame.Height <= 0)
        return out;
    const bool symbols = ChosenProtocol == GraphicsProtocol::Symbols;
    std::vector<uint8_t> pixels;
    if (!symbols) {
        pixels = ScaleKeepingLines(frame, layout.PixelWidth, layout.PixelHeight);
        if (pixels.empty()) return out;
    }

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, layout.CellsAcross, layout.CellsDown);
    chafa_canvas_config_set_cell_geometry(
        config, symbols ? kChafaCellPixels : layout.PixelWidth / layout.CellsAcross,
        symbols ? kChafaCellPixels : layout.PixelHeight / layout.CellsDown);
    chafa_canvas_config_set_pixel_mode(config, symbols ? CHAFA_PIXEL_MODE_SYMBOLS
                                               : ChosenProtocol == GraphicsProtocol::Kitty
                                                   ? CHAFA_PIXEL_MODE_KITTY
                                                   : CHAFA_PIXEL_MODE_SIXELS);
    // Symbols in the terminal's own 16 colours, the ones the text screen
    // uses too.  Sixel in the fixed 256-colour palette: chafa builds an
    // adaptive one from a sample of the pixels, which drops the colour of a
    // thin line altogether.  Kitty in the adapter's exact colours.
    chafa_canvas_config_set_canvas_mode(config, symbols ? CHAFA_CANVAS_MODE_INDEXED_16
                                                : ChosenProtocol == GraphicsProtocol::Sixel
                                                    ? CHAFA_CANVAS_MODE_INDEXED_256
                                                    : CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_symbol_map(config, ChafaState->Symbols);
    chafa_canvas_config_set_work_factor(config, symbols ? 0.0f : 1.0f);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    if (canvas == nullptr) return out;
    if (symbols) {
        // Every cell is set below; chafa only needs a picture drawn before
        // it takes cells, and a single black pixel is the cheapest.
        const uint8_t black[4] = {0, 0, 0, 0xFF};
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, black, 1, 1, 4);
        if (!PlaceBraille(canvas, frame, layout)) {
            chafa_canvas_unref(canvas);
            return out;
        }
    } else {
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(),
                                     layout.PixelWidth, layout.PixelHeight, layout.PixelWidth * 4);
    }
    GString* printed = chafa_canvas_print(canvas, ChafaState->Term);
    chafa_canvas_unref(canvas);
    if (printed == nullptr) return out;

    char position[32];
    const auto moveTo = [&](int row) {
        std::snprintf(position, sizeof position, "\x1b[%d;%dH", layout.Top + row + 1,
                      layout.Left + 1);
        out += position;
    };
    const std::string_view text(printed->str, printed->len);
    if (symbols) {
        // chafa separates the rows with newlines; each row is placed itself,
        // so the picture can stand anywhere.
        int row = 0;
        size_t start = 0;
        while (start <= text.size() && row < layout.CellsDown) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            moveTo(row++);
            out.append(text.substr(start, end - start));
            start = end + 1;
        }
    } else {
        moveTo(0);
        out.append(text);
    }
    out += "\x1b[0m";
    g_string_free(printed, TRUE);
    return out;
}

}  // namespace host
