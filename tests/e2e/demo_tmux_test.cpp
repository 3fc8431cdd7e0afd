// The README's demo command in a real terminal (tmux): the wall appears, a
// comment can be added, and the door ends.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/tmux_pane.h"

namespace {

TEST(Demo, RunsInATerminalAndTakesAComment) {
    if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    std::string demo = dir.File("demo");
    // A tmux server of its own (its own socket), so that tests running at
    // the same time never meet.
    TmuxPane tmux;
    std::string command = "MURALIS_DEMO_DIR=" + demo + " " + SOURCE_DIR + "/scripts/demo.sh; echo DEMO-EXIT=$?";
    ASSERT_TRUE(tmux.Start(command));
    ASSERT_TRUE(tmux.WaitFor("MURALIS Version 1.00", 240000)) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("Write on the wall?", 5000)) << tmux.Screen();
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitFor("Type your line", 5000)) << tmux.Screen();
    tmux.Keys({"A line typed in tmux", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("Save your line?", 5000)) << tmux.Screen();
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitFor("A line typed in tmux", 20000)) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("Write on the wall?", 20000)) << tmux.Screen();
    tmux.Keys({"n"});
    ASSERT_TRUE(tmux.WaitFor("DEMO-EXIT=0", 10000)) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("Now returning to The Demo Board"), std::string::npos) << tmux.Screen();
    EXPECT_NE(ReadFileBytes(demo + "/muralis.txt").find("A line typed in tmux\r\n"), std::string::npos);
}

}  // namespace
