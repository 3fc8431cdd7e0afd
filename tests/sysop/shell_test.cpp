// External programs run from the door: how a command text becomes the
// child's words (star macros inside their word, quotes, the cuts), what a
// real child gets (its arguments, directory, exit record, the caller's
// line) and what the door takes back afterwards (exit record, chat request,
// time and inactivity, USERON.BBS), under RemoteAccess and ProBoard; a
// command that cannot start; and the record locks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boards/proboard.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/exec.h"
#include "platform/hostport.h"
#include "session/devices.h"
#include "supervision/supervision.h"
#include "sysop/shell.h"
#include "terminal/display.h"
#include "terminal/fossil.h"
#include "tests/boards/proboard_fixture.h"
#include "tests/supervision/time_session.h"
#include "tests/support/external_probe.h"
#include "tests/support/socket_peer.h"

namespace {

// --- Command texts to words ----------------------------------------------

class CommandWords : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolkit();

        door.exitInfo.userName() = "John Smith";
        door.exitInfo.baud() = 38400;
        door.exitInfo.userRecord() = 42;
        door.exitInfo.timeLeft() = 55;
        door.nodeNumber = 3;
        door.comPort = 2;
        door.ansiOn = true;
    }
    void TearDown() override { ResetToolkit(); }
};

struct WordsCase {
    std::string command;
    std::vector<std::string> words;
    bool keepPort = false;
    bool clearChat = false;
};

TEST_F(CommandWords, MacrosQuotesAndBlanks) {
    ScopedEnv comspec("COMSPEC", "/bin/dash");
    const WordsCase cases[] = {
        {"*C", {"/bin/dash"}},
        {"door *B *N *P *R *T *G", {"door", "38400", "3", "2", "42", "55", "1"}},
        {"door *b *n *t", {"door", "38400", "3", "55"}},
        {"door *F *L", {"door", "John", "Smith"}},
        {"door \"*F *L\"", {"door", "John Smith"}},
        {"door --user=*F.*L", {"door", "--user=John.Smith"}},
        {"door *H *# *M *A *D *! *0 *1 x", {"door", "x"}, true, true},
        {"door*H", {"door"}, true},
        {"door x*", {"door", "x*"}},
        {"door **C", {"door", "*/bin/dash"}},
        {"door *X * *", {"door", "*X", "*", "*"}},
        {"a 'b c' \"d e\" f''g ''", {"a", "b c", "d e", "fg", ""}},
        {"  a\t b  ", {"a", "b"}},
        {"C:\\DOORS\\GAME.EXE a\\b", {"C:\\DOORS\\GAME.EXE", "a\\b"}},
        {"'an open quote", {"an open quote"}},
        {"prog 'it''s' \"say \"hi\"\"", {"prog", "its", "say hi"}},
        {"", {}},
        {"   ", {}},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.command);
        ExternalCommand cmd = ExpandCommand(Str(c.command));
        EXPECT_EQ(cmd.words, c.words);
        EXPECT_EQ(cmd.keepPort, c.keepPort);
        EXPECT_EQ(cmd.clearChat, c.clearChat);
    }
}

