#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kVideoFirst = 0xA0000;
constexpr uint32_t kVideoLast = 0xBFFFF;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kDefaultAttr = 0x07;

// Code page 437 as the display shows it: the control codes as their symbols.
constexpr char32_t kCp437[256] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

Machine* g_current = nullptr;

bool IsTextModeNumber(uint8_t mode) {
    return mode <= 3 || mode == 7;
}

}  // namespace

// The built-in BIOS and DOS services.  They work on the machine's memory and
// BIOS data area exactly as the libraries read them back.
struct MachineInternals {
    static uint16_t CursorWord(const Machine& m, int page) {
        return m.ReadWord(kBiosDataSegment,
                          static_cast<uint16_t>(bda::kCursorPos + 2 * (page & 7)));
    }
    static void SetCursorWord(Machine& m, int page, int row, int column) {
        m.WriteWord(kBiosDataSegment, static_cast<uint16_t>(bda::kCursorPos + 2 * (page & 7)),
                    static_cast<uint16_t>((row << 8) | (column & 0xFF)));
        m.TouchVideo();
    }
    static uint32_t CellAddress(const Machine& m, int page, int row, int column) {
        uint32_t base = Machine::Linear(m.TextSegment(), 0);
        return base + static_cast<uint32_t>((page & 7) * kTextPageBytes +
                                            (row * m.Columns() + column) * 2);
    }

    // Rows and columns of the text screen, for clipping.
    static int LastRow(const Machine& m) { return m.Rows() - 1; }
    static int LastColumn(const Machine& m) { return m.Columns() - 1; }

    static void SetMode(Machine& m, uint8_t al) {
        const bool keep = (al & 0x80) != 0;
        const uint8_t mode = al & 0x7F;
        m.WriteByte(kBiosDataSegment, bda::kVideoMode, mode);
        const uint16_t columns = (mode <= 1) ? 40 : 80;
        m.WriteWord(kBiosDataSegment, bda::kColumns, columns);
        m.WriteWord(kBiosDataSegment, bda::kPageSize, mode <= 1 ? 2048 : 4096);
        m.WriteWord(kBiosDataSegment, bda::kPageStart, 0);
        m.WriteByte(kBiosDataSegment, bda::kActivePage, 0);
        m.WriteByte(kBiosDataSegment, bda::kRowsMinusOne, mode >= 0x11 && mode <= 0x12 ? 29 : 24);
        m.WriteWord(kBiosDataSegment, bda::kCharHeight, 16);
        m.WriteWord(kBiosDataSegment, bda::kCursorShape, 0x0607);
        for (int page = 0; page < 8; ++page) SetCursorWord(m, page, 0, 0);
        if (!keep && IsTextModeNumber(mode)) {
            const uint32_t base =
                Machine::Linear(mode == 7 ? kMonoTextSegment : kColourTextSegment, 0);
            for (uint32_t i = 0; i < 8 * kTextPageBytes; i += 2) {
                m.WriteLinear(base + i, kBlank);
                m.WriteLinear(base + i + 1, kDefaultAttr);
            }
        }
        m.TouchVideo();
    }

    // Scrolls the rectangle (clipped to the screen) up or down; 0 lines, or
    // more lines than the rectangle has, blanks it.
    static void Scroll(Machine& m, CpuRegisters& r, bool up) {
        if (!m.IsTextMode()) return;
        int top = r.ch(), left = r.cl(), bottom = r.dh(), right = r.dl();
        bottom = std::min(bottom, LastRow(m));
        right = std::min(right, LastColumn(m));
        if (top > bottom || left > right) return;
        const int height = bottom - top + 1;
        int lines = r.al();
        if (lines == 0 || lines > height) lines = height;
        const int page = m.ActivePage();
        const uint8_t attr = r.bh();
        auto copyRow = [&](int from, int to) {
            for (int c = left; c <= right; ++c) {
                const uint32_t src = CellAddress(m, page, from, c);
                const uint32_t dst = CellAddress(m, page, to, c);
                m.WriteLinear(dst, m.ReadLinear(src));
                m.WriteLinear(dst + 1, m.ReadLinear(src + 1));
            }
        };
        auto blankRow = [&](int row) {
            for (int c = left; c <= right; ++c) {
                const uint32_t dst = CellAddress(m, page, row, c);
                m.WriteLinear(dst, kBlank);
                m.WriteLinear(dst + 1, attr);
            }
        };
        if (up) {
            for (int row = top; row + lines <= bottom; ++row) copyRow(row + lines, row);
            for (int row = bottom - lines + 1; row <= bottom; ++row) blankRow(row);
        } else {
            for (int row = bottom; row - lines >= top; --row) copyRow(row - lines, row);
            for (int row = top; row < top + lines; ++row) blankRow(row);
        }
        m.TouchVideo();
    }

