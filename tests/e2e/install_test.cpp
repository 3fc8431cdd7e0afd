// What a sysop or a packager does with the door: install it (any prefix,
// DESTDIR honoured) and run it from the installed sample directory; make
// the demo's door directory, which keeps a sysop's edits; and the demo's
// texts, which fit the caller's 80 columns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/process.h"
#include "tests/support/vterm_caller.h"

namespace {

ChildResult RunTool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                const std::string& directory = "") {
    ChildOptions options;
    options.env = env;
    options.directory = directory;
    options.timeoutMs = 120000;
    return RunChild(argv, options);
}

TEST(Install, IntoATemporaryPrefixThenTheDoorRunsFromTheSampleDirectory) {
    TempDir dest;
    ChildResult r = RunTool({CMAKE_BINARY, "--install", TOOLS_BINARY_DIR, "--prefix", "/opt/muralis"},
                        {{"DESTDIR", dest.path}});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << "cmake --install failed";
    std::string prefix = dest.path + "/opt/muralis";
    for (const char* file : {"bin/muralis", "bin/makeboard", "bin/makedemo", "share/muralis/door/muralis.cfg",
                             "share/muralis/door/muralis.txt", "share/muralis/door/board1.ANS",
                             "share/muralis/door/board3.ASC", "share/man/man1/muralis.1",
                             "share/man/man1/makeboard.1", "share/man/man1/makedemo.1",
                             "share/doc/muralis/README.md"})
        EXPECT_TRUE(PathExists(prefix + "/" + file)) << file;
    EXPECT_EQ(ReadFileBytes(prefix + "/share/man/man1/muralis.1").find(".TH MURALIS 1"), 0u);
    std::string emptyWall;
    for (int i = 0; i < 19; ++i) emptyWall += "\r\n";
    EXPECT_EQ(ReadFileBytes(prefix + "/share/muralis/door/muralis.txt"), emptyWall);

    // As the README says: the program linked into the door directory, a
    // board of today starting it with the drop file's directory.
    std::string doorDir = prefix + "/share/muralis/door";
    ASSERT_EQ(symlink((prefix + "/bin/muralis").c_str(), (doorDir + "/muralis").c_str()), 0);
    std::string nodeDir = dest.path + "/node1";
    ChildResult made =
        RunTool({prefix + "/bin/makeboard", nodeDir, "--dorinfo", "--baud", "38400", "--name", "Installed Caller"});
    ASSERT_TRUE(made.exited && made.exitCode == 0);
    DoorNode node;
    node.doorDir = doorDir;
    node.nodeDir = nodeDir;
    DoorRun run;
    run.arguments = {nodeDir};
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Write on the wall?")) << run.received;
    run.Type("n");
    ASSERT_TRUE(run.WaitFor("Now returning to Your Board")) << run.received;
    ChildResult end = run.Finish();
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.exitCode, 0);
}

TEST(DemoDirectory, KeepsWhatIsThereAndAnswersHelp) {
    TempDir tmp;
    std::string dir = tmp.File("door");
    std::string makedemo = std::string(TOOLS_BINARY_DIR) + "/makedemo";
    ASSERT_EQ(RunTool({makedemo, dir}).exitCode, 0);
    std::string picture = ReadFileBytes(dir + "/board2.ASC");
    ASSERT_FALSE(picture.empty());
    WriteFileBytes(dir + "/muralis.cfg", "BBSNAME=My Own Board\r\n");
    WriteFileBytes(dir + "/board1.ANS", "my own picture\r\n");
    unlink((dir + "/board2.ASC").c_str());
    ASSERT_EQ(RunTool({makedemo, dir}).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir + "/muralis.cfg"), "BBSNAME=My Own Board\r\n");
    EXPECT_EQ(ReadFileBytes(dir + "/board1.ANS"), "my own picture\r\n");
    EXPECT_EQ(ReadFileBytes(dir + "/board2.ASC"), picture);   // a missing one comes back

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ChildOptions options;
    options.directory = tmp.path;
    options.stdoutFd = fds[1];
    ChildResult r = RunChild({makedemo, "--help"}, options);
    close(fds[1]);
    std::string out = ReadBytes(fds[0], 4096, 2000);
    close(fds[0]);
    EXPECT_TRUE(r.exited && r.exitCode == 0);
    EXPECT_EQ(out.rfind("usage: makedemo [--sample] DIR\n", 0), 0u) << out;
    EXPECT_FALSE(PathExists(tmp.File("--help")));
}

// On the demo's own files, as a caller on an 80 x 25 terminal sees them:
// the question with the farewell, and the save question with " saving new
// muralis" and its 38 dots, each on one row.
TEST(DemoDirectory, TheTextsFitEightyColumns) {
    DoorNode node;
    unlink((node.doorDir + "/muralis").c_str());
    rmdir(node.doorDir.c_str());
    ASSERT_EQ(RunTool({std::string(TOOLS_BINARY_DIR) + "/makedemo", node.doorDir}).exitCode, 0);
    ASSERT_EQ(symlink(MURALIS_BINARY, (node.doorDir + "/muralis").c_str()), 0);
    ASSERT_EQ(RunMakeBoard({node.nodeDir, "--demo", "--baud", "38400"}), 0);

    DoorRun run;
    run.Start(node, {{"TOLK_DRIVE_C", node.doorDir}});
    ASSERT_TRUE(run.WaitFor("look again")) << run.received;
    run.Type("y");
    ASSERT_TRUE(run.WaitFor("press Enter:")) << run.received;
    run.Type("Eighty columns\r");
    ASSERT_TRUE(run.WaitFor("Save your line? (Y/N)")) << run.received;
    size_t mark = run.received.size();
    run.Type("y");
    ASSERT_TRUE(run.WaitFor(std::string(38, '.'), 20000, mark)) << run.received.substr(mark);
    // The screen as it stands after the last dot, before the wall comes back.
    VtermCaller saving;
    saving.Feed(run.received.substr(0, run.received.find(std::string(38, '.'), mark) + 38));
    std::string row = saving.Row(22);
    // Checked from the row's end: where the prompt begins after the 80
    // blanks that clear its row is the output path's concern, not the texts'.
    std::string ending = "your line? (Y/N) saving new muralis" + std::string(38, '.');
    EXPECT_EQ(row.size() - std::min(row.size(), ending.size()), row.find(ending)) << row;
    EXPECT_LT(row.size(), 80u);
    EXPECT_EQ(saving.Row(23).find('.'), std::string::npos) << saving.Row(23);

    ASSERT_TRUE(run.WaitFor("look again", 20000, mark));
    mark = run.received.size();
    run.Type("n");
    ASSERT_TRUE(run.WaitFor("Now returning to The Demo Board", 10000, mark)) << run.received.substr(mark);
    ChildResult r = run.Finish();
    EXPECT_TRUE(r.exited && r.exitCode == 0);
    VtermCaller leaving;
    leaving.Feed(run.received);
    row = leaving.Row(22);
    EXPECT_EQ(row.rfind("Write on the wall?", 0), 0u) << row;
    EXPECT_NE(row.find("look again Okay, see ya"), std::string::npos) << row;
    EXPECT_LT(row.size(), 80u);
    EXPECT_EQ(leaving.Row(23).rfind("Now returning to The Demo Board", 0), 0u) << leaving.Row(23);
}

}  // namespace
