// The caller's time through the clock seam: whole minutes charged as the
// ticks pass, the warnings at 3, 2 and 1 minutes, the limit message and the
// end at 0 with the exit information written back; midnight charging just
// the time that passed and a step of the wall clock charging nothing; a
// stopped clock that still counts idle time; and the sysop's time
// adjustments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "supervision/supervision.h"
#include "tests/supervision/time_session.h"
#include "text/text.h"

namespace {

constexpr int64_t kMinute = 1092;
constexpr int64_t kSecond = 1000000;

// Moves the virtual clock on to the first moment of monotonic tick `tick`,
// the count the caller's time is measured in.
void ClockToTick(uint64_t tick) {
    while (MonotonicTicks() < tick) {
        int64_t step = TicksAsMicros(static_cast<int64_t>(tick - MonotonicTicks())) / 2;
        AdvanceVirtualClock(step > 0 ? step : 1);
    }
}

std::vector<int> hookCalls;
void RecordingTimeWarning(int minutesLeft) {
    hookCalls.push_back(minutesLeft);
    DefaultTimeWarning(minutesLeft);
}

struct Charge {
    int64_t tick;      // ticks since the session's first clock reading
    uint16_t timeLeft;
};

class TimeCharging : public ::testing::Test {
protected:
    SessionNode node;
    SocketPair line;
    std::vector<Charge> charges;   // one entry per change of timeLeft
    bool stepsFinished = false;

