// The merged key stream: the caller on a socket pair (fd:N) and the local
// keyboard by injected keys. Covers the caller's translated bytes and
// sequences, the ESC waits, NUL pairs, the local key priority that never
// splits a caller's pair, hot keys that do not nest, the status-page keys,
// the 250-byte rule, the inactivity rule, DoorDelay's tick rule and floods
// of random bytes.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/hostport.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "tests/support/door_devices.h"
#include "tests/support/socket_peer.h"
#include "tests/terminal/caller_line_fixture.h"
#include "tests/terminal/caller_translations.h"

namespace {

// The length travels with the keys, so a NUL inside an extended key pair, such as 0 then 72, does
// not cut the string short.
void Press(const std::string& keys) {
    ConsoleInjectKeys(reinterpret_cast<const uint8_t*>(keys.data()), static_cast<int>(keys.size()));
}

// Filled through RecordLog and kept at file scope, so it outlives a single test; SetUp empties it.
std::vector<std::string> logLines;
void RecordLog(const Str& text) { logLines.emplace_back(reinterpret_cast<const char*>(text.data()), text.size()); }

// Runs `step` and returns the exit code it ended the program with (-1: it
// did not end it).
template <typename Step>
int EndsWith(Step step) {
    // The end of the program arrives here as a ProgramEnd exception. Catching it lets a test check
    // the exit code and then go on to look at the log and the line.
    try {
        step();
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    }
    return -1;
}

class InputKeys : public CallerLineTest {
protected:
    InputKeys() { logWriter = RecordLog; }

    void SetUp() override {
        // Emptied before the base class sets up, so a line logged while the session opens would
        // still show up in the tests that compare the whole log.
        logLines.clear();
        CallerLineTest::SetUp();
        // Without a carrier the input code may end the program instead of reading keys. A fatal
        // failure in SetUp keeps the test body from running at all.
        ASSERT_TRUE(CarrierPresent());
    }
    void TearDown() override {
        CallerLineTest::TearDown();
        // Put back on for the next test, since a full caller buffer is a state in which waiting
        // bytes must not wake the door.
        PortSetReadWanted(true);
    }

    void Caller(const std::string& bytes) { WriteAll(line.peer, bytes); }

