// The caller's character set: a UTF-8 line translates the door's CP437 into
// UTF-8 and the caller's UTF-8 back into CP437; the probe that asks a
// terminal which it is; TOLK_CHARSET choosing at session open.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/hostport.h"
#include "platform/program_end.h"
#include "session/session.h"
#include "terminal/fossil.h"
#include "terminal/output.h"
#include "tests/support/process.h"
#include "tests/support/socket_peer.h"
#include "tests/terminal/caller_line_fixture.h"
#include "tests/terminal/port_bytes.h"
#include "tests/terminal/port_line_fixture.h"

namespace {

// What the door takes from the line until nothing more comes.
std::string Taken() { return DoorTakes(SIZE_MAX, 50); }

class PortCharset : public PortLineTest {
protected:
    // A fresh line, opened.
    void Reopen(bool telnet, bool utf8) {
        FreshLine();
        Open(telnet, utf8);
    }
    void Open(bool telnet, bool utf8) {
        ASSERT_TRUE(OpenLine(telnet ? "telnet:" : ""));
        HostPortSetUtf8(0, utf8);
        HostPortFlush();
        ReadSome(line.peer, 50);  // the telnet opening
    }
};

TEST_F(PortCharset, OutputIsSentAsUtf8) {
    struct Case {
        const char* what;
        std::string door, caller;
    } cases[] = {
        {"ASCII as it is", "Hello, caller!", "Hello, caller!"},
        {"box and line characters", "\xDA\xC4\xBF\xB3\xC0\xD9", "┌─┐│└┘"},
        {"blocks and shades", "\xDB\xDC\xDF\xB0\xB1\xB2", "█▄▀░▒▓"},
        {"letters", "\x8E\x99\x9A\x81\x84\x94\xE1", "ÄÖÜüäöß"},
        {"the last byte", "\xFF", "\xC2\xA0"},
        {"controls and codes stay controls", "\x1b[1;33m\r\n\b\a\x16\x01\x03\x0c", "\x1b[1;33m\r\n\b\a\x16\x01\x03\x0c"},
    };
    for (bool telnet : {false, true}) {
        for (const Case& c : cases) {
            Reopen(telnet, true);
            Send(c.door);
            HostPortFlush();
            EXPECT_EQ(Hex(ReadSome(line.peer, 1000)), Hex(c.caller)) << c.what << (telnet ? " (telnet)" : "");
        }
    }
    // Off, the door's bytes go as they are (and a telnet IAC is doubled).
    Reopen(true, false);
    Send("\xC4\xFF");
    HostPortFlush();
    EXPECT_EQ(Hex(ReadSome(line.peer, 1000)), Hex("\xC4\xFF\xFF"));
}

// What both screens show as glyphs goes out as glyphs on a UTF-8 line, the
// PC's for 01h-1Fh and 7Fh too; BEL, BS, TAB, LF, CR and ESC stay controls.
TEST_F(PortCharset, ShownBytesAreGlyphsUnderUtf8) {
    const std::string door = std::string("\x01\x02\x03\x16\x0c\x0e\x1f\x7f") + '\0' + "|\x07\x08\x09\x0a\x0d\x1b[0m\xdb";
    for (bool telnet : {false, true}) {
        Reopen(telnet, true);
        HostPortWriteShown(0, reinterpret_cast<const uint8_t*>(door.data()), door.size());
        HostPortFlush();
        EXPECT_EQ(ReadSome(line.peer, 1000), "☺☻♥▬♀♫▼⌂ |\a\b\t\n\r\x1b[0m█") << (telnet ? "telnet" : "");
    }
    // Without UTF-8 they are the door's bytes.
    Reopen(false, false);
    HostPortWriteShown(0, reinterpret_cast<const uint8_t*>(door.data()), door.size());
    HostPortFlush();
    EXPECT_EQ(Hex(ReadSome(line.peer, 1000)), Hex(door));
}

// A terminal that takes 80h-9Fh for C1 controls (CSI, OSC, DCS) but has no
// UTF-8 gets them as the nearest letters: a caller's comment cannot repaint
// or question anyone's screen. The rest of CP437 stays as it is.
TEST_F(PortCharset, C1BytesGoOutAsLetters) {
    for (bool telnet : {false, true}) {
        Reopen(telnet, false);
        HostPortSetC1Letters(0, true);
        Send("\x9b" "2J\x9b" "6n\x9d\x90\x80\x81\x8e\x99\x9a\x9f\xa0\xdb\xff");
        HostPortFlush();
        std::string expected = "c2Jc6nYECuAOUf\xa0\xdb\xff";
        if (telnet) expected += "\xff";
        EXPECT_EQ(Hex(ReadSome(line.peer, 1000)), Hex(expected)) << (telnet ? "telnet" : "");
    }
}

TEST_F(PortCharset, InputIsTakenAsCp437) {
    struct Case {
        const char* what;
        std::string caller, door;
    } cases[] = {
        {"ASCII as it is", "abc\r", "abc\r"},
        {"umlauts", "ÄÖ", "\x8E\x99"},
        {"accents and sharp s", "éàçß", "\x82\x85\x87\xE1"},
        {"box characters", "╔═╗", "\xC9\xCD\xBB"},
        {"characters CP437 lacks are dropped", "a€b😀c→d", "abcd"},
        {"a continuation byte alone is dropped", "a\x84" "b", "ab"},
        {"a sequence broken off is dropped", "a\xC3" "b", "ab"},
        {"overlong forms are dropped", "a\xC1\x81\xE0\x80\x81" "b", "ab"},
        {"bytes that start nothing are dropped", "a\xF8\xFE" "b", "ab"},
        {"escape sequences pass", "\x1b[A\x1bOD", "\x1b[A\x1bOD"},
    };
    for (bool telnet : {false, true}) {
        for (const Case& c : cases) {
            Reopen(telnet, true);
            WriteAll(line.peer, c.caller);
            EXPECT_EQ(Hex(Taken()), Hex(c.door)) << c.what << (telnet ? " (telnet)" : "");
        }
    }
    // A character split across reads is put together.
    Reopen(false, true);
    WriteAll(line.peer, "\xC3");
    EXPECT_EQ(Taken(), "");
    WriteAll(line.peer, "\x96");
    EXPECT_EQ(Hex(Taken()), Hex("\x99"));
}

// What a UTF-8 terminal of today that defers the wrap answers.
const char kAnswersOfToday[] = "\x1b[5;80R\x1b[5;2R\x1b[25;80R";

TEST_F(PortCharset, ProbeLearnsCharsetWrapAndSize) {
    struct Case {
        const char* what;
        std::string answer;  // what the caller's terminal has sent by then
        bool wrapKnown, defers, utf8;
        int columns, rows;
        std::string left;    // what stays for the door to read
        std::string wipe;    // how the probe's row is wiped
    } cases[] = {
        {"a UTF-8 terminal of today", "\x1b[5;80R\x1b[5;2R\x1b[25;80R", true, true, true, 80, 25, "", "\x1b[5H\x1b[K"},
        {"a PC-like CP437 terminal", "\x1b[6;1R\x1b[6;3R\x1b[25;80R", true, false, false, 80, 25, "", "\x1b[6H\x1b[K"},
        {"a wider and taller one", "\x1b[1;81R\x1b[1;2R\x1b[50;132R", true, true, true, 132, 50, "", "\x1b[1H\x1b[K"},
        {"no answer: nothing known", "", false, false, false, 0, 0, "", "\r\x1b[K"},
        {"keys around the answers stay", "ab\x1b[24;80Rc\x1b[24;2R\x1b[25;80Rd", true, true, true, 80, 25, "abcd",
         "\x1b[24H\x1b[K"},
        {"a garbled answer is no answer", "\x1b[5;R", false, false, false, 0, 0, "\x1b[5;R", "\r\x1b[K"},
    };
    for (const Case& c : cases) {
        Reopen(false, false);
        WriteAll(line.peer, c.answer);
        int64_t before = RealMonotonicMicros();
        CallerProbe found = HostPortProbe(0, 200000);
        int64_t took = RealMonotonicMicros() - before;
        EXPECT_EQ(found.wrapKnown, c.wrapKnown) << c.what;
        EXPECT_EQ(found.defersWrap, c.defers) << c.what;
        EXPECT_EQ(found.utf8, c.utf8) << c.what;
        EXPECT_EQ(found.columns, c.columns) << c.what;
        EXPECT_EQ(found.rows, c.rows) << c.what;
        // Three answers end the wait at once; without them it is bounded.
        if (c.columns > 0)
            EXPECT_LT(took, 150000) << c.what;
        else
            EXPECT_LT(took, 1000000) << c.what;
        HostPortFlush();
        // The probe: a blank in column 80, one two-byte character at the
        // start of the row, the cursor sent to the far corner, each with a
        // position request; then the row wiped.
        EXPECT_EQ(Hex(ReadSome(line.peer, 1000)),
                  Hex("\r\x1b[79C \x1b[6n\r\xC3\xA9\x1b[6n\x1b[999;999H\x1b[6n" + c.wipe))
            << c.what;
        EXPECT_EQ(Taken(), c.left) << c.what;
    }
}

// A terminal's answers come as the line brings them: split anywhere, with
// keys typed between them. The probe puts them together; the keys stay, in
// their order. A caller whose keys fill the whole input cannot have its
// answers read behind them: the probe stops waiting at once and the keys
// are all there.
TEST_F(PortCharset, ProbeAnswersMaySplitAndKeysStay) {
    Reopen(false, false);
    std::thread terminal([&] {
        for (const char* piece : {"x", "\x1b[5;8", "0R\x1b", "[5;2Ry\x1b[25;", "80", "R"}) {
            usleep(20000);
            WriteAll(line.peer, piece);
        }
    });
    CallerProbe found = HostPortProbe(0, 3000000);
    terminal.join();
    EXPECT_TRUE(found.wrapKnown && found.defersWrap && found.utf8);
    EXPECT_EQ(found.columns, 80);
    EXPECT_EQ(found.rows, 25);
    HostPortFlush();
    ReadSome(line.peer, 1000);
    EXPECT_EQ(Taken(), "xy");

    Reopen(false, false);
    const std::string keys(9000, 'k');
    std::thread typist([&] { WriteAll(line.peer, keys + kAnswersOfToday); });
    int64_t before = RealMonotonicMicros();
    found = HostPortProbe(0, 5000000);
    int64_t took = RealMonotonicMicros() - before;
    typist.join();
    EXPECT_LT(took, 1000000) << "the probe waited on a full input";
    EXPECT_FALSE(found.wrapKnown);
    HostPortFlush();
    ReadSome(line.peer, 1000);
    EXPECT_EQ(Taken(), keys + kAnswersOfToday);
}

// How the child of ProbeInterruptedBy ended.
constexpr int kProbeCarrierKept = 2, kProbeCarrierLost = 3;

// A door whose caller's terminal never answers is asked to end, hangs up or
// loses its caller while it waits for the answers: the wait ends within a
// second, not at its bound. Returns the child's exit code, -1 when it was
// still waiting a second later.
int ProbeInterruptedBy(int sig) {
    SocketPair line;
    pid_t pid = fork();
    if (pid == 0) {
        close(line.peer);
        setenv("TOLK_COM1", ("fd:" + std::to_string(line.door)).c_str(), 1);
        HostPortReset();
        _exit(RunProgram(
            [] {
                if (!HostPortOpen(0)) EndProgram(1);
                HostPortProbe(0, 10000000);
                EndProgram((HostPortStatus(0) & 0x0080) ? kProbeCarrierKept : kProbeCarrierLost);
            },
            [](const ProgramEnd&) {}));
    }
    // Once the questions are on the line, the door waits for the answers.
    const std::string questions = "\r\x1b[79C \x1b[6n\r\xC3\xA9\x1b[6n\x1b[999;999H\x1b[6n";
    EXPECT_EQ(ReadBytes(line.peer, questions.size(), 5000), questions);
    if (sig != 0)
        kill(pid, sig);
    else
        line.ClosePeer();
    ChildResult r = WaitChild(pid, 1000);
    if (r.timedOut) {
        kill(pid, SIGKILL);
        WaitChild(pid, 5000);
        return -1;
    }
    return r.exited ? r.exitCode : -1;
}

TEST(CharsetProbe, EndsWithinASecondOnTerminationHangUpOrCarrierLoss) {
    EXPECT_EQ(ProbeInterruptedBy(SIGTERM), 0);
    EXPECT_EQ(ProbeInterruptedBy(SIGHUP), kProbeCarrierLost);
    EXPECT_EQ(ProbeInterruptedBy(0), kProbeCarrierLost);  // the caller's side closes
}

// TOLK_CHARSET at session open, for callers of each kind.
class CallerCharset : public CallerLineTest {};

std::vector<std::string> charsetLog;

// The terminals' answers to the probe.
const char kTodaysUtf8[] = "\x1b[1;80R\x1b[1;2R\x1b[25;80R";
const char kTodaysLatin1[] = "\x1b[1;80R\x1b[1;3R\x1b[25;80R";
const char kPcLike[] = "\x1b[2;1R\x1b[2;3R\x1b[25;80R";
const char kBigUtf8[] = "\x1b[1;81R\x1b[1;2R\x1b[50;132R";

TEST_F(CallerCharset, TheSettingChoosesAtSessionOpen) {
    struct Case {
        const char* setting;  // nullptr: unset
        bool ansi, avatar;
        std::string answer;   // the terminal's answer to a probe
        bool utf8;
        bool logged;
        bool wrapFix = false, colours = false, region = false;
    } cases[] = {
        {nullptr, true, false, kTodaysUtf8, true, false, true, true, false},  // auto by default
        {nullptr, true, false, "", false, false},
        {"cp437", true, false, "", false, false},
        {"utf8", true, false, "", true, false},
        {"UTF-8", false, false, "", true, false},
        {"utf8", true, true, "", false, false},  // AVATAR commands carry raw bytes
        {"auto", true, false, kTodaysUtf8, true, false, true, true, false},
        {"auto", true, false, kTodaysLatin1, false, false, true, true, false},
        {"auto", true, false, kPcLike, false, false, false, false, false},
        {"auto", true, false, kBigUtf8, true, false, true, true, true},
        {"auto", false, false, kTodaysUtf8, false, false},  // only an ANSI caller is asked
        {"auto", true, true, kTodaysUtf8, false, false},
        {"latin1", true, false, "", false, true},
    };
    for (const Case& c : cases) {
        charsetLog.clear();
        door.boardLogWriter = [](const Str& text) {
            charsetLog.emplace_back(reinterpret_cast<const char*>(text.data()), text.size());
        };
        HostPortReset();
        OpenSessionPort();
        door.ansiOn = c.ansi;
        door.avatarOn = c.avatar;
        ScopedEnv env("TOLK_CHARSET", c.setting);
        WriteAll(line.peer, c.answer);
        usleep(20000);
        SelectCallerCharset();
        EXPECT_EQ(HostPortUtf8(), c.utf8) << (c.setting ? c.setting : "(unset)") << " ansi " << c.ansi << " avatar "
                                          << c.avatar;
        EXPECT_EQ(!charsetLog.empty(), c.logged) << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(callerFixups.wrapAfterColumn80, c.wrapFix) << c.answer;
        EXPECT_EQ(callerFixups.pcColoursAfterReset, c.colours) << c.answer;
        EXPECT_EQ(callerFixups.scrollRegion, c.region) << c.answer;
        ReadSome(line.peer, 20);
        while (ByteAvailable()) ReceiveByte();
    }
}

}  // namespace
