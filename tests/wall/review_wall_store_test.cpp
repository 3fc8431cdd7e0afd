// Saves that cannot work the usual way: a wall lock that cannot be had (its
// name taken by a directory, or held by another node) and a wall directory
// where no temporary file can be made. The wall is never written without
// the lock, and a comment that is not saved is never logged as saved.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/dos.h"
#include "session/session.h"
#include "tests/supervision/time_session.h"
#include "tests/support/process.h"
#include "wall/wall_config.h"
#include "wall/wall_store.h"
#include "wall/wall_session.h"

namespace {

class ReviewWallSave : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        ResetWall();
        door.programDir = (dir.path + "/").c_str();
        door.boardConfig.logFileName() = dir.File("RA.LOG").c_str();
        wall.callerName
 = "Jane Caller";
        wall.newComment = "still saved";
        // Waits pass in virtual time, so no test costs real seconds.
        UseVirtualClock(int64_t{1772719620} * 1000000);
    }
    void TearDown() override { UseRealClock(); }

    std::string WallWithComment() {
        std::string expected;
        for (int i = 0; i < 18; ++i) expected += "\r\n";
        return expected + "still saved\r\n";
    }
};

TEST_F(ReviewWallSave, LockNameTakenByADirectoryIsReportedAndNothingSaved) {
    std::filesystem::create_directory(dir.File("muralis.lck"));
    EXPECT_FALSE(SaveComment());
    EXPECT_FALSE(PathExists(dir.File("muralis.txt")));
    EXPECT_FALSE(PathExists(dir.File("MURALIS.LOG")));
    EXPECT_NE(ReadFileBytes(dir.File("RA.LOG")).find("Comment not saved: " + dir.File("muralis.lck") + ": access denied"),
              std::string::npos)
        << ReadFileBytes(dir.File("RA.LOG"));
}

// Another node's lock is waited for as long as it is held, while the call
// stays supervised; the save then goes on. Told to end meanwhile, the node
// waits only half a second more and gives up: nothing is written then.
TEST_F(ReviewWallSave, ALockHeldElsewhereIsWaitedForAndNeverSavedWithout) {
    UseRealClock();
    for (bool terminate : {false, true}) {
        SCOPED_TRACE(terminate);
        TempDir wallDir;
        DosFile holder;
        ASSERT_EQ(FileCreate(holder, Str(wallDir.File("muralis.lck").c_str()), 1, kShareDenyNone), 0);
        ASSERT_EQ(LockRange(holder, 0, 1), 0);
        ChildOptions options;
        int pid = StartChild({std::string(PROBE_DIR) + "/probe_wall_save", wallDir.path, "still saved"}, options);
        ASSERT_GT(pid, 0);
        // Long enough for the 38 dots and a good part of the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(4500));
        EXPECT_FALSE(PathExists(wallDir.File("muralis.txt")));
        EXPECT_FALSE(PathExists(wallDir.File("MURALIS.LOG")));
        if (terminate) kill(pid, SIGTERM);
        else FileClose(holder);
        ChildResult r = WaitChild(pid, 20000);
        if (terminate) FileClose(holder);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(PathExists(wallDir.File("muralis.txt")), !terminate);
        EXPECT_EQ(ReadFileBytes(wallDir.File("MURALIS.LOG")).find("Comment : still saved") != std::string::npos,
                  !terminate);
        if (!terminate) {
            EXPECT_EQ(ReadFileBytes(wallDir.File("muralis.txt")), WallWithComment());
        }
        for (const auto& e : std::filesystem::directory_iterator(wallDir.path))
            EXPECT_FALSE(std::regex_search(e.path().filename().string(), std::regex("\\.t[0-9]+$"))) << e.path();
    }
}

// An end that comes while another node holds the wall lock (a node that
// hangs, a disk that does not answer) still takes effect within a second:
// the save gives up, the activity log says so, and nothing is written. The
// whole session runs on the virtual clock, so the wait costs no real time.
TEST(WallLockWait, AnEndWhileTheLockIsHeldTakesEffectWithinASecond) {
    SessionNode node;
    SocketPair line;
    int64_t tookMicros = -1;
    int code = RunSessionOn(node, line, LocalMicros(2026, 5, 4, 9, 0, 0), [&] {
        DosFile holder;
        int err = FileCreate(holder, Str(door.programDir) + "muralis.lck", 1, kShareDenyNone);
        if (err != kDosOk || LockRange(holder, 0, 1) != kDosOk) return;
        wall.callerName = "Jane Caller";
        wall.newComment = "held back";
        // The caller hangs up as the save begins.
        line.ClosePeer();
        int64_t start = MonotonicNowMicros();
        try {
            SaveComment();
        } catch (...) {
            tookMicros = MonotonicNowMicros() - start;
            FileClose(holder);
            throw;
        }
        FileClose(holder);
    });
    EXPECT_EQ(code, 0);
    ASSERT_GE(tookMicros, 0) << "the save did not end the door";
    EXPECT_LT(tookMicros, 1000000);
    EXPECT_NE(node.Log().find("Carrier lost."), std::string::npos) << node.Log();
    EXPECT_TRUE(std::regex_search(node.Log(), std::regex("Comment not saved: [^\r]*muralis\\.lck: locked by another node")))
        << node.Log();
    EXPECT_FALSE(PathExists(node.dir.File("muralis.txt")));
    EXPECT_FALSE(PathExists(node.dir.File("MURALIS.LOG")));
}

// A file replaced by renaming a new one over it keeps its permissions: a
// wall the sysop made group-writable for nodes running as other users, or
// private to the door, and an export the board must read, stay as they
// were (a new file would get the door's umask instead).
TEST_F(ReviewWallSave, ReplacedFilesKeepTheirPermissions) {
    auto modeOf = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
    };
    wall.config.asciiFilePath = dir.File("wall.asc").c_str();
    for (mode_t mode : {0640, 0664, 0600, 0604}) {
        SCOPED_TRACE(mode);
        WriteFileBytes(dir.File("muralis.txt"), "old\r\n");
        WriteFileBytes(dir.File("wall.asc"), "old\r\n");
        ASSERT_EQ(chmod(dir.File("muralis.txt").c_str(), mode), 0);
        ASSERT_EQ(chmod(dir.File("wall.asc").c_str(), mode), 0);
        EXPECT_TRUE(SaveComment());
        EXPECT_EQ(ReadFileBytes(dir.File("muralis.txt")), WallWithComment());
        EXPECT_EQ(modeOf(dir.File("muralis.txt")), mode);
        EXPECT_EQ(modeOf(dir.File("wall.asc")), mode);
    }
    // A wall saved for the first time gets the door's usual permissions.
    TempDir fresh;
    door.programDir = (fresh.path + "/").c_str();
    mode_t mask = umask(022);
    umask(mask);
    EXPECT_TRUE(SaveComment());
    EXPECT_EQ(modeOf(fresh.File("muralis.txt")), 0666u & ~mask);
}

TEST_F(ReviewWallSave, NoRoomForATemporaryFileRewritesTheWallInPlace) {
    WriteFileBytes(dir.File("muralis.txt"), "old\r\n");
    std::filesystem::create_directory(dir.File("muralis.txt.t" + std::to_string(getpid())));
    EXPECT_TRUE(SaveComment());
    EXPECT_EQ(ReadFileBytes(dir.File("muralis.txt")), WallWithComment());
    EXPECT_NE(ReadFileBytes(dir.File("MURALIS.LOG")).find("Comment : still saved"), std::string::npos);
}

}  // namespace