// Whatever the caller's name holds stays inside the word its macro stands
// in; every character a POSIX shell treats specially is left out of it.
TEST_F(CommandWords, CallerNamesNeverAddWords) {
    struct Case {
        std::string name;
        std::string first, last;
    } cases[] = {
        {"Sysop", "Sysop", "Sysop"},
        {"A;B C&D", "AB", "CD"},
        {"$(rm x)", "rm", "x"},
        {"`x` y", "x", "y"},
        {"O'Hara \"Q\"", "OHara", "Q"},
        {"O'Brien", "OBrien", "OBrien"},
        {"Jo>hn Sm|ith<", "John", "Smith"},
        {"<|>", "", ""},
        {"*C *L", "C", "L"},
        {"Star*F Glob?[a]{b}", "StarF", "Globab"},
        {"~root #x!y", "root", "xy"},
        {"Back\\slash Tab\tNew\nline", "Backslash", "TabNewline"},
        {"First Middle Last", "First", "Middle Last"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door.exitInfo.userName() = Str(c.name);
        EXPECT_EQ(ExpandCommand("door *F *L").words, (std::vector<std::string>{"door", c.first, c.last}));
        EXPECT_EQ(ExpandCommand("door \"*F\";*L").words, (std::vector<std::string>{"door", c.first + ";" + c.last}));
    }
}

TEST_F(CommandWords, TheInterpreterIsNeverCutAndTheCommandIsCutTo255) {
    // A program's path is no value to shorten: cut, it names another file.
    std::string longShell = std::string("/opt/").append(60, 's');
    ScopedEnv comspec("COMSPEC", longShell.c_str());
    EXPECT_EQ(ExpandCommand("door *C").words, (std::vector<std::string>{"door", longShell}));
    // A negative record number reads as 0.
    door.exitInfo.userRecord() = -5;
    EXPECT_EQ(ExpandCommand("door *R").words, (std::vector<std::string>{"door", "0"}));
    // Expanded, the command holds 255 characters; the rest falls off.
    std::string filler(240, 'a');
    ExternalCommand cmd = ExpandCommand(Str("door " + filler + " *C *F"));
    ASSERT_EQ(cmd.words.size(), 3u);
    EXPECT_EQ(cmd.words[2], longShell.substr(0, 255 - 246));
}

TEST_F(CommandWords, InterpreterFallsBackToTheShell) {
    ScopedEnv noComspec("COMSPEC", nullptr);
    {
        ScopedEnv shell("SHELL", "/bin/bash");
        EXPECT_EQ(ExpandCommand("*C").words, (std::vector<std::string>{"/bin/bash"}));
    }
    ScopedEnv noShell("SHELL", nullptr);
    EXPECT_EQ(ExpandCommand("*C").words, (std::vector<std::string>{"/bin/sh"}));
}

// --- A real child in a session ---------------------------------------------------

// A session whose external commands find the probe, which reports to a
// file in the node directory.
class ExternalRun : public ::testing::Test {
protected:
    SessionNode node;
    SocketPair line;
    std::string report;
    std::unique_ptr<ScopedEnv> path, out;

    void SetUp() override {
        report = node.dir.File("probe.txt");
        path = std::make_unique<ScopedEnv>("PATH", PathWithProbe().c_str());
        out = std::make_unique<ScopedEnv>("PROBE_OUT", report.c_str());
    }
    std::vector<ProbeRun> Runs() const { return ReadProbeRuns(report); }
    int Run(std::function<void()> steps) { return RunSessionOn(node, line, LocalMicros(2026, 4, 1, 9, 0, 0), steps); }
};

TEST_F(ExternalRun, TheChildGetsWhatTheNameHoldsAsOneWord) {
    const char* names[] = {"A;B C&D", "$(rm x) `x`", "O'Hara \"Q\" <in >out |p", "*C *L", "Plain"};
    std::vector<std::string> expected[] = {
        {"AB", "CD", "AB"},
        {"rm", "x x", "rm"},
        {"OHara", "Q in out p", "OHara"},
        {"C", "L", "C"},
        {"Plain", "Plain", "Plain"},
    };
    std::string longShell = std::string("/opt/").append(50, 'x');
    ScopedEnv comspec("COMSPEC", longShell.c_str());
    int code = Run([&] {
        for (const char* name : names) {
            door.exitInfo.userName() = Str(name);
            RunExternal(Str(kExternalProbe) + " *F *L --first=*F");
        }
        RunExternal(Str(kExternalProbe) + " *C");
    });
    EXPECT_EQ(code, 0);
    std::vector<ProbeRun> runs = Runs();
    ASSERT_EQ(runs.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        std::vector<std::string> args = {kExternalProbe, expected[i][0], expected[i][1], "--first=" + expected[i][2]};
        EXPECT_EQ(runs[i].args, args);
    }
    EXPECT_EQ(runs[5].args, (std::vector<std::string>{kExternalProbe, longShell}));
}

TEST_F(ExternalRun, TheExitRecordGoesOverAndComesBack) {
    node.caller.timeLeft = 45;
    ScopedEnv poke("PROBE_POKE", "1293:77,1294:0");   // timeLeft := 77
    uint16_t idleAfter = 1, after = 0;
    uint8_t page = 0;
    bool clockAfter = true, share = false;
    int code = Run([&] {
        share = door.shareAvailable;  // the session's start asked
        // A change of the call: written before the child, so that reading
        // the record back keeps it.
        door.exitInfo.security() = 222;
        RunExternal(Str(kExternalProbe) + " first");
        after = door.exitInfo.timeLeft();
        page = door.exitInfo.statusLinePage();
        clockAfter = door.clockStopped;
        idleAfter = door.idleTicks;
    });
    EXPECT_EQ(code, 0);
    std::vector<ProbeRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["exitinfo-size"], std::to_string(kExitInfoSize));
    EXPECT_EQ(runs[0]["cwd"], node.dir.path);
    EXPECT_EQ(runs[0]["line-open"], "1");
    EXPECT_EQ(runs[0]["stdin-tty"], "0");  // no console: /dev/null
    EXPECT_EQ(after, 77);
    EXPECT_EQ(page, 1);
    EXPECT_FALSE(clockAfter);
    EXPECT_EQ(idleAfter, 0);
    EXPECT_TRUE(share);
    // The board gets what the child left and the call's own changes.
    ExitInfoRecord back = node.ExitInfoAfter();
    EXPECT_EQ(back.security(), 222);
    EXPECT_EQ(back.timeLeft(), 77);
}

