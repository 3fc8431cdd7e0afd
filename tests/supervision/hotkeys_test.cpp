// The sysop's hot-key handlers inside a whole session run in the test
// program: the slots the toolkit fills, line noise, the prompts (whole keys,
// the rows under them, a caller who hangs up meanwhile), the DOS shell's
// screen, and the keys that end a local call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/startup.h"
#include "supervision/hotkeys.h"
#include "supervision/status_line.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "tests/supervision/time_session.h"
#include "tests/support/external_probe.h"
#include "tests/support/screen_text.h"
#include "tests/support/socket_peer.h"

namespace {

const int64_t kMorning = LocalMicros(2026, 4, 1, 9, 0, 0);

void TypeLocally(std::vector<uint8_t> keys) { ConsoleInjectKeys(keys.data(), static_cast<int>(keys.size())); }

// Keys a test left in the keyboard must not reach the next one.
void EmptyKeyboard() {
    while (ConsoleKeyAvailable()) ConsoleReadKey();
}

TEST(HotkeySlots, ToolkitInitPutsEachHandlerInItsKeysSlot) {
    ResetToolkit();

    ToolkitInit();
    std::map<int, HotkeyHandler> expected = {
        {16, HotkeyQuit},     {24, HotkeyPagingOptions}, {31, HotkeySecurity}, {34, HotkeyLineNoise},
        {35, HotkeyHangUp},   {36, HotkeyDosShell},      {38, HotkeyLockOut},  {49, HotkeySysopNext},
        {72, HotkeyMoreTime}, {80, HotkeyLessTime},
    };
    for (int n = 0; n < 10; ++n) expected[104 + n] = kFunctionKeyHotkeys[n];
    for (int slot = 0; slot < kHotkeySlots; ++slot) {
        if (slot == 46) continue;  // Alt-C: the chat module's
        auto it = expected.find(slot);
        EXPECT_EQ(door.hotkeys[slot], it == expected.end() ? nullptr : it->second) << "slot " << slot;
    }
    EXPECT_TRUE(door.hotkeysEnabled);
    ResetToolkit();

}

TEST(LineNoise, EveryByteButThoseTheOutputPathActsOn) {
    const std::set<int> never = {1, 6, 11, 12, 17, 19, 22, 23, 24, 25, 26, 96};
    std::set<int> expected, seen;
    for (int c = 0; c <= 254; ++c)
        if (!never.count(c)) expected.insert(c);
    size_t low = 0;
    const size_t draws = 300000;
    for (size_t i = 0; i < draws; ++i) {
        int c = LineNoiseChar();
        seen.insert(c);
        if (c <= 32) ++low;
    }
    EXPECT_EQ(seen, expected);
    // Up to three draws for a printable character give control characters
    // a quarter of the noise (one draw would give them a tenth).
    EXPECT_GT(low, draws / 5);
    EXPECT_LT(low, draws * 2 / 5);
}

// Runs `steps` in a session on `node` from the morning: they end the door
// (they never return), and it exits with 0.
void ExpectStepsEndTheDoor(SessionNode& node, SocketPair& line, const std::function<void()>& steps) {
    bool returned = false;
    int code = RunSessionOn(node, line, kMorning, [&] {
        steps();
        returned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(returned);
}

class Prompts : public ::testing::Test {
protected:
    SessionNode node;
    SocketPair line;
    void SetUp() override { EmptyKeyboard(); }
    void TearDown() override { EmptyKeyboard(); }
    int Run(std::function<void()> steps) { return RunSessionOn(node, line, kMorning, steps); }
};

// An extended key is one key: its scan code is never taken for a digit or
// a letter (0, 49 is Alt-N; 0, 72 is Up, whose scan code reads as "H").
TEST_F(Prompts, ExtendedKeysAreWholeKeysAndIgnored) {
    uint16_t security = 0;
    std::string pageStat;
    int code = Run([&] {
        TypeLocally({0, 49, '5', '\r'});
        HotkeySecurity();
        security = door.exitInfo.security();
        TypeLocally({0, 72, 0, 79, 'n'});
        HotkeyPagingOptions();
        pageStat = ReadFileBytes(node.dir.File("PageStat.RA"));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(security, 5);
    EXPECT_EQ(pageStat, "3\r\n");
}

// With the status line off the bottom rows are the door's own: a prompt
// there leaves them as they were.
TEST_F(Prompts, WithTheStatusLineOffTheBottomRowsComeBack) {
    node.caller.statusLinePage = 10;
    std::vector<uint8_t> before, afterSecurity, afterPaging;
    uint8_t page = 0;
    int code = Run([&] {
        ScreenGotoXY(1, 24);
        Out("DOOR ROW 24");
        ScreenGotoXY(1, 25);
        Out("DOOR ROW 25");
        before.assign(screenBuffer + 23 * 160, screenBuffer + 25 * 160);
        TypeLocally({27});
        HotkeySecurity();
        afterSecurity.assign(screenBuffer + 23 * 160, screenBuffer + 25 * 160);
        TypeLocally({'x', 'o'});
        HotkeyPagingOptions();
        afterPaging.assign(screenBuffer + 23 * 160, screenBuffer + 25 * 160);
        page = door.exitInfo.statusLinePage();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(afterSecurity, before);
    EXPECT_EQ(afterPaging, before);
    EXPECT_EQ(page, 10);
    EXPECT_EQ(ReadFileBytes(node.dir.File("PageStat.RA")), "2\r\n");
}

// No caller key is read and no minute charged while the sysop types, but a
// caller who hangs up ends the door.
TEST_F(Prompts, ACallerWhoHangsUpDuringAPromptEndsTheDoor) {
    ExpectStepsEndTheDoor(node, line, [&] {
        line.ClosePeer();
        HotkeySecurity();
    });
    EXPECT_NE(node.Log().find("Carrier lost."), std::string::npos) << node.Log();
    EXPECT_EQ(node.ExitInfoAfter().security(), 100);
}

TEST_F(Prompts, KeysFromTheCallerWaitUntilThePromptIsDone) {
    uint8_t callerKey = 0;
    size_t waiting = 99;
    int code = Run([&] {
        WriteAll(line.peer, "z");
        ReadSome(line.peer, 20);
        TypeLocally({'4', '2', '\r'});
        HotkeySecurity();
        waiting = door.remoteKeyBuffer.size();
        callerKey = GetKey();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(callerKey, 'z');
    EXPECT_EQ(node.ExitInfoAfter().security(), 42);
}

// --- The DOS shell ------------------------------------------------------------

TEST_F(Prompts, DosShellRunsTheInterpreterAndPutsTheScreenBack) {
    // The interpreter's name is cut to 40 characters: a short one, in the
    // start directory.
    ASSERT_EQ(symlink((ProbeDir() + "/" + kExternalProbe).c_str(), node.dir.File("comspec").c_str()), 0);
    std::string comspec = "./comspec";
    std::string report = node.dir.File("probe.txt");
    ScopedEnv interpreter("COMSPEC", comspec.c_str()), out("PROBE_OUT", report.c_str());
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "swap for the shell" : "no swap");
        node.config.swapForShell = swap;
        std::vector<uint8_t> before, after;
        int xBefore = 0, yBefore = 0, yAfter = 0;
        uint8_t pageShown = 0, pageHandedOver = 0, pageAfter = 0;
        std::string told;
        int code = Run([&] {
            Out("some wall text\r\nand more");
            FlushOutput();
            WaitUntilSent();
            ReadSome(line.peer, 100);
            before.assign(screenBuffer, screenBuffer + sizeof screenBuffer);
            xBefore = CursorX();
            yBefore = CursorY();
            pageShown = door.exitInfo.statusLinePage();
            HotkeyDosShell();
            // What the interpreter found in EXITINFO.BBS: nothing rewrites
            // it before the end.
            pageHandedOver = node.ExitInfoAfter().statusLinePage();
            pageAfter = door.exitInfo.statusLinePage();
            after.assign(screenBuffer, screenBuffer + sizeof screenBuffer);
            yAfter = CursorY();
            WaitUntilSent();
            told = ReadSome(line.peer, 200);
        });
        EXPECT_EQ(code, 0);
        // Both notices are empty without a language file: only their line
        // breaks move the cursor on.
        EXPECT_EQ(after, before);
        EXPECT_EQ(xBefore, 9);
        EXPECT_EQ(yAfter, yBefore + 4);
        EXPECT_EQ(told, "\r\n\r\n\r\n\r\n");
        // The board's exit record carries the sysop's page, not the "off" of
        // the shell's run: a door ended during the shell gives it back.
        EXPECT_NE(pageShown, 10);
        EXPECT_EQ(pageHandedOver, pageShown);
        EXPECT_EQ(pageAfter, pageShown);
    }
    std::vector<ProbeRun> runs = ReadProbeRuns(report);
    ASSERT_EQ(runs.size(), 2u);
    for (const ProbeRun& r : runs) EXPECT_EQ(r.args, (std::vector<std::string>{comspec}));
}

// --- Keys that end a local call --------------------------------------------------

TEST(LocalCall, AltLLogsZeroesTheCallAndEnds) {
    SessionNode node;
    node.caller.baud = 0;
    node.caller.timeLeft = 25;
    node.caller.minutesUsedToday = 3;
    SocketPair line;
    ExpectStepsEndTheDoor(node, line, HotkeyLockOut);
    ExitInfoRecord after = node.ExitInfoAfter();
    EXPECT_EQ(after.security(), 0);
    EXPECT_EQ(after.timeLeft(), 0);
    EXPECT_EQ(after.minutesUsedToday(), 28);
    EXPECT_NE(node.Log().find("User disconnected after lockout message."), std::string::npos) << node.Log();
    EXPECT_NE(ScreenText().find("Sorry, but your access to this system has been suspended by the sysop."),
              std::string::npos)
        << ScreenText();
}

TEST(LocalCall, AltHEndsTheDoor) {
    SessionNode node;
    node.caller.baud = 0;
    SocketPair line;
    ExpectStepsEndTheDoor(node, line, HotkeyHangUp);
    EXPECT_EQ(node.Log().find("Carrier lost."), std::string::npos);
    EXPECT_EQ(node.ExitInfoAfter().timeLeft(), 60);
}

}  // namespace
