// The artist's picture, cell for cell, on every caller's terminal: the
// project's own artworks (tests/data/art) as the wall's picture, with an
// empty wall and with 19 comments. The measure is a PC caller's screen (the
// PC screen model fed the door's CP437 bytes); libvterm at 80 x 25 and at
// 132 x 50 (its top left 80 x 25) and Debian's telnet in a UTF-8 tmux pane
// (TERM=xterm-256color) against listen: each answer the door's probe and must
// show the same glyphs in the same colours. The wall's lines stand at random
// columns in random colours on each run, so their cells are compared by what
// they must be (the comment, bright on the picture's blue) and every other
// cell one for one.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/console_screen.h"
#include "tests/support/door_process.h"
#include "tests/support/screen_cells.h"
#include "tests/support/socket_peer.h"
#include "tests/support/terminfo_key.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/vterm_caller.h"

namespace {

using Cells = std::vector<PcCell>;  // 80 x 25, row by row
constexpr int kColumns = PcScreen::kColumns, kRows = PcScreen::kRows;
const char kQuestion[] = "Add a line?";
const char kBanner[] = "MURALIS Version 1.00";

struct Artwork {
    const char* file;
    bool sauce;  // the file carries a SAUCE record
};
const Artwork kArtworks[] = {{"sunrise.ans", true}, {"tower.ans", true}, {"plain.ans", false}, {"waves.ans", true}};

std::string ArtBytes(const char* name) { return ReadFileBytes(std::string(SOURCE_DIR) + "/tests/data/art/" + name); }

// What of the file the PC shows: everything before its end-of-text mark (the
// artworks hold none before their SAUCE block).
std::string ShownPart(const std::string& file) { return file.substr(0, file.find('\x1a')); }

std::vector<std::string> Comments() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 19; ++i) lines.push_back("Comment " + std::to_string(i) + " left on the wall");
    return lines;
}

Cells Of(const VtermCaller& vt) {
    Cells cells(kColumns * kRows);
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) cells[(r - 1) * kColumns + (c - 1)] = PcCell{vt.CharAt(c, r), vt.AttrAt(c, r)};
    return cells;
}

std::string RowOf(const Cells& cells, int row) {
    std::string s;
    for (int c = 0; c < kColumns; ++c) s += static_cast<char>(cells[(row - 1) * kColumns + c].ch);
    return s;
}

std::string Picture(const Cells& cells) {
    std::string s;
    for (int r = 1; r <= kRows; ++r) {
        if (r < 10) s += ' ';
        s += std::to_string(r);
        s += ": ";
        s += RowOf(cells, r);
        s += '\n';
    }
    return s;
}

// Marks the cells a text of the wall covers: `text` where it stands on `row`.
void MarkText(const Cells& cells, int row, const std::string& text, std::vector<bool>& mask) {
    size_t at = RowOf(cells, row).find(text);
    if (at == std::string::npos) return;
    for (size_t c = at; c < at + text.size(); ++c) mask[(row - 1) * kColumns + c] = true;
}

// The cells of the wall's comments on a screen (rows 2 to 20).
std::vector<bool> CommentCells(const Cells& cells, bool withComments) {
    std::vector<bool> mask(cells.size(), false);
    if (!withComments) return mask;
    std::vector<std::string> lines = Comments();
    for (int i = 0; i < 19; ++i) MarkText(cells, 2 + i, lines[i], mask);
    return mask;
}

// The differing cells outside `mask`, one line each (at most a few).
std::string Differences(const Cells& want, const Cells& got, const std::vector<bool>& mask) {
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        if (mask[i] || SameCell(want[i], got[i])) continue;
        if (++shown > 8) {
            out += "...\n";
            break;
        }
        out += "row " + std::to_string(i / kColumns + 1) + " column " + std::to_string(i % kColumns + 1) +
               ": PC " + DescribeCell(want[i]) + ", caller " + DescribeCell(got[i]) + "\n";
    }
    return out;
}

std::vector<bool> Either(std::vector<bool> a, const std::vector<bool>& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = a[i] || b[i];
    return a;
}

