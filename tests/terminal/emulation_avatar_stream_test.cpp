// The AVATAR reader over whole streams: every command, the broken and
// overlong forms, the pattern repeat's depth bound, parameters that are
// themselves command bytes or Ctrl-Z. Each stream is written whole, split
// in two at every point and one byte at a time; every way must leave the
// same caller bytes, screen, cursor and attributes, and each byte must leave
// the reader wanting a parameter (or not) as the table says. The outcomes
// were taken from the reader as it was before its state became explicit.
#include <cstdio>
#include <ostream>

#include "tests/terminal/output_fixture.h"

namespace {

// What the reader is doing after a byte, as the output path and the text
// display see it: 'g' at rest (AvatarPassesThrough), 'c' in a command but
// not after a parameter (after Ctrl-V), 'p' waiting for a parameter, where
// a Ctrl-Z belongs to the command (AvatarWantsParameter).
char ReaderMark() {
    // The parameter test comes first because a reader waiting for a parameter is also not at rest.
    // The plain letter 'a' then serves as a probe that tells a reader at rest from one that has
    // only seen Ctrl-V.
    if (AvatarWantsParameter()) return 'p';
    return AvatarPassesThrough('a') ? 'g' : 'c';
}

// Everything a stream may change, gathered in one value so that three ways of writing it can be
// compared with a single check. The screen is kept as a hash to keep the table short.
struct Outcome {
    std::string received;  // in Shown() form
    uint64_t screen;       // FNV-1a of the door's rows, characters and attributes
    int x, y;
    int localAttr, remoteAttr;
    bool insert;