    // AH=09h/0Ah: count cells from the cursor on, along the rows, never past
    // the end of the page.
    static void WriteCells(Machine& m, CpuRegisters& r, bool withAttr) {
        if (!m.IsTextMode()) return;
        const int page = r.bh() & 7;
        const uint16_t cursor = CursorWord(m, page);
        int row = cursor >> 8, column = cursor & 0xFF;
        const int columns = m.Columns();
        long position = static_cast<long>(row) * columns + column;
        const long end = static_cast<long>(m.Rows()) * columns;
        for (uint16_t n = 0; n < r.cx && position < end; ++n, ++position) {
            const uint32_t a = CellAddress(m, page, static_cast<int>(position / columns),
                                           static_cast<int>(position % columns));
            m.WriteLinear(a, r.al());
            if (withAttr) m.WriteLinear(a + 1, r.bl());
        }
        m.TouchVideo();
    }

    static void Teletype(Machine& m, uint8_t ch, uint8_t colour) {
        if (!m.IsTextMode()) return;  // the graphics module handles its own modes
        const int page = m.ActivePage();
        const uint16_t cursor = CursorWord(m, page);
        int row = cursor >> 8, column = cursor & 0xFF;
        (void)colour;  // text modes keep the cell's attribute
        switch (ch) {
            case 0x07:
                return;
            case 0x08:
                if (column > 0) --column;
                break;
            case 0x0A:
                ++row;
                break;
            case 0x0D:
                column = 0;
                break;
            default:
                m.WriteLinear(CellAddress(m, page, std::min(row, LastRow(m)), column), ch);
                if (++column > LastColumn(m)) {
                    column = 0;
                    ++row;
                }
                break;
        }
        if (row > LastRow(m)) {
            row = LastRow(m);
            // The new line takes the attribute of the cell at the cursor.
            const uint8_t attr = m.ReadLinear(CellAddress(m, page, row, column) + 1);
            CpuRegisters s;
            s.set_al(1);
            s.set_bh(attr);
            s.cx = 0;
            s.dx = static_cast<uint16_t>((LastRow(m) << 8) | LastColumn(m));
            Scroll(m, s, true);
        }
        SetCursorWord(m, page, row, column);
    }

    static bool Video(Machine& m, CpuRegisters& r) {
        switch (r.ah()) {
            case 0x00:
                SetMode(m, r.al());
                return true;
            case 0x01:
                m.WriteWord(kBiosDataSegment, bda::kCursorShape, r.cx);
                m.TouchVideo();
                return true;
            case 0x02:
                SetCursorWord(m, r.bh(), r.dh(), r.dl());
                return true;
            case 0x03:
                r.dx = CursorWord(m, r.bh());
                r.cx = m.ReadWord(kBiosDataSegment, bda::kCursorShape);
                return true;
            case 0x05:
                m.WriteByte(kBiosDataSegment, bda::kActivePage, r.al() & 7);
                m.WriteWord(kBiosDataSegment, bda::kPageStart,
                            static_cast<uint16_t>((r.al() & 7) * kTextPageBytes));
                m.TouchVideo();
                return true;
            case 0x06:
            case 0x07:
                Scroll(m, r, r.ah() == 0x06);
                return true;
            case 0x08: {
                if (!m.IsTextMode()) return true;
                const uint16_t cursor = CursorWord(m, r.bh());
                const uint32_t a = CellAddress(m, r.bh(), cursor >> 8, cursor & 0xFF);
                r.set_al(m.ReadLinear(a));
                r.set_ah(m.ReadLinear(a + 1));
                return true;
            }
            case 0x09:
            case 0x0A:
                WriteCells(m, r, r.ah() == 0x09);
                return true;
            case 0x0E:
                Teletype(m, r.al(), r.bl());
                return true;
            case 0x0F:
                r.set_al(m.VideoMode());
                r.set_ah(static_cast<uint8_t>(m.Columns()));
                r.set_bh(m.ActivePage());
                return true;
            default:
                return true;  // functions not provided change nothing
        }
    }

