// Saves that cannot work the usual way still save: a wall lock that can
// never be had (its name taken by a directory, or held by a node that
// stopped) and a wall directory where no temporary file can be made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/dos.h"
#include "session/session.h"
#include "tests/support/process.h"
#include "wall/wall_config.h"
#include "wall/wall_store.h"

namespace {

class ReviewWallSave : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        ResetDoorSession();
        door.programDir = (dir.path + "/").c_str();
        wallConfig = WallConfig{};
        wallStore = WallStore{};
        callerName = "Jane Caller";
        newComment = "still saved";
        // Waits pass in virtual time, so no test costs real seconds.
        UseVirtualClock(int64_t{1772719620} * 1000000);
    }
    void TearDown() override { UseRealClock(); }

    // Saves and returns the (virtual) time the save took.
    int64_t TimedSave() {
        int64_t start = NowMicros();
        SaveComment();
        return NowMicros() - start;
    }
    void ExpectSaved() {
        std::string wall = ReadFileBytes(dir.File("muralis.txt"));
        std::string expected;
        for (int i = 0; i < 18; ++i) expected += "\r\n";
        EXPECT_EQ(wall, expected + "still saved\r\n");
        EXPECT_NE(ReadFileBytes(dir.File("MURALIS.LOG")).find("Comment : still saved"), std::string::npos);
    }
};

TEST_F(ReviewWallSave, LockNameTakenByADirectorySavesAtOnce) {
    std::filesystem::create_directory(dir.File("muralis.lck"));
    EXPECT_LT(TimedSave(), int64_t{100000});
    ExpectSaved();
}

TEST_F(ReviewWallSave, LockHeldByAStoppedNodeIsWaitedForOnlyAFewSeconds) {
    DosFile holder;
    fileMode = kAccessReadWrite | kShareDenyAll;
    ASSERT_EQ(FileCreate(holder, Str((dir.File("muralis.lck")).c_str()), 1), 0);
    fileMode = kDefaultFileMode;
    int64_t waited = TimedSave();
    FileClose(holder);
    EXPECT_GT(waited, int64_t{1000000});
    EXPECT_LT(waited, int64_t{30000000});
    ExpectSaved();
}

TEST_F(ReviewWallSave, NoRoomForATemporaryFileRewritesTheWallInPlace) {
    WriteFileBytes(dir.File("muralis.txt"), "old\r\n");
    std::filesystem::create_directory(dir.File("muralis.txt.t" + std::to_string(getpid())));
    SaveComment();
    std::string expected;
    for (int i = 0; i < 18; ++i) expected += "\r\n";
    EXPECT_EQ(ReadFileBytes(dir.File("muralis.txt")), expected + "still saved\r\n");
}

}  // namespace
