// Real artwork as the wall's picture: nearly every ANSI drawing carries a
// SAUCE record after a Ctrl-Z (and often comment lines before it). The door
// shows the art, asks its question, and sends nothing of the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/sauce.h"

namespace {

TEST(SaucePicture, TheQuestionComesAndNothingOfTheRecordIsSent) {
    struct Case {
        const char* what;
        bool ansi;
        std::vector<std::string> comments;
    } cases[] = {
        {"ANSI picture with a record", true, {}},
        {"ANSI picture with a record and comment lines", true, {"Drawn for the wall", "COMMENT-TWO"}},
        {"plain picture with a record and a comment line", false, {"COMMENT-ONE"}},
    };
    for (const Case& c : cases) {
        DoorNode node;
        node.caller.baud = 38400;
        node.caller.userName = "Art Lover";
        node.caller.ansi = c.ansi;
        node.WriteBoardFiles();
        node.WriteDoorFile("muralis.cfg", TestWallConfig("Test BBS", true));
        std::string art = c.ansi ? "\x1b[2J\x1b[1;36m\xdb\xdb ART-ON-THE-WALL \xdb\xdb\x1b[0m\r\n"
                                 : "** ART-ON-THE-WALL **\r\n";
        node.WriteDoorFile(c.ansi ? "board1.ANS" : "board1.ASC", art + SauceTail(art.size(), c.comments));
        DoorRun run;
        run.Start(node);
        ASSERT_TRUE(run.WaitFor("Add a line?")) << c.what << "\n" << run.received;
        EXPECT_NE(run.received.find("ART-ON-THE-WALL"), std::string::npos) << c.what;
        for (const char* part : {"SAUCE", "COMNT", "Some Artist", "Some Group", "20260504", "IBM VGA",
                                 "Drawn for", "COMMENT-", "Wall Picture"})
            EXPECT_EQ(run.received.find(part), std::string::npos) << c.what << ": " << part;
        EXPECT_EQ(run.received.find('\x1a'), std::string::npos) << c.what;
        run.Type("n");
        ASSERT_TRUE(run.WaitFor("Now returning to Test BBS")) << c.what;
        ChildResult r = run.Finish();
        EXPECT_TRUE(r.exited && r.exitCode == 0) << c.what;
    }
}

}  // namespace
