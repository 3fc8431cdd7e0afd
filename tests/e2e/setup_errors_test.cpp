// A door that cannot start says why where the sysop looks: the message on
// the local screen, a line in the board's activity log (MURALIS.ERR beside
// the program when no board is known yet), and standard error, unless that
// is the caller's line. The exit code stays 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/process.h"
#include "tests/support/socket_peer.h"
#include "tests/support/system_log.h"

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

// What a report of a program outside a door directory adds.
std::string NoDoorDirectory(const std::string& dir) {
    return " (" + dir + "/ is no door directory, it has no muralis.cfg: start the door by its path in a door " +
           "directory, a copy of the sample door with the program linked into it; see muralis(1))";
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
    // Without muralis.cfg the program's directory is no door directory:
    // nothing is written there, and the report says what to do instead.
    const Case cases[] = {
        {"missing", nullptr,
         "Error opening " + node.doorDir + "/muralis.cfg!" + NoDoorDirectory(node.doorDir)},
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
        if (c.config)
            EXPECT_TRUE(ErrorFileSays(node, c.reported));
        else
            EXPECT_FALSE(PathExists(node.doorDir + "/MURALIS.ERR"));
        EXPECT_EQ(ReadSome(line.peer, 50), "");
    }
}

// `muralis` typed as a command (found through PATH, in a directory with no
// muralis.cfg): nothing is written into that directory; the report goes to
// standard error and the system log, and says how to start the door.
TEST(SetupErrorsEndToEnd, StartedThroughPathItWritesNothingBesideTheProgram) {
    TempDir bin;
    ASSERT_EQ(symlink(MURALIS_BINARY, bin.File("muralis").c_str()), 0);
    DoorNode node;
    std::string text = "Error opening " + bin.path + "/muralis.cfg!" + NoDoorDirectory(bin.path);
    ChildOptions options;
    options.env["PATH"] = bin.path + ":/usr/bin:/bin";
    options.env["TOLK_CONSOLE"] = "none";
    options.unsetEnv = {"TOLK_COM1", "RA", "PROBOARD", "TASK"};
    options.directory = node.nodeDir;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    options.stderrFd = fds[1];
    std::string reason = SystemLogStandIn::Unavailable();
    std::unique_ptr<SystemLogStandIn> systemLog;
    std::vector<std::string> argv = {"muralis"};
    if (reason.empty()) {
        systemLog = std::make_unique<SystemLogStandIn>();
        argv = systemLog->Wrap(argv);
    } else {
        // Without the stand-in the door is started the same way by a shell.
        argv = {"/bin/sh", "-c", "exec muralis"};
    }
    ChildResult r = RunChild(argv, options);
    close(fds[1]);
    std::string standardError = ReadSome(fds[0], 2000);
    close(fds[0]);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(standardError, "muralis: " + text + "\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(bin.path)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"muralis"});
    EXPECT_FALSE(PathExists(node.nodeDir + "/MURALIS.ERR"));
    if (!systemLog) GTEST_SKIP() << "the system log is not checked: " << reason;
    std::string logged = systemLog->Messages();
    EXPECT_NE(logged.find(" muralis["), std::string::npos) << logged;
    EXPECT_NE(logged.find("]: " + text + "\n"), std::string::npos) << logged;
}

// The door directory owned by root and read-only for the door's user (a
// throwaway one): the start-up says, for the wall, its lock and the log,
// that comments cannot be saved, in the board's activity log when that can
// be written, and in the system log when no place the sysop looks can (the
// drop-file board's TOLK.LOG is in the same directory, standard error is
// /dev/null). The caller still sees the wall; a save is refused and told
// in the same place.
TEST(SetupErrorsEndToEnd, ADoorDirectoryTheDoorsUserMayNotWriteIsToldAtStart) {
    std::string reason = SystemLogStandIn::Unavailable();
    if (!reason.empty()) GTEST_SKIP() << "no throwaway user and system log: " << reason;
    ThrowawayUser user;
    if (!user.Made()) GTEST_SKIP() << "useradd could not make a throwaway user";
    for (bool boardLog : {true, false}) {
        SCOPED_TRACE(boardLog ? "RemoteAccess, its log in the node directory" : "DORINFO1.DEF, TOLK.LOG");
        DoorNode node;
        node.WriteDoorFile("muralis.cfg", kWallConfig);
        node.WriteDoorFile("muralis.txt", "An old line\r\n");
        chmod(node.root.path.c_str(), 0755);
        ASSERT_EQ(chown(node.nodeDir.c_str(), static_cast<uid_t>(user.uid), static_cast<gid_t>(user.gid)), 0);
        if (boardLog) {
            node.caller.baud = 38400;
            node.caller.userName = "Read Only";
            node.WriteBoardFiles();
            for (const char* f : {"CONFIG.RA", "MODEM.RA", "EXITINFO.BBS", "DORINFO1.DEF"})
                ASSERT_EQ(chown((node.nodeDir + "/" + f).c_str(), static_cast<uid_t>(user.uid),
                                static_cast<gid_t>(user.gid)),
                          0);
        } else {
            ASSERT_EQ(RunMakeBoard({node.nodeDir, "--dorinfo", "--baud", "19200"}), 0);
        }
        SystemLogStandIn systemLog;
        DoorRun run;
        run.launcher = systemLog.Wrap(user.Wrap({}));
        run.Start(node);
        ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
        EXPECT_NE(run.received.find("An old line"), std::string::npos);
        // A save all the same: the caller is told, and so is the sysop.
        run.Type("y");
        ASSERT_TRUE(run.WaitFor("Your line:"));
        run.Type("Not to be saved\r");
        ASSERT_TRUE(run.WaitFor("Save it?"));
        run.Type("y");
        ASSERT_TRUE(run.WaitFor("Sorry, your comment could not be saved.", 20000)) << run.received;
        ASSERT_TRUE(run.WaitFor("Add a line?", 20000, run.received.find("Sorry, your comment")));
        run.Type("n");
        ChildResult r = run.Finish();
        EXPECT_TRUE(r.exited && r.exitCode == 0);
        std::string told = boardLog ? node.ReadNodeFile("RA.LOG") : systemLog.Messages();
        std::string other = boardLog ? systemLog.Messages() : "";
        for (const char* file : {"muralis.txt", "muralis.lck", "MURALIS.LOG"}) {
            std::string line = "Comments cannot be saved: " + node.doorDir + "/" + file + " cannot be written by user " +
                               user.name + " (Permission denied)";
            EXPECT_NE(told.find(line), std::string::npos) << line << "\n" << told;
        }
        EXPECT_NE(told.find("Comment not saved: " + node.doorDir + "/"), std::string::npos) << told;
        // Told where the sysop looks, the system log is not bothered.
        EXPECT_EQ(other, "");
        EXPECT_FALSE(PathExists(node.doorDir + "/TOLK.LOG"));
        EXPECT_EQ(node.ReadDoorFile("muralis.txt"), "An old line\r\n");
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
