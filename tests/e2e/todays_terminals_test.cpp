// The wall as callers of today see it, with the real program: Debian's
// telnet client in a tmux pane against listen:, a tmux pane fed the door's
// bytes, and libvterm; the sysop's console drawn in a tmux pane of its own.
// The save prompt stands whole on row 22, every door row of the caller's
// screen is the console's, the keys of today's terminals edit the comment,
// and a UTF-8 caller sees CP437 art as its glyphs and types umlauts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/door_process.h"
#include "tests/support/socket_peer.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/vterm_caller.h"

namespace {

// A picture with CP437 block, shade and box art, kept left of column 80
// (a line of 80 and its line end are one row on the PC, two on a terminal
// of today, as in any artwork).
std::string ArtPicture() {
    std::string art = "\x1b[2J\x1b[H\x1b[1;36m";
    art += "\xc9" + std::string(40, '\xcd') + "\xbb\r\n";
    art += "\xba\x1b[33m \xdb\xdb\xb2\xb2\xb1\xb1\xb0\xb0 ART ON THE WALL \xb0\xb0\xb1\xb1\xb2\xb2\xdb\xdb \x1b[36m\xba\r\n";
    art += "\xc8" + std::string(40, '\xcd') + "\xbc\x1b[0m\r\n";
    return art;
}

// Where the wall's art shows on a UTF-8 screen.
const char kArtRow[] = "║ ██▓▓▒▒░░ ART ON THE WALL ░░▒▒▓▓██ ║";

std::string Lines(const std::vector<std::string>& rows, int from, int to) {
    std::string s;
    for (int r = from; r <= to; ++r) s += std::to_string(r) + ": " + rows[r - 1] + "\n";
    return s;
}

// The sysop's console in a tmux pane: TOLK_CONSOLE names the pane's
// terminal, TERM its kind.
std::map<std::string, std::string> ConsoleIn(TmuxPane& console) {
    return {{"TOLK_CONSOLE", console.Tty()}, {"TERM", "screen"}};
}

// Rows 1 to 23 are the door's; 24 and 25 hold the sysop's status line.
void ExpectSameDoorRows(const std::vector<std::string>& caller, const std::vector<std::string>& consoleRows) {
    for (int r = 1; r <= 23; ++r)
        EXPECT_EQ(caller[r - 1], consoleRows[r - 1]) << "row " << r << "\ncaller:\n"
                                                     << Lines(caller, 1, 25) << "console:\n"
                                                     << Lines(consoleRows, 1, 25);
}

class TodaysTerminals : public ::testing::Test {
protected:
    DoorNode node;
    void SetUp() override {
        if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
        node.caller.baud = 38400;
        node.caller.userName = "Today Caller";
        node.WriteBoardFiles();
        node.WriteTestWall(ArtPicture());
    }
    // The door waits for a telnet caller on a free loopback port.
    uint16_t StartListening(DoorRun& run, std::map<std::string, std::string> env) {
        uint16_t port = FreeLoopbackPort();
        env["TOLK_COM1"] = "listen:" + std::to_string(port);
        run.Start(node, env);
        return port;
    }
    // Starts the door with the caller on `run`'s socket and the console in
    // `console`, and takes the wall to its save prompt with `comment`.
    void ToTheSavePrompt(DoorRun& run, TmuxPane& console, std::map<std::string, std::string> env,
                         const std::string& comment) {
        ASSERT_TRUE(console.Start("sleep 600"));
        for (const auto& [k, v] : ConsoleIn(console)) env[k] = v;
        run.Start(node, env);
        ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
        run.Type("y");
        ASSERT_TRUE(run.WaitFor("Your line:"));
        run.Type(comment + "\r");
        ASSERT_TRUE(run.WaitFor("Save it?"));
        run.Drain(200);
        ASSERT_TRUE(console.WaitFor("Save it?"));
    }
};

// Libvterm as the caller's terminal, CP437 as the door sends it: the save
// prompt whole on row 22, the door's rows as the console shows them, and the
// caller's colour grey on black when the door has ended.
TEST_F(TodaysTerminals, LibvtermCallerSeesTheSavePromptWholeAndTheConsolesRows) {
    TmuxPane console;
    DoorRun run;
    ToTheSavePrompt(run, console, {}, "Seen through libvterm");
    if (HasFatalFailure()) return;
    {
        VtermCaller screen;
        screen.Feed(run.received);
        EXPECT_EQ(screen.Row(22), "Save it?");
        EXPECT_EQ(screen.Row(21), "");
        EXPECT_EQ(screen.Row(23).substr(0, 21), "Seen through libvterm");
        std::vector<std::string> caller;
        for (int r = 1; r <= 25; ++r) caller.push_back(Utf8OfCp437(screen.Row(r)));
        ExpectSameDoorRows(caller, console.Rows());
        EXPECT_EQ(caller[1], kArtRow);
    }
    run.Type("y");
    ASSERT_TRUE(run.WaitFor(" saving new muralis"));
    ASSERT_TRUE(run.WaitFor("Add a line?", 20000, run.received.find(" saving new muralis")));
    EXPECT_TRUE(run.CallerLeaves());
    VtermCaller after;
    after.Feed(run.received + "X");
    EXPECT_EQ(after.AttrAt(after.CursorColumn() - 1, after.CursorRow()), 0x07)
        << "the board's text after the door is in grey on black";
    EXPECT_EQ(LastWallLine(node.ReadDoorFile("muralis.txt")), "Seen through libvterm");
}

// A UTF-8 tmux pane fed the bytes the door sent (TOLK_CHARSET=utf8): the
// art as its Unicode glyphs, the save prompt whole, and every door row the
// console's.
TEST_F(TodaysTerminals, TmuxPaneFedTheDoorsBytesShowsTheConsolesRows) {
    TmuxPane console;
    DoorRun run;
    ToTheSavePrompt(run, console, {{"TOLK_CHARSET", "utf8"}}, "Seen through tmux");
    if (HasFatalFailure()) return;
    TempDir bytes;
    WriteFileBytes(bytes.File("caller.bin"), run.received);
    TmuxPane caller;
    ASSERT_TRUE(caller.Start("stty raw -echo; cat " + bytes.File("caller.bin")));
    ASSERT_TRUE(caller.WaitFor("Save it?")) << caller.Screen();
    std::vector<std::string> rows = caller.Rows();
    EXPECT_EQ(rows[21], "Save it?");
    EXPECT_EQ(rows[20], "");
    EXPECT_EQ(rows[1], kArtRow);
    ExpectSameDoorRows(rows, console.Rows());
    // Not saved; the wall again, and the caller leaves.
    size_t mark = run.received.size();
    run.Type("n");
    ASSERT_TRUE(run.WaitFor("Add a line?", 20000, mark));
    EXPECT_TRUE(run.CallerLeaves());
}

// Debian's telnet client in tmux against listen: the console says where
// the door waits; typing "ab", Left, "X", Home, "H", End, "E", Backspace,
// Delete edits the field as on any editor, and only the letters reach the
// wall file.
TEST_F(TodaysTerminals, TelnetClientEditsTheCommentWithTheKeysOfToday) {
    if (ShellOutput("command -v telnet").empty())
        GTEST_SKIP() << "the telnet client is not installed (scripts/install-deps.sh installs it)";
    TmuxPane console;
    ASSERT_TRUE(console.Start("sleep 600"));
    DoorRun run;
    uint16_t port = StartListening(run, ConsoleIn(console));
    std::string address = "127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(console.WaitFor("Waiting for a telnet caller on " + address)) << console.Screen();
    ASSERT_TRUE(WaitForLoopbackListener(port, 10000));
    TmuxPane caller;
    ASSERT_TRUE(caller.Start("telnet 127.0.0.1 " + std::to_string(port), false));
    ASSERT_TRUE(caller.WaitFor("Add a line?")) << caller.Screen();
    caller.Keys({"y"});
    ASSERT_TRUE(caller.WaitFor("Your line:")) << caller.Screen();
    caller.Keys({"a", "b", "Left", "X", "Home", "H", "End", "E", "BSpace", "DC"});
    ASSERT_TRUE(caller.WaitFor("HaXb__")) << caller.Screen();
    EXPECT_EQ(caller.Rows()[22], "HaXb" + std::string(69, '_'));
    // Backspace of an xterm-class terminal erases backwards in the middle
    // too (as Del would not).
    caller.Keys({"Left", "BSpace"});
    ASSERT_TRUE(caller.WaitFor("Hab___")) << caller.Screen();
    caller.Keys({"Enter"});
    ASSERT_TRUE(caller.WaitFor("Save it?")) << caller.Screen();
    ASSERT_TRUE(console.WaitFor("Save it?"));
    std::vector<std::string> rows = caller.Rows();
    EXPECT_EQ(rows[21], "Save it?");
    // (The art shows as the door's CP437 bytes on this UTF-8-less pane; the
    // rows without art are the console's.)
    std::vector<std::string> consoleRows = console.Rows();
    for (int r = 4; r <= 23; ++r) EXPECT_EQ(rows[r - 1], consoleRows[r - 1]) << "row " << r;
    // Saved, the wall is drawn again with the line on it.
    caller.Keys({"y"});
    ASSERT_TRUE(caller.WaitFor("Add a line?", 20000)) << caller.Screen();
    EXPECT_NE(caller.Screen().find("Hab"), std::string::npos) << caller.Screen();
    caller.Keys({"n"});
    ChildResult r = run.FinishElsewhere();
    EXPECT_TRUE(r.exited && r.exitCode == 0);
    std::string wall = node.ReadDoorFile("muralis.txt");
    EXPECT_EQ(LastWallLine(wall), "Hab");
    for (unsigned char c : wall) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 'A' && c <= 'z')) << static_cast<int>(c);
}

