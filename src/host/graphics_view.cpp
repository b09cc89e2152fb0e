#include "host/graphics_view.h"

#include <chafa.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

struct ProtocolName {
    GraphicsProtocol protocol;
    const char* name;
};
constexpr ProtocolName kProtocolNames[] = {
    {GraphicsProtocol::Auto, "auto"},
    {GraphicsProtocol::Kitty, "kitty"},
    {GraphicsProtocol::Sixel, "sixel"},
    {GraphicsProtocol::Symbols, "symbols"},
};

// Braille gives each cell 2 x 4 dots, and a dot is small: a one-pixel line
// stays a thin row of dots.  Sextants (2 x 3) and blocks (2 x 2 quadrants)
// fill a third or half of the cell per lit pixel, so a thin line comes out
// as a bar a third to half a cell thick, and with fewer rows of resolution.
constexpr int kDotsAcross = 2;
constexpr int kDotsDown = 4;
// chafa's canvas works on 8 x 8 pixels a cell.
constexpr int kAdapterWidth = 640;
constexpr int kAdapterHeight = 480;
constexpr int kChafaCellPixels = 8;

const char* EnvValue(char** envp, const char* name) {
    if (envp == nullptr) return nullptr;
    const size_t length = std::strlen(name);
    for (char** entry = envp; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    return nullptr;
}

int Luminance(const platform::Rgb& c) {
    return 299 * c.R + 587 * c.G + 114 * c.B;
}

// Source ranges [first, last) of each output column or row; never empty.
std::vector<std::pair<int, int>> SourceRanges(int source, int output) {
    std::vector<std::pair<int, int>> ranges(static_cast<size_t>(output));
    for (int o = 0; o < output; ++o) {
        int first = static_cast<int>(static_cast<int64_t>(o) * source / output);
        int last = static_cast<int>(static_cast<int64_t>(o + 1) * source / output);
        first = std::min(first, source - 1);
        last = std::clamp(last, first + 1, source);
        ranges[static_cast<size_t>(o)] = {first, last};
    }
    return ranges;
}

// 0xRRGGBB as chafa takes a cell colour (an alpha byte would make it
// transparent); chafa maps it to the nearest of the terminal's colours.
gint Packed(const platform::Rgb& c) {
    return static_cast<gint>(uint32_t{c.R} << 16 | uint32_t{c.G} << 8 | c.B);
}

// Braille bit of the dot in column dx (0, 1) and row dy (0 to 3) of a cell.
constexpr uint8_t kBrailleBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Puts the braille character of every cell into the canvas: the pooled
// dot grid decides which dots are lit (anything but the background
// colour), the brightest colour of the cell is its foreground.  chafa's
// own matching works on 8x8 cell bitmaps that do not line up with the
// dots; it picks inverted patterns and mixed colours, and a thin line can
// vanish.  False when the frame cannot be pooled.
bool PlaceBraille(ChafaCanvas* canvas, const platform::GraphicsFrame& frame,
                  const PictureLayout& layout) {
    const int dotsX = layout.cellsAcross * kDotsAcross, dotsY = layout.cellsDown * kDotsDown;
    const std::vector<uint8_t> dots = ScaleKeepingLines(frame, dotsX, dotsY);
    if (dots.empty()) return false;
    const platform::Rgb background = frame.Palette[0];
    for (int row = 0; row < layout.cellsDown; ++row)
        for (int column = 0; column < layout.cellsAcross; ++column) {
            uint8_t bits = 0;
            platform::Rgb fg = background;
            int brightest = -1;
            for (int dy = 0; dy < kDotsDown; ++dy)
                for (int dx = 0; dx < kDotsAcross; ++dx) {
                    const uint8_t* p =
                        dots.data() + (static_cast<size_t>(row * kDotsDown + dy) * dotsX +
                                       column * kDotsAcross + dx) *
                                          4;
                    const platform::Rgb c{p[0], p[1], p[2]};
                    if (c == background) continue;
                    bits |= kBrailleBit[dy][dx];
                    if (Luminance(c) > brightest) {
                        brightest = Luminance(c);
                        fg = c;
                    }
                }
            chafa_canvas_set_char_at(canvas, column, row, 0x2800 + bits);
            chafa_canvas_set_colors_at(canvas, column, row, Packed(fg), Packed(background));
        }
    return true;
}

}  // namespace

