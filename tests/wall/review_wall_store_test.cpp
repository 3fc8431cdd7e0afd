// A save whose wall lock can never be had (the lock's name taken by a
// directory, as when the door may not create files there) still ends, and
// the wall and its log are written unlocked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "session/session.h"
#include "tests/support/process.h"
#include "wall/wall_config.h"
#include "wall/wall_store.h"

namespace {

TEST(ReviewWallLock, UnobtainableLockDoesNotHoldTheSaveForEver) {
    TempDir dir;
    ResetDoorSession();
    door.programDir = (dir.path + "/").c_str();
    wallConfig = WallConfig{};
    wallStore = WallStore{};
    callerName = "Jane Caller";
    newComment = "still saved";
    std::filesystem::create_directory(dir.File("muralis.lck"));
    // The waits pass in virtual time, so the test costs no real seconds.
    UseVirtualClock(int64_t{1772719620} * 1000000);
    int64_t start = NowMicros();
    SaveComment();
    int64_t waited = NowMicros() - start;
    UseRealClock();

    std::string wall = ReadFileBytes(dir.File("muralis.txt"));
    EXPECT_EQ(wall.size(), 18 * 2 + std::string("still saved\r\n").size());
    EXPECT_NE(wall.find("still saved\r\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(dir.File("MURALIS.LOG")).find("Comment : still saved"), std::string::npos);
    // It did wait for a node that might be saving, but only a few seconds.
    EXPECT_GT(waited, int64_t{1000000});
    EXPECT_LT(waited, int64_t{30000000});
}

}  // namespace
