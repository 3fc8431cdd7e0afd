// The real door started on board files made by the makeboard tool: it
// finds the board, runs, and gives EXITINFO.BBS back changed only in its
// time of creation; without a board it stops with exit code 0 and says so
// on the sysop's screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/door_process.h"
#include "tests/support/process.h"

namespace {

const std::string kWallConfig = TestWallConfig("Board Test BBS");

int MakeBoard(const std::vector<std::string>& args) { return RunMakeBoard(args); }

// Whether `after` is `before` with only timeOfCreation (offsets 1307-1312)
// rewritten, and that field now a time of day.
::testing::AssertionResult OnlyTimeOfCreationChanged(const std::string& before, const std::string& after) {
    if (after.size() != before.size())
        return ::testing::AssertionFailure() << "size " << after.size() << " instead of " << before.size();
    for (size_t i = 0; i < after.size(); ++i)
        if ((i < 1307 || i >= 1313) && after[i] != before[i])
            return ::testing::AssertionFailure() << "offset " << i << " changed";
    std::string stamp = after.substr(1307, 6);
    if (stamp[0] != 5 || stamp[3] != ':' || stamp.substr(1) == before.substr(1308, 5))
        return ::testing::AssertionFailure() << "time of creation not rewritten: " << stamp.substr(1);
    return ::testing::AssertionSuccess();
}

// A time of creation the door can never write, so that the write-back shows.
std::string StaleStamp(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    if (bytes.size() >= 1313) bytes.replace(1307, 6, std::string("\x05xx:xx", 6));
    WriteFileBytes(path, bytes);
    return bytes;
}

// A pseudo-terminal for the sysop's console: the test reads what the door
// draws on it.
struct ConsolePty {
    int master = -1;
    int slave = -1;   // held open, so that the master never reads as hung up
    std::string slaveName;
    std::string seen;
    ConsolePty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slaveName = ptsname(master);
        slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0) {
            slaveName.clear();
            return;
        }
        struct winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ioctl(slave, TIOCSWINSZ, &ws);
    }
    ~ConsolePty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    // Reads what is there, waiting up to `ms` for the first bytes.
    void Read(int ms) {
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
            ms = 0;
        }
    }
};

// Runs the door of `node` in its node directory with the console on a pty
// and no caller line; returns the result and what the console showed.
ChildResult RunWithConsole(const DoorNode& node, ConsolePty& pty, const std::map<std::string, std::string>& env) {
    ChildOptions options;
    options.directory = node.nodeDir;
    options.env = env;
    options.env["TOLK_CONSOLE"] = pty.slaveName;
    options.env["TERM"] = "xterm";
    options.unsetEnv = {"RA", "PROBOARD", "TASK"};
    ChildResult r;
    int pid = StartChild({node.doorDir + "/muralis"}, options);
    if (pid <= 0) return r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pty.Read(50);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            r.exited = WIFEXITED(status);
            r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
            r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            pty.Read(100);
            return r;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    r.timedOut = true;
    return r;
}