    void SetUp() override { hookCalls.clear(); }
    std::string Received() { return ReadSome(line.peer, 200); }
};

TEST_F(TimeCharging, MinutesRunDownWithWarningsAndTheDoorEndsAtZero) {
    node.caller.timeLeft = 5;
    node.caller.minutesUsedToday = 20;
    int64_t start = LocalMicros(2026, 3, 10, 10, 0, 0);
    int code = RunSessionOn(node, line, start, [&] {
        door.onTimeLeft = RecordingTimeWarning;
        // Nobody types here: the inactivity rule would end the door after
        // four minutes, which is not what this test is about.
        door.onIdle = nullptr;
        uint64_t base = door.lastElapsedTick;
        uint16_t lastLeft = door.exitInfo.timeLeft();
        // Tick by tick, as a waiting door sees them, for a minute more than
        // the caller has.
        for (int64_t k = 1; k <= 6 * kMinute; ++k) {
            ClockToTick(base + k);
            SupervisionTick();
            if (door.exitInfo.timeLeft() != lastLeft) {
                lastLeft = door.exitInfo.timeLeft();
                charges.push_back({k, lastLeft});
            }
        }
        stepsFinished = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(stepsFinished) << "the door went on after the time was used up";

    // One minute every 1092 ticks; the last charge (to 0) ends the door inside
    // the step, so it is seen in the hook and in the file, not in `charges`.
    for (auto& c : charges) printf("charge k=%ld left=%d\n", (long)c.tick, c.timeLeft);
    for (int h : hookCalls) printf("hook %d\n", h);
    ASSERT_EQ(charges.size(), 4u);
    for (size_t i = 0; i < charges.size(); ++i) {
        EXPECT_EQ(charges[i].tick, static_cast<int64_t>(i + 1) * kMinute) << i;
        EXPECT_EQ(charges[i].timeLeft, 4 - i) << i;
    }
    EXPECT_EQ(hookCalls, (std::vector<int>{4, 3, 2, 1, 0}));

    std::string caller = Received();
    const std::string warnings =
        "WARNING -- Time remaining: 3 minutes!\a\r\n"
        "WARNING -- Time remaining: 2 minutes!\a";
    size_t at = caller.find(warnings);
    ASSERT_NE(at, std::string::npos) << caller;
    size_t one = caller.find("WARNING -- Time remaining: 1 minutes!\a", at);
    ASSERT_NE(one, std::string::npos) << caller;
    size_t limit = caller.find("Sorry, daily time limit exceeded -- call back tomorrow.\r\n", one);
    EXPECT_NE(limit, std::string::npos) << caller;
    EXPECT_EQ(caller.find("Time remaining: 4"), std::string::npos);
    EXPECT_EQ(caller.find("Time remaining: 0"), std::string::npos);

    ExitInfoRecord back = node.ExitInfoAfter();
    EXPECT_EQ(back.timeLeft(), 0);
    EXPECT_EQ(back.minutesUsedToday(), 25);
    EXPECT_NE(back.timeOfCreation().get(), CountedString<5>("77:77"));
}

// The BIOS count restarts at midnight, but the caller's time is the time
// that passed: a minute that runs over midnight is charged once, when it is
// full, and nothing more or less.
TEST_F(TimeCharging, AMinuteOverMidnightIsChargedWhenItIsFull) {
    node.caller.timeLeft = 2;
    int64_t start = LocalMicros(2026, 3, 10, 23, 59, 30);
    std::vector<Charge> seen;
    bool countRestarted = false;
    int64_t endedAfter = -1;
    int code = RunSessionOn(node, line, start, [&] {
        door.onIdle = nullptr;
        // Opening the session took a moment; begin again at 23:59:30 (a step
        // of the wall clock, which charges nothing).
        UseVirtualClock(start);
        SupervisionTick();
        uint64_t base = door.lastElapsedTick;
        uint32_t biosBefore = door.lastTick;
        uint16_t lastLeft = door.exitInfo.timeLeft();
        for (int64_t k = 1; k <= 3 * kMinute; ++k) {
            endedAfter = k;
            ClockToTick(base + k);
            SupervisionTick();
            if (door.lastTick < biosBefore) countRestarted = true;
            if (door.exitInfo.timeLeft() != lastLeft) {
                lastLeft = door.exitInfo.timeLeft();
                seen.push_back({k, lastLeft});
            }
        }
        endedAfter = -1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(countRestarted);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].tick, kMinute);
    EXPECT_EQ(seen[0].timeLeft, 1);
    EXPECT_EQ(endedAfter, 2 * kMinute);
    EXPECT_EQ(node.ExitInfoAfter().timeLeft(), 0);
    EXPECT_EQ(node.ExitInfoAfter().minutesUsedToday(), 2);
}

// A step of the wall clock (summer time, a clock set by hand or by NTP)
// is no time spent: nothing is charged and nothing counts as inactivity, in
// either direction; the time that passes afterwards is charged as usual.
TEST_F(TimeCharging, AStepOfTheWallClockChargesNothing) {
    const int64_t hour = 3600 * kSecond;
    for (int64_t step : {-hour, hour, 25 * hour, -10 * kSecond, 59 * kSecond}) {
        SessionNode n;
        SocketPair pair;
        n.caller.timeLeft = 30;
        int64_t start = LocalMicros(2026, 3, 10, 10, 0, 0);
        uint16_t minuteBefore = 0, minuteAfter = 0, idleBefore = 0, idleAfter = 0, leftAfter = 0, leftLater = 0;
        int code = RunSessionOn(n, pair, start, [&] {
            door.onIdle = nullptr;
            for (int s = 1; s <= 30; ++s) {
                AdvanceVirtualClock(kSecond);
                SupervisionTick();
            }
            minuteBefore = door.minuteTicks;
            idleBefore = door.idleTicks;
            UseVirtualClock(NowMicros() + step);
            SupervisionTick();
            minuteAfter = door.minuteTicks;
            idleAfter = door.idleTicks;
            leftAfter = door.exitInfo.timeLeft();
            for (int s = 1; s <= 31; ++s) {
                AdvanceVirtualClock(kSecond);
                SupervisionTick();
            }
            leftLater = door.exitInfo.timeLeft();
        });
        EXPECT_EQ(code, 0) << step;
        EXPECT_EQ(minuteAfter, minuteBefore) << step;
        EXPECT_EQ(idleAfter, idleBefore) << step;
        EXPECT_EQ(leftAfter, 30) << step;
        // 30 + 31 seconds of counted time make the first whole minute.
        EXPECT_EQ(leftLater, 29) << step;
    }
}

TEST_F(TimeCharging, StoppedClockKeepsTheTimeButCountsIdleTicks) {
    node.caller.timeLeft = 10;
    int64_t start = LocalMicros(2026, 3, 10, 15, 0, 0);
    uint16_t leftStopped = 0, leftRunning = 0;
    uint32_t idleGrowth = 0, ticksPassed = 0;
    int code = RunSessionOn(node, line, start, [&] {
        door.clockStopped = true;
        uint16_t idleBefore = door.idleTicks;
        uint32_t tickBefore = door.lastTick;
        for (int s = 1; s <= 5 * 60; ++s) {
            AdvanceVirtualClock(kSecond);
            SupervisionTick();
        }
        leftStopped = door.exitInfo.timeLeft();
        idleGrowth = static_cast<uint16_t>(door.idleTicks - idleBefore);
        ticksPassed = door.lastTick - tickBefore;
        door.clockStopped = false;
        for (int s = 1; s <= 61; ++s) {
            AdvanceVirtualClock(kSecond);
            SupervisionTick();
        }
        leftRunning = door.exitInfo.timeLeft();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(leftStopped, 10);
    EXPECT_GE(ticksPassed, 5 * kMinute);
    EXPECT_EQ(idleGrowth, ticksPassed);
    EXPECT_EQ(leftRunning, 9);
    EXPECT_EQ(node.ExitInfoAfter().timeLeft(), 9);
}

struct AdjustCase {
    uint16_t timeLeft;
    int16_t used;
    int minutes;
    uint16_t leftAfter;
    int16_t usedAfter;
};

TEST_F(TimeCharging, AdjustTimeMovesMinutesBetweenLeftAndUsed) {
    const std::vector<AdjustCase> table = {
        {10, 5, -3, 7, 8},
        {10, 0, 1, 11, -1},
        {1, 30, -1, 0, 31},   // reaching 0 this way does not end the door
        {20, 2, 0, 20, 2},
    };
    for (const auto& c : table) {
        SessionNode n;
        SocketPair pair;
        n.caller.timeLeft = c.timeLeft;
        n.caller.minutesUsedToday = c.used;
        bool continued = false;
        std::string timeField;
        int code = RunSessionOn(n, pair, LocalMicros(2026, 3, 10, 12, 0, 0), [&] {
            AdjustTime(c.minutes);
            continued = true;
            // The status page's time field follows at once.
            for (int column = 23; column <= 32; ++column)
                timeField += static_cast<char>(screenBuffer[(24 * 80 + column - 1) * 2]);
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(continued) << c.minutes;
        EXPECT_EQ(timeField, (std::to_string(c.leftAfter) + " mins    ").substr(0, 10)) << c.minutes;
        ExitInfoRecord back = n.ExitInfoAfter();
        EXPECT_EQ(back.timeLeft(), c.leftAfter) << c.minutes;
        EXPECT_EQ(back.minutesUsedToday(), c.usedAfter) << c.minutes;
    }
}

}  // namespace
