// The telnet transports: the opening negotiation, the answers to a client's
// requests (without loops, and without waiting for room when the client reads
// nothing), commands and subnegotiations taken out of the input, CR NUL and
// CR LF as CR, IAC doubled on output; listen: with a real TCP client, and its
// wait ending on signals, as a read behind a flood of requests does.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

const std::string kIac = "\xFF";
const std::string kWill = "\xFF\xFB", kWont = "\xFF\xFC", kDo = "\xFF\xFD", kDont = "\xFF\xFE";
const std::string kBinary = std::string(1, '\0');
const std::string kEcho = "\x01", kSga = "\x03", kLinemode = "\x22", kTtype = "\x18", kNaws = "\x1F";
const std::string kStatus = "\x05";
const std::string kSb = "\xFF\xFA", kSe = "\xFF\xF0";
const std::string kOpening =
    kWill + kEcho + kWill + kSga + kDo + kSga + kWill + kBinary + kDo + kBinary + kDo + kTtype + kDo + kNaws;
// The door asks for the terminal type once the client agrees to tell it.
const std::string kSendTtype = kSb + kTtype + "\x01" + kSe;

// The caller's bytes as the door gets them.
std::string Delivered(size_t count) { return DoorTakes(count, 2000); }

class PortTelnet : public PortLineTest {
protected:
    // A fresh line, opened.
    std::string Reopen() {
        FreshLine();
        return Open();
    }
    // Opens telnet:fd:N and takes the opening negotiation off the line.
    std::string Open() {
        if (!OpenLine("telnet:")) return "(not opened)";
        return ReadBytes(line.peer, kOpening.size(), 2000);
    }
    // What the door answers to `client` (read at a status query, sent at the
    // next wait).
    std::string Answer(const std::string& client) {
        WriteAll(line.peer, client);
        usleep(2000);
        HostPortStatus(0);
        WaitForEvents(0);
        std::string got, more;
        while (!(more = ReadSome(line.peer, 30)).empty()) got += more;
        return got;
    }
};

TEST_F(PortTelnet, OpeningAsksForCharacterModeWithServerEchoOnce) {
    EXPECT_EQ(Open(), kOpening);
    HostPortClose(0);
    ASSERT_TRUE(OpenLine("telnet:"));
    HostPortFlush();
    EXPECT_TRUE(NothingPending(line.peer));  // a reopened line is not negotiated again
}

TEST_F(PortTelnet, RequestsGetSensibleAnswersWithoutLoops) {
    struct Case {
        const char* what;
        std::string client;
        std::string answer;
    } cases[] = {
        {"the client agrees to everything asked",
         kDo + kEcho + kDo + kSga + kWill + kSga + kDo + kBinary + kWill + kBinary + kWill + kNaws, ""},
        {"agreement repeated stays unanswered", kDo + kEcho + kDo + kEcho + kWill + kSga + kWill + kSga, ""},
        {"binary both ways, agreed twice", kDo + kBinary + kWill + kBinary + kDo + kBinary + kWill + kBinary, ""},
        {"binary refused by the client", kDont + kBinary + kWont + kBinary, ""},
        {"binary refused, then asked for by the client", kDont + kBinary + kDo + kBinary, kWill + kBinary},
        {"binary agreed, then withdrawn", kWill + kBinary + kWont + kBinary, kDont + kBinary},
        {"the terminal type is asked for once the client will tell it", kWill + kTtype + kWill + kTtype, kSendTtype},
        {"a terminal type offered unasked is taken and asked for", kWont + kTtype + kWill + kTtype,
         kDo + kTtype + kSendTtype},
        {"the window size is taken", kWill + kNaws, ""},
        {"the door tells no terminal type or window size of its own", kDo + kTtype + kDo + kNaws,
         kWont + kTtype + kWont + kNaws},
        {"line mode is refused", kWill + kLinemode, kDont + kLinemode},
        {"local echo is refused", kWill + kEcho, kDont + kEcho},
        {"an unknown option is refused either way", kDo + kStatus + kWill + kStatus + kDo + "\xC8",
         kWont + kStatus + kDont + kStatus + kWont + "\xC8"},
        {"turning off what is off needs no answer", kDont + kTtype + kWont + kNaws + kDont + kStatus, ""},
        {"a refusal of an offer is not answered", kDont + kEcho + kWont + kSga, ""},
        {"echo off, then on again",
         kDo + kEcho + kDont + kEcho + kDont + kEcho + kDo + kEcho + kDo + kEcho, kWont + kEcho + kWill + kEcho},
        {"go-ahead suppression withdrawn, then offered",
         kWill + kSga + kWont + kSga + kWont + kSga + kWill + kSga, kDont + kSga + kDo + kSga},
        {"refused at first, asked for later", kDont + kEcho + kDo + kEcho, kWill + kEcho},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Reopen(), kOpening) << c.what;
        EXPECT_EQ(Hex(Answer(c.client)), Hex(c.answer)) << c.what;
        EXPECT_EQ(HostPortStatus(0) & 0x0100, 0) << c.what;  // nothing of it reached the door
    }
}

