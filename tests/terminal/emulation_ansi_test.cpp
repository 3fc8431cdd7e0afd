// The local ANSI emulation: escape sequences followed on the local screen,
// never shown; parameters, defaults, refusals and broken sequences.
#include "tests/terminal/output_fixture.h"
#include "terminal/codes.h"

namespace {

class AnsiEmulation : public DoorOutputTest {
protected:
    // Straight into the local emulation, as the output path's last stage.
    static void Emulate(const std::string& bytes) {
        for (unsigned char c : bytes) LocalEmulate(c);
    }
};

TEST_F(AnsiEmulation, ClearFinals) {
    struct Case {
        const char* seq;
        bool clearsWindow;
        bool clearsLine;
    };
    const Case cases[] = {
        {"\x1b[2J", true, false}, {"\x1b[J", false, false}, {"\x1b[1J", false, false},
        {"\x1b[0J", false, false}, {"\x1b[K", false, true}, {"\x1b[5K", false, true},
    };
    for (const auto& c : cases) {
        ScreenClear();
        Emulate("line one\r\nline two");
        ScreenGotoXY(5, 2);
        Emulate(c.seq);
        EXPECT_EQ(Row(1), c.clearsWindow ? "" : "line one") << Shown(c.seq);
        EXPECT_EQ(Row(2), c.clearsWindow ? "" : (c.clearsLine ? "line" : "line two")) << Shown(c.seq);
        if (c.clearsWindow) {
            EXPECT_EQ(CursorX(), 1);
            EXPECT_EQ(CursorY(), 1);
        }
    }
}

TEST_F(AnsiEmulation, ColourSequencesFollowEachOther) {
    localAttr = 7;
    Emulate("\x1b[1;33m");
    EXPECT_EQ(localAttr, 0x0E);
    EXPECT_EQ(door.remoteAttr, 0x0E);
    Emulate("\x1b[44m");
    EXPECT_EQ(localAttr, 0x1E);
    Emulate("X");
    EXPECT_EQ(AttrAt(1, 1), 0x1E);
    Emulate("\x1b[0m");
    EXPECT_EQ(localAttr, 0x07);
    Emulate("\x1b[31;1m\x1b[m");
    EXPECT_EQ(localAttr, 0x07);
    EXPECT_EQ(door.remoteAttr, 0x07);
}

TEST_F(AnsiEmulation, EveryAttributeParameter) {
    struct Case {
        uint8_t start;
        int param;
        uint8_t remote;
        uint8_t expected;
    };
    const Case cases[] = {
        {0xCE, 0, 0, 0x07},   {0x17, 1, 0, 0x1F},   {0x1F, 2, 0, 0x17},   {0x1F, 22, 0, 0x17},
        {0x9E, 4, 0, 0x11},   {0x17, 5, 0, 0x97},   {0x9E, 7, 0, 0x70},   {0x9E, 8, 0, 0x00},
        {0x9E, 24, 0, 0x17},  {0x9E, 25, 0x0C, 0x1C}, {0x9E, 27, 0, 0x07}, {0x9F, 30, 0, 0x98},
        {0x17, 31, 0, 0x14},  {0x17, 32, 0, 0x12},  {0x17, 33, 0, 0x16},  {0x17, 34, 0, 0x11},
        {0x17, 35, 0, 0x15},  {0x17, 36, 0, 0x13},  {0x10, 37, 0, 0x17},  {0x8F, 40, 0, 0x8F},
        {0x07, 41, 0, 0x47},  {0x07, 42, 0, 0x27},  {0x07, 43, 0, 0x67},  {0x87, 44, 0, 0x97},
        {0x07, 45, 0, 0x57},  {0x07, 46, 0, 0x37},  {0x07, 47, 0, 0x77},  {0x5A, 3, 0, 0x5A},
        {0x5A, 38, 0, 0x5A},  {0x5A, 49, 0, 0x5A},  {0x5A, 255, 0, 0x5A},
    };
    for (const auto& c : cases) {
        localAttr = c.start;
        door.remoteAttr = c.remote;
        Emulate("\x1b[" + std::to_string(c.param) + "m");
        EXPECT_EQ(localAttr, c.expected) << "parameter " << c.param;
        EXPECT_EQ(door.remoteAttr, c.expected);
    }
}

TEST_F(AnsiEmulation, CursorPositionsAndMoves) {
    struct Case {
        int x, y;
        const char* seq;
        int endX, endY;
    };
    // Beyond the window a position or move stops at its edge, as the
    // caller's terminal stops at the edge of its screen.
    const Case cases[] = {
        {30, 12, "\x1b[H", 1, 1},      {30, 12, "\x1b[0;0H", 1, 1},  {30, 12, "\x1b[10;5f", 5, 10},
        {30, 12, "\x1b[7H", 1, 7},     {30, 12, "\x1b[;9H", 9, 1},   {30, 12, "\x1b[26;1H", 1, 25},
        {30, 12, "\x1b[30;100H", 80, 25}, {30, 12, "\x1b[255;255f", 80, 25}, {30, 12, "\x1b[3;81H", 80, 3},
        {30, 3, "\x1b[5A", 30, 1},     {30, 3, "\x1b[2A", 30, 1},    {30, 3, "\x1b[3A", 30, 1},
        {30, 3, "\x1b[A", 30, 2},      {30, 3, "\x1b[0A", 30, 3},    {30, 3, "\x1b[B", 30, 4},
        {30, 3, "\x1b[22B", 30, 25},   {30, 3, "\x1b[23B", 30, 25},  {30, 3, "\x1b[C", 31, 3},
        {30, 3, "\x1b[50C", 80, 3},    {30, 3, "\x1b[51C", 80, 3},   {30, 3, "\x1b[D", 29, 3},
        {30, 3, "\x1b[29D", 1, 3},     {30, 3, "\x1b[30D", 1, 3},    {30, 3, "\x1b[255D", 1, 3},
    };
    for (const auto& c : cases) {
        ScreenGotoXY(c.x, c.y);
        Emulate(c.seq);
        EXPECT_EQ(CursorX(), c.endX) << Shown(c.seq);
        EXPECT_EQ(CursorY(), c.endY) << Shown(c.seq);
        EXPECT_EQ(Row(c.y), "") << "nothing of the sequence is shown: " << Shown(c.seq);
    }
}

TEST_F(AnsiEmulation, SaveAndRestoreTheCursor) {
    ScreenGotoXY(12, 7);
    Emulate("\x1b[s" "output\r\nmore output\x1b[u" "!");
    EXPECT_EQ(Row(7), std::string(11, ' ') + "!utput");
    EXPECT_EQ(CursorX(), 13);
    EXPECT_EQ(CursorY(), 7);
}

TEST_F(AnsiEmulation, InsertAndDeleteLines) {
    Emulate("one\r\ntwo\r\nthree\r\nfour");
    ScreenGotoXY(3, 2);
    Emulate("\x1b[L");
    EXPECT_EQ(Row(2), "");
    EXPECT_EQ(Row(3), "two");
    Emulate("\x1b[2M");
    EXPECT_EQ(Row(2), "three");
    EXPECT_EQ(Row(3), "four");
    Emulate("\x1b[3L");
    EXPECT_EQ(Row(5), "three");
    EXPECT_EQ(CursorX(), 3);
    EXPECT_EQ(CursorY(), 2);
}

TEST_F(AnsiEmulation, ParametersAbove255EndTheSequence) {
    // The digits stop at "30"; the third one ends the sequence, so the
    // final "C" is shown as a character.
    ScreenGotoXY(1, 1);
    Emulate("\x1b[300C");
    EXPECT_EQ(Row(1), "C");
    EXPECT_EQ(emulation.ansi, AnsiState::Ground);
    ScreenClear();
    Emulate("\x1b[256m");
    EXPECT_EQ(Row(1), "m");
    ScreenClear();
    Emulate("\x1b[255;0255H");  // 255 fits; a leading zero does not count
    EXPECT_EQ(CursorX(), 80);    // both beyond the screen: its corner
    EXPECT_EQ(CursorY(), 25);
}

TEST_F(AnsiEmulation, UnknownFinalsDoNothingAndShowNothing) {
    // Private-mode sequences (auto-wrap, the cursor's visibility, bracketed
    // paste...) and sequences with intermediate bytes are read whole: their
    // final does nothing here, and nothing of them is shown.
    for (const char* seq : {"\x1b[6n", "\x1b[R", "\x1b[2@", "\x1b[P", "\x1b[?7h", "\x1b[?25l", "\x1b[?25h",
                            "\x1b[?2004h", "\x1b[=7l", "\x1b[>1;2m", "\x1b(B", "\x1b)0", "\x1b[2 q",
                            "\x1b[?1;2H"}) {
        ScreenClear();
        ScreenGotoXY(5, 3);
        localAttr = 0x1E;
        Emulate(seq);
        Emulate("z");
        EXPECT_EQ(Row(3), "    z") << Shown(seq);
        EXPECT_EQ(localAttr, 0x1E) << Shown(seq);
        EXPECT_EQ(emulation.ansi, AnsiState::Ground);
    }
}

TEST_F(AnsiEmulation, EscapeWithoutBracketReusesTheLastParameters) {
    Emulate("\x1b[5;10H");
    ScreenGotoXY(1, 1);
    Emulate("\x1bH");
    EXPECT_EQ(CursorX(), 10);
    EXPECT_EQ(CursorY(), 5);
    Emulate("\x1b[1;31m");
    localAttr = 7;
    Emulate("\x1bm");
    EXPECT_EQ(localAttr, 0x0C);
}

TEST_F(AnsiEmulation, SequencesMaySplitAnywhere) {
    // Written through the whole path in pieces: the caller gets the bytes
    // unchanged and the local screen follows.
    Use(Terminal::kAnsi);
    Write("\x1b");
    Write("[1;");
    Write("3");
    Write("4mB");
    EXPECT_EQ(Shown(Received()), Shown("\x1b[1;34mB"));
    EXPECT_EQ(Row(1), "B");
    EXPECT_EQ(AttrAt(1, 1), 0x09);
}

TEST_F(AnsiEmulation, ManyParametersAreSafe) {
    std::string seq = "\x1b[";
    for (int i = 0; i < 300; ++i) seq += "1;";
    seq += "31m";
    localAttr = 7;
    Emulate(seq);
    // Parameter 301 has no place; the hundred that fit set bright.
    EXPECT_EQ(localAttr, 0x0F);
    seq = "\x1b[";
    for (int i = 0; i < 99; ++i) seq += ";";
    seq += "44m";
    Emulate(seq);
    // Parameters 1 to 99 are 0 (a reset); parameter 100 is still used.
    EXPECT_EQ(localAttr, 0x17);
    Emulate("\x1b[" + std::string(1000, '9'));
    EXPECT_EQ(emulation.ansi, AnsiState::Ground);
}

TEST_F(AnsiEmulation, InsertModeOpensCellsForShownCharactersOnly) {
    Emulate("abc");
    ScreenGotoXY(1, 1);
    emulation.avatarInsert = true;
    // A TAB moves on and opens no cell.
    Emulate("\x1b[1mX\t");
    EXPECT_EQ(Row(1), "Xabc");
    EXPECT_EQ(CursorX(), 9);
    Emulate("\r\n\b\a");
    EXPECT_EQ(Row(1), "Xabc");
    EXPECT_EQ(Row(2), "");
}

TEST_F(AnsiEmulation, TabMovesToTheNextTabStop) {
    struct Case {
        int from, to;
    } cases[] = {{1, 9}, {2, 9}, {8, 9}, {9, 17}, {16, 17}, {65, 73}, {72, 73}, {73, 80}, {79, 80}, {80, 80}};
    for (const Case& c : cases) {
        ScreenClear();
        ScreenGotoXY(c.from, 4);
        Emulate("\t");
        EXPECT_EQ(CursorX(), c.to) << c.from;
        EXPECT_EQ(CursorY(), 4) << c.from;
        EXPECT_EQ(Row(4), "") << "a TAB writes nothing";
    }
}

// The output path hands runs of ordinary characters to the local screen in
// one piece; the screen must end up exactly as one character at a time
// leaves it, wherever runs, rows and sequences begin and end.
TEST_F(AnsiEmulation, RunsThroughThePathShowWhatCharactersOneByOneShow) {
    struct Case {
        const char* name;
        bool statusLine;   // a window of rows 1 to 23
        bool insertMode;
        size_t writeSize;  // write statements of this many characters
    };
    const Case cases[] = {
        {"whole screen", false, false, 255},
        {"status line shown", true, false, 37},
        {"insert mode", false, true, 128},
        {"one at a time", true, false, 1},
    };
    // Glyphs, line controls and sequences, mixed so that rows fill, wrap
    // and scroll; codes of the other layers (AVATAR, backquote, text-file
    // characters) stay out, since they would not reach the screen as they
    // are.
    const std::string alphabet = "ab \xb0\xdb\xfe\x1b\x1b\x1b[[[0123456789;;;HfABCDJKLMmsu\r\n\b\a\t";
    for (const Case& c : cases) {
        uint32_t seed = 99;
        std::string stream;
        while (stream.size() < 60000) {
            seed = seed * 1103515245 + 12345;
            uint32_t r = seed >> 16;
            if (r % 4 == 0)
                stream += std::string(r % 90, static_cast<char>('A' + r % 26));  // a long run
            else
                stream += alphabet[r % alphabet.size()];
        }
        auto start = [&] {
            ScreenReset();
            ScreenClear();
            emulation = EmulationState{};
            if (c.statusLine) {
                ShowStatusLine();
                door.exitInfo.statusLinePage() = 2;  // no live field drawn on the way
            } else
                HideStatusLine();
            emulation.avatarInsert = c.insertMode;
            localAttr = 7;
        };
        start();
        Emulate(stream);
        std::string oneByOne(reinterpret_cast<const char*>(screenBuffer), sizeof screenBuffer);
        const int x = CursorX(), y = CursorY();
        const uint8_t attr = localAttr;

        start();
        codes.backquoteCodesOn = false;
        codes.textCodesOn = false;
        for (size_t i = 0; i < stream.size(); i += c.writeSize) Write(stream.substr(i, c.writeSize));
        Received();
        codes = CodeState{};
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(screenBuffer), sizeof screenBuffer), oneByOne) << c.name;
        EXPECT_EQ(CursorX(), x) << c.name;
        EXPECT_EQ(CursorY(), y) << c.name;
        EXPECT_EQ(localAttr, attr) << c.name;
    }
}

TEST_F(AnsiEmulation, RandomBytesNeverLeaveTheScreen) {
    // A garbage display file: every byte value, many times, in a fixed
    // pseudo-random order, through the whole path to both sides. The
    // board's text-file characters are left out: Ctrl-A waits for Enter and
    // Ctrl-W for a second, and garbage is full of them (the control-code
    // fuzz target feeds random bytes with them).
    Use(Terminal::kAvatar);
    codes.textCodesOn = false;
    uint32_t seed = 12345;
    std::string junk;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245 + 12345;
        junk += static_cast<char>(seed >> 16);
    }
    for (size_t i = 0; i < junk.size(); i += 1000) {
        Write(junk.substr(i, 1000));
        Received();
    }
    EXPECT_GE(CursorX(), 1);
    EXPECT_LE(CursorX(), 80);
    EXPECT_GE(CursorY(), 1);
    EXPECT_LE(CursorY(), 25);
    codes = CodeState{};
}


}  // namespace
