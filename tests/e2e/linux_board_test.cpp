// The door as a Linux sysop's board starts it on the first day: the
// caller's TCP connection on standard input and output (Debian's telnet
// client at the other end), a DOOR32.SYS handle that is no socket, a
// picture that is missing, and a German caller's "Grüße" in either
// character set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/occurrences.h"
#include "tests/support/socket_peer.h"
#include "tests/support/tmux_pane.h"

namespace {

const char kPicture[] = "\x1b[2J\x1b[H\x1b[1;33mLINUX BOARD\x1b[0m\r\n";

// The server's end of one connection to `listener` (-1 when none came).
int AcceptWithin(int listener, int timeoutMs) {
    struct pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// The caller on `run`'s line types `keys` into the field, saves them and
// leaves; the door ends in order.
void SaveALineAndLeave(DoorRun& run, const std::string& keys) {
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    run.Type("y");
    ASSERT_TRUE(run.WaitFor("Your line:"));
    run.Type(keys + "\r");
    ASSERT_TRUE(run.WaitFor("Save it?"));
    run.Type("y");
    ASSERT_TRUE(run.WaitFor("Add a line?", 20000, run.received.find("Save it?")));
    EXPECT_TRUE(run.CallerLeaves());
}

class LinuxBoard : public ::testing::Test {
protected:
    DoorNode node;
    void SetUp() override {
        node.caller.baud = 38400;
        node.caller.userName = "Linux Caller";
        node.WriteBoardFiles();
        node.WriteTestWall(kPicture);
    }
    // `run` gets the accepted connection as its line, on standard input
    // and output, as a board that accepted the call hands it over.
    static void TakeConnection(DoorRun& run, int accepted) {
        close(run.line.door);
        run.line.door = accepted;
        run.lineOnStdio = true;
    }
};

// Debian's telnet in tmux calls; the board hands the door the accepted
// socket on standard input and output and names no TOLK_COM1. The door
// speaks telnet (the client leaves line mode: each key goes at once and is
// echoed by the door), so "Yes" is typed into the field and saved as typed.
TEST_F(LinuxBoard, TelnetClientOnATcpSocketOnStandardInputSavesWhatItTyped) {
    if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    if (ShellOutput("command -v telnet").empty())
        GTEST_SKIP() << "the telnet client is not installed (scripts/install-deps.sh installs it)";
    uint16_t port = 0;
    int listener = ListenLoopback(port);
    ASSERT_GE(listener, 0);
    TmuxPane caller;
    ASSERT_TRUE(caller.Start("telnet 127.0.0.1 " + std::to_string(port), false));
    int accepted = AcceptWithin(listener, 10000);
    close(listener);
    ASSERT_GE(accepted, 0) << caller.Screen();
    DoorRun run;
    TakeConnection(run, accepted);
    run.Start(node, {{"TOLK_CHARSET", "cp437"}});
    ASSERT_TRUE(caller.WaitFor("Add a line?")) << caller.Screen();
    ASSERT_EQ(AddLineInPane(caller, "Yes", "Yes"), "");
    ChildResult r = run.FinishElsewhere();
    EXPECT_TRUE(r.exited && r.exitCode == 0);
    EXPECT_EQ(LastWallLine(node.ReadDoorFile("muralis.txt")), "Yes");
}

// The same socket with the caller's own bytes: unset, the door opens with
// the telnet negotiation; TOLK_COM1=stdio keeps the line raw (not one IAC),
// and either way "Yes" reaches the wall byte for byte.
TEST_F(LinuxBoard, TelnetUnlessTheSysopSaysStdio) {
    struct Case {
        const char* setting;   // nullptr: TOLK_COM1 unset
        bool telnet;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"stdio", false}}) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        unlink((node.doorDir + "/muralis.txt").c_str());
        uint16_t port = 0;
        int listener = ListenLoopback(port);
        ASSERT_GE(listener, 0);
        int client = ConnectLoopback(port, 5000);
        int accepted = AcceptWithin(listener, 5000);
        close(listener);
        ASSERT_GE(client, 0);
        ASSERT_GE(accepted, 0);
        DoorRun run;
        TakeConnection(run, accepted);
        close(run.line.peer);
        run.line.peer = client;
        std::map<std::string, std::string> env = {{"TOLK_CHARSET", "cp437"}};
        if (c.setting) env["TOLK_COM1"] = c.setting;
        run.Start(node, env);
        SaveALineAndLeave(run, "Yes");
        if (HasFatalFailure()) return;
        EXPECT_EQ(run.received.find("\xFF\xFB\x01") != std::string::npos, c.telnet);
        if (!c.telnet) {
            EXPECT_EQ(run.received.find('\xFF'), std::string::npos);
        }
        EXPECT_EQ(LastWallLine(node.ReadDoorFile("muralis.txt")), "Yes");
    }
}

