// The host FOSSIL driver on its plain transports, each for real: a socket
// pair (fd:N), a pty as the serial line (tty:PATH), a TCP connection to a
// server (connect:), standard input and output in a child process; carrier
// loss, hang-up, queued output leaving in one write, waits that do not spin.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/hostport.h"
#include "platform/program_end.h"
#include "tests/support/process.h"
#include "tests/support/socket_peer.h"
#include "tests/terminal/port_bytes.h"
#include "tests/terminal/port_line_fixture.h"

namespace {

std::string Fd(int fd) { return "fd:" + std::to_string(fd); }

// Everything the driver has from the caller, byte by byte.
std::string Received(size_t count, int timeoutMs = 2000) {
    std::string got;
    for (int waited = 0; got.size() < count && waited < timeoutMs;) {
        if (HostPortStatus(0) & 0x0100) {
            got += static_cast<char>(HostPortRead(0));
            continue;
        }
        if (!(HostPortStatus(0) & 0x0080)) break;
        usleep(1000);
        ++waited;
    }
    return got;
}

int64_t MonotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class PortTransport : public PortLineTest {};

TEST_F(PortTransport, SocketDescriptorCarriesBytesBothWaysUnchanged) {
    ASSERT_TRUE(OpenLine());

    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    WriteAll(line.peer, all);
    EXPECT_EQ(Received(all.size()), all);

    Send(all);
    HostPortFlush();
    EXPECT_EQ(ReadBytes(line.peer, all.size(), 2000), all);
    uint16_t status = HostPortStatus(0);
    EXPECT_TRUE(status & 0x0080);
    EXPECT_TRUE(status & 0x4000);
    EXPECT_FALSE(status & 0x0100);
}

TEST_F(PortTransport, OneTransferLeavesInOneWriteAtItsEnd) {
    ASSERT_TRUE(OpenLine());

    HostPortSetFlushAge(60 * 1000000);  // however slow this machine is
    uint64_t before = HostPortWriteCalls();
    std::string transfer;
    for (int i = 0; i < 128; ++i) {
        // A byte, then the status query that a running display makes.
        std::string piece(1, static_cast<char>('A' + i % 26));
        Send(piece);
        transfer += piece;
        uint16_t status = HostPortStatus(0);
        EXPECT_TRUE(status & 0x0080);
        EXPECT_FALSE(status & 0x4000);  // queued, and the status says so
    }
    EXPECT_EQ(HostPortWriteCalls(), before);
    EXPECT_TRUE(NothingPending(line.peer));

    HostPortEndTransfer();
    EXPECT_EQ(HostPortWriteCalls(), before + 1);
    EXPECT_TRUE(HostPortStatus(0) & 0x4000);
    EXPECT_EQ(ReadSome(line.peer, 1000), transfer);  // arrives in one piece
}

TEST_F(PortTransport, OutputLeftQueuedGoesOutAtALaterStatusQuery) {
    ASSERT_TRUE(OpenLine());
    Send("busy door");
    usleep(30000);
    EXPECT_TRUE(HostPortStatus(0) & 0x4000);
    EXPECT_EQ(ReadSome(line.peer, 1000), "busy door");
}

TEST_F(PortTransport, EveryWaitFlushesFirst) {
    ASSERT_TRUE(OpenLine());
    Send("before the wait");
    WaitForEvents(0);
    EXPECT_EQ(ReadSome(line.peer, 1000), "before the wait");
}

TEST_F(PortTransport, MoreThanTheQueueHoldsArrivesWhole) {
    ASSERT_TRUE(OpenLine());

    std::string big;
    for (size_t i = 0; i < 1000000; ++i) big += static_cast<char>((i * 7919) % 251);
    std::string got;
    std::thread reader([&] { got = ReadBytes(line.peer, big.size(), 20000); });
    uint64_t before = HostPortWriteCalls();
    Send(big);
    HostPortDrain(0);
    reader.join();
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
    // Written in queue-sized pieces, not byte by byte.
    EXPECT_LT(HostPortWriteCalls() - before, 2000u);
}

TEST_F(PortTransport, AFlushWaitingForRoomNoticesTheHangUp) {
    ASSERT_TRUE(OpenLine());
    // The caller stops reading, then hangs up while the door waits for room.
    std::thread caller([&] {
        usleep(100000);
        line.ClosePeer();
    });
    Send(std::string(4 * 1024 * 1024, 'x'));
    caller.join();
    EXPECT_FALSE(HostPortStatus(0) & 0x0080);
    EXPECT_TRUE(HostPortStatus(0) & 0x4000);
}

TEST_F(PortTransport, PeerClosingIsCarrierLossAtTheNextStatusQuery) {
    ASSERT_TRUE(OpenLine());
    ASSERT_TRUE(HostPortStatus(0) & 0x0080);

    WriteAll(line.peer, "bye");
    line.ClosePeer();
    // What came before the hang-up is still there to read.
    EXPECT_EQ(Received(3), "bye");
    EXPECT_FALSE(HostPortStatus(0) & 0x0080);
    EXPECT_FALSE(HostPortCarrierCached(0));
    // Without carrier output is dropped and the buffer counts as empty.
    Send("lost");
    EXPECT_TRUE(HostPortStatus(0) & 0x4000);
    EXPECT_EQ(HostPortRead(0), 0);
    // A hung-up line no longer wakes waits (it would be ready for ever).
    int64_t start = MonotonicMs();
    EXPECT_FALSE(WaitForEvents(50 * 1000));
    EXPECT_GE(MonotonicMs() - start, 45);
}

TEST_F(PortTransport, ReadWaitsForTheNextByte) {
    ASSERT_TRUE(OpenLine());
    std::thread typist([&] {
        usleep(30000);
        WriteAll(line.peer, "k");
    });
    EXPECT_EQ(HostPortRead(0), 'k');
    typist.join();
}

TEST_F(PortTransport, FullKeyBufferStopsWaitsFromWakingOnInput) {
    ASSERT_TRUE(OpenLine());
    WriteAll(line.peer, "typed ahead");

    PortSetReadWanted(false);
    double cpu = CpuSeconds();
    int64_t start = MonotonicMs();
    EXPECT_FALSE(WaitForEvents(200 * 1000));
    EXPECT_GE(MonotonicMs() - start, 190);
    EXPECT_LT(CpuSeconds() - cpu, 0.1);  // blocked, not spinning

    PortSetReadWanted(true);
    EXPECT_TRUE(WaitForEvents(5 * 1000 * 1000));
    EXPECT_EQ(Received(11), "typed ahead");
}

TEST_F(PortTransport, BytesReadButNotTakenEndAWaitLikeFreshInput) {
    ASSERT_TRUE(OpenLine());
    WriteAll(line.peer, "xyz");
    ASSERT_EQ(Received(1), "x");  // the rest is in the driver, not on the line
    ASSERT_TRUE(NothingPending(line.door));

    int64_t start = MonotonicMs();
    EXPECT_TRUE(WaitForEvents(5 * 1000 * 1000));
    EXPECT_LT(MonotonicMs() - start, 4000);

    PortSetReadWanted(false);
    start = MonotonicMs();
    EXPECT_FALSE(WaitForEvents(100 * 1000));
    EXPECT_GE(MonotonicMs() - start, 95);
    PortSetReadWanted(true);
    EXPECT_EQ(Received(2), "yz");
    // Taken: nothing is left to wake for.
    start = MonotonicMs();
    EXPECT_FALSE(WaitForEvents(100 * 1000));
    EXPECT_GE(MonotonicMs() - start, 95);
}

TEST_F(PortTransport, InputFloodIsReadInOrderWithBoundedBuffers) {
    ASSERT_TRUE(OpenLine());
    std::string flood;
    for (size_t i = 0; i < 300000; ++i) flood += static_cast<char>((i * 31) % 256);
    std::thread caller([&] { WriteAll(line.peer, flood); });
    std::string got = Received(flood.size(), 20000);
    caller.join();
    EXPECT_TRUE(got == flood);
}

// A plain line has no replies to keep room for: the door's output fills the
// whole queue without a wait, and while the caller reads none of it, its
// keys are still read.
TEST_F(PortTransport, AFullQueueTakesAllOfItAndLeavesTheKeysRead) {
    ASSERT_TRUE(OpenLine());
    const size_t filled = FillSocket(line.door);
    static int rounds;  // of a wait for room
    rounds = 0;
    HostPortSetWaitWork([] { ++rounds; });
    const std::string queued(64 * 1024, 'q');
    ASSERT_EQ(HostPortQueueRoom(), queued.size());
    Send(queued);
    EXPECT_EQ(HostPortQueueRoom(), 0u);
    EXPECT_EQ(rounds, 0);
    HostPortSetWaitWork(nullptr);

    WriteAll(line.peer, "keys");
    EXPECT_EQ(Received(4), "keys");
    EXPECT_FALSE(HostPortStatus(0) & 0x4000);
    std::string got;
    std::thread caller([&] { got = ReadBytes(line.peer, filled + queued.size(), 5000); });
    HostPortFlush();
    caller.join();
    ASSERT_EQ(got.size(), filled + queued.size());
    EXPECT_TRUE(got.substr(filled) == queued);
}

TEST_F(PortTransport, LoweringDtrShutsTheConnectionDown) {
    ASSERT_TRUE(OpenLine());
    Send("goodbye");
    HostPortFlush();
    HostPortSetDtr(0, false);
    EXPECT_FALSE(HostPortStatus(0) & 0x0080);
    EXPECT_EQ(ReadSome(line.peer, 1000), "goodbye");
    EXPECT_TRUE(SeesEof(line.peer, 1000));
}

TEST_F(PortTransport, PurgeDropsWhatIsQueued) {
    ASSERT_TRUE(OpenLine());
    Send("never sent");
    HostPortPurge(0);
    EXPECT_TRUE(HostPortStatus(0) & 0x4000);
    Send("sent");
    HostPortFlush();
    EXPECT_EQ(ReadSome(line.peer, 1000), "sent");
}

// The work of a door whose wait for room writes once more (as the
// supervision's warning does) and then lets the caller read again.
std::string stalledPeerGot;
int stalledPeer = -1;
bool workWrote = false, workInside = false;
void WriteOnceThenRead() {
    if (workInside) return;
    workInside = true;
    if (!workWrote) {
        workWrote = true;
        Send("dropped");
    } else {
        for (std::string more; !(more = ReadSome(stalledPeer, 0)).empty();) stalledPeerGot += more;
    }
    workInside = false;
}

TEST_F(PortTransport, OnlyOutputReallyGivenUpIsReported) {
    ASSERT_TRUE(OpenLine());
    HostPortSetWaitWork([] {});
    UseVirtualClock(0);

    // A drain that gives up on a caller who reads nothing keeps the output.
    size_t filled = FillSocket(line.door);
    Send("kept");
    HostPortDrain(0);
    EXPECT_FALSE(HostPortStatus(0) & 0x4000);
    EXPECT_FALSE(HostPortTakeStallNote());
    // The caller reads again: what was kept goes out at the next flush.
    UseRealClock();
    std::string got = ReadBytes(line.peer, filled, 5000);
    HostPortDrain(0);
    got += ReadBytes(line.peer, 4, 5000);
    EXPECT_EQ(got.size(), filled + 4);
    EXPECT_EQ(got.substr(filled), "kept");

    // A write from inside the wait for room, with the line stalled, is
    // dropped and reported, once.
    UseVirtualClock(0);
    filled = FillSocket(line.door);
    stalledPeer = line.peer;
    stalledPeerGot.clear();
    workWrote = false;
    HostPortSetWaitWork(WriteOnceThenRead);
    const std::string big(64 * 1024 + 1, 'b');
    Send(big);
    EXPECT_TRUE(workWrote);
    EXPECT_TRUE(HostPortTakeStallNote());
    EXPECT_FALSE(HostPortTakeStallNote());
    UseRealClock();
    std::thread rest([&] { got = ReadBytes(line.peer, filled + big.size() - stalledPeerGot.size(), 5000); });
    HostPortDrain(0);
    rest.join();
    got = stalledPeerGot + got;
    EXPECT_EQ(got.size(), filled + big.size());
    EXPECT_EQ(got.find("dropped"), std::string::npos);

    // A door that is ending (its waits unsupervised) gives up what the
    // stalled line leaves queued, and says so.
    HostPortSetWaitWork(nullptr);
    UseVirtualClock(0);
    FillSocket(line.door);
    Send("left behind");
    HostPortDrain(0);
    EXPECT_TRUE(HostPortTakeStallNote());
    UseRealClock();
}

TEST_F(PortTransport, ClosingKeepsTheLineForTheNextOpen) {
    ASSERT_TRUE(OpenLine());
    Send("one ");
    HostPortClose(0);
    // Closed: the driver does not answer on it any more.
    EXPECT_EQ(HostPortStatus(0), 0);
    EXPECT_EQ(ReadSome(line.peer, 1000), "one ");
    ASSERT_TRUE(HostPortOpen(0));
    Send("two");
    HostPortFlush();
    EXPECT_EQ(ReadSome(line.peer, 1000), "two");
}

TEST_F(PortTransport, UnusableTransportsAreDriversThatDoNotAnswer) {
    struct Case {
        const char* value;
        const char* reason;  // how HostPortOpenError's reason begins
    } cases[] = {
        {"bogus", "not stdio, fd:N, tty:PATH"},
        {"FD:3", "not stdio, fd:N, tty:PATH"},
        {"fd:", "not a descriptor number"},
        {"fd:x1", "not a descriptor number"},
        {"fd:-1", "not a descriptor number"},
        {"fd:3 ", "not a descriptor number"},
        {"fd:1234567890", "not a descriptor number"},
        {"fd:987654", "descriptor 987654 is not open"},
        {"tty:/nonexistent/line", "No such file or directory"},
        {"tty:/dev/null", "not a terminal device"},
        {"telnet:tty:/dev/null", "telnet: goes with stdio or fd:N"},
        {"telnet:", "telnet: goes with stdio or fd:N"},
        {"telnet:telnet:fd:3", "telnet: goes with stdio or fd:N"},
        {"telnet:listen:2323", "telnet: goes with stdio or fd:N"},
        {"telnet:fd:", "not a descriptor number"},
        {"telnet:fd:x", "not a descriptor number"},
        {"connect:127.0.0.1", "not HOST:PORT"},
        {"connect:127.0.0.1:0", "not HOST:PORT"},
        {"connect:127.0.0.1:99999", "not HOST:PORT"},
        {"connect::23", "no host named"},
        {"listen:", "not a port number"},
        {"listen:http", "not a port number"},
        {"listen:0", "not a port number"},
    };
    for (const Case& c : cases) {
        ScopedEnv env("TOLK_COM3", c.value);
        EXPECT_FALSE(HostPortOpen(2)) << c.value;
        EXPECT_EQ(HostPortStatus(2), 0) << c.value;
        const std::string said = std::string("TOLK_COM3=") + c.value + ": " + c.reason;
        EXPECT_EQ(std::string(HostPortOpenError()).substr(0, said.size()), said) << HostPortOpenError();
        HostPortReset();
    }
    // Ports beyond the driver's range never answer, whatever is set.
    EXPECT_FALSE(HostPortOpen(kHostPortCount));
    EXPECT_FALSE(HostPortOpen(0xFFFF));
}

// The descriptor a setting names, as the set-up errors ask for it (is
// standard error the caller's line?), without opening anything.
TEST_F(PortTransport, TheDescriptorASettingNamesIsKnownWithoutOpeningIt) {
    struct Case {
        const char* value;  // nullptr: unset
        int fd;
    } cases[] = {
        {nullptr, -1},
        {"", -1},
        {"stdio", -1},
        {"telnet:stdio", -1},
        {"fd:7", 7},
        {"fd:0", 0},
        {"fd:03", 3},
        {"fd:123456789", 123456789},
        {"telnet:fd:12", 12},
        {"fd:", -1},
        {"fd:x1", -1},
        {"fd:-1", -1},
        {"fd:3 ", -1},
        {"fd:1234567890", -1},
        {"FD:3", -1},
        {"telnet:fd:", -1},
        {"telnet:telnet:fd:3", -1},
        {"tty:/dev/null", -1},
        {"connect:127.0.0.1:23", -1},
        {"listen:2323", -1},
        {"telnet:listen:2323", -1},
    };
    for (const Case& c : cases) {
        ScopedEnv env("TOLK_COM3", c.value);
        EXPECT_EQ(HostPortNamedDescriptor(2), c.fd) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(HostPortNamedDescriptor(3), -1) << "another port's setting";
    }
    ScopedEnv env("TOLK_COM64", "fd:5");
    EXPECT_EQ(HostPortNamedDescriptor(kHostPortCount - 1), 5);
    // Beyond the driver's lines (a drop file's COM70): what the board named.
    ScopedEnv beyond("TOLK_COM70", "telnet:fd:6");
    EXPECT_EQ(HostPortNamedDescriptor(69), 6);
    EXPECT_EQ(HostPortNamedDescriptor(kHostPortCount), -1);
}

TEST_F(PortTransport, ConnectReachesTheBoardsServerWithPlainBytes) {
    uint16_t number = 0;
    int server = ListenLoopback(number);
    ASSERT_GE(server, 0);
    std::string target = "connect:127.0.0.1:" + std::to_string(number);
    ScopedEnv env("TOLK_COM2", target.c_str());
    ASSERT_TRUE(HostPortOpen(1));
    int board = accept(server, nullptr, nullptr);
    ASSERT_GE(board, 0);
    close(server);
    const char* inherited = getenv("TOLK_COM2");
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(std::string(inherited).rfind("fd:", 0), 0u) << inherited;

    const std::string bytes("\xFF\xFB\x01 plain\r\n", 10);
    HostPortWrite(1, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    HostPortEndTransfer();
    EXPECT_EQ(ReadBytes(board, bytes.size(), 1000), bytes);  // IAC untouched
    WriteAll(board, bytes);
    std::string got;
    for (int i = 0; i < 2000 && got.size() < bytes.size(); ++i) {
        if (HostPortStatus(1) & 0x0100)
            got += static_cast<char>(HostPortRead(1));
        else
            usleep(1000);
    }
    EXPECT_EQ(got, bytes);
    close(board);
    bool lost = false;
    for (int i = 0; i < 2000 && !lost; ++i) {
        lost = !(HostPortStatus(1) & 0x0080);
        if (!lost) usleep(1000);
    }
    EXPECT_TRUE(lost);
}

// --- The serial line: a pty stands in for it. -------------------------

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = ptsname(master);
    }
    ~Pty() {
        if (master >= 0) close(master);
    }
};