    // Polls until neither source has anything left to read and the caller's
    // last sequence is complete or timed out (the clock moves on in the
    // waits of a door waiting for keys), then takes every key the buffers
    // hold.
    std::string TakeAll() {
        for (int i = 0; i < 4096; ++i) {
            bool open = input.callerKeys.state != CallerKeyState::Ground;
            if (!ByteAvailable() && !ConsoleKeyAvailable() && !open) break;
            PollInput();
            if (open && !ByteAvailable()) WaitForNextDue();
        }
        std::string keys;
        while (!door.localKeyBuffer.empty() || !door.remoteKeyBuffer.empty())
            keys += static_cast<char>(GetKey());
        return keys;
    }
};

TEST_F(InputKeys, CallerBytesAndSequencesTranslate) {
    for (const auto& row : CallerTranslations()) {
        Caller(row.sent);
        EXPECT_EQ(TakeAll(), row.keys) << row.name;
        EXPECT_FALSE(door.lastKeyLocal) << row.name;
    }
}

TEST_F(InputKeys, SequencesSplitAcrossReadsGiveTheSameKeys) {
    // The line delivers a sequence in two pieces, a poll between them and
    // no time passing: the keys are those of the whole. The byte after a
    // NUL is the exception by rule (it is only polled for, never waited on).
    for (const auto& row : CallerTranslations()) {
        for (size_t split = 1; split < row.sent.size(); ++split) {
            if (row.sent[split - 1] == '\0') continue;
            Caller(row.sent.substr(0, split));
            while (ByteAvailable()) PollInput();
            Caller(row.sent.substr(split));
            EXPECT_EQ(TakeAll(), row.keys) << row.name << ", split after " << split;
        }
    }
}

// DEL gives a backspace or the Delete pair 0, 83, depending on the terminal type the telnet client
// reports. Letter case does not matter and longer names such as xterm-256color count too, but the
// cut-off "xter" does not. With no type reported, DEL stays Delete.
TEST_F(InputKeys, DelIsBackspaceWhereTheTerminalTypeSaysSo) {
    struct Case {
        const char* type;  // nullptr: the client tells none
        bool backspace;
    } cases[] = {
        {"xterm", true}, {"XTERM-256COLOR", true}, {"vt100", true}, {"VT220", true}, {"linux", true},
        {"screen", true}, {"SCREEN.XTERM-256COLOR", true}, {"tmux-256color", true}, {"putty", true},
        {"rxvt-unicode-256color", true}, {"ansi", false}, {"ansi-bbs", false}, {"syncterm", false},
        {"vt52", false}, {"xter", false}, {"dumb", false}, {nullptr, false},
    };
    for (const Case& c : cases) {
        SocketPair telnet;
        // The variable has to be set before the port is reset and opened again, so that the
        // session opens on this case's own socket pair and not on the line of the fixture.
        ScopedEnv env("TOLK_COM1", ("telnet:fd:" + std::to_string(telnet.door)).c_str());
        HostPortReset();
        OpenSessionPort();
        std::string client;
        // This is the telnet subnegotiation for the terminal type: IAC SB, option 24, IS, the
        // name, IAC SE. The IS byte is 0 and is added as a single character, because a NUL inside
        // the literal would end it there.
        if (c.type) client = std::string("\xFF\xFA\x18") + '\0' + c.type + "\xFF\xF0";
        WriteAll(telnet.peer, client + "\x7F");
        // The negotiation and the DEL may take several polls. The loop stops at the first key, or
        // after 100 polls if none comes.
        for (int i = 0; i < 100 && door.remoteKeyBuffer.empty(); ++i) PollInput();
        std::string keys;
        while (!door.remoteKeyBuffer.empty()) keys += static_cast<char>(GetKey());
        EXPECT_EQ(keys, c.backspace ? "\b" : Bytes({0, 83})) << (c.type ? c.type : "(none)");
        // Closes the port while the socket pair it runs on still exists; the pair goes away at the
        // end of this round.
        HostPortReset();
    }
}

TEST_F(InputKeys, CallerKeysNeverChangeTheStatusPageOrStartHotkeys) {
    // Hot key handlers are lambdas without captures, so what they count must be static. It is set
    // to 0 by hand because a static keeps its value if the test runs again in the same process.
    static int calls;
    calls = 0;
    door.hotkeys[35] = [] { ++calls; };
    // The same two pairs typed on the local keyboard would show status page 1 and run the handler
    // for scan code 35. From the caller they are just four keys for the door.
    Caller(Bytes({0, 59, 0, 35}));
    EXPECT_EQ(TakeAll(), Bytes({0, 59, 0, 35}));
    EXPECT_EQ(door.exitInfo.statusLinePage(), 10);
    EXPECT_EQ(calls, 0);
}

TEST_F(InputKeys, LoneEscArrivesAfterAboutATenthOfASecond) {
    Caller("\x1b");
    int64_t before = NowMicros();
    EXPECT_EQ(GetKey(), 27);
    int64_t waited = NowMicros() - before;
    EXPECT_GE(waited, 100000);
    EXPECT_LT(waited, 150000);
}

TEST_F(InputKeys, PollsNeverWaitInTheMiddleOfACallersSequence) {
    // The poll returns at once; the sequence's time-out is the wait's.
    Caller("\x1b[");
    int64_t before = NowMicros();
    EXPECT_FALSE(PollInput());
    EXPECT_EQ(NowMicros(), before);
    // Local keys go on arriving while the caller's sequence is open.
    Press("k");
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ(NowMicros(), before);
    // The rest of the sequence, when it comes, completes it.
    Caller("A");
    EXPECT_EQ(TakeAll(), Bytes({0, 72}));
}

TEST_F(InputKeys, ASequenceLookedAtLateIsStillOneKey) {
    // A slow line hands over ESC alone and the rest a moment later, while
    // the door is busy elsewhere and looks again only after the time-out:
    // what came meanwhile is the rest of the sequence, not keys of its own.
    struct Case {
        const char* first;
        const char* rest;
        std::string keys;
    } cases[] = {
        {"\x1b", "[A", Bytes({0, 72})},
        {"\x1b", "OP", Bytes({0, 59})},
        {"\x1b[", "1;5C", Bytes({0, 116})},
        {"\x1bO", "H", Bytes({0, 71})},
    };
    for (const Case& c : cases) {
        Caller(c.first);
        while (ByteAvailable()) PollInput();
        Caller(c.rest);
        AdvanceVirtualClock(5000000);
        EXPECT_EQ(TakeAll(), c.keys) << c.first + 1 << c.rest;
    }
    // Looked at late with nothing more come, ESC is ESC as ever.
    Caller("\x1b");
    while (ByteAvailable()) PollInput();
    AdvanceVirtualClock(5000000);
    EXPECT_TRUE(PollInput());
    EXPECT_EQ(GetKey(), 27);
}

TEST_F(InputKeys, EscWithItsNextByteAlreadyThereTakesNoWait) {
    // The byte after ESC that is already there is taken without any wait.
    Caller("\x1bq");
    int64_t before = NowMicros();
    EXPECT_EQ(TakeAll(), "\x1bq");
    // Exact equality works because the virtual clock moves only when something waits.
    EXPECT_EQ(NowMicros(), before);
}

TEST_F(InputKeys, EscBracketWithoutThirdByteGivesUpAfterSeconds) {
    Caller("\x1b[");
    int64_t before = NowMicros();
    EXPECT_EQ(GetKey(), 27);
    EXPECT_EQ(GetKey(), '[');
    EXPECT_GE(NowMicros() - before, 1000000);
    EXPECT_LE(NowMicros() - before, 10000000);
}

TEST_F(InputKeys, EscBracketThenHangUpEndsTheDoorAtOnce) {
    Caller("\x1b[");
    line.ClosePeer();
    int64_t before = NowMicros();
    EXPECT_EQ(EndsWith([] { GetKey(); }), 0);
    EXPECT_LT(NowMicros() - before, 1000000);
    EXPECT_EQ(logLines, (std::vector<std::string>{"Carrier lost."}));
}

TEST_F(InputKeys, NulWithoutFollowerIsDropped) {
    Caller(Bytes({0}));
    // No second half follows, so the poll reports no key. The x sent later must arrive as itself
    // and not as the scan code of the dropped NUL.
    EXPECT_FALSE(PollInput());
    EXPECT_TRUE(door.remoteKeyBuffer.empty());
    Caller("x");
    EXPECT_EQ(TakeAll(), "x");
}

TEST_F(InputKeys, CallersPairIsNeverSplitByALocalKey) {
    Caller(Bytes({0, 72}));
    ASSERT_TRUE(PollInput());
    // This takes only the first half of the pair. Local keys normally go first, but here the k
    // must wait until 72 is out, or the door would read 0, k as an extended key.
    EXPECT_EQ(GetKey(), 0);
    Press("k");
    EXPECT_EQ(GetKey(), 72);
    EXPECT_FALSE(door.lastKeyLocal);
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_TRUE(door.lastKeyLocal);
}

TEST_F(InputKeys, LocalKeysComeBeforeTheCallers) {
    Caller("ab");
    PollInput();
    PollInput();
    // Pressed after the caller's keys are already buffered, and with no poll in between: GetKey
    // has to look at the keyboard itself before it picks a key.
    Press("k");
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_TRUE(door.lastKeyLocal);
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_EQ(GetKey(), 'b');
}

TEST_F(InputKeys, LocalExtendedKeyWithoutHandlerIsQueued) {
    Press(Bytes({0, 72, 0, 35, 'z'}));
    EXPECT_EQ(TakeAll(), Bytes({0, 72, 0, 35, 'z'}));
    EXPECT_TRUE(door.lastKeyLocal);
}

// While a handler runs, hot keys are off and the stop keys are empty; both get their old values
// back afterwards. The handler presses its own key again, and instead of starting a second run it
// reads that key as the pair 0, 35.
TEST_F(InputKeys, HotkeyHandlerRunsWithHotkeysOffAndNoStopKeys) {
    static int calls;
    static std::string seen;
    static bool enabledInside;
    static Str stopInside;
    calls = 0;
    seen.clear();
    door.stopKeys = "sS";
    door.hotkeys[35] = [] {
        ++calls;
        enabledInside = door.hotkeysEnabled;
        stopInside = door.stopKeys;
        // The sysop presses the same hot key while the handler reads keys.
        Press(Bytes({0, 35}));
        seen += static_cast<char>(GetKey());
        seen += static_cast<char>(GetKey());
    };
    Press(Bytes({0, 35}));
    // A hot key is used up by its handler, so the poll has no key to report.
    EXPECT_FALSE(PollInput());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, Bytes({0, 35}));
    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(stopInside.empty());
    EXPECT_EQ(door.stopKeys, Str("sS"));
    EXPECT_TRUE(door.hotkeysEnabled);
    EXPECT_TRUE(door.localKeyBuffer.empty());
}

