// The split screen the door draws: the two windows and name bars for the
// caller's screen length, every editing key, insert mode on the bar, the
// wrap at the end of a line, the ANSI jump by five lines and the AVATAR
// scroll by one, and the arrow slots lent to the chat.
#include "tests/sysop/chat_fixture.h"

namespace {

// These tests play queued turns against SplitScreenChat and inspect both screens from inside the
// chat, through Look turns, since the windows are cleared when it ends. The sysop types in the
// upper window, whose text starts on row 2, and the caller in the lower one, below a second name
// bar that depends on the screen length. Most checks go through ExpectRow and ExpectAttr, which
// compare the sysop's screen and, for an ANSI caller, the emulated one too. For AVATAR the raw
// bytes in `received` show which terminal commands were sent.
constexpr int kHome = 71, kUp = 72, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kIns = 82, kDel = 83;

class SplitChatTest : public ChatTest {
protected:
    // The result is 0 after the sysop's ESC and 1 after ^S. The starting 255 matches neither, so a
    // chat that does not return normally cannot pass by chance.
    uint8_t RunSplitChat(std::vector<Turn> turns) {
        uint8_t result = 255;
        EXPECT_EQ(Play(std::move(turns), [&] { result = SplitScreenChat(); }), -1) << "the chat did not end";
        return result;
    }
    // Row `row` on both screens (the caller's only for an ANSI caller).
    void ExpectRow(int row, const std::string& text, const char* what = "") {
        EXPECT_EQ(Row(row), text) << "local row " << row << " " << what;
        // With AVATAR on, only the local screen is compared, so a passing row says nothing about
        // the bytes the caller was sent.
        if (door.ansiOn && !door.avatarOn) {
            EXPECT_EQ(callerScreen.Row(row), text) << "caller row " << row << " " << what;
        }
    }
    void ExpectAttr(int column, int row, uint8_t attr) {
        EXPECT_EQ(AttrAt(column, row), attr) << "local (" << column << "," << row << ")";
        if (door.ansiOn && !door.avatarOn) {
            EXPECT_EQ(callerScreen.AttrAt(column, row), attr) << "caller (" << column << "," << row << ")";
        }
    }
};

TEST_F(SplitChatTest, WindowsAndNameBarsFollowTheScreenLength) {
    struct LayoutCase {
        uint16_t screenLength;
        int callerBar;   // the caller's first row is the one below
    };
    // A length from 4 to 23 is used as it is; anything outside that range counts as 23. The
    // caller's bar stands at length / 2 + 1: 16 gives 8 + 1 = 9, 4 gives 3, and 24, 3, 0 and 200
    // all give 11 + 1 = 12.
    const LayoutCase cases[] = {{24, 12}, {23, 12}, {16, 9}, {12, 7}, {4, 3}, {3, 12}, {0, 12}, {200, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenLength);
        door.exitInfo.screenLength() = c.screenLength;
        EXPECT_EQ(RunSplitChat({Sysop("from the sysop"), Caller("from the caller"), Look([&] {
                                    ExpectRow(1, "Sam Sysop");
                                    ExpectAttr(1, 1, 0x70);
                                    // Checking column 80 as well as column 1 shows that the bar's
                                    // colour spans the full width and not just the name.
                                    ExpectAttr(80, 1, 0x70);
                                    ExpectRow(2, "from the sysop");
                                    ExpectAttr(1, 2, 3);
                                    ExpectRow(c.callerBar, "Jane Caller");
                                    ExpectAttr(80, c.callerBar, 0x70);
                                    ExpectRow(c.callerBar + 1, "from the caller");
                                    ExpectAttr(1, c.callerBar + 1, 3);
                                }),
                                Sysop("\x1b")}),
                  0);
        // Both screens are cleared when the chat ends.
        EXPECT_EQ(Row(1), "");
        EXPECT_EQ(callerScreen.Row(c.callerBar + 1), "");
    }
}

TEST_F(SplitChatTest, EditingKeys) {
    for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
        SCOPED_TRACE(t == Terminal::kAnsi ? "ANSI" : "AVATAR");
        Use(t);
        received.clear();
        // The turns build on each other, so a change to one shifts all later rows. After "Xbcdefg"
        // two Lefts put the cursor on "f"; Z goes in before it, Del removes the "f" and Backspace
        // the "Z". Up and Down keep the column: after "next" the cursor is in column 5, so "?"
        // replaces the "e" of row 2, and two Downs from column 6 put the "v" behind five blanks.
        // The caller's Down and Up cancel out.
        const std::vector<Turn> turns = {
            Sysop("abcdef"), Sysop(Ext(kHome) + "X"), Look([&] { ExpectRow(2, "Xbcdef", "Home, overwrite"); }),
            Sysop(Ext(kEnd) + "g"), Sysop(Ext(kLeft) + Ext(kLeft) + Ext(kIns)),
            Look([&] {
                EXPECT_EQ(CharAt(75, 1), 'I');
                ExpectAttr(75, 1, 0x70);
            }),
            Sysop("Z"), Look([&] { ExpectRow(2, "XbcdeZfg", "insert"); }),
            Sysop(Ext(kDel)), Look([&] { ExpectRow(2, "XbcdeZg", "Del"); }),
            Sysop("\b"), Look([&] { ExpectRow(2, "Xbcdeg", "Backspace"); }),
            Sysop(Ext(kIns)), Look([&] { EXPECT_EQ(CharAt(75, 1), ' '); }),
            Sysop(Ext(kRight) + "!"), Look([&] { ExpectRow(2, "Xbcdeg!", "Right, overwrite"); }),
            Sysop("\rnext" + Ext(kUp) + "?"), Look([&] {
                ExpectRow(2, "Xbcd?g!", "Up");
                ExpectRow(3, "next");
            }),
            Sysop(Ext(kDown) + Ext(kDown) + "v"), Look([&] { ExpectRow(4, "     v", "Down"); }),
            Sysop(Ext(kHome) + "\b" + Ext(kLeft) + "w"), Look([&] { ExpectRow(4, "w    v", "nothing left of column 1"); }),
            Caller("\x1b[B\x1b[Acaller"), Look([&] { ExpectRow(13, "caller", "the caller's own window"); }),
            Sysop("\x1b"),
        };
        EXPECT_EQ(RunSplitChat(turns), 0);
        if (t == Terminal::kAvatar) {
            // The AVATAR terminal inserts and deletes by itself.
            EXPECT_NE(received.find("\x16\tZ"), std::string::npos);
            // The search for the insert command includes the "Z", so it must come directly before
            // the typed character; the delete command stands alone.
            EXPECT_NE(received.find("\x16\x0e"), std::string::npos);
        }
    }
}

