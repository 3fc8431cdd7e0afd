// The parts of a display alone: the block source at end-of-text marks (passed
// as AVATAR parameters or not), at block edges, at the SAUCE start and at the
// display bound; the line counter against the screen length, whole and byte
// by byte; the more-prompt with the prompt texts a language may hold, its
// colour, the artwork mark and open codes around it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "terminal/display.h"
#include "terminal/display_parts.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "tests/terminal/codes_fixture.h"
#include "text/scope.h"

namespace {

class DisplayParts : public Codes {
protected:
    CodesTempDir dir;

    void SetUp() override {
        Codes::SetUp();
        Fresh(Terminal::kAnsi);
    }

    // The pieces the file at `name` yields, driven as ShowTextFile drives
    // them: the first `marksPassed` end-of-text marks reached are taken as
    // parameters.
    std::vector<std::string> Pieces(const std::string& name, bool sauce, uint64_t unread, int marksPassed) {
        std::vector<std::string> pieces;
        DosFile file;
        if (FileOpenRegular(file, Str(dir.File(name)), 1, kAccessRead | kShareDenyWrite) != 0) {
            ADD_FAILURE() << "cannot open " << name;
            return pieces;
        }
        DisplayBlocks blocks(file, sauce, unread);
        // Every round passes a mark, writes a piece or ends; the file is small.
        for (int round = 0; round < 100000; ++round) {
            if (blocks.AtMark() && marksPassed > 0) {
                --marksPassed;
                blocks.PassMark();
            }
            if (blocks.Finished()) return pieces;
            std::span<const uint8_t> piece = blocks.Next();
            if (piece.empty()) continue;
            pieces.emplace_back(reinterpret_cast<const char*>(piece.data()), piece.size());
            blocks.Written(static_cast<uint32_t>(piece.size()));
        }
        ADD_FAILURE() << name << " never ended";
        return pieces;
    }
};

std::string Repeat(size_t n, char c) { return std::string(n, c); }

TEST_F(DisplayParts, BlocksEndAtTheFirstMarkNotPassed) {
    const std::string z = "\x1a";
    struct Case {
        const char* what;
        std::string file;
        bool sauce;
        uint64_t unread;
        int marksPassed;
        std::vector<std::string> pieces;
    } cases[] = {
        {"no mark: blocks of 128", Repeat(300, 'a'), false, 0, 0, {Repeat(128, 'a'), Repeat(128, 'a'), Repeat(44, 'a')}},
        {"a file of whole blocks", Repeat(256, 'a'), false, 0, 0, {Repeat(128, 'a'), Repeat(128, 'a')}},
        {"an empty file", "", false, 0, 0, {}},
        {"a mark ends the file", "abc" + z + "def", false, 0, 0, {"abc"}},
        {"a mark passed runs to the next", "abc" + z + "de" + z + "f", false, 0, 1, {"abc", z + "de"}},
        {"two marks passed", "abc" + z + "de" + z + "f", false, 0, 2, {"abc", z + "de", z + "f"}},
        {"a mark first in the file", z + "abc", false, 0, 0, {}},
        {"a mark first in the file, passed", z + "abc", false, 0, 1, {z + "abc"}},
        {"a mark first in a block", Repeat(128, 'a') + z + "b", false, 0, 0, {Repeat(128, 'a')}},
        {"a mark first in a block, passed", Repeat(128, 'a') + z + "b", false, 0, 1, {Repeat(128, 'a'), z + "b"}},
        {"a mark last in a block, passed", Repeat(127, 'a') + z + "bc", false, 0, 1, {Repeat(127, 'a'), z, "bc"}},
        {"a mark last in the file, passed", "ab" + z, false, 0, 1, {"ab", z}},
        {"two marks in a row, one passed", "a" + z + z + "b", false, 0, 1, {"a", z}},
        {"two marks in a row, both passed", "a" + z + z + "b", false, 0, 2, {"a", z, z + "b"}},
        // With a SAUCE record only what stands before it is read.
        {"the SAUCE start inside a block", Repeat(300, 'a'), true, 200, 0, {Repeat(128, 'a'), Repeat(72, 'a')}},
        {"the SAUCE start at a block's end", Repeat(300, 'a'), true, 128, 0, {Repeat(128, 'a')}},
        {"the SAUCE start at the file's start", Repeat(300, 'a'), true, 0, 0, {}},
        {"a mark past the SAUCE start", "abc" + z + "d", true, 3, 1, {"abc"}},
        {"a mark before the SAUCE start, passed", "ab" + z + "cd", true, 4, 1, {"ab", z + "c"}},
    };
    for (const Case& c : cases) {
        dir.Write("BLOCKS.ANS", c.file);
        std::vector<std::string> got = Pieces("BLOCKS.ANS", c.sauce, c.unread, c.marksPassed);
        std::vector<std::string> gotShown, wantShown;
        for (const std::string& p : got) gotShown.push_back(Shown(p));
        for (const std::string& p : c.pieces) wantShown.push_back(Shown(p));
        EXPECT_EQ(gotShown, wantShown) << c.what;
    }
}

std::vector<std::string> logLines;
void KeepLogLine(const Str& text) { logLines.push_back(text.str()); }

// A display file is cut at the bound, and the cut is logged once; a file
// that ends at the bound is shown whole without a log line.
TEST_F(DisplayParts, BlocksStopAtTheDisplayBound) {
    logLines.clear();
    door.boardLogWriter = KeepLogLine;
    for (uint32_t extra : {0u, 1u, 200u}) {
        logLines.clear();
        dir.Write("HUGE.ANS", std::string(kDisplayBound + extra, 'h'));
        size_t total = 0;
        bool onlyFile = true;
        for (const std::string& piece : Pieces("HUGE.ANS", false, 0, 0)) {
            total += piece.size();
            onlyFile = onlyFile && piece == std::string(piece.size(), 'h');
        }
        EXPECT_EQ(total, kDisplayBound) << extra;
        EXPECT_TRUE(onlyFile) << extra;
        if (extra == 0) {
            EXPECT_EQ(logLines, std::vector<std::string>{});
        } else {
            ASSERT_EQ(logLines.size(), 1u) << extra;
            EXPECT_NE(logLines[0].find("Display file "), std::string::npos) << logLines[0];
            EXPECT_NE(logLines[0].find("HUGE.ANS cut at 1048576 bytes"), std::string::npos) << logLines[0];
        }
    }
}

TEST_F(DisplayParts, LinesCountedAgainstTheScreenLength) {
    struct Case {
        const char* what;
        int screenLength;
        std::string bytes;
        uint32_t fits;  // bytes that go on before the screen is full
        bool full;
    } cases[] = {
        {"79 characters and a line end are one line", 3, Repeat(79, 'a') + "\r\n" + Repeat(79, 'b') + "\r\nc", 162,
         true},
        {"the 80th character wraps", 2, Repeat(80, 'a') + "b", 80, true},
        {"81 characters and a line end are two lines", 3, Repeat(81, 'a') + "\r\nc", 83, true},
        {"a line end alone is a line", 4, "\n\n\n\n", 3, true},
        {"a carriage return goes back to column 1", 2, Repeat(79, 'a') + "\r" + Repeat(79, 'b') + "\r" + Repeat(79, 'c'),
         239, false},
        {"a backspace in column 1 stays there", 2, "\b\b" + Repeat(79, 'a') + "bc", 82, true},
        {"a backspace goes back one column", 2, Repeat(79, 'a') + "\bxyz", 82, true},
        {"a bell does not move", 2, Repeat(79, 'a') + "\a\ayz", 82, true},
        // After a form feed the count starts at line 0, column 0.
        {"a form feed gives a line more", 3, "a\r\n\x0c" "b\r\nc\r\nd\r\ne", 13, true},
        {"a form feed gives a column more", 2, "\x0c\n" + Repeat(80, 'a') + "bc", 83, true},
        {"a short text leaves the screen open", 24, "hello\r\n", 7, false},
    };
    for (const Case& c : cases) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        ScreenLines whole(c.screenLength);
        EXPECT_EQ(whole.Fit(bytes, static_cast<uint32_t>(c.bytes.size())), c.fits) << c.what;
        EXPECT_EQ(whole.Full(), c.full) << c.what;
        // The count goes on from piece to piece as from block to block.
        ScreenLines single(c.screenLength);
        uint32_t fits = 0;
        while (fits < c.bytes.size() && single.Fit(bytes + fits, 1) == 1) ++fits;
        EXPECT_EQ(fits, c.fits) << c.what << ", byte by byte";
        EXPECT_EQ(single.Full(), c.full) << c.what << ", byte by byte";
    }
}

