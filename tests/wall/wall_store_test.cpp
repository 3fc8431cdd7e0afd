// The wall file, the log and the two exports, byte for byte where their form
// is fixed and structurally where they are random; and saves that cannot
// work the usual way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/dos.h"
#include "session/session.h"
#include "terminal/display.h"
#include "tests/supervision/time_session.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/process.h"
#include "tests/wall/wall_fixture.h"
#include "wall/wall_config.h"
#include "wall/wall_store.h"
#include "wall/wall_session.h"

namespace {

class WallStoreTest : public WallTest {};

TEST_F(WallStoreTest, LoadReadsNineteenLinesCutTo73) {
    std::string content;
    for (int i = 1; i <= 25; ++i) content += "line " + std::to_string(i) + (i == 2 ? std::string(80, 'x') : "") + "\r\n";
    WriteFileBytes(dir.File("muralis.txt"), content);
    LoadWall();
    EXPECT_EQ(wall.store.lines[0], "line 1");
    EXPECT_EQ(wall.store.lines[1].len, 73);
    EXPECT_EQ(wall.store.lengths[1], 73);
    EXPECT_EQ(wall.store.lines[18], "line 19");
    // A save drops lines 20 to 25 and the oldest line.
    wall.newComment = "new";
    EXPECT_TRUE(SaveComment());
    std::vector<std::string> lines = SplitCrLf(Wall());
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0].substr(0, 6), "line 2");
    EXPECT_EQ(lines[17], "line 19");
    EXPECT_EQ(lines[18], "new");
}

TEST_F(WallStoreTest, ShortOrMissingWallFileGivesEmptyLines) {
    WriteFileBytes(dir.File("muralis.txt"), "only one\r\n");
    LoadWall();
    EXPECT_EQ(wall.store.lines[0], "only one");
    for (int i = 1; i < kWallLines; ++i) EXPECT_TRUE(wall.store.lines[i].empty());

    TempDir empty;
    door.programDir = (empty.path + "/").c_str();
    wall.store = WallStore{};
    wall.newComment = "first ever";
    SaveComment();
    std::string expected;
    for (int i = 0; i < 18; ++i) expected += "\r\n";
    expected += "first ever\r\n";
    EXPECT_EQ(ReadFileBytes(empty.File("muralis.txt")), expected);
}

TEST_F(WallStoreTest, LogStartsWithItsHeaderAndAddsThreeLinesPerComment) {
    door.nodeNumber = 3;
    LogUndo undo;
    Str why;
    wall.newComment = "Hello wall";
    EXPECT_TRUE(LogComment(undo, why));
    EXPECT_TRUE(undo.created);
    wall.newComment = "Again";
    EXPECT_TRUE(LogComment(undo, why));
    EXPECT_FALSE(undo.created);
    std::string sep(78, '\xC4');
    std::string expected = "Muralis - Logfile\r\n" + sep + "\r\n" +
                           "Date : 5.3.2026  -=-  Time : 14:7  -=-  User : Jane Caller on Line 3\r\n"
                           "Comment : Hello wall\r\n" + sep + "\r\n" +
                           "Date : 5.3.2026  -=-  Time : 14:7  -=-  User : Jane Caller on Line 3\r\n"
                           "Comment : Again\r\n" + sep + "\r\n";
    EXPECT_EQ(ReadFileBytes(dir.File("MURALIS.LOG")), expected);
}