TEST_F(PortTransport, SerialLineRunsRawAndGetsItsSettingsBack) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    // A line as a board might leave it: cooked and echoing (a pty keeps its
    // character size and parity whatever is asked).
    int keep = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(keep, 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(keep, &t), 0);
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(tcsetattr(keep, TCSANOW, &t), 0);

    std::string setting = "tty:" + pty.slave;
    ScopedEnv env("TOLK_COM1", setting.c_str());
    ASSERT_TRUE(HostPortOpen(0));
    struct termios raw;
    ASSERT_EQ(tcgetattr(keep, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(raw.c_cflag & (PARENB | CSTOPB));
    EXPECT_TRUE(HostPortStatus(0) & 0x0080);  // a pty has no CD line: carrier until hang-up

    const std::string bytes("\r\n\x03\x1A\xFF\x7F\x00z", 8);
    WriteAll(pty.master, bytes);
    EXPECT_EQ(Received(bytes.size()), bytes);
    Send(bytes);
    HostPortDrain(0);
    EXPECT_EQ(ReadBytes(pty.master, bytes.size(), 1000), bytes);

    HostPortClose(0);
    struct termios back;
    ASSERT_EQ(tcgetattr(keep, &back), 0);
    EXPECT_TRUE(back.c_lflag & ICANON);
    EXPECT_TRUE(back.c_lflag & ECHO);
    EXPECT_TRUE(back.c_iflag & ICRNL);
    EXPECT_TRUE(back.c_oflag & OPOST);
    close(keep);
}

// The work of a wait for room on a pty line: counts its rounds and, from
// the fifth on, reads what the line holds, as a caller who reads again.
int ptyMaster = -1;
int ptyRounds = 0;
size_t ptyTaken = 0;
void CountRoundsThenRead() {
    if (++ptyRounds < 5) return;
    char buf[4096];
    for (ssize_t n; (n = read(ptyMaster, buf, sizeof buf)) > 0;) ptyTaken += static_cast<size_t>(n);
}

// A terminal line the board handed over blocking, whether or not it can be
// opened once more (a host without /proc): a write never waits for the
// caller, so the door's supervision goes on while the line is full, and the
// board's descriptor keeps its flags.
TEST_F(PortTransport, BlockingTerminalLineNeverBlocksAWrite) {
    TempDir noProc;
    for (bool reopened : {true, false}) {
        const char* what = reopened ? "opened once more" : "without /proc";
        HostPortReset();
        UseRealClock();
        Pty pty;
        ASSERT_FALSE(pty.slave.empty());
        int slave = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        fcntl(pty.master, F_SETFL, O_NONBLOCK);
        if (!reopened) HostPortSetDescriptorDir(noProc.path.c_str());
        ScopedEnv env("TOLK_COM1", Fd(slave).c_str());
        ASSERT_TRUE(HostPortOpen(0)) << what;
        UseVirtualClock(0);
        ptyMaster = pty.master;
        ptyRounds = 0;
        ptyTaken = 0;
        HostPortSetWaitWork(CountRoundsThenRead);
        // Should a write block, the caller reads everything after a long
        // while, so that the test ends (and fails) instead of hanging.
        std::atomic<bool> done{false}, rescued{false};
        std::thread rescuer([&] {
            for (int i = 0; i < 1000 && !done; ++i) usleep(10000);
            char buf[4096];
            while (!done) {
                rescued = true;
                if (read(pty.master, buf, sizeof buf) <= 0) usleep(1000);
            }
        });
        const std::string big(256 * 1024, 'x');
        Send(big);
        HostPortDrain(0);
        done = true;
        rescuer.join();
        EXPECT_FALSE(rescued) << what << ": a write waited for the caller";
        EXPECT_GE(ptyRounds, 5) << what;
        EXPECT_EQ(ptyTaken + ReadBytes(pty.master, big.size() - ptyTaken, 1000).size(), big.size()) << what;
        EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0) << what;
        HostPortReset();
        close(slave);
    }
}

