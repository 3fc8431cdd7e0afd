// The wait after a top-level display while the caller's line takes what the
// display left queued, with a caller who reads nothing: the supervision still
// acts in it (the time limit ends the door) and the caller's stop key ends
// it. The session runs in-process on the virtual clock.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>

#include "platform/clock.h"
#include "session/session.h"
#include "supervision/supervision.h"
#include "terminal/display.h"
#include "terminal/fossil.h"
#include "tests/supervision/time_session.h"

namespace {

constexpr int64_t kSecond = 1000000;

// What the before-wait hook does. A hook cannot be taken out again, so it
// stays registered and acts only while a test arms it.
struct DrainWatch {
    bool armed = false;
    int peer = -1;
    std::string typeInDisplay;  // the caller types this at the first wait inside the display
    int64_t hangUpAt = 0;       // the caller hangs up at the first wait after this time: no test waits for ever
} watch;

void WatchBeforeWait() {
    if (!watch.armed) return;
    if (!watch.typeInDisplay.empty() && display.displayActive) {
        WriteAll(watch.peer, watch.typeInDisplay);
        watch.typeInDisplay.clear();
    }
    if (watch.hangUpAt != 0 && NowMicros() >= watch.hangUpAt) {
        watch.hangUpAt = 0;
        shutdown(watch.peer, SHUT_RDWR);
    }
}

class DisplayDrain : public ::testing::Test {
protected:
    SessionNode node;
    SocketPair line;
    int64_t start = LocalMicros(2026, 5, 4, 21, 0, 0);

    void SetUp() override {
        std::string text;
        for (int i = 0; text.size() < 16 * 1024; ++i) text += "line " + std::to_string(i) + " of a long bulletin\r\n";
        WriteFileBytes(node.dir.File("NEWS.ASC"), text);
    }
    void TearDown() override { watch.armed = false; }

    // Fills the line, so that what the display writes stays queued, and
    // arms the hook.
    void StallTheLine() {
        WaitUntilSent();
        ASSERT_GT(FillSocket(line.door), 0u);
        AddBeforeWaitHook(WatchBeforeWait);
        watch.armed = true;
        watch.peer = line.peer;
        watch.hangUpAt = NowMicros() + 10 * 60 * kSecond;
    }
    Str News() const { return Str(node.dir.File("NEWS.ASC")); }
};

bool limitInDisplay = false;
int64_t limitReachedAt = 0;

TEST_F(DisplayDrain, TheTimeLimitEndsTheDoorWhileTheDisplayDrains) {
    node.caller.timeLeft = 1;
    limitInDisplay = false;
    limitReachedAt = 0;
    bool returned = false;
    int64_t waitFrom = 0;
    int code = RunSessionOn(node, line, start, [&] {
        door.onTimeLeft = [](int left) {
            if (left == 0) {
                limitReachedAt = NowMicros();
                limitInDisplay = display.displayActive && !(PortStatus() & kStatusOutputEmpty);
            }
            DefaultTimeWarning(left);
        };
        StallTheLine();
        waitFrom = NowMicros();
        ShowTextFile(News(), Str(), 0);
        returned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(limitInDisplay);
    // The minute ran out in the wait, not when the caller hung up.
    EXPECT_GT(limitReachedAt, waitFrom);
    EXPECT_LT(limitReachedAt - waitFrom, 61 * kSecond);
    EXPECT_EQ(node.ExitInfoAfter().timeLeft(), 0);
}

TEST_F(DisplayDrain, TheCallersStopKeyEndsTheWait) {
    node.caller.timeLeft = 30;
    uint8_t result = 0;
    bool queuedAfter = true;
    int64_t waited = -1;
    int code = RunSessionOn(node, line, start, [&] {
        StallTheLine();
        watch.typeInDisplay.assign(1, 's');  // not = "s": GCC 12 at -O3 warns of a false overlap there
        const int64_t from = NowMicros();
        result = ShowTextFile(News(), Str("sS"), 0);
        waited = NowMicros() - from;
        // What the caller did not take was thrown away with the stop.
        queuedAfter = !(PortStatus() & kStatusOutputEmpty);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(result, 's');
    EXPECT_FALSE(queuedAfter);
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 5 * kSecond);
    EXPECT_EQ(node.Log().find("Carrier lost."), std::string::npos) << node.Log();
}

}  // namespace
