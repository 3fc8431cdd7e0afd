// The live fields of the status line between full redraws: page 1's minutes
// and chat request, page 4's clock (about once a minute, and at once after
// midnight), each written alone without touching the rest of the rows, and
// nothing at all when nothing changed or another page is shown.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/screen.h"
#include "session/session.h"
#include "supervision/status_line.h"
#include "supervision/supervision.h"
#include "tests/supervision/time_session.h"
#include "tools/lib/boardfiles.h"

namespace {

constexpr uint8_t kStatusAttr = 0x30;   // black on cyan
constexpr uint8_t kChatAttr = 0x8F;     // bright white on black, blinking
constexpr int64_t kSecond = 1000000;

uint8_t& CharCell(int column, int row) { return screenBuffer[((row - 1) * 80 + column - 1) * 2]; }
uint8_t& AttrCell(int column, int row) { return screenBuffer[((row - 1) * 80 + column - 1) * 2 + 1]; }

void Scribble() {
    for (int row = 24; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            CharCell(column, row) = 'Z';
            AttrCell(column, row) = 0x02;
        }
}

// True when the status rows hold the scribble except for `text` at the
// 1-based column of the row, which must be in `attr`.
bool OnlyWritten(int row, int column, const std::string& text, uint8_t attr) {
    for (int r = 24; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            bool inside = r == row && c >= column && c < column + static_cast<int>(text.size());
            uint8_t ch = inside ? static_cast<uint8_t>(text[c - column]) : 'Z';
            uint8_t at = inside ? attr : 0x02;
            if (CharCell(c, r) != ch || AttrCell(c, r) != at) return false;
        }
    return true;
}

bool Untouched() { return OnlyWritten(24, 1, "", 0); }

class StatusLive : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolkit();
        ConfigRaValues config;
        config.statusForeground = 0;
        config.statusBackground = 3;
        config.windowForeground = 15;
        config.windowBackground = 0;
        door.boardConfig = BuildConfigRa(config);
        ExitInfoValues caller;
        caller.timeLeft = 42;
        door.exitInfo = BuildExitInfo(caller);
        door.exitInfo.statusLinePage() = 10;
        door.localMode = true;
        door.sessionOpen = true;
        UseVirtualClock(LocalMicros(2026, 7, 1, 14, 7, 30));
    }
    void TearDown() override {
        UseRealClock();
        ResetToolkit();

    }
    // Shows a page and lets one supervision step settle what it last drew.
    void ShowAndSettle(uint8_t page) {
        ShowStatusPage(page);
        SupervisionTick();
        SupervisionTick();
    }
};

TEST_F(StatusLive, PageOneRewritesOnlyTheMinutesAndTheChatMark) {
    ShowAndSettle(1);
    Scribble();
    AdvanceVirtualClock(20 * kSecond);
    SupervisionTick();
    EXPECT_TRUE(Untouched());

    // Minutes given by the sysop: the field alone, ten characters wide.
    door.exitInfo.timeLeft() = 40;
    SupervisionTick();
    EXPECT_TRUE(OnlyWritten(25, 23, "40 mins   ", kStatusAttr));

    Scribble();
    door.exitInfo.timeLeft() = 1234;
    SupervisionTick();
    EXPECT_TRUE(OnlyWritten(25, 23, "1234 mins ", kStatusAttr));

    // A chat request blinks at column 57 without the rest of the line.
    Scribble();
    door.exitInfo.wantsChat() = true;
    SupervisionTick();
    for (int c = 23; c < 33; ++c) {
        EXPECT_EQ(CharCell(c, 25), static_cast<uint8_t>("1234 mins "[c - 23]));
        EXPECT_EQ(AttrCell(c, 25), kStatusAttr);
    }
    for (int c = 57; c < 69; ++c) {
        EXPECT_EQ(CharCell(c, 25), static_cast<uint8_t>("[WANTS CHAT]"[c - 57]));
        EXPECT_EQ(AttrCell(c, 25), kChatAttr);
    }
    EXPECT_EQ(CharCell(56, 25), 'Z');
    EXPECT_EQ(CharCell(69, 25), 'Z');
    EXPECT_EQ(CharCell(1, 24), 'Z');

    Scribble();
    SupervisionTick();
    EXPECT_TRUE(Untouched());

    // A withdrawn request stops blinking at once: the field and blanks.
    door.exitInfo.wantsChat() = false;
    SupervisionTick();
    for (int c = 23; c < 33; ++c) EXPECT_EQ(CharCell(c, 25), static_cast<uint8_t>("1234 mins "[c - 23]));
    for (int c = 57; c < 69; ++c) {
        EXPECT_EQ(CharCell(c, 25), ' ');
        EXPECT_EQ(AttrCell(c, 25), kStatusAttr);
    }
    EXPECT_EQ(CharCell(56, 25), 'Z');
    EXPECT_EQ(CharCell(69, 25), 'Z');
}

