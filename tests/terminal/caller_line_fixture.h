// An open door session whose caller is on a socket pair (TOLK_COM1=fd:N),
// the clock virtual at noon and the input state fresh, for tests of what the
// caller's and the local keys do. Shared by the key-input and line-editor
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/hostport.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "tests/support/remote_call.h"
#include "tests/support/socket_peer.h"

// Noon of a day, as local microseconds since 1970.
inline constexpr int64_t kNoon = (20444LL * 86400 + 12 * 3600) * 1000000;

// The bytes of `values` (each 0 to 255) as a string.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// Drops every key the local keyboard still holds.
inline void DrainConsole() {
    while (ConsoleKeyAvailable()) ConsoleReadKey();
}

class CallerLineTest : public ::testing::Test {
protected:
    SocketPair line;
    ScopedEnv com1{"TOLK_COM1", ("fd:" + std::to_string(line.door)).c_str()};
    // Where the board's log lines go; a fixture that keeps them sets this
    // before SetUp.
    BoardLogWriter logWriter = [](const Str&) {};

    void SetUp() override {
        // Time moves only when a wait lets it, so that no minute is charged
        // and no idle tick counted behind a test's back.
        UseVirtualClock(kNoon);
        ResetToolkit();
        DrainConsole();
        SetUpRemoteCall("Test Caller", logWriter);
        OpenSessionPort();
    }
    void TearDown() override {
        UseRealClock();
        ResetToolkit();
        DrainConsole();
    }

};
