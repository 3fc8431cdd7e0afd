// The line editor, table driven: keys go in (local keyboard, or the caller's
// line), and each case checks the edited text, the code returned, the exact
// bytes a caller's terminal received and what the local screen shows in the
// field, with the cursor where it should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/hostport.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "terminal/codes.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "terminal/line_editor.h"
#include "terminal/output.h"
#include "tests/support/door_devices.h"
#include "tests/support/socket_peer.h"
#include "tests/terminal/caller_line_fixture.h"

namespace {

// Both positions count from 1, as ScreenGotoXY takes them. With column 5, an edit that leaves the
// cursor after n characters must report column 5 + n, which is how the cursorColumn values below
// are derived.
constexpr int kFieldColumn = 5;
constexpr int kFieldRow = 3;

// An extended key is two bytes, a zero and then the key's scan code. The strings are built from a
// list because a plain literal converted to std::string would stop at the zero.
const std::string kHome = Bytes({0, 71});
const std::string kEnd = Bytes({0, 79});
const std::string kLeft = Bytes({0, 75});
const std::string kRight = Bytes({0, 77});
const std::string kUp = Bytes({0, 72});
const std::string kDown = Bytes({0, 80});
const std::string kShiftTab = Bytes({0, 15});
const std::string kIns = Bytes({0, 82});
const std::string kDel = Bytes({0, 83});
const std::string kWordLeft = Bytes({0, 115});
const std::string kWordRight = Bytes({0, 116});
const std::string kPgDn = Bytes({0, 81});

// The usual set of accepted characters, letters and the space. Digits are outside it, so the table
// can use '1' as a character the editor refuses with a bell.
CharSet Letters() {
    CharSet s;
    for (int c = 'a'; c <= 'z'; ++c) s.Add(static_cast<uint8_t>(c));
    for (int c = 'A'; c <= 'Z'; ++c) s.Add(static_cast<uint8_t>(c));
    s.Add(' ');
    return s;
}

// Builds the set of codes that may end an edit. Besides real characters such as 13 for Enter, it
// holds the editor's own codes: 1 Up, 2 Down, 3 Shift-Tab, 4 Left at the start, 5 Right at the
// end, 6 field full, 0 other extended keys. A key whose code is not in the set does not end the
// edit.
CharSet Keys(std::initializer_list<int> codes) {
    CharSet s;
    for (int c : codes) s.Add(static_cast<uint8_t>(c));
    return s;
}

// Run turns this into the door's two flags. kPlain leaves both off, so cursor moves reach the
// caller as backspaces or as characters written again.
enum Terminal { kPlain, kAnsi, kAvatar };

// Rows are filled in by position, so the order of the members matters. Those with defaults come
// last, which lets a row for a plain terminal and local keys stop at cursorColumn.
struct EditCase {
    const char* name;
    std::string text;
    int maxLength;
    // Codes that may end the edit. The same keys can give different results with another set:
    // "abc" in a field of 3 ends with 6 if 6 is here, and otherwise waits for Enter.
    CharSet exitKeys;
    std::string keys;
    std::string result;
    int code;
    std::string sent;      // what the caller received
    std::string field;     // the field on the local screen
    int cursorColumn;      // local cursor afterwards
    Terminal terminal = kPlain;
    // When true, the keys are written to the caller's socket as a terminal would send them, for
    // example ESC [ D for Left, instead of being injected as local key codes.
    bool fromCaller = false;
    CharSet allowed = Letters();
};

class EditorLine : public CallerLineTest {
protected:
    void SetUp() override {
        CallerLineTest::SetUp();
        // Comes after the base SetUp, which has to prepare the caller's line first, and routes
        // standard output through the door's device so that the editor's output reaches both the
        // caller and the local screen.
        SendStandardOutputTo(DoorDeviceTransfer);
    }

    // Returns what has arrived since the last call and uses it up. Run therefore calls it once
    // before an edit to discard leftovers and once after it to collect the bytes of that edit
    // alone.
    std::string CallerReceived() {
        WaitUntilSent();
        std::string got;
        // Drained: everything sent is already in the socket.
        for (std::string piece = ReadSome(line.peer, 5); !piece.empty(); piece = ReadSome(line.peer, 0))
            got += piece;
        return got;
    }

