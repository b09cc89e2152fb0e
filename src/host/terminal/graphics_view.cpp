#include "host/terminal/graphics_view.h"

#include <chafa.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/terminal/braille.h"
#include "picture/png_file.h"

namespace host {
namespace {

// The kitty graphics protocol takes at most 4096 bytes of base64 in one
// escape sequence.
constexpr size_t kKittyChunk = 4096;

// `frame` at `layout` as a kitty image: a PNG of the scaled palette
// indices, 4 bits a pixel with the frame's 16 colours (a few kilobytes for
// a chart, where raw RGBA took 1.6 MB), sent in chunks.  Empty when it
// cannot be encoded.
std::string KittyImage(const platform::GraphicsFrame& frame, const PictureLayout& layout) {
    std::string out;
    const std::vector<uint8_t> indices =
        ScaleIndicesKeepingLines(frame, layout.PixelWidth, layout.PixelHeight);
    if (indices.empty()) return out;
    picture::PngImage image;
    image.Width = layout.PixelWidth;
    image.Height = layout.PixelHeight;
    image.Kind = picture::PngKind::Palette;
    image.BitDepth = 4;
    for (const platform::Rgb& c : frame.Palette) image.Colours.push_back({c.R, c.G, c.B});
    const auto rows = [&](int y, uint8_t* row) {
        std::memcpy(row, indices.data() + static_cast<size_t>(y) * image.Width,
                    static_cast<size_t>(image.Width));
    };
    std::vector<uint8_t> png;
    if (!picture::EncodePng(image, rows, png)) return out;
    gchar* encoded = g_base64_encode(png.data(), png.size());
    const std::string_view base64(encoded);
    char keys[64];
    std::snprintf(keys, sizeof keys, "a=T,f=100,c=%d,r=%d,", layout.CellsAcross, layout.CellsDown);
    out.reserve(base64.size() + (base64.size() / kKittyChunk + 1) * 16 + sizeof keys);
    for (size_t at = 0; at < base64.size(); at += kKittyChunk) {
        const bool last = at + kKittyChunk >= base64.size();
        out += "\x1b_G";
        if (at == 0) out += keys;
        out += last ? "m=0;" : "m=1;";
        out.append(base64.substr(at, kKittyChunk));
        out += "\x1b\\";
    }
    g_free(encoded);
    return out;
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
    // Sixels need no symbols; chafa's symbol matching would only cost time,
    // so it gets nothing to choose from.
    ChafaState->Symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(ChafaState->Symbols, CHAFA_SYMBOL_TAG_SPACE);
}

GraphicsView::~GraphicsView() = default;

std::string GraphicsView::Render(const platform::GraphicsFrame& frame,
                                 const PictureLayout& layout) {
    std::string out;
    if (layout.CellsAcross <= 0 || layout.CellsDown <= 0 || frame.Width <= 0 || frame.Height <= 0)
        return out;
    char position[32];
    std::snprintf(position, sizeof position, "\x1b[%d;%dH", layout.Top + 1, layout.Left + 1);
    if (ChosenProtocol == GraphicsProtocol::Symbols) {
        const std::vector<BrailleCell> cells =
            BrailleCells(frame, layout.CellsAcross, layout.CellsDown);
        if (cells.empty()) return out;
        out = BrailleText(cells, layout, frame.Palette[0]);
    } else if (ChosenProtocol == GraphicsProtocol::Kitty) {
        const std::string image = KittyImage(frame, layout);
        if (image.empty()) return out;
        out = position + image;
    } else {
        const std::string image = Sixel(frame, layout);
        if (image.empty()) return out;
        out = position + image;
    }
    out += "\x1b[0m";
    return out;
}

std::string GraphicsView::Sixel(const platform::GraphicsFrame& frame, const PictureLayout& layout) {
    std::string out;
    const std::vector<uint8_t> pixels =
        ScaleKeepingLines(frame, layout.PixelWidth, layout.PixelHeight);
    if (pixels.empty()) return out;
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, layout.CellsAcross, layout.CellsDown);
    chafa_canvas_config_set_cell_geometry(config, layout.PixelWidth / layout.CellsAcross,
                                          layout.PixelHeight / layout.CellsDown);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
    // The fixed 256-colour palette: chafa builds an adaptive one from a
    // sample of the pixels, which drops the colour of a thin line
    // altogether.
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_256);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_symbol_map(config, ChafaState->Symbols);
    chafa_canvas_config_set_work_factor(config, 1.0f);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    if (canvas == nullptr) return out;
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(),
                                 layout.PixelWidth, layout.PixelHeight, layout.PixelWidth * 4);
    GString* printed = chafa_canvas_print(canvas, ChafaState->Term);
    chafa_canvas_unref(canvas);
    if (printed == nullptr) return out;
    out.assign(printed->str, printed->len);
    g_string_free(printed, TRUE);
    return out;
}

}  // namespace host
