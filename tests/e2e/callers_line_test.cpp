// The caller's line as a board sets it up: a line that cannot be opened is
// logged with its setting and the reason (a door started by a board has no
// screen to show it on), and a door run on a pty that is both its
// controlling terminal and the caller's line sends nothing but its own
// output there, not even a console's start-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/socket_peer.h"

namespace {

TEST(CallersLine, ALineThatCannotBeOpenedIsLoggedWithItsSetting) {
    uint16_t closedPort = FreeLoopbackPort();
    struct Case {
        std::string setting;
        std::string reason;
    } cases[] = {
        {"fd:97", "descriptor 97 is not open"},
        {"fd:seven", "not a descriptor number"},
        {"tty:/no/such/line", "No such file or directory"},
        {"tty:/dev/null", "not a terminal device"},
        {"telnet:tty:/dev/ttyS0", "telnet: goes with stdio or fd:N"},
        {"listen:99999", "not a port number"},
        {"connect:127.0.0.1:" + std::to_string(closedPort), "Connection refused"},
        {"connect:nowhere", "not HOST:PORT"},
        {"serial", "not stdio, fd:N, tty:PATH"},
    };
    for (const Case& c : cases) {
        DoorNode node;
        node.caller.baud = 38400;
        node.caller.userName = "No Line";
        node.WriteBoardFiles();
        node.WriteDoorFile("muralis.cfg", TestWallConfig("Test BBS", true));
        DoorRun run;
        run.Start(node, {{"TOLK_COM1", c.setting}});
        ChildResult r = run.Finish();
        EXPECT_TRUE(r.exited && r.exitCode == 0) << c.setting;
        std::string log = node.ReadNodeFile("RA.LOG");
        std::string line = "Unable to initialize fossil driver!! (COM1, TOLK_COM1=" + c.setting + ": " + c.reason;
        EXPECT_NE(log.find(line), std::string::npos) << "expected: " << line << "\nlog:\n" << log;
    }
}

TEST(CallersLine, APtyThatIsTheControllingTerminalGetsOnlyTheDoorsOutput) {
    DoorNode node;
    node.caller.baud = 38400;
    node.caller.userName = "Pty Caller";
    node.WriteBoardFiles();
    node.WriteTestWall("\x1b[2JPICTURE\r\n");
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ChildOptions options;
    options.directory = node.nodeDir;
    options.stdinFd = slave;
    options.stdoutFd = slave;
    options.stdinControlling = true;
    // As a board starts a door: the caller on standard input and output,
    // which is the controlling terminal too; no console is named.
    options.env["TERM"] = "xterm-256color";
    options.unsetEnv = {"TOLK_CONSOLE", "TOLK_COM1", "RA", "PROBOARD", "TASK"};
    int pid = StartChild({node.doorDir + "/muralis"}, options);
    close(slave);
    std::string received;
    auto readFor = [&](const std::string& text, int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (received.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            received.append(buf, static_cast<size_t>(n));
        }
        return received.find(text) != std::string::npos;
    };
    ASSERT_TRUE(readFor("Add a line?", 10000)) << received;
    ASSERT_EQ(write(master, "n", 1), 1);
    EXPECT_TRUE(readFor("Now returning to Test BBS", 10000)) << received;
    ChildResult r = WaitChild(pid, 20000, [&] { readFor("\x01never", 20); });
    EXPECT_TRUE(r.exited && r.exitCode == 0);
    close(master);
    // The first bytes are the door's question to the caller's terminal (no
    // answer comes on this line) and its own clear screen; nothing of a
    // console (screen switch, keypad mode, cursor visibility, character sets).
    EXPECT_EQ(received.rfind("\r\x1b[79C \x1b[6n\r\xC3\xA9\x1b[6n\x1b[999;999H\x1b[6n\r\x1b[K"
                             ":\b \b\x1b[0;36m\x1b[2J\x1b[H",
                             0),
              0u)
        << received.substr(0, 40);
    for (const char* curses : {"\x1b[?1049", "\x1b[?1h", "\x1b=", "\x1b[?25", "\x1b(B", "\x1b)0", "\x1b[?12"})
        EXPECT_EQ(received.find(curses), std::string::npos) << "console sequence on the caller's line";
}

}  // namespace
