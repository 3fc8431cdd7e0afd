// Screen regions saved and restored around pop-ups: the block's header and
// cells, a 10 x 5 round trip, the whole screen bringing the status line back
// as it is now, and regions reaching past the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/screen.h"
#include "session/session.h"
#include "supervision/screen_region.h"
#include "supervision/status_line.h"
#include "tests/supervision/status_screen_fixture.h"

namespace {

// Every cell different from its neighbours.
void FillPattern() {
    // The character runs from '!' to 'z' and starts over every 90 cells; the attribute steps by 7
    // and wraps in its byte. The cell below is 80 cells on, so it differs too. Cell 89 and every
    // 90th after it hold 'z', the same character the tests later fill over the pattern.
    for (int i = 0; i < 80 * 25; ++i) {
        screenBuffer[i * 2] = static_cast<uint8_t>('!' + i % 90);
        screenBuffer[i * 2 + 1] = static_cast<uint8_t>(i * 7);
    }
}

void FillWith(uint8_t ch, uint8_t attr) {
    for (int i = 0; i < 80 * 25; ++i) {
        screenBuffer[i * 2] = ch;
        screenBuffer[i * 2 + 1] = attr;
    }
}

// screenBuffer is an array here, so sizeof covers all its bytes; the result is a copy that later
// drawing cannot change.
std::vector<uint8_t> Screen() { return std::vector<uint8_t>(screenBuffer, screenBuffer + sizeof screenBuffer); }
// Rows are 1-based with both ends included, 160 bytes each: Rows(24, 25) copies bytes 3680 to
// 3999.
std::vector<uint8_t> Rows(int first, int last) {
    return std::vector<uint8_t>(screenBuffer + (first - 1) * 160, screenBuffer + last * 160);
}

class ScreenRegions : public StatusScreenTest {
protected:
    uint8_t* block = nullptr;
    void SetUp() override {
        StatusScreenTest::SetUp();
        door.exitInfo.userName() = "Region Caller";
        door.exitInfo.timeLeft() = 77;
    }
    void TearDown() override {
        // A test stopped by a failed ASSERT can leave its block behind, so it is handed back here,
        // before the base fixture's teardown. After a completed test block is null and the call
        // restores nothing.
        RestoreScreenRegion(block);
        StatusScreenTest::TearDown();
    }
};

TEST_F(ScreenRegions, TenByFiveRoundTrip) {
    FillPattern();
    const std::vector<uint8_t> original = Screen();
    ScreenGotoXY(7, 9);
    door.remoteAttr = 0x1E;
    SaveScreenRegion(block, 5, 3, 10, 5);
    ASSERT_NE(block, nullptr);
    // In order: column, row, cursor column, cursor row, width, height, attribute, status page.
    const uint8_t header[8] = {5, 3, 7, 9, 10, 5, 0x1E, 10};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], header[i]) << "header byte " << i;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 10; ++c) {
            // Cells follow the eight header bytes row by row, character then attribute; the last
            // one, r = 4 and c = 9, sits at bytes 106 and 107.
            EXPECT_EQ(block[8 + (r * 10 + c) * 2], CharAt(5 + c, 3 + r));
            EXPECT_EQ(block[8 + (r * 10 + c) * 2 + 1], AttrAt(5 + c, 3 + r));
        }

    // The pop-up draws over everything and moves the cursor and colours.
    FillWith('z', 0x40);
    ScreenGotoXY(1, 1);
    localAttr = 0x40;
    door.remoteAttr = 0x40;
    RestoreScreenRegion(block);
    EXPECT_EQ(block, nullptr);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            // Width 10 from column 5 ends at column 14, height 5 from row 3 at row 7.
            bool inside = col >= 5 && col < 15 && row >= 3 && row < 8;
            size_t at = static_cast<size_t>(((row - 1) * 80 + col - 1) * 2);
            EXPECT_EQ(screenBuffer[at], inside ? original[at] : 'z') << col << "," << row;
            EXPECT_EQ(screenBuffer[at + 1], inside ? original[at + 1] : 0x40) << col << "," << row;
        }
    EXPECT_EQ(CursorX(), 7);
    EXPECT_EQ(CursorY(), 9);
    // The block keeps a single attribute byte, and both the local and the remote attribute come
    // back from it.
    EXPECT_EQ(localAttr, 0x1E);
    EXPECT_EQ(door.remoteAttr, 0x1E);
    // A part of the screen leaves the status line alone.
    EXPECT_EQ(door.exitInfo.statusLinePage(), 10);
}

