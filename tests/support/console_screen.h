// The sysop's console in end-to-end tests: a pseudo-terminal the door draws
// on (TOLK_CONSOLE names its slave side), the sysop's keys typed on its
// master side as a terminal sends them, and what the console shows read
// back through a terminal emulator, cell by cell as code page 437
// characters and PC attributes. A thread keeps reading the master side, so
// the door never waits on a console that nobody looks at.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/vterm_caller.h"

struct ConsoleScreen {
    int master = -1;
    int slave = -1;   // held open, so that the master never reads as hung up
    std::string slaveName;
    VtermCaller screen{25, 80, true};

    ConsoleScreen();
    ~ConsoleScreen();
    ConsoleScreen(const ConsoleScreen&) = delete;
    ConsoleScreen& operator=(const ConsoleScreen&) = delete;

    // The door's environment for this console.
    std::map<std::string, std::string> Env() const;
    // Keys as the sysop's terminal sends them ("\x1b" "c" is Alt-C).
    void Type(const std::string& keys);
    // Takes what the door has drawn so far into the screen.
    void Sync();
    // Waits until some row shows `text`; its row (0 when it did not come).
    int WaitForText(const std::string& text, int timeoutMs = 10000);
    // Waits until nothing more has been drawn for `quietMs`.
    void Settle(int quietMs = 150);
    // The first row showing `text`, 0 when none does.
    int RowWith(const std::string& text) const;
    // The sysop's terminal goes away: both sides of the pseudo-terminal are
    // closed, so the door's side reads as hung up.
    void HangUp();

private:
    std::mutex lock;
    std::string pending;
    std::atomic<bool> stop{false};
    std::thread reader;
};
