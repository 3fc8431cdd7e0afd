// Display files: which variant of a name is shown to each kind of caller
// from the four directories, the more-prompt's line counting and keys (and
// the stop keys its answer leaves), stop keys ending a display within the
// block being written, a display shown from inside another one, and an ANSI
// picture leaving the caller's terminal and the local screen alike cell by
// cell. Damaged display files end safely.
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "supervision/language.h"
#include "terminal/display.h"
#include "terminal/emulation.h"
#include "terminal/input.h"
#include "tests/support/sauce.h"
#include "tests/terminal/codes_fixture.h"
#include "tests/support/vterm_caller.h"

namespace {

enum Place { kD1, kProgramDir, kCurrentDir, kD4 };

class DisplayFiles : public Codes {
protected:
    CodesTempDir dirs[4];
    std::string savedCwd;

    void SetUp() override {
        Codes::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedCwd = cwd;
        language.languageRecord.languageTextPath() = Str(dirs[kD1].path);
        door.programDir = dirs[kProgramDir].Dir();
        door.boardConfig.textPath() = Str(dirs[kD4].path);
        ASSERT_EQ(chdir(dirs[kCurrentDir].path.c_str()), 0);
        door.exitInfo.screenLength() = 24;
        Fresh(Terminal::kPlain);
    }
    void TearDown() override {
        if (chdir(savedCwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << savedCwd;
        Codes::TearDown();
    }
    void Put(Place place, const std::string& name, const std::string& content) {
        dirs[place].Write(name, content);
    }
    void Clean() {
        for (auto& d : dirs) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(d.path)) files.push_back(entry.path());
            for (const auto& f : files) std::filesystem::remove(f);
        }
    }
};

// Callers by their flags.
struct Kind {
    const char* name;
    bool ansi, avatar, rip;
};
const Kind kPlain{"plain", false, false, false};
const Kind kAnsi{"ANSI", true, false, false};
const Kind kAvatar{"AVATAR", false, true, false};
const Kind kAvatarAnsi{"AVATAR and ANSI", true, true, false};
const Kind kRipAnsi{"RIP and ANSI", true, false, true};
const Kind kRipPlain{"RIP, plain", false, false, true};

struct SearchCase {
    Kind kind;
    std::vector<std::pair<Place, const char*>> files;  // each file holds its own label
    std::string shown;                                 // the label shown; empty: no file
};

std::string Label(Place p, const char* name) {
    static const char* places[] = {"D1/", "PD/", "CD/", "D4/"};
    return std::string(places[p]) + name;
}

const SearchCase kSearchCases[] = {
    // The first file found in the search order wins: an ANSI caller gets
    // D1's .ASC (tried because nothing was open after the .ANS) before the
    // program directory's .ANS.
    {kAnsi, {{kProgramDir, "HELLO.ANS"}, {kD1, "HELLO.ASC"}}, "D1/HELLO.ASC"},
    {kAnsi, {{kD1, "HELLO.TLK"}, {kD1, "HELLO.ANS"}}, "D1/HELLO.TLK"},
    {kAnsi, {{kD1, "HELLO.ANS"}, {kD1, "HELLO.ASC"}}, "D1/HELLO.ANS"},
    // A plain caller prefers the .ASC to a .TLK in D1; when there is none,
    // the .TLK there counts as not found.
    {kPlain, {{kD1, "HELLO.TLK"}, {kD1, "HELLO.ASC"}}, "D1/HELLO.ASC"},
    {kPlain, {{kD1, "HELLO.TLK"}, {kProgramDir, "HELLO.ASC"}}, "PD/HELLO.ASC"},
    {kPlain, {{kD1, "HELLO.TLK"}}, ""},
    {kPlain, {{kProgramDir, "HELLO.TLK"}, {kProgramDir, "HELLO.ASC"}}, "PD/HELLO.TLK"},
    // RIP callers get .RIP before .TLK, in D1 only.
    {kRipAnsi, {{kD1, "HELLO.TLK"}, {kD1, "HELLO.RIP"}}, "D1/HELLO.RIP"},
    {kRipAnsi, {{kD1, "HELLO.TLK"}, {kD1, "HELLO.ANS"}}, "D1/HELLO.ANS"},
    {kRipPlain, {{kD1, "HELLO.RIP"}, {kD1, "HELLO.ASC"}}, "D1/HELLO.ASC"},
    {kRipAnsi, {{kProgramDir, "HELLO.RIP"}, {kProgramDir, "HELLO.ANS"}}, "PD/HELLO.ANS"},
    // AVATAR before ANSI; a caller without ANSI never gets an .ANS file.
    {kAvatarAnsi, {{kD1, "HELLO.AVT"}, {kD1, "HELLO.ANS"}}, "D1/HELLO.AVT"},
    {kAvatarAnsi, {{kD1, "HELLO.ANS"}, {kProgramDir, "HELLO.AVT"}}, "D1/HELLO.ANS"},
    {kAvatar, {{kD1, "HELLO.ANS"}, {kD4, "HELLO.ASC"}}, "D4/HELLO.ASC"},
    {kAvatar, {{kCurrentDir, "HELLO.AVT"}, {kD4, "HELLO.AVT"}}, "CD/HELLO.AVT"},
    // The directories in their order, and the bare name last.
    {kAnsi, {{kCurrentDir, "HELLO.ANS"}, {kD4, "HELLO.ANS"}}, "CD/HELLO.ANS"},
    {kAnsi, {{kD4, "HELLO.TLK"}, {kCurrentDir, "HELLO"}}, "D4/HELLO.TLK"},
    {kPlain, {{kD4, "HELLO.ASC"}}, "D4/HELLO.ASC"},
    {kAnsi, {{kCurrentDir, "HELLO"}}, "CD/HELLO"},
    {kPlain, {{kD1, "HELLO.ANS"}, {kProgramDir, "HELLO.AVT"}}, ""},
    {kAnsi, {}, ""},
};

TEST_F(DisplayFiles, SearchOrderOverDirectoriesAndTerminals) {
    for (const auto& c : kSearchCases) {
        Clean();
        std::string what = std::string(c.kind.name) + " expecting " + (c.shown.empty() ? "nothing" : c.shown);
        for (const auto& [place, name] : c.files) Put(place, name, Label(place, name));
        door.ansiOn = c.kind.ansi;
        door.avatarOn = c.kind.avatar;
        door.exitInfo.ripMode() = c.kind.rip;
        uint8_t result = ShowTextFile(Str("HELLO"), Str(), 0);
        EXPECT_EQ(result, c.shown.empty() ? 1 : 0) << what;
        EXPECT_EQ(Received(), c.shown) << what;
        EXPECT_FALSE(display.displayActive) << what;
    }
}

TEST_F(DisplayFiles, ANameWithADotIsOpenedAsGiven) {
    Put(kD1, "board3.ANS", "from D1");
    Put(kCurrentDir, "board3.ANS", "as given");
    Put(kCurrentDir, "board3.ANS.ANS", "completed");
    Use(Terminal::kAnsi);
    EXPECT_EQ(ShowTextFile(Str("board3.ANS"), Str("sS"), 0), 0);
    EXPECT_EQ(Received(), "as given");
    EXPECT_EQ(ShowTextFile(Str(dirs[kD1].path + "/board3.ANS"), Str(), 0), 0);
    EXPECT_EQ(Received(), "from D1");
    EXPECT_EQ(ShowTextFile(Str("nosuch.ANS"), Str("sS"), 0), 1);
    EXPECT_EQ(Received(), "");
    // A missing file leaves the stop keys as they were.
    EXPECT_TRUE(door.stopKeys.empty());
}

std::string Lines(int from, int to, int length = 3) {
    std::string s;
    for (int i = from; i <= to; ++i) {
        std::string n = std::to_string(100 + i).substr(1);
        s += "L" + n + std::string(static_cast<size_t>(length > 3 ? length - 3 : 0), '.') + "\r\n";
    }
    return s;
}

const std::string kPrompt = "Continue? [Yes/no/=]";
std::string PromptAndErase() {
    std::string s = kPrompt;
    for (size_t i = 0; i < kPrompt.size(); ++i) s += "\b \b";
    return s;
}

struct PromptCase {
    const char* what;
    std::string keys;
    uint8_t result;
    std::string shown;
};

TEST_F(DisplayFiles, MorePromptAfterEachScreenful) {
    // 60 short lines on a 24-line screen: the prompt comes after line 23 (the
    // count starts at 1), and after each further 23 when the caller goes on.
    Put(kProgramDir, "MANY.ASC", Lines(1, 60));
    const std::string p = PromptAndErase();
    const PromptCase cases[] = {
        {"Enter goes on", "\r\r", 0, Lines(1, 23) + p + Lines(24, 46) + p + Lines(47, 60)},
        {"Y goes on, in either case", "yY", 0, Lines(1, 23) + p + Lines(24, 46) + p + Lines(47, 60)},
        {"= shows the rest without prompts", "=", 0, Lines(1, 23) + p + Lines(24, 60)},
        {"N stops at once", "n", 2, Lines(1, 23) + p},
        {"other keys are passed over", "x7\r\r", 0, Lines(1, 23) + p + Lines(24, 46) + p + Lines(47, 60)},
        {"two-byte keys too", std::string("\0\x48", 2) + "N", 2, Lines(1, 23) + p},
    };
    for (const auto& c : cases) {
        TypeLocally(c.keys);
        EXPECT_EQ(ShowTextFile(Str("MANY"), Str(), 1), c.result) << c.what;
        EXPECT_EQ(Shown(Received()), Shown(c.shown)) << c.what;
        EXPECT_FALSE(PollInput()) << c.what;
        EXPECT_FALSE(display.displayActive) << c.what;
    }
}

TEST_F(DisplayFiles, LineCountingOfWrapsAndFormFeeds) {
    struct CountCase {
        const char* what;
        std::string file, beforePrompt;
    };
    std::string firstLong[4];
    for (int i = 0; i < 4; ++i) firstLong[i] = Lines(1, 1, 78 + i);
    const CountCase cases[] = {
        {"78 characters and a line end are one line", firstLong[0] + Lines(2, 30), firstLong[0] + Lines(2, 23)},
        // Only a line that reaches column 80 wraps on any screen.
        {"79 characters and a line end are one line", firstLong[1] + Lines(2, 30), firstLong[1] + Lines(2, 23)},
        {"80 characters are two lines", firstLong[2] + Lines(2, 30), firstLong[2] + Lines(2, 22)},
        {"81 characters are two lines", firstLong[3] + Lines(2, 30), firstLong[3] + Lines(2, 22)},
        {"lines of 79 characters are a line each", Lines(1, 30, 79), Lines(1, 23, 79)},
        {"lines of 80 characters are two each", Lines(1, 30, 80), Lines(1, 11, 80) + Lines(12, 12, 80).substr(0, 80)},
        {"a line of 160 characters is three", std::string(160, 'w') + "\r\n" + Lines(2, 30),
         std::string(160, 'w') + "\r\n" + Lines(2, 21)},
        {"a form feed restarts the count at 0", "\x0c" + Lines(1, 30), "\x16\x01\x03\x0c" + Lines(1, 24)},
        {"backspaces and bells do not move on", std::string(78, 'b') + "\a\b\b\bcd\r\n" + Lines(2, 30),
         std::string(78, 'b') + "\a\b\b\bcd\r\n" + Lines(2, 23)},
    };
    for (const auto& c : cases) {
        Put(kProgramDir, "COUNT.ASC", c.file);
        TypeLocally("n");
        EXPECT_EQ(ShowTextFile(Str("COUNT"), Str(), 1), 2) << c.what;
        std::string got = Received();
        EXPECT_EQ(Shown(got), Shown(c.beforePrompt + PromptAndErase())) << c.what;
    }
}

TEST_F(DisplayFiles, TheFileEndsAtItsFirstCtrlZ) {
    const std::string art = "\x1b[1;33mART\x1b[0m\r\n";
    struct Case {
        const char* what;
        std::string file;
        std::string shown;
    } cases[] = {
        {"no record", art, art},
        {"a record after the art", art + SauceTail(art.size()), art},
        {"a record with comment lines", art + SauceTail(art.size(), {"first comment", "second `a12: line"}), art},
        {"a mark in a later block", std::string(300, 'x') + "\x1a" + "never shown", std::string(300, 'x')},
        {"a mark at the very start", "\x1a" + art, ""},
        {"a mark at the end of a block", std::string(127, 'y') + "\x1a" + std::string(200, 'z'),
         std::string(127, 'y')},
        {"a mark just past a block", std::string(128, 'y') + "\x1a" + "z", std::string(128, 'y')},
        {"a record alone, without its mark", SauceTail(0).substr(1), ""},
        {"a record with comment lines, without its mark", SauceTail(0, {"only a comment"}).substr(1), ""},
    };
    Use(Terminal::kAnsi);
    for (const Case& c : cases) {
        for (uint8_t pause : {0, 1}) {
            Put(kProgramDir, "SAUCED.ANS", c.file);
            EXPECT_EQ(ShowTextFile(Str("SAUCED"), Str("sS"), pause), 0) << c.what;
            EXPECT_EQ(Shown(Received()), Shown(c.shown)) << c.what << (pause ? ", pausing" : "");
            EXPECT_FALSE(PollInput()) << c.what;  // no code waits for a key
        }
    }
}

// A picture with a SAUCE record is an artwork: an ANSI caller gets its bytes
// as the PC shows them (the artist's glyphs for 01h-1Fh, no Ctrl-A wait, no
// Ctrl-F or Ctrl-K information, no backquote code, no AVATAR command) up to
// the end-of-text mark, and the local screen shows the same glyphs. The
// same file without the record keeps its codes.
TEST_F(DisplayFiles, AnArtworkIsShownAsThePcShowsIt) {
    const std::string art = "\x01\x01 `a14: \x06" "A\x0b" "B\x16\r\n\x0c\x19\xc4\x05\x16\x01\x0e!";
    Use(Terminal::kAnsi);
    for (uint8_t pause : {0, 1}) {
        Fresh(Terminal::kAnsi);
        Put(kProgramDir, "ART.ANS", art + SauceTail(art.size(), {"a comment"}));
        EXPECT_EQ(ShowTextFile(Str("ART"), Str("sS"), pause), 0);
        EXPECT_EQ(Shown(Received()), Shown(art)) << (pause ? "pausing" : "");
        EXPECT_FALSE(PollInput());  // nothing waits for a key
        EXPECT_EQ(Row(1), "\x01\x01 `a14: \x06" "A\x0b" "B\x16");
        EXPECT_EQ(Row(2), "\x0c\x19\xc4\x05\x16\x01\x0e!");
        EXPECT_EQ(localAttr, 7);
        Clean();
    }
    // Without the record the codes act: the backquote code sets yellow, the
    // form feed clears (the AVATAR layer), the rest are the sysop's commands.
    Fresh(Terminal::kAnsi);
    const std::string file = "X`a14:Y\x0cZ";
    Put(kProgramDir, "CODES.ANS", file);
    EXPECT_EQ(ShowTextFile(Str("CODES"), Str("sS"), 0), 0);
    EXPECT_EQ(Row(1), "Z");
    EXPECT_EQ(AttrAt(1, 1), 3);
}

// An AVATAR command the door left unfinished before an artwork takes none of
// the artwork's bytes (they pass the AVATAR layer by), so the artwork's mark
// is no parameter of it: the record after the mark stays unshown.
TEST_F(DisplayFiles, AnArtworkEndsAtItsMarkWhateverTheDoorLeftOpen) {
    const std::string art = "\x1b[1;33mART\x1b[0m\r\n";
    Put(kProgramDir, "ART.ANS", art + SauceTail(art.size(), {"a comment"}));
    for (uint8_t pause : {0, 1}) {
        Fresh(Terminal::kAnsi);
        emulation = EmulationState{};
        Write("\x19");  // a repeat waiting for its character
        ASSERT_TRUE(AvatarWantsParameter());
        Received();
        EXPECT_EQ(ShowTextFile(Str("ART"), Str("sS"), pause), 0);
        EXPECT_EQ(Shown(Received()), Shown(art)) << (pause ? "pausing" : "");
    }
}

// In an AVATAR file a Ctrl-Z may be a parameter (colour 1Ah, a count of
// 26): there it is part of the command, and only a mark outside any command
// ends the file.
TEST_F(DisplayFiles, AnAvatarParameterOf1AhIsNoEndMark) {
    const std::string record = SauceTail(40);
    struct Case {
        const char* what;
        std::string file;
        std::string shown;
    } cases[] = {
        {"colour 1Ah", "\x16\x01\x1a" "GREEN\r\n" + record, "\x16\x01\x1a" "GREEN\r\n"},
        {"a character repeated 26 times", "\x19\xc4\x1a" "END" + record, "\x19\xc4\x1a" "END"},
        {"a pattern repeated 26 times", "\x16\x19\x01" "x\x1a" + record, std::string(26, 'x')},
        {"a position in column 26", "\x16\x08\x05\x1a" "here" + record, "\x16\x08\x05\x1a" "here"},
        {"a command across two blocks", std::string(126, 'y') + "\x16\x01\x1a" "z" + record,
         std::string(126, 'y') + "\x16\x01\x1a" "z"},
        {"a mark after a whole command", "\x16\x01\x0e" "A\x1a" "B", "\x16\x01\x0e" "A"},
    };
    Use(Terminal::kAvatar);
    for (const Case& c : cases) {
        for (uint8_t pause : {0, 1}) {
            Put(kProgramDir, "SAUCED.AVT", c.file);
            EXPECT_EQ(ShowTextFile(Str("SAUCED"), Str("sS"), pause), 0) << c.what;
            EXPECT_EQ(Shown(Received()), Shown(c.shown)) << c.what << (pause ? ", pausing" : "");
            // No command is left open to swallow what the door writes next.
            Write("next");
            EXPECT_EQ(Received(), "next") << c.what;
        }
    }
}

TEST_F(DisplayFiles, PausingNeedsAScreenOfTwoLines) {
    // A screen length below 2 would let no character through before the
    // prompt: the file is shown without pausing.
    Put(kProgramDir, "MANY.ASC", Lines(1, 40));
    for (uint16_t length : {0, 1}) {
        door.exitInfo.screenLength() = length;
        EXPECT_EQ(ShowTextFile(Str("MANY"), Str(), 1), 0);
        EXPECT_EQ(Received(), Lines(1, 40));
    }
}

// Hands each piece to the door output after running `beforePiece`, so a
// test can press keys or look at the state while a display is written.
std::function<void(const std::string&)> beforePiece;
int WatchingTransfer(TextDevice& device) {
    if (beforePiece) beforePiece(std::string(reinterpret_cast<const char*>(device.buffer), device.count));
    return DoorDeviceTransfer(device);
}

class DisplayWatch : public DisplayFiles {
protected:
    void SetUp() override {
        DisplayFiles::SetUp();
        SendStandardOutputTo(WatchingTransfer);
    }
    void TearDown() override {
        beforePiece = nullptr;
        DisplayFiles::TearDown();
    }
};

TEST_F(DisplayWatch, AStopKeyEndsTheDisplayWithinTheCurrentBlock) {
    std::string file;
    for (int i = 0; i < 500; ++i) file += static_cast<char>('a' + i % 26);
    Put(kProgramDir, "LONG.ASC", file);
    int pieces = 0;
    // The caller presses "x" (not a stop key) and then "s" while the second
    // block goes out.
    beforePiece = [&](const std::string&) {
        if (++pieces == 2) TypeLocally("xs");
    };
    EXPECT_EQ(ShowTextFile(Str("LONG"), Str("sS"), 0), 's');
    // The check before each character sees "x" first and drops it, then "s"
    // one character later: the second block's first two characters are the
    // last ones shown.
    EXPECT_EQ(Row(1), file.substr(0, 80));
    EXPECT_EQ(Row(2), file.substr(80, 48) + file.substr(128, 2));
    EXPECT_EQ(Row(3), "");
    EXPECT_EQ(pieces, 2);
    EXPECT_TRUE(door.stopKeys.empty());
    EXPECT_FALSE(PollInput());
    EXPECT_FALSE(display.displayActive);
}

TEST_F(DisplayWatch, WithoutStopKeysAWaitingKeyIsTheResult) {
    Put(kProgramDir, "SHORT.ASC", "short");
    TypeLocally("k");
    EXPECT_EQ(ShowTextFile(Str("SHORT"), Str(), 0), 'k');
    EXPECT_EQ(Row(1), "short");
    EXPECT_FALSE(PollInput());
    // Keys typed after it are type-ahead, thrown away with the display.
    TypeLocally("kxy");
    EXPECT_EQ(ShowTextFile(Str("SHORT"), Str(), 0), 'k');
    EXPECT_FALSE(PollInput());
}

TEST_F(DisplayWatch, ANestedDisplayKeepsTheOuterStopKeys) {
    Put(kProgramDir, "OUTER.ASC", "outer \x0b!INNER| again");
    Put(kProgramDir, "INNER.ASC", "inner");
    std::vector<std::string> stopKeysSeen;
    std::vector<bool> activeSeen;
    beforePiece = [&](const std::string& piece) {
        if (piece != "inner") return;
        stopKeysSeen.push_back(door.stopKeys.str());
        activeSeen.push_back(display.displayActive);
    };
    EXPECT_EQ(ShowTextFile(Str("OUTER"), Str("qQ"), 0), 0);
    EXPECT_EQ(Row(1), "outer inner again");
    EXPECT_EQ(stopKeysSeen, std::vector<std::string>{"qQ"});
    EXPECT_EQ(activeSeen, std::vector<bool>{true});
    EXPECT_TRUE(door.stopKeys.empty());

    // A stop key pressed while the inner file goes out stops both.
    Fresh(Terminal::kPlain);
    beforePiece = [&](const std::string& piece) {
        if (piece == "inner") TypeLocally("Q");
    };
    EXPECT_EQ(ShowTextFile(Str("OUTER"), Str("qQ"), 0), 'Q');
    EXPECT_EQ(Row(1), "outer i");
    EXPECT_FALSE(display.displayActive);
}

// Each block of a nested display reads the clock afresh: sharing the reading
// of the outer display's block, the door's clock would stand still for the
// whole inner display (no look at the line, no key, no minute).
TEST_F(DisplayWatch, ANestedDisplayReadsTheClockForEachBlock) {
    Put(kProgramDir, "OUTER.ASC", "outer \x0b!INNER| again");
    Put(kProgramDir, "INNER.ASC", std::string(300, 'i'));
    std::vector<int64_t> readings;
    beforePiece = [&](const std::string& piece) {
        if (piece.empty() || piece[0] != 'i') return;
        readings.push_back(PollMonotonicMicros());
        usleep(1000);  // a fresh reading cannot miss the time passed
    };
    EXPECT_EQ(ShowTextFile(Str("OUTER"), Str(), 0), 0);
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_GE(readings[1] - readings[0], 1000);
    EXPECT_GE(readings[2] - readings[1], 1000);
}

TEST_F(DisplayWatch, TheDisplayCodeOutsideADisplayUsesTheDefaultStopKeys) {
    Put(kProgramDir, "NEWS.ASC", "news");
    std::string seen;
    beforePiece = [&](const std::string& piece) {
        if (piece == "news") seen = door.stopKeys.str();
    };
    Write("\x0b!NEWS|");
    EXPECT_EQ(seen, "sS");
    EXPECT_TRUE(door.stopKeys.empty());
    EXPECT_EQ(Row(1), "news");
}

// The output transfer with the caller's answer typed once the more-prompt
// is out (typed earlier, the stop-key watch would take it as type-ahead).
// A stop key can also be pressed while the piece holding `stopAt` is sent.
// `answer` is set with assign(1, c): GCC 12 at -O3 warns of a false overlap
// when a literal is assigned to it, or added to a string, in these tests.
std::string answer, stopAt;
int AnswerThePrompt(TextDevice& device) {
    const std::string piece(reinterpret_cast<const char*>(device.buffer), device.count);
    const bool prompt = piece.find("Continue?") != std::string::npos;
    if (!stopAt.empty() && piece.find(stopAt) != std::string::npos) {
        ConsoleInjectKeys(reinterpret_cast<const uint8_t*>("s"), 1);
        stopAt.clear();
    }
    DoorDeviceTransfer(device);
    if (prompt && !answer.empty()) {
        ConsoleInjectKeys(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<int>(answer.size()));
        answer.clear();
    }
    return 0;
}

// The more-prompt answered (or a stop key pressed just before it) on a
// display of 40 lines.
class DisplayPromptAnswer : public DisplayFiles {
protected:
    void SetUp() override {
        DisplayFiles::SetUp();
        std::string lines;
        for (int i = 0; i < 40; ++i) lines += "line\r\n";
        Put(kProgramDir, "MANY.ASC", lines);
        SendStandardOutputTo(AnswerThePrompt);
    }
    void TearDown() override {
        answer.clear();
        stopAt.clear();
        DisplayFiles::TearDown();
    }
};

// A top-level display ended by the more-prompt's stop answer leaves no stop
// keys behind: later output is neither stopped by a stop key nor loses the
// keys typed meanwhile.
TEST_F(DisplayPromptAnswer, StopAnswerAtTheMorePromptClearsTheStopKeys) {
    answer.assign(1, 'n');
    ASSERT_EQ(ShowTextFile(Str("MANY"), Str("sS"), 1), 2);
    EXPECT_TRUE(door.stopKeys.empty());
    EXPECT_FALSE(display.displayActive);
    Received();

    // Keys typed while later output runs stay for the program to read, and
    // a stop key among them no longer silences the output.
    TypeLocally("xs");
    Write("after the display");
    EXPECT_EQ(Received(), "after the display");
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_EQ(GetKey(), 's');
}

TEST_F(DisplayPromptAnswer, AStopKeyInTheBlockBeforeThePromptEndsTheDisplay) {
    // Lines 1 to 23 come in one block; "s" is pressed while it is sent, so
    // the rest of it and the prompt are dropped. The display ends with the
    // stop key instead of waiting, unseen, for an answer to the prompt.
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += std::string("L").append(std::to_string(100 + i).substr(1)) + "\r\n";
    Put(kProgramDir, "SHORT.ASC", lines);
    stopAt = "L20";
    answer.assign(1, 'n');  // what the prompt would otherwise take
    EXPECT_EQ(ShowTextFile(Str("SHORT"), Str("sS"), 1), 's');
    EXPECT_EQ(Received().find("Continue?"), std::string::npos);
    EXPECT_TRUE(door.stopKeys.empty());
}

// A nested display's stop answer leaves the outer display's stop keys.
TEST_F(DisplayPromptAnswer, ANestedStopAnswerKeepsTheOuterStopKeys) {
    door.stopKeys = Str("sS");
    display.displayActive = true;  // as inside an outer display
    answer.assign(1, 'n');
    EXPECT_EQ(ShowTextFile(Str("MANY"), Str(), 1), 2);
    EXPECT_EQ(door.stopKeys, Str("sS"));
    EXPECT_TRUE(display.displayActive);
}

TEST_F(DisplayFiles, DamagedDisplayFilesEndSafely) {
    // Unfinished codes of every kind at the end of the file, control
    // characters, CP437 glyphs and an over-long AVATAR command.
    std::string junk;
    for (int i = 0; i < 3000; ++i) {
        uint8_t c = static_cast<uint8_t>((i * 73 + 11) % 256);
        if (c == 1 || c == 23) c = '.';  // no waiting for Enter or a second
        junk += static_cast<char>(c);
    }
    for (const std::string& tail : {std::string("\x60" "g1,"), std::string("\x0b!NAME"), std::string("\x0b["),
                                    std::string("\x0b]0"), std::string("\x06"), std::string("\x16\x19\xff")}) {
        for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar, Terminal::kPlain}) {
            Fresh(t);
            emulation = EmulationState{};

            door.exitInfo.screenLength() = 24;
            Put(kProgramDir, "JUNK.ASC", junk + tail);
            TypeLocally(std::string(40, '='));
            ShowTextFile(Str("JUNK"), Str(), 1);
            Received();
            EXPECT_GE(CursorX(), 1);
            EXPECT_LE(CursorX(), 80);
            EXPECT_GE(CursorY(), 1);
            EXPECT_LE(CursorY(), 25);
            EXPECT_FALSE(display.displayActive);
            FlushInput();
        }
    }
}

