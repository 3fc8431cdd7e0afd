// The toolkit's start: where the door was started, kept in the session
// record however long its name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "session/session.h"
#include "session/startup.h"
#include "tests/support/process.h"

namespace {

TEST(StartDirectory, TooLongForTheRecordIsNeverCutIntoAnotherDirectory) {
    TempDir dir;
    // ".../nodeXXXX1" (81 characters) and its 80-character prefix, which
    // names another node's directory.
    std::string base = dir.path + "/";
    ASSERT_LT(base.size() + 2, 80u);
    std::string other = base + std::string(80 - base.size(), 'n');
    std::string mine = other + "1";
    std::filesystem::create_directory(other);
    std::filesystem::create_directory(mine);
    WriteFileBytes(other + "/EXITINFO.BBS", "other node");
    WriteFileBytes(mine + "/EXITINFO.BBS", "this node");

    std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(mine.c_str()), 0);
    ResetToolkit();
    ToolkitInit();
    Str exitInfo = ExpandPath(Str(door.startDir) + "EXITINFO.BBS");
    std::string content = ReadFileBytes(exitInfo.str());
    std::string returnDir = door.returnDir.str();
    ASSERT_EQ(chdir(before.c_str()), 0);

    EXPECT_EQ(content, "this node");
    EXPECT_TRUE(returnDir.empty() || returnDir == mine) << returnDir;
}

}  // namespace