TEST_F(PortTransport, SerialHangUpIsCarrierLoss) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    std::string setting = "tty:" + pty.slave;
    ScopedEnv env("TOLK_COM1", setting.c_str());
    ASSERT_TRUE(HostPortOpen(0));
    ASSERT_TRUE(HostPortStatus(0) & 0x0080);
    close(pty.master);
    pty.master = -1;
    EXPECT_FALSE(HostPortStatus(0) & 0x0080);
    // Breaks, purges and DTR on a line without those lines are harmless.
    HostPortBreak(0, true);
    HostPortBreak(0, false);
    HostPortPurge(0);
    HostPortSetDtr(0, false);
    HostPortDrain(0);
    EXPECT_FALSE(HostPortStatus(0) & 0x0080);
}

// --- Standard input and output, in a child process. ---------------------

// Runs `body` in a child whose fds 0 and 1 are `in` and `out`; returns its
// exit status (body's return value, 99 on a failure to set up).
template <typename Body>
int InChild(int in, int out, int closeInChild, Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (closeInChild >= 0) close(closeInChild);
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(99);
        unsetenv("TOLK_COM1");
        signal(SIGPIPE, SIG_IGN);  // as the door's program entry sets it
        HostPortReset();
        _exit(body());
    }
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(PortTransport, StdioIsTheDefaultLine) {
    pid_t pid = InChild(line.door, line.door, line.peer, [] {
        if (!HostPortOpen(0)) return 1;
        // Echo three bytes back, upper-cased.
        std::string got;
        while (got.size() < 3) {
            if (!(HostPortStatus(0) & 0x0080)) return 2;
            got += static_cast<char>(HostPortRead(0));
        }
        for (char& c : got) c = static_cast<char>(c - 32);
        HostPortWrite(0, reinterpret_cast<const uint8_t*>(got.data()), got.size());
        HostPortDrain(0);
        return 0;
    });
    WriteAll(line.peer, "abc");
    EXPECT_EQ(ReadBytes(line.peer, 3, 5000), "ABC");
    EXPECT_EQ(ExitStatus(pid), 0);
}

