// The screen primitives, byte for byte as ANSI, AVATAR and plain callers
// receive them, and what each leaves on the local screen.
#include <cstring>

#include "tests/terminal/output_fixture.h"

namespace {

// A move from one place to another: what the caller is sent and where the
// local cursor ends.
struct GotoCase {
    int fromX, fromY, toX, toY;
    std::string sent;
    int endX, endY;
};

class OutputPrimitives : public DoorOutputTest {
protected:
    void ExpectGoto(const GotoCase& c) {
        ScreenGotoXY(c.fromX, c.fromY);
        DoorGotoXY(static_cast<uint8_t>(c.toX), static_cast<uint8_t>(c.toY));
        EXPECT_EQ(Shown(Received()), Shown(c.sent))
            << "(" << c.fromX << "," << c.fromY << ") -> (" << c.toX << "," << c.toY << ")";
        EXPECT_EQ(CursorX(), c.endX);
        EXPECT_EQ(CursorY(), c.endY);
    }
};

struct AttributeCase {
    uint8_t from, to;
    const char* ansi;
    const char* avatar;
};

// Every change a caller can be sent: the fewest ANSI parameters, a reset
// only when bright or blink must go off, the AVATAR attribute and blink.
const AttributeCase kAttributeCases[] = {
    {0x07, 0x0E, "\x1b[1;33m", "\x16\x01\x0e"},
    {0x0E, 0x07, "\x1b[0m", "\x16\x01\x07"},
    {0x07, 0x1F, "\x1b[1;44m", "\x16\x01\x1f"},
    {0x07, 0x87, "\x1b[5m", "\x16\x02"},
    {0x0F, 0x0E, "\x1b[33m", "\x16\x01\x0e"},
    {0x07, 0x70, "\x1b[30;47m", "\x16\x01\x70"},
    {0x03, 0x07, "\x1b[37m", "\x16\x01\x07"},
    // Blink off: reset, then only what differs from grey on black.
    {0x87, 0x17, "\x1b[0;44m", "\x16\x01\x17"},
    {0x8F, 0x0F, "\x1b[0;1m", "\x16\x01\x0f"},
    // Bright and blink on together with new colours.
    {0x01, 0xCE, "\x1b[1;5;33;41m", "\x16\x01\x4e\x16\x02"},
    // Reset with nothing left to set again but the colours that differ.
    {0x9E, 0x30, "\x1b[0;30;46m", "\x16\x01\x30"},
};

TEST_F(OutputPrimitives, SendAttributeSendsTheShortestChange) {
    for (const auto& c : kAttributeCases) {
        for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
            Use(t);
            emulation.avatarInsert = true;
            door.remoteAttr = c.from;
            localAttr = c.to;
            SendAttribute();
            const char* expected = t == Terminal::kAnsi ? c.ansi : c.avatar;
            EXPECT_EQ(Shown(Received()), Shown(expected))
                << std::hex << int(c.from) << " -> " << int(c.to) << (t == Terminal::kAnsi ? " ANSI" : " AVATAR");
            EXPECT_EQ(door.remoteAttr, c.to);
            if (t == Terminal::kAvatar) { EXPECT_FALSE(emulation.avatarInsert); }
        }
    }
}

TEST_F(OutputPrimitives, SendAttributeSendsNothingWhenUnchangedOrPlain) {
    for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar, Terminal::kPlain}) {
        Use(t);
        door.remoteAttr = 0x1E;
        localAttr = 0x1E;
        SendAttribute();
        EXPECT_EQ(Received(), "");
    }
    Use(Terminal::kPlain);
    localAttr = 0x4F;
    SendAttribute();
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(door.remoteAttr, 0x1E);
}

TEST_F(OutputPrimitives, ColourPrimitivesChangeTheLocalAttribute) {
    struct Case {
        uint8_t start;
        void (*op)();
        uint8_t expected;
    };
    const Case cases[] = {
        {0x17, [] { DoorSetForeground(14); }, 0x1E},
        {0x97, [] { DoorSetForeground(14); }, 0x1E},    // blink off
        {0x17, [] { DoorSetForeground(0x8F); }, 0x9F},  // blink on, colour 15
        {0x17, [] { DoorSetForeground(0x1C); }, 0x9C},  // any high bit means blink
        {0x8E, [] { DoorSetBackground(4); }, 0xCE},
        {0x8E, [] { DoorSetBackground(0x0C); }, 0xCE},  // only the low three bits
        {0x1F, [] { DoorLowVideo(); }, 0x17},
        {0x17, [] { DoorHighVideo(); }, 0x1F},
    };
    Use(Terminal::kPlain);
    for (const auto& c : cases) {
        localAttr = c.start;
        c.op();
        EXPECT_EQ(localAttr, c.expected) << std::hex << int(c.start);
    }
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(door.remoteAttr, 7);
}