// The wall's comments each stand on their row, in a bright colour on the
// picture's blue.
void ExpectComments(const Cells& cells, const std::string& who) {
    std::vector<std::string> lines = Comments();
    for (int i = 0; i < 19; ++i) {
        size_t at = RowOf(cells, 2 + i).find(lines[i]);
        ASSERT_NE(at, std::string::npos) << who << ": comment " << i + 1 << "\n" << Picture(cells);
        for (size_t c = at; c < at + lines[i].size(); ++c) {
            uint8_t attr = cells[(1 + i) * kColumns + c].attr;
            EXPECT_TRUE((attr & 0x70) == 0x10 && (attr & 0x08)) << who << ": comment " << i + 1 << " in "
                                                                 << DescribeCell(cells[(1 + i) * kColumns + c]);
        }
    }
}

// What every screen must show: the question on row 22 with no key typed,
// the banner on row 23 in yellow on blue, and nothing of the SAUCE block.
void ExpectTheWallsRows(const Cells& cells, const std::string& who) {
    EXPECT_EQ(RowOf(cells, 22).substr(0, sizeof kQuestion - 1), kQuestion)
        << who << "\n" << Picture(cells);
    EXPECT_EQ(RowOf(cells, 23).substr(0, sizeof kBanner - 1), kBanner) << who << "\n" << Picture(cells);
    EXPECT_EQ(cells[22 * kColumns].attr & 0x7F, 0x1E) << who;
    std::string all = Picture(cells);
    for (const char* part : {"SAUCE", "COMNT", "Muralis Tests", "Wall Art", "Drawn for", "COMMENT-TWO", "IBM VGA"})
        EXPECT_EQ(all.find(part), std::string::npos) << who << ": " << part << "\n" << all;
}

// Runs the door with `vt` as the caller's terminal, live: what the door sends
// is fed to it and what it answers (the probe's position reports) is sent
// back, until the wall's question stands.
void LiveCaller(const DoorNode& node, DoorRun& run, VtermCaller& vt,
                const std::map<std::string, std::string>& env = {}) {
    run.Start(node, env);
    size_t fed = 0;
    bool asked = false;
    for (int round = 0; round < 500 && !asked; ++round) {
        asked = run.WaitFor(kQuestion, 20, fed);
        if (asked) run.Drain(100);
        vt.Feed(run.received.substr(fed));
        fed = run.received.size();
        std::string answers = vt.TakeAnswers();
        if (!answers.empty()) run.Type(answers);
    }
    EXPECT_TRUE(asked) << vt.Screen();
}

class ArtworkScreens : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    DoorNode node;
    Artwork art{};
    bool withComments = false;

    void SetUp() override {
        art = kArtworks[std::get<0>(GetParam())];
        withComments = std::get<1>(GetParam());
        node.caller.baud = 38400;
        node.caller.userName = "Art Lover";
        node.WriteBoardFiles();
        node.WriteTestWall(ArtBytes(art.file));
        std::string wall;
        for (const std::string& line : Comments()) wall += (withComments ? line : "") + "\r\n";
        node.WriteDoorFile("muralis.txt", wall);
    }

    // The caller leaves; the door ends in order.
    static void Leave(DoorRun& run) {
        EXPECT_TRUE(run.CallerLeaves());
    }

    Cells LiveVterm(int rows, int columns) {
        VtermCaller vt(rows, columns, true);
        DoorRun run;
        LiveCaller(node, run, vt);
        EXPECT_EQ(run.received.find("SAUCE"), std::string::npos);
        // A taller terminal scrolls its top 25 rows for the call, and all of
        // them again once the door has ended (the cursor kept).
        const size_t region = run.received.find("\x1b[1;25r");
        EXPECT_EQ(region != std::string::npos, rows > kRows);
        Cells seen = Of(vt);
        Leave(run);
        if (rows > kRows) {
            EXPECT_NE(run.received.find("\x1b" "7\x1b[r\x1b" "8", region), std::string::npos);
        }
        return seen;
    }
};

