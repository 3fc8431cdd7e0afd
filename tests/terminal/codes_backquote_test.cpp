// Backquote codes as each kind of caller receives them: colours, cursor
// moves, clearing, repeats, abandoned and unfinished codes, codes split over
// writes and pieces, and the centring of a write that begins with "\x60C:".
#include <string>

#include "tests/terminal/codes_fixture.h"

namespace {

// Runs backquote codes through the output path and checks three results of each write: the bytes a
// caller of a given terminal kind receives, the attributes kept for both screens, and the local
// cursor or screen contents. Two tables hold the single-write cases, and a loop over each prepares
// a new state with Fresh before it writes. The separate tests cover what depends on state carried
// between writes or pieces, mainly codes.pendingCode, which holds a code that has begun but not
// ended. Received hands over only what arrived since its last call, so its position between writes
// matters.
struct BackquoteCase {
    const char* what;
    Terminal terminal;
    // Relative moves and clamping depend on the start: x-5 from column 3 stops at column 1, so a
    // plain caller gets two backspaces and not five.
    int startColumn, startRow;
    // With the status line showing, the lowest row a move may reach is 23, so y+2 from row 22
    // sends one step down; without it the same code reaches row 24.
    bool statusLine;
    std::string text;
    std::string caller;      // bytes the caller receives
    // The two attributes are kept apart because they can differ: foreground 14 for a plain caller
    // turns the local one to 0x0E while the remote one stays 0x07.
    uint8_t localAttr, remoteAttr;
    // The position includes wrapping. In the over-long case the move ends in column 80, "o" fills
    // that column and "k" goes to column 1 of the next row, which leaves the cursor at column 2,
    // row 2.
    int column, row;         // the cursor afterwards
};

// Literals are split after \x60 wherever the next character is a hex digit, since a hex escape
// takes in every hex digit that follows: "\x60a1" would be read as one oversized character.
// "\x60Z" needs no split. Clamping is worked out on the full sum: x+200 from column 70 gives 270,
// which stops at 80 and sends ten steps right; a sum cut to a byte would give column 14.
const BackquoteCase kBackquoteCases[] = {
    {"colour 112, ANSI", Terminal::kAnsi, 1, 1, false, "\x60" "a112:X", "\x1b[30;47mX", 0x70, 0x70, 2, 1},
    {"colour 112, AVATAR", Terminal::kAvatar, 1, 1, false, "\x60" "a112:X", "\x16\x01\x70X", 0x70, 0x70, 2, 1},
    {"colour 112, plain: neither screen", Terminal::kPlain, 1, 1, false, "\x60" "a112:X", "X", 0x07, 0x07, 2, 1},
    {"colour 14, ANSI", Terminal::kAnsi, 1, 1, false, "\x60" "A14:", "\x1b[1;33m", 0x0E, 0x0E, 1, 1},
    {"colour 14, plain", Terminal::kPlain, 1, 1, false, "\x60" "a14:", "", 0x07, 0x07, 1, 1},
    {"foreground 14, plain: local only", Terminal::kPlain, 1, 1, false, "\x60" "f14:", "", 0x0E, 0x07, 1, 1},
    {"foreground 14, ANSI", Terminal::kAnsi, 1, 1, false, "\x60" "F14:", "\x1b[1;33m", 0x0E, 0x0E, 1, 1},
    {"background 1", Terminal::kAnsi, 1, 1, false, "\x60" "b1:", "\x1b[44m", 0x17, 0x17, 1, 1},
    {"high video", Terminal::kAvatar, 1, 1, false, "\x60" "h:", "\x16\x01\x0f", 0x0F, 0x0F, 1, 1},
    {"cyan then column 1 row 2", Terminal::kAnsi, 1, 1, false, "\x60" "a3:\x60" "g1,2:", "\x1b[36m\x1b[2H", 0x03, 0x03, 1, 2},
    {"doubled backquote", Terminal::kAnsi, 1, 1, false, "\x60\x60", "\x60", 0x07, 0x07, 2, 1},
    {"no such command", Terminal::kAnsi, 1, 1, false, "\x60Z", "\x60Z", 0x07, 0x07, 3, 1},
    {"letter where a number goes", Terminal::kAnsi, 1, 1, false, "\x60" "a1x", "\x60" "a1x", 0x07, 0x07, 5, 1},
    {"colon at once", Terminal::kAnsi, 1, 1, false, "\x60:", "\x60:", 0x07, 0x07, 3, 1},
    {"backquote inside a code", Terminal::kAnsi, 1, 1, false, "\x60" "a1\x60" "b", "\x60" "a1\x60" "b", 0x07, 0x07, 6, 1},
    {"line end inside a code", Terminal::kPlain, 1, 1, false, "\x60" "g1\r\n", "\x60" "g1\r\n", 0x07, 0x07, 1, 2},
    {"five left from column 3, ANSI", Terminal::kAnsi, 3, 1, false, "\x60" "x-5:", "\x1b[H", 0x07, 0x07, 1, 1},
    {"five left from column 3, plain", Terminal::kPlain, 3, 1, false, "\x60" "x-5:", "\b\b", 0x07, 0x07, 1, 1},
    {"five left from column 3, AVATAR", Terminal::kAvatar, 3, 1, false, "\x60" "x-5:", "\x16\x08\x01\x01", 0x07, 0x07, 1, 1},
    {"one column left, ANSI", Terminal::kAnsi, 10, 3, false, "\x60" "x-1:", "\x1b[1D", 0x07, 0x07, 9, 3},
    {"one column left, AVATAR", Terminal::kAvatar, 10, 3, false, "\x60" "x-1:", "\x16\x05", 0x07, 0x07, 9, 3},
    {"back to grey on black", Terminal::kAnsi, 1, 1, false, "\x60" "a112:\x60" "A7:", "\x1b[30;47m\x1b[37;40m", 0x07, 0x07, 1, 1},
    {"column 40", Terminal::kAnsi, 10, 5, false, "\x60" "x40:", "\x1b[30C", 0x07, 0x07, 40, 5},
    {"two down from row 22 with the status line", Terminal::kAnsi, 5, 22, true, "\x60" "y+2:", "\x1b[1B", 0x07, 0x07, 5, 23},
    {"two down from row 22 without it", Terminal::kAnsi, 5, 22, false, "\x60" "y+2:", "\x1b[2B", 0x07, 0x07, 5, 24},
    {"row 3", Terminal::kAvatar, 4, 9, false, "\x60" "Y3:", "\x16\x08\x03\x04", 0x07, 0x07, 4, 3},
    {"one row down, same column, ANSI", Terminal::kAnsi, 7, 4, false, "\x60" "g+0,+1:", "\x1b[1B", 0x07, 0x07, 7, 5},
    {"one row down, same column, AVATAR", Terminal::kAvatar, 7, 4, false, "\x60" "g+0,+1:", "\x16\x04", 0x07, 0x07, 7, 5},
    {"one row down, same column, plain", Terminal::kPlain, 7, 4, false, "\x60" "g+0,+1:", "\r\n      ", 0x07, 0x07, 7, 5},
    {"column 75 in the current row", Terminal::kAnsi, 3, 2, false, "\x60" "g75,+0:", "\x1b[72C", 0x07, 0x07, 75, 2},
    {"relative moves below 1 stop at 1", Terminal::kAnsi, 4, 4, false, "\x60" "g-9,-9:", "\x1b[H", 0x07, 0x07, 1, 1},
    {"a sum beyond a byte stays at the edge", Terminal::kAnsi, 70, 1, false, "\x60" "x+200:", "\x1b[10C", 0x07, 0x07, 80, 1},
    {"G without a comma: row 0 is row 1", Terminal::kAnsi, 1, 3, false, "\x60" "g5:", "\x1b[;5H", 0x07, 0x07, 5, 1},
    {"79 line characters, ANSI", Terminal::kAnsi, 1, 1, false, "\x60" "d196,79:", std::string(79, '\xc4'), 0x07, 0x07, 80, 1},
    {"79 line characters, AVATAR", Terminal::kAvatar, 1, 1, false, "\x60" "d196,79:", "\x19\xc4\x4f", 0x07, 0x07, 80, 1},
    {"D without a comma repeats nothing", Terminal::kAnsi, 1, 1, false, "\x60" "d65:", "", 0x07, 0x07, 1, 1},
    {"clear to the end of the line, ANSI", Terminal::kAnsi, 1, 1, false, "\x60" "e:", "\x1b[K", 0x07, 0x07, 1, 1},
    {"clear to the end of the line, plain", Terminal::kPlain, 1, 1, false, "\x60" "E:", std::string(79, ' '), 0x07, 0x07, 80, 1},
    {"clear screen", Terminal::kAnsi, 9, 9, false, "\x60" "s:", ":\b \b\x1b[0;36m\x1b[2J\x1b[H", 0x03, 0x03, 1, 1},
    {"centring code later in a write does nothing", Terminal::kAnsi, 1, 1, false, "ab\x60" "c:", "ab", 0x07, 0x07, 3, 1},
    // Ten characters are kept: the code reads "\x60x1234567" and the
    // digits after the tenth character are lost, not shown.
    {"over-long code", Terminal::kAnsi, 1, 1, false, "\x60" "x1234567890123:ok", "\x1b[79Cok", 0x07, 0x07, 2, 2},
};

// The start position is set on the local screen and adds nothing to the bytes expected from the
// caller's side. The status line has to be up before the write, because it changes how far down a
// move may go.
TEST_F(Codes, BackquoteCodesAsEachCallerSeesThem) {
    for (const auto& c : kBackquoteCases) {
        Fresh(c.terminal);
        if (c.statusLine) ShowStatusLine();
        ScreenGotoXY(c.startColumn, c.startRow);
        Write(c.text);
        EXPECT_EQ(Shown(Received()), Shown(c.caller)) << c.what;
        EXPECT_EQ(localAttr, c.localAttr) << c.what;
        EXPECT_EQ(door.remoteAttr, c.remoteAttr) << c.what;
        EXPECT_EQ(CursorX(), c.column) << c.what;
        EXPECT_EQ(CursorY(), c.row) << c.what;
        // Abandoned codes must leave nothing held either, or their characters would run into the
        // next write.
        EXPECT_TRUE(codes.pendingCode.empty()) << c.what;
        // Takes the status line down again so that a later case without it is not held to the
        // shorter screen.
        HideStatusLine();
    }
}

// For AVATAR the caller gets a three-byte repeat command, yet the local row must still hold all 79
// characters. The bar after them lands in column 80 and shows that the count was exact.
TEST_F(Codes, RepeatedCharactersReachTheLocalScreen) {
    for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar, Terminal::kPlain}) {
        Fresh(t);
        Write("\x60" "d196,79:|");
        Received();
        EXPECT_EQ(Row(1), std::string(79, '\xc4') + "|");
    }
}