// TOLK_CHARSET=auto with telnet in a UTF-8 tmux pane: tmux answers the
// probe as a UTF-8 terminal, so the art shows as its glyphs, the rows are
// the console's, and "ÄÖ" typed in UTF-8 is stored as CP437 8Eh 99h.
TEST_F(TodaysTerminals, Utf8TelnetCallerIsFoundAndTypesUmlauts) {
    if (ShellOutput("command -v telnet").empty())
        GTEST_SKIP() << "the telnet client is not installed (scripts/install-deps.sh installs it)";
    TmuxPane console;
    ASSERT_TRUE(console.Start("sleep 600"));
    auto env = ConsoleIn(console);
    env["TOLK_CHARSET"] = "auto";
    DoorRun run;
    uint16_t port = StartListening(run, env);
    ASSERT_TRUE(WaitForLoopbackListener(port, 10000));
    TmuxPane caller;
    ASSERT_TRUE(caller.Start("telnet 127.0.0.1 " + std::to_string(port), true));
    ASSERT_TRUE(caller.WaitFor("Add a line?")) << caller.Screen();
    EXPECT_EQ(caller.Rows()[1], kArtRow) << caller.Screen();
    ASSERT_TRUE(console.WaitFor("Add a line?"));
    ExpectSameDoorRows(caller.Rows(), console.Rows());
    ASSERT_EQ(AddLineInPane(caller, "ÄÖ", "ÄÖ"), "");
    ChildResult r = run.FinishElsewhere();
    EXPECT_TRUE(r.exited && r.exitCode == 0);
    EXPECT_EQ(LastWallLine(node.ReadDoorFile("muralis.txt")), "\x8E\x99");
}

// TOLK_CHARSET=auto with a caller whose terminal does not answer: the probe
// goes out, no answer comes, and the caller gets the door's CP437.
TEST(CharsetProbe, NoAnswerMeansCp437) {
    DoorNode node;
    node.caller.baud = 38400;
    node.caller.userName = "Old Terminal";
    node.WriteBoardFiles();
    node.WriteTestWall(ArtPicture());
    DoorRun run;
    run.Start(node, {{"TOLK_CHARSET", "auto"}});
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    EXPECT_NE(run.received.find("\x1b[6n"), std::string::npos);
    EXPECT_NE(run.received.find("\xdb\xdb\xb2\xb2"), std::string::npos);
    EXPECT_EQ(run.received.find("█"), std::string::npos);
    EXPECT_TRUE(run.CallerLeaves());
}

}  // namespace