TEST(BoardsEndToEnd, LocalCallerOnAMadeNodeGetsExitInfoBack) {
    DoorNode node;
    node.WriteDoorFile("muralis.cfg", kWallConfig);
    node.WriteDoorFile("board1.ANS", "\x1b[2JPICTURE\r\n");
    node.WriteDoorFile("board1.ASC", "PICTURE\r\n");
    ASSERT_EQ(MakeBoard({node.nodeDir, "--demo", "--multiline", "--node", "2", "--name", "Local Sysop"}), 0);
    std::string before = StaleStamp(node.nodeDir + "/EXITINFO.BBS");
    std::string config = node.ReadNodeFile("CONFIG.RA");

    ChildOptions options;
    options.directory = node.nodeDir;
    options.env["TOLK_CONSOLE"] = "none";
    options.unsetEnv = {"RA", "PROBOARD", "TASK"};
    int pid = StartChild({node.doorDir + "/muralis"}, options);
    ASSERT_GT(pid, 0);
    ChildResult r;
    // The node's status file shows that the session is open; the local
    // caller (no console, no keys) would now wait, so the board ends it.
    std::string userDoes = node.nodeDir + "/UserDoes.2";
    for (int i = 0; i < 400 && !PathExists(userDoes); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(PathExists(userDoes));
    EXPECT_EQ(ReadFileBytes(userDoes), "Using a door created with TOLK v3.00\r\n");
    kill(pid, SIGTERM);
    r = WaitChild(pid, 20000);

    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(OnlyTimeOfCreationChanged(before, node.ReadNodeFile("EXITINFO.BBS")));
    EXPECT_FALSE(PathExists(userDoes));
    EXPECT_EQ(node.ReadNodeFile("CONFIG.RA"), config);
}

TEST(BoardsEndToEnd, RemoteCallerThroughTheRaVariable) {
    DoorNode node;
    node.WriteDoorFile("muralis.cfg", kWallConfig);
    node.WriteDoorFile("board1.ANS", "\x1b[2JPICTURE\r\n");
    std::string sys = node.root.path + "/system";
    ASSERT_EQ(MakeBoard({node.nodeDir, "--system-dir", sys, "--baud", "38400", "--name", "Jane Remote"}), 0);
    EXPECT_FALSE(PathExists(node.nodeDir + "/CONFIG.RA"));
    std::string before = StaleStamp(sys + "/EXITINFO.BBS");

    DoorRun run;
    run.Start(node, {{"RA", sys}});
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    run.Type("n");
    ChildResult r = run.Finish();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(OnlyTimeOfCreationChanged(before, ReadFileBytes(sys + "/EXITINFO.BBS")));
}

TEST(BoardsEndToEnd, ProBoardNodeMadeByTheTool) {
    DoorNode node;
    node.WriteDoorFile("muralis.cfg", kWallConfig);
    node.WriteDoorFile("board1.ANS", "\x1b[2JPICTURE\r\n");
    std::string sys = node.root.path + "/pb";
    for (const char* size : {"1493", "2363"}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(MakeBoard({node.nodeDir, "--proboard", "--system-dir", sys, "--baud", "19200", "--node", "3",
                             "--exitinfo-size", size}),
                  0);
        std::string before = ReadFileBytes(node.nodeDir + "/EXITINFO.BBS");
        ASSERT_EQ(before.size(), std::stoul(size));
        DoorRun run;
        run.Start(node, {{"PROBOARD", sys}, {"TASK", "3"}});
        ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
        run.Type("n");
        ChildResult r = run.Finish();
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(ReadFileBytes(node.nodeDir + "/EXITINFO.BBS").size(), before.size());
    }
}

TEST(BoardsEndToEnd, NoBoardStopsWithTheMessageAndExitZero) {
    DoorNode node;   // an empty node directory
    node.WriteDoorFile("muralis.cfg", kWallConfig);
    ConsolePty pty;
    ASSERT_FALSE(pty.slaveName.empty());
    ChildResult r = RunWithConsole(node, pty, {});
    ASSERT_TRUE(r.exited) << (r.timedOut ? "timed out" : "signal");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(pty.seen.find("No BBS system detected, halting !"), std::string::npos) << pty.seen;
}

// A RemoteAccess too old for the door stays RemoteAccess: its DORINFO1.DEF
// (which the drop-file drivers could read) does not turn the call into
// another board's.
TEST(BoardsEndToEnd, TooOldABoardStopsWithTheVersionMessage) {
    DoorNode node;
    node.WriteDoorFile("muralis.cfg", kWallConfig);
    ASSERT_EQ(MakeBoard({node.nodeDir, "--version", "0x01FF"}), 0);
    ASSERT_TRUE(PathExists(node.nodeDir + "/DORINFO1.DEF"));
    std::string before = node.ReadNodeFile("EXITINFO.BBS");
    ConsolePty pty;
    ASSERT_FALSE(pty.slaveName.empty());
    ChildResult r = RunWithConsole(node, pty, {});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(pty.seen.find("Incompatible Remote Access version"), std::string::npos) << pty.seen;
    EXPECT_EQ(node.ReadNodeFile("EXITINFO.BBS"), before);
}

}  // namespace
