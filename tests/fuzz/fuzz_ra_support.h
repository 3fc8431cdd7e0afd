// Shared set-up of the RemoteAccess reader fuzz targets: one private
// temporary directory for the whole run (the node and system directory),
// a fresh session record per input, and the input written as a board file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/session.h"

inline const std::string& FuzzDir() {
    // The template lives in static storage, so that the clean-up at exit
    // still has it after the string below has been destroyed.
    static char tmpl[] = "/tmp/tolk-fuzz-ra-XXXXXX";
    static std::string dir = [] {
        if (!mkdtemp(tmpl)) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(tmpl, ec);
        });
        return std::string(tmpl);
    }();
    return dir;
}

// A fresh session whose node and system directories are the fuzz directory.
// The directory is also the current one and is named by the empty text, so
// that every open resolves one path component, not the whole temp path.
inline void FuzzSession() {
    static bool entered = chdir(FuzzDir().c_str()) == 0;
    if (!entered) std::abort();
    ResetDoorSession();
    door.startDir.Clear();
    door.boardSystemDir.Clear();
    door.exitInfoPath = "EXITINFO.BBS";
    fileMode = kDefaultFileMode;
    ScreenReset();
}

inline void FuzzPut(const char* name, const uint8_t* data, size_t size) {
    std::string path = FuzzDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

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

// Writes the input as the board file `name` (spelt as the reader asks
// for it, so the host finds it at the first try) and runs a reader on it; an orderly end or run-time error is a valid outcome, but
// the open mode must always be put back and the board's file unchanged.
template <typename F>
void FuzzRun(const char* name, const uint8_t* data, size_t size, F f) {
    FuzzPut(name, data, size);
    try {
        f();
    } catch (const ProgramEnd&) {
    }
    if (fileMode != kDefaultFileMode) std::abort();
    // Reading the file back costs three system calls; a sample of the
    // inputs is enough to see a reader that writes.
    static unsigned runs = 0;
    if (runs++ % 8 == 0 && FuzzGet(name) != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
}
