// The board-file maker as sysops and tests run it: how it reads numbers, and
// what it checks before it writes anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boards/images.h"
#include "tests/support/process.h"

namespace {

// Numbers with a leading zero are decimal; "0x" still gives hexadecimal.
TEST(Makeboard, NumbersWithLeadingZerosAreDecimal) {
    TempDir tmp;
    std::string node = tmp.File("node");
    ASSERT_EQ(0, RunMakeBoard({node, "--security", "010", "--time-left", "08", "--version", "0x01FF",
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
TEST(Makeboard, ChosenLanguagesIgnoreTheBuiltInFileName) {
    TempDir tmp;
    std::string node = tmp.File("node");
    std::string deep = tmp.File(std::string(70, 's'));
    EXPECT_EQ(0, RunMakeBoard({node, "--system-dir", deep, "--system-path", "S:\\", "--log", "S:\\RA.LOG",
                               "--language-ra", "English,ENGLISH.RAL"}));
    EXPECT_TRUE(PathExists(deep + "/LANGUAGE.RA"));
    // Without chosen languages the built-in one's name is still checked.
    EXPECT_EQ(2, RunMakeBoard({tmp.File("node2"), "--system-dir", deep, "--system-path", "S:\\", "--log",
                               "S:\\RA.LOG"}));
}

}  // namespace
