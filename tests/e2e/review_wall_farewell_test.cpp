// Leaving the wall of a board with a name as long as a settings line allows:
// the farewell line carries the whole name.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/door_process.h"

namespace {

TEST(ReviewWallFarewell, LongBoardNameIsWrittenWhole) {
    // "BBSNAME=" and 247 characters fill the 255 a settings line may hold.
    std::string name = std::string(244, 'b') + "END";
    DoorNode node;
    node.caller.baud = 38400;
    node.caller.userName = "Jane Caller";
    node.WriteDoorFile("muralis.cfg", "BBSNAME=" + name +
                                          "\r\nASKFORINPUTSTRING=Add a line? \r\nYESSTRING=Y\r\nNOSTRING=N\r\n");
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

}  // namespace
