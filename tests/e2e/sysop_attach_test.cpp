// The sysop at a headless node: the real door started as a board starts it
// (the caller on a socket pair, no console named), and `muralis --attach`
// run in a tmux pane of 80 x 25 as the sysop's own terminal. The test
// checks both screens: the pane (the wall, the status line, the chat, the
// shell) and the caller's; the door's end, its files and its socket.
#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/attach_protocol.h"
#include "tests/support/door_process.h"
#include "tests/support/tmux_pane.h"
#include "tools/lib/boardfiles.h"

namespace {

class SysopAttach : public ::testing::Test {
protected:
    DoorNode node;
    TmuxPane pane;

    void SetUp() override {
        if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
        node.caller.baud = 38400;
        node.caller.userName = "Jane Caller";
        node.config.sysopName = "Sam Sysop";
        node.WriteDoorFile("muralis.cfg", TestWallConfig("Test BBS"));
        node.WriteDoorFile("board1.ANS", "\x1b[2J\x1b[1;1HPICTURE-ONE\r\n");
        node.WriteBoardFiles();
    }

    std::string SocketDir() const { return node.doorDir + "/.muralis-" + std::to_string(geteuid()); }
    std::string Socket(int n = 1) const { return SocketDir() + "/node" + std::to_string(n); }
    std::string Attach() const { return node.doorDir + "/muralis --attach"; }