TEST_F(OutputPrimitives, SetForegroundSendsOnlyTheFirstTime) {
    DoorSetForeground(14);
    EXPECT_EQ(Shown(Received()), Shown("\x1b[1;33m"));
    DoorSetForeground(14);
    EXPECT_EQ(Received(), "");

    Use(Terminal::kAvatar);
    localAttr = 7;
    door.remoteAttr = 7;
    DoorSetForeground(14);
    EXPECT_EQ(Shown(Received()), Shown("\x16\x01\x0e"));
    DoorSetForeground(0x8F);
    EXPECT_EQ(Shown(Received()), Shown("\x16\x01\x0f\x16\x02"));
    EXPECT_EQ(localAttr, 0x8F);
}

TEST_F(OutputPrimitives, BeforeTheSessionOpensOnlyTheLocalScreenChanges) {
    door.sessionOpen = false;
    DoorSetForeground(12);
    DoorGotoXY(10, 5);
    DoorClearToEol();
    EXPECT_EQ(localAttr, 0x0C);
    EXPECT_EQ(CursorX(), 10);
    EXPECT_EQ(CursorY(), 5);
    DoorClearScreen();
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(door.remoteAttr, 7);
}

struct MoveCase {
    int fromX, fromY, toX, toY;
    const char* ansi;
    const char* avatar;
};

const MoveCase kMoves[] = {
    {5, 10, 5, 11, "\x1b[1B", "\x16\x04"},
    {5, 10, 5, 9, "\x1b[1A", "\x16\x03"},
    {5, 10, 6, 10, "\x1b[1C", "\x16\x06"},
    {5, 10, 4, 10, "\x1b[1D", "\x16\x05"},
    {1, 3, 1, 4, "\x1b[4H", "\x16\x04"},      // ties with ESC[1B: the first wins
    {5, 1, 10, 1, "\x1b[5C", "\x16\x08\x01\x0a"},
    {1, 2, 1, 1, "\x1b[H", "\x16\x03"},
    {1, 1, 40, 12, "\x1b[12;40H", "\x16\x08\x0c\x28"},
    {30, 1, 70, 1, "\x1b[40C", "\x16\x08\x01\x46"},  // ESC[;70H is longer
    {30, 5, 70, 1, "\x1b[;70H", "\x16\x08\x01\x46"},
    {30, 5, 1, 20, "\x1b[20H", "\x16\x08\x14\x01"},
    {12, 20, 12, 3, "\x1b[17A", "\x16\x08\x03\x0c"},
    {80, 25, 1, 1, "\x1b[H", "\x16\x08\x01\x01"},
    {9, 9, 10, 10, "\x1b[10;10H", "\x16\x08\x0a\x0a"},
};

TEST_F(OutputPrimitives, GotoSendsTheShortestMove) {
    for (const auto& m : kMoves) {
        for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
            Use(t);
            ScreenGotoXY(m.fromX, m.fromY);
            emulation.avatarInsert = true;
            DoorGotoXY(static_cast<uint8_t>(m.toX), static_cast<uint8_t>(m.toY));
            EXPECT_EQ(Shown(Received()), Shown(t == Terminal::kAnsi ? m.ansi : m.avatar))
                << "(" << m.fromX << "," << m.fromY << ") -> (" << m.toX << "," << m.toY << ")";
            EXPECT_EQ(CursorX(), m.toX);
            EXPECT_EQ(CursorY(), m.toY);
            if (t == Terminal::kAvatar) { EXPECT_FALSE(emulation.avatarInsert); }
        }
    }
}

// Text that ends in column 80 of row `row`: the local cursor is then at the
// start of the next row, a terminal of today's still in column 80.
struct AfterLastColumnCase {
    int row;            // the text ends in column 80 of this row
    int toX, toY;
    const char* ansi;   // what an ANSI caller is sent for the move
    const char* avatar;
};

const AfterLastColumnCase kAfterLastColumn[] = {
    // The wall's save prompt: 80 blanks on row 22, then back to its start.
    {22, 1, 22, "\x1b[22H", "\x16\x08\x16\x01"},
    // Where the local cursor already stands: the caller's is elsewhere.
    {10, 1, 11, "\x1b[11H", "\x16\x08\x0b\x01"},
    {10, 2, 11, "\x1b[11;2H", "\x16\x08\x0b\x02"},
    {10, 5, 12, "\x1b[12;5H", "\x16\x08\x0c\x05"},
    {1, 40, 1, "\x1b[;40H", "\x16\x08\x01\x28"},
    {24, 1, 1, "\x1b[H", "\x16\x08\x01\x01"},
};

