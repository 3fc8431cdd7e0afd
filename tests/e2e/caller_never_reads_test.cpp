// A caller who stops reading in the middle of a large picture, with the
// real program: the board's termination request, a hang-up signal, the
// caller hanging up and the sysop's Alt-H on the console each end the door,
// which is waiting for room on the line, and the board gets its exit
// information back. Nothing is read from the line meanwhile.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "tests/support/console_screen.h"
#include "tests/support/door_process.h"

namespace {

enum class End { kTerminate, kHangUpSignal, kCallerGone, kSysopHangsUp };

TEST(CallerNeverReads, EveryEndStillEndsTheDoor) {
    struct Case {
        const char* what;
        End end;
        bool carrierLost;  // "Carrier lost." in the log
    } cases[] = {
        {"the board asks the door to end", End::kTerminate, false},
        {"the line hangs up (SIGHUP)", End::kHangUpSignal, true},
        {"the caller's side closes", End::kCallerGone, true},
        {"the sysop presses Alt-H", End::kSysopHangsUp, true},
    };
    std::string picture = "\x1b[2J";
    for (int i = 0; picture.size() < 8 * 1024 * 1024; ++i)
        picture += "\x1b[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + " of a huge picture\r\n";
    for (const Case& c : cases) {
        DoorNode node;
        node.caller.baud = 38400;
        node.caller.userName = "Never Reads";
        node.caller.timeLeft = 30;
        node.caller.timeOfCreation = "77:77";
        node.WriteTestWall(picture);
        node.WriteBoardFiles();
        DoorRun run;
        ConsoleScreen console;
        run.Start(node, c.end == End::kSysopHangsUp ? console.Env() : std::map<std::string, std::string>{});
        ASSERT_TRUE(run.WaitFor("huge picture")) << c.what;
        // The caller reads nothing more: the line and the door's queue fill
        // up within a moment, and the door waits for room.
        usleep(1000 * 1000);
        switch (c.end) {
        case End::kTerminate: kill(run.pid, SIGTERM); break;
        case End::kHangUpSignal: kill(run.pid, SIGHUP); break;
        case End::kCallerGone: run.line.ClosePeer(); break;
        case End::kSysopHangsUp:
            console.Type("\x1bh");
            break;
        }
        ChildResult r = run.FinishElsewhere();
        ASSERT_TRUE(r.exited) << c.what << (r.timedOut ? ": still running" : ": killed by a signal");
        EXPECT_EQ(r.exitCode, 0) << c.what;
        std::string log = node.ReadNodeFile("RA.LOG");
        EXPECT_EQ(log.find("Carrier lost.") != std::string::npos, c.carrierLost) << c.what << "\n" << log;
        std::string back = node.ReadNodeFile("EXITINFO.BBS");
        ASSERT_EQ(back.size(), kExitInfoSize) << c.what;
        ExitInfoRecord info = ExitInfoOf(back);
        EXPECT_FALSE(info.timeOfCreation().get() == "77:77") << c.what << ": not written back";
        EXPECT_EQ(info.timeLeft(), 30) << c.what;
    }
}

}  // namespace
