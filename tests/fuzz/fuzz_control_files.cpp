// Random bytes as a door's control file: first read entry by entry with
// ReadControlEntry, then as the wall's muralis.cfg with ReadWallConfig.
// Whatever the file holds, each entry's name and value fit their texts,
// the line numbers only grow and stay within the file's lines, and a file
// the door cannot use ends the program rather than anything worse.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "session/control_file.h"
#include "session/session.h"
#include "tests/fuzz/fuzz_board_support.h"
#include "wall/wall_config.h"
#include "wall/wall_session.h"

namespace {

void NoLog(const Str&) {}

size_t LineCount(const uint8_t* data, size_t size) {
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '\n' || data[i] == '\r') ++lines;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPut("muralis.cfg", data, size);
    ResetWall();
    door.programDir = Str(FuzzDir() + "/");
    door.startDir = door.programDir;
    door.boardLogWriter = NoLog;
    // Standard error named as the caller's line: the door then keeps its
    // report of each malformed file out of the fuzzer's own output.
    door.comPort = 1;
    setenv("TOLK_COM1", "fd:2", 1);

    const size_t lines = LineCount(data, size);
    FuzzRunDoor([&] {
        ControlFile control;
        if (OpenControlFile(control, Str(FuzzDir() + "/muralis.cfg")) != 0) std::abort();
        uint16_t lineNumber = 0, last = 0;
        Str name, value;
        // Each entry takes a line of its own: more entries than lines is a
        // reader that never ends.
        for (size_t n = 0; !ReadControlEntry(control, lineNumber, name, value); ++n) {
            if (n > lines || lineNumber < last || lineNumber > lines) std::abort();
            if (name.size() > 255 || value.size() > 255) std::abort();
            last = lineNumber;
        }
        CloseControlFile(control);
    });
    FuzzRunDoor([] { ReadWallConfig(); });
    if (wall.config.yesString.len > 1 || wall.config.enterString.len > 79 || wall.config.saveString.len > 79)
        std::abort();
    // Each run's report (MURALIS.ERR) would pile up otherwise.
    FuzzPut("MURALIS.ERR", nullptr, 0);
    return 0;
}
