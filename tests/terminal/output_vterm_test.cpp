// The caller's screen against the sysop's: door output over a socket pair
// to a real ANSI terminal (libvterm, 80 x 25), compared cell by cell with the
// local screen buffer after mixes of primitives, colours, moves, clears,
// repeats and ANSI art.
//
// Column 80 is written too: the PC screen wraps at once, a terminal defers
// the wrap, and the door's next cursor move makes both agree again.
//
// Left out on purpose, because the two screens are meant to differ there:
// AVATAR codes sent to an ANSI terminal (form feeds included); writing the
// 80th column of the last row (the PC screen scrolls at once);
// "ESC[nA"/"ESC[nD" past the first row or column and moves past the last
// (the PC screen refuses them, a terminal stops at the edge); "ESC[2J"
// without a following home (the PC screen homes the cursor); control
// characters other than CR, LF, BS and BEL, and DEL (glyphs on the PC
// screen). A blank's foreground cannot be seen, so blanks compare only
// their background.

#include <functional>

#include "tests/support/vterm_caller.h"
#include "tests/terminal/output_fixture.h"

namespace {

// Numbers below `n`, one a call, from a seeded series: the same seed gives
// the same walk, so a failing one can be played again.
std::function<uint32_t(uint32_t)> SeededNumbers(uint32_t seed) {
    return [seed](uint32_t n) mutable {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
}

class CallerScreen : public DoorOutputTest {
protected:
    VtermCaller caller;

    void Sync() { caller.Feed(Received()); }

    // Every cell of both screens, and the cursors.
    // Rows 24 and 25 are the sysop's while the status line is shown.
    ::testing::AssertionResult SameScreens(int lastRow = kScreenRows) {
        Sync();
        return SameAsCaller(caller, lastRow);
    }
};

TEST_F(CallerScreen, ColourMapping) {
    // The mapping back from terminal colours is what the comparison rests on.
    EXPECT_EQ(PcAttributeFromAnsi(-1, -1, false, false, false), 0x07);
    EXPECT_EQ(PcAttributeFromAnsi(1, 4, true, false, false), 0x1C);
    EXPECT_EQ(PcAttributeFromAnsi(11, 0, false, true, false), 0x8E);
    EXPECT_EQ(PcAttributeFromAnsi(-1, -1, false, false, true), 0x70);
}

TEST_F(CallerScreen, ClearScreenAndText) {
    DoorClearScreen();
    Write("Hello, caller.\r\n");
    EXPECT_TRUE(SameScreens());
}

TEST_F(CallerScreen, EveryColourPair) {
    DoorClearScreen();
    for (int attr = 0; attr < 256; ++attr) {
        DoorSetForeground(static_cast<uint8_t>((attr & 0x0F) | ((attr & 0x80) ? 0x10 : 0)));
        DoorSetBackground(static_cast<uint8_t>(attr >> 4));
        ASSERT_EQ(localAttr, attr);
        DoorGotoXY(static_cast<uint8_t>(1 + (attr % 16) * 4), static_cast<uint8_t>(1 + attr / 16));
        Write("\xdb" "x\xb1");
    }
    EXPECT_TRUE(SameScreens());
}

TEST_F(CallerScreen, PrimitivesInAMix) {
    DoorClearScreen();
    DoorSetForeground(14);
    DoorSetBackground(1);
    DoorGotoXY(10, 5);
    Write("yellow on blue");
    DoorClearToEol();
    DoorGotoXY(10, 6);
    DoorRepeatChar('\xc4', 40);
    DoorLowVideo();
    DoorGotoXY(1, 25);
    Write("bottom row");
    DoorGotoXY(79, 1);
    Write("!");
    DoorHighVideo();
    DoorSetForeground(0x8C);
    DoorGotoXY(30, 12);
    Write("blinking red");
    DoorSetForeground(7);
    DoorSetBackground(0);
    DoorGotoXY(30, 11);
    Write("grey");
    DoorGotoXY(30, 13);
    Write("back\b\bX");
    EXPECT_TRUE(SameScreens());
    DoorClearScreen();
    Write("after the clear");
    EXPECT_TRUE(SameScreens());
}

TEST_F(CallerScreen, RandomPrimitives) {
    // A long seeded walk over every primitive, checked every few steps.
    auto next = SeededNumbers(2026);
    DoorClearScreen();
    for (int step = 0; step < 3000; ++step) {
        switch (next(9)) {
        case 0: DoorSetForeground(static_cast<uint8_t>(next(32))); break;
        case 1: DoorSetBackground(static_cast<uint8_t>(next(8))); break;
        case 2:
        case 3: DoorGotoXY(static_cast<uint8_t>(1 + next(79)), static_cast<uint8_t>(1 + next(25))); break;
        case 4:
        case 5: {
            // Text that stays left of the last column.
            int room = kScreenColumns - 1 - CursorX();
            int n = room > 0 ? static_cast<int>(next(static_cast<uint32_t>(room) + 1)) : 0;
            std::string text;
            for (int i = 0; i < n; ++i) {
                uint32_t c = 32 + next(224);
                // DEL is a glyph only locally; a backquote starts a code.
                text += static_cast<char>(c == 127 || c == 0x60 ? '.' : c);
            }
            Write(text);
            break;
        }
        case 6: DoorClearToEol(); break;
        case 7: {
            int room = kScreenColumns - 1 - CursorX();
            if (room > 0) DoorRepeatChar(static_cast<uint8_t>(0xb0 + next(4)), static_cast<uint8_t>(next(room + 1)));
            break;
        }
        case 8:
            if (next(40) == 0)
                DoorClearScreen();
            else if (CursorY() < kScreenRows)
                Write("\r\n");
            break;
        }
        if (step % 100 == 99) {
            ASSERT_TRUE(SameScreens()) << "after step " << step;
        }
    }
    EXPECT_TRUE(SameScreens());
}

// A piece of ANSI art as a drawing program makes it: colour changes of
// every kind, absolute and relative moves that stay on the screen, line
// clears, saved cursors, inserted and deleted lines, block characters.
std::string AnsiArt(uint32_t seed, size_t length) {
    auto next = SeededNumbers(seed);
    std::string art = "\x1b[0m\x1b[2J\x1b[H";
    int x = 1, y = 1;
    bool saved = false;
    auto num = [](int n) { return std::to_string(n); };
    // A relative move by 1 to `room` places that stays on the screen: `at`
    // is the row or column it changes, `way` the direction.
    auto moveBy = [&](int& at, int room, int way, char letter) {
        if (room <= 0) return;
        int n = 1 + static_cast<int>(next(static_cast<uint32_t>(room)));
        art += "\x1b[" + num(n) + letter;
        at += way * n;
    };
    while (art.size() < length) {
        switch (next(12)) {
        case 0: art += "\x1b[" + num(30 + static_cast<int>(next(8))) + "m"; break;
        case 1: art += "\x1b[" + num(40 + static_cast<int>(next(8))) + ";" + num(30 + static_cast<int>(next(8))) + "m"; break;
        case 2: art += next(2) ? "\x1b[1m" : "\x1b[0;1;5;3" + num(static_cast<int>(next(8))) + "m"; break;
        case 3:
            x = 1 + static_cast<int>(next(79));
            y = 1 + static_cast<int>(next(25));
            art += "\x1b[" + num(y) + ";" + num(x) + (next(2) ? "H" : "f");
            break;
        case 4: moveBy(y, y - 1, -1, 'A'); break;
        case 5: moveBy(x, x - 1, -1, 'D'); break;
        case 6:
            moveBy(x, 79 - x, 1, 'C');
            if (y < 25 && next(2)) {
                art += "\x1b[B";
                ++y;
            }
            break;
        case 7:
        case 8:
        case 9: {
            int n = static_cast<int>(next(static_cast<uint32_t>(80 - x)));
            for (int i = 0; i < n; ++i) {
                static const char blocks[] = "\xb0\xb1\xb2\xdb\xdc\xdf\xfe\xc4\xcd" "ab# ";
                art += blocks[next(sizeof blocks - 1)];
            }
            x += n;
            break;
        }
        case 10:
            if (next(3) == 0) {
                art += "\x1b[K";
            } else if (y < 25) {
                art += "\r\n";
                x = 1;
                ++y;
            } else if (next(8) == 0) {
                art += "\r\n";  // scrolls both screens
                x = 1;
            }
            break;
        case 11:
            switch (next(4)) {
            case 0:
                art += "\x1b[s";
                saved = true;
                break;
            case 1:
                // Back to the saved place and on from here again (a
                // restore before any save differs: the PC screen ignores it).
                if (saved) art += "\x1b[" + num(y) + ";" + num(x) + "H\x1b[u\x1b[" + num(y) + ";" + num(x) + "H";
                break;
            case 2: art += "\x1b[" + num(1 + static_cast<int>(next(3))) + "L"; break;
            case 3: art += "\x1b[M"; break;
            }
            break;
        }
    }
    return art;
}

TEST_F(CallerScreen, AnsiArtLooksTheSameOnBothSides) {
    for (uint32_t seed : {1u, 7u, 99u, 4242u}) {
        std::string art = AnsiArt(seed, 20000);
        for (size_t i = 0; i < art.size(); i += 200) {
            Write(art.substr(i, 200));
            if (i % 2000 == 0) {
                ASSERT_TRUE(SameScreens()) << "seed " << seed << " at " << i;
            }
        }
        EXPECT_TRUE(SameScreens()) << "seed " << seed;
    }
}

TEST_F(CallerScreen, TextEndingInColumnEightyThenAMove) {
    // The wall's save prompt: a row of 80 blanks, back to its start, the
    // question. It must stand whole on row 22 of both screens.
    DoorClearScreen();
    DoorSetForeground(14);
    DoorGotoXY(1, 21);
    Write("the row above");
    DoorGotoXY(1, 22);
    DoorRepeatChar(' ', 80);
    DoorGotoXY(1, 22);
    Write("Save it?");
    ASSERT_TRUE(SameScreens());
    EXPECT_EQ(caller.Row(22), "Save it?");
    EXPECT_EQ(caller.Row(21), "the row above");

    // Text that ends in column 80 from every kind of start, then each kind
    // of move, with line ends or more text between.
    const char* betweens[] = {"", "\r\n", "\n", "\r", "\b", "more text"};
    int step = 0;
    for (int row = 1; row <= 23; row += 2) {
        for (const char* between : betweens) {
            int start = 1 + (step * 7) % 70;
            int toX = 1 + (step * 13) % 79, toY = 1 + (step * 5) % 25;
            ++step;
            DoorGotoXY(static_cast<uint8_t>(start), static_cast<uint8_t>(row));
            DoorSetForeground(static_cast<uint8_t>(9 + step % 7));
            Write(std::string(static_cast<size_t>(81 - start), static_cast<char>('a' + step % 26)) + between);
            DoorGotoXY(static_cast<uint8_t>(toX), static_cast<uint8_t>(toY));
            Write("@");
            ASSERT_TRUE(SameScreens()) << "row " << row << " from column " << start << " then " << Shown(between)
                                       << " to (" << toX << "," << toY << ")";
            // A move to where the local cursor already stands.
            Write(std::string(static_cast<size_t>(81 - CursorX()), '#'));
            DoorGotoXY(static_cast<uint8_t>(CursorX()), static_cast<uint8_t>(CursorY()));
            Write("!");
            ASSERT_TRUE(SameScreens()) << "to the local cursor after row " << row;
            DoorGotoXY(1, 1);
        }
    }
}

TEST_F(CallerScreen, TextEndingInColumnEightyThenALineClear) {
    // The clear acts on the row the local cursor wrapped to, on both
    // screens, and leaves the 80th character standing.
    DoorClearScreen();
    const char* betweens[] = {"", "\r\n", "\b", "\r"};
    int row = 1;
    for (const char* between : betweens) {
        DoorGotoXY(1, static_cast<uint8_t>(row + 1));
        Write(std::string(60, '='));
        DoorGotoXY(1, static_cast<uint8_t>(row));
        Write(std::string(80, 'x') + between);
        DoorClearToEol();
        Write("after");
        ASSERT_TRUE(SameScreens()) << "then " << Shown(between);
        EXPECT_EQ(caller.Row(row), std::string(80, 'x')) << "then " << Shown(between);
        row += 4;
    }
}

TEST_F(CallerScreen, RandomPrimitivesReachingColumnEighty) {
    auto next = SeededNumbers(80);
    DoorClearScreen();
    for (int step = 0; step < 2000; ++step) {
        switch (next(5)) {
        case 0: DoorSetForeground(static_cast<uint8_t>(next(16))); break;
        case 1: DoorSetBackground(static_cast<uint8_t>(next(8))); break;
        case 2: DoorGotoXY(static_cast<uint8_t>(1 + next(80)), static_cast<uint8_t>(1 + next(24))); break;
        case 3:
        case 4:
            if (CursorY() < kScreenRows) {
                // Up to column 80 of this row, maybe on into the next one, and
                // maybe a line end after it; a move always follows.
                int upTo = kScreenColumns + 1 - CursorX();
                int n = static_cast<int>(next(2)) ? upTo : static_cast<int>(next(static_cast<uint32_t>(upTo) + 1));
                if (CursorY() < kScreenRows - 1 && next(4) == 0) n += static_cast<int>(next(40));
                std::string text(static_cast<size_t>(n), static_cast<char>('A' + next(26)));
                // (A line end from row 24 would scroll only the PC screen.)
                if (CursorY() < kScreenRows - 2 && next(3) == 0) text += "\r\n";
                Write(text);
                DoorGotoXY(static_cast<uint8_t>(1 + next(79)), static_cast<uint8_t>(1 + next(24)));
            }
            break;
        }
        if (step % 50 == 49) {
            ASSERT_TRUE(SameScreens()) << "after step " << step;
        }
    }
    EXPECT_TRUE(SameScreens());
}

TEST_F(CallerScreen, PrivateModesTabsAndPositionsBeyondTheScreen) {
    // What terminal programs send besides colours: modes switched, tabs,
    // positions past the edge. The sysop sees what the caller sees.
    DoorClearScreen();
    Write("\x1b[?25l\x1b[?7h\x1b(B\x1b[?2004l" "after modes\r\n");
    Write("a\tb\tc\t\td\r\n" "\t\t\t\t\t\t\t\t\t\tend of row\r\n");
    Write("\x1b[30;100Hcorner?\x1b[99A\x1b[99Dtop left\x1b[5;1H\x1b[200Cright\x1b[99Bbottom");
    Write("\x1b[12;70H\ttab near the edge\x1b[?25h");
    EXPECT_TRUE(SameScreens());
}

TEST_F(CallerScreen, WithTheStatusLineTheDoorKeepsToRow23) {
    ShowStatusLine();
    DoorClearScreen();
    DoorGotoXY(85, 30);
    EXPECT_EQ(CursorY(), 23);
    DoorSetForeground(10);
    DoorGotoXY(1, 24);
    Write("on the last door row");
    DoorGotoXY(40, 23);
    DoorClearToEol();
    DoorGotoXY(1, 1);
    DoorRepeatChar('\xcd', 79);
    EXPECT_TRUE(SameScreens(23));
    EXPECT_EQ(caller.Row(24), "");
    EXPECT_EQ(caller.Row(25), "");
}

TEST_F(CallerScreen, ArtThenPrimitives) {
    // The art leaves the terminal in some colour and place; the primitives
    // carry on from what the emulation recorded of it.
    Write(AnsiArt(5, 3000));
    DoorSetForeground(11);
    DoorGotoXY(20, 20);
    Write("after the art");
    DoorClearToEol();
    DoorGotoXY(1, 1);
    DoorSetBackground(4);
    Write("top");
    EXPECT_TRUE(SameScreens());
}

}  // namespace