TEST_F(PortTransport, StdioHangUpClosesTheWriteSide) {
    int toDoor[2], fromDoor[2];
    ASSERT_EQ(pipe(toDoor), 0);
    ASSERT_EQ(pipe(fromDoor), 0);
    pid_t pid = InChild(toDoor[0], fromDoor[1], -1, [&] {
        close(toDoor[1]);
        close(fromDoor[0]);
        close(toDoor[0]);
        close(fromDoor[1]);
        if (!HostPortOpen(0)) return 1;
        const uint8_t text[] = "hanging up";
        HostPortWrite(0, text, 10);
        HostPortDrain(0);
        HostPortSetDtr(0, false);
        if (HostPortStatus(0) & 0x0080) return 2;
        // Still running: the caller must see the end now, not at exit.
        uint8_t go;
        if (read(0, &go, 1) != 1) return 3;
        return 0;
    });
    close(toDoor[0]);
    close(fromDoor[1]);
    EXPECT_EQ(ReadBytes(fromDoor[0], 10, 5000), "hanging up");
    EXPECT_TRUE(SeesEof(fromDoor[0], 5000));
    WriteAll(toDoor[1], "x");
    EXPECT_EQ(ExitStatus(pid), 0);
    close(toDoor[1]);
    close(fromDoor[0]);
}

