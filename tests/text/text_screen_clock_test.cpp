// The helpers that touch the machine: the date and time texts (on the
// virtual clock), direct writes into the screen buffer, the module
// initialisation and the time-slice release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/screen.h"
#include "session/session.h"
#include "text/text.h"

namespace {

// Local microseconds since 1970-01-01 for a civil date and time.
int64_t LocalMicros(int y, int m, int d, int hh, int mm, int ss, int hundredths) {
    // Years are counted from March, which puts the leap day at the end of the year. January and
    // February therefore belong to the year before: January 1999 is counted in 1998.
    y -= m <= 2;
    // The calendar repeats every 400 years, or 146097 days. Division rounds toward zero, so 399 is
    // taken off a negative year to round down instead.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // The day within the year that starts in March, counted from 0: March 7 gives (153 * 0 + 2) /
    // 5 + 7 - 1 = 6.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from March 1 of year 0 to 1970-01-01. For 2026-03-07, era 5 and
    // day 9502 within it give 730485 + 9502 - 719468 = 20519.
    int64_t days = era * 146097 + doe - 719468;
    // The days are 64 bits wide, which keeps the whole product from overflowing an int.
    return ((days * 86400 + hh * 3600 + mm * 60 + ss) * 100 + hundredths) * 10000;
}

class TextClockTest : public ::testing::Test {
protected:
    // The clock is shared by the whole program, so a virtual one left in place would reach the
    // tests that run later.
    void TearDown() override { UseRealClock(); }
};

TEST_F(TextClockTest, DateIsMonthDayYearWithLeadingZeros) {
    // Only the last two digits of the year are shown: 2000 gives "00" and 2105 gives "05".
    struct Case { int y, m, d; const char* text; } cases[] = {
        {2026, 3, 7, "03-07-26"}, {2000, 12, 31, "12-31-00"}, {1999, 1, 1, "01-01-99"}, {2105, 10, 9, "10-09-05"},
    };
    for (const auto& c : cases) {
        UseVirtualClock(LocalMicros(c.y, c.m, c.d, 12, 0, 0, 0));
        EXPECT_EQ(DateText().str(), c.text);
    }
}

TEST_F(TextClockTest, TimeWithOptionalSecondsAndHundredths) {
    UseVirtualClock(LocalMicros(2026, 3, 7, 9, 5, 4, 7));
    EXPECT_EQ(TimeText(false, false).str(), "09:05");
    EXPECT_EQ(TimeText(true, false).str(), "09:05:04");
    EXPECT_EQ(TimeText(true, true).str(), "09:05:04.07");
    // The two flags are independent: without seconds, the hundredths follow the minutes directly.
    EXPECT_EQ(TimeText(false, true).str(), "09:05.07");
    UseVirtualClock(LocalMicros(2026, 3, 7, 23, 59, 59, 99));
    EXPECT_EQ(TimeText(true, true).str(), "23:59:59.99");
    UseVirtualClock(LocalMicros(2026, 3, 8, 0, 0, 0, 0));
    EXPECT_EQ(TimeText(true, true).str(), "00:00:00.00");
}

TEST_F(TextClockTest, ReleaseTimeSliceWaitsForTheNextTick) {
    UseVirtualClock(LocalMicros(2026, 3, 7, 10, 0, 0, 0));
    for (int i = 0; i < 5; ++i) {
        uint32_t before = BiosTicks();
        ReleaseTimeSlice();
        // Exactly one tick must pass: a release that returned at once would leave the count as it
        // was, and one that waited too long would skip a tick.
        EXPECT_EQ(BiosTicks(), before + 1);
    }
}

class TextScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolkit();

        // With all cells zero, a cell that was never written can be told from a written one.
        std::memset(screenBuffer, 0, sizeof screenBuffer);
        DetectDesqview();
    }
    // A row takes 160 bytes, 80 cells of a character followed by its attribute. Column 5 of row 24
    // is at 24 * 160 + 5 * 2 = 3850.
    uint8_t Char(int column, int row) { return screenBuffer[row * 160 + column * 2]; }
    uint8_t Attr(int column, int row) { return screenBuffer[row * 160 + column * 2 + 1]; }
};

TEST_F(TextScreenTest, DetectDesqviewPointsAtTheScreenBuffer) {
    // The fields are first set to wrong values, so the checks prove that the call itself replaces
    // them.
    door.videoSegment = nullptr;
    door.desqviewPresent = true;
    door.desqviewVersion = 0x0200;
    DetectDesqview();
    EXPECT_EQ(door.videoSegment, screenBuffer);
    EXPECT_FALSE(door.desqviewPresent);
    EXPECT_EQ(door.desqviewVersion, 0);
}

TEST_F(TextScreenTest, WriteAtStoresCharactersInTheLocalAttribute) {
    localAttr = 0x1E;
    int cursorX = CursorX(), cursorY = CursorY();
    // Cleared first, so that only WriteAt can have set it by the time it is checked.
    screenDirty = false;
    WriteAt(5, 24, Str("Hello"));
    EXPECT_TRUE(screenDirty);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Char(5 + i, 24), static_cast<uint8_t>("Hello"[i]));
        EXPECT_EQ(Attr(5 + i, 24), 0x1E);
    }
    // The five letters fill columns 5 to 9; the cells on either side must stay untouched.
    EXPECT_EQ(Char(4, 24), 0);
    EXPECT_EQ(Char(10, 24), 0);
    EXPECT_EQ(CursorX(), cursorX);
    EXPECT_EQ(CursorY(), cursorY);
}

TEST_F(TextScreenTest, WriteAtIsCutAtTheEndOfTheRow) {
    // What fits is 80 less the column: from column 70, 10 of 20 characters are written, and from
    // column 79 only one of 3.
    struct Case { uint8_t column; size_t length; size_t written; } cases[] = {
        {70, 20, 10}, {0, 100, 80}, {79, 3, 1}, {0, 80, 80}, {40, 0, 0},
    };
    for (const auto& c : cases) {
        std::memset(screenBuffer, 0, sizeof screenBuffer);
        WriteAt(c.column, 3, Str(std::string(c.length, 'w')));
        size_t count = 0;
        // The whole screen is counted, not just row 3, so a character that lands anywhere else
        // shows up. Only the even offsets are read, as the odd ones hold attributes.
        for (int i = 0; i < 80 * 25; ++i) count += screenBuffer[2 * i] == 'w';
        EXPECT_EQ(count, c.written) << int(c.column) << "+" << c.length;
        EXPECT_EQ(Char(0, 4), 0);  // nothing wraps into the next row
        // When nothing is written there is no last character, and the column computed here would
        // be the one before the start.
        if (c.written > 0) {
            EXPECT_EQ(Char(static_cast<int>(c.column + c.written - 1), 3), 'w');
        }
    }
}

TEST_F(TextScreenTest, WriteAtOffTheScreenWritesNothing) {
    uint8_t before[sizeof screenBuffer];
    std::memcpy(before, screenBuffer, sizeof before);
    // Columns run from 0 to 79 and rows from 0 to 24, so these are the first values outside.
    // Unchecked, column 80 of row 0 would land at offset 160, the start of row 1, and 255, 255 at
    // 41310, far past the 4000 bytes of the cells.
    WriteAt(0, 25, Str("below"));
    WriteAt(80, 0, Str("right"));
    WriteAt(255, 255, Str("far"));
    EXPECT_EQ(std::memcmp(before, screenBuffer, sizeof before), 0);
}

}  // namespace