TEST_F(WallStoreTest, AsciiExportHas21LinesOf79AndTheClosingBytes) {
    std::string lines;
    for (int i = 0; i < 19; ++i) lines += (i == 0 ? std::string(73, 'A') : i == 1 ? "" : "comment " + std::to_string(i)) + "\r\n";
    WriteFileBytes(dir.File("muralis.txt"), lines);
    wall.config.bbsName = "Ten Chars!";
    wall.config.asciiFilePath = dir.File("wall.asc").c_str();
    ExportWall();
    std::string out = ReadFileBytes(dir.File("wall.asc"));
    const std::string closing = "\x1b[D\x01 \x1b[D\x0c";
    ASSERT_GE(out.size(), closing.size());
    EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
    std::vector<std::string> rows = SplitCrLf(out.substr(0, out.size() - closing.size()));
    ASSERT_EQ(rows.size(), 21u);
    for (const auto& l : rows) EXPECT_EQ(l.size(), 79u) << l;
    EXPECT_EQ(rows[0], "\xDE\xDD\xDD" + std::string(62, '\xC4') + " Ten Chars! \xDD\xDB");
    // The 73-character line has one space before it and none after.
    EXPECT_EQ(rows[1], "\xDE\xDD\xDD " + std::string(73, 'A') + "\xDD\xDB");
    for (int i = 1; i <= 19; ++i) {
        EXPECT_EQ(rows[i].substr(0, 4), "\xDE\xDD\xDD ");  // P is at least 1
        EXPECT_EQ(rows[i].substr(77), "\xDD\xDB");
    }
    EXPECT_EQ(rows[20], "\xDE\xDD\xDD" "M U R A L I S  " + std::string(58, '\xC4') + " \xDD\xDB");
    // No ANSI export was configured, and no temporary file is left behind.
    EXPECT_FALSE(PathExists(dir.File("wall.ans")));
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_FALSE(std::regex_search(e.path().filename().string(), std::regex("\\.t[0-9]+$"))) << e.path();
}

TEST_F(WallStoreTest, AnsiExportRowsAreFramedEightyColumnsWithColoursInRange) {
    std::string lines;
    for (int i = 0; i < 19; ++i) lines += "line " + std::to_string(i) + "\r\n";
    WriteFileBytes(dir.File("muralis.txt"), lines);
    wall.config.bbsName = std::string(75, 'N').c_str();
    wall.config.ansiFilePath = dir.File("wall.ans").c_str();
    ExportWall();
    std::string out = ReadFileBytes(dir.File("wall.ans"));
    EXPECT_EQ(out.find("\r\n"), std::string::npos);
    const std::string left = "\x1b[0;30;44m\xDE\x1b[1;47m\xDD\x1b[37;44m\xDD";
    const std::string right = "\x1b[47m\xDD\x1b[30;40m\xDD\x1b[44m \x1b[40m";
    // Header: a single dash for a name of 71 characters or more.
    std::string header = "\x1b[40m\x1b[2J" + left + "\xC4 \x1b[32m" + std::string(75, 'N') +
                         " \x1b[37;47m\xDD\x1b[30;40m\xDD\x1b[44m \x1b[40m";
    ASSERT_EQ(out.substr(0, header.size()), header);
    std::regex row("\x1b\\[0;30;44m\xDE\x1b\\[1;47m\xDD\x1b\\[37;44m\xDD\x1b\\[3([0-6])m( +)(line [0-9]+)( *)"
                   "\x1b\\[37;44m\x1b\\[47m\xDD\x1b\\[30;40m\xDD\x1b\\[44m \x1b\\[40m");
    std::string rest = out.substr(header.size());
    for (int i = 0; i < 19; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(rest, m, row, std::regex_constants::match_continuous)) << i;
        EXPECT_EQ(m[3].str(), "line " + std::to_string(i));
        EXPECT_EQ(m[2].length() + m[3].length() + m[4].length(), 74);
        rest = m.suffix();
    }
    std::string footer = left + "\x1b[32mM \x1b[31mU \x1b[36mR \x1b[33mA \x1b[36mL \x1b[32mI \x1b[35mS \x1b[35m   \x1b[37m" +
                         std::string(56, '\xC4') + " " + right + "\x1b[0m\x1b[255D" + "\x1b[D\x01 \x1b[D\x0c";
    EXPECT_EQ(rest, footer);
}

TEST_F(WallStoreTest, UncreatableExportIsSkippedAndEmptyPathWritesNothing) {
    wall.config.asciiFilePath = (dir.path + "/no/such/dir/wall.asc").c_str();
    wall.config.ansiFilePath = "";
    ExportWall();
    EXPECT_FALSE(PathExists(dir.path + "/no"));
}

// Saves that cannot work the usual way: a wall lock that cannot be had (its
// name taken by a directory, or held by another node) and a wall directory
// where no temporary file can be made. The wall is never written without
// the lock, and a comment that is not saved is never logged as saved.
class WallSave : public WallTest {
protected:
    void SetUp() override {
        WallTest::SetUp();
        wall.newComment = "still saved";
    }
    std::string WallWithComment() {
        std::string expected;
        for (int i = 0; i < 18; ++i) expected += "\r\n";
        return expected + "still saved\r\n";
    }
};