bool ParseGraphicsProtocol(std::string_view text, GraphicsProtocol& protocol) {
    for (const ProtocolName& entry : kProtocolNames)
        if (text == entry.name) {
            protocol = entry.protocol;
            return true;
        }
    return false;
}

const char* GraphicsProtocolName(GraphicsProtocol protocol) {
    for (const ProtocolName& entry : kProtocolNames)
        if (entry.protocol == protocol) return entry.name;
    return "?";
}

GraphicsProtocol ChooseGraphicsProtocol(GraphicsProtocol requested, char** envp,
                                        const std::function<bool()>& answersSixel) {
    if (requested != GraphicsProtocol::Auto) return requested;
    const char* tmux = EnvValue(envp, "TMUX");
    if (tmux != nullptr && *tmux != '\0') return GraphicsProtocol::Symbols;
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
    GraphicsProtocol chosen = GraphicsProtocol::Symbols;
    if (info != nullptr) {
        if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
            chosen = GraphicsProtocol::Kitty;
        else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
            chosen = GraphicsProtocol::Sixel;
        chafa_term_info_unref(info);
    }
    if (chosen == GraphicsProtocol::Symbols && answersSixel && answersSixel())
        chosen = GraphicsProtocol::Sixel;
    return chosen;
}

bool TerminalReportsSixel(int in, int out, int timeoutMs) {
    if (!WriteAll(out, "\x1b[c")) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string answer;
    // Byte by byte, so that nothing after the answer (a key) is taken.
    while (answer.size() < 128) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds{in, POLLIN, 0};
        const int ready = poll(&fds, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char byte = 0;
        const ssize_t got = read(in, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer += byte;
        if (byte == 'c' && answer.find("\x1b[?") != std::string::npos) break;
    }
    const size_t start = answer.find("\x1b[?");
    if (start == std::string::npos || answer.back() != 'c') return false;
    int value = 0;
    bool any = false;
    for (size_t i = start + 3; i < answer.size(); ++i) {
        const char c = answer[i];
        if (c >= '0' && c <= '9') {
            value = std::min(value * 10 + (c - '0'), 100000);
            any = true;
        } else {
            if (any && value == 4) return true;
            value = 0;
            any = false;
        }
    }
    return false;
}

PictureLayout LayOutPicture(GraphicsProtocol protocol, int columns, int rows, int cellWidth,
                            int cellHeight) {
    PictureLayout layout;
    const bool symbols = protocol != GraphicsProtocol::Kitty && protocol != GraphicsProtocol::Sixel;
    const int usableRows = symbols ? rows : rows - 1;
    if (columns <= 0 || usableRows <= 0 || cellWidth <= 0 || cellHeight <= 0) return layout;
    // Widest picture whose height (3/4 of its width, in pixels) fits.
    int across = std::min<int64_t>(columns, int64_t{usableRows} * cellHeight * 4 / (3 * cellWidth));
    int down = static_cast<int>((int64_t{across} * cellWidth * 3 + 2 * cellHeight) /
                                (4 * int64_t{cellHeight}));
    down = std::clamp(down, 1, usableRows);
    across = std::max(across, 1);
    layout.cellsAcross = across;
    layout.cellsDown = down;
    layout.left = (columns - across) / 2;
    layout.top = (usableRows - down) / 2;
    if (symbols) {
        layout.pixelWidth = across * kChafaCellPixels;
        layout.pixelHeight = down * kChafaCellPixels;
    } else {
        layout.pixelWidth = across * cellWidth;
        layout.pixelHeight = down * cellHeight;
        // A kitty terminal scales the image to the cells itself: anything
        // beyond the adapter's 640x480 would only make the stream (base64
        // RGBA) longer and slower.
        if (protocol == GraphicsProtocol::Kitty) {
            if (layout.pixelWidth > kAdapterWidth)
                layout.pixelWidth = across * std::max(1, kAdapterWidth / across);
            if (layout.pixelHeight > kAdapterHeight)
                layout.pixelHeight = down * std::max(1, kAdapterHeight / down);
        }
    }
    return layout;
}

std::vector<uint8_t> ScaleKeepingLines(const platform::GraphicsFrame& frame, int width,
                                       int height) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || frame.Width <= 0 || frame.Height <= 0 ||
        frame.Pixels.size() < static_cast<size_t>(frame.Width) * frame.Height)
        return out;
    // Brightness rank of each palette index, the background black lowest.
    std::array<int, 16> rank{};
    for (int i = 0; i < 16; ++i) rank[i] = Luminance(frame.Palette[i]) * 16 + i;
    const auto columns = SourceRanges(frame.Width, width);
    const auto rows = SourceRanges(frame.Height, height);
    out.resize(static_cast<size_t>(width) * height * 4);
    uint8_t* dst = out.data();
    std::vector<uint8_t> best(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(best.begin(), best.end(), uint8_t{0xFF});
        for (int sy = rows[y].first; sy < rows[y].second; ++sy) {
            const uint8_t* line = frame.Pixels.data() + static_cast<size_t>(sy) * frame.Width;
            for (int x = 0; x < width; ++x) {
                uint8_t& b = best[static_cast<size_t>(x)];
                for (int sx = columns[x].first; sx < columns[x].second; ++sx) {
                    const uint8_t index = line[sx] & 0x0F;
                    if (b == 0xFF || rank[index] > rank[b]) b = index;
                }
            }
        }
        for (int x = 0; x < width; ++x) {
            const platform::Rgb& c = frame.Palette[best[static_cast<size_t>(x)]];
            *dst++ = c.R;
            *dst++ = c.G;
            *dst++ = c.B;
            *dst++ = 0xFF;
        }
    }
    return out;
}