TEST_F(SplitChatTest, KeysThatDoNothingAndTheBell) {
    // The literals are split because a hex escape takes in every hex digit that follows: unsplit,
    // the "b" and "d" would become part of the escape. The caller's ESC is dropped by itself, and
    // the "d" behind it still appears.
    EXPECT_EQ(RunSplitChat({Sysop("a`\x02\x0b" "b"), Caller("c\x13\x1b" "d`"), Sysop("\a"),
                            Look([&] {
                                ExpectRow(2, "ab");
                                ExpectRow(13, "cd");
                            }),
                            Sysop("\x1b")}),
              0);
    EXPECT_NE(received.find('\a'), std::string::npos);
}

TEST_F(SplitChatTest, TheEndOfALineWraps) {
    struct WrapCase {
        const char* what;
        bool insert;
        std::string typed;
        std::string first, second;
    };
    // Every text is 80 characters long, one more than a row holds. 75 + 1 + 4 moves "bcde" down
    // whole; 79 x's have no place to break, so just the "y" goes below. With a blank in column 79
    // the row is full but no word has to move.
    const WrapCase cases[] = {
        {"the last word moves down", false, std::string(75, 'a') + " bcde", std::string(75, 'a'), "bcde"},
        {"the same in insert mode", true, std::string(75, 'a') + " bcde", std::string(75, 'a'), "bcde"},
        {"without a blank the line just goes on below", false, std::string(79, 'x') + "y", std::string(79, 'x'),
         "y"},
        {"a blank at the end: nothing moves", false, std::string(78, 'x') + " y", std::string(78, 'x'), "y"},
    };
    for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(t == Terminal::kAnsi ? "ANSI: " : "AVATAR: ") + c.what);
            Use(t);
            EXPECT_EQ(RunSplitChat({Sysop(c.insert ? Ext(kIns) : ""), Sysop(c.typed), Look([&] {
                                        ExpectRow(2, c.first);
                                        ExpectRow(3, c.second);
                                    }),
                                    Sysop("\x1b")}),
                      0);
        }
    }
}

