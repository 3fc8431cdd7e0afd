// Shared set-up of the ProBoard reader fuzz targets: one private temporary
// directory for the whole run (node and system directory at once), a fresh
// session and driver state per input, and the input written as a board file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "boards/proboard.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/session.h"

// The directory's name lives in a plain array: the clean-up at exit runs
// after static strings are gone.
inline std::string ProFuzzDir() {
    static char dir[32] = "";
    if (dir[0] == '\0') {
        char tmpl[] = "/tmp/tolk-fuzz-pb-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        std::snprintf(dir, sizeof dir, "%s", tmpl);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
    }
    return dir;
}

inline void ProFuzzSession() {
    ResetDoorSession();
    ResetProBoardDriver();
    door.startDir = (ProFuzzDir() + "/").c_str();
    door.boardSystemDir = door.startDir;
    door.exitInfoPath = (ProFuzzDir() + "/EXITINFO.BBS").c_str();
    fileMode = kDefaultFileMode;
    ScreenReset();
}

inline void ProFuzzPut(const char* name, const void* data, size_t size) {
    // A new file rather than a truncated one: the file system then has no
    // reason to flush the old contents first, which would make each input
    // cost milliseconds.
    std::string path = ProFuzzDir() + "/" + name;
    unlink(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

inline std::string ProFuzzGet(const char* name) {
    std::string path = ProFuzzDir() + "/" + name, bytes;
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
bool ProFuzzRun(F f) {
    try {
        f();
        return true;
    } catch (const ProgramEnd&) {
        return false;
    }
}