    // Starts the door headless (no TOLK_CONSOLE), with `env` added to its
    // environment, and waits for the caller's question and the node's socket.
    void Begin(DoorRun& run, std::map<std::string, std::string> env = {}) {
        env["TOLK_CONSOLE"] = "";
        run.Start(node, env);
        ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
        ASSERT_TRUE(WaitForSocket(Socket()));
    }
    // The sysop attached to node 1 from a shell in the pane, the node's
    // status line with the caller's name shown.
    void AttachInPane() {
        ASSERT_TRUE(pane.Start("sh"));
        Run(Attach() + " 1");
        ASSERT_TRUE(pane.WaitFor("Jane Caller")) << pane.Screen();
    }
    static bool WaitForSocket(const std::string& path) {
        for (int i = 0; i < 500; ++i) {
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // A connection to node 1's socket that says nothing, as any program of
    // the door's user may make; -1 when none could be made now.
    int ConnectSilently() const {
        int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::string path = Socket();
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        close(fd);
        return -1;
    }
    // The first packet the door sends on `fd` ("" when none comes).
    static std::string FirstAnswer(int fd) {
        struct pollfd p = {fd, POLLIN, 0};
        char packet[kAttachPacketMax];
        ssize_t got = poll(&p, 1, 5000) > 0 ? recv(fd, packet, sizeof packet, 0) : 0;
        return got > 0 ? std::string(packet, static_cast<size_t>(got)) : "";
    }
    // A packet with a size, as `muralis --attach` sends it.
    static std::string SizePacket(char kind, int rows, int columns, const std::string& term = "") {
        std::string packet(1, kind);
        for (int n : {rows, columns}) {
            packet += static_cast<char>(n >> 8);
            packet += static_cast<char>(n & 0xFF);
        }
        return packet + term;
    }
    // A shell in the pane; `command` typed into it.
    void Run(const std::string& command) {
        pane.Text(command);
        pane.Keys({"Enter"});
    }
    // The door's screen is back in the pane after a shell or a chat: its
    // status line, and nothing of what was there (`gone`).
    bool DoorIsBack(const std::string& gone = "shell>") {
        for (int i = 0; i < 500; ++i) {
            std::string screen = pane.Screen();
            if (screen.find("[F9]=Help") != std::string::npos && screen.find(gone) == std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The caller answers the wall's question until asked for the line (from
    // what came after `mark`).
    static void StartALine(DoorRun& run, size_t mark) {
        for (int i = 0; i < 20 && !run.WaitFor("Your line:", 500, mark); ++i) run.Type("y");
        ASSERT_TRUE(run.WaitFor("Your line:", 100, mark)) << run.received.substr(mark);
    }
    // The caller leaves the wall; the door ends with 0.
    void Leave(DoorRun& run) {
        size_t from = run.received.size();
        for (int i = 0; i < 20; ++i) {
            run.Type("n");
            if (run.WaitFor("Now returning to Test BBS", 500, from)) break;
        }
        ChildResult r = run.Finish();
        ASSERT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.exitCode, 0);
    }
};

TEST_F(SysopAttach, WatchesPagesChatsDetachesAndComesBack) {
    // The write-back stamps its own time over this one.
    node.caller.timeOfCreation = "77:77";
    node.WriteBoardFiles();
    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run));
    struct stat st;
    ASSERT_EQ(stat(SocketDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(Socket().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(pane.Start("sh"));
    Run(Attach() + " 1");
    ASSERT_TRUE(pane.WaitFor("PICTURE-ONE")) << pane.Screen();
    ASSERT_TRUE(pane.WaitFor("Jane Caller")) << pane.Screen();
    EXPECT_NE(pane.Rows()[23].find("Jane Caller"), std::string::npos) << pane.Screen();

    // F2: the status line's second page; F9: the help page names the way out.
    pane.Keys({"F2"});
    ASSERT_TRUE(pane.WaitFor("Times Called")) << pane.Screen();
    pane.Keys({"F9"});
    ASSERT_TRUE(pane.WaitFor("^\\=Detach")) << pane.Screen();
    // A larger terminal: the door's 25 rows stay where they were, drawn
    // again for the new size.
    pane.Tmux("resize-window -t pane -x 100 -y 30");
    ASSERT_EQ(pane.Tmux("display-message -p -t pane '#{pane_width}x#{pane_height}'"), "100x30\n");
    pane.Keys({"F1"});
    ASSERT_TRUE(pane.WaitFor("Jane Caller")) << pane.Screen();
    EXPECT_NE(pane.Rows()[23].find("Jane Caller"), std::string::npos) << pane.Screen();
    pane.Tmux("resize-window -t pane -x 80 -y 25");

    // Alt-C: the ANSI caller's split-screen chat, typed on both sides; the
    // caller's screen is the caller's libvterm.
    size_t mark = run.received.size();
    pane.Keys({"M-c"});
    ASSERT_TRUE(run.WaitFor("Sam Sysop", 10000, mark)) << run.received.substr(mark);
    ASSERT_TRUE(pane.WaitFor("Sam Sysop")) << pane.Screen();
    pane.Text("Hello Jane");
    ASSERT_TRUE(run.WaitFor("Hello Jane", 10000, mark)) << run.received.substr(mark);
    run.Type("Hi sysop");
    ASSERT_TRUE(pane.WaitFor("Hi sysop")) << pane.Screen();
    EXPECT_TRUE(pane.WaitFor("Hello Jane")) << pane.Screen();
    pane.Keys({"Escape"});
    ASSERT_TRUE(DoorIsBack("Sam Sysop")) << pane.Screen();

    // Ctrl-\: the sysop's shell is back, and the call goes on.
    pane.Keys({"C-\\"});
    ASSERT_TRUE(pane.WaitFor("Detached from node 1; the call goes on.")) << pane.Screen();
    mark = run.received.size();
    ASSERT_NO_FATAL_FAILURE(StartALine(run, mark));
    run.Type("written while nobody watched");

    // Attached again: the screen as it is now, drawn whole.
    pane.Keys({"C-l"});
    Run("clear; " + Attach() + " 1");
    ASSERT_TRUE(pane.WaitFor("written while nobody watched")) << pane.Screen();
    EXPECT_TRUE(pane.WaitFor("Jane Caller")) << pane.Screen();
    run.Type("\r");
    ASSERT_TRUE(run.WaitFor("Save it?", 10000, mark));
    run.Type("y");

    ASSERT_NO_FATAL_FAILURE(Leave(run));
    ASSERT_TRUE(pane.WaitFor("The door on node 1 has ended.")) << pane.Screen();
    EXPECT_NE(node.ReadDoorFile("muralis.txt").find("written while nobody watched"), std::string::npos);
    ExitInfoRecord after = ExitInfoOf(node.ReadNodeFile("EXITINFO.BBS"));
    EXPECT_EQ(std::string(after.userName().get().view()), "Jane Caller");
    EXPECT_FALSE(after.timeOfCreation().get() == "77:77") << "EXITINFO.BBS not written back";
    EXPECT_FALSE(PathExists(Socket()));
}

// Alt-J attached: the shell runs on the console's terminal, the sysop's own;
// a detach leaves it running, and the sysop attached again ends it.
TEST_F(SysopAttach, ShellRunsOnTheAttachedTerminalAndOutlivesADetach) {
    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run, {{"COMSPEC", "/bin/sh"}, {"PS1", "shell> "}, {"TERM", "dumb"}}));
    ASSERT_NO_FATAL_FAILURE(AttachInPane());

    pane.Keys({"M-j"});
    ASSERT_TRUE(pane.WaitFor("shell>")) << pane.Screen();
    // The shell's terminal type is the sysop's, not the door's.
    Run("echo ran-$((6*7)) on $TERM");
    std::string term = pane.Tmux("show-options -gv default-terminal");
    while (!term.empty() && term.back() == '\n') term.pop_back();
    ASSERT_TRUE(pane.WaitFor("ran-42 on " + term)) << pane.Screen();
    Run("exit");
    ASSERT_TRUE(DoorIsBack()) << pane.Screen();

    pane.Keys({"M-j"});
    ASSERT_TRUE(pane.WaitFor("shell>")) << pane.Screen();
    pane.Keys({"C-\\"});
    ASSERT_TRUE(pane.WaitFor("Detached from node 1; the call goes on.")) << pane.Screen();
    Run("clear; " + Attach() + " 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Run("echo still-$((6*7))");
    ASSERT_TRUE(pane.WaitFor("still-42")) << pane.Screen();
    Run("exit");
    ASSERT_TRUE(DoorIsBack()) << pane.Screen();
    // The door goes on with the caller.
    size_t mark = run.received.size();
    for (int i = 0; i < 20 && !run.WaitFor("Add a line?", 500, mark); ++i) run.Type("x");
    EXPECT_TRUE(run.WaitFor("Add a line?", 100, mark)) << run.received.substr(mark);
    ASSERT_NO_FATAL_FAILURE(Leave(run));
    EXPECT_FALSE(PathExists(Socket()));
}

// Who may not attach, and what is not there, each told in a line: another
// user (kept out by the directory, and by the door itself when the directory
// and the socket are opened to everyone), a node that does not run, a
// terminal too small; a second sysop takes over and the first is told.
TEST_F(SysopAttach, RefusalsAndTakeOverAreToldInALine) {
    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run));

    std::string seven = ShellOutput(Attach() + " 7 2>&1; echo exit=$?");
    EXPECT_EQ(seven, "No node 7 is running from " + node.doorDir + "/.\nexit=1\n");

    if (geteuid() != 0 || ShellOutput("command -v setpriv").empty()) {
        std::printf("another user's attach not checked: needs root and setpriv\n");
    } else {
        chmod(node.root.path.c_str(), 0755);
        chmod(node.doorDir.c_str(), 0755);
        std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups " + Attach() + " 1 2>&1; echo exit=$?";
        EXPECT_EQ(ShellOutput(asNobody), "Node 1 runs as another user: only that user or root may attach.\nexit=1\n");
        chmod(SocketDir().c_str(), 0711);
        chmod(Socket().c_str(), 0666);
        EXPECT_EQ(ShellOutput(asNobody), "Only the door's user or root may attach to node 1.\nexit=1\n");
        chmod(SocketDir().c_str(), 0700);
        chmod(Socket().c_str(), 0600);
    }

    ASSERT_TRUE(pane.Start("sh"));
    Run("stty rows 20 cols 70; " + Attach() + " 1; stty rows 25 cols 80");
    ASSERT_TRUE(pane.WaitFor("The terminal is 70 x 20; attaching needs at least 80 x 25.")) << pane.Screen();

    Run("clear; " + Attach() + " 1");
    ASSERT_TRUE(pane.WaitFor("Jane Caller")) << pane.Screen();
    TmuxPane second;
    ASSERT_TRUE(second.Start(Attach() + " 1"));
    ASSERT_TRUE(second.WaitFor("Jane Caller")) << second.Screen();
    ASSERT_TRUE(pane.WaitFor("Another sysop attached to node 1; you are detached.")) << pane.Screen();
    second.Keys({"F2"});
    ASSERT_TRUE(second.WaitFor("Times Called")) << second.Screen();
    ASSERT_NO_FATAL_FAILURE(Leave(run));
    ASSERT_TRUE(second.WaitFor("The door on node 1 has ended.")) << second.Screen();
}

// Two nodes of the door directory at once: listed with their callers, and
// `--attach` alone then attaches neither.
TEST_F(SysopAttach, ListsTheRunningNodesWithTheirCallers) {
    DoorNode other;
    other.doorDir = node.doorDir;
    DorInfoValues dor;
    dor.comPort = 1;
    dor.baud = 38400;
    dor.userFirst = "Bob";
    dor.userLast = "Second";
    dor.timeLeft = 42;
    WriteBoardFile(other.nodeDir + "/DORINFO1.DEF", BuildDorInfo(dor));
    DoorRun first, second;
    ASSERT_NO_FATAL_FAILURE(Begin(first));
    second.arguments = {other.nodeDir + "/DORINFO1.DEF", "2"};
    second.Start(other, {{"TOLK_CONSOLE", ""}});
    ASSERT_TRUE(second.WaitFor("Add a line?")) << second.received;
    ASSERT_TRUE(WaitForSocket(Socket(2)));

    std::string list = ShellOutput(Attach() + " 2>&1; echo exit=$?");
    EXPECT_NE(list.find("   1  Jane Caller"), std::string::npos) << list;
    EXPECT_NE(list.find("   2  Bob Second"), std::string::npos) << list;
    EXPECT_NE(list.find("  42 mins"), std::string::npos) << list;
    EXPECT_NE(list.find("exit=0"), std::string::npos) << list;
    ASSERT_NO_FATAL_FAILURE(Leave(first));
    ASSERT_NO_FATAL_FAILURE(Leave(second));
    EXPECT_FALSE(PathExists(Socket(1)));
    EXPECT_FALSE(PathExists(Socket(2)));
}

// A door that was killed leaves its socket; the next door of the node takes
// its place, and is the one attached.
TEST_F(SysopAttach, TheNextDoorOfANodeClearsADeadDoorsSocket) {
    {
        DoorRun dead;
        ASSERT_NO_FATAL_FAILURE(Begin(dead));
        kill(dead.pid, SIGKILL);
        dead.Finish();
    }
    struct stat before;
    ASSERT_EQ(stat(Socket().c_str(), &before), 0) << "the killed door's socket is left";
    std::string stale = ShellOutput(Attach() + " 2>&1; echo exit=$?");
    EXPECT_EQ(stale, "No node is running from " + node.doorDir + "/.\nexit=1\n");

    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run));
    // The new door answers there: a node to attach, but no terminal here.
    std::string noTerminal = ShellOutput(Attach() + " 1 </dev/null 2>&1; echo exit=$?");
    EXPECT_EQ(noTerminal, "muralis --attach needs a terminal to show the node on.\nexit=1\n");
    ASSERT_NO_FATAL_FAILURE(Leave(run));
    EXPECT_FALSE(PathExists(Socket()));
}

// A prompt the sysop detached from reads ESC: the level stays, and the
// sysop attached again finds the status line, not the prompt.
TEST_F(SysopAttach, APromptLeftByADetachEndsAsEscWould) {
    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run));
    ASSERT_NO_FATAL_FAILURE(AttachInPane());
    pane.Keys({"M-s"});
    ASSERT_TRUE(pane.WaitFor("Enter new security: 100_")) << pane.Screen();
    pane.Text("5");
    ASSERT_TRUE(pane.WaitFor("Enter new security: 5_")) << pane.Screen();
    pane.Keys({"C-\\"});
    ASSERT_TRUE(pane.WaitFor("Detached from node 1; the call goes on.")) << pane.Screen();
    Run("clear; " + Attach() + " 1");
    ASSERT_TRUE(pane.WaitFor("Security: 100")) << pane.Screen();
    EXPECT_EQ(pane.Screen().find("Enter new security"), std::string::npos) << pane.Screen();
    ASSERT_NO_FATAL_FAILURE(Leave(run));
    EXPECT_EQ(ExitInfoOf(node.ReadNodeFile("EXITINFO.BBS")).security(), 100);
}

