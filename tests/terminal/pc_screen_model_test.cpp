// The measure of the picture tests: the PC screen model of
// tests/support/pc_screen.h, checked against screens worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pc_screen.h"

namespace {

TEST(PcScreenModel, WrapsAtOnceAndScrollsAtTheBottom) {
    PcScreen pc;
    // 80 columns and CR LF: the wrap came with the 80th character, so the
    // line end leaves row 2 blank.
    pc.Feed(std::string(80, 'a') + "\r\nb");
    EXPECT_EQ(pc.Row(1), std::string(80, 'a'));
    EXPECT_EQ(pc.Row(2), "");
    EXPECT_EQ(pc.Row(3), "b");
    EXPECT_EQ(pc.cursorX, 2);
    EXPECT_EQ(pc.cursorY, 3);
    // The 25th row's last column scrolls everything up one.
    PcScreen full;
    full.Feed("top\x1b[25;80HZ");
    EXPECT_EQ(full.Row(24), std::string(79, ' ') + "Z");
    EXPECT_EQ(full.Row(25), "");
    EXPECT_EQ(full.Row(1), "");
    EXPECT_EQ(full.cursorX, 1);
    EXPECT_EQ(full.cursorY, 25);
}

TEST(PcScreenModel, ControlBytesAreGlyphsButSix) {
    PcScreen pc;
    pc.Feed(std::string("\x01\x01\x16\x0c\x1a\x7f", 6) + std::string(1, '\0') + "x\tT\bU\a");
    EXPECT_EQ(pc.At(1, 1).ch, 0x01);
    EXPECT_EQ(pc.At(2, 1).ch, 0x01);
    EXPECT_EQ(pc.At(3, 1).ch, 0x16);
    EXPECT_EQ(pc.At(4, 1).ch, 0x0c);
    EXPECT_EQ(pc.At(5, 1).ch, 0x1a);
    EXPECT_EQ(pc.At(6, 1).ch, 0x7f);
    EXPECT_EQ(pc.At(7, 1).ch, ' ');  // NUL shows as a blank
    EXPECT_EQ(pc.At(8, 1).ch, 'x');
    // TAB from column 9 to 17, BS back over the T, BEL shows nothing.
    EXPECT_EQ(pc.At(9, 1).ch, ' ');
    EXPECT_EQ(pc.At(17, 1).ch, 'U');
    EXPECT_EQ(pc.cursorX, 18);
}

TEST(PcScreenModel, FollowsAnsiSysSequences) {
    PcScreen pc;
    pc.Feed("\x1b[1;33;44mA\x1b[0mB\x1b[5;10HC\x1b[2AD\x1b[3CE\x1b[sF\x1b[1;1HG\x1b[uH\x1b[7mI\x1b[mJ");
    EXPECT_EQ(pc.At(1, 1).ch, 'G');
    EXPECT_EQ(pc.At(1, 1).attr, 0x07);
    EXPECT_EQ(pc.At(2, 1).ch, 'B');
    EXPECT_EQ(pc.At(2, 1).attr, 0x07);
    EXPECT_EQ(pc.At(10, 5).ch, 'C');
    EXPECT_EQ(pc.At(11, 3).ch, 'D');
    EXPECT_EQ(pc.At(15, 3).ch, 'E');
    // F stood where the cursor was saved; H is written there after the
    // restore, then I reversed and J after the reset.
    EXPECT_EQ(pc.At(16, 3).ch, 'H');
    EXPECT_EQ(pc.At(17, 3).ch, 'I');
    EXPECT_EQ(pc.At(17, 3).attr, 0x70);
    EXPECT_EQ(pc.At(18, 3).ch, 'J');
    EXPECT_EQ(pc.At(18, 3).attr, 0x07);
    // The first A was overwritten by G; its colour was bright yellow on blue.
    PcScreen colours;
    colours.Feed("\x1b[1;33;44mA\x1b[31mB\x1b[0;5;47mC");
    EXPECT_EQ(colours.At(1, 1).attr, 0x1E);
    EXPECT_EQ(colours.At(2, 1).attr, 0x1C);
    EXPECT_EQ(colours.At(3, 1).attr, 0xF7);
    // Clearing uses the current colour and homes the cursor; ESC [ K clears
    // to the end of the row; other sequences do nothing.
    PcScreen clear;
    clear.Feed("xyz\x1b[44m\x1b[2J\x1b[?7h\x1b[1;25r\x1b[6nQ\x1b[0m\x1b[1;2H\x1b[K");
    EXPECT_EQ(clear.At(1, 1).ch, 'Q');
    EXPECT_EQ(clear.At(1, 1).attr, 0x17);
    EXPECT_EQ(clear.At(2, 1).attr, 0x07);
    EXPECT_EQ(clear.At(80, 25).attr, 0x17);
    EXPECT_EQ(clear.Row(1), "Q");
}

}  // namespace