    // Reads the cells straight from screen memory, two bytes to a cell with the character first.
    // The field's first cell is at ((3 - 1) * 80 + 5 - 1) * 2 = 328; the attribute bytes are
    // skipped.
    static std::string LocalField(int width) {
        std::string s;
        for (int i = 0; i < width; ++i)
            s += static_cast<char>(screenBuffer[((kFieldRow - 1) * 80 + kFieldColumn - 1 + i) * 2]);
        return s;
    }

    // Plays one row: terminal flags and an empty screen first, then the keys, then the edit. All
    // the keys are queued before EditLine starts, so a row must contain a key that ends the edit,
    // or the call would go on waiting for one.
    void Run(const EditCase& c) {
        SCOPED_TRACE(c.name);
        door.ansiOn = c.terminal == kAnsi;
        door.avatarOn = c.terminal == kAvatar;
        ScreenClear();
        ScreenGotoXY(kFieldColumn, kFieldRow);
        // Drops anything still on its way from an earlier row, which would otherwise be counted
        // among the bytes sent by this one.
        CallerReceived();
        if (c.fromCaller)
            WriteAll(line.peer, c.keys);
        else
            ConsoleInjectKeys(reinterpret_cast<const uint8_t*>(c.keys.data()), static_cast<int>(c.keys.size()));
        // EditLine works on this string in place: it goes in as the initial text and comes back as
        // the result.
        Str text{std::string_view(c.text)};
        uint8_t code = EditLine(text, static_cast<uint8_t>(c.maxLength), c.allowed, c.exitKeys, '_');
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), text.size()), c.result);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(CallerReceived(), c.sent);
        // The expected string also sets the width to read, so it must include the fill characters.
        // For the zero-width field both sides are empty and the check holds trivially.
        EXPECT_EQ(LocalField(static_cast<int>(c.field.size())), c.field);
        EXPECT_EQ(CursorX(), c.cursorColumn);
        EXPECT_EQ(CursorY(), kFieldRow);
        // Every key was used up: nothing is left over for the next reader.
        EXPECT_FALSE(ConsoleKeyAvailable());
        EXPECT_TRUE(door.localKeyBuffer.empty());
        EXPECT_TRUE(door.remoteKeyBuffer.empty());
    }
};

const CharSet kEnter = Keys({13});

