// LocalScreen on the text buffer: window, cursor, clearing, line insert and
// delete, and character writing with wrap and scroll, checked cell by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"
#include "tests/support/screen_text.h"

namespace {

// Coordinates are absolute screen positions counted from 1, not relative to the window. Each cell
// takes two bytes, the character first and its attribute second, so with 80 columns cell 20,10 is
// read at (9 * 80 + 19) * 2 = 1478. The range is not checked, so callers must stay on the screen.
uint8_t CharAt(int column, int row) {
    return screenBuffer[((row - 1) * kScreenColumns + (column - 1)) * 2];
}

// A known full-screen picture: row r is filled with the letter 'A' + r - 1
// in attribute r (so moved rows can be told apart by content and colour).
void FillRows() {
    // The cells are stored directly rather than through ScreenWrite, so window, cursor and
    // localAttr play no part and filling cell 80,25 scrolls nothing. Row 25 ends up as 'Y' in
    // attribute 25.
    for (int row = 1; row <= kScreenRows; ++row)
        for (int col = 1; col <= kScreenColumns; ++col) {
            uint8_t* cell = &screenBuffer[((row - 1) * kScreenColumns + col - 1) * 2];
            cell[0] = static_cast<uint8_t>('A' + row - 1);
            cell[1] = static_cast<uint8_t>(row);
        }
}

// The known picture (FillRows) under the window `left`,`top` to
// `right`,`bottom`, the local attribute `attr` and the cursor at `x`,`y` in
// the window: where the clear, insert and scroll tests start from.
void FillRowsAndEnter(int left, int top, int right, int bottom, uint8_t attr, int x, int y) {
    FillRows();
    ScreenWindow(left, top, right, bottom);
    localAttr = attr;
    ScreenGotoXY(x, y);
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset has to come first: ScreenClear touches only the current window and paints it
        // in localAttr, so a leftover window would leave old text outside it.
        ScreenReset();
        ScreenClear();
    }
    // Window, cursor, attribute and buffer are global, so whatever a test changed is put back
    // before the next one.
    void TearDown() override { ScreenReset(); }
    void Write(const std::string& s) {
        ScreenWrite(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
};

TEST_F(ScreenTest, StartStateIsFullScreenGreyOnBlack) {
    // Attribute and window are moved off their defaults first; otherwise the checks would pass
    // even if the reset did nothing.
    localAttr = 0x1F;
    ScreenWindow(5, 5, 10, 10);
    ScreenReset();
    EXPECT_EQ(WindowLeft(), 1);
    EXPECT_EQ(WindowTop(), 1);
    EXPECT_EQ(WindowRight(), 80);
    EXPECT_EQ(WindowBottom(), 25);
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 1);
    EXPECT_EQ(localAttr, 7);
}

TEST_F(ScreenTest, InvalidWindowsAreIgnored) {
    struct Case {
        int l, t, r, b;
    };
    // The first four go one past a single edge of the 80 by 25 screen, the next two have left
    // after right or top after bottom, and the last starts at negative coordinates.
    const std::vector<Case> bad = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
                                   {10, 1, 9, 25}, {1, 10, 80, 9}, {-5, -5, 3, 3}};
    for (const Case& c : bad) {
        // The valid state is set again for each case, so a bad window wrongly taken cannot disturb
        // the next one. The cursor is placed after the window because setting a window sends it to
        // 1,1.
        ScreenWindow(2, 3, 70, 20);
        ScreenGotoXY(4, 5);
        ScreenWindow(c.l, c.t, c.r, c.b);
        EXPECT_EQ(WindowLeft(), 2) << c.l << "," << c.t << "," << c.r << "," << c.b;
        EXPECT_EQ(WindowTop(), 3);
        EXPECT_EQ(WindowRight(), 70);
        EXPECT_EQ(WindowBottom(), 20);
        EXPECT_EQ(CursorX(), 4);  // an ignored window leaves the cursor alone
        EXPECT_EQ(CursorY(), 5);
    }
    ScreenWindow(7, 7, 7, 7);  // a one-cell window is valid
    EXPECT_EQ(WindowLeft(), 7);
    EXPECT_EQ(WindowBottom(), 7);
}

TEST_F(ScreenTest, CursorCountsInsideWindowAndIgnoresMovesOutside) {
    ScreenWindow(11, 6, 30, 15);  // 20 columns, 10 rows
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 1);
    struct Move {
        int x, y;
        bool taken;
    };
    const std::vector<Move> moves = {{1, 1, true},   {20, 10, true}, {21, 1, false}, {1, 11, false},
                                     {0, 5, false},  {5, 0, false},  {10, 5, true},  {-1, -1, false}};
    // A refused move must leave the cursor where the last taken one put it, not clip it to the
    // edge: after 20,10 the four refused moves that follow must all still read 20,10.
    int expectX = 1, expectY = 1;
    for (const Move& m : moves) {
        ScreenGotoXY(m.x, m.y);
        if (m.taken) {
            expectX = m.x;
            expectY = m.y;
        }
        EXPECT_EQ(CursorX(), expectX) << m.x << "," << m.y;
        EXPECT_EQ(CursorY(), expectY) << m.x << "," << m.y;
    }
    Write("Z");  // lands at absolute column 10 + 10, row 5 + 5
    EXPECT_EQ(CharAt(20, 10), 'Z');
}