// The first write sends nothing and leaves its three characters in pendingCode. The second
// supplies "4:", so the number is read as 14 and Z appears in attribute 0x0E.
TEST_F(Codes, ACodeSplitOverWritesActsWhole) {
    Fresh(Terminal::kAnsi);
    Write("\x60" "a1");
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(codes.pendingCode, "\x60" "a1");
    Write("4:Z");
    EXPECT_EQ(Shown(Received()), Shown("\x1b[1;33mZ"));
    EXPECT_EQ(AttrAt(1, 1), 0x0E);
}

TEST_F(Codes, ACodeAcrossTheBoundaryOfTwoPiecesActsWhole) {
    Fresh(Terminal::kAnsi);
    // The code's characters are 126 to 131 of one write of 134.
    std::string text = std::string(125, '.') + "\x60" "a14:" + "XYZ";
    // A long write is handled in pieces of 128 characters, so the first piece ends after the
    // backquote, "a" and "1", and the second begins with "4:". The held part has to survive from
    // piece to piece just as it does between writes.
    Write(text);
    EXPECT_EQ(Shown(Received()), Shown(std::string(125, '.') + "\x1b[1;33mXYZ"));
    // The code takes no room on the screen: X is visible character 126, and 126 less the 80 of the
    // first row is column 46 of row 2.
    EXPECT_EQ(CharAt(46, 2), 'X');
    EXPECT_EQ(AttrAt(46, 2), 0x0E);
}

