// The real door on the boards sysops run today: a node directory holding
// only DOOR32.SYS, DOOR.SYS or DORINFO1.DEF, the door started with the
// board's command line, a remote caller on a socket pair. Also the words on
// the command line the door answers without touching anything, and drop
// files it cannot use.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/garbage.h"
#include "tests/support/process.h"
#include "tests/support/vterm_caller.h"

namespace {

const std::string kWallConfig = TestWallConfig("Today BBS");

// The names in a directory.
std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// What a telnet client shows of what it received: the commands taken out,
// a doubled IAC as one byte.
std::string WithoutTelnetCommands(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c != 0xFF) {
            out += bytes[i];
            continue;
        }
        if (i + 1 >= bytes.size()) break;
        unsigned char command = static_cast<unsigned char>(bytes[++i]);
        if (command == 0xFF) {
            out += bytes[i];
        } else if (command >= 0xFB && command <= 0xFE) {
            ++i;   // WILL, WONT, DO, DONT and their option
        } else if (command == 0xFA) {
            while (i + 1 < bytes.size() && !(bytes[i] == '\xFF' && bytes[i + 1] == '\xF0')) ++i;
            ++i;
        }
    }
    return out;
}

class DropFileBoards : public ::testing::Test {
protected:
    DoorNode node;
    void SetUp() override {
        node.WriteDoorFile("muralis.cfg", kWallConfig);
        node.WriteDoorFile("board1.ANS", "\x1b[2J\x1b[H\x1b[1;32mANSI-PICTURE\x1b[0m\r\n");
        node.WriteDoorFile("board1.ASC", "PLAIN-PICTURE\r\n");
    }
};

// One call: the caller sees the picture of its terminal kind and the
// question, adds a line and leaves; the wall log names the caller and the
// node, and the node directory is exactly as the board left it.
struct Call {
    const char* what;
    std::string dropFile;          // the file's name in the node directory
    bool telnet;                   // DOOR32.SYS with the socket's handle
    bool ansi;
    const char* name;
    int node;
    std::vector<std::string> arguments;   // "%FILE" and "%DIR" stand for the drop file and the node directory
};

TEST_F(DropFileBoards, TheWallThroughEachFile) {
    const Call calls[] = {
        {"DOOR32.SYS with the socket inherited by handle", "DOOR32.SYS", true, true, "Jane Telnet", 3, {"%FILE"}},
        {"DOOR.SYS of a plain caller on COM1", "DOOR.SYS", false, false, "Bob Plain", 4, {}},
        {"DORINFO1.DEF in the directory named, and the node", "DORINFO1.DEF", false, true, "ANNE ANSI", 6,
         {"%DIR", "6"}},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : Listing(node.nodeDir)) unlink((node.nodeDir + "/" + f).c_str());
        unlink((node.doorDir + "/MURALIS.LOG").c_str());
        DoorRun run;
        std::string drop = node.nodeDir + "/" + c.dropFile;
        std::string dropText;
        if (c.dropFile == "DOOR32.SYS") {
            dropText = "2\r\n" + std::to_string(run.line.door) + "\r\n115200\r\nToday BBS 1.0\r\n5\r\n" + c.name +
                       "\r\nJT\r\n100\r\n45\r\n" + (c.ansi ? "1" : "0") + "\r\n" + std::to_string(c.node) + "\r\n";
        } else if (c.dropFile == "DOOR.SYS") {
            DropFileValues v;
            v.port = 1;
            v.baud = 33600;
            v.node = c.node;
            v.userName = c.name;
            v.emulation = c.ansi ? 1 : 0;
            dropText = BuildDoorSys(v);
        } else {
            DorInfoValues v;
            v.comPort = 1;
            v.baud = 19200;
            v.userFirst = "ANNE";
            v.userLast = "ANSI";
            v.graphics = c.ansi ? 1 : 0;
            dropText = BuildDorInfo(v);
        }
        WriteFileBytes(drop, dropText);
        std::set<std::string> before = Listing(node.nodeDir);

        for (std::string a : c.arguments) run.arguments.push_back(a == "%FILE" ? drop : a == "%DIR" ? node.nodeDir : a);
        run.lineInComPort = !c.telnet;
        run.Start(node);
        ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
        run.Drain(100);
        std::string shown = c.telnet ? WithoutTelnetCommands(run.received) : run.received;
        // The telnet form of the line: the door offers to echo itself.
        EXPECT_EQ(run.received.find("\xFF\xFB\x01") != std::string::npos, c.telnet);
        if (c.ansi) {
            VtermCaller screen;
            screen.Feed(shown);
            EXPECT_EQ(screen.Row(1).substr(0, 12), "ANSI-PICTURE");
            EXPECT_EQ(screen.AttrAt(1, 1), 0x0A);
            EXPECT_EQ(screen.Row(22).substr(0, 11), "Add a line?");
        } else {
            // A plain terminal gets the plain picture and no escape code at
            // all (it is moved with spaces and line ends).
            EXPECT_NE(shown.find("PLAIN-PICTURE"), std::string::npos);
            EXPECT_EQ(shown.find("ANSI-PICTURE"), std::string::npos);
            EXPECT_EQ(shown.find('\x1b'), std::string::npos);
        }

        run.Type("y");
        ASSERT_TRUE(run.WaitFor("Your line:")) << run.received;
        run.Type(std::string("From ") + c.dropFile + "\r");
        ASSERT_TRUE(run.WaitFor("Save it?")) << run.received;
        size_t mark = run.received.size();
        run.Type("y");
        ASSERT_TRUE(run.WaitFor("Add a line?", 20000, mark)) << run.received.substr(mark);
        run.Type("n");
        ASSERT_TRUE(run.WaitFor("Now returning to Today BBS")) << run.received;
        ChildResult r = run.Finish();
        ASSERT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.exitCode, 0);

        std::string log = node.ReadDoorFile("MURALIS.LOG");
        EXPECT_NE(log.find(std::string("User : ") + c.name + " on Line " + std::to_string(c.node) +
                           "\r\nComment : From " + c.dropFile + "\r\n"),
                  std::string::npos)
            << log;
        // Nothing goes back to these boards.
        EXPECT_EQ(ReadFileBytes(drop), dropText);
        EXPECT_EQ(Listing(node.nodeDir), before);
    }
}

