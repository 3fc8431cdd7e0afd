// The wall on a real terminal: the door's bytes fed to libvterm show the
// picture, the 19 lines on rows 2 to 20 in bright colours within columns 4
// to 76, the question on row 22 and the banner on row 23; a saved comment
// shows on row 20 at the next showing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/vterm_caller.h"

namespace {

std::vector<std::string> WallLines() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 19; ++i) {
        if (i == 5) lines.push_back(std::string(73, 'L'));
        else if (i == 9) lines.push_back("");
        else lines.push_back("wall line " + std::to_string(i));
    }
    return lines;
}

// Finds `text` on a row of the caller's screen; returns its column or 0.
int ColumnOf(const VtermCaller& screen, int row, const std::string& text) {
    std::string r = screen.Row(row);
    size_t pos = r.find(text);
    return pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
}

TEST(WallScreen, AnsiCallerSeesPictureLinesQuestionAndBanner) {
    DoorNode node;
    node.caller.baud = 19200;
    node.caller.userName = "Screen Caller";
    node.WriteBoardFiles();
    node.WriteDoorFile("muralis.cfg", TestWallConfig("Screen BBS"));
    node.WriteDoorFile("board1.ANS", "\x1b[2J\x1b[H\x1b[1;32mPICTURE-ONE\x1b[0m\r\n");
    std::string wall;
    for (const auto& l : WallLines()) wall += l + "\r\n";
    node.WriteDoorFile("muralis.txt", wall);

    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    run.Drain(100);
    VtermCaller screen;
    screen.Feed(run.received);

    EXPECT_EQ(ColumnOf(screen, 1, "PICTURE-ONE"), 1);
    std::vector<std::string> lines = WallLines();
    for (int i = 0; i < 19; ++i) {
        if (lines[i].empty()) continue;
        int row = 2 + i;
        int column = ColumnOf(screen, row, lines[i]);
        ASSERT_GE(column, 4) << "row " << row << ": " << screen.Row(row);
        EXPECT_LE(column + static_cast<int>(lines[i].size()) - 1, 76) << "row " << row;
        uint8_t attr = screen.AttrAt(column, row);
        EXPECT_GE(attr & 0x0F, 9) << "row " << row;     // a bright colour
        EXPECT_EQ((attr >> 4) & 0x07, 1) << "row " << row;  // on picture 1's blue
    }
    EXPECT_EQ(ColumnOf(screen, 6, std::string(73, 'L')), 4);  // a full line starts in column 4
    EXPECT_EQ(ColumnOf(screen, 22, "Add a line?"), 1);
    EXPECT_EQ(screen.AttrAt(1, 22), 0x0E);
    EXPECT_EQ(ColumnOf(screen, 23, "MURALIS Version 1.00"), 1);
    EXPECT_EQ(screen.AttrAt(1, 23), 0x1E);

    // Add a comment; the next showing has it as the newest line, on row 20.
    run.Type("Y");
    ASSERT_TRUE(run.WaitFor("Your line:"));
    run.Type("Newest line here\r");
    ASSERT_TRUE(run.WaitFor("Save it?"));
    run.Type("y");
    size_t mark = run.received.size();
    // No export paths are set, so no export is written; the caller still
    // sees the save run, one dot for each export line.
    ASSERT_TRUE(run.WaitFor(" saving new muralis" + std::string(38, '.'), 20000, mark));
    ASSERT_TRUE(run.WaitFor("Add a line?", 20000, mark));
    EXPECT_EQ(run.received.find(std::string(39, '.'), mark), std::string::npos);
    run.Drain(100);
    VtermCaller again;
    again.Feed(run.received);
    EXPECT_GE(ColumnOf(again, 20, "Newest line here"), 4) << again.Row(20);
    EXPECT_GE(ColumnOf(again, 19, "wall line 19"), 4) << again.Row(19);
    EXPECT_GE(ColumnOf(again, 2, "wall line 2"), 4) << again.Row(2);
    run.Type("n");
    ASSERT_TRUE(run.WaitFor("Now returning to Screen BBS"));
    ChildResult r = run.Finish();
    EXPECT_TRUE(r.exited && r.exitCode == 0);
}

}  // namespace