TEST_F(InputKeys, DisabledHotkeysArriveAsKeyPairs) {
    static int calls;
    calls = 0;
    door.hotkeys[46] = [] { ++calls; };
    door.hotkeysEnabled = false;
    Press(Bytes({0, 46}));
    EXPECT_EQ(TakeAll(), Bytes({0, 46}));
    EXPECT_EQ(calls, 0);
}

TEST_F(InputKeys, ScanCodesBeyondTheTableAreQueued) {
    // The code 200 must not be used as an index into door.hotkeys.
    Press(Bytes({0, 200}));
    EXPECT_EQ(TakeAll(), Bytes({0, 200}));
}

// One press of a function key: scan codes 59 to 68 select pages 1 to 10, so the page is the scan
// code minus 58. `queued` is what the door gets to read, which is nothing in each of these cases.
struct FunctionKey {
    int scan;
    bool withHandler;
    int page;
    bool handlerRuns;
    std::string queued;
};

// A page key wins over a handler set for the same scan code, as the rows for 59, 65 and 68 show.
// The exceptions are 66 and 67, where the page changes and the handler runs too.
TEST_F(InputKeys, FunctionKeysChangeStatusPages) {
    static int calls;
    const std::vector<FunctionKey> table = {
        {59, false, 1, false, ""},  {59, true, 1, false, ""},  {63, false, 5, false, ""},
        {65, true, 7, false, ""},   {66, false, 8, false, ""}, {66, true, 8, true, ""},
        {67, false, 9, false, ""},  {67, true, 9, true, ""},   {68, true, 10, false, ""},
    };
    for (const auto& row : table) {
        calls = 0;
        // Starts on a page other than the expected one, since a key that did nothing would
        // otherwise pass.
        door.exitInfo.statusLinePage() = row.page == 10 ? 1 : 10;
        // The unary plus turns the lambda into a plain function pointer; without it the two
        // branches would have no common type.
        door.hotkeys[row.scan] = row.withHandler ? +[] { ++calls; } : nullptr;
        Press(Bytes({0, row.scan}));
        EXPECT_EQ(TakeAll(), row.queued) << row.scan;
        EXPECT_EQ(door.exitInfo.statusLinePage(), row.page) << row.scan;
        EXPECT_EQ(calls, row.handlerRuns ? 1 : 0) << row.scan;
        door.hotkeys[row.scan] = nullptr;
    }
}