TEST_F(DisplayParts, TheColumnCarriesOverToTheNextScreen) {
    // The prompt is erased where it was written: a line begun before it goes
    // on after it, so it wraps where it would have without the prompt.
    ScreenLines lines(2);
    const std::string first = "ab\n", next = Repeat(78, 'x') + "y";
    EXPECT_EQ(lines.Fit(reinterpret_cast<const uint8_t*>(first.data()), 3), 3u);
    ASSERT_TRUE(lines.Full());
    lines.NextScreen();
    EXPECT_FALSE(lines.Full());
    EXPECT_EQ(lines.Fit(reinterpret_cast<const uint8_t*>(next.data()), static_cast<uint32_t>(next.size())), 78u);
    EXPECT_TRUE(lines.Full());
    for (int length : {-1, 0, 1}) EXPECT_FALSE(ScreenLines(length).Pauses()) << length;
    EXPECT_TRUE(ScreenLines(2).Pauses());
}

// The prompt's keys come from the language: any case, and a key that is
// more than one of the three does the most it can (stop before no more
// prompts before going on).
TEST_F(DisplayParts, MorePromptKeysAsTheLanguageHasThem) {
    struct Case {
        const char* what;
        std::string prompt, typed;
        MoreAnswer answer;
        std::string left;  // keys still waiting afterwards
    } cases[] = {
        {"first key", "YN= Go on?", "y", MoreAnswer::GoOn, ""},
        {"Enter is the first key", "YN= Go on?", "\r", MoreAnswer::GoOn, ""},
        {"second key", "YN= Go on?", "N", MoreAnswer::Stop, ""},
        {"third key", "YN= Go on?", "=", MoreAnswer::NoMorePrompts, ""},
        {"other keys passed over, the rest left", "YN= Go on?", std::string("x\0;q=yz", 7), MoreAnswer::NoMorePrompts, "yz"},
        {"a two-byte key is no answer, whatever its second byte", "YN= Go on?", std::string("\0Ny", 3), MoreAnswer::GoOn, ""},
        {"keys in lower case in the text", "jn= Weiter?", "J", MoreAnswer::GoOn, ""},
        {"first and second the same", "YYN Go on?", "y", MoreAnswer::Stop, ""},
        {"first and third the same", "YNY Go on?", "\r", MoreAnswer::NoMorePrompts, ""},
        {"second and third the same", "YNN Go on?", "n", MoreAnswer::Stop, ""},
        {"its keys and no text", "YN= ", "n", MoreAnswer::Stop, ""},
        {"too short to hold its keys", "YN=", "n", MoreAnswer::GoOn, "n"},
    };
    for (const Case& c : cases) {
        Fresh(Terminal::kAnsi);
        TypeLocally(c.typed);
        EXPECT_EQ(AskMore(Str(c.prompt)), c.answer) << c.what;
        std::string left;
        while (PollInput()) left += static_cast<char>(GetKey());
        EXPECT_EQ(left, c.left) << c.what;
        std::string shown = c.prompt.size() < 4 ? "" : c.prompt.substr(4);
        for (size_t i = 4; i < c.prompt.size(); ++i) shown += "\b \b";
        EXPECT_EQ(Shown(Received()), Shown(shown)) << c.what;
    }
}

// The prompt is grey whatever colour is set, and the colour comes back; an
// artwork's mark is off while the prompt shows (its backquote code acts) and
// back after; a code left open around the prompt neither takes the prompt's
// text nor is closed by it.
TEST_F(DisplayParts, MorePromptStandsApartFromWhatIsAroundIt) {
    localAttr = 0x1E;
    door.remoteAttr = 0x1E;
    Write("\x60" "A1");  // an open backquote code
    output.artwork = true;
    Received();
    TypeLocally("y");
    EXPECT_EQ(AskMore(Str("YN= Go on?")), MoreAnswer::GoOn);
    EXPECT_TRUE(output.artwork);
    EXPECT_EQ(localAttr, 0x1E);
    EXPECT_EQ(Shown(Received()), Shown("\x1b[0m" "Go on?" "\x1b[1;33;44m\b \b\b \b\b \b\b \b\b \b\b \b"));
    output.artwork = false;
    Write("4:X");  // completes the open code: colour 14
    EXPECT_EQ(localAttr, 14);
    EXPECT_EQ(CharAt(1, 1), 'X');
}

}  // namespace