struct GraphicsView::Chafa {
    ChafaTermInfo* term = nullptr;
    ChafaSymbolMap* symbols = nullptr;
    ~Chafa() {
        if (symbols != nullptr) chafa_symbol_map_unref(symbols);
        if (term != nullptr) chafa_term_info_unref(term);
    }
};

GraphicsView::GraphicsView(GraphicsProtocol protocol, char** envp)
    : protocol_(protocol == GraphicsProtocol::Auto ? GraphicsProtocol::Symbols : protocol),
      chafa_(std::make_unique<Chafa>()) {
    ChafaTermDb* db = chafa_term_db_get_default();
    chafa_->term = chafa_term_db_detect(db, envp);
    // A protocol asked for by option works even where the database does not
    // know the terminal has it.
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
    if (chafa_->term == nullptr) {
        chafa_->term = fallback;
    } else if (fallback != nullptr) {
        chafa_term_info_supplement(chafa_->term, fallback);
        chafa_term_info_unref(fallback);
    }
    // The braille characters are placed by hand (PlaceBraille); chafa's own
    // symbol matching only costs time, so it gets nothing to choose from.
    chafa_->symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(chafa_->symbols, CHAFA_SYMBOL_TAG_SPACE);
}

GraphicsView::~GraphicsView() = default;