TEST_F(ScreenTest, ClearFillsOnlyTheWindowWithLocalAttr) {
    FillRowsAndEnter(3, 4, 6, 5, 0x4E, 2, 2);
    ScreenClear();
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 1);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            bool inside = col >= 3 && col <= 6 && row >= 4 && row <= 5;
            EXPECT_EQ(CharAt(col, row), inside ? ' ' : 'A' + row - 1) << col << "," << row;
            EXPECT_EQ(ScreenAttrAt(col, row), inside ? 0x4E : row) << col << "," << row;
        }
}

TEST_F(ScreenTest, ClearToEolStopsAtWindowEdgeAndKeepsCursor) {
    FillRowsAndEnter(11, 1, 20, 25, 0x17, 4, 3);
    ScreenClearToEol();
    EXPECT_EQ(CursorX(), 4);
    EXPECT_EQ(CursorY(), 3);
    for (int col = 1; col <= 80; ++col) {
        bool cleared = col >= 14 && col <= 20;
        EXPECT_EQ(CharAt(col, 3), cleared ? ' ' : 'C') << col;
        EXPECT_EQ(ScreenAttrAt(col, 3), cleared ? 0x17 : 3) << col;
    }
    EXPECT_EQ(ScreenRow(2), std::string(80, 'B'));
    EXPECT_EQ(ScreenRow(4), std::string(80, 'D'));
}

// Insert and delete move the window's rows below the cursor (inside the
// window's columns only) and leave everything outside alone.
TEST_F(ScreenTest, InsertAndDeleteLineMoveTheRestOfTheWindow) {
    struct Case {
        bool insert;
        int cursorRow;  // inside the window rows 5..10
        // expected letter of each absolute row 5..10 inside the window, ' ' blank
        std::string rows;
    };
    const std::vector<Case> cases = {
        {true, 1, " EFGHI"},  {true, 3, "EF GHI"}, {true, 6, "EFGHI "},
        {false, 1, "FGHIJ "}, {false, 3, "EFHIJ "}, {false, 6, "EFGHI "},
    };
    for (const Case& c : cases) {
        ScreenReset();
        FillRowsAndEnter(21, 5, 40, 10, 0x2A, 7, c.cursorRow);
        if (c.insert)
            ScreenInsertLine();
        else
            ScreenDeleteLine();
        EXPECT_EQ(CursorX(), 7);
        EXPECT_EQ(CursorY(), c.cursorRow);
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col) {
                bool inside = col >= 21 && col <= 40 && row >= 5 && row <= 10;
                char want = inside ? c.rows[static_cast<size_t>(row - 5)] : static_cast<char>('A' + row - 1);
                uint8_t wantAttr = want == ' ' ? 0x2A : static_cast<uint8_t>(want - 'A' + 1);
                ASSERT_EQ(CharAt(col, row), want)
                    << (c.insert ? "insert" : "delete") << " at " << c.cursorRow << " cell " << col << "," << row;
                ASSERT_EQ(ScreenAttrAt(col, row), wantAttr) << col << "," << row;
            }
        }
    }
}

TEST_F(ScreenTest, ControlCharactersActAsOnATerminal) {
    struct Case {
        std::string text;
        int x, y;           // cursor afterwards
        std::string row1, row2;
    };
    // The expected rows leave out trailing blanks but keep leading ones. In "abc\nd" the line feed
    // leaves the cursor at column 4, so the d lands under three blanks and the cursor ends at 5.
    const std::vector<Case> cases = {
        {"abc\r", 1, 1, "abc", ""},
        {"abc\rX", 2, 1, "Xbc", ""},
        {"abc\n", 4, 2, "abc", ""},       // LF keeps the column
        {"abc\nd", 5, 2, "abc", "   d"},
        {"ab\b\bX", 2, 1, "Xb", ""},      // BS does not erase
        {"\b\b\bX", 2, 1, "X", ""},       // and stops at column 1
        {"a\ab", 3, 1, "ab", ""},         // BEL writes nothing
        {"\r\n", 1, 2, "", ""},
    };
    for (const Case& c : cases) {
        ScreenReset();
        ScreenClear();
        Write(c.text);
        EXPECT_EQ(CursorX(), c.x) << c.text;
        EXPECT_EQ(CursorY(), c.y) << c.text;
        EXPECT_EQ(ScreenRow(1), c.row1) << c.text;
        EXPECT_EQ(ScreenRow(2), c.row2) << c.text;
    }
}

