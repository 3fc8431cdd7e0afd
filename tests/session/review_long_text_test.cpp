// Texts that pass 255 characters only together: the malformed-line report
// keeps its line number after a long name, and a start directory too long
// for the session record is never cut into the name of another directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/program_end.h"
#include "session/control_file.h"
#include "session/devices.h"
#include "session/session.h"
#include "session/startup.h"
#include "tests/support/process.h"

namespace {

std::string captured;

int Capture(TextDevice& device) {
    captured.append(reinterpret_cast<const char*>(device.buffer), device.count);
    device.count = 0;
    return 0;
}

// Runs `body` with the standard output collected into `captured`.
template <typename Body>
void Captured(Body body) {
    TextDevice saved = devices.standardOutput;
    devices.standardOutput.transfer = devices.standardOutput.flush = Capture;
    captured.clear();
    body();
    devices.standardOutput = saved;
}

TEST(ReviewControlFile, MissingValueAfterALongNameStillNamesTheLine) {
    TempDir dir;
    std::string name(250, 'k');
    WriteFileBytes(dir.File("door.ctl"), ";\r\n" + name + "=\r\n");
    ControlFile control;
    ASSERT_EQ(OpenControlFile(control, dir.File("door.ctl").c_str()), 0);
    Captured([&] {
        uint16_t line = 0;
        Str n, v;
        EXPECT_THROW(ReadControlEntry(control, line, n, v), ProgramEnd);
    });
    CloseControlFile(control);
    std::string expected = "\xFE Missing value for '" + std::string(250, 'K') + "' in line 2\r\n";
    EXPECT_NE(captured.find(expected), std::string::npos) << captured;
    EXPECT_EQ(captured.find("\xFE Error reading CTL file " + dir.File("door.ctl") + "\r\n"), 0u);
}

TEST(ReviewStartDirectory, TooLongForTheRecordIsNeverCutIntoAnotherDirectory) {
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