TEST_F(OutputPrimitives, GotoAfterTheLastColumnIsAbsolute) {
    for (const auto& c : kAfterLastColumn) {
        for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
            Use(t);
            ScreenGotoXY(1, c.row);
            Write(std::string(80, '-'));
            Received();
            DoorGotoXY(static_cast<uint8_t>(c.toX), static_cast<uint8_t>(c.toY));
            EXPECT_EQ(Shown(Received()), Shown(t == Terminal::kAnsi ? c.ansi : c.avatar))
                << "after row " << c.row << " to (" << c.toX << "," << c.toY << ")";
            EXPECT_EQ(CursorX(), c.toX);
            EXPECT_EQ(CursorY(), c.toY);
            // Once moved, the next move is the shortest again.
            DoorGotoXY(static_cast<uint8_t>(c.toX + 1), static_cast<uint8_t>(c.toY));
            EXPECT_EQ(Shown(Received()), Shown(t == Terminal::kAnsi ? "\x1b[1C" : "\x16\x06"));
        }
    }
    // A character written after column 80 brings a terminal of today to the
    // same place as the local screen: moves are relative again. A line end
    // or a backspace first leaves the two a row apart until an absolute move.
    struct After {
        const char* text;
        const char* move;  // for a move one row down from the local cursor
    } afters[] = {
        {"xy", "\\e[1B"},
        {"\r\nab", "\\e[8;3H"},
        {"\nab", "\\e[8;3H"},
        {"\b\bab", "\\e[7;3H"},
    };
    for (const After& a : afters) {
        Use(Terminal::kAnsi);
        ScreenGotoXY(1, 5);
        Write(std::string(80, '-') + a.text);
        Received();
        int x = CursorX(), y = CursorY();
        DoorGotoXY(static_cast<uint8_t>(x), static_cast<uint8_t>(y + 1));
        EXPECT_EQ(Shown(Received()), a.move) << Shown(a.text);
    }
}

TEST_F(OutputPrimitives, GotoThePresentPlaceSendsNothing) {
    for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar, Terminal::kPlain}) {
        Use(t);
        ScreenGotoXY(7, 8);
        DoorGotoXY(7, 8);
        EXPECT_EQ(Received(), "");
        EXPECT_EQ(CursorX(), 7);
        EXPECT_EQ(CursorY(), 8);
    }
}

TEST_F(OutputPrimitives, GotoIsClampedToTheScreenAndTheStatusLine) {
    ShowStatusLine();
    ExpectGoto({1, 1, 85, 30, "\x1b[23;80H", 80, 23});
    HideStatusLine();
    ExpectGoto({1, 1, 85, 30, "\x1b[25;80H", 80, 25});
    // Row and column 0 do not exist: they count as 1 on both sides.
    ExpectGoto({5, 5, 0, 0, "\x1b[H", 1, 1});
}

TEST_F(OutputPrimitives, PlainCallerMovesByPrinting) {
    const GotoCase cases[] = {
        {5, 3, 10, 6, "\r\n\r\n\r\n" + std::string(9, ' '), 10, 6},
        {10, 4, 12, 4, "  ", 12, 4},
        {10, 4, 7, 4, "\b\b\b", 7, 4},
        {5, 5, 3, 2, "\b\b", 3, 5},   // never up: only the column
        {5, 5, 9, 1, "    ", 9, 5},
        {20, 2, 1, 3, "\r\n", 1, 3},
    };
    Use(Terminal::kPlain);
    for (const GotoCase& c : cases) ExpectGoto(c);
}

TEST_F(OutputPrimitives, PlainGotoEndsWhenTheOutputIsStopped) {
    // A stopped display drops every character; the cursor never gets
    // there, and the move must still come back.
    Use(Terminal::kPlain);
    door.stopKeys = Str::Char(0);
    ScreenGotoXY(1, 1);
    DoorGotoXY(40, 10);
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(CursorY(), 1);
}

