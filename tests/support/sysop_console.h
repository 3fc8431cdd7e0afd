// The sysop's console in end-to-end tests: a pseudo-terminal of 80 x 25 that
// the test holds and names to the door (TOLK_CONSOLE). The test types what a
// sysop's terminal sends; everything the door draws is replayed into a
// terminal emulator, so the test reads the local screen as the sysop sees
// it. A thread drains the terminal all the time, so the door never waits
// on it.
//
// Only available when libvterm is (TOLK_HAVE_VTERM).
#pragma once

#include <string>

struct SysopConsoleImpl;

struct SysopConsole {
    SysopConsole();
    ~SysopConsole();
    SysopConsole(const SysopConsole&) = delete;
    SysopConsole& operator=(const SysopConsole&) = delete;

    std::string slaveName;   // the terminal's device, for TOLK_CONSOLE
    bool Ready() const { return !slaveName.empty(); }

    void Type(const std::string& bytes);
    // Row 1..25 as the sysop sees it (UTF-8, trailing blanks removed).
    std::string Row(int row) const;
    // Waits (up to `timeoutMs`) until row `row` contains `text`.
    bool WaitForRow(int row, const std::string& text, int timeoutMs = 10000) const;
    // Waits until some row contains `text`.
    bool WaitForText(const std::string& text, int timeoutMs = 10000) const;
    // Every row, joined by "\n" (for failure messages).
    std::string Screen() const;
    // Everything the door wrote to the terminal so far, raw.
    std::string Drawn() const;

    SysopConsoleImpl* impl;
};

// The sequence a terminal of type `term` sends for a key, from its terminfo
// description (capability names such as "kcuu1", "kf1"); empty when the
// description has none.
std::string TerminfoKey(const char* term, const char* capability);
