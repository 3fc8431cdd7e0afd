// The measure of the picture tests, the PC screen model of
// tests/support/pc_screen.h, checked against screens worked out by hand for
// what pictures need: the wrap at once in column 80, the bottom row
// scrolling, control bytes as glyphs, ANSI.SYS's sequences.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pc_screen.h"

namespace {

std::string Trimmed(std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

TEST(PcScreenModel, WrapsAtOnceAndScrollsAtTheBottom) {
    PcScreen pc;
    // 80 columns and CR LF: the wrap came with the 80th character, so the
    // line end leaves row 2 blank.
    pc.Feed(std::string(80, 'a') + "\r\nb");
    EXPECT_EQ(Trimmed(pc.RowChars(1)), std::string(80, 'a'));
    EXPECT_EQ(Trimmed(pc.RowChars(2)), "");
    EXPECT_EQ(Trimmed(pc.RowChars(3)), "b");
    EXPECT_EQ(pc.column, 2);
    EXPECT_EQ(pc.row, 3);
    // The 25th row's last column scrolls everything up one.
    PcScreen full;
    full.Feed("top\x1b[25;80HZ");
    EXPECT_EQ(Trimmed(full.RowChars(24)), std::string(79, ' ') + "Z");
    EXPECT_EQ(Trimmed(full.RowChars(25)), "");
    EXPECT_EQ(Trimmed(full.RowChars(1)), "");
    EXPECT_EQ(full.column, 1);
    EXPECT_EQ(full.row, 25);
}

TEST(PcScreenModel, ControlBytesAreGlyphsButSix) {
    PcScreen pc;
    pc.Feed(std::string("\x01\x01\x16\x0c\x1a\x7f", 6) + std::string(1, '\0') + "x\tT\bU\a");
    EXPECT_EQ(pc.CharAt(1, 1), 0x01);
    EXPECT_EQ(pc.CharAt(2, 1), 0x01);
    EXPECT_EQ(pc.CharAt(3, 1), 0x16);
    EXPECT_EQ(pc.CharAt(4, 1), 0x0c);
    EXPECT_EQ(pc.CharAt(5, 1), 0x1a);
    EXPECT_EQ(pc.CharAt(6, 1), 0x7f);
    EXPECT_EQ(pc.CharAt(7, 1), 0);  // NUL is kept (and shows as a blank)
    EXPECT_EQ(pc.CharAt(8, 1), 'x');
    // TAB from column 9 to 17, BS back over the T, BEL shows nothing.
    EXPECT_EQ(pc.CharAt(9, 1), ' ');
    EXPECT_EQ(pc.CharAt(17, 1), 'U');
    EXPECT_EQ(pc.column, 18);
}

TEST(PcScreenModel, FollowsAnsiSysSequences) {
    PcScreen pc;
    pc.Feed("\x1b[1;33;44mA\x1b[0mB\x1b[5;10HC\x1b[2AD\x1b[3CE\x1b[sF\x1b[1;1HG\x1b[uH\x1b[7mI\x1b[mJ");
    EXPECT_EQ(pc.CharAt(1, 1), 'G');
    EXPECT_EQ(pc.AttrAt(1, 1), 0x07);
    EXPECT_EQ(pc.CharAt(2, 1), 'B');
    EXPECT_EQ(pc.AttrAt(2, 1), 0x07);
    EXPECT_EQ(pc.CharAt(10, 5), 'C');
    EXPECT_EQ(pc.CharAt(11, 3), 'D');
    EXPECT_EQ(pc.CharAt(15, 3), 'E');
    // F stood where the cursor was saved; H is written there after the
    // restore, then I reversed and J after the reset.
    EXPECT_EQ(pc.CharAt(16, 3), 'H');
    EXPECT_EQ(pc.CharAt(17, 3), 'I');
    EXPECT_EQ(pc.AttrAt(17, 3), 0x70);
    EXPECT_EQ(pc.CharAt(18, 3), 'J');
    EXPECT_EQ(pc.AttrAt(18, 3), 0x07);
    // The first A was overwritten by G; its colour was bright yellow on blue.
    PcScreen colours;
    colours.Feed("\x1b[1;33;44mA\x1b[31mB\x1b[0;5;47mC");
    EXPECT_EQ(colours.AttrAt(1, 1), 0x1E);
    EXPECT_EQ(colours.AttrAt(2, 1), 0x1C);
    EXPECT_EQ(colours.AttrAt(3, 1), 0xF7);
    // Clearing uses the current colour and homes the cursor; ESC [ K clears
    // to the end of the row; other sequences do nothing.
    PcScreen clear;
    clear.Feed("xyz\x1b[44m\x1b[2J\x1b[?7h\x1b[1;25r\x1b[6nQ\x1b[0m\x1b[1;2H\x1b[K");
    EXPECT_EQ(clear.CharAt(1, 1), 'Q');
    EXPECT_EQ(clear.AttrAt(1, 1), 0x17);
    EXPECT_EQ(clear.AttrAt(2, 1), 0x07);
    EXPECT_EQ(clear.AttrAt(80, 25), 0x17);
    EXPECT_EQ(Trimmed(clear.RowChars(1)), "Q");
}

}  // namespace