TEST_F(Codes, AnUnfinishedCodeWaitsAndThenShowsWhatItHeld) {
    Fresh(Terminal::kAnsi);
    Write("start \x60" "g1,");
    EXPECT_EQ(Received(), "start ");
    // Nothing else about the output changes while it waits: the next
    // character no code allows brings the held characters out in order.
    Write("!rest");
    // "start " was taken by the earlier call, so this one sees just the released characters,
    // followed by the one that ended the wait and the rest of the text.
    EXPECT_EQ(Received(), "\x60" "g1,!rest");
    EXPECT_EQ(Row(1), "start \x60" "g1,!rest");
    EXPECT_EQ(localAttr, 0x07);
    EXPECT_TRUE(codes.pendingCode.empty());
}

TEST_F(Codes, SwitchedOffTheyPassAsTheyAre) {
    Fresh(Terminal::kAnsi);
    codes.backquoteCodesOn = false;
    Write("\x60" "a14:\x60\x60" "s:");
    EXPECT_EQ(Received(), "\x60" "a14:\x60\x60" "s:");
    // Nor is a write that begins with the centring code centred.
    Fresh(Terminal::kAnsi);
    // This expectation needs backquoteCodesOn to stay false through the second Fresh, as it is not
    // set again here.
    Write("\x60" "C:Hello");
    EXPECT_EQ(Received(), "\x60" "C:Hello");
    EXPECT_EQ(localAttr, 0x07);
    // Text codes still act with the backquote codes off.
    door.nodeNumber = 7;
    // The node number is shown with two digits, so 7 comes out as "07".
    Write("\x0bW");
    EXPECT_EQ(Received(), "07");
}

