// Set-up of the RemoteAccess reader fuzz targets: the shared fuzz directory
// as node and system directory, a fresh session record per input, and the
// input written as a board file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "platform/screen.h"
#include "session/session.h"
#include "tests/fuzz/fuzz_board_support.h"

// A fresh session whose node and system directories are the fuzz directory.
// The directory is also the current one and is named by the empty text, so
// that every open resolves one path component, not the whole temp path.
inline void FuzzSession() {
    static bool entered = chdir(FuzzDir().c_str()) == 0;
    if (!entered) std::abort();
    ResetToolkit();
    door.startDir.Clear();
    door.boardSystemDir.Clear();
    door.exitInfoPath = "EXITINFO.BBS";
}

// Writes the input as the board file `name` (spelt as the reader asks
// for it, so the host finds it at the first try) and runs a reader on it;
// an orderly end or run-time error is a valid outcome, but the board's file
// must stay unchanged.
template <typename F>
void FuzzRun(const char* name, const uint8_t* data, size_t size, F f) {
    FuzzPut(name, data, size);
    FuzzRunDoor(f);
    // Reading the file back costs three system calls; a sample of the
    // inputs is enough to see a reader that writes.
    static unsigned runs = 0;
    if (runs++ % 8 == 0 && FuzzGet(name) != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
}