TEST_F(WallSave, LockNameTakenByADirectoryIsReportedAndNothingSaved) {
    std::filesystem::create_directory(dir.File("muralis.lck"));
    EXPECT_FALSE(SaveComment());
    EXPECT_FALSE(PathExists(dir.File("muralis.txt")));
    EXPECT_FALSE(PathExists(dir.File("MURALIS.LOG")));
    EXPECT_NE(ReadFileBytes(dir.File("RA.LOG")).find("Comment not saved: " + dir.File("muralis.lck") + ": access denied"),
              std::string::npos)
        << ReadFileBytes(dir.File("RA.LOG"));
}

// Another node's lock is waited for while it is held (up to the longest wait
// a caller is given), the call supervised; the save then goes on. Told to
// end meanwhile, the node waits only half a second more and gives up:
// nothing is written then.
TEST_F(WallSave, ALockHeldElsewhereIsWaitedForAndNeverSavedWithout) {
    UseRealClock();
    for (bool terminate : {false, true}) {
        SCOPED_TRACE(terminate);
        TempDir wallDir;
        DosFile holder;
        ASSERT_EQ(FileCreate(holder, Str(wallDir.File("muralis.lck").c_str()), 1, kShareDenyNone), 0);
        ASSERT_EQ(LockRange(holder, 0, 1), 0);
        ChildOptions options;
        int pid = StartChild({std::string(PROBE_DIR) + "/probe_wall_save", wallDir.path, "still saved"}, options);
        ASSERT_GT(pid, 0);
        // Long enough for the 38 dots and a good part of the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(4500));
        EXPECT_FALSE(PathExists(wallDir.File("muralis.txt")));
        EXPECT_FALSE(PathExists(wallDir.File("MURALIS.LOG")));
        if (terminate) kill(pid, SIGTERM);
        else FileClose(holder);
        ChildResult r = WaitChild(pid, 20000);
        if (terminate) FileClose(holder);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(PathExists(wallDir.File("muralis.txt")), !terminate);
        EXPECT_EQ(ReadFileBytes(wallDir.File("MURALIS.LOG")).find("Comment : still saved") != std::string::npos,
                  !terminate);
        if (!terminate) {
            EXPECT_EQ(ReadFileBytes(wallDir.File("muralis.txt")), WallWithComment());
        }
        for (const auto& e : std::filesystem::directory_iterator(wallDir.path))
            EXPECT_FALSE(std::regex_search(e.path().filename().string(), std::regex("\\.t[0-9]+$"))) << e.path();
    }
}

// The comments of the log in the order they were logged.
std::vector<std::string> LoggedComments(const TempDir& wallDir) {
    std::vector<std::string> order;
    for (const auto& line : SplitCrLf(ReadFileBytes(wallDir.File("MURALIS.LOG"))))
        if (line.rfind("Comment : ", 0) == 0) order.push_back(line.substr(10));
    return order;
}

// Starts a node saving `comment` on the wall in `wallDir`.
int StartSaving(const TempDir& wallDir, const std::string& comment) {
    ChildOptions options;
    return StartChild({std::string(PROBE_DIR) + "/probe_wall_save", wallDir.path, comment}, options);
}