// TOLK_CONSOLE=none: no console, and nothing to attach to either.
TEST_F(SysopAttach, NoConsoleMeansNoAttachPoint) {
    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    run.Drain(200);
    EXPECT_FALSE(PathExists(SocketDir()));
    EXPECT_EQ(ShellOutput(Attach() + " 1 2>&1"), "No node 1 is running from " + node.doorDir + "/.\n");
    ASSERT_NO_FATAL_FAILURE(Leave(run));
}

// A chat the sysop detached from goes on (the caller types into it); the
// sysop attached again sees it as it is now and ends it.
TEST_F(SysopAttach, AChatLeftByADetachIsThereToEndOnReattach) {
    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run));
    ASSERT_NO_FATAL_FAILURE(AttachInPane());
    size_t mark = run.received.size();
    pane.Keys({"M-c"});
    ASSERT_TRUE(run.WaitFor("Sam Sysop", 10000, mark)) << run.received.substr(mark);
    ASSERT_TRUE(pane.WaitFor("Sam Sysop")) << pane.Screen();
    pane.Keys({"C-\\"});
    ASSERT_TRUE(pane.WaitFor("Detached from node 1; the call goes on.")) << pane.Screen();
    run.Type("typed while away");
    run.Drain(300);
    Run("clear; " + Attach() + " 1");
    ASSERT_TRUE(pane.WaitFor("typed while away")) << pane.Screen();
    EXPECT_TRUE(pane.WaitFor("Sam Sysop")) << pane.Screen();
    pane.Keys({"Escape"});
    ASSERT_TRUE(DoorIsBack("Sam Sysop")) << pane.Screen();
    ASSERT_NO_FATAL_FAILURE(Leave(run));
}
// A picture whose every cell has colours and attributes of its own: its
// drawing is more than the door's pseudo-terminal holds unread, and curses
// waits for room without end. The sysop sees it whole, and the call goes on.
TEST_F(SysopAttach, AScreenOfManyColoursIsDrawnAndTheCallGoesOn) {
    std::string picture = "\x1b[2J\x1b[1;1H";
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 79; ++col) {
            int k = row * 80 + col;
            picture += "\x1b[0;" + std::string(k & 1 ? "1;" : "") + std::string(k & 2 ? "5;" : "") + "3" +
                       std::to_string(k % 8) + ";4" + std::to_string(k / 8 % 8) + "m" + (k & 4 ? "\xdb" : "\xb1");
        }
        picture += "\r\n";
    }
    node.WriteDoorFile("board1.ANS", picture + "\x1b[0mCOLOURS-END\r\n");
    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run));
    ASSERT_NO_FATAL_FAILURE(AttachInPane());
    EXPECT_TRUE(pane.WaitFor("COLOURS-END")) << pane.Screen();
    size_t mark = run.received.size();
    ASSERT_NO_FATAL_FAILURE(StartALine(run, mark));
    pane.Keys({"C-\\"});
    ASSERT_TRUE(pane.WaitFor("Detached from node 1; the call goes on.")) << pane.Screen();
    run.Type("\r");
    ASSERT_NO_FATAL_FAILURE(Leave(run));
}
// Connections that say nothing, as many as a program of the door's user
// cares to make, hold the door up not at all: a sysop is answered past
// them, and SIGTERM ends the door within its second while they keep coming.
TEST_F(SysopAttach, ConnectionsThatSayNothingNeverHoldTheCall) {
    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run));
    std::vector<int> silent;
    for (int i = 0; i < 10; ++i)
        if (int fd = ConnectSilently(); fd >= 0) silent.push_back(fd);
    EXPECT_EQ(ShellOutput(Attach() + " 1 </dev/null 2>&1"), "muralis --attach needs a terminal to show the node on.\n");

    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop && silent.size() < 400) {
            if (int fd = ConnectSilently(); fd >= 0)
                silent.push_back(fd);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto sent = std::chrono::steady_clock::now();
    kill(run.pid, SIGTERM);
    ChildResult r = run.Finish(20000);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    stop = true;
    flood.join();
    for (int fd : silent) close(fd);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_LT(seconds, 5.0);  // within a second, with room for a loaded machine
    EXPECT_FALSE(PathExists(Socket()));
}
// What a program of the door's user may send is taken for no more than it
// is: a request of another kind or cut short, a terminal type that is a
// path, a size no terminal has (taken as the largest the door draws for);
// the door answers each, and the call goes on.
TEST_F(SysopAttach, ARequestOutOfBoundsIsRefusedOrBounded) {
    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run));
    const struct {
        std::string request, answer;
    } cases[] = {
        {"Z", "MThe attach request was not understood."},
        {std::string("A\0\x19", 3), "MThe attach request was not understood."},
        {SizePacket(kAttachConsole, 25, 80, "../../etc/xterm"), "MThe terminal type (TERM) is not set or not a name."},
        {SizePacket(kAttachConsole, 25, 80, ".xterm"), "MThe terminal type (TERM) is not set or not a name."},
        {SizePacket(kAttachConsole, 25, 80), "MThe terminal type (TERM) is not set or not a name."},
    };
    for (const auto& c : cases) {
        int fd = ConnectSilently();
        ASSERT_GE(fd, 0);
        send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
        EXPECT_EQ(FirstAnswer(fd), c.answer);
        close(fd);
    }
    size_t mark = run.received.size();
    ASSERT_NO_FATAL_FAILURE(StartALine(run, mark));
    for (int attachedRows : {65535, 25}) {
        SCOPED_TRACE(attachedRows);
        int fd = ConnectSilently();
        ASSERT_GE(fd, 0);
        std::string hello = SizePacket(kAttachConsole, attachedRows, attachedRows == 25 ? 80 : 65535, "xterm");
        send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        EXPECT_EQ(FirstAnswer(fd).substr(0, 1), std::string(1, kAttachOutput));
        std::string resize = SizePacket(kAttachSize, 65535, 65535);
        send(fd, resize.data(), resize.size(), MSG_NOSIGNAL);
        std::string typed = "typed" + std::to_string(attachedRows);
        mark = run.received.size();
        run.Type(typed);
        EXPECT_TRUE(run.WaitFor(typed, 5000, mark)) << run.received.substr(mark);
        close(fd);
    }
    run.Type("\r");
    ASSERT_NO_FATAL_FAILURE(Leave(run));
}
// Only a socket nobody listens on any more is taken for a dead door's:
// whatever else is in its place (a file, a link, a directory) is left as
// it is, and the door runs on without an attach point and says why.
TEST_F(SysopAttach, WhatIsNoDeadDoorsSocketIsLeftWhereItIs) {
    const std::string outside = node.root.path + "/outside";
    const struct {
        const char* what;
        std::string make;
    } cases[] = {
        {"file", "echo kept > "},
        {"link", "ln -s " + outside + " "},
        {"directory", "mkdir "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ShellOutput("echo outside > " + outside + "; mkdir -p -m 700 " + SocketDir() + "; " + c.make +
                              Socket() + "; echo made"),
                  "made\n");
        DoorRun run;
        run.Start(node, {{"TOLK_CONSOLE", ""}});
        ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
        ASSERT_NO_FATAL_FAILURE(Leave(run));
        struct stat st;
        ASSERT_EQ(lstat(Socket().c_str(), &st), 0);
        EXPECT_FALSE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(ShellOutput("cat " + outside), "outside\n");
        std::string log = node.ReadNodeFile("RA.LOG");
        EXPECT_NE(log.find("No sysop attach for this node: " + Socket() + " is not a socket"), std::string::npos)
            << log;
        ASSERT_EQ(ShellOutput("rm -r " + Socket() + "; echo gone"), "gone\n");
    }
}
// A door that takes nothing in (stopped here, hung on a board) never holds
// the sysop's terminal: what it cannot take is dropped, as a full keyboard
// buffer drops keys, and Ctrl-\ still detaches and gives the terminal back.
TEST_F(SysopAttach, ADoorThatTakesNothingInStillLetsTheSysopGo) {
    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run));
    ASSERT_NO_FATAL_FAILURE(AttachInPane());
    kill(run.pid, SIGSTOP);
    const std::string paste = node.root.path + "/paste";
    WriteBoardFile(paste, std::string(512 * 1024, 'a'));
    pane.Tmux("load-buffer " + paste);
    pane.Tmux("paste-buffer -t pane");
    pane.Keys({"C-\\"});
    EXPECT_TRUE(pane.WaitFor("Detached from node 1; the call goes on.")) << pane.Screen();
    kill(run.pid, SIGCONT);
    kill(run.pid, SIGTERM);
    ChildResult r = run.Finish();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}
