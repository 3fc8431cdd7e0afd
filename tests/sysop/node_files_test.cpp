// The node's UserDoes file, PageStat.RA and the paging hours, LIMITS.RA (a
// device in its place included), the activity log in both styles, and the
// date and flag texts.
#include <sys/stat.h>
#include <unistd.h>


#include "platform/clock.h"
#include "sysop/node_files.h"
#include "tests/boards/ra_fixture.h"
#include "tests/support/garbage.h"
#include "tests/support/local_time.h"
#include "tests/support/non_file.h"

namespace {

// Tests here swap the clock for a virtual one, and that setting outlives the test object. Teardown
// therefore puts the real clock back before the base clean-up, so a frozen time cannot leak into
// the next test.
class NodeFiles : public BoardSystemDirTest {
protected:
    void TearDown() override {
        UseRealClock();
        BoardFilesTest::TearDown();
    }
};

// --- UserDoes

TEST_F(NodeFiles, UserDoesOnlyOnMultiLineBoardsButAlwaysRemoved) {
    door.nodeNumber = 3;
    std::string file = sys + "UserDoes.3";
    Put(file, "left over\r\n");
    // With multiLine off, writing must not even truncate the file, which the surviving "left over"
    // text proves. Removal ignores the flag, so a stale file still goes away.
    door.boardConfig.multiLine() = false;
    WriteUserDoes("Using a door");
    EXPECT_EQ(ReadFileBytes(file), "left over\r\n");
    RemoveUserDoes();
    EXPECT_FALSE(PathExists(file));

    door.boardConfig.multiLine() = true;
    WriteUserDoes("Using a door created with TOLK v3.00");
    EXPECT_EQ(ReadFileBytes(file), "Using a door created with TOLK v3.00\r\n");
    // The line before was 36 characters, so an exact match on 70 plus CR LF also shows that the
    // old content is replaced and not appended to.
    WriteUserDoes(Str(std::string(100, 'x').c_str()));    // cut to 70, file truncated
    EXPECT_EQ(ReadFileBytes(file), std::string(70, 'x') + "\r\n");
    RemoveUserDoes();
    EXPECT_FALSE(PathExists(file));
    RemoveUserDoes();   // no file: no error
}

TEST_F(NodeFiles, UserDoesGoesToTheSemaphoreDirectory) {
    std::string sem = Dir("sem");
    door.boardConfig.multiLine() = true;
    door.nodeNumber = 12;
    // The configured path is tried with and without its trailing slash. Both forms must lead to
    // the same file inside the directory, not to a file beside it whose name starts with "sem".
    for (std::string stored : {sem, sem.substr(0, sem.size() - 1)}) {
        door.boardConfig.semaphorePath() = Str(stored.c_str());
        WriteUserDoes("In the wall");
        EXPECT_EQ(ReadFileBytes(sem + "UserDoes.12"), "In the wall\r\n");
        EXPECT_FALSE(PathExists(sys + "UserDoes.12"));
        RemoveUserDoes();
        EXPECT_FALSE(PathExists(sem + "UserDoes.12"));
    }
    // A semaphore directory that does not exist: nothing written, no end.
    door.boardConfig.semaphorePath() = Str((tmp.path + "/missing").c_str());
    EXPECT_FALSE(RunDoorCode([] { WriteUserDoes("x"); RemoveUserDoes(); }).ended);
}

// --- Activity log

TEST_F(NodeFiles, LogLinesInBothStyles) {
    // A fixed clock lets the log lines be compared whole, time stamp included.
    UseVirtualClock(LocalMicros(2026, 12, 25, 14, 5, 33));
    door.boardConfig.logFileName() = Str((tmp.path + "/board.log").c_str());
    door.nodeNumber = 1;
    // Style 0 carries the date and the node, padded to two digits (7 becomes RA07). Style 1 has
    // the time alone, followed by two blanks.
    door.boardConfig.logStyle() = 0;
    AppendActivityLog("Carrier lost.");
    door.nodeNumber = 7;
    AppendActivityLog("Second line.");
    door.boardConfig.logStyle() = 1;
    AppendActivityLog("Carrier lost.");
    // The name is upper-cased; the host finds the file whatever its case.
    std::string log = ReadFileBytes(tmp.path + "/board.log");
    if (log.empty()) log = ReadFileBytes(tmp.path + "/BOARD.LOG");
    EXPECT_EQ(log,
              "> 25-Dec 14:05:33 RA01 Carrier lost.\r\n"
              "> 25-Dec 14:05:33 RA07 Second line.\r\n"
              "> 14:05:33  Carrier lost.\r\n");
}

// The path is the board's as written: "*N" in either case is the node, the
// rest keeps its case (a log not made yet gets the name given) and names
// that are not ASCII still work; an existing log of another case is found.
TEST_F(NodeFiles, LogNameWithTheNodeNumberAndCreatedWhenMissing) {
    UseVirtualClock(LocalMicros(2026, 3, 5, 0, 0, 9));
    // The directory has to be there beforehand: a missing log file is created, but a line whose
    // directories are missing is lost, as LogLinesThatCannotBeWrittenAreLostSilently shows.
    mkdir(tmp.File("W\xC3\xA4nde").c_str(), 0755);
    WriteFileBytes(tmp.File("OLD.LOG"), "> old\r\n");
    // The node number goes into the file name unpadded but into the line with at least two digits:
    // node 4 gives node4.log and RA04, node 123 gives Node123.Log and RA123. The last case appends
    // to the existing OLD.LOG, so its old line must come first.
    const struct {
        std::string given;
        uint8_t node;
        std::string file;
        std::string content;
    } cases[] = {
        {"/node*N.log", 4, "/node4.log", "> 05-Mar 00:00:09 RA04 Hello\r\n"},
        {"/Node*n.Log", 123, "/Node123.Log", "> 05-Mar 00:00:09 RA123 Hello\r\n"},
        {"/W\xC3\xA4nde/\xC3\xA4*N.log", 2, "/W\xC3\xA4nde/\xC3\xA4" "2.log", "> 05-Mar 00:00:09 RA02 Hello\r\n"},
        {"/old.log", 1, "/OLD.LOG", "> old\r\n> 05-Mar 00:00:09 RA01 Hello\r\n"},
    };
    for (const auto& c : cases) {
        door.boardConfig.logFileName() = Str((tmp.path + c.given).c_str());
        door.nodeNumber = c.node;
        door.boardConfig.logStyle() = 0;
        AppendActivityLog("Hello");
        EXPECT_EQ(ReadFileBytes(tmp.path + c.file), c.content) << c.given;
    }
    // On a case-sensitive file system this catches a name that was upper-cased before the file was
    // created.
    EXPECT_FALSE(PathExists(tmp.File("NODE4.LOG")));
}

TEST_F(NodeFiles, LogLinesThatCannotBeWrittenAreLostSilently) {
    // Among the targets are a path whose directories do not exist and a path that is itself a
    // directory. Neither failure may end the door, since losing a log line matters less than
    // losing the call.
    for (std::string name : {tmp.path + "/missing/dir/RA.LOG", std::string(""), tmp.path}) {
        door.boardConfig.logFileName() = Str(name.c_str());
        EXPECT_FALSE(RunDoorCode([] { AppendActivityLog("lost"); }).ended) << name;
    }
    EXPECT_EQ(Screen(), "");
}

// Kept at namespace scope because Writer is a plain function with no object of its own through
// which to hand the text to the test.
std::string lastWriterLine;
void Writer(const Str& text) { lastWriterLine = text.str(); }

TEST_F(NodeFiles, AnInstalledLogWriterTakesEveryLine) {
    door.boardConfig.logFileName() = Str((tmp.path + "/RA.LOG").c_str());
    // An installed writer replaces the file altogether: it receives the bare text, without time or
    // node prefix, and no log is created.
    door.boardLogWriter = Writer;
    AppendActivityLog("To the other board");
    EXPECT_EQ(lastWriterLine, "To the other board");
    EXPECT_FALSE(PathExists(tmp.path + "/RA.LOG"));
}

TEST_F(NodeFiles, LongLogTextsAreCutNotOverrun) {
    door.boardConfig.logFileName() = Str((tmp.path + "/RA.LOG").c_str());
    // The prefix counts towards the 255 characters. In style 0 the prefix "> 25-Dec 14:05:33 RA01
    // " takes 23, which would leave room for 232 of the 255 letters; CR LF is added after the cut.
    AppendActivityLog(Str(std::string(255, 'y').c_str()));
    std::string log = ReadFileBytes(tmp.File("RA.LOG"));
    // This has to stop the test, because on a shorter log the subtraction in the substr below
    // would wrap around and throw.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.size(), 255u + 2);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

// --- PageStat.RA and paging hours

TEST_F(NodeFiles, PageStatusModes) {
    struct Case { const char* text; uint8_t mode; };
    // The first line must be one whole number; leading blanks and a plus sign are accepted. The
    // value is then narrowed to a byte, so 258 becomes 2 (258 - 256) and -1 becomes 255. Text that
    // is no number, a blank first line, two numbers or a number too large gives 1.
    for (Case c : {Case{"2\r\n", 2}, Case{"3", 3}, Case{"1\r\n", 1}, Case{"  3\r\n", 3}, Case{"+2\r\n", 2},
                   Case{"x\r\n", 1}, Case{"", 1}, Case{"\r\n2\r\n", 1}, Case{"258\r\n", 2}, Case{"-1\r\n", 255},
                   Case{"99999999999\r\n", 1}, Case{"\x1A" "3\r\n", 1}, Case{"0\r\n", 0},
                   Case{"\xFF\x00\x80garbage\r\n", 1}, Case{"2 3\r\n", 1}}) {
        Put(sys + "PageStat.RA", c.text);
        EXPECT_EQ(ReadPageStatus(), c.mode) << c.text;
        EXPECT_EQ(ReadFileBytes(sys + "PageStat.RA"), c.text);
    }
    // A missing file and a directory in its place both read as mode 1. The directory must be gone
    // again before the loop below puts other things at the same path.
    std::remove((sys + "PageStat.RA").c_str());
    EXPECT_EQ(ReadPageStatus(), 1);
    mkdir((sys + "PageStat.RA").c_str(), 0755);
    EXPECT_EQ(ReadPageStatus(), 1);
    rmdir((sys + "PageStat.RA").c_str());
    // A terminal or a pipe in its place is no file either (and is never
    // waited on).
    for (NonFile kind : kNonFiles) {
        QuietTerminal terminal;
        ASSERT_TRUE(PlaceNonFile(kind, sys + "PageStat.RA", terminal)) << NonFileName(kind);
        // Should the read block, SIGALRM ends the test program after 20 seconds instead of hanging
        // the run. The alarm(0) afterwards cancels it, so it cannot strike a later test.
        alarm(20);
        EXPECT_EQ(ReadPageStatus(), 1) << NonFileName(kind);
        alarm(0);
        std::remove((sys + "PageStat.RA").c_str());
    }
}

TEST_F(NodeFiles, WritingPageStatus) {
    for (uint8_t mode : {1, 2, 3}) {
        WritePageStatus(mode);
        EXPECT_EQ(ReadFileBytes(sys + "PageStat.RA"), std::to_string(mode) + "\r\n");
        EXPECT_EQ(ReadPageStatus(), mode);
    }
    door.boardSystemDir = Str((tmp.path + "/missing/").c_str());
    // Unlike an unwritable log or UserDoes file, a page status that cannot be written ends the
    // door code and reports an error number.
    Outcome o = RunDoorCode([] { WritePageStatus(2); });
    EXPECT_TRUE(o.ended);
    EXPECT_GT(o.errorNumber, 0);
}

TEST_F(NodeFiles, PagingHours) {
    struct Case { const char* start; const char* end; int hour, minute; bool allowed; };
    // Both ends are exclusive: 08:00 and 22:00 are refused, 08:01 and 21:59 allowed. A start later
    // than the end spans midnight, so 22:00-06:00 allows 23:30 and 05:59 but not noon. Equal times
    // shut out just that one minute.
    const Case cases[] = {
        {"08:00", "22:00", 8, 0, false},  {"08:00", "22:00", 22, 0, false}, {"08:00", "22:00", 8, 1, true},
        {"08:00", "22:00", 21, 59, true}, {"08:00", "22:00", 3, 0, false},  {"22:00", "06:00", 23, 30, true},
        {"22:00", "06:00", 5, 59, true},  {"22:00", "06:00", 12, 0, false}, {"22:00", "06:00", 22, 0, false},
        {"22:00", "06:00", 6, 0, false},  {"10:00", "10:00", 10, 0, false}, {"10:00", "10:00", 10, 1, true},
        {"10:00", "10:00", 9, 59, true},  {"", "", 12, 0, true},
    };
    for (const Case& c : cases) {
        // The same hours go into all seven days so that the weekday of the test date plays no
        // part.
        for (int day = 0; day < 7; ++day) {
            door.boardConfig.pageStart()[day] = c.start;
            door.boardConfig.pageEnd()[day] = c.end;
        }
        // The 30 seconds show that the comparison works on whole minutes: at 08:00:30 the start
        // minute still counts as closed.
        UseVirtualClock(LocalMicros(2026, 12, 25, c.hour, c.minute, 30));
        EXPECT_EQ(PagingAllowed(), c.allowed) << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
    }
}

TEST_F(NodeFiles, PagingHoursOfTodaysWeekday) {
    // Open only on Friday (weekday 5): 25 Dec 2026 is a Friday.
    for (int day = 0; day < 7; ++day) {
        // As both ends are exclusive, no minute lies between 00:00 and 00:01, which makes these
        // days closed throughout.
        door.boardConfig.pageStart()[day] = "00:00";
        door.boardConfig.pageEnd()[day] = "00:01";
    }
    door.boardConfig.pageStart()[5] = "08:00";
    door.boardConfig.pageEnd()[5] = "22:00";
    UseVirtualClock(LocalMicros(2026, 12, 25, 12, 0, 0));
    EXPECT_TRUE(PagingAllowed());
    UseVirtualClock(LocalMicros(2026, 12, 26, 12, 0, 0));   // Saturday
    EXPECT_FALSE(PagingAllowed());
    UseVirtualClock(LocalMicros(2026, 12, 27, 12, 0, 0));   // Sunday, index 0
    // Sunday was closed by the loop above, so opening index 0 alone shows that the week starts
    // there.
    door.boardConfig.pageStart()[0] = "11:00";
    door.boardConfig.pageEnd()[0] = "13:00";
    EXPECT_TRUE(PagingAllowed());
}

TEST_F(NodeFiles, PageStatusOverridesTheHours) {
    for (int day = 0; day < 7; ++day) {
        door.boardConfig.pageStart()[day] = "08:00";
        door.boardConfig.pageEnd()[day] = "22:00";
    }
    struct Case { const char* file; int hour; bool allowed; };
    // Mode 2 refuses even at noon and mode 3 allows even at 3:00. Modes 1, 0 and 4, and a missing
    // file, leave the decision to the hours.
    for (Case c : {Case{"2\r\n", 12, false}, Case{"3\r\n", 3, true}, Case{"1\r\n", 12, true}, Case{"1\r\n", 3, false},
                   Case{nullptr, 12, true}, Case{nullptr, 3, false}, Case{"0\r\n", 3, false}, Case{"4\r\n", 12, true}}) {
        // The previous case's file has to go first, or the nullptr cases would still read it.
        std::remove((sys + "PageStat.RA").c_str());
        if (c.file) Put(sys + "PageStat.RA", c.file);
        UseVirtualClock(LocalMicros(2026, 12, 25, c.hour, 0, 0));
        EXPECT_EQ(PagingAllowed(), c.allowed) << (c.file ? c.file : "(none)") << " " << c.hour;
    }
}

// --- LIMITS.RA

std::vector<LimitsValues> ThreeLevels() {
    // The levels are out of order on purpose: taking the first or last fitting record instead of
    // the highest would give wrong results.
    std::vector<LimitsValues> r = {{100, 120, {}}, {10, 20, {}}, {50, 60, {}}};
    // Each limit encodes its record and its slot, for example 50 * 100 + 3 = 5003, so a wrong
    // record or a wrong column shows in the number. The largest, 10011, fits 16 bits.
    for (LimitsValues& v : r)
        for (int i = 0; i < 12; ++i) v.downloadLimits[i] = static_cast<uint16_t>(v.security * 100 + i);
    return r;
}

TEST_F(NodeFiles, LimitsPickTheHighestLevelNotAboveTheNewSecurity) {
    Put(sys + "LIMITS.RA", BuildLimitsFile(ThreeLevels()));
    struct Case { uint16_t security; int16_t used; uint16_t timeLeft; uint16_t limitBase; };
    // Time left is the record's minutes minus those used, but at least 1. Security 60 picks level
    // 50 with 60 minutes: 30 used leaves 30, while 60 or 70 used leaves 1. A negative count adds
    // time, so -5 gives 65.
    for (Case c : {Case{60, 30, 30, 5000}, Case{60, 70, 1, 5000}, Case{60, 60, 1, 5000}, Case{60, -5, 65, 5000},
                   Case{50, 0, 60, 5000}, Case{49, 0, 20, 1000}, Case{65535, 100, 20, 10000},
                   Case{100, 0, 120, 10000}}) {
        door.exitInfo.minutesUsedToday() = c.used;
        // Speed 0 selects the last of the twelve limits, hence the + 11 in the check below.
        door.exitInfo.baud() = 0;
        ApplyLimits(c.security);
        // The caller gets the security asked for, not the level of the record that matched.
        EXPECT_EQ(door.exitInfo.security(), c.security);
        EXPECT_EQ(door.exitInfo.timeLeft(), c.timeLeft) << c.security << " used " << c.used;
        EXPECT_EQ(door.exitInfo.downloadLimit(), c.limitBase + 11) << c.security;
    }
}

TEST_F(NodeFiles, DownloadLimitBySpeed) {
    Put(sys + "LIMITS.RA", BuildLimitsFile(ThreeLevels()));
    struct Case { uint16_t baud; int field; };
    // Speeds are matched exactly, not by range: 9600 takes slot 5, giving 10005, while unlisted
    // speeds such as 110 or 57600 share slot 10 with 38400.
    for (Case c : {Case{0, 11}, Case{300, 0}, Case{1200, 1}, Case{2400, 2}, Case{4800, 3}, Case{7200, 4},
                   Case{9600, 5}, Case{12000, 6}, Case{14400, 7}, Case{16800, 8}, Case{19200, 9}, Case{38400, 10},
                   Case{28800, 10}, Case{57600, 10}, Case{110, 10}, Case{65535, 10}}) {
        door.exitInfo.baud() = c.baud;
        ApplyLimits(100);
        EXPECT_EQ(door.exitInfo.downloadLimit(), 10000 + c.field) << c.baud;
    }
}

TEST_F(NodeFiles, LimitsWithoutAFittingRecordOrWithoutAFile) {
    Put(sys + "LIMITS.RA", BuildLimitsFile(ThreeLevels()));
    door.exitInfo.minutesUsedToday() = 0;
    // Level 5 lies below the lowest record, 10. The file exists but nothing fits, so the caller
    // drops to one minute and no download limit.
    ApplyLimits(5);
    EXPECT_EQ(door.exitInfo.timeLeft(), 1);
    EXPECT_EQ(door.exitInfo.downloadLimit(), 0);
    EXPECT_EQ(door.exitInfo.security(), 5);

    std::remove((sys + "LIMITS.RA").c_str());
    door.exitInfo.timeLeft() = 33;
    door.exitInfo.downloadLimit() = 44;
    // Without a file, by contrast, just the security changes; time and download limit keep the
    // values set above.
    ApplyLimits(77);
    EXPECT_EQ(door.exitInfo.timeLeft(), 33);
    EXPECT_EQ(door.exitInfo.downloadLimit(), 44);
    EXPECT_EQ(door.exitInfo.security(), 77);
}

TEST_F(NodeFiles, TheNodeDirectoryLimitsComeFirst) {
    Put(sys + "LIMITS.RA", BuildLimitsFile({{0, 10, {}}, {1, 10, {}}}));
    // Both files hold a level 1 record, so 99 instead of 10 shows which file was used.
    Put(door.startDir.str() + "LIMITS.RA", BuildLimitsFile({{1, 99, {}}}));
    ApplyLimits(5);
    EXPECT_EQ(door.exitInfo.timeLeft(), 99);
}

TEST_F(NodeFiles, ARecordForLevelZeroAppliesAtLevelZero) {
    Put(sys + "LIMITS.RA", BuildLimitsFile({{0, 15, {}}, {20, 40, {}}}));
    door.exitInfo.minutesUsedToday() = 0;
    // Level 0 is a real match here and must not be taken for "nothing found", which would leave 1
    // minute instead of 15.
    ApplyLimits(0);
    EXPECT_EQ(door.exitInfo.timeLeft(), 15);
    ApplyLimits(19);
    EXPECT_EQ(door.exitInfo.timeLeft(), 15);
}

TEST_F(NodeFiles, BadLimitsFilesAreReadSafelyAndLeftAlone) {
    // Records are 80 bytes long, so this makes 40 whole records of noise and a partial one of 33
    // bytes.
    const std::string garbage = Garbage(80 * 40 + 33, 7);
    std::string good = BuildLimitsFile(ThreeLevels());
    struct Shape { const char* name; std::string bytes; bool directory; uint16_t timeLeft; };
    // An empty or too short file still counts as a file without a fitting record and gives 1
    // minute, whereas a directory counts as no file and keeps the 9. A partial record after good
    // ones is ignored. The 0 for garbage means that no exact time is expected.
    for (const Shape& s : {Shape{"empty", "", false, 1}, Shape{"short record", good.substr(0, 79), false, 1},
                           Shape{"trailing part", good + "abc", false, 120}, Shape{"garbage", garbage, false, 0},
                           Shape{"directory", "", true, 9}}) {
        SCOPED_TRACE(s.name);
        std::string path = sys + "LIMITS.RA";
        // The earlier shape may have left a file or a directory, so both kinds of removal are
        // tried and their failures ignored.
        std::remove(path.c_str());
        rmdir(path.c_str());
        if (s.directory) mkdir(path.c_str(), 0755);
        else Put(path, s.bytes);
        door.exitInfo.timeLeft() = 9;
        door.exitInfo.minutesUsedToday() = 0;
        Outcome o = RunDoorCode([] { ApplyLimits(65535); });
        EXPECT_FALSE(o.ended);
        if (s.timeLeft) { EXPECT_EQ(door.exitInfo.timeLeft(), s.timeLeft); }
        EXPECT_GE(door.exitInfo.timeLeft(), 1);
        if (!s.directory) { EXPECT_EQ(ReadFileBytes(path), s.bytes); }
    }
}

// A device standing in for LIMITS.RA counts as no LIMITS.RA at all instead
// of being read without end (an alarm ends the test program should the scan
// never stop): the caller keeps his time and download limit, as without the
// file; a device in the node directory lets the system directory's file
// count. A quiet terminal and a pipe in its place are no file either.
TEST_F(NodeFiles, EndlessDeviceAsLimitsIsAMissingFile) {
    if (access("/dev/zero", R_OK) != 0) GTEST_SKIP() << "no /dev/zero";
    // Pointing the system directory at the start directory keeps the one in sys out of the search,
    // so the device is what both lookups meet.
    door.boardSystemDir = door.startDir;
    door.exitInfo.timeLeft() = 50;
    door.exitInfo.downloadLimit() = 500;
    ASSERT_EQ(0, symlink("/dev/zero", tmp.File("LIMITS.RA").c_str()));
    alarm(20);
    Outcome o = RunDoorCode([] { ApplyLimits(60); });
    alarm(0);
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(door.exitInfo.security(), 60);
    EXPECT_EQ(door.exitInfo.timeLeft(), 50);       // as without LIMITS.RA
    EXPECT_EQ(door.exitInfo.downloadLimit(), 500);
    for (NonFile kind : kNonFiles) {
        SCOPED_TRACE(NonFileName(kind));
        unlink(tmp.File("LIMITS.RA").c_str());
        QuietTerminal terminal;
        ASSERT_TRUE(PlaceNonFile(kind, tmp.File("LIMITS.RA"), terminal));
        alarm(20);
        // Level 70 differs from the 60 used before, so the security check proves that this call
        // ran to its end.
        o = RunDoorCode([] { ApplyLimits(70); });
        alarm(0);
        EXPECT_FALSE(o.ended);
        EXPECT_EQ(door.exitInfo.security(), 70);
        EXPECT_EQ(door.exitInfo.timeLeft(), 50);
        EXPECT_EQ(door.exitInfo.downloadLimit(), 500);
    }

    // The loop does not unlink its last entry, so the search has to pass over the start directory
    // before it reaches this file. Level 50 then fits 60, and 90 - 10 used minutes leave 80.
    door.boardSystemDir = sys.c_str();
    std::vector<LimitsValues> records(1);
    records[0].security = 50;
    records[0].dailyMinutes = 90;
    Put(sys + "LIMITS.RA", BuildLimitsFile(records));
    door.exitInfo.minutesUsedToday() = 10;
    alarm(20);
    o = RunDoorCode([] { ApplyLimits(60); });
    alarm(0);
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(door.exitInfo.timeLeft(), 80);
}

// A plain file longer than one read chunk is still read to its end.
TEST_F(NodeFiles, ManyLimitsRecordsAreAllSeen) {
    // 100 records of 80 bytes make 8000 bytes. Level 99 is the very last one, so a scan that
    // stopped early would settle for a lower level and give less than 1099 minutes.
    std::vector<LimitsValues> records(100);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].security = static_cast<uint16_t>(i);
        records[i].dailyMinutes = static_cast<uint16_t>(1000 + i);
    }
    Put(sys + "LIMITS.RA", BuildLimitsFile(records) + std::string(40, '\x7F'));
    EXPECT_FALSE(RunDoorCode([] { ApplyLimits(99); }).ended);
    EXPECT_EQ(door.exitInfo.timeLeft(), 1099);
}