TEST_F(PortTransport, StdioReaderGoneIsCarrierLoss) {
    int toDoor[2], fromDoor[2];
    ASSERT_EQ(pipe(toDoor), 0);
    ASSERT_EQ(pipe(fromDoor), 0);
    close(fromDoor[0]);  // nobody reads what the door sends
    pid_t pid = InChild(toDoor[0], fromDoor[1], toDoor[1], [&] {
        close(toDoor[0]);
        close(fromDoor[1]);
        if (!HostPortOpen(0)) return 1;
        const uint8_t text[] = "into the void";
        HostPortWrite(0, text, 13);
        HostPortEndTransfer();
        return (HostPortStatus(0) & 0x0080) ? 2 : 0;
    });
    close(toDoor[0]);
    close(fromDoor[1]);
    EXPECT_EQ(ExitStatus(pid), 0);
    close(toDoor[1]);
}

TEST_F(PortTransport, TelnetOnStdio) {
    pid_t pid = InChild(line.door, line.door, line.peer, [] {
        setenv("TOLK_COM1", "telnet:stdio", 1);
        if (!HostPortOpen(0)) return 1;
        uint8_t got = HostPortRead(0);
        const uint8_t reply[] = {got, 0xFF};
        HostPortWrite(0, reply, 2);
        HostPortDrain(0);
        return 0;
    });
    const std::string opening("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x18\xFF\xFD\x1F", 21);
    EXPECT_EQ(ReadBytes(line.peer, opening.size(), 5000), opening);
    WriteAll(line.peer, "\xFF\xFF");
    EXPECT_EQ(ReadBytes(line.peer, 3, 5000), "\xFF\xFF\xFF");
    EXPECT_EQ(ExitStatus(pid), 0);
}

TEST_F(PortTransport, HangUpSignalIsCarrierLoss) {
    pid_t pid = InChild(line.door, line.door, line.peer, [] {
        static int code = 1;
        RunProgram(
            [] {
                if (!HostPortOpen(0) || !(HostPortStatus(0) & 0x0080)) EndProgram(0);
                kill(getpid(), SIGHUP);
                code = (HostPortStatus(0) & 0x0080) ? 2 : 0;
                EndProgram(0);
            },
            [](const ProgramEnd&) {});
        return code;
    });
    EXPECT_EQ(ExitStatus(pid), 0);
}

}  // namespace
