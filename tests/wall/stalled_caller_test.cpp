// A caller who stops reading in the middle of a large picture: the door
// waits for room on the line, and while it waits the time limit, the
// inactivity rule, the caller's stop key and the sysop's hang-up key (Alt-H)
// still work. The whole wall runs
// in-process on the virtual clock, so a minute of waiting passes at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "supervision/hotkeys.h"
#include "supervision/supervision.h"
#include "terminal/display.h"
#include "terminal/fossil.h"
#include "tests/supervision/time_session.h"
#include "tests/support/door_process.h"
#include "wall/wall_config.h"
#include "wall/wall_session.h"

namespace {

// Far more than the line and the door's queue hold together.
std::string BigPicture() {
    std::string art = "\x1b[2J\x1b[H";
    while (art.size() < 4 * 1024 * 1024) art += "\x1b[1;31m\xdb\xdb\xb1\xb1\x1b[0;34m\xb0\xb0 picture \r\n";
    return art;
}

// The clock seam with actions at given moments of virtual time: a wait that
// starts at or after one runs it first (each once) and ends at once, as the
// key or byte it stands for would end it; no wait lasts past the next one.
struct TimedActions {
    struct Action {
        int64_t at;
        std::function<void()> what;
    };
    static inline ClockSource clock;
    static inline bool (*virtualWait)(int64_t) = nullptr;
    static inline std::vector<Action> actions;
    // Once a test thread takes part, virtual time passes no faster than
    // real time: a wait sleeps (woken by the line as ever) before the time
    // is counted, so the door cannot run through its minutes before the
    // thread has done its part.
    static inline bool realPace = false;

    static bool Wait(int64_t micros) {
        bool ran = false;
        for (Action& a : actions) {
            if (!a.what || NowMicros() < a.at) continue;
            auto run = std::move(a.what);
            a.what = nullptr;
            run();
            ran = true;
        }
        if (ran) return true;
        for (const Action& a : actions)
            if (a.what && a.at - NowMicros() < micros) micros = a.at - NowMicros();
        if (realPace) {
            if (realClock.waitMicros(micros)) return true;
            AdvanceVirtualClock(micros);
            return false;
        }
        return virtualWait(micros);
    }
    // Installs the seam over the virtual clock now in use; `after` counts
    // from now.
    static void Arm(std::vector<std::pair<int64_t, std::function<void()>>> list) {
        clock = *clockSource;
        virtualWait = clockSource->waitMicros;
        clock.waitMicros = Wait;
        actions.clear();
        realPace = false;
        for (auto& [after, what] : list) actions.push_back({NowMicros() + after, std::move(what)});
        clockSource = &clock;
    }
};

void RunWall() {
    door.languageWarnings = false;
    ReadWallConfig();
    while (!wall.wallDone) WallStep();
}

class StalledCaller : public ::testing::Test {
protected:
    SessionNode node;
    SocketPair line;
    int64_t start = LocalMicros(2026, 5, 4, 21, 0, 0);

