// Every way of ending the door passes through the exit handler exactly once,
// gives the board the right exit code and leaves the start directory current.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "boards/images.h"
#include "tests/support/door_process.h"
#include "tests/support/minimal_node.h"
#include "tests/support/process.h"

namespace {

struct EndCase {
    const char* mode;
    int exitCode;
    bool runtimeErrorLogged;
    bool exitInfoWritten;
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.mode; }
};

int CountOccurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

class FrameEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(FrameEnd, RunsExitHandlerOnceAndRestoresDirectory) {
    const EndCase& c = GetParam();
    TempDir node;
    ExitInfoRecord written = WriteMinimalNode(node.path);
    // A stale time stamp, so that the write-back is visible.
    WriteFileBytes(node.File("EXITINFO.BBS"), std::string(reinterpret_cast<char*>(written.raw), sizeof written.raw));

    ChildOptions options;
    options.directory = node.path;
    options.env["PROBE_REPORT"] = node.File("report.txt");
    options.env["TOLK_CONSOLE"] = "none";
    ChildResult r = RunChild({std::string(PROBE_DIR) + "/probe_frame", c.mode}, options);

    ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "");
    EXPECT_EQ(r.exitCode, c.exitCode);
    std::string report = ReadFileBytes(node.File("report.txt"));
    EXPECT_NE(report.find("calls=1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("cwd=" + node.path + "\n"), std::string::npos) << report;

    std::string log = ReadFileBytes(node.File("TOLK.LOG"));
    EXPECT_EQ(CountOccurrences(log, "Runtime error "), c.runtimeErrorLogged ? 1 : 0) << log;
    if (c.runtimeErrorLogged) {
        EXPECT_NE(log.find("Runtime error " + std::to_string(c.exitCode) + " at "), std::string::npos) << log;
        EXPECT_NE(log.find(" within door, back to the BBS.\r\n"), std::string::npos) << log;
    }

    std::string after = ReadFileBytes(node.File("EXITINFO.BBS"));
    ASSERT_EQ(after.size(), sizeof written.raw);
    if (c.exitInfoWritten) {
        ExitInfoRecord back{};
        std::copy(after.begin(), after.end(), back.raw);
        // The record goes back with a fresh time stamp and nothing else changed.
        EXPECT_EQ(back.timeOfCreation().length(), 5);
        for (size_t i = 1307; i < 1313; ++i) back.raw[i] = written.raw[i];
        // The language choice stores the caller's language number back.
        back.raw[1156] = written.raw[1156];
        EXPECT_EQ(0, std::memcmp(back.raw, written.raw, sizeof back.raw));
    } else {
        EXPECT_EQ(after, std::string(reinterpret_cast<char*>(written.raw), sizeof written.raw));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FrameEnd,
    ::testing::Values(EndCase{"normal", 0, false, true},
                      EndCase{"nested", 0, false, true},
                      EndCase{"runerror", 101, true, true},
                      EndCase{"segv", 216, true, true},
                      EndCase{"sigterm", 0, false, true},
                      EndCase{"before-open", 0, false, false},
                      EndCase{"sigint-before-open", 255, false, false}),
    [](const auto& info) {
        std::string name = info.param.mode;
        for (auto& ch : name) if (ch == '-') ch = '_';
        return name;
    });

// A break typed before the session opens ends the real door with 255, even
// when it arrived before the door could look at anything.
TEST(FrameBreak, PendingInterruptAtStartGives255) {
    DoorNode node;
    node.WriteDoorFile("muralis.cfg", "BBSNAME=Break Test\r\n");
    WriteMinimalNode(node.nodeDir);
    ChildOptions options;
    options.directory = node.nodeDir;
    options.env["TOLK_CONSOLE"] = "none";
    options.sigintPendingAtStart = true;
    ChildResult r = RunChild({node.doorDir + "/muralis"}, options);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 255);
}

}  // namespace
