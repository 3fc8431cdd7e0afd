// The caller's character set: a UTF-8 line translates the door's CP437 into
// UTF-8 and the caller's UTF-8 back into CP437; the probe that asks a
// terminal which it is; TOLK_CHARSET choosing at session open.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hostport.h"
#include "session/session.h"
#include "terminal/fossil.h"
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

TEST_F(PortCharset, ProbeTellsUtf8FromCp437) {
    struct Case {
        const char* what;
        std::string answer;  // what the caller's terminal has sent by then
        bool utf8;
        std::string left;    // what stays for the door to read
    } cases[] = {
        {"a UTF-8 terminal stands in column 2", "\x1b[5;2R", true, ""},
        {"a CP437 terminal stands in column 3", "\x1b[5;3R", false, ""},
        {"no answer is CP437", "", false, ""},
        {"keys around the answer stay", "ab\x1b[24;2Rcd", true, "abcd"},
        {"a garbled answer is no answer", "\x1b[5;R", false, "\x1b[5;R"},
    };
    for (const Case& c : cases) {
        Reopen(false, false);
        WriteAll(line.peer, c.answer);
        EXPECT_EQ(HostPortProbeUtf8(0, 200000), c.utf8) << c.what;
        HostPortFlush();
        // The probe: one two-byte character at the start of the line and a
        // position request, then the line wiped.
        EXPECT_EQ(Hex(ReadSome(line.peer, 1000)), Hex("\r\xC3\xA9\x1b[6n\r\x1b[K")) << c.what;
        EXPECT_EQ(Taken(), c.left) << c.what;
    }
}

// TOLK_CHARSET at session open, for callers of each kind.
class CallerCharset : public CallerLineTest {};

std::vector<std::string> charsetLog;

TEST_F(CallerCharset, TheSettingChoosesAtSessionOpen) {
    struct Case {
        const char* setting;  // nullptr: unset
        bool ansi, avatar;
        std::string answer;   // the terminal's answer to a probe
        bool utf8;
        bool logged;
    } cases[] = {
        {nullptr, true, false, "", false, false},
        {"cp437", true, false, "", false, false},
        {"utf8", true, false, "", true, false},
        {"UTF-8", false, false, "", true, false},
        {"utf8", true, true, "", false, false},  // AVATAR commands carry raw bytes
        {"auto", true, false, "\x1b[1;2R", true, false},
        {"auto", true, false, "\x1b[1;3R", false, false},
        {"auto", false, false, "\x1b[1;2R", false, false},  // only an ANSI caller is asked
        {"auto", true, true, "\x1b[1;2R", false, false},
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
        ReadSome(line.peer, 20);
        while (ByteAvailable()) ReceiveByte();
    }
}

}  // namespace
