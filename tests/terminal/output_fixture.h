// The door output under test: a session that is open, with the caller's
// line a socket pair (TOLK_COM1=fd:N) whose far end the test reads, the
// standard devices made door devices, and the rest of the toolkit as the
// program starts. Shared by the output and emulation tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/hostport.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "terminal/codes.h"
#include "terminal/emulation.h"
#include "terminal/output.h"
#include "tests/support/door_devices.h"
#include "tests/support/vterm_caller.h"

enum class Terminal { kPlain, kAnsi, kAvatar };

class DoorOutputTest : public ::testing::Test {
protected:
    int doorFd = -1;
    int peerFd = -1;

    void SetUp() override {
        ResetToolkit();
        ScreenClear();

        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        doorFd = fds[0];
        peerFd = fds[1];
        setenv("TOLK_COM1", ("fd:" + std::to_string(doorFd)).c_str(), 1);
        ASSERT_TRUE(HostPortOpen(0));
        door.portIndex = 0;
        door.localMode = false;
        door.exitInfo.userName() = "Test Caller";
        door.exitInfo.timeLeft() = 120;
        HideStatusLine();

        OpenStandardDoorDevices();
        door.sessionOpen = true;
        Use(Terminal::kAnsi);
        localAttr = 7;
        door.remoteAttr = 7;
    }

    void TearDown() override {
        ResetToolkit();
        if (doorFd >= 0) close(doorFd);
        if (peerFd >= 0) close(peerFd);
        unsetenv("TOLK_COM1");
        // Keys a test left behind must not reach the next one.
        while (ConsoleKeyAvailable()) ConsoleReadKey();
    }


    static void Use(Terminal t) {
        door.ansiOn = t == Terminal::kAnsi;
        door.avatarOn = t == Terminal::kAvatar;
    }

    // Status page 10 is "off": the door has all 25 rows.
    static void HideStatusLine() {
        door.exitInfo.statusLinePage() = 10;
        ScreenWindow(1, 1, kScreenColumns, kScreenRows);
    }
    static void ShowStatusLine() {
        door.exitInfo.statusLinePage() = 1;
        ScreenWindow(1, 1, kScreenColumns, 23);
    }

    // Everything the caller has been sent so far.
    std::string Received() {
        HostPortFlush();
        std::string got;
        char chunk[65536];
        for (;;) {
            pollfd p{peerFd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            ssize_t n = read(peerFd, chunk, sizeof chunk);
            if (n <= 0) break;
            got.append(chunk, static_cast<size_t>(n));
        }
        return got;
    }

    static void Write(const std::string& text) {
        DeviceWrite(devices.standardOutput, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    static void TypeLocally(const std::string& keys) {
        ConsoleInjectKeys(reinterpret_cast<const uint8_t*>(keys.data()), static_cast<int>(keys.size()));
    }

    static uint8_t CharAt(int column, int row) {
        return screenBuffer[((row - 1) * kScreenColumns + (column - 1)) * 2];
    }
    static uint8_t AttrAt(int column, int row) {
        return screenBuffer[((row - 1) * kScreenColumns + (column - 1)) * 2 + 1];
    }
    static std::string Row(int row) {
        std::string s;
        for (int x = 1; x <= kScreenColumns; ++x) s += static_cast<char>(CharAt(x, row));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    // Every cell of the local screen down to `lastRow` against the caller's
    // terminal, and the cursors; the first differences are reported. A
    // blank's foreground cannot be seen, so only its background counts.
    static ::testing::AssertionResult SameAsCaller(const VtermCaller& caller, int lastRow = kScreenRows) {
        int mismatches = 0;
        std::string report;
        for (int row = 1; row <= lastRow; ++row) {
            for (int col = 1; col <= kScreenColumns; ++col) {
                uint8_t ch = CharAt(col, row), attr = AttrAt(col, row);
                uint8_t vch = caller.CharAt(col, row), vattr = caller.AttrAt(col, row);
                bool same = ch == vch && (ch == ' ' ? (attr & 0x70) == (vattr & 0x70) : attr == vattr);
                if (same) continue;
                if (++mismatches <= 5)
                    // Appended, not "(" + ...: GCC 12 at -O3 warns of a false overlap there.
                    report += std::string("(").append(std::to_string(col)) + "," + std::to_string(row) +
                              ") local " + std::to_string(ch) + "/" + std::to_string(attr) + " caller " +
                              std::to_string(vch) + "/" + std::to_string(vattr) + "\n";
            }
        }
        if (CursorX() != caller.CursorColumn() || CursorY() != caller.CursorRow()) {
            report += "cursor local (" + std::to_string(CursorX()) + "," + std::to_string(CursorY()) +
                      ") caller (" + std::to_string(caller.CursorColumn()) + "," +
                      std::to_string(caller.CursorRow()) + ")\n";
            ++mismatches;
        }
        if (mismatches == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << mismatches << " differences\n" << report;
    }
};

// Printable forms of caller bytes for failure messages.
inline std::string Shown(const std::string& bytes) {
    std::string s;
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : bytes) {
        if (c == 27) s += "\\e";
        else if (c >= 32 && c < 127 && c != '\\') s += static_cast<char>(c);
        else {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s;
}