TEST_P(ArtworkScreens, EveryCallerSeesThePcsScreen) {
    const std::string file = ArtBytes(art.file);
    ASSERT_FALSE(file.empty()) << art.file;
    ASSERT_EQ(file.find("SAUCE00") != std::string::npos, art.sauce);

    // The measure: a PC caller (CP437 as the door sends it, no probe).
    DoorRun pcRun;
    pcRun.Start(node, {{"TOLK_CHARSET", "cp437"}});
    ASSERT_TRUE(pcRun.WaitFor(kQuestion)) << pcRun.received;
    pcRun.Drain(100);
    PcScreen pcScreen;
    pcScreen.Feed(pcRun.received);
    const Cells pc = CellsOf(pcScreen);
    for (const char* part : {"SAUCE", "COMNT", "Muralis Tests", "Drawn for"})
        EXPECT_EQ(pcRun.received.find(part), std::string::npos) << part;
    Leave(pcRun);
    ExpectTheWallsRows(pc, "PC");
    if (withComments) ExpectComments(pc, "PC");
    const std::vector<bool> pcComments = CommentCells(pc, withComments);

    // The rows the wall's text leaves free are the artwork as the PC shows it
    // (after the door's clear screen).
    {
        PcScreen artAlone;
        artAlone.Feed("\x1b[0;36m\x1b[2J\x1b[H" + ShownPart(file));
        std::vector<bool> wallText = pcComments;
        for (int c = 0; c < static_cast<int>(sizeof kQuestion - 1); ++c) wallText[21 * kColumns + c] = true;
        for (int c = 0; c < static_cast<int>(sizeof kBanner - 1); ++c) wallText[22 * kColumns + c] = true;
        EXPECT_EQ(Differences(CellsOf(artAlone), pc, wallText), "") << "artwork alone:\n"
                                                                  << Picture(CellsOf(artAlone)) << "PC:\n"
                                                                  << Picture(pc);
    }

    auto compare = [&](const Cells& caller, const std::string& who) {
        ExpectTheWallsRows(caller, who);
        if (withComments) ExpectComments(caller, who);
        EXPECT_EQ(Differences(pc, caller, Either(pcComments, CommentCells(caller, withComments))), "")
            << who << "\nPC:\n"
            << Picture(pc) << who << ":\n"
            << Picture(caller);
    };
    compare(LiveVterm(25, 80), "libvterm 80 x 25");
    compare(LiveVterm(50, 132), "libvterm 132 x 50");

    if (!TmuxPane::Available() || ShellOutput("command -v telnet").empty()) {
        GTEST_SKIP() << "tmux or the telnet client is not installed (scripts/install-deps.sh installs them)";
    }
    DoorRun run;
    uint16_t port = FreeLoopbackPort();
    run.Start(node, {{"TOLK_COM1", "listen:" + std::to_string(port)}});
    ASSERT_TRUE(WaitForLoopbackListener(port, 10000));
    TmuxPane pane;
    ASSERT_TRUE(pane.Start("TERM=xterm-256color telnet 127.0.0.1 " + std::to_string(port), true));
    ASSERT_TRUE(pane.WaitFor(kQuestion, 20000)) << pane.Screen();
    std::vector<PcCell> cells = pane.Cells();
    compare(cells, "telnet in tmux");
    pane.Keys({"n"});
    ChildResult r = run.FinishElsewhere();
    EXPECT_TRUE(r.exited && r.exitCode == 0);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
    std::string name = kArtworks[std::get<0>(info.param)].file;
    name = name.substr(0, name.find('.'));
    return name + (std::get<1>(info.param) ? "With19Comments" : "OnAnEmptyWall");
}

// A node whose wall shows plain.ans to the caller `userName`.
void PlainWallFor(DoorNode& node, const char* userName) {
    node.caller.baud = 38400;
    node.caller.userName = userName;
    node.WriteBoardFiles();
    node.WriteTestWall(ShownPart(ArtBytes("plain.ans")));
}

