// Writes well-formed font files of every kind into a directory, each with
// the fuzzer's leading ending byte: the seed corpus of fuzz_fonts.
#include <cstdio>
#include <string>

#include "graphics/font_file_builders.h"  // from tests/

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_fonts_seeds DIRECTORY\n");
        return 2;
    }
    using namespace fonttest;
    FontShape wide;
    wide.Width = 12;
    wide.Height = 9;
    wide.Count = 4;
    const struct {
        const char* name;
        uint8_t ending;  // 0 GEN, 1 ESI, 2 SET, 3 FY
        Bytes content;
    } seeds[] = {
        {"gen", 0, GenFile(FontShape{})},       {"gen-wide", 0, GenFile(wide)},
        {"esi", 1, GenFile(FontShape{}, true)}, {"set", 2, SetFile(FontShape{})},
        {"set-wide", 2, SetFile(wide)},         {"fy", 3, FyFile(FontShape{})},
        {"fy-wide", 3, FyFile(wide)},
    };
    for (const auto& s : seeds) {
        Bytes file = {s.ending};
        file.insert(file.end(), s.content.begin(), s.content.end());
        WriteFile(std::string(argv[1]) + "/" + s.name, file);
    }
    return 0;
}
