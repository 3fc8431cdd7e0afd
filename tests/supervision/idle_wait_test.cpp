// An idle door on the virtual clock: it sleeps until the next thing that is
// due (a minute's charge, page 4's clock, the inactivity warning and end, a
// delay's last tick) and wakes at once for what cannot wait (the caller's
// key or hang-up, SIGTERM, SIGHUP, even when they come just before the
// wait). Wake-ups are counted as blocking waits, never timed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "supervision/supervision.h"
#include "terminal/input.h"
#include "tests/supervision/time_session.h"
#include "tests/support/door_devices.h"

namespace {

constexpr int64_t kSecond = 1000000;
constexpr int64_t kMinuteMicros = 60 * kSecond;

// What the before-wait hook of these tests does. A hook cannot be taken out
// again, so it stays registered and acts only while a test arms it.
struct IdleWatch {
    bool armed = false;
    int64_t start = 0;         // virtual time the idle wait began
    uint64_t wakesAtStart = 0;
    int64_t typeAfter = -1;    // micros after start: the caller types "x" at the first wait after it
    int peer = -1;
    uint64_t wakesBeforeTyping = 0;
    int signalNow = 0;         // raised in the next hook run, just before the wait
    bool hangUpNow = false;    // the caller hangs up just before the next wait
} watch;

void WatchBeforeWait() {
    if (!watch.armed) return;
    if (watch.signalNow) {
        int sig = watch.signalNow;
        watch.signalNow = 0;
        kill(getpid(), sig);
    }
    if (watch.hangUpNow) {
        watch.hangUpNow = false;
        shutdown(watch.peer, SHUT_RDWR);
    }
    if (watch.typeAfter >= 0 && NowMicros() - watch.start >= watch.typeAfter) {
        watch.typeAfter = -1;
        watch.wakesBeforeTyping = BlockingWaits() - watch.wakesAtStart;
        WriteAll(watch.peer, "x");
    }
}

// Arms the hook for an idle wait beginning now.
void Arm(int peer) {
    AddBeforeWaitHook(WatchBeforeWait);
    watch = IdleWatch{};
    watch.armed = true;
    watch.peer = peer;
    watch.start = NowMicros();
    watch.wakesAtStart = BlockingWaits();
}

// Texts seen on the door output with the virtual time they were written.
struct Written {
    std::string text;
    int64_t at;
};
std::vector<Written> written;
DeviceRoutine doorTransfer = nullptr;
int RecordingTransfer(TextDevice& device) {
    written.push_back({std::string(reinterpret_cast<const char*>(device.buffer), device.count), NowMicros()});
    return doorTransfer(device);
}
int64_t WrittenAt(const std::string& text) {
    for (const Written& w : written)
        if (w.text.find(text) != std::string::npos) return w.at;
    return -1;
}

// GetKey in an idle door that something ends: `slept` is the virtual time
// it took (the end goes on to the session's exit handler).
void GetKeyUntilTheEnd(int64_t& slept) {
    int64_t before = NowMicros();
    try {
        GetKey();
    } catch (...) {
        slept = NowMicros() - before;
        throw;
    }
}

class IdleWait : public ::testing::Test {
protected:
    SessionNode node;
    SocketPair line;
    void TearDown() override { watch.armed = false; }
};

TEST_F(IdleWait, IdleDoorWithTheStatusLineOffWakesOnlyAFewTimesInTenSeconds) {
    node.caller.statusLinePage = 0;  // page 10: the status line is off
    uint8_t key = 0;
    int code = RunSessionOn(node, line, LocalMicros(2026, 5, 4, 9, 0, 0), [&] {
        Arm(line.peer);
        watch.typeAfter = 10 * kSecond;
        key = GetKey();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(key, 'x');
    // Nothing is due for most of a minute: a door polling every tick would
    // have woken 182 times.
    EXPECT_LE(watch.wakesBeforeTyping, 3u);
}

TEST_F(IdleWait, ACallersHalfSentKeyWakesTheIdleDoorOnceForItsTimeOut) {
    // The time-out of a sequence the caller broke off is one more thing
    // due, not a reason to look every tick (or every 55 ms, as a wait for
    // its next byte once did).
    node.caller.statusLinePage = 0;
    for (const char* sent : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO"}) {
        std::string keys;
        int code = RunSessionOn(node, line, LocalMicros(2026, 5, 4, 9, 0, 0), [&] {
            WriteAll(line.peer, sent);
            while (input.callerKeys.state == CallerKeyState::Ground) PollInput();
            Arm(line.peer);
            watch.typeAfter = 10 * kSecond;
            for (uint8_t key = 0; key != 'x';) keys += static_cast<char>(key = GetKey());
        });
        EXPECT_EQ(code, 0) << sent + 1;
        EXPECT_EQ(keys.back(), 'x') << sent + 1;
        EXPECT_LE(watch.wakesBeforeTyping, 3u) << sent + 1;
    }
}

struct PageCase {
    const char* name;
    uint8_t page;            // as the board records it (0: off)
    bool clockStopped;       // the sysop chatting: no minute is charged
    int minutes;             // idle virtual minutes watched
    unsigned mostWakes;      // wake-ups allowed in that time
    bool acrossMidnight = false;  // the minutes watched end after midnight
    friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

class IdlePages : public IdleWait, public ::testing::WithParamInterface<PageCase> {};

// Each minute's charge (and page 4's clock) needs one wake-up; nothing
// else does, and nothing that is due is missed.
TEST_P(IdlePages, WakesOnlyForWhatIsDueAndMissesNothing) {
    const PageCase& c = GetParam();
    node.caller.statusLinePage = c.page;
    node.caller.timeLeft = 30;
    uint16_t leftBefore = 0, leftAfter = 0;
    int64_t counted = 0;  // ticks the caller's clock counted while idle
    std::string clockShown, minuteNow, minuteBefore;
    int64_t start = c.acrossMidnight ? LocalMicros(2026, 5, 4, 23, 58, 20) : LocalMicros(2026, 5, 4, 9, 0, 20);
    int code = RunSessionOn(node, line, start, [&] {
        door.clockStopped = c.clockStopped;
        door.onIdle = nullptr;  // the inactivity rule is watched elsewhere
        leftBefore = door.exitInfo.timeLeft();
        counted = door.minuteTicks;
        uint64_t firstTick = door.lastElapsedTick;
        Arm(line.peer);
        watch.typeAfter = c.minutes * kMinuteMicros;
        GetKey();
        leftAfter = door.exitInfo.timeLeft();
        if (!c.clockStopped) counted += static_cast<int64_t>(door.lastElapsedTick - firstTick);
        for (int col = 67; col < 79; ++col) clockShown += static_cast<char>(screenBuffer[(23 * 80 + col) * 2]);
        DosDateTime now = CurrentDateTime();
        char text[2][16];
        snprintf(text[0], sizeof text[0], "[Time:%02d:%02d]", now.hour, now.minute);
        int earlier = now.hour * 60 + now.minute - 1;
        snprintf(text[1], sizeof text[1], "[Time:%02d:%02d]", earlier / 60, earlier % 60);
        minuteNow = text[0];
        minuteBefore = text[1];
    });
    EXPECT_EQ(code, 0);
    EXPECT_LE(watch.wakesBeforeTyping, c.mostWakes);
    // Every whole minute the caller's clock counted was charged.
    EXPECT_EQ(leftBefore - leftAfter, counted / 1092);
    if (!c.clockStopped) {
        EXPECT_GE(counted / 1092, c.minutes);
    }
    // Page 4's clock is drawn once more at most a minute after it was last
    // drawn, so it shows this minute or the one before.
    if (c.page == 4) {
        EXPECT_TRUE(clockShown == minuteNow || clockShown == minuteBefore) << clockShown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, IdlePages,
    ::testing::Values(PageCase{"StatusLineOff", 0, false, 3, 4},
                      PageCase{"CallerPage", 1, false, 3, 4},
                      PageCase{"ClockPage", 4, false, 3, 7},
                      PageCase{"ClockPageWithTheClockStopped", 4, true, 3, 4},
                      // The minute due just after midnight is waited for
                      // in one sleep to midnight and one after it, not by
                      // waking on every tick till then.
                      PageCase{"CallerPageAcrossMidnight", 1, false, 3, 5, true},
                      PageCase{"ClockPageAcrossMidnight", 4, false, 3, 8, true}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST_F(IdleWait, DefaultInactivityRuleWarnsAtThreeMinutesAndEndsAtFourWhileAsleep) {
    node.caller.statusLinePage = 0;
    written.clear();
    int64_t start = 0;
    uint16_t idleAtStart = 0;
    int code = RunSessionOn(node, line, LocalMicros(2026, 5, 4, 9, 0, 0), [&] {
        doorTransfer = devices.standardOutput.transfer;
        SendStandardOutputTo(RecordingTransfer);
        Arm(line.peer);
        start = NowMicros();
        // The idle count as a poll now would find it (idle time is counted
        // on the monotonic clock).
        idleAtStart = static_cast<uint16_t>(door.idleTicks + (MonotonicTicks() - door.lastElapsedTick));
        GetKey();
    });
    EXPECT_EQ(code, 0);
    const int64_t tick = TicksAsMicros(1);
    const int64_t warnedAt = WrittenAt("You are about to be disconnected for inactivity!");
    const int64_t cutAt = WrittenAt("* User Inactivity Timeout, Disconnecting *");
    ASSERT_GE(warnedAt, 0);
    ASSERT_GE(cutAt, 0);
    // As with a poll on every tick: 3 x 1093 and 4 x 1093 idle ticks.
    EXPECT_NEAR(static_cast<double>(warnedAt - start), static_cast<double>(TicksAsMicros(3279 - idleAtStart)),
                static_cast<double>(tick));
    EXPECT_NEAR(static_cast<double>(cutAt - start), static_cast<double>(TicksAsMicros(4372 - idleAtStart)),
                static_cast<double>(tick));
    EXPECT_NE(node.Log().find("Keyboard inactivity timeout. User disconnected."), std::string::npos);
    // Four charges, the warning and the end: no wake-up for the idle
    // minutes the default rule does nothing at.
    EXPECT_LE(BlockingWaits() - watch.wakesAtStart, 7u);
}

TEST_F(IdleWait, LongDelayEndsOnItsTickWithoutWakingEveryTick) {
    uint32_t target = 0, ended = 0;
    uint64_t wakes = 0;
    int code = RunSessionOn(node, line, LocalMicros(2026, 5, 4, 9, 0, 0), [&] {
        uint64_t before = BlockingWaits();
        target = BiosTicks() + (10000 + 27) / 55;
        DoorDelay(10000);
        ended = BiosTicks();
        wakes = BlockingWaits() - before;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ended, target);
    EXPECT_LE(wakes, 2u);
}

TEST_F(IdleWait, CallerHangingUpJustBeforeTheWaitEndsTheDoorAtOnce) {
    int64_t slept = -1;
    int code = RunSessionOn(node, line, LocalMicros(2026, 5, 4, 9, 0, 0), [&] {
        Arm(line.peer);
        watch.hangUpNow = true;
        GetKeyUntilTheEnd(slept);
    });
    EXPECT_EQ(code, 0);
    EXPECT_GE(slept, 0);
    EXPECT_LT(slept, TicksAsMicros(1));
    EXPECT_NE(node.Log().find("Carrier lost."), std::string::npos);
}

struct SignalCase {
    const char* name;
    int sig;
    const char* logged;  // a line the activity log must hold afterwards, or ""
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class IdleSignals : public IdleWait, public ::testing::WithParamInterface<SignalCase> {};

// A signal that lands between the last look and the poll still ends the
// wait at once: the handler's wake-up byte is waiting on the signal pipe.
// Run in a child process, since a hang-up signal is remembered for good.
TEST_P(IdleSignals, SignalJustBeforeTheWaitEndsTheDoorAtOnce) {
    const SignalCase& c = GetParam();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int64_t slept = -1;
        int code = RunSessionOn(node, line, LocalMicros(2026, 5, 4, 9, 0, 0), [&] {
            Arm(line.peer);
            watch.signalNow = c.sig;
            GetKeyUntilTheEnd(slept);
        });
        // 0: ended in order without the virtual clock moving on.
        _exit(code != 0 ? 10 + code : (slept < 0 || slept >= TicksAsMicros(1)) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    if (*c.logged) {
        EXPECT_NE(node.Log().find(c.logged), std::string::npos) << node.Log();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, IdleSignals,
                         ::testing::Values(SignalCase{"Termination", SIGTERM, ""},
                                           SignalCase{"HangUp", SIGHUP, "Carrier lost."}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