// A child that leaves EXITINFO.BBS broken ends the door without a write
// back; the node, known since the session opened, still leaves the
// who's-on list.
TEST_F(ExternalRun, AChildThatBreaksTheExitRecordStillTakesTheNodeOffTheList) {
    node.config.multiLine = true;
    bool listed = false;
    int code = Run([&] {
        listed = PathExists(node.dir.File("UserDoes.1"));
        RunExternal(Str("/bin/sh -c ': > EXITINFO.BBS'"));
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(listed);
    EXPECT_NE(node.Log().find("Unusable exit information (empty)"), std::string::npos) << node.Log();
    EXPECT_EQ(ReadFileBytes(node.dir.File("EXITINFO.BBS")), "");
    EXPECT_FALSE(PathExists(node.dir.File("UserDoes.1")));
}

TEST_F(ExternalRun, StarHashClearsTheChatRequestAfterTheChild) {
    struct Case {
        const char* macro;
        bool before;
        const char* poke;   // what the child writes at wantsChat
        bool after;
    } cases[] = {
        {"", false, "1317:1", true},
        {"*#", false, "1317:1", false},
        {"*#", true, nullptr, false},
        {"", true, nullptr, true},
        {"", true, "1317:0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.macro) + (c.poke ? c.poke : ""));
        ScopedEnv poke("PROBE_POKE", c.poke);
        bool after = !c.after;
        Run([&] {
            door.exitInfo.wantsChat() = c.before;
            RunExternal(Str(kExternalProbe) + " " + c.macro);
            after = door.exitInfo.wantsChat();
        });
        EXPECT_EQ(after, c.after);
    }
}

// A clock seam on which a real second is ten minutes: the child sleeps for
// one second and comes back after ten minutes of door time.
int64_t fastStart = 0;
int64_t realStart = 0;
int64_t RealMicros() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
int64_t FastNow() { return fastStart + (RealMicros() - realStart) * 600; }
bool FastWait(int64_t micros) {
    usleep(static_cast<useconds_t>(micros / 600));
    return false;
}
// Both the wall clock and the monotonic clock run fast.
const ClockSource fastClock = {FastNow, FastNow, FastWait};

TEST_F(ExternalRun, TimeInTheChildCostsNoMinutesAndNoInactivity) {
    node.caller.timeLeft = 30;
    node.caller.minutesUsedToday = 5;
    ScopedEnv sleep("PROBE_SLEEP_MS", "1100");
    uint16_t leftAfter = 0, idleAfter = 9999;
    int64_t passed = 0;
    int code = Run([&] {
        const ClockSource* saved = clockSource;
        fastStart = NowMicros();
        realStart = RealMicros();
        clockSource = &fastClock;
        RunExternal(Str(kExternalProbe));
        SupervisionTick();
        passed = NowMicros() - fastStart;
        leftAfter = door.exitInfo.timeLeft();
        idleAfter = door.idleTicks;
        clockSource = saved;
    });
    EXPECT_EQ(code, 0);
    EXPECT_GE(passed, int64_t{10} * 60 * 1000000);
    EXPECT_EQ(leftAfter, 30);
    EXPECT_LT(idleAfter, 1092);
    ExitInfoRecord back = node.ExitInfoAfter();
    EXPECT_EQ(back.timeLeft(), 30);
    EXPECT_EQ(back.minutesUsedToday(), 5);
    // No inactivity warning reached the caller.
    std::string got = ReadSome(line.peer, 100);
    EXPECT_EQ(got.find("disconnected for inactivity"), std::string::npos) << got;
}

TEST_F(ExternalRun, TheCallerOnTheLineHearsTheChild) {
    ScopedEnv send("PROBE_SEND", "CHILD-SPEAKING");
    std::string heard;
    int code = Run([&] {
        RunExternal(Str(kExternalProbe));
        for (int i = 0; i < 100 && heard.find("CHILD-SPEAKING") == std::string::npos; ++i)
            heard += ReadSome(line.peer, 20);
        Out("door again");
        FlushOutput();
        WaitUntilSent();
    });
    EXPECT_EQ(code, 0);
    EXPECT_NE(heard.find("CHILD-SPEAKING"), std::string::npos) << heard;
    EXPECT_NE(ReadSome(line.peer, 500).find("door again"), std::string::npos);
}

TEST_F(ExternalRun, UserOnRecordIsRewrittenInPlace) {
    node.caller.userHandle = "Old Handle";
    WriteBoardFile(node.dir.File("USERON.BBS"),
                   BuildUserOnFile({{"Other One", "", 1, "", 0}, {"Test Caller", "Old Handle", 2, "Old Town", 0},
                                    {"Third", "", 3, "", 0}}));
    std::string before = ReadFileBytes(node.dir.File("USERON.BBS"));
    int code = Run([&] {
        door.exitInfo.userHandle() = "New Handle";
        door.exitInfo.userLocation() = "New Town";
        RunExternal(Str(kExternalProbe));
    });
    EXPECT_EQ(code, 0);
    std::string after = ReadFileBytes(node.dir.File("USERON.BBS"));
    ASSERT_EQ(after.size(), 3 * kUserOnSize);
    EXPECT_EQ(after.substr(0, kUserOnSize), before.substr(0, kUserOnSize));
    EXPECT_EQ(after.substr(2 * kUserOnSize), before.substr(2 * kUserOnSize));
    UserOnRecord mine{};
    std::memcpy(mine.raw, after.data() + kUserOnSize, kUserOnSize);
    EXPECT_EQ(mine.userOnName().get(), CountedString<35>("Test Caller"));
    EXPECT_EQ(mine.userOnHandle().get(), CountedString<35>("New Handle"));
    EXPECT_EQ(mine.userOnCity().get(), CountedString<25>("New Town"));
    EXPECT_EQ(mine.userOnLine(), 2);
}

TEST_F(ExternalRun, ACommandThatCannotStartIsLoggedAndTheDoorGoesOn) {
    WriteFileBytes(node.dir.File("notes.txt"), "not a program\n");
    WriteFileBytes(node.dir.File("garbage.bin"), std::string(64, '\x01'));
    chmod(node.dir.File("garbage.bin").c_str(), 0755);
    std::string heard;
    int code = Run([&] {
        ReadSome(line.peer, 50);
        RunExternal("no-such-program-xyz a b");
        RunExternal("./notes.txt");
        RunExternal("./garbage.bin");
        RunExternal("");
        RunExternal("*H *#");
        Out("still here");
        FlushOutput();
        WaitUntilSent();
        heard = ReadSome(line.peer, 500);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(heard.find("Could not"), std::string::npos) << heard;
    EXPECT_NE(heard.find("still here"), std::string::npos) << heard;
    std::string log = node.Log();
    EXPECT_NE(log.find("Could not start no-such-program-xyz: No such file or directory"), std::string::npos) << log;
    EXPECT_NE(log.find("Could not start ./notes.txt: Permission denied"), std::string::npos) << log;
    EXPECT_NE(log.find("Could not start ./garbage.bin: Exec format error"), std::string::npos) << log;
    size_t lines = 0;
    for (size_t at = log.find("Could not start"); at != std::string::npos; at = log.find("Could not start", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << log;
}

TEST_F(ExternalRun, TheChildStartsInTheStartDirectoryAndTheDoorStaysWhereItWas) {
    mkdir(node.dir.File("elsewhere").c_str(), 0755);
    std::string doorDirAfter;
    int code = Run([&] {
        ASSERT_EQ(chdir("elsewhere"), 0);
        RunExternal(Str(kExternalProbe));
        char buf[4096];
        doorDirAfter = getcwd(buf, sizeof buf) ? buf : "";
        ASSERT_EQ(chdir(".."), 0);
    });
    EXPECT_EQ(code, 0);
    std::vector<ProbeRun> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["cwd"], node.dir.path);
    EXPECT_EQ(doorDirAfter, node.dir.File("elsewhere"));
}

// --- Commands and file names in display files ----------------------------------

// What a sysop's hot key writes while a display runs.
void WriteTextWithBars() { Out("HOTKEY-TEXT|SECRET|"); }

// A command after Ctrl-X, and a file name after Ctrl-K !, are made of the
// characters of the display file that holds them and of nothing else: what
// the door writes after the file (a caller's wall line) or while it runs (a
// hot key) neither joins them nor ends them with its bars. One too long for
// the collection is not run cut short.
TEST_F(ExternalRun, ADisplayFilesCommandIsMadeOfItsOwnCharacters) {
    node.config.textFileCommands = true;
    WriteFileBytes(node.dir.File("SECRET.ASC"), "TOP-SECRET-CONTENT");
    const std::string probe = kExternalProbe;
    // The file goes out in blocks of 128 bytes; a key pressed before the
    // display is taken after the first block.
    const std::string firstBlock = std::string(103, '.') + "\x18" + probe + " one";
    const std::string longest(80 - probe.size() - 1, 'a');
    struct Case {
        const char* name;
        std::string file;
        std::string after;  // written once the display is over
        bool hotkey;        // pressed during the display
        std::vector<std::vector<std::string>> runs;  // the probe's arguments
        std::string shown;                           // what the caller sees
        std::string logged;                          // in the activity log
    } cases[] = {
        {"ended by its bar", "PIC\x18" + probe + " from-file|", "wall line|", false, {{"from-file"}}, "PICwall line|",
         ""},
        {"the file ends first", "PIC\x18" + probe + " from-file ", "wall line --all|", false, {}, "PICwall line --all|",
         "ended inside a command after Ctrl-X"},
        {"the file ends in a file name", "PIC\x0b!SEC", "RET|", false, {}, "PICRET|",
         "ended inside a file name after Ctrl-K !"},
        {"a hot key writes meanwhile", firstBlock + " two|", "", true, {{"one", "two"}}, "HOTKEY-TEXT|SECRET|", ""},
        {"as long as the collection holds", "\x18" + probe + " " + longest + "|", "", false, {{longest}}, "", ""},
        {"longer than that", "\x18" + probe + " " + longest + "b|", "", false, {}, "", "longer than 80 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(report.c_str());
        unlink(node.dir.File("RA.LOG").c_str());
        WriteFileBytes(node.dir.File("PIC.ASC"), c.file);
        std::string heard;
        int code = Run([&] {
            ReadSome(line.peer, 50);
            door.hotkeys[18] = WriteTextWithBars;
            if (c.hotkey) {
                const uint8_t altE[] = {0, 18};
                ConsoleInjectKeys(altE, 2);
            }
            ShowTextFile(Str(node.dir.File("PIC.ASC")), Str(), 0);
            Out(Str(c.after));
            FlushOutput();
            WaitUntilSent();
            heard = ReadSome(line.peer, 300);
        });
        EXPECT_EQ(code, 0);
        std::vector<std::vector<std::string>> runs;
        for (const ProbeRun& r : Runs()) runs.emplace_back(r.args.begin() + 1, r.args.end());
        EXPECT_EQ(runs, c.runs);
        EXPECT_NE(heard.find(c.shown), std::string::npos) << heard;
        EXPECT_EQ(heard.find("TOP-SECRET"), std::string::npos) << heard;
        std::string log = node.Log();
        if (c.logged.empty())
            EXPECT_EQ(log.find("not "), std::string::npos) << log;
        else
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

// --- The caller's line on a terminal: kept as set up with *H -------------------

TEST(ExternalLine, StarHKeepsTheLineInRawModeAndItIsRawAgainAfter) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    SessionNode node;
    SocketPair socketLine;
    close(socketLine.door);
    socketLine.door = slave;  // the session's line is the terminal
    std::string report = node.dir.File("probe.txt");
    ScopedEnv path("PATH", PathWithProbe().c_str()), out("PROBE_OUT", report.c_str());
    bool rawAfter[2] = {false, false};
    int code = RunSessionOn(node, socketLine, LocalMicros(2026, 4, 1, 9, 0, 0), [&] {
        for (int i = 0; i < 2; ++i) {
            RunExternal(Str(kExternalProbe) + (i == 0 ? " *H" : ""));
            struct termios t;
            rawAfter[i] = tcgetattr(slave, &t) == 0 && !(t.c_lflag & ICANON);
        }
    });
    close(master);
    EXPECT_EQ(code, 0);
    std::vector<ProbeRun> runs = ReadProbeRuns(report);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["line-raw"], "1");  // *H: the port stayed open
    EXPECT_EQ(runs[1]["line-raw"], "0");  // released: the line as the board set it
    EXPECT_TRUE(rawAfter[0]);
    EXPECT_TRUE(rawAfter[1]);
}

// A child may leave the line in any state (here line mode, echo, another
// speed): after it the door sets the line up again as it first did, with or
// without *H, and at its end gives the board back the settings it found.
TEST(ExternalLine, AfterAChildTheLineIsSetUpAgainAndTheBoardGetsItsSettings) {
    ScopedEnv change("PROBE_LINE_CHANGE", "1");
    for (const char* macro : {" *H", ""}) {
        SCOPED_TRACE(macro);
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        struct termios board;
        ASSERT_EQ(tcgetattr(slave, &board), 0);
        SessionNode node;
        SocketPair socketLine;
        close(socketLine.door);
        socketLine.door = slave;
        std::string report = node.dir.File("probe.txt");
        ScopedEnv path("PATH", PathWithProbe().c_str()), out("PROBE_OUT", report.c_str());
        struct termios first {}, after {};
        int code = RunSessionOn(node, socketLine, LocalMicros(2026, 4, 1, 9, 0, 0), [&] {
            tcgetattr(slave, &first);
            RunExternal(Str(kExternalProbe) + macro);
            tcgetattr(slave, &after);
        });
        struct termios end {};
        tcgetattr(slave, &end);
        close(master);
        EXPECT_EQ(code, 0);
        ASSERT_EQ(ReadProbeRuns(report).size(), 1u);
        EXPECT_EQ(after.c_lflag, first.c_lflag);
        EXPECT_EQ(after.c_iflag, first.c_iflag);
        EXPECT_EQ(after.c_oflag, first.c_oflag);
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&board));
        EXPECT_EQ(end.c_lflag, board.c_lflag);
        EXPECT_EQ(end.c_iflag, board.c_iflag);
        EXPECT_EQ(end.c_oflag, board.c_oflag);
        EXPECT_EQ(cfgetospeed(&end), cfgetospeed(&board));
    }
}

// The child gets the line blocking, as a board hands one over, whatever the
// door does with it; afterwards the door's descriptor is as the door had
// it, whatever the child left on the description they share.
TEST(ExternalLine, TheChildGetsABlockingLineAndTheDoorGetsItsOwnBack) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    SocketPair socketLine;
    TempDir dir;
    std::string report = dir.File("probe.txt");
    ScopedEnv path("PATH", PathWithProbe().c_str()), out("PROBE_OUT", report.c_str());
    ScopedEnv change("PROBE_LINE_CHANGE", "1");
    struct Case {
        std::string setting;
        bool doorNonBlocking;  // how the door keeps the line
    } cases[] = {{std::string("tty:") + name, true}, {"fd:" + std::to_string(socketLine.door), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        unlink(report.c_str());
        ScopedEnv com("TOLK_COM1", c.setting.c_str());
        HostPortReset();
        ASSERT_TRUE(HostPortOpen(0));
        ChildLine line;
        ASSERT_TRUE(HostPortChildLine(0, line));
        ASSERT_EQ((fcntl(line.fd, F_GETFL) & O_NONBLOCK) != 0, c.doorNonBlocking);
        std::string failure;
        EXPECT_TRUE(ExecuteProgram({kExternalProbe}, &line, failure)) << failure;
        std::vector<ProbeRun> runs = ReadProbeRuns(report);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0]["line-open"], "1");
        EXPECT_EQ(runs[0]["line-nonblock"], "0");
        EXPECT_EQ((fcntl(line.fd, F_GETFL) & O_NONBLOCK) != 0, c.doorNonBlocking);
        HostPortReset();
    }
    close(master);
    close(slave);
}

// --- ProBoard: EXITINFO.BBS in the layout the board uses ----------------------------

class ProBoardExternal : public ProBoardTest {};

TEST_F(ProBoardExternal, TheOldLayoutStaysAndTheChildsChangesCount) {
    MakeBoard();
    ProExitInfoValues v;
    v.userName = "Pro Caller";
    v.timeLeft = 40;
    Put(node + "EXITINFO.BBS", BuildProExitInfo(v));
    ASSERT_FALSE(RunPb([] { ASSERT_TRUE(DetectProBoard()); }).ended);
    door.drivers[1] = BbsDriver{DetectProBoard, FinishProBoard, "ProBoard"};
    door.driverCount = 1;
    door.driverIndex = 1;
    door.localMode = true;
    door.exitInfo.statusLinePage() = 3;
    std::string report = node + "probe.txt";
    ScopedEnv path("PATH", PathWithProbe().c_str()), out("PROBE_OUT", report.c_str());
    ScopedEnv poke("PROBE_POKE", "435:25,436:0");  // timeLeft in the 1493-byte layout
    PbOutcome o = RunPb([] { RunExternal(Str(kExternalProbe)); });
    EXPECT_FALSE(o.ended);
    std::vector<ProbeRun> runs = ReadProbeRuns(report);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["exitinfo-size"], std::to_string(kProExitInfoBytes));
    EXPECT_EQ(ReadFileBytes(node + "EXITINFO.BBS").size(), kProExitInfoBytes);
    EXPECT_EQ(door.exitInfo.timeLeft(), 25);
    EXPECT_EQ(door.exitInfo.userName().get(), CountedString<35>("Pro Caller"));
    EXPECT_EQ(door.exitInfo.statusLinePage(), 3);
}

// --- File sharing and record locks ---------------------------------------------------

TEST(RecordLocks, LockAndUnlockRecordRangesAndTakeTheAnswer) {
    TempDir dir;
    std::string file = dir.File("records.dat");
    WriteFileBytes(file, std::string(100, 'r'));
    ResetToolkit();

    {
        ScopedEnv noComspec("COMSPEC", dir.File("missing").c_str());
        EXPECT_TRUE(CheckShareAvailable());
    }
    door.shareAvailable = true;
    DosFile a, b;
    ASSERT_EQ(FileOpen(a, Str(file), 10, kAccessReadWrite | kShareDenyNone), kDosOk);
    ASSERT_EQ(FileOpen(b, Str(file), 10, kAccessReadWrite | kShareDenyNone), kDosOk);

    LockRegion(a, 2, 3);  // bytes 20 to 49
    EXPECT_EQ(TakeLockResult(), 0);
    struct Case {
        uint32_t first, count;
        uint8_t result;
    } cases[] = {{4, 1, 33}, {1, 2, 33}, {5, 1, 0}, {0, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        LockRegion(b, c.first, c.count);
        EXPECT_EQ(TakeLockResult(), c.result);
        EXPECT_EQ(TakeLockResult(), 0);  // taken: reset
        if (c.result == 0) UnlockRegion(b, c.first, c.count);
    }
    UnlockRegion(a, 2, 3);
    EXPECT_EQ(TakeLockResult(), 0);
    LockRegion(b, 4, 1);
    EXPECT_EQ(TakeLockResult(), 0);

    // Without sharing the operations do nothing: no lock, no answer.
    door.shareAvailable = false;
    LockRegion(a, 4, 1);
    EXPECT_EQ(TakeLockResult(), 0);
    door.shareAvailable = true;
    LockRegion(a, 0, 1);
    EXPECT_EQ(TakeLockResult(), 0);
    FileClose(a);
    FileClose(b);
    ResetToolkit();

}

}  // namespace