TEST_F(SplitChatTest, TheWrappedWordReplacesWhatTheNextLineHeld) {
    // The sysop goes back up to the first line and types past its end; the
    // word lands on the second line, which held other text.
    EXPECT_EQ(RunSplitChat({Sysop(std::string(70, 'a') + "\r" + "second line here"),
                            Sysop(Ext(kUp) + Ext(kEnd) + " bcdefghij"), Look([&] {
                                ExpectRow(2, std::string(70, 'a'));
                                // The old text is 16 characters and the wrapped word 9, so a row
                                // that was merely overwritten would still show the end of the old
                                // line.
                                ExpectRow(3, "bcdefghij");
                            }),
                            Sysop("\x1b")}),
              0);
}

// Lines typed into a window, one per Enter.
std::string Lines(const char* prefix, int count) {
    // Lines("L", 2) gives "L1\rL2\r". The last Enter matters: it leaves the cursor on the row
    // after the final line, which forces a full window to scroll.
    std::string s;
    // Appended piece by piece: GCC 12 at -O3 warns of a false overlap in
    // prefix + std::to_string(i).
    for (int i = 1; i <= count; ++i) s.append(prefix).append(std::to_string(i)).append("\r");
    return s;
}

TEST_F(SplitChatTest, AnAnsiWindowJumpsByFiveLines) {
    struct JumpCase {
        const char* what;
        uint16_t screenLength;
        bool sysop;
        int lines;                       // typed, each ended by Enter
        int firstRow;                    // the window's first row
        std::vector<std::string> rows;   // from the first row on after the jump
        int cursorRow;
    };
    // The typed lines fill the window exactly, and the last Enter runs off its bottom. For length
    // 24 the caller has rows 13 to 23: after L1 to L11 the jump drops five lines, L6 to L11 move
    // to rows 13 to 18, and "next" goes on row 19. For length 8 the window is rows 6 to 8, fewer
    // than five, so all three lines go and typing resumes at the top.
    const JumpCase cases[] = {
        {"the caller's window of 23 rows", 24, false, 11, 13, {"L6", "L7", "L8", "L9", "L10", "L11", "next", ""}, 19},
        {"the sysop's window of 23 rows", 24, true, 10, 2, {"L6", "L7", "L8", "L9", "L10", "next", ""}, 7},
        {"the caller's window of 16 rows", 16, false, 7, 10, {"L6", "L7", "next", "", ""}, 12},
        {"a window of three lines jumps by all three", 8, false, 3, 6, {"next", "", ""}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        door.exitInfo.screenLength() = c.screenLength;
        std::string typed = Lines("L", c.lines) + "next";
        EXPECT_EQ(RunSplitChat({c.sysop ? Sysop(typed) : Caller(typed), Look([&] {
                                    for (size_t i = 0; i < c.rows.size(); ++i)
                                        ExpectRow(c.firstRow + static_cast<int>(i), c.rows[i]);
                                    // The text alone could be right with the cursor left
                                    // elsewhere, so the caller's own cursor is checked too.
                                    EXPECT_EQ(callerScreen.CursorRow(), c.cursorRow);
                                }),
                                Sysop("\x1b")}),
                  0);
    }
}

TEST_F(SplitChatTest, AnAvatarWindowScrollsByOne) {
    struct ScrollCase {
        uint16_t screenLength;
        std::string command;   // the scroll the caller's terminal is sent
        int lastRow;
    };
    // The bytes after the command code are the line count, top row, left column, bottom row and
    // right column. 0x0d to 0x17 is rows 13 to 23, 0x0a to 0x10 is rows 10 to 16, and 0x50 is
    // column 80. The sysop's window therefore lies outside the scrolled area.
    const ScrollCase cases[] = {
        {24, std::string("\x16\n\x01\x0d\x01\x17\x50", 7), 23},
        {16, std::string("\x16\n\x01\x0a\x01\x10\x50", 7), 16},
    };
    Use(Terminal::kAvatar);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenLength);
        door.exitInfo.screenLength() = c.screenLength;
        received.clear();
        // This is the height of the caller's window: 23 - 11 - 1 = 11 rows for length 24, and 16 -
        // 8 - 1 = 7 for length 16. That many lines plus Enter need exactly one scroll.
        int windowLines = c.lastRow - (c.screenLength < 23 ? c.screenLength : 23) / 2 - 1;
        EXPECT_EQ(RunSplitChat({Caller(Lines("L", windowLines) + "next"), Look([&] {
                                    // The window moved up one line: L1 is gone.
                                    EXPECT_EQ(Row(c.lastRow - windowLines + 1), "L2");
                                    EXPECT_EQ(Row(c.lastRow - 1), std::string("L").append(std::to_string(windowLines)));
                                    EXPECT_EQ(Row(c.lastRow), "next");
                                }),
                                Sysop("\x1b")}),
                  0);
        size_t at = received.find(c.command);
        EXPECT_NE(at, std::string::npos);
        EXPECT_EQ(received.find(c.command, at + 1), std::string::npos) << "scrolled once";
        // This catches a scroll with other bounds, which the search for the exact command would
        // miss.
        EXPECT_EQ(received.find("\x16\n", at + 1), std::string::npos);
    }
}

