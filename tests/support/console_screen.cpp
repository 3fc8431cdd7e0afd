/*
 * Output reaches the screen in two steps: the reader thread appends raw bytes to pending under the
 * lock, and Sync, on the caller's thread, feeds them to the emulator. RowWith sees just what an
 * earlier Sync took in, while WaitForText and Settle poll and call Sync themselves.
 */
#include "tests/support/console_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>

ConsoleScreen::ConsoleScreen() {
    char name[256];
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, name, nullptr, &ws) != 0) return;
    slaveName = name;
    reader = std::thread([this] {
        char buf[8192];
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            // The 20 ms limit brings the loop back to check stop on a silent console, so the join
            // in HangUp can finish.
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            std::lock_guard<std::mutex> g(lock);
            pending.append(buf, static_cast<size_t>(n));
        }
    });
}

ConsoleScreen::~ConsoleScreen() { HangUp(); }

void ConsoleScreen::HangUp() {
    stop = true;
    // The thread polls and reads master, so it must end before the descriptor is closed.
    if (reader.joinable()) reader.join();
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
    // With -1 here, the destructor's call after an explicit HangUp closes nothing twice.
    slave = master = -1;
}

std::map<std::string, std::string> ConsoleScreen::Env() const {
    return {{"TOLK_CONSOLE", slaveName}, {"TERM", "xterm"}};
}

void ConsoleScreen::Type(const std::string& keys) {
    size_t done = 0;
    while (done < keys.size()) {
        ssize_t n = write(master, keys.data() + done, keys.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void ConsoleScreen::Sync() {
    std::string bytes;
    {
        std::lock_guard<std::mutex> g(lock);
        bytes.swap(pending);
    }
    if (!bytes.empty()) screen.Feed(bytes);
}

int ConsoleScreen::RowWith(const std::string& text) const { return screen.RowWith(text); }

int ConsoleScreen::WaitForText(const std::string& text, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Sync();
        if (int row = RowWith(text)) return row;
        // Tested after the search, so even a timeout of 0 looks once.
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ConsoleScreen::Settle(int quietMs) {
    auto quietSince = std::chrono::steady_clock::now();
    auto deadline = quietSince + std::chrono::seconds(10);
    for (;;) {
        bool any;
        {
            std::lock_guard<std::mutex> g(lock);
            // Must be read before Sync empties pending, or output would not restart the quiet
            // time.
            any = !pending.empty();
        }
        Sync();
        auto now = std::chrono::steady_clock::now();
        if (any) quietSince = now;
        if (now - quietSince >= std::chrono::milliseconds(quietMs) || now >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