// A terminal of xterm's kind without UTF-8 (libvterm answering the probe as
// a terminal that shows each byte of a UTF-8 character) reads 80h-9Fh as C1
// controls: a caller's comment holding CSI 2 J or CSI 6 n would repaint or
// question every later caller's screen. Those bytes reach it as letters;
// the wall file keeps them.
TEST(XtermWithoutUtf8, NeverGetsC1Bytes) {
    DoorNode node;
    PlainWallFor(node, "Latin Caller");
    const std::string wall = std::string() + "Caf\x82 \x80\x9b" "2J\r\nNext \x9b" "6n \x9d" "0;x\a\r\n";
    std::string lines;
    for (int i = 0; i < 17; ++i) lines += "\r\n";
    node.WriteDoorFile("muralis.txt", lines + wall);
    VtermCaller vt(25, 80, false);
    DoorRun run;
    LiveCaller(node, run, vt);
    for (unsigned char c : run.received) EXPECT_FALSE(c >= 0x80 && c < 0xA0) << std::hex << static_cast<int>(c);
    EXPECT_NE(vt.RowWith("Cafe Cc2J"), 0) << vt.Screen();
    EXPECT_NE(vt.RowWith("Next c6n Y0;x"), 0) << vt.Screen();
    EXPECT_TRUE(run.CallerLeaves());
    EXPECT_EQ(node.ReadDoorFile("muralis.txt"), lines + wall);
}

// The same caller's own line: its echo and the wall shown after the save
// reach the terminal as letters too, and the wall keeps the bytes typed.
TEST(XtermWithoutUtf8, GetsItsOwnTypedC1BytesAsLetters) {
    DoorNode node;
    PlainWallFor(node, "Latin Caller");
    VtermCaller vt(25, 80, false);
    DoorRun run;
    LiveCaller(node, run, vt);
    run.Type("y");
    ASSERT_TRUE(run.WaitFor("Your line:"));
    run.Type("Mine \x9b" "2J \x90" "q\r");
    ASSERT_TRUE(run.WaitFor("Save it?"));
    const size_t saved = run.received.size();
    run.Type("y");
    ASSERT_TRUE(run.WaitFor(kQuestion, 10000, saved));
    run.Drain(100);
    vt.Feed(run.received);
    for (unsigned char c : run.received) EXPECT_FALSE(c >= 0x80 && c < 0xA0) << std::hex << static_cast<int>(c);
    EXPECT_NE(vt.RowWith("Mine c2J Eq"), 0) << vt.Screen();
    EXPECT_TRUE(run.CallerLeaves());
    EXPECT_NE(node.ReadDoorFile("muralis.txt").find("Mine \x9b" "2J \x90" "q"), std::string::npos);
}

// A terminal taller than 25 rows gets its whole screen to scroll back and
// its own colours however the door ends while the line is up: the caller
// leaves, the board asks the door to end, the time runs out (the sysop takes
// the last minute away).
TEST(TallerTerminal, IsPutBackOnEveryWayOut) {
    enum class End { kCallerLeaves, kTerminate, kTimeLimit };
    const struct {
        const char* what;
        End end;
    } cases[] = {{"the caller leaves", End::kCallerLeaves},
                 {"the board asks the door to end", End::kTerminate},
                 {"the time runs out", End::kTimeLimit}};
    for (const auto& c : cases) {
        DoorNode node;
        node.caller.timeLeft = c.end == End::kTimeLimit ? 1 : 60;
        PlainWallFor(node, "Tall Screen");
        ConsoleScreen console;
        VtermCaller vt(50, 132, true);
        DoorRun run;
        LiveCaller(node, run, vt, console.Env());
        const size_t region = run.received.find("\x1b[1;25r");
        ASSERT_NE(region, std::string::npos) << c.what;
        const size_t asked = run.received.size();
        switch (c.end) {
        case End::kCallerLeaves: run.Type("n"); break;
        case End::kTerminate: kill(run.pid, SIGTERM); break;
        case End::kTimeLimit: console.Type(TerminfoKey(console.Env().at("TERM").c_str(), "kcud1")); break;
        }
        ChildResult r = run.Finish();
        EXPECT_TRUE(r.exited && r.exitCode == 0) << c.what;
        const std::string end = run.received.substr(asked);
        if (c.end == End::kTimeLimit) {
            EXPECT_NE(end.find("time limit exceeded"), std::string::npos) << end;
        }
        EXPECT_NE(end.find("\x1b" "7\x1b[r\x1b" "8"), std::string::npos) << c.what;
        EXPECT_NE(end.find("\x1b[0m"), std::string::npos) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ArtworkScreens, ::testing::Combine(::testing::Range(0, 4), ::testing::Bool()),
                         CaseName);

}  // namespace