TEST_F(ScreenRegions, TheWholeScreenBringsTheStatusPageBackAsItIsNow) {
    FillPattern();
    ShowStatusPage(1);
    ASSERT_EQ(door.exitInfo.statusLinePage(), 1);
    ScreenGotoXY(3, 20);
    // Rows 24 and 25 are left out because the restore draws them anew.
    const std::vector<uint8_t> top = Rows(1, 23);
    SaveScreenRegion(block, 1, 1, 80, 25);
    EXPECT_EQ(block[7], 1);

    // Meanwhile the sysop switched the status line off and the caller's
    // time changed.
    ShowStatusPage(10);
    FillWith(' ', 0x07);
    door.exitInfo.timeLeft() = 12;
    RestoreScreenRegion(block);

    EXPECT_EQ(Rows(1, 23), top);
    EXPECT_EQ(door.exitInfo.statusLinePage(), 1);
    EXPECT_EQ(WindowBottom(), 23);
    EXPECT_EQ(CursorX(), 3);
    EXPECT_EQ(CursorY(), 20);
    // The status rows are page 1 as drawn now, not the copy from before.
    const std::vector<uint8_t> restored = Rows(24, 25);
    // 11 asks for page 1 drawn again. The saved copy was made with 77 minutes left, so rows put
    // back from it would differ from this drawing, which has 12.
    ShowStatusPage(11);
    EXPECT_EQ(Rows(24, 25), restored);
    std::string row24;
    for (int col = 1; col <= 80; ++col) row24 += static_cast<char>(CharAt(col, 24));
    std::string row25;
    for (int col = 1; col <= 80; ++col) row25 += static_cast<char>(CharAt(col, 25));
    EXPECT_NE((row24 + row25).find("Time: 12"), std::string::npos) << row24 << "|" << row25;
}

TEST_F(ScreenRegions, SavedPagesThatNoRedrawCanShow) {
    struct PageCase {
        uint8_t saved;
        uint8_t after;
        uint8_t bottomLeft;  // what row 25 shows afterwards
    };
    const PageCase cases[] = {
        {250, 250, 'q'},  // beyond any page: nothing drawn, as at session start
        {255, 255, 'q'},
        {0, 10, ' '},     // page 0 is page 10: the status line off, its rows blank
    };
    for (const auto& c : cases) {
        FillWith('q', 0x07);
        // Only the number is set, nothing is drawn, so the status rows still hold 'q' when they
        // are saved.
        door.exitInfo.statusLinePage() = c.saved;
        SaveScreenRegion(block, 1, 1, 80, 25);
        RestoreScreenRegion(block);
        EXPECT_EQ(door.exitInfo.statusLinePage(), c.after) << int(c.saved);
        EXPECT_EQ(CharAt(1, 25), c.bottomLeft) << int(c.saved);
        EXPECT_EQ(CharAt(1, 23), 'q') << int(c.saved);
    }
}

TEST_F(ScreenRegions, RegionsPastTheScreenAreCutToIt) {
    struct CutCase {
        uint8_t x, y, width, height;
        uint8_t keptX, keptY, keptWidth, keptHeight;
    };
    const CutCase cases[] = {
        {75, 24, 20, 5, 75, 24, 6, 2},
        {0, 0, 255, 255, 1, 1, 80, 25},
        {200, 100, 3, 3, 80, 25, 1, 1},
        {10, 10, 0, 0, 10, 10, 0, 0},
    };
    for (const auto& c : cases) {
        FillPattern();
        const std::vector<uint8_t> original = Screen();
        SaveScreenRegion(block, c.x, c.y, c.width, c.height);
        // Even a region of no cells gets a block, because the header is still needed for the
        // cursor and attribute.
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[0], c.keptX);
        EXPECT_EQ(block[1], c.keptY);
        EXPECT_EQ(block[4], c.keptWidth);
        EXPECT_EQ(block[5], c.keptHeight);
        FillWith('z', 0x40);
        RestoreScreenRegion(block);
        int restoredCells = 0;
        for (int i = 0; i < 80 * 25; ++i)
            if (screenBuffer[i * 2] != 'z') {
                ++restoredCells;
                EXPECT_EQ(screenBuffer[i * 2], original[static_cast<size_t>(i) * 2]);
            }
        // Only the whole screen adds up to 80 + 25 = 105. Its count would fall short, as 22 cells
        // of the pattern are 'z' themselves and look unrestored. The smaller regions hold no such
        // cell.
        if (c.keptWidth + c.keptHeight != 105) {
            EXPECT_EQ(restoredCells, c.keptWidth * c.keptHeight);
        }
    }
}

TEST_F(ScreenRegions, ANullBlockRestoresNothing) {
    FillWith('n', 0x07);
    ScreenGotoXY(4, 4);
    RestoreScreenRegion(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(CharAt(1, 1), 'n');
    EXPECT_EQ(CursorX(), 4);
}

}  // namespace