// The sent column reads as the opening draw and then one piece per key. For "abc" in 5 cells the
// draw is "abc__" and two backspaces to the end of the text. A typed x as first key then erases
// three times, backspace, fill, backspace, and writes x, leaving the cursor at 5 + 1 = 6. If Right
// comes first the text is kept, x is added, and the cursor ends at 5 + 4 = 9.
TEST_F(EditorLine, TypingMovingAndDeleting) {
    // Inserting redraws the tail and steps back over it: "ac" with Left and then b sends "bc" and
    // one backspace, so the cursor stops at 7, on the c. An ANSI caller gets counted moves, such
    // as ESC [ 5 D for Home after five characters. An AVATAR caller gets the five fill characters
    // as one repeat and then a cursor position of row 3, column 5.
    const std::vector<EditCase> table = {
        {"first key replaces the text", "abc", 5, kEnter, "x\r", "x", 13,
         "abc__\b\b" "\b_\b\b_\b\b_\b" "x", "x____", 6},
        {"Right first keeps the text", "abc", 5, kEnter, kRight + "x\r", "abcx", 13, "abc__\b\bx", "abcx_", 9},
        {"End first keeps the text", "abc", 5, kEnter, kEnd + "x\r", "abcx", 13, "abc__\b\bx", "abcx_", 9},
        {"text longer than the field is cut", "abcdefgh", 5, kEnter, "\r", "abcde", 13, "abcde", "abcde", 10},
        {"full field in insert mode rings", "", 3, kEnter, "abcd\r", "abc", 13, "___\b\b\babc\a", "abc", 8},
        {"full field ends with 6 when asked", "", 3, Keys({13, 6}), "abc", "abc", 6, "___\b\b\babc", "abc", 8},
        {"Ins chooses overwrite", "abc", 3, kEnter, kHome + kIns + "x\r", "xbc", 13, "abc\b\b\bx", "xbc", 6},
        {"Ctrl-V chooses overwrite", "abc", 3, kEnter, kHome + "\x16" "x\r", "xbc", 13, "abc\b\b\bx", "xbc", 6},
        {"overwrite at the end grows", "ab", 3, kEnter, kIns + "x\r", "abx", 13, "ab_\bx", "abx", 8},
        {"insert in the middle", "ac", 4, kEnter, kLeft + "b\r", "abc", 13, "ac__\b\b\bbc\b", "abc_", 7},
        {"Left at the start is ignored", "", 5, kEnter, kLeft + "\r", "", 13, "_____\b\b\b\b\b", "_____", 5},
        {"Left at the start ends with 4 when asked", "", 5, Keys({13, 4}), kLeft, "", 4, "_____\b\b\b\b\b",
         "_____", 5},
        {"Right at the end ends with 5 when asked", "ab", 5, Keys({13, 5}), kRight, "ab", 5, "ab___\b\b\b",
         "ab___", 7},
        {"Up, Down and Shift-Tab", "", 2, Keys({1}), kDown + kShiftTab + kUp, "", 1, "__\b\b", "__", 5},
        {"Down ends with 2", "", 2, Keys({2}), kDown, "", 2, "__\b\b", "__", 5},
        {"Shift-Tab ends with 3", "", 2, Keys({3}), kShiftTab, "", 3, "__\b\b", "__", 5},
        {"other extended keys end with 0", "ab", 4, Keys({0}), kPgDn, "ab", 0, "ab__\b\b", "ab__", 7},
        {"a cursor move counts as 0 too", "ab", 4, Keys({0}), kLeft, "ab", 0, "ab__\b\b\b", "ab__", 6},
        {"backspace at the start is silent", "", 5, kEnter, "\b\r", "", 13, "_____\b\b\b\b\b", "_____", 5},
        {"backspace in the middle", "abcd", 5, kEnter, kLeft + "\b\r", "abd", 13,
         "abcd_\b" "\b" "\b" "d_" "\b\b", "abd__", 7},
        {"Del under the cursor", "abcd", 5, kEnter, kHome + kDel + "\r", "bcd", 13,
         "abcd_\b" "\b\b\b\b" "bcd_" "\b\b\b\b", "bcd__", 5},
        {"Del at the end does nothing", "ab", 3, kEnter, kDel + "\r", "ab", 13, "ab_\b", "ab_", 7},
        {"Ctrl-Y erases from anywhere", "abc", 5, kEnter, kLeft + kLeft + "\x19\r", "", 13,
         "abc__\b\b" "\b\b" "bc" "\b_\b\b_\b\b_\b", "_____", 5},
        {"Ctrl-Y on an empty line", "", 5, kEnter, "\x19\r", "", 13, "_____\b\b\b\b\b", "_____", 5},
        {"Ctrl-Y as an exit key", "ab", 3, Keys({25}), "\x19", "", 25, "ab_\b" "\b_\b\b_\b", "___", 5},
        {"words left and right", "ab cd ef", 10, kEnter, kWordLeft + kWordLeft + kWordRight + "X\r", "ab cd Xef",
         13, "ab cd ef__\b\b" "\b\b" "\b\b\b" "cd " "Xef\b\b", "ab cd Xef_", 12},
        {"word left from a blank", "ab  ", 6, kEnter, kWordLeft + "\r", "ab  ", 13, "ab  __\b\b" "\b\b\b\b",
         "ab  __", 5},
        {"refused character rings", "", 3, kEnter, "1\r", "", 13, "___\b\b\b\a", "___", 5},
        {"zero-width field takes nothing", "abc", 0, kEnter, "x\r", "", 13, "\a", "", 5},
        {"ANSI caller moves with codes", "abcd", 5, kEnter, kLeft + "\b\r", "abd", 13,
         "abcd_\x1b[1D\x1b[1D\bd_\x1b[2D", "abd__", 7, kAnsi},
        {"ANSI caller moves right with codes", "ab cd", 6, kEnter, kHome + kWordRight + "\r", "ab cd", 13,
         "ab cd_\x1b[1D\x1b[5D\x1b[3C", "ab cd_", 8, kAnsi},
        {"AVATAR caller gets the fill as a repeat", "", 5, kEnter, "\r", "", 13, "\x19_\x05\x16\x08\x03\x05",
         "_____", 5, kAvatar},
        {"caller's Ctrl-V is Ins", "ab", 4, kEnter, "\x1b[D\x16x\r", "ax", 13, "ab__\b\b\bx", "ax__", 7, kPlain,
         true},
        {"caller's DEL deletes", "ab", 4, kEnter, "\x1b[H\x7F\r", "b", 13, "ab__\b\b\b\bb_\b\b", "b___", 5, kPlain,
         true},
        // DEL from a terminal not known to be xterm-class may be its
        // Backspace: with nothing under the cursor it erases backwards.
        {"caller's DEL at the end erases backwards", "ab", 4, kEnter, "\x7F\r", "a", 13, "ab__\b\b\b_\b", "a___", 6,
         kPlain, true},
        {"caller's DEL twice at the end", "abc", 4, kEnter, "\x7F\x7F\r", "a", 13, "abc_\b\b_\b\b_\b", "a___", 6,
         kPlain, true},
        {"caller's Delete key at the end does nothing", "ab", 4, kEnter, "\x1b[3~\r", "ab", 13, "ab__\b\b", "ab__", 7,
         kPlain, true},
        {"caller's Delete key in the middle", "abc", 4, kEnter, "\x1b[D\x1b[3~\r", "ab", 13, "abc_\b\b_\b", "ab__",
         7, kPlain, true},
        {"caller's Home, End and Backspace of today", "bc", 5, kEnter, "\x1b[1~a\x1bOF\b\r", "ab", 13,
         "bc___\b\b\b\b\ba" "bc" "\b\b" "bc" "\b_\b", "ab___", 7, kPlain, true},
    };
    for (const auto& c : table) Run(c);
}

