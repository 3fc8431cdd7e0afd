// The status line is the sysop's alone: whatever page is shown, redrawn or
// refreshed, none of it reaches the caller's line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/devices.h"
#include "supervision/status_line.h"
#include "supervision/supervision.h"
#include "tests/supervision/time_session.h"
#include "tests/support/door_process.h"
#include "tests/support/screen_text.h"

namespace {

// A piece of each page that nothing else the door sends contains.
const std::vector<std::string> kPageMarks = {
    "[Line:", "[F9]=Help", "Security: ", "[PAGE ", "Voice#:", "Times Called", "UpLoads:", "Flags: (A)",
    "Last Caller:", "[Time:", "Next Event:", "Msgs posted", "Netmail credit", "TOLK door toolkit", "EMSI",
    "ALT: [C]hat", "[WANTS CHAT]",
};

void ExpectNoPageText(const std::string& stream) {
    for (const auto& mark : kPageMarks) EXPECT_EQ(stream.find(mark), std::string::npos) << mark;
}

TEST(StatusCallerStream, EveryPageStaysOffTheLine) {
    SessionNode node;
    node.caller.userName = "Line Watcher";
    node.caller.timeLeft = 60;
    SocketPair line;
    std::vector<std::string> shown;
    int code = RunSessionOn(node, line, LocalMicros(2026, 2, 3, 9, 30, 0), [&] {
        door.onIdle = nullptr;
        door.exitInfo.wantsChat() = true;
        door.exitInfo.emsiSession() = true;
        for (uint8_t page = 1; page <= 10; ++page) {
            ShowStatusPage(page);
            // A charged minute redraws the page; the live fields follow.
            AdvanceVirtualClock(61 * 1000000LL);
            SupervisionTick();
            door.exitInfo.timeLeft() = static_cast<uint16_t>(door.exitInfo.timeLeft() - 1);
            SupervisionTick();
            OutLn("between pages");
            shown.push_back(ScreenRow(24) + "|" + ScreenRow(25));
        }
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(shown.size(), 10u);
    // The pages were there for the sysop...
    EXPECT_NE(shown[0].find("[Line: 1]"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("[WANTS CHAT]"), std::string::npos) << shown[0];
    EXPECT_NE(shown[3].find("[Time:"), std::string::npos) << shown[3];
    EXPECT_NE(shown[8].find("ALT: [C]hat"), std::string::npos) << shown[8];
    // ...and the caller got only the door's own text.
    std::string stream;
    for (std::string got = ReadSome(line.peer, 200); !got.empty(); got = ReadSome(line.peer, 50)) stream += got;
    size_t lines = 0;
    for (size_t at = stream.find("between pages\r\n"); at != std::string::npos;
         at = stream.find("between pages\r\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10u) << stream;
    ExpectNoPageText(stream);
}

TEST(StatusCallerStream, TheRealDoorSendsNoStatusText) {
    DoorNode node;
    node.caller.baud = 38400;
    node.caller.statusLinePage = 1;
    node.WriteDoorFile("muralis.cfg", TestWallConfig("Test BBS"));
    node.WriteDoorFile("board1.ANS", "PICTURE\r\n");
    node.WriteBoardFiles();
    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    run.Type("n");
    ChildResult r = run.Finish();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    ExpectNoPageText(run.received);
}

}  // namespace