TEST_F(InputKeys, FunctionKeyRedrawsThePageAlreadyShown) {
    Press(Bytes({0, 63}));
    TakeAll();
    ASSERT_EQ(door.exitInfo.statusLinePage(), 5);
    // Something scribbled over the status line is drawn over again.
    const uint8_t drawn = screenBuffer[23 * 160];
    // Flipping one bit gives a value that surely differs from the drawn one. The cell is row 24,
    // column 1: 23 rows of 80 cells, each a character byte and an attribute byte.
    screenBuffer[23 * 160] = static_cast<uint8_t>(drawn ^ 0x20);
    Press(Bytes({0, 63}));
    TakeAll();
    EXPECT_EQ(screenBuffer[23 * 160], drawn);
    EXPECT_EQ(door.exitInfo.statusLinePage(), 5);
}

TEST_F(InputKeys, FullCallerBufferStopsReadingWithoutSpinning) {
    // 250 keys is the size at which reading from the caller stops. The x must then stay in the
    // port, neither lost nor added as key 251.
    door.remoteKeyBuffer = Str(std::string(250, 'q'));
    Caller("x");
    PollInput();
    EXPECT_EQ(door.remoteKeyBuffer.size(), 250u);
    EXPECT_TRUE(ByteAvailable());
    // The waiting byte must not wake a wait while there is no room for it.
    EXPECT_FALSE(WaitForEvents(20000));
    // Taking one key makes room for one more, so the x ends up last, at index 249.
    GetKey();
    PollInput();
    EXPECT_EQ(door.remoteKeyBuffer.size(), 250u);
    EXPECT_EQ(door.remoteKeyBuffer[249], 'x');
}