TEST_F(PortTelnet, TerminalTypeAndWindowSizeAreKept) {
    struct Case {
        const char* what;
        std::string client;
        std::string type;
        int columns, rows;  // 0: no size known
    } cases[] = {
        {"nothing told", "", "", 0, 0},
        {"type and size", kSb + kTtype + std::string(1, '\0') + "XTERM-256COLOR" + kSe + kSb + kNaws +
                              std::string("\x00\x50\x00\x19", 4) + kSe,
         "XTERM-256COLOR", 80, 25},
        {"a size byte of 255 comes doubled", kSb + kNaws + std::string("\x00\xFF\xFF\x00\x30", 5) + kSe, "", 255, 48},
        {"a later type replaces the first", kSb + kTtype + std::string(1, '\0') + "ansi" + kSe + kSb + kTtype +
                                                std::string(1, '\0') + "vt100" + kSe,
         "vt100", 0, 0},
        {"control bytes and blanks are left out, a long type is cut",
         kSb + kTtype + std::string(1, '\0') + "a b\x01" "c" + std::string(45, 'x') + kSe,
         "abc" + std::string(37, 'x'), 0, 0},
        {"a size of the wrong length is ignored", kSb + kNaws + std::string("\x00\x50\x00", 3) + kSe, "", 0, 0},
        {"a subnegotiation longer than any kept is ignored whole",
         kSb + kTtype + std::string(1, '\0') + std::string(500, 'y') + kSe, "", 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Reopen(), kOpening) << c.what;
        Answer(c.client + "!");
        EXPECT_EQ(Delivered(1), "!") << c.what;  // nothing of the subnegotiations reached the door
        EXPECT_EQ(std::string(HostPortTerminalType()), c.type) << c.what;
        int columns = 0, rows = 0;
        EXPECT_EQ(HostPortWindowSize(columns, rows), c.columns != 0) << c.what;
        EXPECT_EQ(columns, c.columns) << c.what;
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

TEST_F(PortTelnet, CommandsAndSubnegotiationsAreTakenOutOfTheInput) {
    ASSERT_EQ(Open(), kOpening);
    const std::string client = std::string("a") + kIac + kIac + "b\r" + std::string(1, '\0') + "c\r\nd" + kIac +
                               "\xF1" + "e" + kIac + "\xFA\x18" + std::string(1, '\0') + "xy" + kIac + kIac + "z" +
                               kIac + "\xF0" + "f\rg" + kIac + "\xF6" + "h\r";
    const std::string door = "a\xFF" "b\rc\rdef\rgh\r";
    WriteAll(line.peer, client);
    EXPECT_EQ(Hex(Delivered(door.size())), Hex(door));

    // The same bytes one at a time: no state is lost between reads.
    for (char c : client) {
        WriteAll(line.peer, std::string(1, c));
        usleep(200);
        HostPortStatus(0);
    }
    EXPECT_EQ(Hex(Delivered(door.size())), Hex(door));
}

// The work of a wait for room in these tests. Every round is counted, with
// how deep the rounds are nested; the caller reads everything the door sent
// (so that a wait ends). With `looksFirst` the first round looks at the line
// instead, as the supervision does in every round.
struct RoomWork {
    int peer = -1;
    bool looksFirst = false;
    int rounds = 0, depth = 0, deepest = 0;
    std::string read;  // what the caller read in the rounds
};
RoomWork roomWork;
void RoomWorkRound() {
    ++roomWork.rounds;
    ++roomWork.depth;
    roomWork.deepest = std::max(roomWork.deepest, roomWork.depth);
    if (roomWork.looksFirst && roomWork.rounds == 1) {
        HostPortStatus(0);
    } else {
        for (std::string more; !(more = ReadSome(roomWork.peer, 0)).empty();) roomWork.read += more;
    }
    --roomWork.depth;
}

class PortTelnetFull : public PortTelnet {
protected:
    size_t filled = 0;   // what the caller's side of the line holds unread
    std::string queued;  // the data in the door's queue behind it

    // Opens the line and fills it, the caller reading nothing.
    void SetUp() override {
        PortTelnet::SetUp();
        ASSERT_EQ(Open(), kOpening);
        Fill();
        roomWork = RoomWork{};
        roomWork.peer = line.peer;
        HostPortSetWaitWork(RoomWorkRound);
    }
    void TearDown() override {
        HostPortSetWaitWork(nullptr);
        PortTelnet::TearDown();
    }
    // Fills the socket and then the door's queue to the room kept for
    // replies.
    void Fill() {
        filled = FillSocket(line.door);
        queued.assign(HostPortQueueRoom(), 'q');
        Send(queued);
        ASSERT_EQ(HostPortQueueRoom(), 0u);
    }
    // The caller reads again: everything it gets until `count` bytes came
    // (the door looking at its line and waiting as it does between keys).
    std::string CallerReads(size_t count) {
        std::string got = roomWork.read;
        for (int64_t end = RealMonotonicMicros() + 10000000; got.size() < count && RealMonotonicMicros() < end;) {
            got += ReadSome(line.peer, 5);
            HostPortStatus(0);
            WaitForEvents(0);
        }
        return got;
    }
};

// A caller who reads nothing sends requests among its keys: the answers go
// behind the data at once, nothing waits, and the machine is where the
// requests left it.
TEST_F(PortTelnetFull, AnswersToACallerWhoReadsNothingGoBehindTheDataWithoutWaiting) {
    WriteAll(line.peer, kWill + kTtype + "a" + kWill + kTtype + kDo + kStatus + kWill + kLinemode + kSb + kTtype +
                            std::string(1, '\0') + "ansi" + kSe + "b");
    usleep(2000);
    HostPortStatus(0);
    EXPECT_EQ(roomWork.rounds, 0);
    EXPECT_EQ(Delivered(2), "ab");
    EXPECT_EQ(std::string(HostPortTerminalType()), "ansi");

    const std::string answers = kSendTtype + kWont + kStatus + kDont + kLinemode;
    const std::string got = CallerReads(filled + queued.size() + answers.size());
    ASSERT_EQ(got.size(), filled + queued.size() + answers.size());
    EXPECT_EQ(got.substr(filled, queued.size()), queued);
    EXPECT_EQ(Hex(got.substr(filled + queued.size())), Hex(answers));
    EXPECT_EQ(roomWork.rounds, 0);
    // Told once: asked no more; withdrawn: answered.
    EXPECT_EQ(Hex(Answer(kWill + kTtype)), "");
    EXPECT_EQ(Hex(Answer(kWont + kTtype)), Hex(kDont + kTtype));
}

// Output that waits for room runs the supervision, which looks at the line:
// the requests it reads are answered there without a wait of their own, so
// the wait's work never runs from inside the telnet machine.
TEST_F(PortTelnetFull, TheWaitForRoomNeverRunsInsideTheTelnetMachine) {
    WriteAll(line.peer, kDo + kStatus + "k" + kWill + kLinemode);
    usleep(2000);
    roomWork.looksFirst = true;
    Send("more");
    HostPortFlush();
    EXPECT_GE(roomWork.rounds, 2);
    EXPECT_EQ(roomWork.deepest, 1);
    const std::string after = kWont + kStatus + kDont + kLinemode + "more";
    const std::string got = CallerReads(filled + queued.size() + after.size());
    ASSERT_EQ(got.size(), filled + queued.size() + after.size());
    EXPECT_EQ(got.substr(filled, queued.size()), queued);
    EXPECT_EQ(Hex(got.substr(filled + queued.size())), Hex(after));
    EXPECT_EQ(Delivered(1), "k");
}

// A caller who floods requests while it reads nothing is read only as far
// as the room kept holds the answers; the rest waits on the line, without a
// wait for room and without waking the door's waits, until it reads again.
// Every answer then arrives, in order: those of three bytes for three, and
// the terminal type asked for again each time the client withdraws and
// offers it (twelve bytes for six), with commands split across the reads.
TEST_F(PortTelnetFull, AFloodOfRequestsIsReadOnlyAsFarAsTheAnswersHaveRoom) {
    struct Case {
        const char* what;
        std::string flood, answers, keys;
    } cases[] = {{"status", "", "", ""}, {"terminal type", "", "", "x"}};
    for (int i = 0; i < 8000; ++i) {  // twice what the room holds answers for
        cases[0].flood += kDo + kStatus;
        cases[0].answers += kWont + kStatus;
    }
    // The open asked for the terminal type: the first offer gets the
    // question alone. A subnegotiation of another option first puts the
    // commands across the reads' ends, and a key last comes after them all.
    cases[1].flood = kSb + "abc" + kSe + kWill + kTtype;
    cases[1].answers = kSendTtype;
    for (int i = 0; i < 4000; ++i) {
        cases[1].flood += kWont + kTtype + kWill + kTtype;
        cases[1].answers += kDont + kTtype + kDo + kTtype + kSendTtype;
    }
    cases[1].flood += "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (HostPortQueueRoom() > 0) Fill();
        WriteAll(line.peer, c.flood);
        for (int i = 0; i < 20; ++i) {
            usleep(500);
            HostPortStatus(0);
        }
        int unread = 0;
        ASSERT_EQ(ioctl(line.door, FIONREAD, &unread), 0);
        EXPECT_GT(unread, 0);
        EXPECT_EQ(roomWork.rounds, 0);
        // The unread requests do not end a wait: it blocks, not spins.
        const double cpu = CpuSeconds();
        const int64_t before = RealMonotonicMicros();
        EXPECT_FALSE(WaitForEvents(100000));
        EXPECT_GE(RealMonotonicMicros() - before, 90000);
        EXPECT_LT(CpuSeconds() - cpu, 0.05);

        const std::string got = CallerReads(filled + queued.size() + c.answers.size());
        ASSERT_EQ(got.size(), filled + queued.size() + c.answers.size());
        EXPECT_EQ(got.substr(filled, queued.size()), queued);
        EXPECT_TRUE(got.substr(filled + queued.size()) == c.answers);
        EXPECT_EQ(roomWork.rounds, 0);
        EXPECT_EQ(Delivered(c.keys.size()), c.keys);
        EXPECT_EQ(HostPortStatus(0) & 0x0100, 0);
        EXPECT_TRUE(HostPortStatus(0) & 0x0080);
    }
}

// FOSSIL 02h behind such a flood waits, without spinning, for the caller to
// read, and then gets the key that followed the requests.
TEST_F(PortTelnetFull, AFossilReadBehindAFloodWaitsForTheCallerToRead) {
    std::string flood, answers;
    for (int i = 0; i < 8000; ++i) {
        flood += kDo + kStatus;
        answers += kWont + kStatus;
    }
    WriteAll(line.peer, flood + "x");
    const size_t total = filled + queued.size() + answers.size();
    std::string got;
    std::thread caller([&] {
        usleep(200000);  // reads nothing at first
        got = ReadBytes(line.peer, total, 10000);
    });
    const double cpu = CpuSeconds();
    EXPECT_EQ(HostPortRead(0), 'x');
    EXPECT_LT(CpuSeconds() - cpu, 0.1);
    HostPortFlush();
    caller.join();
    ASSERT_EQ(got.size(), total);
    EXPECT_TRUE(got.substr(filled + queued.size()) == answers);
    EXPECT_EQ(roomWork.rounds, 0);
}

// How the child of FloodedReadInterruptedBy ended.
constexpr int kReadCarrierKept = 2, kReadCarrierLost = 3;

// A door whose FOSSIL read waits behind a flood of requests from a caller
// who reads nothing is asked to end, hangs up or loses its caller: the read
// ends within a second. Returns the child's exit code, -1 when it was still
// waiting a second later.
int FloodedReadInterruptedBy(int sig) {
    SocketPair line;
    int ready[2];
    if (pipe(ready) != 0) return -2;
    static int doorFd, readyFd;
    doorFd = line.door;
    readyFd = ready[1];
    pid_t pid = fork();
    if (pid == 0) {
        close(line.peer);
        close(ready[0]);
        setenv("TOLK_COM1", ("telnet:fd:" + std::to_string(line.door)).c_str(), 1);
        HostPortReset();
        _exit(RunProgram(
            [] {
                if (!HostPortOpen(0)) EndProgram(1);
                FillSocket(doorFd);
                Send(std::string(HostPortQueueRoom(), 'q'));
                if (write(readyFd, "r", 1) != 1) EndProgram(1);
                HostPortRead(0);
                EndProgram((HostPortStatus(0) & 0x0080) ? kReadCarrierKept : kReadCarrierLost);
            },
            [](const ProgramEnd&) {}));
    }
    close(ready[1]);
    const bool filled = ReadSome(ready[0], 5000) == "r";
    close(ready[0]);
    if (filled) {
        std::string flood;
        for (int i = 0; i < 8000; ++i) flood += kDo + kStatus;
        WriteAll(line.peer, flood);
        usleep(100000);  // the door reads what the room allows, then waits
        if (sig != 0)
            kill(pid, sig);
        else
            line.ClosePeer();
    }
    return WaitChild(pid, 1000).exitCode;  // killed after the second
}

TEST(PortTelnetFlood, AReadBehindAFloodEndsWithinASecondOnTerminationHangUpOrCarrierLoss) {
    EXPECT_EQ(FloodedReadInterruptedBy(SIGTERM), kReadCarrierKept);  // the door ends as it is asked to
    EXPECT_EQ(FloodedReadInterruptedBy(SIGHUP), kReadCarrierLost);
    EXPECT_EQ(FloodedReadInterruptedBy(0), kReadCarrierLost);  // the caller's side closes
}

TEST_F(PortTelnet, OutputDoublesIac) {
    ASSERT_EQ(Open(), kOpening);
    Send("x\xFFy\xFF");
    HostPortFlush();
    EXPECT_EQ(Hex(ReadSome(line.peer, 1000)), Hex("x\xFF\xFFy\xFF\xFF"));

    // A flood of IACs crosses queue boundaries without losing a half.
    const std::string flood(200000, '\xFF');
    std::string got;
    std::thread reader([&] { got = ReadBytes(line.peer, 2 * flood.size(), 20000); });
    Send(flood);
    HostPortDrain(0);
    reader.join();
    EXPECT_EQ(got.size(), 2 * flood.size());
    EXPECT_EQ(got.find_first_not_of('\xFF'), std::string::npos);
}

TEST_F(PortTelnet, HostileBytesNeitherCrashNorFloodTheAnswers) {
    ASSERT_EQ(Open(), kOpening);
    std::mt19937 random(1234);
    std::string garbage;
    for (int i = 0; i < 200000; ++i) {
        int pick = static_cast<int>(random() % 8);
        garbage += pick < 3 ? static_cast<char>(0xF0 + random() % 16) : static_cast<char>(random() % 256);
    }
    size_t answered = 0;
    std::thread caller([&] { WriteAll(line.peer, garbage); });
    std::thread drainer([&] {
        std::string more;
        while (!(more = ReadSome(line.peer, 300)).empty()) answered += more.size();
    });
    size_t delivered = 0;
    for (int idle = 0; idle < 100;) {
        if (HostPortStatus(0) & 0x0100) {
            HostPortRead(0);
            ++delivered;
            idle = 0;
        } else {
            usleep(1000);
            ++idle;
        }
    }
    caller.join();
    HostPortFlush();
    drainer.join();
    EXPECT_LT(delivered, garbage.size());
    EXPECT_GT(delivered, 0u);
    // Every answer is three bytes for one request of at least three.
    EXPECT_LE(answered, garbage.size());
    EXPECT_TRUE(HostPortStatus(0) & 0x0080);
}

TEST_F(PortTelnet, ListenAcceptsOneTelnetClientOnLoopback) {
    uint16_t number = FreeLoopbackPort();
    ASSERT_NE(number, 0);
    std::string setting = "listen:" + std::to_string(number);
    ScopedEnv env("TOLK_COM1", setting.c_str());
    int client = -1;
    std::thread caller([&] { client = ConnectLoopback(number, 5000); });
    ASSERT_TRUE(HostPortOpen(0));
    caller.join();
    ASSERT_GE(client, 0);

    struct sockaddr_in local {};
    socklen_t len = sizeof local;
    ASSERT_EQ(getpeername(client, reinterpret_cast<sockaddr*>(&local), &len), 0);
    EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);
    // A child program finds the connection under the same port.
    const char* inherited = getenv("TOLK_COM1");
    ASSERT_NE(inherited, nullptr);
    int fd = -1;
    ASSERT_EQ(sscanf(inherited, "telnet:fd:%d", &fd), 1) << inherited;
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);

    EXPECT_EQ(Hex(ReadBytes(client, kOpening.size(), 2000)), Hex(kOpening));
    WriteAll(client, kDo + kEcho + kDo + kSga + kWill + kSga + "hi\r" + std::string(1, '\0') + kIac + kIac);
    EXPECT_EQ(Hex(Delivered(4)), Hex("hi\r\xFF"));
    Send("ok\xFF");
    HostPortFlush();
    EXPECT_EQ(Hex(ReadSome(client, 1000)), Hex("ok\xFF\xFF"));
    close(client);
}

