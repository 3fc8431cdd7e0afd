// The wall end to end, as a remote caller on a socket pair sees it: the
// question, leaving (with the board's name however long), adding a comment
// and saving it, and what the board and the wall's files look like
// afterwards.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/vterm_caller.h"

namespace {

class WallFlow : public ::testing::Test {
protected:
    DoorNode node;
    void SetUp() override {
        node.caller.baud = 38400;
        node.caller.userName = "Jane Caller";
        node.WriteTestWall("\x1b[2J\x1b[1;1H\x1b[34mPICTURE-ONE\x1b[0m\r\n");
        node.WriteDoorFile("board1.ASC", "plain-picture\r\n");
    }
};

TEST_F(WallFlow, AnsweringNoLeavesWithTheBoardNameAndExitZero) {
    node.WriteBoardFiles();
    std::string before = node.ReadNodeFile("EXITINFO.BBS");
    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    EXPECT_NE(run.received.find("PICTURE-ONE"), std::string::npos);
    EXPECT_NE(run.received.find("MURALIS Version 1.00"), std::string::npos);
    run.Type("n");
    ASSERT_TRUE(run.WaitFor(" Okay, see ya\r\nNow returning to Test BBS")) << run.received;
    ChildResult r = run.Finish();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    std::string after = node.ReadNodeFile("EXITINFO.BBS");
    ASSERT_EQ(after.size(), before.size());
    // Only the time stamp changes; the language number goes back as the
    // language choice left it (0 here: the node has no language files).
    for (size_t i = 0; i < after.size(); ++i) {
        if ((i < 1307 || i >= 1313) && i != 1156) {
            ASSERT_EQ(after[i], before[i]) << "offset " << i;
        }
    }
}

// Leaving the wall of a board with a name as long as a settings line allows:
// the farewell line carries the whole name.
TEST_F(WallFlow, LongBoardNameIsWrittenWhole) {
    // "BBSNAME=" and 247 characters fill the 255 a settings line may hold.
    std::string name = std::string(244, 'b') + "END";
    node.WriteDoorFile("muralis.cfg", TestWallConfig(name));
    node.WriteBoardFiles();
    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    run.Type("n");
    ASSERT_TRUE(run.WaitFor("Now returning to " + name)) << run.received;
    ChildResult r = run.Finish();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(WallFlow, PlainCallerGetsThePlainPictureAndNoEscapes) {
    node.caller.ansi = false;
    node.WriteBoardFiles();
    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    EXPECT_NE(run.received.find("plain-picture"), std::string::npos);
    EXPECT_EQ(run.received.find("PICTURE-ONE"), std::string::npos);
    EXPECT_EQ(run.received.find('\x1b'), std::string::npos) << run.received;
    // A plain terminal is cleared with a form feed (behind the AVATAR colour,
    // which such a terminal ignores), and moved with spaces and line ends.
    EXPECT_NE(run.received.find("\x16\x01\x03\x0c"), std::string::npos);
    EXPECT_NE(run.received.find("MURALIS Version 1.00"), std::string::npos);
    run.Type("N");
    ChildResult r = run.Finish();
    EXPECT_TRUE(r.exited && r.exitCode == 0);
}

TEST_F(WallFlow, AvatarCallerGetsAvatarCursorAndColourCodes) {
    node.caller.avatar = true;
    node.WriteDoorFile("board1.AVT", "\x0c\x16\x01\x1f" "AVATAR-PICTURE\r\n");
    node.WriteBoardFiles();
    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    // The banner: cursor to column 1, row 23, yellow on blue.
    EXPECT_TRUE(std::regex_search(run.received, std::regex("\x16\x08\x17\x01(\x16\x01[\\s\\S])*\x16\x01\x1e"
                                                           "MURALIS Version 1\\.00")));
    // The question: yellow on black, then column 1, row 22.
    EXPECT_NE(run.received.find("\x16\x01\x0e\x16\x08\x16\x01" "Add a line?"), std::string::npos);
    EXPECT_NE(run.received.find("\x16\x01\x1f" "AVATAR-PICTURE"), std::string::npos);
    EXPECT_EQ(run.received.find("\x1b["), std::string::npos);
    run.Type("N");
    ChildResult r = run.Finish();
    EXPECT_TRUE(r.exited && r.exitCode == 0);
}

TEST_F(WallFlow, SavingACommentRewritesTheWallLogsItAndShowsItOnRow20) {
    node.WriteBoardFiles();
    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    run.Type("y");
    ASSERT_TRUE(run.WaitFor("Your line:")) << run.received;
    size_t mark = run.received.size();
    run.Type("Hello from the test");
    ASSERT_TRUE(run.WaitFor("test", 10000, mark));
    run.Type("\r");
    ASSERT_TRUE(run.WaitFor("Save it?", 10000, mark)) << run.received;
    run.Type("Y");
    ASSERT_TRUE(run.WaitFor(" saving new muralis", 10000, mark));
    // 38 progress dots, then the wall is shown again. The next showing is
    // looked for from the last dot on: the read that brought the dots may
    // already hold the start of it.
    ASSERT_TRUE(run.WaitFor(std::string(38, '.'), 20000, mark)) << run.received.substr(mark);
    size_t second = run.received.find(std::string(38, '.'), mark) + 38;
    ASSERT_TRUE(run.WaitFor("Add a line?", 20000, second));
    // On the caller's screen the comment is the newest line, on row 20 (the
    // door reaches it however the random columns make it move there).
    VtermCaller screen;
    screen.Feed(run.received);
    size_t column = screen.Row(20).find("Hello from the test");
    ASSERT_NE(column, std::string::npos) << screen.Row(20);
    EXPECT_GE(column + 1, 4u) << screen.Row(20);
    EXPECT_GE(screen.AttrAt(static_cast<int>(column) + 1, 20) & 0x0F, 9);  // a bright colour
    run.Type("N");
    ChildResult r = run.Finish();
    EXPECT_TRUE(r.exited && r.exitCode == 0);

    std::string wall = node.ReadDoorFile("muralis.txt");
    std::string expected;
    for (int i = 0; i < 18; ++i) expected += "\r\n";
    EXPECT_EQ(wall, expected + "Hello from the test\r\n");
    std::string log = node.ReadDoorFile("MURALIS.LOG");
    EXPECT_NE(log.find("User : Jane Caller on Line 1\r\nComment : Hello from the test\r\n"), std::string::npos) << log;
    // The exports are written where the settings say, relative to the node.
    EXPECT_NE(ReadFileBytes(node.nodeDir + "/wall.asc").find("Hello from the test"), std::string::npos);
    EXPECT_NE(ReadFileBytes(node.nodeDir + "/wall.ans").find("Hello from the test"), std::string::npos);
    std::string page = ReadFileBytes(node.nodeDir + "/wall.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u) << page.substr(0, 100);
    EXPECT_NE(page.find("Hello from the test"), std::string::npos);
}

}  // namespace

namespace {

// A settings file the wall cannot use stops the door before the session
// opens: exit code 0, and the board's files are left as they were.
TEST(WallSettings, UnusableSettingsEndTheDoorBeforeTheSessionOpens) {
    for (const char* bad : {"BBSNAME=x\r\nCOLOUR=red\r\n", "BBSNAME=x\r\njust words\r\n"}) {
        DoorNode node;
        node.caller.baud = 2400;
        node.WriteBoardFiles();
        node.WriteDoorFile("muralis.cfg", bad);
        std::string before = node.ReadNodeFile("EXITINFO.BBS");
        DoorRun run;
        run.Start(node);
        ChildResult r = run.Finish();
        ASSERT_TRUE(r.exited) << bad;
        EXPECT_EQ(r.exitCode, 0) << bad;
        EXPECT_EQ(run.received, "") << bad;  // nothing reached the caller
        EXPECT_EQ(node.ReadNodeFile("EXITINFO.BBS"), before) << bad;
    }
}

}  // namespace