TEST_F(InputKeys, FullLocalBufferLeavesKeysInTheKeyboard) {
    door.localKeyBuffer = Str(std::string(250, 'q'));
    Press("k");
    PollInput();
    EXPECT_EQ(door.localKeyBuffer.size(), 250u);
    // The key is left where it was, so it is delayed but not lost.
    EXPECT_TRUE(ConsoleKeyAvailable());
    GetKey();
    PollInput();
    EXPECT_FALSE(ConsoleKeyAvailable());
    EXPECT_EQ(door.localKeyBuffer[249], 'k');
}

TEST_F(InputKeys, FlushInputDiscardsEverythingWaiting) {
    Caller("abc");
    Press("xyz");
    // Four places must end up empty: the two key buffers, the keyboard and the port.
    FlushInput();
    EXPECT_TRUE(door.localKeyBuffer.empty());
    EXPECT_TRUE(door.remoteKeyBuffer.empty());
    EXPECT_FALSE(ConsoleKeyAvailable());
    EXPECT_FALSE(ByteAvailable());
}

TEST_F(InputKeys, FlushInputDiscardsAKeyStillBeingSent) {
    // A lone ESC and a sequence broken off: neither comes back after the
    // flush, nor does the half of a sequence the flush saw begin.
    for (const char* sent : {"\x1b", "\x1b[", "\x1bO", "\x1b[1;5"}) {
        Caller(sent);
        FlushInput();
        Caller("k");
        EXPECT_EQ(TakeAll(), "k") << sent;
    }
}

// A caller who keeps a sequence open: before each wait a second passes and
// one more parameter byte comes, up to `dripsLeft` of them.
int dripPeer = -1;
int dripsLeft = 0;
void DripBeforeWait() {
    if (dripsLeft <= 0) return;
    --dripsLeft;
    AdvanceVirtualClock(1000000);
    WriteAll(dripPeer, "1");
}

TEST_F(InputKeys, FlushInputIsNotHeldByASequenceThatNeverEnds) {
    AddBeforeWaitHook(DripBeforeWait);
    dripPeer = line.peer;
    dripsLeft = 200;
    Caller("\x1b[");
    int64_t before = NowMicros();
    FlushInput();
    int64_t took = NowMicros() - before;
    int dripped = 200 - dripsLeft;
    dripsLeft = 0;
    EXPECT_LE(took, 10000000);
    EXPECT_LT(dripped, 20);
    // The flush threw away what the caller was sending; what comes after it
    // is keys again.
    while (ByteAvailable()) PollInput();
    AdvanceVirtualClock(5000000);
    door.remoteKeyBuffer.Clear();
    Caller("k");
    EXPECT_EQ(TakeAll(), "k");
}

TEST_F(InputKeys, GetKeyFromSkipsOtherKeysAndCountsExtendedAsZero) {
    Press(Bytes({'q', 0, 72, 'Y'}));
    EXPECT_EQ(GetKeyFrom("yY"), 'Y');
    Press(Bytes({'q', 0, 72, 'Y'}));
    // The length is given because the leading NUL would end a plain string. With 0 among the
    // wanted keys, the pair 0, 72 counts as a match and its second half is thrown away, so the
    // next key is Y and not 72.
    EXPECT_EQ(GetKeyFrom(Str(reinterpret_cast<const uint8_t*>("\0Y"), 2)), 0);
    EXPECT_EQ(GetKey(), 'Y');
}

