// The board's files under faults, with the real door as a board runs it:
// EXITINFO.BBS that cannot be written back at the end, one that is broken
// from the start, a local session whose terminal goes away, and a board
// that holds its files open for reading while the door starts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/door_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// A multi-line board, so that the door writes its UserDoes file.
struct BoardNode {
    DoorNode node;
    BoardNode() {
        node.caller.baud = 38400;
        node.caller.userName = "Board Caller";
        node.caller.timeOfCreation = "77:77";
        node.config.multiLine = true;
        node.WriteDoorFile("muralis.cfg", TestWallConfig("Test BBS"));
    }
    std::string Log() const { return node.ReadNodeFile("RA.LOG"); }
    std::string UserDoes() const { return node.nodeDir + "/UserDoes.1"; }
    std::string ExitInfo() const { return node.nodeDir + "/EXITINFO.BBS"; }
};

// A lock over the whole file, as a board process that locks the plain
// POSIX way holds it (shared while it reads, exclusive while it writes).
int LockWholeFile(const std::string& path, short type) {
    int fd = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
    if (fd < 0) return -1;
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &fl) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The board holds EXITINFO.BBS for writing when the door ends: the failed
// write-back is in the activity log as what it is, nothing claims the
// carrier was lost, and the node leaves the who's-on list.
TEST(WriteBack, AnExitInfoThatCannotBeWrittenIsLoggedAndTheUserDoesFileGoes) {
    BoardNode b;
    b.node.WriteBoardFiles();
    std::string before = ReadFileBytes(b.ExitInfo());
    DoorRun run;
    run.Start(b.node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    EXPECT_TRUE(PathExists(b.UserDoes()));
    int board = LockWholeFile(b.ExitInfo(), F_WRLCK);
    ASSERT_GE(board, 0);
    run.Type("N");
    ChildResult r = run.Finish();
    close(board);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    std::string log = b.Log();
    EXPECT_NE(log.find("Exit information not written back: " + b.ExitInfo() +
                       ": access denied (in use by another program)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;
    EXPECT_FALSE(PathExists(b.UserDoes()));
    EXPECT_EQ(ReadFileBytes(b.ExitInfo()), before);
    // The exit path's messages go to the local screen only.
    EXPECT_EQ(run.received.find("Error while opening"), std::string::npos);
}

// An EXITINFO.BBS that is no whole record is not taken for a (local) call:
// it is reported, left as it is, and the door ends with exit code 0. Not
// knowing its caller, the door does not know its node either: the UserDoes
// file of the node it would take itself for (node 1) is another node's and
// stays.
TEST(WriteBack, ABrokenExitInfoIsReportedAndNeverWrittenBack) {
    const struct {
        std::string bytes;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {std::string(1000, 'x'), "1000 of 2363 bytes"},
        {std::string(kExitInfoSize, '\0'), "zero bytes only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        BoardNode b;
        b.node.WriteBoardFiles();
        WriteFileBytes(b.ExitInfo(), c.bytes);
        const std::string otherNode = "Reading messages\r\n";
        WriteFileBytes(b.UserDoes(), otherNode);
        DoorRun run;
        run.Start(b.node);
        ChildResult r = run.Finish();
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(ReadFileBytes(b.ExitInfo()), c.bytes);
        EXPECT_NE(b.Log().find(std::string("Unusable exit information (") + c.why + ")"), std::string::npos)
            << b.Log();
        EXPECT_EQ(ReadFileBytes(b.UserDoes()), otherNode);
        EXPECT_EQ(run.received.find("Add a line?"), std::string::npos);
    }
}

// A local session whose terminal goes away (SIGHUP) ends in order: exit
// code 0, the record written back, the UserDoes file removed.
TEST(LocalSession, EndsInOrderOnSighup) {
    BoardNode b;
    b.node.caller.baud = 0;
    b.node.WriteBoardFiles();
    DoorRun run;
    run.Start(b.node);
    ASSERT_TRUE(WaitForFile(b.UserDoes(), 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto sent = Clock::now();
    kill(run.pid, SIGHUP);
    ChildResult r = run.Finish();
    double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_LT(seconds, 5.0);
    std::string back = ReadFileBytes(b.ExitInfo());
    ASSERT_EQ(back.size(), kExitInfoSize);
    EXPECT_NE(back.substr(1308, 5), "77:77");   // the write-back stamps its time
    EXPECT_FALSE(PathExists(b.UserDoes()));
    EXPECT_NE(b.Log().find("Local console hung up."), std::string::npos) << b.Log();
}

// A board reading CONFIG.RA and EXITINFO.BBS under ordinary shared locks
// while the door starts does not keep the door from reading them too.
TEST(BoardLocks, SharedLocksOfABoardReadingLetTheDoorRead) {
    BoardNode b;
    b.node.WriteBoardFiles();
    int config = LockWholeFile(b.node.nodeDir + "/CONFIG.RA", F_RDLCK);
    int exitInfo = LockWholeFile(b.ExitInfo(), F_RDLCK);
    ASSERT_GE(config, 0);
    ASSERT_GE(exitInfo, 0);
    DoorRun run;
    run.Start(b.node);
    EXPECT_TRUE(run.WaitFor("Add a line?")) << run.received;
    close(config);
    close(exitInfo);
    run.Type("N");
    ChildResult r = run.Finish();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(ReadFileBytes(b.ExitInfo()).substr(1308, 5), "77:77");
    EXPECT_EQ(b.Log().find("Exit information not written back"), std::string::npos) << b.Log();
}

}  // namespace
