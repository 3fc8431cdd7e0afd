// The wall's save under faults, with the real door as a board runs it: the
// caller hangs up, the board sends SIGTERM or SIGHUP at moments of the save
// (before the dots, during them, after them), or kills the door outright;
// the door directory is read-only or its wall is a directory; the wall is a
// device, a pipe or a huge file; two door directories share one wall
// through links. Afterwards no temporary file is left, the exports agree
// with the wall, every wall line is in the log, and the next caller saves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/non_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// A remote caller on a node whose door exports the wall into a bulletin
// directory of its own.
struct SaveNode {
    DoorNode node;
    std::string exports;
    explicit SaveNode(bool withExports = true) {
        exports = node.root.path + "/bulletins";
        mkdir(exports.c_str(), 0755);
        node.caller.baud = 38400;
        node.caller.userName = "Wall Caller";
        node.WriteDoorFile("muralis.cfg", TestWallConfig("Test BBS", withExports, exports));
        node.WriteDoorFile("board1.ANS", "\x1b[2JPICTURE\r\n");
        node.WriteBoardFiles();
    }
    std::string ActivityLog() const { return node.ReadNodeFile("RA.LOG"); }
};

// Plays the caller up to the save answer: the door has shown " saving new
// muralis" when this returns true.
bool AnswerYes(DoorRun& run, const std::string& comment) {
    if (!run.WaitFor("Add a line?")) return false;
    run.Type("y");
    if (!run.WaitFor("Your line:")) return false;
    size_t mark = run.received.size();
    run.Type(comment + "\r");
    if (!run.WaitFor("Save it?", 10000, mark)) return false;
    mark = run.received.size();
    run.Type("Y");
    return run.WaitFor(" saving new muralis", 10000, mark);
}

size_t DotsAfter(const std::string& text, size_t from) {
    size_t at = text.find(" saving new muralis", from);
    if (at == std::string::npos) return 0;
    size_t n = 0;
    for (size_t i = at + 19; i < text.size() && text[i] == '.'; ++i) ++n;
    return n;
}

std::vector<std::string> TempFilesIn(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (std::regex_search(e.path().filename().string(), std::regex("\\.t[0-9]+$")))
            found.push_back(e.path().string());
    return found;
}

// The wall lines shown by an ASCII export, frames and padding taken off.
std::vector<std::string> AsciiExportLines(const std::string& bytes) {
    std::vector<std::string> rows = SplitCrLf(bytes);
    std::vector<std::string> lines;
    for (size_t i = 1; i + 1 < rows.size() && lines.size() < 19; ++i) {
        std::string row = rows[i];
        if (row.size() < 5) return {};
        row = row.substr(3, row.size() - 5);
        size_t first = row.find_first_not_of(' '), last = row.find_last_not_of(' ');
        lines.push_back(first == std::string::npos ? "" : row.substr(first, last - first + 1));
    }
    return lines;
}

// What must hold after every fault: no temporary file anywhere, the exports
// (when there is a wall) agree with it line for line, and every comment on
// the wall is in the log.
void ExpectConsistent(const SaveNode& n) {
    EXPECT_EQ(TempFilesIn(n.node.doorDir), std::vector<std::string>{});
    EXPECT_EQ(TempFilesIn(n.exports), std::vector<std::string>{});
    std::string wallBytes = n.node.ReadDoorFile("muralis.txt");
    if (wallBytes.empty()) return;
    std::vector<std::string> wall = SplitCrLf(wallBytes);
    ASSERT_EQ(wall.size(), 19u) << wallBytes;
    EXPECT_EQ(AsciiExportLines(ReadFileBytes(n.exports + "/wall.asc")), wall);
    std::string ansi = ReadFileBytes(n.exports + "/wall.ans");
    size_t at = 0;
    std::string log = n.node.ReadDoorFile("MURALIS.LOG");
    for (const auto& line : wall) {
        if (line.empty()) continue;
        at = ansi.find(line, at);
        EXPECT_NE(at, std::string::npos) << "ANSI export lacks " << line;
        EXPECT_NE(log.find("Comment : " + line + "\r\n"), std::string::npos) << "log lacks " << line;
    }
}