TEST_F(InputKeys, BeforeTheSessionOpensOnlyTheKeyboardCounts) {
    door.sessionOpen = false;
    Caller("r");
    Press("k");
    EXPECT_TRUE(PollInput());
    EXPECT_EQ(GetKey(), 'k');
    // The caller's byte is still waiting in the port, so it can be read once the session is open.
    EXPECT_TRUE(ByteAvailable());
    EXPECT_TRUE(door.remoteKeyBuffer.empty());
}

TEST_F(InputKeys, LocalModeNeverReadsThePort) {
    door.localMode = false;
    Caller("r");
    door.localMode = true;
    EXPECT_FALSE(PollInput());
    door.localMode = false;
    // The byte sent earlier was only left alone in local mode, not discarded.
    EXPECT_EQ(TakeAll(), "r");
}

// --- Inactivity ---------------------------------------------------------

std::vector<int> idleCalls;
// The return value decides whether the caller is cut off; false lets the door go on.
bool RecordIdle(int minutes) {
    idleCalls.push_back(minutes);
    return false;
}

// The idle hook records its calls, none so far.
void RecordIdleCalls() {
    idleCalls.clear();
    door.onIdle = RecordIdle;
}

// What the idle hook has heard of after a poll at `ticks` idle ticks.
const std::vector<int>& IdleCallsAfterAPollAt(uint16_t ticks) {
    door.idleTicks = ticks;
    PollInput();
    return idleCalls;
}