    static bool Keyboard(Machine& m, CpuRegisters& r) {
        switch (r.ah()) {
            case 0x00:
            case 0x10:
                if (m.keys_.empty() && m.host_ != nullptr) m.host_->WaitForKey();
                if (m.keys_.empty()) {
                    std::fprintf(stderr,
                                 "korvelan: the program waits for a key and none can come\n");
                    std::abort();
                }
                r.ax = m.keys_.front();
                m.keys_.pop_front();
                return true;
            case 0x01:
            case 0x11:
                if (m.keys_.empty() && m.host_ != nullptr) m.host_->Poll();
                r.zero = m.keys_.empty();
                if (!r.zero) r.ax = m.keys_.front();
                return true;
            case 0x02:
            case 0x12:
                r.set_al(m.ReadByte(kBiosDataSegment, bda::kKeyboardFlags));
                return true;
            default:
                return true;
        }
    }

    static bool Dos(Machine& m, CpuRegisters& r) {
        switch (r.ah()) {
            case 0x02:
                if (m.host_ != nullptr) m.host_->ConsoleOutput(r.dl());
                if (r.dl() == 0x09) {
                    // DOS expands a tab to the next multiple of 8 columns.
                    int row, column;
                    m.CursorPosition(m.ActivePage(), row, column);
                    do {
                        Teletype(m, ' ', 0);
                    } while (++column % 8 != 0 && column < m.Columns());
                } else {
                    Teletype(m, r.dl(), 0);
                }
                r.set_al(r.dl());
                return true;
            case 0x0B:
                if (m.keys_.empty() && m.host_ != nullptr) m.host_->Poll();
                r.set_al(m.keys_.empty() ? 0x00 : 0xFF);
                return true;
            default:
                r.carry = true;
                r.ax = 0x0001;  // invalid function
                return true;
        }
    }
};

Machine::Machine() : memory_(kMemorySize, 0), services_(256) {
    ResetBiosDataArea();
    InstallBuiltinServices();
}

Machine::~Machine() {
    if (g_current == this) g_current = nullptr;
}

void Machine::ResetBiosDataArea() {
    WriteWord(kBiosDataSegment, bda::kEquipment, 0x0020);  // 80x25 colour
    WriteWord(kBiosDataSegment, bda::kCrtBasePort, 0x03D4);
    CpuRegisters r;
    r.ax = 0x0003;
    MachineInternals::SetMode(*this, r.al());
}

void Machine::InstallBuiltinServices() {
    InstallService(0x10, [this](CpuRegisters& r) { return MachineInternals::Video(*this, r); });
    InstallService(0x16, [this](CpuRegisters& r) { return MachineInternals::Keyboard(*this, r); });
    InstallService(0x21, [this](CpuRegisters& r) { return MachineInternals::Dos(*this, r); });
}

uint8_t Machine::ReadLinear(uint32_t address) const {
    address &= 0xFFFFF;
    for (const auto& d : memoryDevices_) {
        if (address >= d.first && address <= d.last && d.read) return d.read(address);
    }
    return memory_[address];
}

void Machine::WriteLinear(uint32_t address, uint8_t value) {
    address &= 0xFFFFF;
    if (address >= kVideoFirst && address <= kVideoLast) ++videoGeneration_;
    for (const auto& d : memoryDevices_) {
        if (address >= d.first && address <= d.last && d.write) {
            d.write(address, value);
            return;
        }
    }
    memory_[address] = value;
}

uint8_t Machine::ReadByte(uint16_t segment, uint16_t offset) const {
    return ReadLinear(Linear(segment, offset));
}

void Machine::WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
    WriteLinear(Linear(segment, offset), value);
}