// --- Formatters

TEST(FlagText, EightCharactersFlagOneFirst) {
    struct Case { uint8_t flags; const char* text; };
    // Bit 0 is the leftmost character: 0x05 has bits 0 and 2 set and gives "X-X-----", 0x5A has
    // bits 1, 3, 4 and 6.
    for (Case c : {Case{0x00, "--------"}, Case{0x05, "X-X-----"}, Case{0x80, "-------X"}, Case{0xFF, "XXXXXXXX"},
                   Case{0x01, "X-------"}, Case{0x5A, "-X-XX-X-"}})
        EXPECT_EQ(FlagText(c.flags).str(), c.text) << int(c.flags);
}

TEST(FormatDate, FormatsAndInvalidDates) {
    // These tests use no fixture, so the door's state is reset by hand before the caller's date
    // format is set.
    ResetToolkit();

    struct Case { const char* date; uint8_t format; uint8_t callerFormat; const char* text; };
    // Input is month-day-year. Format 0 defers to the caller's own format; unknown values, in
    // either place, fall back to the form with the month name, so 7 ignores the caller's 1. The
    // numeric forms and "Invalid" are padded to the nine characters of "25-Dec-94", which keeps
    // columns aligned.
    const Case cases[] = {
        {"12-25-94", 1, 0, "25-12-94 "},      {"12-25-94", 2, 0, "12-25-94 "},     {"12-25-94", 3, 0, "94-12-25 "},
        {"12-25-94", 4, 0, "25-Dec-94"},      {"12-25-94", 0, 0, "25-Dec-94"},     {"12-25-94", 0, 9, "25-Dec-94"},
        {"12-25-94", 0, 1, "25-12-94 "},      {"12-25-94", 0, 3, "94-12-25 "},     {"12-25-94", 7, 1, "25-Dec-94"},
        {"01-05-00", 4, 0, "05-Jan-00"},      {"06-30-99", 4, 0, "30-Jun-99"},     {"12-25-94 and more", 1, 0, "25-12-94 "},
        {"13-01-94", 1, 0, "Invalid  "},      {"00-01-94", 1, 0, "Invalid  "},     {"12-32-94", 1, 0, "Invalid  "},
        {"12-00-94", 1, 0, "Invalid  "},      {"ab-cd-ef", 4, 0, "Invalid  "},     {"", 4, 0, "Invalid  "},
        {"12-25", 4, 0, "25-Dec-"},           {"12-25--1", 1, 0, "Invalid  "},     {"\xFF\xFF-\xFF\xFF-\xFF\xFF", 4, 0, "Invalid  "},
    };
    for (const Case& c : cases) {
        door.exitInfo.dateFormat() = c.callerFormat;
        EXPECT_EQ(FormatDate(Str(c.date), c.format).str(), c.text) << c.date << " format " << int(c.format);
    }
}

TEST(FormatDate, EveryMonthName) {
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        // Eight characters of date and the terminating zero fill this exactly.
        char date[9];
        std::snprintf(date, sizeof date, "%02d-07-26", m);
        EXPECT_EQ(FormatDate(Str(date), 4).str(), std::string("07-") + names[m - 1] + "-26");
    }
}

}  // namespace
