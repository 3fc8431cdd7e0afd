// LIMITS.RA that is not a plain file: a device standing in for it counts as
// no LIMITS.RA at all instead of being read without end.
#include <unistd.h>

#include "sysop/node_files.h"
#include "tests/boards/ra_fixture.h"
#include "tests/support/non_file.h"

namespace {

class ReviewLimitsScan : public BoardFilesTest {};

// The caller keeps his time and download limit, as without the file; a
// device in the node directory lets the system directory's file count. A
// quiet terminal and a pipe in its place are no file either.
TEST_F(ReviewLimitsScan, EndlessDeviceAsLimitsIsAMissingFile) {
    if (access("/dev/zero", R_OK) != 0) GTEST_SKIP() << "no /dev/zero";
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
        o = RunDoorCode([] { ApplyLimits(70); });
        alarm(0);
        EXPECT_FALSE(o.ended);
        EXPECT_EQ(door.exitInfo.security(), 70);
        EXPECT_EQ(door.exitInfo.timeLeft(), 50);
        EXPECT_EQ(door.exitInfo.downloadLimit(), 500);
    }

    std::string sys = Dir("sys");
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
TEST_F(ReviewLimitsScan, ManyRecordsAreAllSeen) {
    door.boardSystemDir = door.startDir;
    std::vector<LimitsValues> records(100);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].security = static_cast<uint16_t>(i);
        records[i].dailyMinutes = static_cast<uint16_t>(1000 + i);
    }
    Put(tmp.File("LIMITS.RA"), BuildLimitsFile(records) + std::string(40, '\x7F'));
    EXPECT_FALSE(RunDoorCode([] { ApplyLimits(99); }).ended);
    EXPECT_EQ(door.exitInfo.timeLeft(), 1099);
}

}  // namespace