uint16_t Machine::ReadWord(uint16_t segment, uint16_t offset) const {
    return static_cast<uint16_t>(ReadByte(segment, offset) |
                                 (ReadByte(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

void Machine::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
    WriteByte(segment, offset, static_cast<uint8_t>(value));
    WriteByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void Machine::AttachMemoryDevice(MemoryDevice device) {
    memoryDevices_.push_back(std::move(device));
}

uint8_t Machine::In(uint16_t port) {
    for (auto& d : portDevices_) {
        uint8_t value = 0;
        if (d.read && d.read(port, value)) return value;
    }
    const uint16_t crt = ReadWord(kBiosDataSegment, bda::kCrtBasePort);
    if (port == static_cast<uint16_t>(crt + 6)) {
        // Display status: alternate between drawing and a vertical retrace, so
        // every "wait for the retrace to end / begin" loop finishes at once.
        retraceState_ = retraceState_ ? 0x00 : 0x09;
        return retraceState_;
    }
    return 0xFF;
}

void Machine::Out(uint16_t port, uint8_t value) {
    for (auto& d : portDevices_) {
        if (d.write && d.write(port, value)) return;
    }
}

void Machine::AttachPortDevice(PortDevice device) {
    portDevices_.push_back(std::move(device));
}

void Machine::Interrupt(uint8_t number, CpuRegisters& regs) {
    auto& chain = services_[number];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)(regs)) return;
    }
}

void Machine::InstallService(uint8_t number, InterruptService service) {
    services_[number].push_back(std::move(service));
}

bool Machine::IsTextMode() const {
    return IsTextModeNumber(VideoMode());
}

int Machine::Columns() const {
    return ReadWord(kBiosDataSegment, bda::kColumns);
}

int Machine::Rows() const {
    return ReadByte(kBiosDataSegment, bda::kRowsMinusOne) + 1;
}

uint16_t Machine::TextSegment() const {
    const uint16_t equipment = ReadWord(kBiosDataSegment, bda::kEquipment);
    return (equipment & 0x30) == 0x30 ? kMonoTextSegment : kColourTextSegment;
}

uint8_t Machine::CellChar(int row, int column) const {
    return ReadLinear(MachineInternals::CellAddress(*this, ActivePage(), row, column));
}

uint8_t Machine::CellAttr(int row, int column) const {
    return ReadLinear(MachineInternals::CellAddress(*this, ActivePage(), row, column) + 1);
}

void Machine::CursorPosition(int page, int& row, int& column) const {
    const uint16_t w = MachineInternals::CursorWord(*this, page);
    row = w >> 8;
    column = w & 0xFF;
}

bool Machine::CursorVisible() const {
    const uint16_t shape = ReadWord(kBiosDataSegment, bda::kCursorShape);
    const int start = (shape >> 8) & 0x1F;
    if ((shape & 0x2000) != 0) return false;
    return start < ReadWord(kBiosDataSegment, bda::kCharHeight);
}

std::string Machine::ScreenText() const {
    std::string out;
    if (!IsTextMode()) return out;
    const int rows = std::min(Rows(), 25), columns = std::min(Columns(), 80);
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column)
            AppendUtf8(line, Cp437ToUnicode(CellChar(row, column)));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

Machine& Pc() {
    if (g_current == nullptr) {
        static Machine fallback;
        g_current = &fallback;
    }
    return *g_current;
}

void SetCurrentMachine(Machine* machine) {
    g_current = machine;
}

ScopedMachine::ScopedMachine() : machine_(std::make_unique<Machine>()), previous_(g_current) {
    g_current = machine_.get();
}

ScopedMachine::~ScopedMachine() {
    if (g_current == machine_.get()) g_current = previous_;
}

char32_t Cp437ToUnicode(uint8_t byte) {
    return kCp437[byte];
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void ConsoleWrite(const std::string& text) {
    for (char c : text) {
        CpuRegisters r;
        if (c == '\n') {
            r.set_ah(0x02);
            r.set_dl(0x0D);
            Pc().Interrupt(0x21, r);
            r = CpuRegisters{};
        }
        r.set_ah(0x02);
        r.set_dl(static_cast<uint8_t>(c));
        Pc().Interrupt(0x21, r);
    }
}

}  // namespace platform
