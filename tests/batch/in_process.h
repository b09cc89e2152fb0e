// Runs korvelan-batch's commands in this process, with stdout and stderr
// caught in files, so a test can also read the engine's records afterwards.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "batch/commands.h"

namespace batch_test {

struct Caught {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string Drain(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    std::fclose(f);
    return text;
}

inline Caught Batch(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Caught caught;
    caught.status = batch::BatchMain(args, "test", {out, err});
    caught.out = Drain(out);
    caught.err = Drain(err);
    return caught;
}

}  // namespace batch_test
