// Random bytes as the wall file (muralis.txt), read as the door reads it
// for every showing and inside every save. Whatever the file holds, the
// wall has its 19 lines, each at most 73 characters and its length the
// one stored beside it, and reading it twice gives the same wall.
#include <cstdint>
#include <cstdlib>

#include "session/session.h"
#include "tests/fuzz/fuzz_board_support.h"
#include "wall/wall_session.h"
#include "wall/wall_store.h"

namespace {

void NoLog(const Str&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPut("muralis.txt", data, size);
    ResetWall();
    door.programDir = Str(FuzzDir() + "/");
    door.boardLogWriter = NoLog;
    if (!FuzzRunDoor([] { LoadWall(); })) return 0;
    WallStore first = wall.store;
    for (int i = 0; i < kWallLines; ++i) {
        if (wall.store.lines[i].len > kWallLineLength || wall.store.lengths[i] != wall.store.lines[i].len)
            std::abort();
    }
    if (!FuzzRunDoor([] { LoadWall(); })) std::abort();
    for (int i = 0; i < kWallLines; ++i)
        if (!(Str(wall.store.lines[i]) == Str(first.lines[i]))) std::abort();
    return 0;
}