TEST_F(EditorLine, BackquoteIsRefusedWhileControlCodesAreOn) {
    // The backquote is put into the allowed set so that its refusal can only come from the control
    // codes being on, not from the set.
    CharSet allowed = Letters();
    allowed.Add(0x60);
    // The literal is split after \x60 because the letter a is a hex digit and would be read as
    // part of the escape. The backquote gives the bell, and the a is then accepted as usual.
    EditCase c{"backquote", "", 3, kEnter, "\x60" "a\r", "a", 13, "___\b\b\b\aa", "a__", 6};
    c.allowed = allowed;
    Run(c);
}

// Code 6 is not among the exit keys, so the full field must go on refusing characters until Enter
// arrives.
TEST_F(EditorLine, FillingTheWallsFieldDoesNotEndIt) {
    // The wall's own use: 73 columns, ended by Enter only.
    const std::string keys = std::string(80, 'w') + "\r";
    door.ansiOn = false;
    ScreenClear();
    ScreenGotoXY(kFieldColumn, kFieldRow);
    ConsoleInjectKeys(reinterpret_cast<const uint8_t*>(keys.data()), static_cast<int>(keys.size()));
    Str text;
    EXPECT_EQ(EditLine(text, 73, Letters(), kEnter, '_'), 13);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), text.size()), std::string(73, 'w'));
    EXPECT_EQ(LocalField(73), std::string(73, 'w'));
    // The field covers columns 5 to 77, and after the last character the cursor rests just past
    // it, at 78.
    EXPECT_EQ(CursorX(), kFieldColumn + 73);
    // Seven refused keys, seven bells.
    std::string sent = CallerReceived();
    // 80 keys typed less 73 accepted leaves 7. Only the bells are counted, since the opening draw
    // and the echoed text are checked elsewhere.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 7);
}

}  // namespace