// The next caller saves as usual, and the files still agree.
void ExpectNextCallerSaves(SaveNode& n, const std::string& comment) {
    DoorRun run;
    run.Start(n.node);
    ASSERT_TRUE(AnswerYes(run, comment)) << run.received;
    size_t mark = run.received.size();
    ASSERT_TRUE(run.WaitFor("Add a line?", 20000, mark)) << run.received.substr(mark);
    run.Type("N");
    ChildResult r = run.Finish();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> wall = SplitCrLf(n.node.ReadDoorFile("muralis.txt"));
    ASSERT_EQ(wall.size(), 19u);
    EXPECT_EQ(wall[18], comment);
    ExpectConsistent(n);
}

enum class Fault { kHangUp, kTerm, kHangUpSignal };
enum class Moment { kBeforeDots, kDuringDots, kAfterDots };

const char* Name(Fault f) {
    switch (f) {
        case Fault::kHangUp: return "hang-up";
        case Fault::kTerm: return "SIGTERM";
        default: return "SIGHUP";
    }
}
const char* Name(Moment m) {
    switch (m) {
        case Moment::kBeforeDots: return "before the dots";
        case Moment::kDuringDots: return "during the dots";
        default: return "after the dots";
    }
}

// Failure messages name the fault, not its bytes.
void PrintTo(Fault f, std::ostream* os) { *os << Name(f); }

class SaveUnderFault : public ::testing::TestWithParam<Fault> {};

// Whatever ends the door once the save began, the comment is saved whole:
// on the wall, in the log and in both exports, with no temporary file left.
TEST_P(SaveUnderFault, ASaveOnceBegunCompletes) {
    Fault fault = GetParam();
    SaveNode n;
    std::mt19937 rng(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    for (Moment moment : {Moment::kBeforeDots, Moment::kDuringDots, Moment::kAfterDots}) {
        // A random moment inside each part of the save.
        int jitterMs = static_cast<int>(rng() % 120);
        SCOPED_TRACE(std::string(Name(fault)) + " " + Name(moment) + " +" + std::to_string(jitterMs) + " ms");
        std::string comment = std::string(Name(fault)) + " " + Name(moment);
        std::string logBefore = n.ActivityLog();
        DoorRun run;
        run.Start(n.node);
        ASSERT_TRUE(AnswerYes(run, comment)) << run.received;
        size_t from = run.received.rfind(" saving new muralis");
        if (moment == Moment::kDuringDots) {
            while (DotsAfter(run.received, from) < 10 && run.WaitFor(".", 5000, run.received.size())) {
            }
        } else if (moment == Moment::kAfterDots) {
            ASSERT_TRUE(run.WaitFor(std::string(38, '.'), 20000, from)) << run.received.substr(from);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(jitterMs));
        if (fault == Fault::kHangUp) run.line.ClosePeer();
        else kill(run.pid, fault == Fault::kTerm ? SIGTERM : SIGHUP);
        ChildResult r = run.Finish();
        ASSERT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.exitCode, 0);
        std::vector<std::string> wall = SplitCrLf(n.node.ReadDoorFile("muralis.txt"));
        ASSERT_EQ(wall.size(), 19u);
        EXPECT_EQ(wall[18], comment);
        ExpectConsistent(n);
        std::string logAdded = n.ActivityLog().substr(logBefore.size());
        size_t lost = 0;
        for (size_t at = logAdded.find("Carrier lost."); at != std::string::npos; at = logAdded.find("Carrier lost.", at + 1))
            ++lost;
        EXPECT_EQ(lost, fault == Fault::kTerm ? 0u : 1u) << logAdded;
        EXPECT_EQ(logAdded.find("not saved"), std::string::npos) << logAdded;
    }
    ExpectNextCallerSaves(n, "the next caller");
}


