// A caller who reads as fast as the line goes while a large picture streams:
// the output path looks for keys once per block, and a stop key the caller
// types, or a hot key the sysop presses, in the middle of the picture still
// acts there. The whole wall runs in-process on the virtual clock; nothing
// here is timed.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/console.h"
#include "supervision/hotkeys.h"
#include "terminal/display.h"
#include "tests/supervision/time_session.h"
#include "tests/support/door_process.h"
#include "wall/wall_config.h"
#include "wall/wall_session.h"

namespace {

// Far more than the line and the door's queue hold together.
std::string LongPicture() {
    std::string art = "\x1b[2J\x1b[H";
    while (art.size() < 4 * 1024 * 1024) art += "\x1b[1;33m\xdb\xdb\xb2\xb2\x1b[0;36m\xb1\xb0 streaming \r\n";
    return art;
}

// Where the caller (or the sysop) acts: well inside the picture, past what
// the line and the queue hold, so the door is in the middle of sending it.
constexpr size_t kActAfter = 512 * 1024;

void RunWall() {
    door.languageWarnings = false;
    ReadWallConfig();
    while (!wall.wallDone) WallStep();
}

// The caller: reads everything as it comes; once `kActAfter` bytes are in,
// a stop key is typed when asked for; once the wall's question is there,
// answers N and stops. Stops too at the end of the line.
class FastCaller {
public:
    std::atomic<size_t> received{0};
    std::string text;  // everything, for the test to look at afterwards

    void Start(int peer, bool typeStopKey) {
        reader = std::thread([this, peer, typeStopKey] {
            bool acted = false;
            for (;;) {
                std::string more = ReadSome(peer, 5000);
                if (more.empty()) return;
                text += more;
                received += more.size();
                if (typeStopKey && !acted && received >= kActAfter) {
                    WriteAll(peer, "s");
                    acted = true;
                }
                if (text.find("Add a line?") != std::string::npos) {
                    WriteAll(peer, "n");
                    return;
                }
            }
        });
    }
    void Join() {
        if (reader.joinable()) reader.join();
    }

private:
    std::thread reader;
};

// The clock seam of these tests, over the virtual clock: a wait looks at
// the line for a few real milliseconds (a caller who keeps reading ends it
// in that time) before its time passes at once, so that the door's minutes
// do not run away while the caller's thread has merely not been scheduled.
// With `pressAltH`, the sysop's hang-up key is pressed from inside the
// door's own thread, through the seam every poll reads, once the caller has
// received `kActAfter` bytes of the picture.
struct PacedClock {
    static inline ClockSource clock;
    static inline const ClockSource* under = nullptr;
    static inline const std::atomic<size_t>* received = nullptr;
    static inline bool pressAltH = false;
    static inline bool pressed = false;

    static bool Wait(int64_t micros) {
        const int64_t look = 10000;
        if (realClock.waitMicros(micros < look ? micros : look)) return true;
        AdvanceVirtualClock(micros);
        return false;
    }
    static int64_t Monotonic() {
        if (pressAltH && !pressed && display.displayActive && received->load() >= kActAfter) {
            pressed = true;
            const uint8_t altH[] = {0, 35};
            ConsoleInjectKeys(altH, 2);
        }
        return under->monotonicMicros();
    }
    static void Arm(const std::atomic<size_t>& count, bool altH) {
        under = clockSource;
        clock = *clockSource;
        clock.waitMicros = Wait;
        clock.monotonicMicros = Monotonic;
        received = &count;
        pressAltH = altH;
        pressed = false;
        clockSource = &clock;
    }
};

class StreamingPicture : public ::testing::Test {
protected:
    SessionNode node;
    SocketPair line;
    int64_t start = LocalMicros(2026, 5, 4, 21, 0, 0);
    std::string picture = LongPicture();

    void SetUp() override {
        WriteFileBytes(node.dir.File("door"), "");
        chmod(node.dir.File("door").c_str(), 0755);
        WriteFileBytes(node.dir.File("muralis.cfg"), TestWallConfig("Test BBS", true));
        WriteFileBytes(node.dir.File("board1.ANS"), picture);
        node.caller.userName = "Fast Caller";
        node.caller.timeLeft = 30;
        ResetWall();
    }
    void TearDown() override {
        while (ConsoleKeyAvailable()) ConsoleReadKey();
    }
};

TEST_F(StreamingPicture, AStopKeyTypedInTheMiddleStopsIt) {
    FastCaller caller;
    int code = RunSessionOn(node, line, start, [&] {
        PacedClock::Arm(caller.received, false);
        caller.Start(line.peer, true);
        RunWall();
    });
    caller.Join();
    EXPECT_EQ(code, 0);
    // The wall went on after the picture: its question came and the answer
    // ended the door.
    EXPECT_NE(caller.text.find("Add a line?"), std::string::npos);
    // What went out after the key is what the line and the door's queue
    // held then, and the little sent before the next look: far from the
    // rest of the picture.
    EXPECT_GT(caller.received.load(), kActAfter);
    EXPECT_LT(caller.received.load(), picture.size() / 2);
}

bool hotkeyRan = false;
bool hotkeyDuringPicture = false;

TEST_F(StreamingPicture, ASysopHotKeyActsInTheMiddleOfIt) {
    FastCaller caller;
    hotkeyRan = hotkeyDuringPicture = false;
    int code = RunSessionOn(node, line, start, [&] {
        // Alt-H, watched: it hangs up, and the supervision ends the door.
        ASSERT_EQ(door.hotkeys[35], HotkeyHangUp);
        door.hotkeys[35] = [] {
            hotkeyRan = true;
            hotkeyDuringPicture = display.displayActive;
            HotkeyHangUp();
        };
        PacedClock::Arm(caller.received, true);
        caller.Start(line.peer, false);
        RunWall();
    });
    caller.Join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(PacedClock::pressed);
    EXPECT_TRUE(hotkeyRan);
    EXPECT_TRUE(hotkeyDuringPicture);
    EXPECT_NE(node.Log().find("Carrier lost."), std::string::npos) << node.Log();
    // The door hung up in the middle of the picture, not after it.
    EXPECT_EQ(caller.text.find("Add a line?"), std::string::npos);
    EXPECT_LT(caller.received.load(), picture.size() / 2);
}

}  // namespace
