// The caller hangs up: while the door waits for a key, while it shows a
// long picture, and while it writes a long text. Each time the door ends
// with exit code 0, the activity log says "Carrier lost." and the board gets
// its exit information back.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "session/devices.h"
#include "supervision/supervision.h"
#include "tests/supervision/time_session.h"
#include "tests/support/door_process.h"
#include "tests/support/occurrences.h"

namespace {

const std::string kConfig = TestWallConfig("Test BBS");

// The record came back: the write-back stamps its own time of creation over
// the "77:77" the test left there.
void ExpectWrittenBack(const std::string& bytes) {
    ASSERT_EQ(bytes.size(), kExitInfoSize);
    ExitInfoRecord back = ExitInfoOf(bytes);
    Str stamp = back.timeOfCreation().get();
    EXPECT_FALSE(stamp == "77:77");
    EXPECT_EQ(stamp.size(), 5u);
    EXPECT_EQ(stamp[2], ':');
    EXPECT_EQ(back.userName().get(), CountedString<35>("Hang Up"));
}

class CarrierLoss : public ::testing::Test {
protected:
    DoorNode node;
    void SetUp() override {
        node.caller.baud = 38400;
        node.caller.userName = "Hang Up";
        node.caller.timeOfCreation = "77:77";
        node.WriteDoorFile("muralis.cfg", kConfig);
    }
    void ExpectCarrierEnd(DoorRun& run) {
        ChildResult r = run.Finish();
        ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "");
        EXPECT_EQ(r.exitCode, 0);
        std::string log = node.ReadNodeFile("RA.LOG");
        EXPECT_EQ(Occurrences(log, "Carrier lost."), 1u) << log;
        ExpectWrittenBack(node.ReadNodeFile("EXITINFO.BBS"));
    }
};

TEST_F(CarrierLoss, WhileWaitingForAKey) {
    node.WriteDoorFile("board1.ANS", "\x1b[2J" "PICTURE\r\n");
    node.WriteBoardFiles();
    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("Add a line?")) << run.received;
    run.line.ClosePeer();
    ExpectCarrierEnd(run);
}

TEST_F(CarrierLoss, WhileShowingALongPicture) {
    // Far more than the line holds: the door is still sending when the
    // caller goes.
    std::string picture = "\x1b[2J";
    for (int i = 0; picture.size() < 4 * 1024 * 1024; ++i)
        picture += "\x1b[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + " of a long picture\r\n";
    picture += "THE-END\r\n";
    node.WriteDoorFile("board1.ANS", picture);
    node.WriteBoardFiles();
    DoorRun run;
    run.Start(node);
    ASSERT_TRUE(run.WaitFor("line 100 of a long picture")) << run.received.size();
    run.line.ClosePeer();
    ExpectCarrierEnd(run);
    EXPECT_EQ(run.received.find("THE-END"), std::string::npos);
}

// In the program itself: the door writes a text much longer than the line
// holds while the caller reads a little and hangs up.
TEST(CarrierLossInProcess, WhileWritingALongText) {
    SessionNode node;
    node.caller.userName = "Hang Up";
    SocketPair line;
    std::string seen;
    std::thread caller([&] {
        while (seen.size() < 64 * 1024) {
            std::string got = ReadSome(line.peer, 5000);
            if (got.empty()) break;
            seen += got;
        }
        line.ClosePeer();
    });
    bool finished = false;
    int code = RunSessionOn(node, line, -1, [&] {
        Str text;
        for (int i = 0; i < 200; ++i) text += static_cast<uint8_t>('a' + i % 26);
        for (int i = 0; i < 100000; ++i) Out(text);
        finished = true;
    });
    caller.join();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(finished);
    EXPECT_GE(seen.size(), 64u * 1024);
    EXPECT_EQ(Occurrences(node.Log(), "Carrier lost."), 1u) << node.Log();
    ExpectWrittenBack(ReadFileBytes(node.dir.File("EXITINFO.BBS")));
}

// A caller at the local keyboard has no line to lose: a dead port never
// ends the door.
TEST(CarrierLossInProcess, LocalCallerIsNeverCutOff) {
    SessionNode node;
    node.caller.baud = 0;
    node.caller.timeLeft = 30;
    SocketPair line;
    line.ClosePeer();
    bool finished = false;
    int code = RunSessionOn(node, line, LocalMicros(2026, 4, 1, 8, 0, 0), [&] {
        door.onIdle = nullptr;
        for (int s = 0; s < 3 * 60; ++s) {
            AdvanceVirtualClock(1000000);
            SupervisionTick();
        }
        Out("still here");
        finished = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(finished);
    EXPECT_EQ(node.Log().find("Carrier lost."), std::string::npos) << node.Log();
    EXPECT_EQ(node.ExitInfoAfter().timeLeft(), 27);
}

}  // namespace