// The first visible character lands in column 41 - n/2 for n visible characters, the division
// rounding down. Five give 41 - 2 = 39, eleven give 41 - 5 = 36, and 80 or 81 give column 1.
struct CentreCase {
    const char* what;
    Terminal terminal;
    std::string text;
    std::string caller;
    int column;   // where the first visible character lands
    char first;   // that character
};

// The length is taken after text codes are expanded: the name case relies on the caller being
// "Test Caller", eleven characters, and the node case on "Node 03", seven. Colour codes add
// nothing to the length.
const CentreCase kCentreCases[] = {
    {"five characters start in column 39", Terminal::kAnsi, "\x60" "C:Hello", "\x1b[38CHello", 39, 'H'},
    {"lower-case letter", Terminal::kAnsi, "\x60" "c:Hello", "\x1b[38CHello", 39, 'H'},
    {"codes are not counted", Terminal::kAnsi, "\x60" "C:\x60" "a14:Hello", "\x1b[38C\x1b[1;33mHello", 39, 'H'},
    {"plain caller moves by blanks", Terminal::kPlain, "\x60" "C:Hello", std::string(38, ' ') + "Hello", 39, 'H'},
    {"only the first line counts", Terminal::kAnsi, "\x60" "C:Hi\r\nand a longer second line", "\x1b[39CHi\r\nand a longer second line", 40, 'H'},
    {"the caller's name counts as itself", Terminal::kAnsi, "\x60" "C:\x06" "A", "\x1b[35CTest Caller", 36, 'T'},
    {"the node number counts as two", Terminal::kAnsi, "\x60" "C:Node \x0bW", "\x1b[37CNode 03", 38, 'N'},
    {"more than 80 visible characters start in column 1", Terminal::kAnsi, "\x60" "C:" + std::string(81, 'w'), std::string(81, 'w'), 1, 'w'},
    {"exactly 80 start in column 1 too", Terminal::kAnsi, "\x60" "C:" + std::string(80, 'w'), std::string(80, 'w'), 1, 'w'},
};

TEST_F(Codes, CentredWrites) {
    for (const auto& c : kCentreCases) {
        Fresh(c.terminal);
        // Has to be in place before the write, which expands the number both to measure the line
        // and to send it.
        door.nodeNumber = 3;
        Write(c.text);
        EXPECT_EQ(Shown(Received()), Shown(c.caller)) << c.what;
        EXPECT_EQ(CharAt(c.column, 1), c.first) << c.what;
        // A blank just to the left proves the text did not begin earlier. Column 1 has no such
        // neighbour.
        if (c.column > 1) {
            EXPECT_EQ(CharAt(c.column - 1, 1), ' ') << c.what;
        }
    }
}

TEST_F(Codes, CentringIsRecognisedAtTheStartOfEachPiece) {
    Fresh(Terminal::kAnsi);
    // The second piece of this write begins with the code: it is centred
    // in the row the first piece ended in.
    std::string text = std::string(128, '.') + "\x60" "C:Hello";
    Write(text);
    // After 128 dots the cursor is in column 49 of row 2. Five characters start in column 39, so
    // the caller is moved ten columns left.
    EXPECT_EQ(Shown(Received()), Shown(std::string(128, '.') + "\x1b[10DHello"));
    // The move erases nothing, so "Hello" overwrites dots already standing in columns 39 to 43.
    EXPECT_EQ(CharAt(39, 2), 'H');
}

}  // namespace