// Starts `count` nodes saving "queued 0", "queued 1" ... a quarter of a
// second apart, so that they come to the wall in that order; their pids.
std::vector<int> StartQueuedSaves(const TempDir& wallDir, int count) {
    std::vector<int> pids;
    for (int i = 0; i < count; ++i) {
        pids.push_back(StartSaving(wallDir, "queued " + std::to_string(i)));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return pids;
}

// `count` queued nodes (StartQueuedSaves) behind a wall held elsewhere, given
// the time to get past their dots and into the queue: the first waits for
// the wall's byte, the others for the places before their own.
void QueueBehindTheHolder(const TempDir& wallDir, int count, std::vector<int>& pids) {
    pids = StartQueuedSaves(wallDir, count);
    for (int pid : pids) ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
}

// Nodes waiting for the wall are served in the order they came to it, and
// the wait stays supervised: one told to end while it waits in the queue
// ends at once (its comment not saved), and the nodes behind it are served
// all the same.
TEST_F(WallSave, WaitingNodesAreServedInTheOrderTheyCame) {
    UseRealClock();
    TempDir wallDir;
    DosFile holder;
    ASSERT_EQ(FileCreate(holder, Str(wallDir.File("muralis.lck").c_str()), 1, kShareDenyNone), 0);
    ASSERT_EQ(LockRange(holder, 0, 1), 0);
    std::vector<int> pids;
    ASSERT_NO_FATAL_FAILURE(QueueBehindTheHolder(wallDir, 5, pids));
    EXPECT_FALSE(PathExists(wallDir.File("MURALIS.LOG")));
    auto sent = std::chrono::steady_clock::now();
    kill(pids[1], SIGTERM);
    ChildResult ended = WaitChild(pids[1], 10000);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
    ASSERT_TRUE(ended.exited);
    EXPECT_EQ(ended.exitCode, 0);
    FileClose(holder);
    for (size_t i = 0; i < pids.size(); ++i) {
        if (i == 1) continue;
        ChildResult r = WaitChild(pids[i], 20000);
        EXPECT_TRUE(r.exited && r.exitCode == 0) << i;
    }
    EXPECT_EQ(LoggedComments(wallDir), (std::vector<std::string>{"queued 0", "queued 2", "queued 3", "queued 4"}));
}

// A process of its own holding the wall's byte, as a node in the middle of
// its save does; its pid (-1 when it could not be made).
int StartWallHolder(const TempDir& wallDir) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    int pid = fork();
    if (pid == 0) {
        close(ready[0]);
        DosFile held;
        char ok = FileCreate(held, Str(wallDir.File("muralis.lck").c_str()), 1, kShareDenyNone) == 0 &&
                          LockRange(held, 0, 1) == 0
                      ? 1
                      : 0;
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char ok = 0;
    bool told = pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
    if (!told && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// Nodes that die without a word (SIGKILL) in the queue, and the node that
// held the wall as it died, leave nothing behind that holds the others up:
// the nodes still there are served, in the order they came, well within
// the longest wait.
TEST_F(WallSave, NodesKilledInTheQueueOrHoldingTheWallHoldNobodyUp) {
    UseRealClock();
    TempDir wallDir;
    int holder = StartWallHolder(wallDir);
    ASSERT_GT(holder, 0);
    std::vector<int> pids;
    ASSERT_NO_FATAL_FAILURE(QueueBehindTheHolder(wallDir, 4, pids));
    for (int killed : {0, 2}) {
        kill(pids[killed], SIGKILL);
        EXPECT_EQ(WaitChild(pids[killed], 5000).signal, SIGKILL);
    }
    auto released = std::chrono::steady_clock::now();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    for (int served : {1, 3}) {
        ChildResult r = WaitChild(pids[served], 20000);
        EXPECT_TRUE(r.exited && r.exitCode == 0) << served;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::seconds(3));
    EXPECT_EQ(LoggedComments(wallDir), (std::vector<std::string>{"queued 1", "queued 3"}));
}

// A lock file whose ticket counter is damaged (garbage, a count far past
// any real one) or emptied while nodes wait in the queue still lets every
// node save, the waiting ones in their order.
TEST_F(WallSave, AGarbledOrEmptiedLockFileStillServesEveryNode) {
    UseRealClock();
    // Each damaged counter on a wall of its own, saved on at the same time
    // as the queue below runs.
    const std::vector<std::string> counters = {std::string(16, '\xff'), std::string(14, '\0') + "\x7f" + '\0',
                                               std::string("\x01\x02\x03")};
    std::vector<std::unique_ptr<TempDir>> garbled;
    std::vector<int> garbledPids;
    for (const auto& counter : counters) {
        garbled.push_back(std::make_unique<TempDir>());
        WriteFileBytes(garbled.back()->File("muralis.lck"), counter);
        garbledPids.push_back(StartSaving(*garbled.back(), "after garbage"));
        ASSERT_GT(garbledPids.back(), 0);
    }
    TempDir wallDir;
    int holder = StartWallHolder(wallDir);
    ASSERT_GT(holder, 0);
    std::vector<int> pids;
    ASSERT_NO_FATAL_FAILURE(QueueBehindTheHolder(wallDir, 2, pids));
    // The counter is gone while two nodes wait; a third comes after.
    ASSERT_EQ(truncate(wallDir.File("muralis.lck").c_str(), 0), 0);
    pids.push_back(StartSaving(wallDir, "queued 2"));
    ASSERT_GT(pids.back(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    for (int pid : pids) {
        ChildResult r = WaitChild(pid, 20000);
        EXPECT_TRUE(r.exited && r.exitCode == 0);
    }
    EXPECT_EQ(LoggedComments(wallDir), (std::vector<std::string>{"queued 0", "queued 1", "queued 2"}));
    for (size_t i = 0; i < counters.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(counters[i]));
        ChildResult r = WaitChild(garbledPids[i], 20000);
        EXPECT_TRUE(r.exited && r.exitCode == 0);
        EXPECT_EQ(LoggedComments(*garbled[i]), std::vector<std::string>{"after garbage"});
    }
}

// Inside a session: another node holds the wall lock (in `holder`), and
// this node's caller has a comment to save. The door's directory would be
// the test program's, which every test process shares: the node's own is
// used, so that tests running at once never meet on one wall.
bool HoldTheWallForAComment(const SessionNode& node, DosFile& holder) {
    door.programDir = (node.dir.path + "/").c_str();
    int err = FileCreate(holder, Str(door.programDir) + "muralis.lck", 1, kShareDenyNone);
    if (err != kDosOk || LockRange(holder, 0, 1) != kDosOk) return false;
    wall.callerName = "Jane Caller";
    wall.newComment = "held back";
    return true;
}

// An end that comes while another node holds the wall lock (a node that
// hangs, a disk that does not answer) still takes effect within a second:
// the save gives up, the activity log says so, and nothing is written. The
// whole session runs on the virtual clock, so the wait costs no real time.
TEST(WallLockWait, AnEndWhileTheLockIsHeldTakesEffectWithinASecond) {
    SessionNode node;
    SocketPair line;
    int64_t tookMicros = -1;
    int code = RunSessionOn(node, line, LocalMicros(2026, 5, 4, 9, 0, 0), [&] {
        DosFile holder;
        if (!HoldTheWallForAComment(node, holder)) return;
        // The caller hangs up as the save begins.
        line.ClosePeer();
        int64_t start = MonotonicNowMicros();
        try {
            SaveComment();
        } catch (...) {
            tookMicros = MonotonicNowMicros() - start;
            FileClose(holder);
            throw;
        }
        FileClose(holder);
    });
    EXPECT_EQ(code, 0);
    ASSERT_GE(tookMicros, 0) << "the save did not end the door";
    EXPECT_LT(tookMicros, 1000000);
    EXPECT_NE(node.Log().find("Carrier lost."), std::string::npos) << node.Log();
    EXPECT_TRUE(std::regex_search(node.Log(), std::regex("Comment not saved: [^\r]*muralis\\.lck: locked by another node")))
        << node.Log();
    EXPECT_FALSE(PathExists(node.dir.File("muralis.txt")));
    EXPECT_FALSE(PathExists(node.dir.File("MURALIS.LOG")));
}

// A node that holds the wall for ever (hung, or its disk is): the caller
// waits eight seconds, then is told the comment was not saved, and the
// activity log says why. On the virtual clock, so the wait costs no time.
TEST(WallLockWait, ACallerWhoWaitedTooLongIsToldTheCommentWasNotSaved) {
    SessionNode node;
    SocketPair line;
    bool saved = true;
    int64_t waitedMicros = -1;
    int code = RunSessionOn(node, line, LocalMicros(2026, 5, 4, 9, 0, 0), [&] {
        DosFile holder;
        if (!HoldTheWallForAComment(node, holder)) return;
        int64_t start = MonotonicNowMicros();
        saved = SaveComment();
        waitedMicros = MonotonicNowMicros() - start;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(saved);
    EXPECT_GE(waitedMicros, 8000000);
    EXPECT_LT(waitedMicros, 12000000);
    EXPECT_TRUE(std::regex_search(node.Log(), std::regex("Comment not saved: [^\r]*muralis\\.lck: waited too long")))
        << node.Log();
    EXPECT_FALSE(PathExists(node.dir.File("muralis.txt")));
    EXPECT_FALSE(PathExists(node.dir.File("MURALIS.LOG")));
}

// A file replaced by renaming a new one over it keeps its permissions: a
// wall the sysop made group-writable for nodes running as other users, or
// private to the door, and an export the board must read, stay as they
// were (a new file would get the door's umask instead).
TEST_F(WallSave, ReplacedFilesKeepTheirPermissions) {
    auto modeOf = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
    };
    wall.config.asciiFilePath = dir.File("wall.asc").c_str();
    for (mode_t mode : {0640, 0664, 0600, 0604}) {
        SCOPED_TRACE(mode);
        WriteFileBytes(dir.File("muralis.txt"), "old\r\n");
        WriteFileBytes(dir.File("wall.asc"), "old\r\n");
        ASSERT_EQ(chmod(dir.File("muralis.txt").c_str(), mode), 0);
        ASSERT_EQ(chmod(dir.File("wall.asc").c_str(), mode), 0);
        EXPECT_TRUE(SaveComment());
        EXPECT_EQ(ReadFileBytes(dir.File("muralis.txt")), WallWithComment());
        EXPECT_EQ(modeOf(dir.File("muralis.txt")), mode);
        EXPECT_EQ(modeOf(dir.File("wall.asc")), mode);
    }
    // A wall saved for the first time gets the door's usual permissions.
    TempDir fresh;
    door.programDir = (fresh.path + "/").c_str();
    mode_t mask = umask(022);
    umask(mask);
    EXPECT_TRUE(SaveComment());
    EXPECT_EQ(modeOf(fresh.File("muralis.txt")), 0666u & ~mask);
}

TEST_F(WallSave, NoRoomForATemporaryFileRewritesTheWallInPlace) {
    WriteFileBytes(dir.File("muralis.txt"), "old\r\n");
    std::filesystem::create_directory(dir.File("muralis.txt.t" + std::to_string(getpid())));
    EXPECT_TRUE(SaveComment());
    EXPECT_EQ(ReadFileBytes(dir.File("muralis.txt")), WallWithComment());
    EXPECT_NE(ReadFileBytes(dir.File("MURALIS.LOG")).find("Comment : still saved"), std::string::npos);
}

// The order in which a save makes its files durable, as the file layer
// reports each step: the log entry on the disk first, then the new wall in
// its temporary file, then the rename over the wall, then the directory
// holding the new name. A power cut at any point then loses no comment the
// wall shows and brings back no empty or short wall.
std::vector<std::string> durableSteps;
void RecordStep(DurableStep step, const Str& path, const Str& to) {
    std::string name = path.str().substr(path.str().rfind('/') + 1);
    switch (step) {
        case DurableStep::kSync: durableSteps.push_back("sync " + name); break;
        case DurableStep::kSyncDirectory: durableSteps.push_back("sync directory of " + name); break;
        case DurableStep::kRename:
            durableSteps.push_back("rename " + name + " to " + to.str().substr(to.str().rfind('/') + 1));
            break;
    }
}

TEST_F(WallSave, TheLogAndTheNewWallAreOnTheDiskBeforeTheRenameAndTheNameAfter) {
    WriteFileBytes(dir.File("muralis.txt"), "old\r\n");
    durableSteps.clear();
    SetDurableStepRecorder(RecordStep);
    bool saved = SaveComment();
    SetDurableStepRecorder(nullptr);
    ASSERT_TRUE(saved);
    const std::string temp = "muralis.txt.t" + std::to_string(getpid());
    const std::vector<std::string> wallSteps = {"sync " + temp, "sync MURALIS.LOG",
                                                "rename " + temp + " to muralis.txt",
                                                "sync directory of muralis.txt"};
    std::vector<std::string> seen;
    for (const auto& step : durableSteps)
        if (std::find(wallSteps.begin(), wallSteps.end(), step) != wallSteps.end()) seen.push_back(step);
    EXPECT_EQ(seen, wallSteps) << ::testing::PrintToString(durableSteps);
    EXPECT_EQ(ReadFileBytes(dir.File("muralis.txt")), WallWithComment());
}

// Only the log cannot take the entry (it is a directory, an endless device,
// a pipe): the comment is not saved, the activity log says why, and the
// wall and the exports are as they were.
TEST_F(WallSave, ALogThatIsNoFileKeepsTheWallAsItWas) {
    for (const char* kind : {"directory", "device", "pipe"}) {
        SCOPED_TRACE(kind);
        TempDir here;
        door.programDir = (here.path + "/").c_str();
        door.boardConfig.logFileName() = here.File("RA.LOG").c_str();
        wall.config.asciiFilePath = here.File("wall.asc").c_str();
        WriteFileBytes(here.File("muralis.txt"), "old\r\n");
        WriteFileBytes(here.File("wall.asc"), "old export\r\n");
        std::string log = here.File("MURALIS.LOG");
        int made = std::string(kind) == "directory" ? mkdir(log.c_str(), 0755)
                   : std::string(kind) == "device"  ? symlink("/dev/zero", log.c_str())
                                                    : mkfifo(log.c_str(), 0644);
        ASSERT_EQ(made, 0);
        EXPECT_FALSE(SaveComment());
        EXPECT_EQ(ReadFileBytes(here.File("muralis.txt")), "old\r\n");
        EXPECT_EQ(ReadFileBytes(here.File("wall.asc")), "old export\r\n");
        EXPECT_TRUE(std::regex_search(ReadFileBytes(here.File("RA.LOG")),
                                      std::regex("Comment not saved: [^\r]*MURALIS\\.LOG: (is a directory|not a regular file)")))
            << ReadFileBytes(here.File("RA.LOG"));
    }
}

// MURALIS.LOG linked to /dev/null: the sysop throws the log away, and the
// comment is saved all the same; the start of the door says so.
TEST_F(WallSave, ALogOnTheNullDeviceIsDiscardedAndTheCommentSaved) {
    ASSERT_EQ(symlink("/dev/null", dir.File("MURALIS.LOG").c_str()), 0);
    CheckWallAtStart();
    EXPECT_NE(ReadFileBytes(dir.File("RA.LOG")).find("MURALIS.LOG is the null device: log discarded"), std::string::npos)
        << ReadFileBytes(dir.File("RA.LOG"));
    EXPECT_TRUE(SaveComment());
    EXPECT_EQ(ReadFileBytes(dir.File("muralis.txt")), WallWithComment());
    struct stat st;
    ASSERT_EQ(lstat(dir.File("MURALIS.LOG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A session that ends while a file is open in it (the caller hangs up in
// the middle of a picture; the wall's settings end the door at a line it
// cannot use) leaves no descriptor open on the files: each closes itself as
// the end unwinds past the code that opened it.
TEST(FilesCloseThemselves, ASessionEndedInAPictureOrAWallFileLeavesNoDescriptor) {
    for (const std::string where : {"picture", "settings"}) {
        SCOPED_TRACE(where);
        SessionNode node;
        SocketPair line;
        WriteFileBytes(node.dir.File("board1.ANS"), std::string(1 << 19, 'A'));
        WriteFileBytes(node.dir.File("muralis.cfg"), "BBSNAME=Test\r\nNOT A SETTING\r\nYESSTRING=Y\r\n");
        bool reached = false;
        int code = RunSessionOn(node, line, LocalMicros(2026, 5, 4, 9, 0, 0), [&] {
            reached = true;
            door.programDir = (node.dir.path + "/").c_str();
            if (where == "picture") {
                line.ClosePeer();
                ShowTextFile(Str(node.dir.File("board1.ANS").c_str()), Str("sS"), 0);
            } else {
                ReadWallConfig();
            }
            ADD_FAILURE() << "the session did not end";
        });
        EXPECT_TRUE(reached);
        EXPECT_EQ(code, 0) << node.Log();
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            std::string target = std::filesystem::read_symlink(e.path(), ec).string();
            EXPECT_TRUE(target.find("board1.ANS") == std::string::npos && target.find("muralis.cfg") == std::string::npos)
                << e.path().filename() << " -> " << target;
        }
    }
}

}  // namespace
