// Board files that are no files, with the real door as a board runs it: a
// terminal (the slave of a pseudo-terminal the test holds open, so that a
// read from it would wait for ever) or a named pipe under the name of a file
// the door reads from the board. The door takes either for a file it cannot
// open, and is never held up reading it: most files it can do without, and
// then it does what it does when the file is missing (ends, shows the wall,
// or waits for a local caller until the board ends it); a ProBoard
// EXITINFO.BBS that is there but cannot be read stops the door with its
// message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/non_file.h"

namespace {

enum class Board { kRemoteAccess, kProBoard, kDoorSys };

struct BoardFile {
    const char* name;   // the test's name
    Board board;
    const char* file;   // relative to the node's root: "sys/..." or "node/..."
    // The message of a door that stops because the file is there and cannot
    // be opened; nullptr: the door goes on as without the file.
    const char* unopenable = nullptr;
};

void PrintTo(const BoardFile& c, std::ostream* os) { *os << c.file; }

const BoardFile kBoardFiles[] = {
    {"ConfigRa", Board::kRemoteAccess, "sys/CONFIG.RA"},
    {"ModemRa", Board::kRemoteAccess, "sys/MODEM.RA"},
    {"ExitInfoBbs", Board::kRemoteAccess, "sys/EXITINFO.BBS"},
    {"DorInfoDef", Board::kRemoteAccess, "sys/DORINFO1.DEF"},
    {"UserOnBbs", Board::kRemoteAccess, "sys/USERON.BBS"},
    {"LanguageRa", Board::kRemoteAccess, "sys/LANGUAGE.RA"},
    {"EnglishRal", Board::kRemoteAccess, "sys/ENGLISH.RAL"},
    {"ConfigPro", Board::kProBoard, "sys/CONFIG.PRO"},
    {"ModemPro", Board::kProBoard, "sys/MODEM.PRO"},
    {"OnlinePro", Board::kProBoard, "sys/ONLINE.PRO"},
    {"ProBoardExitInfo", Board::kProBoard, "node/EXITINFO.BBS", "Error opening EXITINFO.BBS! (READ)"},
    {"ProBoardDorInfo", Board::kProBoard, "node/DORINFO1.DEF"},
    {"DoorSys", Board::kDoorSys, "node/DOOR.SYS"},
};

struct Outcome {
    ChildResult result;
    bool reachedWall = false;
    bool endedItself = false;   // without the wall's answer or SIGTERM
    std::string received;
    std::string standardError;
};

// Makes a node of `board` for a remote caller, puts `kind` (none: nothing)
// in the place of `file`, runs the door, and answers the wall's question if it comes within
// `wallMs`. A door still running then (a session without a caller, which
// waits for local keys) is ended as a board ends it, with SIGTERM.
Outcome RunWith(const BoardFile& c, const NonFile* kind, int wallMs) {
    DoorNode node;
    node.WriteDoorFile("muralis.cfg", TestWallConfig("Device Test BBS"));
    node.WriteDoorFile("board1.ANS", "\x1b[2JPICTURE\r\n");
    std::string sys = node.root.path + "/sys";
    std::map<std::string, std::string> env;
    std::vector<std::string> words = {node.nodeDir, "--baud", "38400", "--name", "Device Caller"};
    switch (c.board) {
    case Board::kRemoteAccess:
        words.insert(words.end(), {"--system-dir", sys});
        env["RA"] = sys;
        break;
    case Board::kProBoard:
        words.insert(words.end(), {"--proboard", "--system-dir", sys, "--node", "2"});
        env["PROBOARD"] = sys;
        env["TASK"] = "2";
        break;
    case Board::kDoorSys:
        words.insert(words.end(), {"--doorsys", "--com", "1"});
        break;
    }
    Outcome out;
    EXPECT_EQ(RunMakeBoard(words), 0);
    std::string path = node.root.path + "/" + c.file;
    EXPECT_TRUE(PathExists(path)) << path;
    unlink(path.c_str());
    QuietTerminal terminal;
    if (kind) {
        EXPECT_TRUE(PlaceNonFile(*kind, path, terminal)) << path;
    }

    DoorRun run;
    int errors[2];
    EXPECT_EQ(pipe2(errors, O_CLOEXEC | O_NONBLOCK), 0);
    run.stderrFd = errors[1];
    run.Start(node, env);
    close(errors[1]);
    out.reachedWall = run.WaitFor("Add a line?", wallMs);
    if (out.reachedWall) {
        run.Type("n");
    } else {
        siginfo_t info{};
        out.endedItself = waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                          info.si_pid == run.pid;
        if (!out.endedItself) kill(run.pid, SIGTERM);
    }
    out.result = run.Finish(15000);
    out.received = run.received;
    char buf[4096];
    ssize_t n;
    while ((n = read(errors[0], buf, sizeof buf)) > 0) out.standardError.append(buf, static_cast<size_t>(n));
    close(errors[0]);
    return out;
}

class BoardFileDevices : public ::testing::TestWithParam<BoardFile> {};

TEST_P(BoardFileDevices, NeitherATerminalNorAPipeIsReadAsTheFile) {
    const BoardFile& c = GetParam();
    if (c.unopenable) {
        for (NonFile kind : kNonFiles) {
            SCOPED_TRACE(NonFileName(kind));
            Outcome o = RunWith(c, &kind, 15000);
            ASSERT_FALSE(o.result.timedOut) << "the door waited on " << c.file;
            ASSERT_TRUE(o.result.exited) << "signal " << o.result.signal;
            EXPECT_TRUE(o.endedItself);
            EXPECT_EQ(o.result.exitCode, 0);
            EXPECT_FALSE(o.reachedWall) << o.received;
            EXPECT_NE(o.standardError.find(c.unopenable), std::string::npos) << o.standardError;
        }
        return;
    }
    Outcome missing = RunWith(c, nullptr, 15000);
    ASSERT_TRUE(missing.result.exited) << "without " << c.file;
    // A door that never shows the wall without the file is given a few
    // seconds to show it with the device, which it must not do either.
    int wallMs = missing.reachedWall ? 15000 : 3000;
    for (NonFile kind : kNonFiles) {
        SCOPED_TRACE(NonFileName(kind));
        Outcome o = RunWith(c, &kind, wallMs);
        ASSERT_FALSE(o.result.timedOut) << "the door waited on " << c.file;
        ASSERT_TRUE(o.result.exited) << "signal " << o.result.signal;
        EXPECT_EQ(o.result.exitCode, missing.result.exitCode);
        EXPECT_EQ(o.reachedWall, missing.reachedWall) << o.received;
        if (!missing.reachedWall) {
            EXPECT_EQ(o.endedItself, missing.endedItself);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachBoardFile, BoardFileDevices, ::testing::ValuesIn(kBoardFiles),
                         [](const ::testing::TestParamInfo<BoardFile>& info) { return info.param.name; });

}  // namespace
