// Status-page switching: which numbers draw, which are ignored, the forced
// redraw, the blank rows of page 10, the window the door's output keeps
// (rows 1 to 23 or the whole screen) and the cursor that stays in place.
#include <gtest/gtest.h>

#include <vector>

#include "platform/screen.h"
#include "session/session.h"
#include "supervision/status_line.h"
#include "tests/supervision/status_screen_fixture.h"

namespace {

// Marks both status rows so that a redraw shows.
void Scribble() {
    for (int row = 24; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            screenBuffer[((row - 1) * 80 + column - 1) * 2] = 'Z';
            screenBuffer[((row - 1) * 80 + column - 1) * 2 + 1] = 0x1E;
        }
}

bool RowsAre(uint8_t ch, uint8_t attr) {
    for (int row = 24; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            if (CharAt(column, row) != ch || AttrAt(column, row) != attr) return false;
    return true;
}

// Pages 1 to 9 fill both rows in one attribute, whatever their texts.
bool RowsDrawnIn(uint8_t attr) {
    for (int row = 24; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            if (CharAt(column, row) == 'Z' || AttrAt(column, row) != attr) return false;
    return true;
}

class StatusWindow : public StatusScreenTest {
protected:
    uint8_t Page() { return door.exitInfo.statusLinePage(); }
};

TEST_F(StatusWindow, PagesOneToNineFillTheRowsInTheStatusAttribute) {
    for (uint8_t page = 1; page <= 9; ++page) {
        Scribble();
        door.exitInfo.statusLinePage() = 10;
        ShowStatusPage(page);
        EXPECT_EQ(Page(), page);
        EXPECT_TRUE(RowsDrawnIn(0x70)) << int(page);
        EXPECT_EQ(WindowTop(), 1);
        EXPECT_EQ(WindowBottom(), 23) << int(page);
        EXPECT_EQ(WindowLeft(), 1);
        EXPECT_EQ(WindowRight(), 80);
    }
}

TEST_F(StatusWindow, StatusAttributeComesFromTheBoardColours) {
    door.boardConfig.statusForeground() = 14;
    door.boardConfig.statusBackground() = 1;
    ShowStatusPage(3);
    EXPECT_TRUE(RowsDrawnIn(0x1E));
}

TEST_F(StatusWindow, ThePageShownIsNotDrawnAgainUnlessForced) {
    ShowStatusPage(4);
    Scribble();
    ShowStatusPage(4);
    EXPECT_TRUE(RowsAre('Z', 0x1E));
    ShowStatusPage(14);
    EXPECT_TRUE(RowsDrawnIn(0x70));
    EXPECT_EQ(Page(), 4);
}

TEST_F(StatusWindow, NumbersOutsideThePagesDoNothing) {
    ShowStatusPage(2);
    for (int n : {0, 21, 22, 100, 255}) {
        Scribble();
        ShowStatusPage(static_cast<uint8_t>(n));
        EXPECT_EQ(Page(), 2) << n;
        EXPECT_TRUE(RowsAre('Z', 0x1E)) << n;
    }
}

TEST_F(StatusWindow, PageTenBlanksTheRowsOnceAndGivesTheDoorTheScreen) {
    ShowStatusPage(1);
    Scribble();
    ShowStatusPage(10);
    EXPECT_EQ(Page(), 10);
    EXPECT_TRUE(RowsAre(' ', 0x07));
    EXPECT_EQ(WindowBottom(), 25);
    // Off again (forced) while off: the door may have written there since.
    Scribble();
    ShowStatusPage(20);
    EXPECT_TRUE(RowsAre('Z', 0x1E));
    EXPECT_EQ(WindowBottom(), 25);
}

TEST_F(StatusWindow, LocalAttributeIsKept) {
    localAttr = 0x4F;
    ShowStatusPage(5);
    EXPECT_EQ(localAttr, 0x4F);
    ShowStatusPage(10);
    EXPECT_EQ(localAttr, 0x4F);
}

struct CursorCase {
    int column, row;      // before, with the whole screen as the window
    int page;
    int newRow;
};

TEST_F(StatusWindow, CursorStaysButLeavesTheStatusRows) {
    const std::vector<CursorCase> table = {
        {17, 24, 1, 23}, {80, 25, 9, 23}, {1, 23, 2, 23}, {40, 5, 3, 5}, {12, 25, 10, 25},
    };
    for (const auto& c : table) {
        door.exitInfo.statusLinePage() = 10;
        ScreenWindow(1, 1, 80, 25);
        ScreenGotoXY(c.column, c.row);
        ShowStatusPage(static_cast<uint8_t>(c.page + 10));
        EXPECT_EQ(CursorX(), c.column) << c.column << "," << c.row;
        EXPECT_EQ(CursorY(), c.newRow) << c.column << "," << c.row;
    }
}

TEST_F(StatusWindow, SwitchingOffKeepsTheCursorWhereItWas) {
    ShowStatusPage(1);
    ScreenGotoXY(33, 22);
    ShowStatusPage(10);
    EXPECT_EQ(CursorX(), 33);
    EXPECT_EQ(CursorY(), 22);
    EXPECT_EQ(WindowBottom(), 25);
}

TEST_F(StatusWindow, BoardValueAboveTenDrawsNothingUntilAPageIsPicked) {
    door.exitInfo.statusLinePage() = 15;
    Scribble();
    ShowStatusPage(25);  // the session opening asks for the board's value + 10
    EXPECT_TRUE(RowsAre('Z', 0x1E));
    EXPECT_EQ(Page(), 15);
    ShowStatusPage(7);
    EXPECT_EQ(Page(), 7);
    EXPECT_TRUE(RowsDrawnIn(0x70));
}

}  // namespace