// However the attach ends (Ctrl-\, a signal to the client, the door's end),
// the sysop's terminal is left in the modes it had before.
TEST_F(SysopAttach, TheSysopsTerminalIsGivenBackOnEveryWayOut) {
    DoorRun run;
    ASSERT_NO_FATAL_FAILURE(Begin(run));
    const std::string dir = node.root.path;
    for (const char* way : {"TERM", "HUP", "INT", "QUIT", "detach", "door's end"}) {
        SCOPED_TRACE(way);
        TmuxPane sysop;
        ASSERT_TRUE(sysop.Start("sh"));
        sysop.Text("stty -g >" + dir + "/before; sh -c 'echo $$ >" + dir + "/client; exec " + Attach() +
                   " 1'; stty -g >" + dir + "/after; echo given-\"\"back");  // shown so only once it ran, not as typed
        sysop.Keys({"Enter"});
        ASSERT_TRUE(sysop.WaitFor("Jane Caller")) << sysop.Screen();
        std::string w = way;
        if (w == "detach") {
            sysop.Keys({"C-\\"});
        } else if (w == "door's end") {
            kill(run.pid, SIGTERM);
            run.Finish();
        } else {
            ShellOutput("kill -" + w + " $(cat " + dir + "/client)");
        }
        ASSERT_TRUE(sysop.WaitFor("given-back")) << sysop.Screen();
        EXPECT_EQ(ShellOutput("cat " + dir + "/after"), ShellOutput("cat " + dir + "/before"));
    }
}
}  // namespace
