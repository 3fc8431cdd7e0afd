// The sysop's hot keys on the real door: the door runs as a board starts it,
// the caller on a socket pair and the sysop's console on a pseudo-terminal
// the test holds. The test types what a sysop's terminal sends (ESC and a
// letter for an Alt key, the terminal's own key sequences from terminfo,
// the xterm forms of Alt-F1 to Alt-F10) and checks the caller's screen, the
// local screen, the board's files and the exit code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/console_screen.h"
#include "tests/support/door_process.h"
#include "tests/support/external_probe.h"
#include "tests/support/occurrences.h"
#include "tests/support/terminfo_key.h"
#include "tests/support/vterm_caller.h"
#include "tools/lib/language_files.h"

namespace {

// The terminal type the console names to the door.
const char kTerm[] = "xterm";

std::string Alt(char letter) { return std::string("\x1b") + letter; }

// Row `row` of the sysop's screen as it stands now.
std::string RowOf(ConsoleScreen& console, int row) {
    console.Sync();
    return console.screen.Row(row);
}

// Waits until row `row` of the sysop's screen shows `text`.
bool WaitForRow(ConsoleScreen& console, int row, const std::string& text, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (RowOf(console, row).find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The whole sysop's screen, for failure messages.
std::string ScreenOf(ConsoleScreen& console) {
    console.Sync();
    return console.screen.Screen();
}

// Whether the only descriptor the child held beyond the standard three is
// the caller's line named to it: not the board's own number for the line,
// nor the door's files, locks, console and pipes.
bool HoldsOnlyTheLine(const ProbeRun& run) {
    const std::string line = run["line"];
    const std::string number = line.substr(line.rfind(':') + 1);
    std::string list = run["fds"];
    size_t colon = list.find(':');
    return !number.empty() && list.find(',') == std::string::npos && colon != std::string::npos &&
           list.substr(0, colon) == number;
}

// One call: the door with its own sysop console, the caller on a socket
// pair.
struct Call {
    ConsoleScreen console;
    DoorRun run;
};

class SysopKeys : public ::testing::Test {
protected:
    DoorNode node;
    std::string probeOut;
    std::map<std::string, std::string> env;

    void SetUp() override {
        node.caller.baud = 38400;
        node.caller.userName = "Jane Caller";
        node.caller.minutesUsedToday = 10;
        node.WriteDoorFile("muralis.cfg", TestWallConfig("Test BBS"));
        node.WriteDoorFile("board1.ANS", "\x1b[2J\x1b[1;1HPICTURE-ONE\r\n");
        probeOut = node.root.File("probe.txt");
        env = {{"PATH", PathWithProbe()}, {"PROBE_OUT", probeOut}};
    }

    // Writes the board files, starts the door and waits until the caller is
    // asked and the sysop's status line shows `status` (page 1: the caller's
    // name on row 24).
    void Begin(Call& call, int statusRow = 24, const std::string& status = "Jane Caller") {
        ASSERT_FALSE(call.console.slaveName.empty());
        node.WriteBoardFiles();
        std::map<std::string, std::string> e = env;
        for (const auto& [name, value] : call.console.Env()) e[name] = value;
        ASSERT_EQ(e["TERM"], kTerm);
        call.run.Start(node, e);
        ASSERT_TRUE(call.run.WaitFor("Add a line?")) << call.run.received;
        ASSERT_TRUE(WaitForRow(call.console, statusRow, status)) << ScreenOf(call.console);
    }
    // The door ends with exit code 0.
    void ExpectEnd(Call& call) {
        ChildResult r = call.run.Finish();
        ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "");
        EXPECT_EQ(r.exitCode, 0);
    }
    // The caller leaves the wall. A key typed while a display still runs is
    // thrown away by it, as a caller's type-ahead is: "n" is typed again
    // until the door says goodbye.
    void Leave(Call& call) {
        size_t from = call.run.received.size();
        for (int i = 0; i < 20; ++i) {
            call.run.Type("n");
            if (call.run.WaitFor("Now returning to Test BBS", 500, from)) break;
        }
        ExpectEnd(call);
    }
    // The sysop presses Alt-S: the prompt for the new level shows the
    // caller's 100.
    void AskForSecurity(Call& call) {
        call.console.Type(Alt('s'));
        ASSERT_TRUE(WaitForRow(call.console, 24, "Enter new security: 100_")) << ScreenOf(call.console);
    }
    // The sysop presses the console terminal's key for terminfo `capability`.
    void PressTerminalKey(Call& call, const char* capability) {
        std::string key = TerminfoKey(kTerm, capability);
        ASSERT_FALSE(key.empty()) << capability;
        call.console.Type(key);
    }
    ExitInfoRecord After() const { return ExitInfoOf(node.ReadNodeFile("EXITINFO.BBS")); }
    std::string Log() const { return node.ReadNodeFile("RA.LOG"); }
};

// --- Alt-S: a new security level ---------------------------------------

TEST_F(SysopKeys, AltSTypesANewSecurityLevel) {
    struct Case {
        const char* name;
        std::string keys;   // typed once the prompt shows
        uint16_t security;
        uint16_t timeLeft;  // LIMITS.RA's minutes for the level less the 10 used
    } cases[] = {
        {"ESC keeps the level", "\x1b", 100, 60},
        {"5, 0, Enter: the first digit starts anew", "50\r", 50, 80},
        {"backspace, Enter: the last digit goes", "\x7f\r", 10, 20},
        {"7, 0, 0, 0, 0: the digit past 65535 is ignored", "70000\r", 7000, 110},
    };
    WriteBoardFile(node.nodeDir + "/LIMITS.RA",
                   BuildLimitsFile({{0, 30, {}}, {50, 90, {}}, {100, 130, {}}, {7000, 120, {}}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call call;
        ASSERT_NO_FATAL_FAILURE(Begin(call));
        ASSERT_NO_FATAL_FAILURE(AskForSecurity(call));
        EXPECT_EQ(RowOf(call.console, 25), "");
        call.console.Type(c.keys);
        ASSERT_TRUE(WaitForRow(call.console, 25, "Security: " + std::to_string(c.security) + " "))
            << ScreenOf(call.console);
        EXPECT_NE(RowOf(call.console, 24).find("Jane Caller"), std::string::npos) << ScreenOf(call.console);
        ASSERT_NO_FATAL_FAILURE(Leave(call));
        ExitInfoRecord after = After();
        EXPECT_EQ(after.security(), c.security);
        EXPECT_EQ(after.timeLeft(), c.timeLeft);
    }
}

TEST_F(SysopKeys, AltSShowsEachDigitAndIgnoresOtherKeys) {
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    ASSERT_NO_FATAL_FAILURE(AskForSecurity(call));
    call.console.Type("7");
    ASSERT_TRUE(WaitForRow(call.console, 24, "Enter new security: 7_")) << ScreenOf(call.console);
    // Neither a letter nor an Alt key (whose scan code is no digit) counts;
    // the caller's keys are not read meanwhile.
    call.run.Type("n");
    call.console.Type("x" + Alt('b') + "2");
    ASSERT_TRUE(WaitForRow(call.console, 24, "Enter new security: 72_")) << ScreenOf(call.console);
    size_t before = call.run.received.size();
    call.run.Drain(300);
    EXPECT_EQ(call.run.received.substr(before), "");
    // Enter: the level is set, and the caller's "n" that waited is taken as
    // the answer to the question.
    call.console.Type("\r");
    ASSERT_NO_FATAL_FAILURE(ExpectEnd(call));
    EXPECT_EQ(After().security(), 72);
}

// --- Alt-O: paging options ----------------------------------------------

TEST_F(SysopKeys, AltOStoresThePagingMode) {
    struct Case {
        std::string keys;
        std::string pageStat;  // PageStat.RA afterwards ("" = not written)
    } cases[] = {{"xh", "1\r\n"}, {"O", "2\r\n"}, {"?n", "3\r\n"}, {"\x1b", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        unlink((node.nodeDir + "/PageStat.RA").c_str());
        Call call;
        ASSERT_NO_FATAL_FAILURE(Begin(call));
        call.console.Type(Alt('o'));
        ASSERT_TRUE(WaitForRow(call.console, 24, "Paging options: Paging Hours/Off/oN. (H/O/N)"))
            << ScreenOf(call.console);
        EXPECT_EQ(RowOf(call.console, 25), "");
        call.console.Type(c.keys);
        ASSERT_TRUE(WaitForRow(call.console, 24, "Jane Caller")) << ScreenOf(call.console);
        ASSERT_NO_FATAL_FAILURE(Leave(call));
        EXPECT_EQ(node.ReadNodeFile("PageStat.RA"), c.pageStat);
    }
}

// A prompt that no sysop can answer any more (the terminal went away)
// ends as ESC would: nothing changes and the call goes on.
TEST_F(SysopKeys, APromptWhoseConsoleGoesAwayEndsAsEscWould) {
    struct Case {
        char key;
        std::string prompt;
    } cases[] = {{'s', "Enter new security: 100_"}, {'o', "Paging options: Paging Hours/Off/oN. (H/O/N)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        unlink((node.nodeDir + "/PageStat.RA").c_str());
        Call call;
        ASSERT_NO_FATAL_FAILURE(Begin(call));
        call.console.Type(Alt(c.key));
        ASSERT_TRUE(WaitForRow(call.console, 24, c.prompt)) << ScreenOf(call.console);
        call.console.HangUp();
        ASSERT_NO_FATAL_FAILURE(Leave(call));
        EXPECT_EQ(After().security(), 100);
        EXPECT_EQ(node.ReadNodeFile("PageStat.RA"), "");
    }
}

// --- Alt-N, Up and Down ---------------------------------------------------

TEST_F(SysopKeys, AltNTwiceLeavesTheFlagAndShowsPageOne) {
    node.caller.statusLinePage = 2;
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call, 25, "Times Called"));
    call.console.Type(Alt('n'));
    ASSERT_TRUE(WaitForRow(call.console, 25, "[SN]")) << ScreenOf(call.console);
    EXPECT_NE(RowOf(call.console, 24).find("Jane Caller"), std::string::npos);
    call.console.Type(Alt('n'));
    for (int i = 0; i < 500 && RowOf(call.console, 25).find("[SN]") != std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(RowOf(call.console, 25).find("[SN]"), std::string::npos) << ScreenOf(call.console);
    EXPECT_NE(RowOf(call.console, 25).find("[F9]=Help"), std::string::npos) << ScreenOf(call.console);
    ASSERT_NO_FATAL_FAILURE(Leave(call));
    ExitInfoRecord after = After();
    EXPECT_FALSE(after.sysopNext());
    EXPECT_EQ(after.statusLinePage(), 1);
}

TEST_F(SysopKeys, UpWithNoMinutesUsedGivesMinusOneUsed) {
    node.caller.minutesUsedToday = 0;
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    ASSERT_NO_FATAL_FAILURE(PressTerminalKey(call, "kcuu1"));
    ASSERT_TRUE(WaitForRow(call.console, 25, "Time: 61 mins")) << ScreenOf(call.console);
    ASSERT_NO_FATAL_FAILURE(Leave(call));
    ExitInfoRecord after = After();
    EXPECT_EQ(after.timeLeft(), 61);
    EXPECT_EQ(after.minutesUsedToday(), -1);
}

TEST_F(SysopKeys, DownAtTheLastMinuteEndsWithTheLimitMessage) {
    node.caller.timeLeft = 1;
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    ASSERT_NO_FATAL_FAILURE(PressTerminalKey(call, "kcud1"));
    ASSERT_TRUE(call.run.WaitFor("Sorry, daily time limit exceeded -- call back tomorrow.")) << call.run.received;
    ASSERT_NO_FATAL_FAILURE(ExpectEnd(call));
    ExitInfoRecord after = After();
    EXPECT_EQ(after.timeLeft(), 0);
    EXPECT_EQ(after.minutesUsedToday(), 11);
}

// The status pages answer the terminal's own function keys (F3 here).
TEST_F(SysopKeys, TerminfoFunctionKeysChooseStatusPages) {
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    ASSERT_NO_FATAL_FAILURE(PressTerminalKey(call, "kf3"));
    ASSERT_TRUE(WaitForRow(call.console, 25, "Flags: (A):")) << ScreenOf(call.console);
    ASSERT_NO_FATAL_FAILURE(Leave(call));
    EXPECT_EQ(After().statusLinePage(), 3);
}

// --- Alt-L, Alt-H, Alt-Q ------------------------------------------------------

TEST_F(SysopKeys, AltLLocksTheCallerOut) {
    struct Case {
        bool withFile;
        std::string shown;
    } cases[] = {{true, "LOCKED-OUT-PICTURE"},
                 {false, "Sorry, but your access to this system has been suspended by the sysop."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        unlink((node.doorDir + "/LockOut.ANS").c_str());
        unlink((node.nodeDir + "/RA.LOG").c_str());
        if (c.withFile) node.WriteDoorFile("LockOut.ANS", "\x1b[31mLOCKED-OUT-PICTURE\r\n");
        Call call;
        ASSERT_NO_FATAL_FAILURE(Begin(call));
        size_t before = call.run.received.size();
        call.console.Type(Alt('l'));
        ASSERT_TRUE(call.run.WaitFor(c.shown, 10000, before)) << call.run.received.substr(before);
        ASSERT_NO_FATAL_FAILURE(ExpectEnd(call));
        EXPECT_TRUE(SeesEof(call.run.line.peer, 2000));
        // The caller's screen was cleared for the message.
        VtermCaller caller;
        caller.Feed(call.run.received);
        std::string screen = caller.Screen();
        EXPECT_EQ(screen.find("PICTURE-ONE"), std::string::npos) << screen;
        EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
        ExitInfoRecord after = After();
        EXPECT_EQ(after.security(), 0);
        EXPECT_EQ(after.timeLeft(), 0);
        EXPECT_EQ(after.minutesUsedToday(), 70);
        EXPECT_EQ(Occurrences(Log(), "User disconnected after lockout message."), 1u) << Log();
    }
}

TEST_F(SysopKeys, AltHDropsARemoteCallersLine) {
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    call.console.Type(Alt('h'));
    EXPECT_TRUE(SeesEof(call.run.line.peer, 5000));
    ASSERT_NO_FATAL_FAILURE(ExpectEnd(call));
    EXPECT_EQ(Occurrences(Log(), "Carrier lost."), 1u) << Log();
    EXPECT_EQ(After().timeLeft(), 60);
}

TEST_F(SysopKeys, AltQEndsTheDoorAndTheBoardGetsItsRecord) {
    node.caller.timeOfCreation = "77:77";
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    call.console.Type(Alt('q'));
    ASSERT_NO_FATAL_FAILURE(ExpectEnd(call));
    ExitInfoRecord after = After();
    EXPECT_FALSE(after.timeOfCreation().get() == "77:77");
    EXPECT_EQ(after.userName().get(), CountedString<35>("Jane Caller"));
    EXPECT_EQ(after.timeLeft(), 60);
}

// --- Alt-G: line noise ------------------------------------------------------

TEST_F(SysopKeys, AltGNeverSendsWhatTheOutputPathActsOn) {
    node.config.textFileCommands = true;  // a Ctrl-X would start a command
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    size_t before = call.run.received.size();
    // One press at a time: a hot key pressed while another runs is an
    // ordinary key for the door.
    const size_t presses = 20;
    for (size_t i = 1; i <= presses; ++i) {
        call.console.Type(Alt('g'));
        for (int w = 0; w < 250 && call.run.received.size() - before < 51 * i; ++w) call.run.Drain(20);
    }
    std::string noise = call.run.received.substr(before);
    EXPECT_GE(noise.size(), 51 * presses);
    const std::set<unsigned char> never = {1, 6, 11, 12, 17, 19, 22, 23, 24, 25, 26, 96};
    size_t bad = 0;
    for (unsigned char c : noise) bad += never.count(c);
    EXPECT_EQ(bad, 0u);
    ASSERT_NO_FATAL_FAILURE(Leave(call));
    EXPECT_TRUE(ReadProbeRuns(probeOut).empty());
}

// --- Alt-F1 to Alt-F10 ---------------------------------------------------------

TEST_F(SysopKeys, AltF1ToAltF10RunTheirCommandsInXtermForm) {
    const char* sequences[10] = {"\x1b[1;3P",  "\x1b[1;3Q",  "\x1b[1;3R",  "\x1b[1;3S",  "\x1b[15;3~",
                                 "\x1b[17;3~", "\x1b[18;3~", "\x1b[19;3~", "\x1b[20;3~", "\x1b[21;3~"};
    for (int n = 1; n <= 10; ++n)
        node.config.functionKeys[n - 1] = std::string("  ") + kExternalProbe + " key" + std::to_string(n) + "  ";
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    for (size_t n = 1; n <= 10; ++n) {
        call.console.Type(sequences[n - 1]);
        ASSERT_EQ(WaitForProbeRuns(probeOut, n).size(), n) << "Alt-F" << n;
        ASSERT_TRUE(WaitForRow(call.console, 24, "Jane Caller")) << ScreenOf(call.console);
    }
    std::vector<ProbeRun> runs = ReadProbeRuns(probeOut);
    for (size_t n = 1; n <= 10; ++n) {
        SCOPED_TRACE("Alt-F" + std::to_string(n));
        EXPECT_EQ(runs[n - 1].args, (std::vector<std::string>{kExternalProbe, "key" + std::to_string(n)}));
        // The child has the console as its terminal, and the caller's line.
        EXPECT_EQ(runs[n - 1]["stdin-tty"], "1");
        EXPECT_EQ(runs[n - 1]["ctty"], "1");
        EXPECT_EQ(runs[n - 1]["line-open"], "1");
        EXPECT_EQ(runs[n - 1]["cwd"], node.nodeDir);
        EXPECT_TRUE(HoldsOnlyTheLine(runs[n - 1])) << runs[n - 1]["fds"];
    }
    ASSERT_NO_FATAL_FAILURE(Leave(call));
}

TEST_F(SysopKeys, AltF3ShowsAFileOrDoesNothing) {
    struct Case {
        std::string entry;
        bool shows;
    } cases[] = {{"#NEWS", true}, {"?x", false}, {"", false}, {"   ", false}};
    node.WriteDoorFile("NEWS.ANS", "NEWS-OF-THE-DAY\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE("entry \"" + c.entry + "\"");
        node.config.functionKeys[2] = c.entry;
        Call call;
        ASSERT_NO_FATAL_FAILURE(Begin(call));
        size_t before = call.run.received.size();
        call.console.Type("\x1b[1;3R");
        if (c.shows) {
            EXPECT_TRUE(call.run.WaitFor("NEWS-OF-THE-DAY", 10000, before)) << call.run.received.substr(before);
        } else {
            call.run.Drain(400);
            EXPECT_EQ(call.run.received.substr(before), "");
        }
        ASSERT_NO_FATAL_FAILURE(Leave(call));
        EXPECT_TRUE(ReadProbeRuns(probeOut).empty());
    }
}

// A second door run from a function key reaches the same caller: the line
// is named to it, kept open with *H; with the door on standard input and
// output too, whose place the console takes for the child.
TEST_F(SysopKeys, AChildReachesTheCallerOnTheLineNamedToIt) {
    node.config.functionKeys[4] = std::string(kExternalProbe) + " *H";
    env["PROBE_SEND"] = "HELLO-FROM-THE-CHILD";
    for (bool onStdio : {false, true}) {
        SCOPED_TRACE(onStdio ? "the line on standard input and output" : "the line named in TOLK_COM1");
        unlink(probeOut.c_str());
        Call call;
        call.run.lineOnStdio = onStdio;
        ASSERT_NO_FATAL_FAILURE(Begin(call));
        size_t before = call.run.received.size();
        call.console.Type("\x1b[15;3~");
        ASSERT_TRUE(call.run.WaitFor("HELLO-FROM-THE-CHILD", 10000, before)) << call.run.received.substr(before);
        ASSERT_TRUE(WaitForRow(call.console, 24, "Jane Caller")) << ScreenOf(call.console);
        ASSERT_NO_FATAL_FAILURE(Leave(call));
        std::vector<ProbeRun> runs = ReadProbeRuns(probeOut);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].args, (std::vector<std::string>{kExternalProbe}));
        EXPECT_EQ(runs[0]["line"].rfind("fd:", 0), 0u) << runs[0]["line"];
        EXPECT_EQ(runs[0]["stdin-tty"], "1");
        EXPECT_TRUE(HoldsOnlyTheLine(runs[0])) << runs[0]["fds"];
    }
}

// --- Alt-J: the DOS shell on the console -----------------------------------------

TEST_F(SysopKeys, AltJRunsAShellOnTheConsole) {
    std::vector<RalEntry> texts(73);
    texts[71].text = "SHELLING-OUT";
    texts[72].text = "BACK-FROM-SHELL";
    ASSERT_TRUE(WriteRalFile(node.nodeDir + "/ENGLISH.RAL", texts));
    env["COMSPEC"] = "/bin/sh";
    env["PS1"] = "SHELL-READY> ";
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    size_t before = call.run.received.size();

    call.console.Type(Alt('j'));
    ASSERT_TRUE((call.console.WaitForText("SHELL-READY>") != 0)) << ScreenOf(call.console);
    call.console.Type("echo $((6*7)) > shell.txt\n");
    ASSERT_TRUE(WaitForFile(node.nodeDir + "/shell.txt")) << ScreenOf(call.console);
    call.console.Type("exit\n");
    ASSERT_TRUE(call.run.WaitFor("BACK-FROM-SHELL", 10000, before)) << call.run.received.substr(before);
    ASSERT_TRUE(WaitForRow(call.console, 24, "Jane Caller")) << ScreenOf(call.console);
    call.run.Drain(200);

    EXPECT_EQ(node.ReadNodeFile("shell.txt"), "42\n");
    // The caller was told before and after, and saw nothing of the shell.
    EXPECT_EQ(call.run.received.substr(before), "\r\nSHELLING-OUT\r\n\r\nBACK-FROM-SHELL\r\n");
    // The sysop's screen is the door's again: the wall and the notices, the
    // status page, nothing of the shell.
    std::string local = ScreenOf(call.console);
    EXPECT_NE(local.find("Add a line?"), std::string::npos) << local;
    EXPECT_NE(local.find("BACK-FROM-SHELL"), std::string::npos) << local;
    EXPECT_EQ(local.find("SHELL-READY"), std::string::npos) << local;
    EXPECT_EQ(local.find("echo"), std::string::npos) << local;
    EXPECT_NE(RowOf(call.console, 25).find("Time: 60 mins"), std::string::npos) << local;
    ASSERT_NO_FATAL_FAILURE(Leave(call));
    EXPECT_EQ(After().timeLeft(), 60);
    EXPECT_EQ(After().minutesUsedToday(), 10);
}

// On a terminal without a second screen (the Linux console) the shell
// starts where the door's screen was: the door's clear is drawn before the
// terminal is handed over, so neither the wall nor the status line is left
// under the shell's lines.
TEST_F(SysopKeys, AltJStartsTheShellOnAClearedScreen) {
    env["COMSPEC"] = "/bin/sh";
    env["PS1"] = "SHELL-READY> ";
    Call call;
    node.WriteBoardFiles();
    std::map<std::string, std::string> e = env;
    for (const auto& [name, value] : call.console.Env()) e[name] = value;
    e["TERM"] = "linux";
    call.run.Start(node, e);
    ASSERT_TRUE(call.run.WaitFor("Add a line?")) << call.run.received;
    ASSERT_TRUE(WaitForRow(call.console, 24, "Jane Caller")) << ScreenOf(call.console);

    call.console.Type(Alt('j'));
    ASSERT_TRUE((call.console.WaitForText("SHELL-READY>") != 0)) << ScreenOf(call.console);
    call.console.Settle();
    std::string shown = ScreenOf(call.console);
    EXPECT_EQ(shown.find("Add a line?"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Jane Caller"), std::string::npos) << shown;
    call.console.Type("exit\n");
    ASSERT_TRUE(WaitForRow(call.console, 24, "Jane Caller")) << ScreenOf(call.console);
    ASSERT_NO_FATAL_FAILURE(Leave(call));
}

// --- Signals while a child runs -----------------------------------------------------

TEST_F(SysopKeys, TerminationOrHangUpWhileAChildRunsEndsBothInOrder) {
    struct Case {
        const char* name;
        std::string entry;
        int signal;
        bool carrierLost;
    } cases[] = {
        {"SIGTERM", "/bin/sh -c \"echo $$ >child.pid; exec sleep 30\"", SIGTERM, false},
        {"SIGTERM, the child deaf to it", "/bin/sh -c \"trap '' TERM; echo $$ >child.pid; exec sleep 30\"",
         SIGTERM, false},
        {"SIGHUP", "/bin/sh -c \"echo $$ >child.pid; exec sleep 30\"", SIGHUP, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink((node.nodeDir + "/child.pid").c_str());
        unlink((node.nodeDir + "/RA.LOG").c_str());
        node.caller.timeOfCreation = "77:77";
        node.config.functionKeys[0] = c.entry;
        Call call;
        ASSERT_NO_FATAL_FAILURE(Begin(call));
        call.console.Type("\x1b[1;3P");
        ASSERT_TRUE(WaitForFile(node.nodeDir + "/child.pid"));
        pid_t child = std::stoi(node.ReadNodeFile("child.pid"));
        kill(call.run.pid, c.signal);
        ASSERT_NO_FATAL_FAILURE(ExpectEnd(call));
        EXPECT_NE(kill(child, 0), 0) << "the child outlived the door";
        EXPECT_FALSE(After().timeOfCreation().get() == "77:77");
        EXPECT_EQ(Occurrences(Log(), "Carrier lost."), c.carrierLost ? 1u : 0u) << Log();
    }
}

// The prompts stop the supervision, not the door's end: a termination or a
// hang-up while the sysop types ends the door in order.
TEST_F(SysopKeys, TerminationOrHangUpWhileAPromptWaitsEndsTheDoor) {
    struct Case {
        const char* name;
        int signal;
        bool carrierLost;
    } cases[] = {{"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink((node.nodeDir + "/RA.LOG").c_str());
        node.caller.timeOfCreation = "77:77";
        Call call;
        ASSERT_NO_FATAL_FAILURE(Begin(call));
        ASSERT_NO_FATAL_FAILURE(AskForSecurity(call));
        call.console.Type("5");
        ASSERT_TRUE(WaitForRow(call.console, 24, "Enter new security: 5_")) << ScreenOf(call.console);
        kill(call.run.pid, c.signal);
        ASSERT_NO_FATAL_FAILURE(ExpectEnd(call));
        ExitInfoRecord after = After();
        EXPECT_FALSE(after.timeOfCreation().get() == "77:77");
        EXPECT_EQ(after.security(), 100);
        EXPECT_EQ(Occurrences(Log(), "Carrier lost."), c.carrierLost ? 1u : 0u) << Log();
    }
}

// Whether the door's descriptors on terminal `name` are all blocking, as
// its console drawing needs them (from the kernel's view of process `pid`).
bool DoorTerminalBlocking(int pid, const std::string& name) {
    std::string dir = "/proc/" + std::to_string(pid);
    bool seen = false;
    for (int fd = 0; fd < 256; ++fd) {
        char target[256] = "";
        std::string link = dir + "/fd/" + std::to_string(fd);
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<size_t>(n)) != name) continue;
        seen = true;
        std::ifstream info(dir + "/fdinfo/" + std::to_string(fd));
        std::string key, flags;
        while (info >> key && key != "flags:") {
        }
        info >> flags;
        if (flags.empty() || (std::stoul(flags, nullptr, 8) & O_NONBLOCK)) return false;
    }
    return seen;
}

// A program on the console may leave its terminal non-blocking; the door
// takes the console back as it had it.
TEST_F(SysopKeys, TheConsoleComesBackBlockingWhateverTheChildLeft) {
    node.config.functionKeys[0] = kExternalProbe;
    env["PROBE_STDIN_NONBLOCK"] = "1";
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    ASSERT_TRUE(DoorTerminalBlocking(call.run.pid, call.console.slaveName));
    call.console.Type("\x1b[1;3P");
    ASSERT_EQ(WaitForProbeRuns(probeOut, 1).size(), 1u);
    // The child made the terminal non-blocking before it reported; the door
    // makes it blocking again once the child has ended.
    bool blocking = false;
    for (int i = 0; i < 1000 && !blocking; ++i) {
        blocking = DoorTerminalBlocking(call.run.pid, call.console.slaveName);
        if (!blocking) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(blocking);
    ASSERT_NO_FATAL_FAILURE(Leave(call));
}

// A child that stops itself has no shell to continue it: the door does, and
// the call goes on once it has ended.
TEST_F(SysopKeys, AChildThatStopsItselfIsContinued) {
    for (const char* sig : {"STOP", "TSTP"}) {
        SCOPED_TRACE(sig);
        unlink((node.nodeDir + "/continued.txt").c_str());
        node.config.functionKeys[0] = std::string("/bin/sh -c \"kill -") + sig + " $$; echo yes >continued.txt\"";
        Call call;
        ASSERT_NO_FATAL_FAILURE(Begin(call));
        call.console.Type("\x1b[1;3P");
        ASSERT_TRUE(WaitForFile(node.nodeDir + "/continued.txt"));
        ASSERT_TRUE(WaitForRow(call.console, 24, "Jane Caller")) << ScreenOf(call.console);
        ASSERT_NO_FATAL_FAILURE(Leave(call));
        EXPECT_EQ(node.ReadNodeFile("continued.txt"), "yes\n");
    }
}

// --- A command that cannot be started ----------------------------------------------

TEST_F(SysopKeys, ACommandThatCannotStartIsLoggedAndShownToTheSysopOnly) {
    node.config.functionKeys[0] = "no-such-door-program --now";
    Call call;
    ASSERT_NO_FATAL_FAILURE(Begin(call));
    size_t before = call.run.received.size();
    call.console.Type("\x1b[1;3P");
    ASSERT_TRUE(WaitForRow(call.console, 24, "Could not start no-such-door-program: No such file or directory"))
        << ScreenOf(call.console);
    EXPECT_EQ(RowOf(call.console, 25), "Press a key.");
    EXPECT_EQ(Occurrences(Log(), "Could not start no-such-door-program: No such file or directory"), 1u) << Log();
    call.console.Type(" ");
    ASSERT_TRUE(WaitForRow(call.console, 24, "Jane Caller")) << ScreenOf(call.console);
    call.run.Drain(200);
    EXPECT_EQ(call.run.received.find("no-such-door-program", before), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(Leave(call));
}

// A sysop's entries that hand the caller's name to a shell: whatever the
// name holds, the shell gets plain words. The child's arguments show the
// name without a character a shell treats specially, and the file system
// shows that nothing the name held ran, expanded or redirected.
TEST_F(SysopKeys, ANameHandedToAShellRunsNothing) {
    struct Case {
        std::string name;
        std::string first, last;   // *F and *L as the door puts them in
    } cases[] = {
        {"$(touch x) X", "touch", "x X"},
        {"`touch y` Y", "touch", "y Y"},
        {"&& touch z", "", "touch z"},
        {"Star*F *L", "StarF", "L"},
        {"O'Brien \"Q\"", "OBrien", "Q"},
        {"A\ntouch n B", "Atouch", "n B"},
        {"*C;touch c", "Ctouch", "c"},
        {std::string(200, '$') + "(touch l)", "", ""},
    };
    // The record holds 35 characters of the 200: all of them shell
    // characters, which leave nothing.
    node.config.functionKeys[0] = "/bin/sh -c \"echo *F *L >> callers.txt\"";
    node.config.functionKeys[1] = std::string("/bin/sh -c \"") + kExternalProbe + " *F *L\"";
    node.config.functionKeys[2] = "*C -c \"echo *F *L >> callers.txt\"";
    env["COMSPEC"] = "/bin/sh";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.caller.userName = c.name;
        unlink(probeOut.c_str());
        const std::string callers = node.nodeDir + "/callers.txt";
        unlink(callers.c_str());
        Call call;
        ASSERT_FALSE(call.console.slaveName.empty());
        node.WriteBoardFiles();
        std::map<std::string, std::string> e = env;
        for (const auto& [name, value] : call.console.Env()) e[name] = value;
        call.run.Start(node, e);
        ASSERT_TRUE(call.run.WaitFor("Add a line?")) << call.run.received;
        call.console.Type("\x1b[1;3P");
        ASSERT_TRUE(WaitForFile(callers, 5000));
        call.console.Type("\x1b[1;3Q");
        ASSERT_EQ(WaitForProbeRuns(probeOut, 1).size(), 1u);
        call.console.Type("\x1b[1;3R");
        std::string words = c.first + " " + c.last;
        // The shell's echo joins the words with one blank.
        std::vector<std::string> split;
        for (size_t at = 0; at < words.size();) {
            size_t blank = words.find(' ', at);
            std::string w = words.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
            if (!w.empty()) split.push_back(w);
            if (blank == std::string::npos) break;
            at = blank + 1;
        }
        std::string line;
        for (const auto& w : split) line += (line.empty() ? "" : " ") + w;
        for (int i = 0; i < 500 && ReadFileBytes(callers) != line + "\n" + line + "\n"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ReadFileBytes(callers), line + "\n" + line + "\n");
        std::vector<std::string> args = {kExternalProbe};
        args.insert(args.end(), split.begin(), split.end());
        EXPECT_EQ(ReadProbeRuns(probeOut)[0].args, args);
        ASSERT_NO_FATAL_FAILURE(Leave(call));
        for (const char* made : {"x", "y", "z", "n", "c", "l", "X", "Y", "B"}) {
            EXPECT_FALSE(PathExists(node.nodeDir + "/" + made)) << made;
            EXPECT_FALSE(PathExists(node.doorDir + "/" + made)) << made;
        }
    }
}

// --- Ctrl-X in a display file ---------------------------------------------------------

TEST_F(SysopKeys, DisplayFileCommandRunsOnlyWhereTheBoardAllowsIt) {
    node.WriteDoorFile("board1.ANS",
                       std::string("\x1b[2J\x1b[1;1HPICTURE-ONE\x18") + kExternalProbe + " from-picture|\r\n");
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        unlink(probeOut.c_str());
        node.config.textFileCommands = allowed;
        Call call;
        ASSERT_NO_FATAL_FAILURE(Begin(call));
        ASSERT_NO_FATAL_FAILURE(Leave(call));
        std::vector<ProbeRun> runs = ReadProbeRuns(probeOut);
        if (allowed) {
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0].args, (std::vector<std::string>{kExternalProbe, "from-picture"}));
            // Not even the picture being shown, nor its lock.
            EXPECT_TRUE(HoldsOnlyTheLine(runs[0])) << runs[0]["fds"];
            EXPECT_EQ(call.run.received.find("from-picture"), std::string::npos);
        } else {
            // Ctrl-X does nothing; what follows it is text.
            EXPECT_TRUE(runs.empty());
            EXPECT_NE(call.run.received.find("from-picture|"), std::string::npos);
        }
    }
}

}  // namespace