// A picture the settings count but the directory lacks: the caller gets
// the wall without it, and the activity log names the file once in the
// call, however often the wall is shown.
TEST_F(LinuxBoard, AMissingPictureIsLoggedOncePerCall) {
    unlink((node.doorDir + "/board1.ANS").c_str());
    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    for (int shown = 1; shown < 3; ++shown) {
        size_t mark = run.received.size();
        run.Type("x");
        ASSERT_TRUE(run.WaitFor("Add a line?", 10000, mark));
    }
    EXPECT_TRUE(run.CallerLeaves());
    std::string log = node.ReadNodeFile("RA.LOG");
    EXPECT_EQ(Occurrences(log, "Picture not found: " + node.doorDir + "/board1.ANS\r\n"), 1u) << log;
}

// "Grüße" as a UTF-8 terminal types it (TOLK_CHARSET=utf8) and as a CP437
// one does: both are stored as CP437, ß (E1h) included.
TEST_F(LinuxBoard, GruesseIsStoredAsCp437WithItsSharpS) {
    struct Case {
        const char* charset;
        std::string typed;
    };
    const Case cases[] = {{"utf8", "Gr\xC3\xBC\xC3\x9F" "e"}, {"cp437", "Gr\x81\xE1" "e"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        unlink((node.doorDir + "/muralis.txt").c_str());
        DoorRun run;
        run.Start(node, {{"TOLK_CHARSET", c.charset}});
        SaveALineAndLeave(run, c.typed);
        if (HasFatalFailure()) return;
        EXPECT_EQ(LastWallLine(node.ReadDoorFile("muralis.txt")), "Gr\x81\xE1" "e");
    }
}

// DOOR32.SYS says telnet (comm type 2) with a handle that is open but no
// socket: a pipe the door inherited, or the board's standard error pipe
// (handle 2). The door writes nothing into it and ends, with the port's
// message in the activity log.
TEST_F(LinuxBoard, ATelnetHandleThatIsNoSocketIsAPortThatCannotBeOpened) {
    for (bool onStandardError : {false, true}) {
        SCOPED_TRACE(onStandardError ? "standard error" : "an inherited pipe");
        for (const char* f : {"TOLK.LOG", "DOOR32.SYS"}) unlink((node.nodeDir + "/" + f).c_str());
        unlink((node.doorDir + "/TOLK.LOG").c_str());
        for (const char* f : {"CONFIG.RA", "EXITINFO.BBS", "DORINFO1.DEF"}) unlink((node.nodeDir + "/" + f).c_str());
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        int handle = onStandardError ? 2 : fds[1];
        WriteFileBytes(node.nodeDir + "/DOOR32.SYS", "2\r\n" + std::to_string(handle) +
                                                         "\r\n38400\r\nPipe BBS\r\n1\r\nPiped Caller\r\n\r\n10\r\n10\r\n1\r\n1\r\n");
        ChildOptions options;
        options.directory = node.nodeDir;
        options.env["TOLK_CONSOLE"] = "none";
        options.unsetEnv = {"TOLK_COM1", "RA", "PROBOARD", "TASK"};
        if (onStandardError)
            options.stderrFd = fds[1];
        else
            options.keepFds = {fds[1]};
        ChildResult r = RunChild({node.doorDir + "/muralis"}, options);
        close(fds[1]);
        std::string piped;
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) piped.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(piped, "");
        std::string fd = std::to_string(handle);
        std::string log = node.ReadDoorFile("TOLK.LOG");
        EXPECT_NE(log.find("Unable to initialize fossil driver!! (COM1, TOLK_COM1=telnet:fd:" + fd + ": descriptor " +
                           fd + " is not a socket)\r\n"),
                  std::string::npos)
            << log;
    }
}

}  // namespace