    // Compares every member, so a field added here takes part in the checks without further work.
    bool operator==(const Outcome&) const = default;
};

// Writes an outcome in the same form as the table's entries, raw string and hexadecimal hash
// included, so a failure message can be set directly against the expected row. The received text
// is joined outside the buffer because it may be long: the longest pattern alone gives 252
// characters.
std::string Describe(const Outcome& o) {
    char tail[96];
    std::snprintf(tail, sizeof tail, ", 0x%016llxULL, %d, %d, 0x%02X, 0x%02X, %s}",
                  static_cast<unsigned long long>(o.screen), o.x, o.y, o.localAttr, o.remoteAttr,
                  o.insert ? "true" : "false");
    return "{R\"(" + o.received + ")\"" + tail;
}
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. It must stay
// in the same namespace as Outcome, or the messages fall back to another form.
void PrintTo(const Outcome& o, std::ostream* os) { *os << Describe(o); }

// A stream with what it should leave behind. There must be exactly one mark for each byte,
// counting the escapes in the literal as single bytes.
struct StreamCase {
    const char* name;
    std::string bytes;
    bool statusShown;
    std::string marks;  // ReaderMark() after each byte, written one at a time
    Outcome outcome;
};

class AvatarStreams : public DoorOutputTest {
protected:
    // The same start for every run: rows 1-6 filled, the cursor at 5,3,
    // attribute 7 on both sides, the reader at rest.
    void Start(const StreamCase& c) {
        // The status line takes rows away from the window, which changes where scrolls and fills
        // are cut off, so each case fixes it before the screen is filled.
        if (c.statusShown) ShowStatusLine(); else HideStatusLine();
        localAttr = 7;
        door.remoteAttr = 7;
        ScreenClear();
        // Text in the rows around the cursor makes scrolling, deleting and clearing visible in the
        // hash. The cursor then starts on the 'a' of "row3abcdefghij", its fifth character.
        for (int row = 1; row <= 6; ++row) {
            ScreenGotoXY(1, row);
            std::string text = "row" + std::to_string(row) + "abcdefghij";
            ScreenWrite(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        }
        ScreenGotoXY(5, 3);
        // Some streams end in the middle of a command on purpose. Without this reset the open
        // command would swallow the first bytes of the next run.
        emulation = EmulationState{};
        // Throws away what was sent while setting up, so that Result sees only the stream's own
        // bytes.
        Received();
    }

    // Takes the caller's bytes first and then reads the state directly. As that uses the bytes up,
    // it can be called once for each run, and Start has to come before the next one.
    Outcome Result(const StreamCase& c) {
        Outcome o;
        o.received = Shown(Received());
        // With the status line shown, rows 24 and 25 stay out of the hash, so what is drawn there
        // cannot change an expected value.
        const int rows = c.statusShown ? 23 : 25;
        uint64_t h = 14695981039346656037ULL;
        // Each byte is mixed in by exclusive or and then the multiplication, so the order of the
        // bytes counts as well as their values. Two bytes per cell bring in characters and
        // attributes alike.
        for (int i = 0; i < rows * kScreenColumns * 2; ++i) h = (h ^ screenBuffer[i]) * 1099511628211ULL;
        o.screen = h;
        o.x = CursorX();
        o.y = CursorY();
        o.localAttr = localAttr;
        o.remoteAttr = door.remoteAttr;
        o.insert = emulation.avatarInsert;
        return o;
    }
};

// 251 is the longest pattern the reader accepts, length byte \xfb. The table also tries 252, where
// the reader is back at rest right after the length byte and the text that follows is shown as
// ordinary characters.
const std::string kLongest(251, 'p');
// A whole pattern repeat of its own: one character, q, 255 times. Placed inside an outer pattern
// with a "+" and repeated 4 times, it must leave only "++++", which moves the cursor from 5 to 9.
const std::string kNested = std::string("\x16\x19\x01") + "q" + "\xff";

// A plain repeat reaches the caller as it was written, while a pattern is expanded: "<", "ab"
// three times and ">" arrive as "<ababab>", and the cursor goes from 5 to 13. A position gives the
// row before the column, so \x05\x1a is row 5, column 26, and "here" ends at 30. Row 26 does not
// exist, and that move is not made. Streams with a zero byte state their length, as the literal
// would otherwise be cut there.
const StreamCase kCases[] = {
    {"form feed", "x\x0c" "y", false, "ggg", {R"(x\x16\x01\x03\x0cy)", 0xc1ab77b3fd7841bcULL, 2, 1, 0x03, 0x03, false}},
    {"repeat character", "\x19" "A\x05" "|", false, "ppgg",
     {R"(\x19A\x05|)", 0x504605c694140f0cULL, 11, 3, 0x07, 0x07, false}},
    {"repeat character 26 times", "\x19" "A\x1a", false, "ppg",
     {R"(\x19A\x1a)", 0xf8990f3f7ad97b29ULL, 31, 3, 0x07, 0x07, false}},
    {"repeat Ctrl-Z", "\x19\x1a\x03", false, "ppg",
     {R"(\x19\x1a\x03)", 0x6b21091d745c0664ULL, 8, 3, 0x07, 0x07, false}},
    {"repeat a command byte", "\x19\x16\x02" "\x19\x19\x02" "\x19\x0c\x02", false, "ppgppgppg",
     {R"(\x19\x16\x02\x19\x19\x02\x19\x0c\x02)", 0xe1c6091b08b4e3a5ULL, 11, 3, 0x07, 0x07, false}},
    {"repeat 0 times", std::string("\x19" "B\x00" "|", 4), false, "ppgg",
     {R"(\x19B\x00|)", 0x1af12a2c3e5e77c3ULL, 6, 3, 0x07, 0x07, false}},
    {"attribute", "\x16\x01\x1e" "X", false, "cpgg",
     {R"(\x16\x01\x1eX)", 0x8879073fbd63d8a4ULL, 6, 3, 0x1E, 0x1E, false}},
    {"attribute 1Ah with blink", "\x16\x01\x9a" "X", false, "cpgg",
     {R"(\x16\x01\x9aX)", 0x1e9488bdfbb296e8ULL, 6, 3, 0x1A, 0x1A, false}},
    {"blink on", "\x16\x02" "X", false, "cgg", {R"(\x16\x02X)", 0x09b8e546e00cf5c7ULL, 6, 3, 0x87, 0x87, false}},
    {"cursor moves", "\x16\x03" "\x16\x04\x16\x04" "\x16\x05" "\x16\x06\x16\x06" "*", false, "cgcgcgcgcgcgg",
     {R"(\x16\x03\x16\x04\x16\x04\x16\x05\x16\x06\x16\x06*)", 0x2a6bcac38205f756ULL, 7, 4, 0x07, 0x07, false}},
    {"clear to end of line", "\x16\x07", false, "cg", {R"(\x16\x07)", 0xcb4cb7adbf6e1231ULL, 5, 3, 0x07, 0x07, false}},
    {"position", "\x16\x08\x05\x1a" "here", false, "cppggggg",
     {R"(\x16\x08\x05\x1ahere)", 0x6c2f6966478f5408ULL, 30, 5, 0x07, 0x07, false}},
    {"position outside", "\x16\x08\x1a\x05" "here", false, "cppggggg",
     {R"(\x16\x08\x1a\x05here)", 0x77ba9b450f01e354ULL, 9, 3, 0x07, 0x07, false}},
    {"insert mode", "\x16\x09" "AB\x16\x06" "C", false, "cgggcgg",
     {R"(\x16\x09AB\x16\x06C)", 0xf49f7fd6027eb470ULL, 9, 3, 0x07, 0x07, false}},
    {"insert mode kept by repeats", "\x16\x09" "\x19" "a\x03" "\x16\x19\x01" "b\x01" "C", false, "cgppgcpppgg",
     {R"(\x16\x09\x19a\x03bC)", 0x4a6ef0a3b3b85b46ULL, 10, 3, 0x07, 0x07, true}},
    {"scroll up", "\x16\x0a\x01\x02\x01\x04\x05", false, "cpppppg",
     {R"(\x16\x0a\x01\x02\x01\x04\x05)", 0x05fd1e9dadb66047ULL, 5, 3, 0x07, 0x07, false}},
    {"scroll down", "\x16\x0b\x02\x01\x03\x06\x08", false, "cpppppg",
     {R"(\x16\x0b\x02\x01\x03\x06\x08)", 0xf8ecec1e9ee25cf9ULL, 5, 3, 0x07, 0x07, false}},
    {"scroll 0 lines clears", std::string("\x16\x0a\x00\x00\x00\x02\x04", 7), false, "cpppppg",
     {R"(\x16\x0a\x00\x00\x00\x02\x04)", 0xe57ca0dd6f439429ULL, 5, 3, 0x07, 0x07, false}},
    {"scroll with the status line", "\x16\x0b\xff\x01\x01\x17\x50", true, "cpppppg",
     {R"(\x16\x0b\xff\x01\x01\x17P)", 0x189733c9be34f9e5ULL, 5, 3, 0x07, 0x07, false}},
    {"clear area", "\x16\x0c\x9c\x02\x03", false, "cpppg",
     {R"(\x16\x0c\x9c\x02\x03)", 0x24a751873092febeULL, 5, 3, 0x1C, 0x1C, false}},
    {"fill area", "\x16\x0d\x1e\x16\x02\x0a", false, "cppppg",
     {R"(\x16\x0d\x1e\x16\x02\x0a)", 0xdd610af35730add6ULL, 5, 3, 0x1E, 0x1E, false}},
    {"fill area with the status line", "\x16\x0d\x4f" "%\x19\x03", true, "cppppg",
     {R"(\x16\x0dO%\x19\x03)", 0x17d1d1925a02b30bULL, 5, 3, 0x4F, 0x4F, false}},
    {"delete character", "\x16\x0e\x16\x0e", false, "cgcg",
     {R"(\x16\x0e\x16\x0e)", 0x8ad3ce5b6ddd3709ULL, 5, 3, 0x07, 0x07, false}},
    {"no command", "\x16X" "\x16\x0f" "\x16\x16" "\x16\x1a" "\x16\xff" "!", false, "cgcgcgcgcgg",
     {R"(\x16X\x16\x0f\x16\x16\x16\x1a\x16\xff!)", 0x106ef3c25c1d9522ULL, 16, 3, 0x07, 0x07, false}},
    {"no command NUL", std::string("\x16\x00" "!", 3), false, "cgg",
     {R"(\x16\x00!)", 0xee984beaa65154e5ULL, 8, 3, 0x07, 0x07, false}},
    {"form feed as a parameter", "\x16\x01\x0c" "\x19\x0c\x01", false, "cpgppg",
     {R"(\x16\x01\x0c\x19\x0c\x01)", 0x4e78fa204762d0feULL, 6, 3, 0x0C, 0x0C, false}},
    {"pattern", "<\x16\x19\x02" "ab\x03>", false, "gcppppgg",
     {R"(<ababab>)", 0x0f5f982d7d2daae3ULL, 13, 3, 0x07, 0x07, false}},
    {"empty pattern", std::string("\x16\x19\x00\x09" "|", 5), false, "cppgg",
     {R"(|)", 0x1af12a2c3e5e77c3ULL, 6, 3, 0x07, 0x07, false}},
    {"pattern 26 times", "\x16\x19\x01" "x\x1a", false, "cpppg",
     {R"(xxxxxxxxxxxxxxxxxxxxxxxxxx)", 0xb62503e173a7b7e1ULL, 31, 3, 0x07, 0x07, false}},
    {"pattern holding a command", "\x16\x19\x04\x16\x01\x1c" "Z\x02", false, "cppppppg",
     {R"(\x16\x01\x1cZ\x16\x01\x1cZ)", 0x300efe32d3b5d261ULL, 7, 3, 0x1C, 0x1C, false}},
    {"pattern ending in an open command", "\x16\x19\x02\x16\x08\x03" "\x05\x0a" "!", false, "cppppppgg",
     {R"(\x16\x08\x16\x08\x16\x08\x05\x0a!)", 0x95c21ccd80f0cdadULL, 11, 5, 0x07, 0x07, false}},
    {"pattern inside a pattern is dropped",
     std::string("\x16\x19") + static_cast<char>(kNested.size() + 1) + kNested + "+" + "\x04", false,
     "cppppppppg", {R"(++++)", 0x02d9df4daa3db35eULL, 9, 3, 0x07, 0x07, false}},
    {"longest pattern", std::string("\x16\x19\xfb") + kLongest + "\x01" + "|", false,
     "cpp" + std::string(251, 'p') + "gg", {kLongest + "|", 0xce3ad841d41f0367ULL, 17, 6, 0x07, 0x07, false}},
    {"pattern too long", "\x16\x19\xfc" "visible", false, "cpgggggggg",
     {R"(\x16\x19\xfcvisible)", 0xc593ab51eb65e2c0ULL, 12, 3, 0x07, 0x07, false}},
    {"pattern too long 255", "\x16\x19\xff" "\x16\x02", false, "cpgcg",
     {R"(\x16\x19\xff\x16\x02)", 0xe7e822b2d5df690eULL, 5, 3, 0x87, 0x87, false}},
    {"open command at the end", "xy\x16\x08\x05", false, "ggcpp",
     {R"(xy)", 0xb2ae06e36da2a3a0ULL, 7, 3, 0x07, 0x07, false}},
    {"open Ctrl-V at the end", "xy\x16", false, "ggc", {R"(xy)", 0xb2ae06e36da2a3a0ULL, 7, 3, 0x07, 0x07, false}},
    {"overlong command", "\x16\x01\x1f\x1f" "\x16\x08\x02\x02\x02", false, "cpggcppgg",
     {R"(\x16\x01\x1f\x1f\x16\x08\x02\x02\x02)", 0x29b89bcb659f1a15ULL, 3, 2, 0x1F, 0x1F, false}},
    {"commands inside an escape sequence", "\x1b[\x16\x01\x1e" "1;3\x16\x03" "1m#", false, "ggcpggggcgggg",
     {R"(\e[\x16\x01\x1e1;3\x16\x031m#)", 0xb56f70e31585fd51ULL, 6, 2, 0x1C, 0x1C, false}},
    {"an escape as a parameter", "\x16\x01\x1b" "[2J\x19\x1b\x02" "m", false, "cpggggppgg",
     {R"(\x16\x01\e[2J\x19\e\x02m)", 0x7b40d56477fd3da7ULL, 11, 3, 0x1B, 0x1B, false}},
};

TEST_F(AvatarStreams, EveryWayOfWritingAStreamEndsTheSame) {
    Use(Terminal::kAvatar);
    // The streams use bytes such as \x01 and \x17 as counts and parameters. The text-file and
    // backquote codes are switched off so that those bytes reach the AVATAR reader as they are.
    codes.textCodesOn = false;
    codes.backquoteCodesOn = false;
    for (const StreamCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Stops the test if a row is malformed, because the split loop below indexes the marks by
        // byte position.
        ASSERT_EQ(c.marks.size(), c.bytes.size());

        Start(c);
        Write(c.bytes);
        // Writing the stream in one piece is the reference. It alone is compared with the table;
        // the other ways are compared with it, so their failures point to a dependence on how the
        // bytes were divided.
        const Outcome whole = Result(c);
        EXPECT_EQ(whole, c.outcome);

        Start(c);
        std::string marks;
        // A write of one byte forces the reader to carry all its state from call to call, and
        // gives a mark after each byte.
        for (char b : c.bytes) {
            Write(std::string(1, b));
            marks += ReaderMark();
        }
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(Result(c), whole) << "byte by byte";

        // Both halves always hold at least one byte. The four bytes of the "attribute" stream give
        // three splits, after \x16, \x01 and \x1e, where the marks must be c, p and g.
        for (size_t at = 1; at < c.bytes.size(); ++at) {
            Start(c);
            Write(c.bytes.substr(0, at));
            // Taken between the two writes, since the second one moves the reader on.
            const char mark = ReaderMark();
            Write(c.bytes.substr(at));
            const Outcome split = Result(c);
            EXPECT_EQ(mark, c.marks[at - 1]) << "split at " << at;
            EXPECT_EQ(split, whole) << "split at " << at;
            // The reader must also end in the same condition, which the outcome does not record: a
            // stream that stops inside a command has to leave it open after every split.
            EXPECT_EQ(ReaderMark(), c.marks.back()) << "split at " << at;
        }
    }
}

}  // namespace