// The two status rows, characters and attributes.
std::string StatusRows() {
    return std::string(reinterpret_cast<const char*>(&CharCell(1, 24)), 2 * 80 * 2);
}

TEST_F(StatusLive, LiveFieldsLeaveTheRowsAsAFullRedrawDrawsThem) {
    // Page 1's minutes and chat request and page 4's clock are drawn where
    // the page's own texts put them, in the same colours.
    struct Step {
        uint8_t page;
        int minutes;
        bool wantsChat;
        int64_t later;
    } steps[] = {
        {1, 7, false, 0},        {1, 12345, true, 0}, {1, 3, false, 0},
        {4, 42, false, 61 * kSecond}, {4, 42, false, 3600 * kSecond},
    };
    // No minute is charged (a charge redraws the whole page): the live
    // fields alone change.
    door.clockStopped = true;
    for (const Step& step : steps) {
        ShowAndSettle(step.page);
        door.exitInfo.timeLeft() = static_cast<uint16_t>(step.minutes);
        door.exitInfo.wantsChat() = step.wantsChat;
        AdvanceVirtualClock(step.later);
        SupervisionTick();
        std::string live = StatusRows();
        ShowStatusPage(static_cast<uint8_t>(step.page + 10));
        EXPECT_EQ(live, StatusRows()) << int(step.page) << " " << step.minutes;
    }
}

TEST_F(StatusLive, ABoardPageAboveTenStaysUndrawnAtEachMinute) {
    for (int page : {11, 20, 246, 247, 255}) {
        door.exitInfo.statusLinePage() = static_cast<uint8_t>(page);
        door.exitInfo.timeLeft() = 42;
        SupervisionTick();
        Scribble();
        door.minuteTicks = 1092;   // as the sysop's minute-off key leaves it
        SupervisionTick();
        EXPECT_EQ(door.exitInfo.timeLeft(), 41) << page;
        EXPECT_TRUE(Untouched()) << page;
        EXPECT_EQ(door.exitInfo.statusLinePage(), page);
    }
}

TEST_F(StatusLive, EachChargedMinuteRedrawsThePage) {
    ShowAndSettle(1);
    Scribble();
    // Minutes are measured on the monotonic clock's ticks.
    uint64_t base = door.lastElapsedTick;
    while (door.lastElapsedTick - base < 1091) {
        AdvanceVirtualClock(kSecond / 20);
        SupervisionTick();
    }
    EXPECT_TRUE(Untouched());
    while (door.exitInfo.timeLeft() == 42) {
        AdvanceVirtualClock(kSecond / 20);
        SupervisionTick();
    }
    EXPECT_EQ(door.lastElapsedTick - base, 1092u);
    std::string row;
    for (int c = 1; c <= 80; ++c) row += static_cast<char>(CharCell(c, 25));
    EXPECT_EQ(row.substr(0, 31), "Security: 100   Time: 41 mins  ");
    EXPECT_EQ(row.substr(69, 9), "[F9]=Help");
    EXPECT_EQ(AttrCell(1, 24), kStatusAttr);
}

TEST_F(StatusLive, PageFourClockAboutOnceAMinuteAndAtOnceAfterMidnight) {
    door.clockStopped = true;   // no charged minute redraws the whole page here
    ShowAndSettle(4);
    Scribble();
    // The clock was drawn at 14:07:30; a minute of ticks later it is again.
    int seconds = 0;
    while (Untouched() && seconds < 120) {
        AdvanceVirtualClock(kSecond);
        SupervisionTick();
        ++seconds;
    }
    EXPECT_GE(seconds, 60);
    EXPECT_LE(seconds, 61);
    EXPECT_TRUE(OnlyWritten(24, 68, "[Time:14:08]", kStatusAttr));

    // Late in the evening; then across midnight the clock shows at once.
    AdvanceVirtualClock(LocalMicros(2026, 7, 1, 23, 59, 50) - NowMicros());
    SupervisionTick();
    EXPECT_TRUE(OnlyWritten(24, 68, "[Time:23:59]", kStatusAttr));
    Scribble();
    AdvanceVirtualClock(5 * kSecond);
    SupervisionTick();
    EXPECT_TRUE(Untouched());
    AdvanceVirtualClock(6 * kSecond);
    SupervisionTick();
    EXPECT_TRUE(OnlyWritten(24, 68, "[Time:00:00]", kStatusAttr));
}

TEST_F(StatusLive, OtherPagesGetNoLiveFields) {
    door.clockStopped = true;   // no charged minute redraws the page here
    for (uint8_t page : {2, 3, 5, 6, 7, 8, 9, 10}) {
        ShowAndSettle(static_cast<uint8_t>(page + 10));
        Scribble();
        door.exitInfo.timeLeft() = static_cast<uint16_t>(door.exitInfo.timeLeft() + 1);
        door.exitInfo.wantsChat() = !door.exitInfo.wantsChat();
        AdvanceVirtualClock(2 * 60 * kSecond);
        SupervisionTick();
        EXPECT_TRUE(Untouched()) << int(page);
    }
}

}  // namespace