// How the child of ListenOnPortInterruptedBy ended its wait.
constexpr int kConnected = 10;     // a caller came (none should)
constexpr int kHungUp = 20;        // the wait gave up on a hang-up
constexpr int kNotListening = 30;  // the port could not be listened on
constexpr int kStillWaiting = -2;  // the signal did not end the wait

// A child that waits on listen:`number` inside the program frame; returns
// its exit code after `sig` reached it while waiting.
int ListenOnPortInterruptedBy(uint16_t number, int sig) {
    pid_t pid = fork();
    if (pid == 0) {
        std::string setting = "listen:" + std::to_string(number);
        setenv("TOLK_COM1", setting.c_str(), 1);
        HostPortReset();
        int code = RunProgram(
            [] {
                if (HostPortOpen(0)) EndProgram(kConnected);
                bool hungUp = std::string(HostPortOpenError()).find("hung up while waiting") != std::string::npos;
                EndProgram(hungUp ? kHungUp : kNotListening);
            },
            [](const ProgramEnd&) {});
        _exit(code);
    }
    // The child listens once its port can no longer be bound.
    for (int i = 0; i < 5000; ++i) {
        int probe = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(number);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool busy = bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0;
        close(probe);
        if (busy) break;
        usleep(1000);
    }
    usleep(20000);
    kill(pid, sig);
    int status = 0;
    for (int i = 0; i < 5000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return kStillWaiting;
}

// The same on a port that was free a moment ago: should something else
// take it first, the child cannot listen, and another port is tried.
int ListenInterruptedBy(int sig) {
    int code = kNotListening;
    for (int attempt = 0; attempt < 5 && code == kNotListening; ++attempt)
        code = ListenOnPortInterruptedBy(FreeLoopbackPort(), sig);
    return code;
}

TEST(PortListen, WaitEndsOnSignals) {
    // Termination ends the door in order; a hang-up means no caller (not a
    // port that could not be listened on, which also opens no port).
    EXPECT_EQ(ListenInterruptedBy(SIGTERM), 0);
    EXPECT_EQ(ListenInterruptedBy(SIGHUP), kHungUp);
}

}  // namespace