std::string GraphicsView::Render(const platform::GraphicsFrame& frame,
                                 const PictureLayout& layout) {
    std::string out;
    if (layout.cellsAcross <= 0 || layout.cellsDown <= 0 || frame.Width <= 0 || frame.Height <= 0)
        return out;
    const bool symbols = protocol_ == GraphicsProtocol::Symbols;
    std::vector<uint8_t> pixels;
    if (!symbols) {
        pixels = ScaleKeepingLines(frame, layout.pixelWidth, layout.pixelHeight);
        if (pixels.empty()) return out;
    }

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, layout.cellsAcross, layout.cellsDown);
    chafa_canvas_config_set_cell_geometry(
        config, symbols ? kChafaCellPixels : layout.pixelWidth / layout.cellsAcross,
        symbols ? kChafaCellPixels : layout.pixelHeight / layout.cellsDown);
    chafa_canvas_config_set_pixel_mode(config, symbols ? CHAFA_PIXEL_MODE_SYMBOLS
                                               : protocol_ == GraphicsProtocol::Kitty
                                                   ? CHAFA_PIXEL_MODE_KITTY
                                                   : CHAFA_PIXEL_MODE_SIXELS);
    // Symbols in the terminal's own 16 colours, the ones the text screen
    // uses too.  Sixel in the fixed 256-colour palette: chafa builds an
    // adaptive one from a sample of the pixels, which drops the colour of a
    // thin line altogether.  Kitty in the adapter's exact colours.
    chafa_canvas_config_set_canvas_mode(config, symbols ? CHAFA_CANVAS_MODE_INDEXED_16
                                                : protocol_ == GraphicsProtocol::Sixel
                                                    ? CHAFA_CANVAS_MODE_INDEXED_256
                                                    : CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_symbol_map(config, chafa_->symbols);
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
                                     layout.pixelWidth, layout.pixelHeight, layout.pixelWidth * 4);
    }
    GString* printed = chafa_canvas_print(canvas, chafa_->term);
    chafa_canvas_unref(canvas);
    if (printed == nullptr) return out;

    char position[32];
    const auto moveTo = [&](int row) {
        std::snprintf(position, sizeof position, "\x1b[%d;%dH", layout.top + row + 1,
                      layout.left + 1);
        out += position;
    };
    const std::string_view text(printed->str, printed->len);
    if (symbols) {
        // chafa separates the rows with newlines; each row is placed itself,
        // so the picture can stand anywhere.
        int row = 0;
        size_t start = 0;
        while (start <= text.size() && row < layout.cellsDown) {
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

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

void CellPixelSize(int fd, int columns, int rows, int& width, int& height) {
    width = 8;
    height = 16;
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_xpixel == 0 || size.ws_ypixel == 0) return;
    const int across = size.ws_col > 0 ? size.ws_col : columns;
    const int down = size.ws_row > 0 ? size.ws_row : rows;
    if (across <= 0 || down <= 0) return;
    const int w = size.ws_xpixel / across, h = size.ws_ypixel / down;
    if (w > 0 && h > 0) {
        width = w;
        height = h;
    }
}

TerminalPicture::TerminalPicture(GraphicsProtocol requested, char** envp,
                                 const std::function<bool()>& answersSixel)
    : view_(ChooseGraphicsProtocol(requested, envp, answersSixel), envp) {}

bool TerminalPicture::Show(const platform::GraphicsFrame& frame, int fd, int columns, int rows) {
    showing_ = true;
    if (shown_ && columns == columns_ && rows == rows_ && frame.Width == frame_.Width &&
        frame.Height == frame_.Height && frame.Pixels == frame_.Pixels &&
        frame.Palette == frame_.Palette)
        return false;
    int cellWidth = 8, cellHeight = 16;
    CellPixelSize(fd, columns, rows, cellWidth, cellHeight);
    const PictureLayout layout =
        LayOutPicture(view_.Protocol(), columns, rows, cellWidth, cellHeight);
    std::string bytes;
    // A kitty image stays until it is deleted; the new one replaces it.
    if (view_.Protocol() == GraphicsProtocol::Kitty && shown_) bytes += "\x1b_Ga=d\x1b\\";
    bytes += view_.Render(frame, layout);
    WriteAll(fd, bytes);
    frame_ = frame;
    columns_ = columns;
    rows_ = rows;
    shown_ = true;
    return true;
}

void TerminalPicture::Hide(int fd) {
    if (showing_ && view_.Protocol() == GraphicsProtocol::Kitty) WriteAll(fd, "\x1b_Ga=d\x1b\\");
    showing_ = false;
    shown_ = false;
}

}  // namespace host
