// LIMITS.RA that is not a plain file: a device standing in for it ends the
// scan like an empty file instead of being read without end.
#include <unistd.h>

#include "sysop/node_files.h"
#include "tests/boards/ra_fixture.h"

namespace {

class ReviewLimitsScan : public BoardFilesTest {};

TEST_F(ReviewLimitsScan, EndlessDeviceAsLimitsIsAnEmptyFile) {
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
    EXPECT_EQ(door.exitInfo.timeLeft(), 1);        // no record applies
    EXPECT_EQ(door.exitInfo.downloadLimit(), 0);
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
