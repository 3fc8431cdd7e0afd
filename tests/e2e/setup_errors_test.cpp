// A door that cannot start says why where the sysop looks: the message on
// the local screen, a line in the board's activity log (MURALIS.ERR beside
// the program when no board is known yet), and standard error, unless that
// is the caller's line. The exit code stays 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/process.h"
#include "tests/support/socket_peer.h"

namespace {

const std::string kWallConfig = TestWallConfig("Setup BBS");

// Runs the door of `node` as a board would, with standard error on a pipe;
// returns what came there.
struct SetupRun {
    ChildResult result;
    std::string standardError;
};

SetupRun RunDoor(const DoorNode& node, ChildOptions options, const std::vector<std::string>& words = {}) {
    int fds[2];
    SetupRun run;
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    options.directory = node.nodeDir;
    options.env["TOLK_CONSOLE"] = "none";
    options.unsetEnv.insert(options.unsetEnv.end(), {"RA", "PROBOARD", "TASK"});
    options.stderrFd = fds[1];
    std::vector<std::string> argv = {node.doorDir + "/muralis"};
    argv.insert(argv.end(), words.begin(), words.end());
    run.result = RunChild(argv, options);
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) run.standardError.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return run;
}

// The lines of MURALIS.ERR: date, time, the text, and the node directory.
::testing::AssertionResult ErrorFileSays(const DoorNode& node, const std::string& text) {
    std::string file = node.ReadDoorFile("MURALIS.ERR");
    std::regex line("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} (.*) \\(in " + node.nodeDir + "/\\)\r");
    for (std::sregex_iterator i(file.begin(), file.end(), line), end; i != end; ++i)
        if ((*i)[1] == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "MURALIS.ERR: " << file;
}

TEST(SetupErrorsEndToEnd, NoBoardGoesBesideTheProgramAndToStandardError) {
    DoorNode node;
    node.WriteDoorFile("muralis.cfg", kWallConfig);
    SetupRun run = RunDoor(node, {});
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.standardError, "muralis: No BBS system detected, halting !\n");
    EXPECT_TRUE(ErrorFileSays(node, "No BBS system detected, halting !"));

    // A board's command line that points where no drop file is: the record
    // says where the door looked.
    std::string named = node.nodeDir + "/door32.sys";
    run = RunDoor(node, {}, {named});
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.exitCode, 0);
    std::string text = "No BBS system detected, halting ! (looked where the command line says: " + named + ")";
    EXPECT_EQ(run.standardError, "muralis: " + text + "\n");
    EXPECT_TRUE(ErrorFileSays(node, text));
}

// A board that puts the caller on the door's standard input, output and
// error: not a byte of the report may reach the caller.
TEST(SetupErrorsEndToEnd, NothingReachesACallerOnStandardError) {
    DoorNode node;
    node.WriteDoorFile("muralis.cfg", kWallConfig);
    SocketPair line;
    ChildOptions options;
    options.stdinFd = options.stdoutFd = line.door;
    options.unsetEnv = {"TOLK_COM1"};
    options.directory = node.nodeDir;
    options.env["TOLK_CONSOLE"] = "none";
    options.stderrFd = line.door;
    ChildResult r = RunChild({node.doorDir + "/muralis"}, options);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    close(line.door);
    line.door = -1;
    EXPECT_EQ(ReadSome(line.peer, 200), "");
    EXPECT_TRUE(ErrorFileSays(node, "No BBS system detected, halting !"));
}

TEST(SetupErrorsEndToEnd, AMissingOrBadSettingsFileEndsTheDoorAndIsReported) {
    struct Case {
        const char* what;
        const char* config;   // nullptr: no muralis.cfg
        std::string reported;
    };
    DoorNode node;
    const Case cases[] = {
        {"missing", nullptr, "Error opening " + node.doorDir + "/muralis.cfg!"},
        {"unknown key", "BBSNAME=x\r\nCOLOUR=red\r\n",
         "MURALIS.CFG READ Error !! Unknown setting COLOUR in line 2 of " + node.doorDir + "/muralis.cfg"},
        {"malformed line", "BBSNAME=x\r\njust words\r\n",
         "Error reading CTL file " + node.doorDir + "/muralis.cfg: Missing '=' in line 2"},
    };
    ASSERT_EQ(RunMakeBoard({node.nodeDir, "--dorinfo", "--baud", "19200"}), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((node.doorDir + "/muralis.cfg").c_str());
        if (c.config) node.WriteDoorFile("muralis.cfg", c.config);
        SocketPair line;   // a caller waiting on the line: the session never opens
        ChildOptions options;
        options.env["TOLK_COM1"] = "fd:" + std::to_string(line.door);
        options.keepFds = {line.door};
        SetupRun run = RunDoor(node, options);
        ASSERT_TRUE(run.result.exited);
        EXPECT_EQ(run.result.exitCode, 0);
        EXPECT_EQ(run.standardError, "muralis: " + c.reported + "\n");
        EXPECT_TRUE(ErrorFileSays(node, c.reported));
        EXPECT_EQ(ReadSome(line.peer, 50), "");
    }
}

// A caller's line that cannot be opened is found after the board: the
// report goes to that board's activity log (TOLK.LOG beside the program for
// the boards that give none).
TEST(SetupErrorsEndToEnd, APortThatCannotBeOpenedGoesToTheActivityLog) {
    DoorNode node;
    node.WriteDoorFile("muralis.cfg", kWallConfig);
    // A telnet caller on a descriptor the door did not inherit: one that is
    // not open at all (77), or one the door opens for itself (the low
    // numbers), which is never the caller's line.
    for (int handle : {77, 3, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(handle);
        unlink((node.doorDir + "/TOLK.LOG").c_str());
        WriteFileBytes(node.nodeDir + "/DOOR32.SYS", "2\r\n" + std::to_string(handle) +
                                                         "\r\n38400\r\nB\r\n1\r\nLost Caller\r\n\r\n10\r\n10\r\n1\r\n1\r\n");
        ChildOptions options;
        options.unsetEnv = {"TOLK_COM1"};
        SetupRun run = RunDoor(node, options);
        ASSERT_TRUE(run.result.exited);
        EXPECT_EQ(run.result.exitCode, 0);
        std::string fd = std::to_string(handle);
        std::string setting = "TOLK_COM1=telnet:fd:" + fd + ": descriptor " + fd;
        // Whether the door has one of the low numbers open for itself at
        // that moment is its own affair; either way the reason is named.
        std::string text = "Unable to initialize fossil driver!! (COM1, " + setting + " is not open)";
        if (run.standardError != "muralis: " + text + "\n") {
            EXPECT_NE(handle, 77);
            text = "Unable to initialize fossil driver!! (COM1, " + setting + " was not handed to the door)";
        }
        EXPECT_EQ(run.standardError, "muralis: " + text + "\n");
        std::string log = node.ReadDoorFile("TOLK.LOG");
        EXPECT_EQ(log.find("Carrier lost"), std::string::npos) << log;
        EXPECT_NE(log.find(" RA01 " + text + "\r\n"), std::string::npos) << log;
        EXPECT_FALSE(PathExists(node.doorDir + "/MURALIS.ERR"));
    }
}

}  // namespace