TEST_F(OutputPrimitives, ClearScreenForEachCaller) {
    struct Case {
        Terminal t;
        const char* sent;
    };
    const Case cases[] = {
        {Terminal::kAnsi, ":\b \b\x1b[0;36m\x1b[2J\x1b[H"},
        {Terminal::kAvatar, ":\b \b\x16\x01\x03\x0c"},
        {Terminal::kPlain, ":\b \b\x16\x01\x03\x0c"},
    };
    for (const auto& c : cases) {
        Use(c.t);
        Write("some text");
        ScreenGotoXY(30, 12);
        localAttr = 0x1F;
        door.remoteAttr = 0x1F;
        emulation.avatarInsert = true;
        Received();
        DoorClearScreen();
        EXPECT_EQ(Shown(Received()), Shown(c.sent));
        EXPECT_EQ(localAttr, 3);
        EXPECT_EQ(door.remoteAttr, 3);
        EXPECT_EQ(CursorX(), 1);
        EXPECT_EQ(CursorY(), 1);
        if (c.t != Terminal::kAnsi) { EXPECT_FALSE(emulation.avatarInsert); }
        for (int row = 1; row <= kScreenRows; ++row) {
            ASSERT_EQ(Row(row), "") << row;
            for (int x = 1; x <= kScreenColumns; ++x) ASSERT_EQ(AttrAt(x, row), 3);
        }
    }
}

TEST_F(OutputPrimitives, ClearScreenFollowsTheCallersChoiceWhenNotAlways) {
    output.clearAlways = false;
    struct Case {
        Terminal t;
        bool clearBit;
        bool clears;
    };
    const Case cases[] = {
        {Terminal::kAnsi, true, true},   {Terminal::kAvatar, true, true},
        {Terminal::kAnsi, false, false}, {Terminal::kPlain, true, false},
    };
    for (const auto& c : cases) {
        Use(c.t);
        door.exitInfo.attributes() = c.clearBit ? kAttrClearScreen : 0;
        localAttr = 7;
        door.remoteAttr = 7;
        Write("x");
        Received();
        DoorClearScreen();
        std::string sent = Received();
        EXPECT_EQ(!sent.empty(), c.clears);
        EXPECT_EQ(Row(1).empty(), c.clears);
        EXPECT_EQ(localAttr, c.clears ? 3 : 7);
        ScreenClear();
        ScreenGotoXY(1, 1);
    }
}

TEST_F(OutputPrimitives, ClearScreenSendsWhatWasBufferedFirst) {
    // A character still in the device buffer goes out before the clear.
    devices.standardOutput.buffer[0] = 'Q';
    devices.standardOutput.count = 1;
    DoorClearScreen();
    EXPECT_EQ(Shown(Received()), Shown("Q:\b \b\x1b[0;36m\x1b[2J\x1b[H"));
}

TEST_F(OutputPrimitives, ClearToEndOfLine) {
    const std::pair<Terminal, std::string> cases[] = {
        {Terminal::kAnsi, "\x1b[K"},
        {Terminal::kAvatar, "\x16\x07"},
        {Terminal::kPlain, std::string(5, ' ')},
    };
    for (const auto& [t, sent] : cases) {
        Use(t);
        ScreenGotoXY(1, 4);
        Write(std::string(80, '#').substr(0, 79));
        ScreenGotoXY(75, 4);
        Received();
        emulation.avatarInsert = true;
        DoorClearToEol();
        EXPECT_EQ(Shown(Received()), Shown(sent));
        EXPECT_EQ(Row(4), std::string(74, '#'));
        if (t == Terminal::kAvatar) { EXPECT_FALSE(emulation.avatarInsert); }
    }
}

TEST_F(OutputPrimitives, RepeatCharacter) {
    struct Case {
        Terminal t;
        uint8_t count;
        std::string sent;
    };
    const Case cases[] = {
        {Terminal::kAvatar, 5, std::string("\x19-\x05")},
        {Terminal::kAvatar, 255, std::string("\x19-\xff")},
        {Terminal::kAvatar, 3, std::string("\x19-\x03")},
        {Terminal::kAvatar, 2, "--"},
        {Terminal::kAvatar, 0, ""},
        {Terminal::kAnsi, 5, "-----"},
        {Terminal::kPlain, 1, "-"},
        {Terminal::kAnsi, 0, ""},
    };
    for (const auto& c : cases) {
        Use(c.t);
        ScreenClear();
        DoorRepeatChar('-', c.count);
        EXPECT_EQ(Shown(Received()), Shown(c.sent)) << int(c.count);
        // The local screen shows the dashes either way (wrapping at 80).
        size_t shown = 0;
        for (int row = 1; row <= kScreenRows; ++row) shown += Row(row).size();
        EXPECT_EQ(shown, c.count);
    }
}

TEST_F(OutputPrimitives, RepeatCharacterBeforeTheSessionIsPlain) {
    door.sessionOpen = false;
    Use(Terminal::kAnsi);
    MakeLocalScreenDevice(devices.standardOutput);
    DoorRepeatChar('=', 4);
    EXPECT_EQ(Row(1), "====");
    EXPECT_EQ(Received(), "");
}

}  // namespace