// Another node waits ahead of this one for the wall (it holds the first
// place of the queue in the wall's lock file, the counter past it), so the
// door waits in the queue after its dots. A hang-up, SIGTERM or SIGHUP
// there still ends the door within a second: the comment is not saved, the
// activity log says so, and the wall is as it was.
TEST_P(SaveUnderFault, AnEndWhileWaitingInTheQueueTakesEffectWithinASecond) {
    Fault fault = GetParam();
    SaveNode n;
    const std::string wallBefore = n.node.ReadDoorFile("muralis.txt");
    int ahead = open((n.node.doorDir + "/muralis.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(ahead, 0);
    const char counter[8] = {1};  // the next ticket is 1: ticket 0 is ours
    ASSERT_EQ(pwrite(ahead, counter, sizeof counter, 8), 8);
    struct flock place = {};
    place.l_type = F_WRLCK;
    place.l_whence = SEEK_SET;
    place.l_start = 16;
    place.l_len = 1;
    ASSERT_EQ(fcntl(ahead, F_OFD_SETLK, &place), 0);
    std::string logBefore = n.ActivityLog();
    DoorRun run;
    run.Start(n.node);
    ASSERT_TRUE(AnswerYes(run, "queued")) << run.received;
    size_t from = run.received.rfind(" saving new muralis");
    ASSERT_TRUE(run.WaitFor(std::string(38, '.'), 20000, from)) << run.received.substr(from);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto sent = Clock::now();
    if (fault == Fault::kHangUp) run.line.ClosePeer();
    else kill(run.pid, fault == Fault::kTerm ? SIGTERM : SIGHUP);
    ChildResult r = run.Finish(10000);
    double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    close(ahead);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(n.node.ReadDoorFile("muralis.txt"), wallBefore);
    EXPECT_EQ(n.node.ReadDoorFile("MURALIS.LOG").find("queued"), std::string::npos);
    std::string logAdded = n.ActivityLog().substr(logBefore.size());
    EXPECT_TRUE(std::regex_search(logAdded, std::regex("Comment not saved: [^\r]*muralis\\.lck: locked by another node")))
        << logAdded;
    ExpectNextCallerSaves(n, "after the queue");
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveUnderFault, ::testing::Values(Fault::kHangUp, Fault::kTerm, Fault::kHangUpSignal),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Fault::kHangUp: return std::string("HangUp");
                                 case Fault::kTerm: return std::string("Sigterm");
                                 default: return std::string("Sighup");
                             }
                         });

