// What the board-file fuzz targets share: one private temporary directory
// for the whole run, writing an input there as a board file, reading a file
// back, and running a piece of the door that may end the program.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/program_end.h"

// The run's directory, made on first use and removed at exit. Its name lives
// in a plain array: the clean-up at exit runs after static strings are gone.
inline const std::string& FuzzDir() {
    static char name[4096] = "";
    static std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tolk-fuzz-board-XXXXXX").string();
        if (tmpl.size() >= sizeof name || !mkdtemp(tmpl.data())) std::abort();
        std::snprintf(name, sizeof name, "%s", tmpl.c_str());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(name, ec);
        });
        return std::string(name);
    }();
    return dir;
}

// Writes `size` bytes as the file `name` in the run's directory. A new file
// rather than a truncated one: the file system then has no reason to flush
// the old contents first, which would make each input cost milliseconds.
inline void FuzzPut(const char* name, const void* data, size_t size) {
    std::string path = FuzzDir() + "/" + name;
    unlink(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// The bytes of the file `name` in the run's directory; empty when it is not
// there.
inline std::string FuzzGet(const char* name) {
    std::string path = FuzzDir() + "/" + name, bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// Runs a piece of the door; false when it ended the program.
template <typename F>
bool FuzzRunDoor(F f) {
    try {
        f();
        return true;
    } catch (const ProgramEnd&) {
        return false;
    }
}