namespace {

TEST_F(EditorLine, BackquoteMayBeTypedWhileControlCodesAreOff) {
    // The counterpart of the refusal above: the same character and the same set, with only this
    // switch changed.
    codes.backquoteCodesOn = false;
    CharSet allowed = Letters();
    allowed.Add(0x60);
    EditCase c{"backquote allowed", "", 3, kEnter, "\x60" "\r", "\x60", 13, "___\b\b\b\x60", "\x60__", 6};
    c.allowed = allowed;
    Run(c);
    // Puts the setting back so that the change ends with this test. Run checks with EXPECT, which
    // carries on after a failure, so a failed check in it does not skip this line.
    codes.backquoteCodesOn = true;
}

// Random keys on random fields: whatever is typed, the text stays within the
// field, the cursor within the field, and the local screen shows exactly the
// text followed by the fill characters.
TEST_F(EditorLine, RandomKeysKeepTextScreenAndCursorInStep) {
    // The caller's side is read all the while, so the line never fills up.
    std::atomic<bool> done{false};
    // Reads and discards the caller's bytes in the background, because this test never looks at
    // them and the edits would otherwise have nobody taking their output.
    std::thread reader([&] {
        while (!done) ReadSome(line.peer, 10);
    });
    // The seed is fixed and this generator's sequence is set by the standard, so a failing round
    // can be repeated.
    std::mt19937 random(77);
    // Mostly the keys named at the top, together with a few scan codes, 30, 59 and 68, that have
    // no name there.
    const uint8_t scans[] = {71, 72, 75, 77, 79, 80, 81, 82, 83, 115, 116, 15, 30, 59, 68};
    // Backspace is listed twice to make it twice as likely. Enter is left out, since it would end
    // the edit early and leave the remaining keys for the next round. '1' and '~' are outside
    // Letters and should be refused.
    const uint8_t controls[] = {8, 8, 22, 25, 1, 6, 27, 127, '1', '~'};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Rounds take turns: 0 is plain, 1 is ANSI, 2 is AVATAR, and so on, giving 20 rounds of
        // each.
        door.ansiOn = round % 3 == 1;
        door.avatarOn = round % 3 == 2;
        door.exitInfo.statusLinePage() = 10;
        ScreenWindow(1, 1, 80, 25);
        ScreenClear();
        ScreenGotoXY(kFieldColumn, kFieldRow);
        // Widths run from 0 to 75. The widest field fills columns 5 to 79, so the cursor just
        // after it is at 80 and still on the same row.
        int maxLength = static_cast<int>(random() % 76);
        std::string initial;
        // Up to 89 characters, often more than the field holds, so the cut of a text that is too
        // long is exercised as well.
        for (int i = static_cast<int>(random() % 90); i > 0; --i) initial += static_cast<char>('a' + random() % 26);
        std::string keys;
        while (keys.size() < 240) {
            // Out of ten draws, one gives a space, four a letter, three an extended key and two a
            // control or refused character.
            uint32_t r = random() % 10;
            if (r < 5)
                keys += static_cast<char>(r == 0 ? ' ' : 'a' + random() % 26);
            else if (r < 8)
                keys += Bytes({0, scans[random() % sizeof scans]});
            else
                keys += static_cast<char>(controls[random() % sizeof controls]);
        }
        keys += '\r';
        ConsoleInjectKeys(reinterpret_cast<const uint8_t*>(keys.data()), static_cast<int>(keys.size()));
        Str text{std::string_view(initial)};
        ASSERT_EQ(EditLine(text, static_cast<uint8_t>(maxLength), Letters(), kEnter, '_'), 13);
        // This has to stop the test on failure: the fill count below is an unsigned subtraction,
        // and a text longer than the field would wrap it to a huge number.
        ASSERT_LE(text.size(), static_cast<size_t>(maxLength));
        std::string shown = std::string(reinterpret_cast<const char*>(text.data()), text.size());
        shown += std::string(maxLength - text.size(), '_');
        EXPECT_EQ(LocalField(maxLength), shown);
        EXPECT_GE(CursorX(), kFieldColumn);
        EXPECT_LE(CursorX(), kFieldColumn + maxLength);
        // CursorY counts from the top of the window while the field's row is counted on the
        // screen, so the window's top is added back. With the window at row 1, row 3 stays 1 + 3 -
        // 1 = 3.
        EXPECT_EQ(WindowTop() + CursorY() - 1, kFieldRow);
    }
    // The reader must still be running here, to take the last bytes while they drain. Only then is
    // it told to stop and joined.
    WaitUntilSent();
    done = true;
    reader.join();
}

}  // namespace