TEST_F(ScreenTest, EveryOtherByteIsAGlyphInLocalAttr) {
    localAttr = 0x9C;
    int column = 1, row = 1;
    for (int b = 0; b < 256; ++b) {
        // CR, LF, BS and BEL are control characters and are skipped without advancing the expected
        // position. The other 252 bytes fill three rows and 12 cells of the fourth, so nothing
        // scrolls.
        if (b == 13 || b == 10 || b == 8 || b == 7) continue;
        ScreenWriteChar(static_cast<uint8_t>(b));
        EXPECT_EQ(CharAt(column, row), b);
        EXPECT_EQ(ScreenAttrAt(column, row), 0x9C);
        if (++column > 80) {
            column = 1;
            ++row;
        }
        EXPECT_EQ(CursorX(), column);
        EXPECT_EQ(CursorY(), row);
    }
}

TEST_F(ScreenTest, WritingTheLastColumnMovesToNextLineStart) {
    ScreenWindow(31, 2, 35, 4);  // 5 columns, 3 rows
    Write("abcde");
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 2);
    // No line break is sent: the fifth letter already wrapped the cursor to the start of the
    // second window row, which is screen row 3.
    Write("fghij");
    EXPECT_EQ(CursorY(), 3);
    EXPECT_EQ(ScreenRow(2), std::string(30, ' ') + "abcde");
    EXPECT_EQ(ScreenRow(3), std::string(30, ' ') + "fghij");
    // Filling the last row scrolls at once, like the CRT unit.
    Write("klmno");
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 3);
    EXPECT_EQ(ScreenRow(2), std::string(30, ' ') + "fghij");
    EXPECT_EQ(ScreenRow(3), std::string(30, ' ') + "klmno");
    EXPECT_EQ(ScreenRow(4), "");
    // The line scrolled out at the top of the window is lost; it must not appear in the row above.
    EXPECT_EQ(ScreenRow(1), "");
    EXPECT_EQ(ScreenRow(5), "");
}

TEST_F(ScreenTest, LineFeedAtBottomScrollsOnlyTheWindow) {
    FillRowsAndEnter(1, 1, 80, 23, 0x30, 10, 23);  // the status line rows stay
    Write("\n");
    EXPECT_EQ(CursorX(), 10);
    EXPECT_EQ(CursorY(), 23);
    for (int row = 1; row <= 22; ++row) EXPECT_EQ(CharAt(5, row), 'A' + row) << row;
    EXPECT_EQ(ScreenRow(23), "");
    EXPECT_EQ(ScreenAttrAt(1, 23), 0x30);
    EXPECT_EQ(ScreenRow(24), std::string(80, 'X'));
    EXPECT_EQ(ScreenRow(25), std::string(80, 'Y'));
}

TEST_F(ScreenTest, ChangesMarkTheScreenDirty) {
    using Op = void (*)();
    const std::vector<std::pair<const char*, Op>> ops = {
        {"clear", [] { ScreenClear(); }},
        {"eol", [] { ScreenClearToEol(); }},
        {"insert", [] { ScreenInsertLine(); }},
        {"delete", [] { ScreenDeleteLine(); }},
        {"char", [] { ScreenWriteChar('x'); }},
    };
    for (const auto& [name, op] : ops) {
        // Cleared before each operation, so the flag cannot be left over from the one before.
        screenDirty = false;
        op();
        EXPECT_TRUE(screenDirty) << name;
    }
    screenDirty = false;
    // Moving the cursor changes no cell, and neither does a carriage return although it goes
    // through ScreenWriteChar, so the flag must stay down.
    ScreenGotoXY(3, 3);
    ScreenWriteChar('\r');
    EXPECT_FALSE(screenDirty);
}

TEST_F(ScreenTest, HostileCallsStayInBounds) {
    // Large numbers of writes, extreme coordinates and one-cell windows.
    ScreenWindow(80, 25, 80, 25);
    // The window is the very last cell of the buffer, so each glyph fills its only column and
    // scrolls at once. The cast wraps at 256, so the control characters come round too, four times
    // each.
    for (int i = 0; i < 1000; ++i) ScreenWriteChar(static_cast<uint8_t>(i));
    ScreenInsertLine();
    ScreenDeleteLine();
    ScreenGotoXY(1 << 30, 1 << 30);
    ScreenGotoXY(-(1 << 30), 1);
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 1);
    // Refused like the other bad windows, so the left edge is still the 80 set at the start.
    ScreenWindow(1 << 30, 1, 1 << 30, 1);
    EXPECT_EQ(WindowLeft(), 80);
}

}  // namespace