TEST_F(InputKeys, IdleHookIsCalledOncePerIdleMinute) {
    RecordIdleCalls();
    // Steady polling while the supervision counts idle ticks up.
    for (uint16_t t = 0; t <= 4400; t += 1) {
        door.idleTicks = t;
        PollInput();
    }
    EXPECT_EQ(idleCalls, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(door.idleMark, 4372);
}

TEST_F(InputKeys, SparsePollsKeepTheIdleMinutesOfSteadyPolling) {
    // An idle door polls only when something is due (a minute's charge, the
    // warning): the hook still hears of each idle minute at the count a poll
    // on every tick would have found, neither later nor earlier.
    RecordIdleCalls();
    struct Poll {
        uint16_t idleTicks;
        std::vector<int> calls;  // all calls so far
        uint16_t mark;
    };
    const std::vector<Poll> polls = {
        {1092, {}, 0},
        {1500, {1}, 1093},           // late for the first minute
        {2184, {1}, 1093},           // a charge just before the second
        {2186, {1, 2}, 2186},
        {3276, {1, 2}, 2186},
        {5465, {1, 2, 5}, 5465},     // three minutes without a poll: one call
        {5465 + 1093, {1, 2, 5, 6}, 6558},
    };
    for (const Poll& p : polls) {
        EXPECT_EQ(IdleCallsAfterAPollAt(p.idleTicks), p.calls) << p.idleTicks;
        EXPECT_EQ(door.idleMark, p.mark) << p.idleTicks;
    }
}

TEST_F(InputKeys, AnyKeyRestartsTheIdleCount) {
    RecordIdleCalls();
    door.idleTicks = 1000;
    door.idleMark = 0;
    Caller("k");
    PollInput();
    EXPECT_EQ(door.idleTicks, 0);
    EXPECT_EQ(door.idleMark, 0);
    GetKey();
    EXPECT_TRUE(IdleCallsAfterAPollAt(1092).empty());
    EXPECT_EQ(IdleCallsAfterAPollAt(1093), (std::vector<int>{1}));
}

TEST_F(InputKeys, IdleHookSayingSoDisconnectsAndEnds) {
    door.onIdle = [](int minutes) { return minutes == 4; };
    // 3279 ticks are 3 * 1093, so the hook is asked about minute 3 and declines. At 4372 it is
    // asked about minute 4, and the true it returns ends the session with exit code 0.
    door.idleTicks = 3279;
    EXPECT_FALSE(PollInput());
    EXPECT_TRUE(logLines.empty());
    door.idleTicks = 4372;
    EXPECT_EQ(EndsWith([] { PollInput(); }), 0);
    EXPECT_EQ(logLines, (std::vector<std::string>{"Keyboard inactivity timeout. User disconnected."}));
    // DTR lowered: the caller's connection is shut down.
    EXPECT_TRUE(SeesEof(line.peer, 2000));
}

std::vector<std::pair<int, int64_t>> idleTimes;
// Notes the time of each call and leaves the decision to the default handler, so the tests check
// its real behaviour.
bool TimedDefaultIdle(int minutes) {
    idleTimes.emplace_back(minutes, NowMicros());
    return DefaultInactivityHandler(minutes);
}

TEST_F(InputKeys, IdleCallerIsWarnedAfterThreeMinutesAndCutOffAfterFour) {
    // The door output reaches the caller and the local screen.
    SendStandardOutputTo(DoorDeviceTransfer);
    idleTimes.clear();
    door.onIdle = TimedDefaultIdle;
    int64_t start = NowMicros();
    EXPECT_EQ(EndsWith([] { GetKey(); }), 0);

    ASSERT_EQ(idleTimes.size(), 4u);
    const double minute = 1092 * 65536.0 / 1193182 * 1e6;
    for (int m = 1; m <= 4; ++m) {
        EXPECT_EQ(idleTimes[m - 1].first, m);
        double at = static_cast<double>(idleTimes[m - 1].second - start);
        EXPECT_GT(at, m * minute) << m;
        EXPECT_LT(at, m * minute + 2e6) << m;
    }
    EXPECT_EQ(logLines, (std::vector<std::string>{"Keyboard inactivity timeout. User disconnected."}));
    std::string seen;
    for (std::string piece = ReadSome(line.peer, 2000); !piece.empty(); piece = ReadSome(line.peer, 2000))
        seen += piece;
    const std::string warning = "You are about to be disconnected for inactivity!\a\r\n";
    const std::string cutOff = "* User Inactivity Timeout, Disconnecting *\a\r\n";
    size_t w = seen.find(warning);
    EXPECT_NE(w, std::string::npos) << seen;
    EXPECT_NE(seen.find(cutOff, w == std::string::npos ? 0 : w), std::string::npos) << seen;
}

TEST_F(InputKeys, KeysBeforeFourMinutesKeepTheCallerOn) {
    idleTimes.clear();
    door.onIdle = TimedDefaultIdle;
    SendStandardOutputTo(DoorDeviceTransfer);
    // 3.5 idle minutes, a key, then 3.5 more: warned twice, never cut off.
    DoorDelay(60000);
    DoorDelay(60000);
    DoorDelay(60000);
    DoorDelay(30000);
    Caller("k");
    EXPECT_EQ(GetKey(), 'k');
    for (int i = 0; i < 3; ++i) DoorDelay(60000);
    DoorDelay(30000);
    std::vector<int> minutes;
    for (const auto& call : idleTimes) minutes.push_back(call.first);
    EXPECT_EQ(minutes, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_TRUE(logLines.empty());
}

TEST_F(InputKeys, IdleMinutesUseSixteenBitDifference) {
    RecordIdleCalls();
    door.idleMark = 65000;
    EXPECT_TRUE(IdleCallsAfterAPollAt(500).empty());  // 1036 ticks later, across the wrap
    EXPECT_EQ(IdleCallsAfterAPollAt(600), (std::vector<int>{0}));
}

// --- DoorDelay ----------------------------------------------------------

TEST_F(InputKeys, ShortDelaysReturnAtOnceWithoutPolling) {
    for (uint16_t ms = 0; ms <= 27; ++ms) {
        Press("k");
        int64_t before = NowMicros();
        DoorDelay(ms);
        EXPECT_EQ(NowMicros(), before) << ms;
        // The key is still in the keyboard, which shows that no poll took place.
        EXPECT_TRUE(door.localKeyBuffer.empty()) << ms;
        DrainConsole();
    }
}

TEST_F(InputKeys, DelaysWaitWholeTicksAndKeepPolling) {
    // A delay is rounded to the nearest tick of about 54.9 ms. The steps lie at half ticks: 27.5
    // ms separates 0 from 1 and 82.4 ms separates 1 from 2, while 1000 ms is 18.2 ticks and gives
    // 18.
    const std::vector<std::pair<uint16_t, uint32_t>> table = {{28, 1}, {82, 1}, {83, 2}, {1000, 18}};
    for (const auto& [ms, ticks] : table) {
        Press("k");
        uint32_t before = BiosTicks();
        DoorDelay(ms);
        EXPECT_EQ(BiosTicks() - before, ticks) << ms;
        EXPECT_EQ(door.localKeyBuffer, Str("k")) << ms;
        door.localKeyBuffer.Clear();
    }
}

TEST_F(InputKeys, DelayAcrossMidnightEnds) {
    // 20 ms before midnight; the wait of about 2 s ends when the count restarts.
    UseVirtualClock(kNoon + 12LL * 3600 * 1000000 - 20000);
    // The count reaches about 1.57 million at midnight and then starts again from 0. The delay of
    // about 36 ticks would end beyond that top value, so a plain wait for the count to get there
    // would never finish.
    uint32_t before = BiosTicks();
    ASSERT_GT(before, 1500000u);
    DoorDelay(2000);
    EXPECT_LT(BiosTicks(), 5u);
}

TEST_F(InputKeys, DelayRunsHotkeys) {
    static int calls;
    calls = 0;
    door.hotkeys[35] = [] { ++calls; };
    Press(Bytes({0, 35}));
    // 110 ms is two ticks, long enough for the delay to poll the keyboard.
    DoorDelay(110);
    EXPECT_EQ(calls, 1);
}

// --- Bad input ----------------------------------------------------------

TEST_F(InputKeys, RandomFloodsNeverOverflowOrBlock) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    // Bytes biased toward the ones with rules (NUL, ESC, "[") among noise.
    const uint8_t special[] = {0, 27, '[', 'A', 'Z', 1, 3, 127};
    std::string sent;
    for (int round = 0; round < 40; ++round) {
        std::string chunk;
        for (int i = 0; i < 1000; ++i) {
            uint32_t r = random();
            // About one byte in three comes from the special list and the others are noise. The
            // choice and the value use different bits of the same random number.
            chunk += static_cast<char>(r % 3 == 0 ? special[(r >> 8) % sizeof special] : (r >> 16) & 0xFF);
        }
        Caller(chunk);
        for (int i = 0; i < 2000 && ByteAvailable(); ++i) {
            PollInput();
            // The limit is above 250 because one poll can add several keys: with 249 in the
            // buffer, a broken-off sequence handed over as three plain keys makes 252.
            ASSERT_LE(door.remoteKeyBuffer.size(), 252u);
            bool full = door.remoteKeyBuffer.size() >= 250;
            // A full buffer must lose a key here, or the next poll would read nothing and the loop
            // would get nowhere. Otherwise a key is taken only about one time in four, so the
            // buffer does fill up.
            if (!door.remoteKeyBuffer.empty() && (full || random() % 4 == 0)) GetKey();
        }
        while (!door.remoteKeyBuffer.empty()) GetKey();
    }
    // Whatever was cut short, the line goes on delivering keys.
    Caller("\x1b[Aok");
    EXPECT_EQ(TakeAll(), Bytes({0, 72, 'o', 'k'}));
}

TEST_F(InputKeys, UnreadFloodStaysWithTheDriverNotInMemory) {
    // The bytes come from a second thread, which works in real time, so a virtual clock could run
    // ahead of it.
    UseRealClock();
    std::string flood(50000, 'f');
    // The socket may not hold all 50000 bytes at once. The write would then block until the door
    // reads, so it needs a thread of its own.
    std::thread writer([&] { WriteAll(line.peer, flood); });
    size_t taken = 0;
    for (int i = 0; i < 1000000 && taken < flood.size(); ++i) {
        if (!PollInput()) WaitForEvents(10000);
        // Each f is a single key, so here the limit is exactly 250 and the rest of the flood has
        // to wait in the socket.
        ASSERT_LE(door.remoteKeyBuffer.size(), 250u);
        while (!door.remoteKeyBuffer.empty()) {
            ASSERT_EQ(GetKey(), 'f');
            ++taken;
        }
    }
    // The thread uses `flood` by reference and must be finished before the string goes out of
    // scope.
    writer.join();
    EXPECT_EQ(taken, flood.size());
}

}  // namespace
