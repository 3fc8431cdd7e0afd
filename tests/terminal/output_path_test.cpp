// The door output path and the door devices: the 128-character pieces, the
// stop keys of a running display, writes made from inside the path, node
// messages shown by the clear screen, and the door's line input.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/dos.h"
#include "tests/terminal/output_fixture.h"
#include "terminal/input.h"
#include "tests/support/door_devices.h"

namespace {

using OutputPath = DoorOutputTest;

std::vector<int> pieceSizes;

// Notes the size of every piece the device hands over, then lets the door
// routine do its work.
int CountingTransfer(TextDevice& device) {
    pieceSizes.push_back(device.count);
    return DoorDeviceTransfer(device);
}

TEST_F(OutputPath, LongWritesArriveInPiecesOf128) {
    pieceSizes.clear();
    SendStandardOutputTo(CountingTransfer);
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    Write(text);
    EXPECT_EQ(pieceSizes, (std::vector<int>{128, 128, 44}));
    EXPECT_EQ(Received(), text);
    // 300 characters fill three rows and a bit: the screen shows them too.
    EXPECT_EQ(Row(1), text.substr(0, 80));
    EXPECT_EQ(Row(4), text.substr(240));
}

TEST_F(OutputPath, CodesSplitAcrossPiecesAndWritesStillWork) {
    // An AVATAR colour whose bytes straddle a piece boundary, and one
    // split over two writes, are performed whole.
    Use(Terminal::kAvatar);
    std::string text = std::string(127, '.') + "\x16\x01\x1e" + "X";
    Write(text);
    Write("\x16");
    Write("\x01");
    Write("\x4f" "Y");
    EXPECT_EQ(Shown(Received()), Shown(text + "\x16\x01\x4f" "Y"));
    EXPECT_EQ(CharAt(48, 2), 'X');
    EXPECT_EQ(AttrAt(48, 2), 0x1E);
    EXPECT_EQ(AttrAt(49, 2), 0x4F);
    EXPECT_EQ(door.remoteAttr, 0x4F);
}

TEST_F(OutputPath, PatternRepeatWritesThroughThePathAgain) {
    // The nested writes come back through the AVATAR layer, the caller and
    // the local screen; the caller gets the expanded text.
    for (Terminal t : {Terminal::kAvatar, Terminal::kAnsi, Terminal::kPlain}) {
        Use(t);
        ScreenClear();
        Write("<\x16\x19\x02" "ab\x03>");
        EXPECT_EQ(Received(), "<ababab>");
        EXPECT_EQ(Row(1), "<ababab>");
    }
    // A pattern holding an AVATAR colour sets it each time round.
    Use(Terminal::kAvatar);
    ScreenClear();
    Write("\x16\x19\x04\x16\x01\x1c" "Z\x02");
    EXPECT_EQ(Shown(Received()), Shown("\x16\x01\x1c" "Z\x16\x01\x1c" "Z"));
    EXPECT_EQ(Row(1), "ZZ");
    EXPECT_EQ(AttrAt(2, 1), 0x1C);
    // A pattern of 200 characters, 3 times, crosses many pieces.
    ScreenClear();
    std::string pattern(200, '*');
    std::string command = std::string("\x16\x19") + static_cast<char>(200) + pattern + "\x03";
    Write(command);
    EXPECT_EQ(Received(), std::string(600, '*'));
}

TEST_F(OutputPath, PatternRepeatInsideAPatternIsDropped) {
    // Each level would multiply the output by up to 255; a repeat met while
    // a pattern is being written is not performed, so a few hostile bytes
    // cannot make endless output.
    Use(Terminal::kAvatar);
    std::string inner = std::string("\x16\x19\x01") + "q" + "\xff";
    std::string outer = std::string("\x16\x19") + static_cast<char>(inner.size() + 1) + inner + "+" + "\x04";
    Write(outer + "!");
    EXPECT_EQ(Received(), "++++!");
    EXPECT_EQ(Row(1), "++++!");
}

TEST_F(OutputPath, TheOutputRoutineLeavesTheDeviceBufferAlone) {
    // Called on its own, the routine sends its text; what the device holds
    // goes at the device's next flush, not lost and not sent twice.
    devices.standardOutput.buffer[0] = 'Q';
    devices.standardOutput.count = 1;
    const uint8_t text[] = {'a', 'b'};
    DoorWriteBuffer(text, 2);
    EXPECT_EQ(Received(), "ab");
    FlushOutput();
    EXPECT_EQ(Received(), "Q");
    FlushOutput();
    EXPECT_EQ(Received(), "");
}

TEST_F(OutputPath, StopKeysStopTheOutputAndStayReadable) {
    door.stopKeys = "sS";
    TypeLocally("x");
    Write("abc");
    EXPECT_EQ(Received(), "abc");  // a key that is not a stop key is discarded
    EXPECT_FALSE(ConsoleKeyAvailable());
    EXPECT_EQ(door.stopKeys, "sS");

    TypeLocally("s");
    Write("defgh");
    // The key is seen before "d": "d" still goes out, the rest is dropped.
    EXPECT_EQ(Received(), "d");
    EXPECT_EQ(Row(1), "abcd");
    ASSERT_EQ(door.stopKeys.size(), 3u);
    EXPECT_EQ(door.stopKeys[0], 0);
    const Str& buffer = door.lastKeyLocal ? door.localKeyBuffer : door.remoteKeyBuffer;
    EXPECT_EQ(buffer[0], 's');

    Write("more");
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(Row(1), "abcd");
    // The display reads the key that stopped it.
    EXPECT_EQ(GetKey(), 's');
    EXPECT_TRUE(door.lastKeyLocal);
}

TEST_F(OutputPath, TheCallersStopKeyGoesBackToTheCallersBuffer) {
    door.stopKeys = "sS";
    ASSERT_EQ(write(peerFd, "S", 1), 1);
    Write("abc");
    EXPECT_EQ(Received(), "a");
    EXPECT_EQ(door.stopKeys[0], 0);
    EXPECT_EQ(door.remoteKeyBuffer, "S");
    EXPECT_TRUE(door.localKeyBuffer.empty());
    EXPECT_EQ(GetKey(), 'S');
    EXPECT_FALSE(door.lastKeyLocal);
}

TEST_F(OutputPath, TwoByteKeysDuringADisplayAreDiscarded) {
    door.stopKeys = "sS";
    const uint8_t f1[2] = {0, 59};
    ConsoleInjectKeys(f1, 2);
    Write("text");
    EXPECT_EQ(Received(), "text");
    EXPECT_EQ(door.stopKeys, "sS");
    EXPECT_FALSE(ConsoleKeyAvailable());
}

TEST_F(OutputPath, WithoutStopKeysKeysAreLeftAlone) {
    TypeLocally("k");
    Write("text");
    EXPECT_EQ(Received(), "text");
    // The key is still there for whoever reads keys next.
    EXPECT_TRUE(PollInput());
    EXPECT_EQ(GetKey(), 'k');
}

TEST_F(OutputPath, InputDeviceDoesNotFlushOnOpen) {
    TextDevice input;
    input.forInput = true;
    input.flush = DoorDeviceTransfer;
    DoorDeviceOpen(input);
    EXPECT_NE(input.flush, DoorDeviceTransfer);
    EXPECT_EQ(input.flush(input), 0);
    TextDevice output;
    output.flush = DoorDeviceTransfer;
    DoorDeviceOpen(output);
    EXPECT_EQ(output.flush, DoorDeviceTransfer);
    EXPECT_EQ(DoorDeviceClose(output), 0);
}

TEST_F(OutputPath, ReadLineEchoesAndEditsTheLine) {
    const uint8_t keys[] = {'a', 'b', 0, 72, 1, 27, 'c', 8, 'd', 31, 13};
    ConsoleInjectKeys(keys, sizeof keys);
    Str line = InLine();
    EXPECT_EQ(line, "abd");
    EXPECT_EQ(Shown(Received()), Shown("abc\b \bd\r\n"));
    EXPECT_EQ(Row(1), "abd");
}

TEST_F(OutputPath, ReadLineEchoesEachKeyInOneWrite) {
    // A rub-out, a doubled backquote and the line end each go out whole:
    // the poll after a write (which may run the sysop's hot keys) never
    // comes in the middle of one key's echo.
    pieceSizes.clear();
    SendStandardOutputTo(CountingTransfer);
    TypeLocally("ab\b`\r");
    EXPECT_EQ(InLine(), "a`");
    EXPECT_EQ(pieceSizes, (std::vector<int>{1, 1, 3, 2, 2}));
    EXPECT_EQ(Received(), "ab\b \b`\r\n");
}

TEST_F(OutputPath, ReadLineBackspaceOnAnEmptyLineDoesNothing) {
    const uint8_t keys[] = {8, 8, 'z', 13};
    ConsoleInjectKeys(keys, sizeof keys);
    EXPECT_EQ(InLine(), "z");
    EXPECT_EQ(Shown(Received()), Shown("z\r\n"));
}

TEST_F(OutputPath, ReadLineKeepsWhatFitsTheDeviceBuffer) {
    std::string keys(200, 'w');
    keys += "\r";
    TypeLocally(keys);
    Str line = InLine();
    EXPECT_EQ(line.size(), 126u);
    EXPECT_EQ(Received(), std::string(126, 'w') + "\r\n");
}

class NodeMessages : public DoorOutputTest {
protected:
    std::string dir;
    void SetUp() override {
        DoorOutputTest::SetUp();
        char tmpl[] = "/tmp/tolk_nodemsg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        door.boardConfig.multiLine() = true;
        door.boardSystemDir = Str(dir + "/");
        door.nodeNumber = 2;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
        DoorOutputTest::TearDown();
    }
    void WriteFile(const std::string& path, const std::string& content) {
        std::ofstream f(path, std::ios::binary);
        f << content;
    }
    bool Exists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
};

const char kClear[] = ":\b \b\x1b[0;36m\x1b[2J\x1b[H";

TEST_F(NodeMessages, ShownAfterTheClearPausingAtByte1ThenErased) {
    std::string path = dir + "/NODE2.RA";
    WriteFile(path, "Page from node 1\r\nPress\x01 Enter\x01!\r\n");
    TypeLocally("x\r\r");  // "x" is not Enter and is passed over
    DoorClearScreen();
    EXPECT_EQ(Shown(Received()),
              Shown(std::string(kClear) + "Page from node 1\r\nPress Enter!\r\n" + kClear));
    EXPECT_FALSE(Exists(path));
    // Both Enters were waited for.
    EXPECT_FALSE(ConsoleKeyAvailable());
    EXPECT_TRUE(door.localKeyBuffer.empty());
    // The second clear left the screen empty.
    EXPECT_EQ(Row(1), "");
}

TEST_F(NodeMessages, TakenFromTheSemaphoreDirectoryWhenOneIsSet) {
    std::string sem = dir + "/sem";
    ASSERT_EQ(mkdir(sem.c_str(), 0700), 0);
    door.boardConfig.semaphorePath() = Str(sem);  // without a trailing separator
    WriteFile(dir + "/NODE2.RA", "not this one\r\n");
    WriteFile(sem + "/NODE2.RA", "from the semaphore directory\r\n");
    DoorClearScreen();
    EXPECT_EQ(Shown(Received()),
              Shown(std::string(kClear) + "from the semaphore directory\r\n" + kClear));
    EXPECT_FALSE(Exists(sem + "/NODE2.RA"));
    EXPECT_TRUE(Exists(dir + "/NODE2.RA"));
}

TEST_F(NodeMessages, OnlyOnMultiLineBoardsAndOnlyForThisNode) {
    WriteFile(dir + "/NODE2.RA", "hello\r\n");
    WriteFile(dir + "/NODE3.RA", "for node 3\r\n");
    door.boardConfig.multiLine() = false;
    DoorClearScreen();
    EXPECT_EQ(Shown(Received()), Shown(kClear));
    EXPECT_TRUE(Exists(dir + "/NODE2.RA"));

    door.boardConfig.multiLine() = true;
    door.nodeNumber = 4;
    DoorClearScreen();
    EXPECT_EQ(Shown(Received()), Shown(kClear));
    EXPECT_TRUE(Exists(dir + "/NODE3.RA"));
}

TEST_F(NodeMessages, AMessageThatCannotBeErasedIsNotShownTwiceInARow) {
    // The message sits in a directory the door may read but not change:
    // the clear that ends it must not show it again (and again ...), but a
    // later clear shows it once more. Root may erase anything, so then the
    // door runs as an ordinary user in a child process.
    std::string ro = dir + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    WriteFile(ro + "/NODE2.RA", "stuck\r\n");
    ASSERT_EQ(chmod((ro + "/NODE2.RA").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    door.boardSystemDir = Str(ro + "/");
    auto twice = [] {
        DoorClearScreen();
        DoorClearScreen();
        HostPortFlush();
    };
    if (geteuid() == 0) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            twice();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    } else {
        ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
        twice();
        chmod(ro.c_str(), 0755);
    }
    std::string once = std::string(kClear) + "stuck\r\n" + kClear;
    EXPECT_EQ(Shown(Received()), Shown(once + once));
    EXPECT_TRUE(Exists(ro + "/NODE2.RA"));
}

TEST_F(NodeMessages, LongAndOddLinesAreShownSafely) {
    std::string line(400, 'L');
    WriteFile(dir + "/NODE2.RA", line + "\nlast line without an end");
    DoorClearScreen();
    std::string got = Received();
    EXPECT_NE(got.find(std::string(255, 'L') + "\r\n"), std::string::npos);
    EXPECT_EQ(got.find(std::string(256, 'L')), std::string::npos);
    EXPECT_NE(got.find("last line without an end\r\n"), std::string::npos);
}

}  // namespace