TEST_F(SplitChatTest, SmallWindowsKeepTheCursorInside) {
    for (uint16_t length = 4; length <= 12; ++length) {
        SCOPED_TRACE(length);
        door.exitInfo.screenLength() = length;
        // The sysop has rows 2 to half and the caller half + 2 to length. At length 4 that is a
        // single row each, at 12 five each, so nine lines overflow every window tried here.
        int half = length / 2;
        EXPECT_EQ(RunSplitChat({Sysop(Lines("s", 9) + "sysop"), Caller(Lines("c", 9) + "caller"), Look([&] {
                                    int sysopRow = 0, callerRow = 0;
                                    for (int row = 1; row <= 25; ++row) {
                                        if (callerScreen.Row(row) == "sysop") sysopRow = row;
                                        if (callerScreen.Row(row) == "caller") callerRow = row;
                                    }
                                    // A text that was not found leaves its row at 0, which the
                                    // lower bounds reject.
                                    EXPECT_GE(sysopRow, 2);
                                    EXPECT_LE(sysopRow, half);
                                    EXPECT_GE(callerRow, half + 2);
                                    EXPECT_LE(callerRow, length);
                                }),
                                Sysop("\x1b")}),
                  0);
    }
}

// The counters live outside the test so that the lambdas in the hotkey slots can reach them
// without a capture.
int moreTime = 0, lessTime = 0;

TEST_F(SplitChatTest, TheArrowSlotsAreLentForTheChat) {
    moreTime = lessTime = 0;
    door.hotkeys[kUp] = [] { ++moreTime; };
    door.hotkeys[kDown] = [] { ++lessTime; };
    // Up from column 4 of the second row puts "!" behind "one". Down then keeps column 5, so "?"
    // leaves a gap after "two". Both arrows must act as cursor keys here, not as the hotkeys just
    // installed.
    EXPECT_EQ(RunSplitChat({Sysop("one\rtwo" + Ext(kUp) + "!" + Ext(kDown) + "?"), Look([&] {
                                ExpectRow(2, "one!");
                                ExpectRow(3, "two ?");
                            }),
                            Sysop("\x13")}),
              1);
    EXPECT_EQ(moreTime, 0);
    EXPECT_EQ(lessTime, 0);
    ASSERT_NE(door.hotkeys[kUp], nullptr);
    // Calling the slots shows that the same handlers are back, which a check against null alone
    // would not.
    door.hotkeys[kUp]();
    door.hotkeys[kDown]();
    EXPECT_EQ(moreTime, 1);
    EXPECT_EQ(lessTime, 1);

    // Also when the door ends inside the chat.
    EXPECT_EQ(Play({Caller("x"), Look([] { EndProgram(0); })}, [] { SplitScreenChat(); }), 0);
    // Play gives the exit code 0 here instead of -1, so SplitScreenChat did not return normally,
    // and the slots still have to be given back.
    ASSERT_NE(door.hotkeys[kUp], nullptr);
    ASSERT_NE(door.hotkeys[kDown], nullptr);
}

}  // namespace
