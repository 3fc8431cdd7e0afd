// The clock: BIOS ticks and the date from the clock seam, and the waits on a
// virtual clock (instant) and on the real one (poll on descriptors).
#include <gtest/gtest.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "tests/support/local_time.h"

namespace {

constexpr int64_t kSecond = 1000000;

class ClockTest : public ::testing::Test {
protected:
    void TearDown() override { UseRealClock(); }
};

TEST_F(ClockTest, BiosTicksCountFromLocalMidnight) {
    const int64_t midnight = LocalMicros(2026, 12, 22, 0, 0, 0);
    struct Case {
        int64_t sinceMidnight;
        uint32_t ticks;
    };
    const std::vector<Case> cases = {
        {0, 0},
        {54924, 0},                       // just under one tick (65536/1193182 s)
        {54926, 1},
        {60 * kSecond, 1092},             // the door's minute of 1092 ticks
        {3600 * kSecond, 65543},          // 3600 * 1193182 / 65536 = 65543.0...
        {43200 * kSecond, 786521},        // noon
        {86399 * kSecond + 999999, 0x1800AF},  // the last tick of the day
    };
    for (const Case& c : cases) {
        UseVirtualClock(midnight + c.sinceMidnight);
        EXPECT_EQ(BiosTicks(), c.ticks) << c.sinceMidnight;
        // The exact rule: whole ticks at 1193182/65536 Hz.
        int64_t exact = c.sinceMidnight * 1193182 / (65536LL * kSecond);
        EXPECT_EQ(static_cast<int64_t>(BiosTicks()), exact < 0x1800B0 ? exact : 0x1800AF);
    }
    UseVirtualClock(midnight + 86400 * kSecond);  // the next midnight starts again
    EXPECT_EQ(BiosTicks(), 0u);
}

TEST_F(ClockTest, CurrentDateTimeFields) {
    struct Case {
        int y, mo, d, h, mi, s, us;
        int dow;
    };
    const std::vector<Case> cases = {
        {2026, 12, 22, 13, 45, 7, 891234, 2},  // a Tuesday
        {2000, 2, 29, 23, 59, 59, 999999, 2},  // leap day
        {1999, 12, 31, 0, 0, 0, 0, 5},
        {2024, 3, 3, 12, 0, 0, 5000, 0},       // a Sunday
        {1980, 1, 1, 6, 30, 15, 100000, 2},
    };
    for (const Case& c : cases) {
        UseVirtualClock(LocalMicros(c.y, c.mo, c.d, c.h, c.mi, c.s, c.us));
        DosDateTime dt = CurrentDateTime();
        EXPECT_EQ(dt.year, c.y);
        EXPECT_EQ(dt.month, c.mo);
        EXPECT_EQ(dt.day, c.d);
        EXPECT_EQ(dt.dayOfWeek, c.dow) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(dt.hour, c.h);
        EXPECT_EQ(dt.minute, c.mi);
        EXPECT_EQ(dt.second, c.s);
        EXPECT_EQ(dt.hundredths, c.us / 10000);
    }
}

TEST_F(ClockTest, RealClockIsLocalTime) {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    int64_t expect = (static_cast<int64_t>(now) + local.tm_gmtoff) * kSecond;
    int64_t got = NowMicros();
    EXPECT_LT(std::llabs(got - expect), 3 * kSecond);
    DosDateTime dt = CurrentDateTime();
    EXPECT_EQ(dt.year, local.tm_year + 1900);
    EXPECT_EQ(dt.dayOfWeek, local.tm_wday);
}

int hookRuns = 0;
void CountingHook() { ++hookRuns; }

TEST_F(ClockTest, VirtualWaitsPassTheirTimeAtOnce) {
    const int64_t start = LocalMicros(2026, 1, 5, 10, 0, 0);
    UseVirtualClock(start);
    AddBeforeWaitHook(CountingHook);
    hookRuns = 0;
    EXPECT_FALSE(WaitForEvents(5 * kSecond));
    EXPECT_EQ(NowMicros(), start + 5 * kSecond);
    EXPECT_EQ(hookRuns, 1);

    PlainDelay(1500);
    EXPECT_EQ(NowMicros(), start + 5 * kSecond + 1500000);

    AdvanceVirtualClock(250);
    EXPECT_EQ(NowMicros(), start + 5 * kSecond + 1500250);

    // A tick wait ends exactly where the count goes up by one.
    for (int i = 0; i < 40; ++i) {
        uint32_t before = BiosTicks();
        WaitUntilNextTick();
        EXPECT_EQ(BiosTicks(), before + 1);
        AdvanceVirtualClock(-1);  // ignored: the clock never runs back
        int64_t now = NowMicros();
        UseVirtualClock(now - 1);
        EXPECT_EQ(BiosTicks(), before) << "the wait went past the boundary";
        UseVirtualClock(now);
    }
}

TEST_F(ClockTest, AHookCanShortenTheNextWait) {
    const int64_t start = LocalMicros(2026, 1, 5, 10, 0, 0);
    UseVirtualClock(start);
    static bool limit;
    AddBeforeWaitHook([] {
        if (limit) LimitNextWait(30000);
    });
    limit = true;
    WaitForEvents(10 * kSecond);
    EXPECT_EQ(NowMicros(), start + 30000);
    limit = false;
    WaitForEvents(10 * kSecond);  // the limit held for one wait only
    EXPECT_EQ(NowMicros(), start + 30000 + 10 * kSecond);
}

int wantedCalls = 0;
bool wantReads = true;
bool Wanted() {
    ++wantedCalls;
    return wantReads;
}

TEST_F(ClockTest, ReadySourcesEndWaitsAndUnwantedOnesAreSkipped) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    AddWaitSource(WaitSource{p[0], POLLIN, Wanted});
    const int64_t start = LocalMicros(2026, 1, 5, 10, 0, 0);
    UseVirtualClock(start);

    wantReads = true;
    EXPECT_FALSE(WaitForEvents(kSecond));  // nothing written yet
    EXPECT_EQ(NowMicros(), start + kSecond);

    ASSERT_EQ(write(p[1], "x", 1), 1);
    EXPECT_TRUE(WaitForEvents(kSecond));
    EXPECT_EQ(NowMicros(), start + kSecond);  // no time passed

    wantReads = false;  // a full buffer: the source is not listened to
    EXPECT_FALSE(WaitForEvents(kSecond));
    EXPECT_EQ(NowMicros(), start + 2 * kSecond);

    // The real clock blocks in poll and returns as soon as the source is ready.
    UseRealClock();
    wantReads = true;
    wantedCalls = 0;
    EXPECT_TRUE(WaitForEvents(60 * kSecond));
    EXPECT_GT(wantedCalls, 0);
    char c;
    ASSERT_EQ(read(p[0], &c, 1), 1);
    EXPECT_FALSE(WaitForEvents(10000));  // 10 ms, nothing ready

    RemoveWaitSource(p[0]);
    ASSERT_EQ(write(p[1], "y", 1), 1);
    UseVirtualClock(start);
    EXPECT_FALSE(WaitForEvents(kSecond));  // removed: no longer watched
    close(p[0]);
    close(p[1]);
}

}  // namespace