// Whatever the board left under a drop file's name, the door ends in order
// (exit code 0, never a signal), telling the sysop there was no call.
TEST_F(DropFileBoards, BadDropFilesNeverCrashTheDoor) {
    const std::string garbage = Garbage(20000, 7);
    struct Bad {
        const char* what;
        std::string content;
    };
    const Bad cases[] = {
        {"empty", ""},
        {"truncated", "2\r\n9\r\n38400\r\n"},
        {"garbage", garbage},
        {"huge", std::string(20 * 1024 * 1024, 'A') + "\r\n"},
        {"a directory", ""},
    };
    for (const char* name : {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"}) {
        for (const Bad& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            std::string path = node.nodeDir + "/" + name;
            if (std::string(c.what) == "a directory")
                mkdir(path.c_str(), 0755);
            else
                WriteFileBytes(path, c.content);
            ChildOptions options;
            options.directory = node.nodeDir;
            options.env["TOLK_CONSOLE"] = "none";
            options.unsetEnv = {"RA", "PROBOARD", "TASK", "TOLK_COM1"};
            ChildResult r = RunChild({node.doorDir + "/muralis"}, options);
            ASSERT_TRUE(r.exited) << "signal " << r.signal;
            EXPECT_EQ(r.exitCode, 0);
            if (std::string(c.what) == "a directory")
                rmdir(path.c_str());
            else
                unlink(path.c_str());
        }
    }
    EXPECT_NE(node.ReadDoorFile("MURALIS.ERR").find("No BBS system detected, halting !"), std::string::npos);
}

// --help and --version print and end with 0, before the door looks at
// anything: no file is made or changed, not even a log.
TEST_F(DropFileBoards, HelpAndVersionTouchNothing) {
    ASSERT_EQ(RunMakeBoard({node.nodeDir, "--dorinfo"}), 0);
    std::set<std::string> nodeBefore = Listing(node.nodeDir), doorBefore = Listing(node.doorDir);
    struct Case {
        std::vector<std::string> words;
        const char* starts;
    };
    const Case cases[] = {
        {{"--help"}, "usage: muralis [DROPFILE|DIR] [NODE]\n"},
        {{node.nodeDir + "/DORINFO1.DEF", "--help"}, "usage: muralis [DROPFILE|DIR] [NODE]\n"},
        {{"--version"}, "muralis 1.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        TempDir out;
        int fd = open(out.File("stdout").c_str(), O_CREAT | O_WRONLY, 0644);
        ChildOptions options;
        options.directory = node.nodeDir;
        options.stdoutFd = fd;
        std::vector<std::string> argv = {node.doorDir + "/muralis"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        ChildResult r = RunChild(argv, options);
        close(fd);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(ReadFileBytes(out.File("stdout")).rfind(c.starts, 0), 0u) << ReadFileBytes(out.File("stdout"));
    }
    EXPECT_EQ(Listing(node.nodeDir), nodeBefore);
    EXPECT_EQ(Listing(node.doorDir), doorBefore);
}

TEST_F(DropFileBoards, AWrongCommandLineIsASetUpError) {
    ASSERT_EQ(RunMakeBoard({node.nodeDir, "--dorinfo"}), 0);
    ChildOptions options;
    options.directory = node.nodeDir;
    options.env["TOLK_CONSOLE"] = "none";
    ChildResult r = RunChild({node.doorDir + "/muralis", node.nodeDir, "node7"}, options);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(node.ReadDoorFile("MURALIS.ERR").find("The node must be a number from 1 to 255, not \"node7\""),
              std::string::npos)
        << node.ReadDoorFile("MURALIS.ERR");
}

}  // namespace