    void SetUp() override {
        // The program as started lives in the node directory, and the wall's
        // files beside it.
        WriteFileBytes(node.dir.File("door"), "");
        chmod(node.dir.File("door").c_str(), 0755);
        WriteFileBytes(node.dir.File("muralis.cfg"), TestWallConfig("Test BBS", true));
        WriteFileBytes(node.dir.File("board1.ANS"), BigPicture());
        node.caller.userName = "Stalled Caller";
        node.caller.minutesUsedToday = 30;
        // An earlier session may have ended in the middle of a picture.
        ResetWall();

    }
    void TearDown() override {
        while (ConsoleKeyAvailable()) ConsoleReadKey();
    }
};

int64_t limitReachedAt = 0;
int64_t sessionOpenedAt = 0;

TEST_F(StalledCaller, TimeLimitEndsTheDoorAndTheBoardGetsItsFileBack) {
    node.caller.timeLeft = 1;
    limitReachedAt = 0;
    int code = RunSessionOn(node, line, start, [] {
        // The caller's minute runs from here: opening the session may pause
        // for its own warnings first.
        sessionOpenedAt = NowMicros();
        door.onTimeLeft = [](int left) {
            if (left == 0) limitReachedAt = NowMicros();
            DefaultTimeWarning(left);
        };
        RunWall();
    });
    EXPECT_EQ(code, 0);
    // The one minute ran out while the door waited for the caller, and the
    // door ended then, not a minute later.
    EXPECT_GE(limitReachedAt - sessionOpenedAt, 59 * 1000000LL);
    EXPECT_LT(limitReachedAt - sessionOpenedAt, 61 * 1000000LL);
    ExitInfoRecord after = node.ExitInfoAfter();
    EXPECT_EQ(after.timeLeft(), 0);
    EXPECT_EQ(after.minutesUsedToday(), 31);
    EXPECT_NE(after.timeOfCreation().get(), Str("77:77"));  // written back by the door
    std::string log = node.Log();
    EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;
    EXPECT_EQ(log.find("inactivity"), std::string::npos) << log;
    // The limit message could not reach a caller who reads nothing; the log
    // says that output was given up.
    EXPECT_NE(log.find("took no output"), std::string::npos) << log;
}

TEST_F(StalledCaller, InactivityEndsACallerWhoTakesNothing) {
    node.caller.timeLeft = 60;
    int code = RunSessionOn(node, line, start, [] { RunWall(); });
    EXPECT_EQ(code, 0);
    std::string log = node.Log();
    EXPECT_NE(log.find("Keyboard inactivity timeout. User disconnected."), std::string::npos) << log;
    ExitInfoRecord after = node.ExitInfoAfter();
    EXPECT_EQ(after.timeLeft(), 56);  // four minutes waiting for the caller
    EXPECT_NE(after.timeOfCreation().get(), Str("77:77"));
}

bool hotkeyRan = false;
bool hotkeyDuringPicture = false;
bool hotkeyLineFull = false;

TEST_F(StalledCaller, SysopHotKeyWorksWhileTheDoorWaitsForTheCaller) {
    node.caller.timeLeft = 30;
    hotkeyRan = hotkeyDuringPicture = hotkeyLineFull = false;
    int code = RunSessionOn(node, line, start, [] {
        // The sysop's hang-up key (Alt-H), watched: it lowers DTR and
        // returns, and the supervision finds the carrier gone.
        ASSERT_EQ(door.hotkeys[35], HotkeyHangUp);
        door.hotkeys[35] = [] {
            hotkeyRan = true;
            hotkeyDuringPicture = display.displayActive;
            hotkeyLineFull = !(PortStatus() & kStatusOutputEmpty);
            HotkeyHangUp();
        };
        TimedActions::Arm({{20 * 1000000LL, [] {
                                 const uint8_t altH[] = {0, 35};
                                 ConsoleInjectKeys(altH, 2);
                             }}});
        RunWall();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(hotkeyRan);
    EXPECT_TRUE(hotkeyDuringPicture);
    EXPECT_TRUE(hotkeyLineFull);
    EXPECT_NE(node.Log().find("Carrier lost."), std::string::npos) << node.Log();
    ExitInfoRecord after = node.ExitInfoAfter();
    EXPECT_EQ(after.timeLeft(), 30);  // ended after 20 seconds, before a minute was charged
    EXPECT_NE(after.timeOfCreation().get(), Str("77:77"));
}

TEST_F(StalledCaller, StopKeyEndsThePictureAndTheQuestionComes) {
    node.caller.timeLeft = 30;
    bool pictureOverBeforeReading = false;
    std::string received;
    std::thread caller;
    int code = RunSessionOn(node, line, start, [&] {
        int peer = line.peer;
        // Five seconds into the wait the caller presses "s"; ten seconds
        // later it reads again, and once the question is there it leaves.
        // The question can only be there if the stop key worked while the
        // door waited for room.
        TimedActions::Arm({{5 * 1000000LL, [peer] { WriteAll(peer, "s"); }},
                           {15 * 1000000LL, [&, peer] {
                                pictureOverBeforeReading = !display.displayActive;
                                TimedActions::realPace = true;
                                caller = std::thread([&, peer] {
                                    for (int quiet = 0; quiet < 50;) {
                                        std::string more = ReadSome(peer, 100);
                                        if (more.empty()) {
                                            ++quiet;
                                            continue;
                                        }
                                        quiet = 0;
                                        received += more;
                                        if (received.find("Add a line?") != std::string::npos) {
                                            WriteAll(peer, "n");
                                            break;
                                        }
                                    }
                                });
                            }}});
        RunWall();
    });
    if (caller.joinable()) caller.join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(pictureOverBeforeReading);
    EXPECT_NE(received.find("Add a line?"), std::string::npos);
    // What went out of the picture is what the line held when the caller
    // stopped it, not the rest of it.
    EXPECT_LT(received.size(), BigPicture().size() / 2);
}

}  // namespace
