// The console's keyboard on a pseudo-terminal, as the door uses it while
// output streams: key queries in quick succession do not each read the
// terminal, a key typed meanwhile is still seen by the next wait, and keys
// only an enhanced keyboard has never arrive.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"

namespace {

int64_t Micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class ReviewConsole : public ::testing::Test {
protected:
    int master = -1, slave = -1;
    std::atomic<bool> stop{false};
    std::thread drain;
    std::string savedConsole, savedTerm;
    bool hadConsole = false, hadTerm = false;

    void SetUp() override {
        char name[256];
        struct winsize ws = {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, &ws), 0);
        // What the console draws is read away, so that it never blocks.
        drain = std::thread([this] {
            char buf[4096];
            while (!stop) {
                struct pollfd p = {master, POLLIN, 0};
                if (poll(&p, 1, 20) > 0 && read(master, buf, sizeof buf) <= 0) break;
            }
        });
        Keep("TOLK_CONSOLE", savedConsole, hadConsole);
        Keep("TERM", savedTerm, hadTerm);
        setenv("TOLK_CONSOLE", name, 1);
        setenv("TERM", "xterm-256color", 1);
        ScreenReset();
        ConsoleOpen();
        ASSERT_TRUE(ConsoleActive());
    }
    void TearDown() override {
        ConsoleClose();
        while (ConsoleKeyAvailable()) ConsoleReadKey();
        stop = true;
        drain.join();
        close(slave);
        close(master);
        Restore("TOLK_CONSOLE", savedConsole, hadConsole);
        Restore("TERM", savedTerm, hadTerm);
        ScreenReset();
    }
    static void Keep(const char* name, std::string& value, bool& had) {
        const char* v = getenv(name);
        had = v != nullptr;
        if (had) value = v;
    }
    static void Restore(const char* name, const std::string& value, bool had) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Key bytes until none comes for a fifth of a second.
    std::vector<int> KeysTyped() {
        std::vector<int> keys;
        for (int quiet = 0; quiet < 4;) {
            if (ConsoleKeyAvailable()) {
                keys.push_back(ConsoleReadKey());
                quiet = 0;
            } else {
                WaitForEvents(50000);
                ++quiet;
            }
        }
        return keys;
    }
};

TEST_F(ReviewConsole, StreamingKeyQueriesReadTheTerminalOncePerInterval) {
    // The output path asks for a key before every character it sends.
    constexpr int kQueries = 5000;
    uint64_t before = ConsoleKeyLooks();
    int64_t start = Micros();
    for (int i = 0; i < kQueries; ++i) ConsoleKeyAvailable();
    int64_t elapsed = Micros() - start;
    uint64_t looks = ConsoleKeyLooks() - before;
    // One look per 200 microseconds at most (and one at the start).
    EXPECT_LE(looks, static_cast<uint64_t>(elapsed / 200 + 2)) << "in " << elapsed << " us";
    EXPECT_LT(looks, static_cast<uint64_t>(kQueries));

    // A key typed meanwhile is seen by the next wait at the latest.
    Type("k");
    EXPECT_EQ(KeysTyped(), std::vector<int>{'k'});
}

TEST_F(ReviewConsole, EnhancedKeyboardKeysNeverArrive) {
    // F11, F12 (plain, Shift, Ctrl, Alt), Ctrl-Up and Ctrl-Down in their
    // xterm and rxvt forms, each followed by a letter that must come through.
    Type("\x1b[23~" "a" "\x1b[24~" "b" "\x1b[23;2~" "c" "\x1b[24;5~" "d" "\x1b[23;3~" "e"
         "\x1b[1;5A" "f" "\x1b[1;5B" "g" "\x1bOa" "h" "\x1bOb" "i");
    EXPECT_EQ(KeysTyped(), (std::vector<int>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}));
    // The keys of the standard keyboard around them still come through:
    // F10, Ctrl-Left, Ctrl-PgUp.
    Type("\x1b[21~\x1b[1;5D\x1b[5;5~");
    EXPECT_EQ(KeysTyped(), (std::vector<int>{0, 68, 0, 115, 0, 132}));
}

}  // namespace
