// The FOSSIL port layer over the host driver: the no-port and local-mode
// rules, the session's port choice and the driver-missing message, sends
// dropped without carrier, draining, purging with and without a break, DTR.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/hostport.h"
#include "platform/program_end.h"
#include "session/devices.h"
#include "session/session.h"
#include "terminal/fossil.h"
#include "tests/support/captured_output.h"
#include "tests/support/process.h"
#include "tests/support/socket_peer.h"

namespace {

// Drives the terminal's port calls against the host driver with a socket pair as the phone line:
// the driver gets the `door` end and the test plays the caller on `peer`. A test first points a
// TOLK_COM variable at the door's descriptor, then fills in the global `door` record and opens the
// port, since the open depends on both. Checks are made from both sides: what the port calls
// report, and which bytes or end of file reach the peer. Some tests switch to the virtual clock to
// measure a purge without real waiting, and switch back before going on.
class PortFossil : public ::testing::Test {
protected:
    SocketPair line;
    // A reference to text shared by all tests, which is why SetUp clears it.
    std::string& captured = CapturedOutput::Text();
    void SetUp() override {
        UseRealClock();
        Fresh();
        captured.clear();
    }
    void TearDown() override {
        ResetToolkit();
        // A test that stops early under the virtual clock must not pass that clock on to the next
        // one.
        UseRealClock();
    }
    // The toolkit as the program starts it, with what the door writes
    // captured.
    static void Fresh() {
        ResetToolkit();
        CapturedOutput::CollectFrom(devices.standardOutput);
    }
    std::string LineSetting() const { return "fd:" + std::to_string(line.door); }
    // A remote caller on COM `com` whose port is open.
    void OpenCaller(int com = 1) {
        // A nonzero baud rate and a non-empty name are both needed: with either missing,
        // OpenSessionPort selects no port.
        door.exitInfo.baud() = 38400;
        door.exitInfo.userName() = "Ann Caller";
        door.comPort = static_cast<uint8_t>(com);
        OpenSessionPort();
    }
};

TEST_F(PortFossil, WithoutAPortOrInLocalModeNothingReachesTheDriver) {
    struct Case {
        const char* what;
        uint16_t index;
        bool local;
    } cases[] = {{"no port selected", 255, false}, {"local mode", 0, true}};
    for (const Case& c : cases) {
        Fresh();

        ScopedEnv env("TOLK_COM1", LineSetting().c_str());
        door.localMode = c.local;
        door.modemConfig.sendBreak() = true;
        SelectPort(c.index);
        OpenPort();
        EXPECT_EQ(HostPortStatus(0), 0) << c.what;  // never initialised
        // With a byte waiting on the line, the zero results below show that the port is ignored,
        // not that the line is merely empty.
        WriteAll(line.peer, "k");
        SendByte('a');
        SendText("bc");
        EXPECT_FALSE(ByteAvailable()) << c.what;
        EXPECT_EQ(ReceiveByte(), 0) << c.what;
        EXPECT_FALSE(CarrierPresent()) << c.what;
        EXPECT_EQ(PortStatus(), 0) << c.what;
        WaitUntilSent();
        // Breaks are switched on in the setup, so a purge that got as far as sending one would
        // move this clock.
        UseVirtualClock(0);
        int64_t start = NowMicros();
        PurgeOutput();
        EXPECT_EQ(NowMicros() - start, 0) << c.what;
        UseRealClock();
        SetDtr(false);
        ClosePort();
        EXPECT_TRUE(NothingPending(line.peer)) << c.what;  // no bytes, no hang-up
        EXPECT_TRUE(captured.empty()) << c.what;
        // The "k" must still be unread in the socket. Taking it off proves that the driver left it
        // alone and empties the line for the next case.
        char drop;
        ASSERT_EQ(read(line.door, &drop, 1), 1);
    }
}

TEST_F(PortFossil, SessionPortFollowsTheDropFile) {
    // `com` counts from 1 and `index` from 0, so COM2 gives 1; 255 stands for no port.
    struct Case {
        const char* what;
        uint8_t com;
        const char* name;
        uint16_t baud;
        uint16_t index;
    } cases[] = {
        {"COM2 is FOSSIL port 1", 2, "Ann", 38400, 1},
        {"no name: no port", 2, "", 38400, 255},
        {"local caller: no port", 2, "Ann", 0, 255},
    };
    for (const Case& c : cases) {
        Fresh();

        ScopedEnv env("TOLK_COM2", LineSetting().c_str());
        door.exitInfo.baud() = c.baud;
        door.localMode = c.baud == 0;
        door.exitInfo.userName() = c.name;
        door.comPort = c.com;
        OpenSessionPort();
        EXPECT_EQ(door.portIndex, c.index) << c.what;
        EXPECT_EQ(CarrierPresent(), c.index != 255) << c.what;
    }
}

TEST_F(PortFossil, MissingDriverEndsTheDoorWithTheMessage) {
    struct Case {
        const char* what;
        uint8_t com;
        const char* setting;
        // COM 0 gives 0 - 1, which wraps to FFFFh in 16 bits. That differs from 255, so the open
        // is still tried and fails.
        uint16_t index;
    } cases[] = {
        {"no COM port read: FFFFh, not the no-port value", 0, "stdio", 0xFFFF},
        {"a transport that cannot be opened", 1, "tty:/nonexistent/line", 0},
    };
    for (const Case& c : cases) {
        Fresh();

        // The message is compared whole below, so text from the case before must not remain.
        captured.clear();
        // No board was detected: the report goes to the error file beside
        // the program, here a directory of the test's own, never the
        // directory the tests run in.
        TempDir programDir;
        door.programDir = Str(programDir.path + "/");
        ScopedEnv env("TOLK_COM1", c.setting);
        door.exitInfo.baud() = 2400;
        door.exitInfo.userName() = "Ann";
        door.comPort = c.com;
        // Stays -1 if OpenSessionPort returns normally, so the check for 0 also proves that
        // ProgramEnd was thrown.
        int exitCode = -1;
        try {
            OpenSessionPort();
        } catch (const ProgramEnd& end) {
            exitCode = end.exitCode;
            EXPECT_EQ(end.errorNumber, 0) << c.what;
        }
        EXPECT_EQ(exitCode, 0) << c.what;
        EXPECT_EQ(door.portIndex, c.index) << c.what;
        EXPECT_EQ(captured, "Unable to initialize fossil driver!!\r\n\a\a\a") << c.what;
        EXPECT_NE(ReadFileBytes(programDir.File("TEST_TERMINAL.ERR")).find("Unable to initialize fossil driver!!"),
                  std::string::npos)
            << c.what;
        // The exit path may still ask: an unanswered port has no carrier.
        EXPECT_FALSE(CarrierPresent()) << c.what;
        ClosePort();
    }
}

TEST_F(PortFossil, SendsQueueAndLeaveTogetherAtTheEndOfTheTransfer) {
    ScopedEnv env("TOLK_COM1", LineSetting().c_str());
    OpenCaller();
    // The age is in microseconds, so this is 60 seconds. The status queries below would otherwise
    // send output that has been queued for long enough.
    HostPortSetFlushAge(60 * 1000000);  // however slow this machine is
    uint64_t before = HostPortWriteCalls();
    SendByte('a');
    SendText("bc\xFF");
    const uint8_t tail[] = {'d', 'e'};
    SendBytes(tail, 2);
    EXPECT_FALSE(ByteAvailable());
    EXPECT_TRUE(CarrierPresent());
    EXPECT_TRUE(NothingPending(line.peer));
    HostPortEndTransfer();
    EXPECT_EQ(HostPortWriteCalls(), before + 1);
    // The literal is split because d and e are hex digits and would be read as part of the \xFF
    // escape.
    EXPECT_EQ(ReadSome(line.peer, 1000), "abc\xFF" "de");

    WriteAll(line.peer, "yn");
    std::string got;
    // Polls for about two seconds at most, and reads only when a byte is reported, so a lost byte
    // fails the test instead of hanging it.
    for (int i = 0; i < 2000 && got.size() < 2; ++i) {
        if (ByteAvailable())
            got += static_cast<char>(ReceiveByte());
        else
            usleep(1000);
    }
    EXPECT_EQ(got, "yn");
    EXPECT_FALSE(ByteAvailable());
}

TEST_F(PortFossil, WithoutCarrierSendsAreDroppedAndDrainingReturnsAtOnce) {
    ScopedEnv env("TOLK_COM1", LineSetting().c_str());
    OpenCaller();
    ASSERT_TRUE(CarrierPresent());
    line.ClosePeer();
    EXPECT_FALSE(CarrierPresent());
    // Counted after the hang-up was noticed, so an unchanged count shows that neither the send nor
    // the drain tried to write.
    uint64_t before = HostPortWriteCalls();
    SendText("nobody listens");
    WaitUntilSent();
    EXPECT_EQ(HostPortWriteCalls(), before);
    EXPECT_TRUE(PortStatus() & kStatusOutputEmpty);
}

TEST_F(PortFossil, WaitUntilSentReturnsWhenEverythingIsOut) {
    ScopedEnv env("TOLK_COM1", LineSetting().c_str());
    OpenCaller();
    std::string text;
    for (int i = 0; i < 300000; ++i) text += static_cast<char>('a' + i % 26);
    std::string got;
    // The caller has to read while the door sends: 300000 bytes may not fit in the socket's
    // buffers, and the drain would then wait for room.
    std::thread caller([&] { got = ReadBytes(line.peer, text.size(), 20000); });
    SendBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    WaitUntilSent();
    EXPECT_TRUE(PortStatus() & kStatusOutputEmpty);
    // `got` belongs to the reading thread until the join, so it is compared only afterwards.
    caller.join();
    EXPECT_TRUE(got == text);
}

TEST_F(PortFossil, PurgeSendsABreakOnlyWhenTheModemSetupAsks) {
    for (bool sendBreak : {false, true}) {
        Fresh();

        // Each round gets its own line, so bytes or a hang-up from one setting cannot affect the
        // other.
        SocketPair fresh;
        std::string setting = "fd:" + std::to_string(fresh.door);
        ScopedEnv env("TOLK_COM1", setting.c_str());
        OpenCaller();
        door.modemConfig.sendBreak() = sendBreak;
        SendText("discarded");
        UseVirtualClock(0);
        int64_t start = NowMicros();
        PurgeOutput();
        // A break holds the line for 500000 microseconds, half a second, which passes on the
        // virtual clock only.
        EXPECT_EQ(NowMicros() - start, sendBreak ? 500000 : 0);
        UseRealClock();
        EXPECT_TRUE(PortStatus() & kStatusOutputEmpty);
        SendText("kept");
        WaitUntilSent();
        // An exact match shows both that the purged text never left and that the port still sends
        // after a purge.
        EXPECT_EQ(ReadSome(fresh.peer, 1000), "kept");
    }
}

TEST_F(PortFossil, LoweringDtrHangsUp) {
    ScopedEnv env("TOLK_COM1", LineSetting().c_str());
    OpenCaller();
    SendText("bye");
    // Drained first, so that the text is out before the connection is shut down.
    WaitUntilSent();
    SetDtr(false);
    EXPECT_FALSE(CarrierPresent());
    EXPECT_EQ(ReadSome(line.peer, 1000), "bye");
    EXPECT_TRUE(SeesEof(line.peer, 1000));
    SetDtr(true);  // raising it again does not bring the caller back
    EXPECT_FALSE(CarrierPresent());
}

TEST_F(PortFossil, ClosingAndReopeningKeepsTheCaller) {
    ScopedEnv env("TOLK_COM1", LineSetting().c_str());
    OpenCaller();
    SendText("before the shell ");
    ClosePort();
    // Nothing drained or ended the transfer here, so closing the port itself must send what was
    // queued.
    EXPECT_EQ(ReadSome(line.peer, 1000), "before the shell ");
    // The `door` fields and the TOLK_COM1 setting are still in place, so the same line is opened
    // again.
    OpenSessionPort();
    SendText("after");
    WaitUntilSent();
    EXPECT_EQ(ReadSome(line.peer, 1000), "after");
}

}  // namespace
