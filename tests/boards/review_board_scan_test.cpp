// Record scans over board files that are not plain files: a device standing
// in for USERON.BBS must end the scan like an empty file, and the makeboard
// tool reads its numbers as a sysop writes them.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "boards/images.h"
#include "boards/ra_files.h"
#include "tests/boards/ra_fixture.h"

namespace {

class ReviewBoardScan : public BoardFilesTest {};

// An endless device as USERON.BBS: the caller is simply not found (an alarm
// ends the test program should the scan never stop).
TEST_F(ReviewBoardScan, EndlessDeviceAsUserOnEndsTheScan) {
    if (access("/dev/zero", R_OK) != 0) GTEST_SKIP() << "no /dev/zero";
    std::string sys = Dir("sys");
    door.boardSystemDir = sys.c_str();
    door.exitInfo.userName() = "Test Caller";
    ASSERT_EQ(0, symlink("/dev/zero", (sys + "USERON.BBS").c_str()));
    alarm(20);
    Outcome o = RunDoorCode([] { ReadDorInfo(); });
    alarm(0);
    EXPECT_FALSE(o.ended);
    EXPECT_FALSE(door.userOnFound);
    EXPECT_EQ(door.nodeNumber, 1);
}

// The same file as a plain file is still read to its end, torn last record
// aside, across the scan's read chunks.
TEST_F(ReviewBoardScan, PlainUserOnIsStillReadToItsEnd) {
    std::string sys = Dir("sys");
    door.boardSystemDir = sys.c_str();
    door.exitInfo.userName() = "Test Caller";
    std::vector<UserOnValues> records(150);
    for (size_t i = 0; i < records.size(); ++i) records[i].line = static_cast<uint8_t>(i + 1);
    records[70].name = "Test Caller";
    records[149].name = "Test Caller";
    Put(sys + "USERON.BBS", BuildUserOnFile(records) + std::string(100, 'x'));
    EXPECT_FALSE(RunDoorCode([] { ReadDorInfo(); }).ended);
    EXPECT_TRUE(door.userOnFound);
    EXPECT_EQ(door.userOnIndex, 149u);
    EXPECT_EQ(door.nodeNumber, 150);
}

int MakeBoard(const std::vector<std::string>& args) { return RunMakeBoard(args); }

// Numbers with a leading zero are decimal; "0x" still gives hexadecimal.
TEST_F(ReviewBoardScan, MakeboardNumbersWithLeadingZerosAreDecimal) {
    std::string node = tmp.File("node");
    ASSERT_EQ(0, MakeBoard({node, "--security", "010", "--time-left", "08", "--version", "0x01FF",
                            "--limits", "010:09", "--no-language"}));
    std::string exitInfo = ReadFileBytes(node + "/EXITINFO.BBS");
    ASSERT_EQ(exitInfo.size(), kExitInfoSize);
    ExitInfoRecord e{};
    std::copy(exitInfo.begin(), exitInfo.end(), e.raw);
    EXPECT_EQ(e.security(), 10);
    EXPECT_EQ(e.timeLeft(), 8);
    std::string config = ReadFileBytes(node + "/CONFIG.RA");
    ASSERT_EQ(config.size(), kConfigRaSize);
    ConfigRaRecord c{};
    std::copy(config.begin(), config.end(), c.raw);
    EXPECT_EQ(c.versionId(), 0x01FF);
    std::string limits = ReadFileBytes(node + "/LIMITS.RA");
    ASSERT_EQ(limits.size(), 80u);
    EXPECT_EQ(static_cast<uint8_t>(limits[0]), 10);
    EXPECT_EQ(static_cast<uint8_t>(limits[2]), 9);
}

// Chosen languages take the place of the built-in one, so a system directory
// too deep for the built-in one's file name does not stop the tool.
TEST_F(ReviewBoardScan, MakeboardWithChosenLanguagesIgnoresTheBuiltInFileName) {
    std::string node = tmp.File("node");
    std::string deep = tmp.File(std::string(70, 's'));
    EXPECT_EQ(0, MakeBoard({node, "--system-dir", deep, "--system-path", "S:\\", "--log", "S:\\RA.LOG",
                            "--language-ra", "English,ENGLISH.RAL"}));
    EXPECT_TRUE(PathExists(deep + "/LANGUAGE.RA"));
    // Without chosen languages the built-in one's name is still checked.
    EXPECT_EQ(2, MakeBoard({tmp.File("node2"), "--system-dir", deep, "--system-path", "S:\\", "--log",
                            "S:\\RA.LOG"}));
}

}  // namespace
