// The AVATAR layer: every command it knows, what the local screen does with
// it and what the caller is sent, and the malformed and hostile forms.
#include <algorithm>
#include <vector>

#include "tests/support/socket_peer.h"
#include "tests/terminal/output_fixture.h"

namespace {

using AvatarEmulation = DoorOutputTest;

// Puts "row<n>....." on rows 1 to 6 of the local screen in attribute 7.
void FillRows() {
    for (int row = 1; row <= 6; ++row) {
        ScreenGotoXY(1, row);
        std::string text = "row" + std::to_string(row) + "abcdefghij";
        ScreenWrite(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
}

TEST_F(AvatarEmulation, OrdinaryCharactersPassUntouched) {
    for (int c = 0; c < 256; ++c) {
        if (c == 12 || c == 22 || c == 25) continue;
        CountedString<2> t = AvatarFilter(static_cast<uint8_t>(c));
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0], c);
    }
    EXPECT_EQ(Received(), "");
}

TEST_F(AvatarEmulation, CommandsAreCollectedPerformedAndForwarded) {
    // Byte by byte: nothing comes back for the next stage, the whole
    // command goes to the caller once complete.
    const std::string command = "\x16\x08\x05\x0a";
    for (size_t i = 0; i < command.size(); ++i) {
        CountedString<2> t = AvatarFilter(static_cast<uint8_t>(command[i]));
        EXPECT_TRUE(t.empty());
        if (i + 1 < command.size()) {
            EXPECT_EQ(Received(), "");
        }
    }
    EXPECT_EQ(Shown(Received()), Shown(command));
    EXPECT_EQ(CursorX(), 10);
    EXPECT_EQ(CursorY(), 5);
    EXPECT_EQ(emulation.avatar, AvatarState::Ground);
}

TEST_F(AvatarEmulation, FormFeedClearsBothSidesInAttribute3) {
    for (Terminal t : {Terminal::kAvatar, Terminal::kAnsi, Terminal::kPlain}) {
        Use(t);
        FillRows();
        localAttr = 0x1F;
        door.remoteAttr = 0x1F;
        emulation.avatarInsert = true;
        Write("\x0c" "A");
        EXPECT_EQ(Shown(Received()), Shown("\x16\x01\x03\x0c" "A"));
        EXPECT_EQ(Row(1), "A");
        EXPECT_EQ(Row(2), "");
        EXPECT_EQ(AttrAt(1, 1), 3);
        EXPECT_EQ(AttrAt(80, 25), 3);
        EXPECT_EQ(localAttr, 3);
        EXPECT_EQ(door.remoteAttr, 3);
        EXPECT_FALSE(emulation.avatarInsert);
    }
}

TEST_F(AvatarEmulation, RepeatCharacterIsShownLocallyAndForwarded) {
    Use(Terminal::kAvatar);
    Write("[\x19" "A\x05]");
    EXPECT_EQ(Shown(Received()), Shown("[\x19" "A\x05]"));
    EXPECT_EQ(Row(1), "[AAAAA]");
    Write("\r\n\x19" "B");
    Write(std::string(1, '\0'));  // a count of 0 written separately: nothing shown
    Write("|");
    EXPECT_EQ(Row(2), "|");
}

struct AttrCase {
    const char* bytes;
    uint8_t start;
    uint8_t expected;
};

TEST_F(AvatarEmulation, AttributeAndBlink) {
    const AttrCase cases[] = {
        {"\x16\x01\x1f", 0x07, 0x1F},
        {"\x16\x01\x9f", 0x07, 0x1F},  // blink masked off
        {"\x16\x02", 0x1E, 0x9E},
        {"\x16\x02", 0x9E, 0x9E},
    };
    Use(Terminal::kAvatar);
    for (const auto& c : cases) {
        localAttr = c.start;
        door.remoteAttr = 0;
        Write(c.bytes);
        EXPECT_EQ(Shown(Received()), Shown(c.bytes));
        EXPECT_EQ(localAttr, c.expected) << Shown(c.bytes);
        EXPECT_EQ(door.remoteAttr, c.expected);
    }
}

TEST_F(AvatarEmulation, CursorMovesAndTheirEdges) {
    struct Case {
        int x, y;
        std::string bytes;
        int endX, endY;
    };
    const Case cases[] = {
        {10, 10, "\x16\x03", 10, 9},  {10, 10, "\x16\x04", 10, 11}, {10, 10, "\x16\x05", 9, 10},
        {10, 10, "\x16\x06", 11, 10}, {10, 1, "\x16\x03", 10, 1},   {1, 10, "\x16\x05", 1, 10},
        {80, 10, "\x16\x06", 80, 10}, {10, 25, "\x16\x04", 10, 25}, {3, 3, "\x16\x08\x05\x0a", 10, 5},
        {3, 3, "\x16\x08\x1a\x0a", 3, 3},  // row 26: outside, ignored
        {3, 3, std::string("\x16\x08\x00\x00", 4), 3, 3},
    };
    Use(Terminal::kAvatar);
    for (const auto& c : cases) {
        ScreenGotoXY(c.x, c.y);
        Write(c.bytes);
        EXPECT_EQ(Shown(Received()), Shown(c.bytes));
        EXPECT_EQ(CursorX(), c.endX) << Shown(c.bytes);
        EXPECT_EQ(CursorY(), c.endY) << Shown(c.bytes);
    }
}

TEST_F(AvatarEmulation, ClearToEndOfLine) {
    FillRows();
    ScreenGotoXY(5, 2);
    Write("\x16\x07");
    EXPECT_EQ(Row(2), "row2");
    EXPECT_EQ(Row(3), "row3abcdefghij");
}

TEST_F(AvatarEmulation, InsertModePushesTheLineRight) {
    FillRows();
    ScreenGotoXY(1, 1);
    Write("\x16\x09" "AB");
    EXPECT_EQ(Row(1), "ABrow1abcdefghij");
    EXPECT_TRUE(emulation.avatarInsert);
    // Line ends and backspaces move without opening cells.
    Write("\b\r\n");
    EXPECT_EQ(Row(1), "ABrow1abcdefghij");
    EXPECT_EQ(Row(2), "row2abcdefghij");
    // The next Ctrl-V command ends it.
    Write("\x16\x06" "C");
    EXPECT_FALSE(emulation.avatarInsert);
    EXPECT_EQ(Row(2), "rCw2abcdefghij");
    // The last column drops off the row.
    ScreenGotoXY(1, 5);
    Write(std::string(79, '-') + "Z");
    ScreenGotoXY(1, 5);
    Write("\x16\x09" "*");
    EXPECT_EQ(Row(5), "*" + std::string(79, '-'));
}

TEST_F(AvatarEmulation, EveryOtherCtrlVCommandEndsInsertMode) {
    const char* commands[] = {
        "\x16\x01\x07", "\x16\x02", "\x16\x03", "\x16\x04", "\x16\x05", "\x16\x06", "\x16\x07", "\x16\x08\x01\x01",
        "\x16\x0a\x01\x01\x01\x02\x02", "\x16\x0b\x01\x01\x01\x02\x02", "\x16\x0c\x07\x01\x01",
        "\x16\x0d\x07x\x01\x01", "\x16\x0e",
    };
    for (const char* c : commands) {
        emulation.avatarInsert = true;
        Write(c);
        EXPECT_FALSE(emulation.avatarInsert) << Shown(c);
    }
    emulation.avatarInsert = true;
    Write("\x19" "a\x03");
    EXPECT_TRUE(emulation.avatarInsert);
    Write("\x16\x19\x01" "b\x01");
    EXPECT_TRUE(emulation.avatarInsert);
}

TEST_F(AvatarEmulation, ScrollAreaUpAndDown) {
    FillRows();
    ScreenGotoXY(20, 10);
    localAttr = 0x20;
    // Up one line in rows 2-4, columns 1-5.
    Write("\x16\x0a\x01\x02\x01\x04\x05");
    EXPECT_EQ(Row(1), "row1abcdefghij");
    EXPECT_EQ(Row(2), "row3abcdefghij");
    EXPECT_EQ(Row(3), "row4abcdefghij");
    EXPECT_EQ(Row(4), "     bcdefghij");
    EXPECT_EQ(AttrAt(1, 4), 0x20);
    EXPECT_EQ(Row(5), "row5abcdefghij");
    EXPECT_EQ(CursorX(), 20);
    EXPECT_EQ(CursorY(), 10);
    EXPECT_EQ(WindowBottom(), 25);

    // Down two lines in rows 1-6, columns 3-8.
    ScreenClear();
    FillRows();
    ScreenGotoXY(7, 7);
    Write("\x16\x0b\x02\x01\x03\x06\x08");
    EXPECT_EQ(Row(1), "ro      efghij");
    EXPECT_EQ(Row(2), "ro      efghij");
    EXPECT_EQ(Row(3), "row1abcdefghij");
    EXPECT_EQ(Row(4), "row2abcdefghij");
    EXPECT_EQ(Row(6), "row4abcdefghij");
    EXPECT_EQ(CursorX(), 7);
    EXPECT_EQ(CursorY(), 7);
}

TEST_F(AvatarEmulation, ScrollAreaEdges) {
    // 0 lines clears the area; zero coordinates count as 1.
    FillRows();
    Write(std::string("\x16\x0a\x00\x00\x00\x02\x04", 7));
    EXPECT_EQ(Row(1), "    abcdefghij");
    EXPECT_EQ(Row(2), "    abcdefghij");
    EXPECT_EQ(Row(3), "row3abcdefghij");

    // A rectangle the screen refuses (left > right) acts on the window.
    ScreenClear();
    FillRows();
    Write("\x16\x0a\x01\x01\x09\x03\x02");
    EXPECT_EQ(Row(1), "row2abcdefghij");
    EXPECT_EQ(Row(6), "");
    EXPECT_EQ(Row(5), "row6abcdefghij");

    // The bottom is clamped to 23 while the status line is shown: rows 24
    // and 25 are not the door's.
    ScreenClear();
    ShowStatusLine();
    ScreenWindow(1, 1, 80, 25);
    for (int row = 20; row <= 25; ++row) {
        ScreenGotoXY(1, row);
        // Appended, not "r" + ...: GCC 12 at -O3 warns of a false overlap there.
        std::string text = std::string("r").append(std::to_string(row));
        ScreenWrite(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    ScreenWindow(1, 1, 80, 23);
    // Rows 24 and 25 now hold whatever the status line put there.
    Write("");
    const std::string row24 = Row(24), row25 = Row(25);
    Write("\x16\x0a\x01\x14\x01\xff\xff");
    EXPECT_EQ(Row(20), "r21");
    EXPECT_EQ(Row(22), "r23");
    EXPECT_EQ(Row(23), "");
    EXPECT_EQ(Row(24), row24);
    EXPECT_EQ(Row(25), row25);
    // Hundreds of lines simply clear the area.
    Write("\x16\x0b\xff\x01\x01\x17\x50");
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(Row(row), "") << row;
    EXPECT_EQ(Row(24), row24);
}

TEST_F(AvatarEmulation, FillAndClearAreaAreClampedToTheScreen) {
    struct Case {
        bool statusShown;
        int x, y;
        std::string bytes;
        int firstCol, lastCol, firstRow, lastRow;
        uint8_t ch, attr;
    };
    const Case cases[] = {
        {false, 75, 3, std::string("\x16\x0d\x1e" "#\x02\x0a", 6), 75, 80, 3, 4, '#', 0x1E},
        {true, 10, 21, std::string("\x16\x0d\x4f" "%\x05\x03", 6), 10, 12, 21, 23, '%', 0x4F},
        {false, 10, 21, std::string("\x16\x0d\x4f" "%\x09\x03", 6), 10, 12, 21, 25, '%', 0x4F},
        {false, 1, 1, std::string("\x16\x0c\x9c\x02\x03", 5), 1, 3, 1, 2, ' ', 0x1C},  // blink masked
        {false, 79, 25, std::string("\x16\x0d\x07" "=\xff\xff", 6), 79, 80, 25, 25, '=', 0x07},
    };
    for (const auto& c : cases) {
        ScreenWindow(1, 1, 80, 25);
        localAttr = 7;
        ScreenClear();
        for (int row = 1; row <= 25; ++row) {
            ScreenGotoXY(1, row);
            std::string dots(79, '.');
            ScreenWrite(reinterpret_cast<const uint8_t*>(dots.data()), dots.size());
        }
        if (c.statusShown) ShowStatusLine(); else HideStatusLine();
        // Rows 24 and 25 now hold whatever the status line put there.
        Write("");
        const std::string row24 = Row(24), row25 = Row(25);
        ScreenGotoXY(c.x, c.y);
        Write(c.bytes);
        EXPECT_EQ(Shown(Received()), Shown(c.bytes));
        if (c.statusShown) {
            EXPECT_EQ(Row(24), row24) << Shown(c.bytes);
            EXPECT_EQ(Row(25), row25) << Shown(c.bytes);
        }
        // With the status line shown, rows 24 and 25 are the status line's
        // (the supervision writes its live fields there).
        for (int row = 1; row <= (c.statusShown ? 23 : 25); ++row) {
            for (int col = 1; col <= 80; ++col) {
                bool inside = col >= c.firstCol && col <= c.lastCol && row >= c.firstRow && row <= c.lastRow;
                uint8_t was = col == 80 ? ' ' : '.';
                ASSERT_EQ(CharAt(col, row), inside ? c.ch : was) << Shown(c.bytes) << " " << col << "," << row;
                ASSERT_EQ(AttrAt(col, row), inside ? c.attr : 7) << col << "," << row;
            }
        }
        EXPECT_EQ(localAttr, c.attr);
        EXPECT_EQ(door.remoteAttr, c.attr);
        EXPECT_EQ(CursorX(), c.x);
        EXPECT_EQ(CursorY(), c.y);
    }
    // Nothing at all with 0 rows or 0 columns.
    ScreenClear();
    Write(std::string("\x16\x0d\x1e" "#\x00\x05", 6));
    Write(std::string("\x16\x0d\x1e" "#\x05\x00", 6));
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row), "");
}

TEST_F(AvatarEmulation, DeleteCellPullsTheLineLeft) {
    FillRows();
    door.remoteAttr = 0x30;
    ScreenGotoXY(2, 1);
    Write("\x16\x0e");
    EXPECT_EQ(Row(1), "rw1abcdefghij");
    EXPECT_EQ(AttrAt(80, 1), 0x30);
    EXPECT_EQ(CharAt(80, 1), ' ');
    EXPECT_EQ(CursorX(), 2);
    ScreenGotoXY(80, 2);
    Write("\x16\x0e");
    EXPECT_EQ(Row(2), "row2abcdefghij");
}

TEST_F(AvatarEmulation, NoCommandShowsBothCharacters) {
    const std::string forms[] = {"\x16X", std::string("\x16\x00", 2), "\x16\x0f", "\x16\x16", "\x16\xff"};
    for (const auto& f : forms) {
        ScreenClear();
        Write(f + "!");
        EXPECT_EQ(Shown(Received()), Shown(f + "!"));
        EXPECT_EQ(CharAt(1, 1), 0x16);
        EXPECT_EQ(CharAt(2, 1), static_cast<uint8_t>(f[1]));
        EXPECT_EQ(CharAt(3, 1), '!');
        EXPECT_EQ(emulation.avatar, AvatarState::Ground);
    }
}

TEST_F(AvatarEmulation, UnfinishedCommandsSwallowOutputUntilComplete) {
    Write("\x16\x08\x05");
    Write("");
    EXPECT_EQ(Received(), "");
    Write("\x07" "after");
    EXPECT_EQ(Shown(Received()), Shown("\x16\x08\x05\x07" "after"));
    EXPECT_EQ(Row(5), "      after");
}

TEST_F(AvatarEmulation, PatternRepeatReturnsNothingAndForwardsNothing) {
    const std::string command = "\x16\x19\x02" "ab\x03";
    std::string got;
    for (char c : command) {
        CountedString<2> t = AvatarFilter(static_cast<uint8_t>(c));
        EXPECT_TRUE(t.empty());
    }
    // The expansion came through the door output, not the command.
    EXPECT_EQ(Received(), "ababab");
    // An empty pattern writes nothing.
    Write(std::string("\x16\x19\x00\x09", 4) + "|");
    EXPECT_EQ(Received(), "|");
}

TEST_F(AvatarEmulation, APatternTooLongForTheBufferDoesNotSwallowTheRest) {
    // 252 pattern characters could never fit: the bytes go to the caller as
    // they came and the output goes on.
    Write("\x16\x19\xfc");
    EXPECT_EQ(Shown(Received()), Shown("\x16\x19\xfc"));
    Write("visible");
    EXPECT_EQ(Received(), "visible");
    EXPECT_EQ(Row(1), "visible");
    // 251 is the longest that fits.
    std::string pattern(251, 'p');
    Write(std::string("\x16\x19\xfb") + pattern + "\x01");
    EXPECT_EQ(Received(), pattern);
}

// The work of a wait for room that writes through the door output once (as
// a sysop's hot key run by the supervision does) and lets the caller read.
int slowPeer = -1;
std::string slowPeerGot;
bool hotKeyWritten = false, inHotKeyWork = false;
void HotKeyWhileWaiting() {
    if (inHotKeyWork) return;
    inHotKeyWork = true;
    for (std::string more; !(more = ReadSome(slowPeer, 0)).empty();) slowPeerGot += more;
    if (!hotKeyWritten) {
        hotKeyWritten = true;
        DeviceWrite(devices.standardOutput, reinterpret_cast<const uint8_t*>("k"), 1);
    }
    inHotKeyWork = false;
}

TEST_F(AvatarEmulation, OutputWrittenWhileACommandWaitsForRoomComesBeforeIt) {
    // The caller's line is full and its queue nearly so: a finished command
    // waits for room, and a hot key writes "k" meanwhile. That text is
    // ordinary output before the command on both sides, not part of it.
    Use(Terminal::kAvatar);
    const std::string commands[] = {"\x16\x01\x1e", "\x16\x08\x05\x0a", "\x19" "A\x03", "\x16\x02", "\x0c"};
    for (const std::string& command : commands) {
        SCOPED_TRACE(Shown(command));
        localAttr = door.remoteAttr = 7;
        ScreenClear();
        Write("k" + command + "X");
        const std::string wanted = Received();
        std::vector<uint8_t> screen(screenBuffer, screenBuffer + kScreenRows * kScreenColumns * 2);
        const int x = CursorX(), y = CursorY();

        localAttr = door.remoteAttr = 7;
        ScreenClear();
        emulation = EmulationState{};
        const size_t filled = FillSocket(doorFd);
        // The line's queue holds 64 KB: one byte of room is left.
        const std::string queued(64 * 1024 - 1, '.');
        HostPortWrite(door.portIndex, reinterpret_cast<const uint8_t*>(queued.data()), queued.size());
        slowPeer = peerFd;
        slowPeerGot.clear();
        hotKeyWritten = false;
        HostPortSetWaitWork(HotKeyWhileWaiting);
        HostPortSetWaitWorkDue([] { return int64_t{0}; });
        Write(command + "X");
        HostPortSetWaitWork(nullptr);
        HostPortSetWaitWorkDue(nullptr);
        EXPECT_TRUE(hotKeyWritten);
        const std::string got = slowPeerGot + Received();
        ASSERT_GE(got.size(), filled + queued.size());
        EXPECT_EQ(Shown(got.substr(filled + queued.size())), Shown(wanted));
        EXPECT_TRUE(std::equal(screen.begin(), screen.end(), screenBuffer)) << "the local screen";
        EXPECT_EQ(CursorX(), x);
        EXPECT_EQ(CursorY(), y);
        EXPECT_EQ(emulation.avatar, AvatarState::Ground);
    }
}

}  // namespace