TEST_F(DisplayFiles, AnAnsiPictureLooksTheSameOnBothScreens) {
    // Colours (bright, blink, backgrounds), absolute and relative moves,
    // line clearing, CP437 line drawing and backquote colours, as a
    // picture file would have them.
    std::string art = "\x1b[0m\x1b[2J\x1b[H";
    art += "\x1b[1;33;44m\xc9" + std::string(30, '\xcd') + "\xbb\x1b[0m\r\n";
    art += "\x1b[1;33;44m\xba\x1b[0;36m  Welcome to the wall  \x1b[5;31m*\x1b[0m      \x1b[1;33;44m\xba\x1b[0m\r\n";
    art += "\x1b[1;33;44m\xc8" + std::string(30, '\xcd') + "\xbc\x1b[0m\r\n";
    art += "\x1b[10;20H\x1b[32mgreen at 20,10\x1b[3A\x1b[5Dup\x1b[2Bdown\x1b[4Cright";
    art += "\x1b[15;1H" + std::string(60, '\xb0') + "\x1b[15;10H\x1b[K";
    art += "\x1b[17;5H\x60" "a78:backquote colour\x60" "a7: plain\x60" "g40,20:\x60" "F12:bright red";
    art += "\x1b[22;1H\x1b[47;30m" + std::string(79, '\xdb') + "\x1b[0m\r\n\x1b[1mlast\x1b[0m";
    Put(kProgramDir, "PICTURE.ANS", art);
    Fresh(Terminal::kAnsi);
    ASSERT_EQ(ShowTextFile(Str("PICTURE"), Str("sS"), 0), 0);

    VtermCaller caller;
    caller.Feed(Received());
    EXPECT_TRUE(SameAsCaller(caller));
    // The picture is really there.
    EXPECT_EQ(CharAt(1, 1), 0xC9);
    EXPECT_EQ(AttrAt(1, 1), 0x1E);
    EXPECT_EQ(Row(10).substr(19), "green at 20,10");
    EXPECT_EQ(AttrAt(5, 17), 0x4E);
    EXPECT_EQ(AttrAt(40, 20), 0x0C);
}

}  // namespace