// Killed outright right after the save answer, while the dots run: nothing
// has been written yet, so the files are as they were and still agree.
TEST(SaveKilled, RightAfterTheAnswerLeavesTheFilesAsTheyWere) {
    SaveNode n;
    ExpectNextCallerSaves(n, "before the kill");
    std::string wallBefore = n.node.ReadDoorFile("muralis.txt");
    std::string logBefore = n.node.ReadDoorFile("MURALIS.LOG");
    std::mt19937 rng(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    for (int delayMs : {0, static_cast<int>(rng() % 500), 500 + static_cast<int>(rng() % 1000)}) {
        SCOPED_TRACE(delayMs);
        DoorRun run;
        run.Start(n.node);
        ASSERT_TRUE(AnswerYes(run, "killed")) << run.received;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(run.pid, SIGKILL);
        ChildResult r = run.Finish();
        EXPECT_EQ(r.signal, SIGKILL);
        EXPECT_EQ(n.node.ReadDoorFile("muralis.txt"), wallBefore);
        EXPECT_EQ(n.node.ReadDoorFile("MURALIS.LOG"), logBefore);
        ExpectConsistent(n);
    }
    ExpectNextCallerSaves(n, "after the kill");
}

// A comment that cannot be saved: the caller is told, the activity log says
// which file and why, and no temporary file is left.
void ExpectRefused(DoorRun& run, SaveNode& n, const std::string& reason) {
    size_t mark = run.received.size();
    ASSERT_TRUE(run.WaitFor("Sorry, your comment could not be saved.", 20000, mark)) << run.received.substr(mark);
    ASSERT_TRUE(run.WaitFor("Add a line?", 20000, mark));
    run.Type("N");
    ChildResult r = run.Finish();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(std::regex_search(n.ActivityLog(), std::regex("Comment not saved: [^\r]*" + reason)))
        << n.ActivityLog();
    EXPECT_EQ(TempFilesIn(n.node.doorDir), std::vector<std::string>{});
}

// As ExpectRefused, and MURALIS.LOG does not claim the comment.
void ExpectNotSaved(DoorRun& run, SaveNode& n, const std::string& logBefore, const std::string& reason) {
    ExpectRefused(run, n, reason);
    EXPECT_EQ(n.node.ReadDoorFile("MURALIS.LOG"), logBefore);
}

std::string NineteenLines(const std::string& prefix) {
    std::string wall;
    for (int i = 1; i <= 19; ++i) wall += prefix + std::to_string(i) + "\r\n";
    return wall;
}

// The wall there but unreadable for the door's user (mode 000, the door not
// root): it is shown empty, never replaced, the activity log says so as the
// door starts and again at the refused save. The door runs as a throwaway
// user (a uid no account has), which owns the door and node directories.
TEST(SaveRefused, AWallTheDoorCannotReadKeepsItsLines) {
    const std::string setpriv = PathExists("/usr/bin/setpriv") ? "/usr/bin/setpriv" : "/bin/setpriv";
    const std::string uid = "54321";
    const std::vector<std::string> asUser = {setpriv, "--reuid=" + uid, "--regid=" + uid, "--clear-groups"};
    SaveNode n;
    std::string wall = NineteenLines("kept comment ");
    n.node.WriteDoorFile("muralis.txt", wall);
    std::string logBefore = "Muralis - Logfile\r\nan old entry\r\n";
    n.node.WriteDoorFile("MURALIS.LOG", logBefore);
    for (const auto& e : std::filesystem::recursive_directory_iterator(n.node.root.path))
        ASSERT_EQ(lchown(e.path().c_str(), 54321, 54321), 0) << e.path();
    ASSERT_EQ(lchown(n.node.root.path.c_str(), 54321, 54321), 0);
    const std::string wallPath = n.node.doorDir + "/muralis.txt";
    ASSERT_EQ(chmod(wallPath.c_str(), 0), 0);
    std::vector<std::string> probe = asUser;
    probe.insert(probe.end(), {"/bin/sh", "-c", "test -x \"$0\" && ! test -r \"$1\"", MURALIS_BINARY, wallPath});
    ChildResult can = RunChild(probe, ChildOptions{});
    if (!can.exited || can.exitCode != 0)
        GTEST_SKIP() << "this system does not let the test run the door as another user (setpriv --reuid) "
                        "unable to read the wall";

    DoorRun run;
    ChildOptions options;
    options.directory = n.node.nodeDir;
    options.env["TOLK_CONSOLE"] = "none";
    options.env["TOLK_COM1"] = "fd:" + std::to_string(run.line.door);
    options.unsetEnv = {"RA", "PROBOARD", "TASK"};
    options.keepFds = {run.line.door};
    std::vector<std::string> door = asUser;
    door.push_back(n.node.doorDir + "/muralis");
    run.pid = StartChild(door, options);
    close(run.line.door);
    run.line.door = -1;
    ASSERT_TRUE(AnswerYes(run, "over an unreadable wall")) << run.received;
    EXPECT_EQ(run.received.find("kept comment"), std::string::npos);
    ExpectNotSaved(run, n, logBefore, "muralis\\.txt: access denied");
    EXPECT_TRUE(std::regex_search(n.ActivityLog(),
                                  std::regex("Wall cannot be read, no comment can be saved: [^\r]*muralis\\.txt: access denied")))
        << n.ActivityLog();
    EXPECT_EQ(n.node.ReadDoorFile("muralis.txt"), wall);
    struct stat st;
    ASSERT_EQ(stat(wallPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);
}

// MURALIS.LOG that is no file: an endless device, a pipe, a directory. Only
// the log cannot take the entry, and the comment is not saved: the wall and
// the exports stay as they were, and the activity log says why, at the
// start and at the save. On /dev/null the log is discarded, as the sysop
// chose, and the comment is saved.
TEST(SaveRefused, ALogThatIsNoFileRefusesTheSave) {
    for (const char* kind : {"/dev/zero", "fifo", "directory", "/dev/null"}) {
        SCOPED_TRACE(kind);
        SaveNode n;
        std::string wall = NineteenLines("old line ");
        n.node.WriteDoorFile("muralis.txt", wall);
        std::string log = n.node.doorDir + "/MURALIS.LOG";
        const std::string k = kind;
        int made = k == "fifo" ? mkfifo(log.c_str(), 0644)
                   : k == "directory" ? mkdir(log.c_str(), 0755)
                                      : symlink(kind, log.c_str());
        ASSERT_EQ(made, 0);
        DoorRun run;
        run.Start(n.node);
        ASSERT_TRUE(AnswerYes(run, "a line without its log entry")) << run.received;
        if (k == "/dev/null") {
            size_t mark = run.received.size();
            ASSERT_TRUE(run.WaitFor("Add a line?", 20000, mark)) << run.received.substr(mark);
            run.Type("N");
            ChildResult r = run.Finish();
            EXPECT_TRUE(r.exited);
            EXPECT_NE(n.ActivityLog().find("MURALIS.LOG is the null device: log discarded"), std::string::npos)
                << n.ActivityLog();
            std::vector<std::string> lines = SplitCrLf(n.node.ReadDoorFile("muralis.txt"));
            ASSERT_EQ(lines.size(), 19u);
            EXPECT_EQ(lines[18], "a line without its log entry");
            continue;
        }
        const char* why = k == "directory" ? "is a directory" : "not a regular file";
        ExpectRefused(run, n, std::string("MURALIS\\.LOG: ") + why);
        EXPECT_NE(n.ActivityLog().find(std::string("Wall log is no file, no comment can be saved: ") + log + ": " + why),
                  std::string::npos)
            << n.ActivityLog();
        EXPECT_EQ(n.node.ReadDoorFile("muralis.txt"), wall);
        EXPECT_FALSE(PathExists(n.exports + "/wall.asc"));
        EXPECT_FALSE(PathExists(n.exports + "/wall.ans"));
    }
}

TEST(SaveRefused, TheWallFileIsADirectory) {
    SaveNode n;
    mkdir((n.node.doorDir + "/muralis.txt").c_str(), 0755);
    std::string logBefore = "Muralis - Logfile\r\nan old entry\r\n";
    n.node.WriteDoorFile("MURALIS.LOG", logBefore);
    DoorRun run;
    run.Start(n.node);
    ASSERT_TRUE(AnswerYes(run, "into a directory")) << run.received;
    ExpectNotSaved(run, n, logBefore, "muralis\\.txt: is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(n.node.doorDir + "/muralis.txt"));
}

// The door directory mounted read-only (in a user and mount namespace of
// the test's own, where the system allows one).
TEST(SaveRefused, AReadOnlyDoorDirectory) {
    SaveNode n;
    ChildOptions probe;
    probe.env["D"] = n.node.doorDir;
    const std::string unshare = PathExists("/usr/bin/unshare") ? "/usr/bin/unshare" : "/bin/unshare";
    ChildResult can = RunChild({unshare, "-rm", "sh", "-c", "mount --bind \"$D\" \"$D\" && mount -o remount,bind,ro \"$D\""},
                               probe);
    if (!can.exited || can.exitCode != 0)
        GTEST_SKIP() << "this system does not let the test mount the door directory read-only (unshare -rm)";
    std::string logBefore = "Muralis - Logfile\r\nan old entry\r\n";
    n.node.WriteDoorFile("MURALIS.LOG", logBefore);
    std::string wall;
    for (int i = 0; i < 19; ++i) wall += "old line " + std::to_string(i) + "\r\n";
    n.node.WriteDoorFile("muralis.txt", wall);

    DoorRun run;
    ChildOptions options;
    options.directory = n.node.nodeDir;
    options.env["TOLK_CONSOLE"] = "none";
    options.env["TOLK_COM1"] = "fd:" + std::to_string(run.line.door);
    options.env["D"] = n.node.doorDir;
    options.unsetEnv = {"RA", "PROBOARD", "TASK"};
    options.keepFds = {run.line.door};
    run.pid = StartChild({unshare, "-rm", "sh", "-c",
                          "mount --bind \"$D\" \"$D\" && mount -o remount,bind,ro \"$D\" && exec \"$D/muralis\""},
                         options);
    close(run.line.door);
    run.line.door = -1;
    ASSERT_TRUE(AnswerYes(run, "onto a read-only wall")) << run.received;
    ExpectNotSaved(run, n, logBefore, "Read-only file system");
    EXPECT_EQ(n.node.ReadDoorFile("muralis.txt"), wall);
}

// The board's SIGTERM to a running door: it ends in order, exit code 0,
// "within a second" (with room for a loaded machine).
void ExpectSigtermEndsTheDoor(DoorRun& run) {
    ASSERT_GT(run.pid, 0);
    auto sent = Clock::now();
    kill(run.pid, SIGTERM);
    ChildResult r = run.Finish(10000);
    double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_LT(seconds, 5.0);
}

// Not a file to read: the wall shows (empty or with what the file gives) at
// once, and SIGTERM ends the door within a second.
TEST(WallNotAFile, DevicesPipesAndHugeFilesShowAndEndOnSigterm) {
    for (const char* kind : {"device", "fifo", "huge"}) {
        SCOPED_TRACE(kind);
        SaveNode n;
        std::string wall = n.node.doorDir + "/muralis.txt";
        if (std::string(kind) == "device") {
            ASSERT_EQ(symlink("/dev/zero", wall.c_str()), 0);
        } else if (std::string(kind) == "fifo") {
            ASSERT_EQ(mkfifo(wall.c_str(), 0644), 0);
        } else {
            int fd = open(wall.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, off_t(4) << 30), 0);   // 4 GiB without a line end, sparse
            close(fd);
        }
        DoorRun run;
        run.Start(n.node);
        ASSERT_TRUE(run.WaitFor("Add a line?", 15000)) << run.received;
        ASSERT_NO_FATAL_FAILURE(ExpectSigtermEndsTheDoor(run));
    }
}

// A background picture that is no file to show: an endless device, a
// terminal (whose read would wait for someone to type), a pipe nobody
// writes to. The picture is left out as a missing one is: the wall shows,
// and SIGTERM ends the door within a second.
TEST(PictureNotAFile, DevicesAndPipesAreLeftOutAndSigtermEnds) {
    const std::optional<NonFile> kinds[] = {std::nullopt, NonFile::kTerminal, NonFile::kPipe};
    for (const std::optional<NonFile>& kind : kinds) {
        SCOPED_TRACE(kind ? NonFileName(*kind) : "device");
        SaveNode n;
        std::string picture = n.node.doorDir + "/board1.ANS";
        unlink(picture.c_str());
        QuietTerminal terminal;
        if (!kind) {
            ASSERT_EQ(symlink("/dev/zero", picture.c_str()), 0);
        } else {
            ASSERT_TRUE(PlaceNonFile(*kind, picture, terminal));
        }
        DoorRun run;
        run.Start(n.node);
        EXPECT_TRUE(run.WaitFor("Add a line?", 15000)) << run.received.size() << " bytes received";
        EXPECT_EQ(run.received.find(std::string(64, '\0')), std::string::npos);
        ASSERT_NO_FATAL_FAILURE(ExpectSigtermEndsTheDoor(run));
    }
}

// A file of 4 GiB of nothing (sparse, so it costs no disk) at `path`.
bool MakeHugeSparseFile(const std::string& path) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool made = ftruncate(fd, off_t(4) << 30) == 0;
    close(fd);
    return made;
}

// The door started on a picture far bigger than any screen (4 GiB, sparse).
class HugePicture : public ::testing::Test {
protected:
    SaveNode n;
    std::string picture = n.node.doorDir + "/board1.ANS";
    DoorRun run;
    void SetUp() override {
        ASSERT_TRUE(MakeHugeSparseFile(picture));
        run.Start(n.node);
    }
};

// The huge picture is shown as the file it is, but SIGTERM ends the door
// while it streams to a caller who takes everything at once.
TEST_F(HugePicture, SigtermEndsAHugePictureWhileItStreams) {
    run.WaitFor(std::string(4096, '\0'), 15000);
    ASSERT_NE(run.received.find(std::string(4096, '\0')), std::string::npos) << run.received.size();
    ExpectSigtermEndsTheDoor(run);
}

// The same picture shown to a caller who takes it all: its first megabyte
// goes out, the wall follows, and the activity log says the picture was
// cut, so the call does not stream gigabytes of nothing.
TEST_F(HugePicture, AHugePictureIsCutAtAMegabyte) {
    ASSERT_TRUE(run.WaitFor("Add a line?", 30000)) << run.received.size();
    size_t nuls = 0;
    for (char c : run.received) nuls += c == '\0';
    EXPECT_EQ(nuls, size_t{1} << 20);
    EXPECT_NE(n.ActivityLog().find("Display file " + picture + " cut at 1048576 bytes"), std::string::npos)
        << n.ActivityLog();
    ExpectSigtermEndsTheDoor(run);
}

// Two door directories whose walls are links to one file: each sees the
// other's comments, the links stay links, and the one lock is beside the
// shared file.
TEST(SharedWall, ALinkedWallIsFollowedByBothDoors) {
    SaveNode a(false), b(false);
    TempDir shared;
    ASSERT_EQ(symlink((shared.path + "/wall.txt").c_str(), (a.node.doorDir + "/muralis.txt").c_str()), 0);
    ASSERT_EQ(symlink((shared.path + "/wall.txt").c_str(), (b.node.doorDir + "/muralis.txt").c_str()), 0);
    auto save = [](SaveNode& n, const std::string& comment, const std::string& mustShow) {
        DoorRun run;
        run.Start(n.node);
        ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
        if (!mustShow.empty()) {
            EXPECT_NE(run.received.find(mustShow), std::string::npos) << run.received;
        }
        ASSERT_TRUE(AnswerYes(run, comment)) << run.received;
        size_t mark = run.received.size();
        ASSERT_TRUE(run.WaitFor("Add a line?", 20000, mark));
        EXPECT_NE(run.received.find(comment, mark), std::string::npos);
        run.Type("N");
        ChildResult r = run.Finish();
        EXPECT_TRUE(r.exited && r.exitCode == 0);
    };
    save(a, "from door A", "");
    save(b, "from door B", "from door A");
    save(a, "again from A", "from door B");
    for (const SaveNode* n : {&a, &b}) {
        struct stat st;
        ASSERT_EQ(lstat((n->node.doorDir + "/muralis.txt").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    std::vector<std::string> wall = SplitCrLf(ReadFileBytes(shared.path + "/wall.txt"));
    ASSERT_EQ(wall.size(), 19u);
    EXPECT_EQ(std::vector<std::string>(wall.end() - 3, wall.end()),
              (std::vector<std::string>{"from door A", "from door B", "again from A"}));
    EXPECT_TRUE(PathExists(shared.path + "/wall.lck"));
    EXPECT_EQ(TempFilesIn(shared.path), std::vector<std::string>{});
}

// Without export paths the caller still sees the save run, dot by dot.
TEST(SaveProgress, TheDotsShowWithoutExportPaths) {
    SaveNode n(false);
    DoorRun run;
    run.Start(n.node);
    ASSERT_TRUE(AnswerYes(run, "no exports")) << run.received;
    size_t from = run.received.rfind(" saving new muralis");
    ASSERT_TRUE(run.WaitFor(" saving new muralis" + std::string(38, '.'), 20000, from)) << run.received.substr(from);
    ASSERT_TRUE(run.WaitFor("Add a line?", 20000, from));
    run.Type("N");
    EXPECT_TRUE(run.Finish().exited);
    EXPECT_EQ(SplitCrLf(n.node.ReadDoorFile("muralis.txt")).back(), "no exports");
    EXPECT_EQ(TempFilesIn(n.exports), std::vector<std::string>{});
    EXPECT_FALSE(PathExists(n.exports + "/wall.asc"));
}

}  // namespace
