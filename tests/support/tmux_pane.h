// A real terminal of today for tests: one tmux pane of 80 x 25 on a tmux
// server of its own (a socket name unique to the test process and pane, so
// that tests running at the same time never meet), running a command. Its
// screen is read back with capture-pane; keys are typed with send-keys.
#pragma once

#include <string>
#include <vector>

#include "tests/support/screen_cells.h"

struct TmuxPane {
    std::string socket;
    bool started = false;

    TmuxPane();
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Whether tmux can be run here at all.
    static bool Available();
    // Starts `command` (a shell command line) in the pane; with `utf8` the
    // pane is a UTF-8 terminal (tmux -u, a UTF-8 locale).
    bool Start(const std::string& command, bool utf8 = true);
    // The pane's rows as shown (UTF-8 text), trailing blanks removed; row 1
    // first. Always 25 entries once started.
    std::vector<std::string> Rows();
    std::string Screen();  // the rows joined with "\n"
    // The pane's 80 x 25 cells with their colours (capture-pane -e), each as
    // the CP437 byte of its glyph ('?' when it has none) and a PC attribute;
    // the terminal's default colours read as grey on black.
    std::vector<PcCell> Cells();
    // The terminal device the pane's program runs on.
    std::string Tty();
    // Types tmux key names ("a", "Left", "BSpace", "Enter"...) one by one.
    void Keys(const std::vector<std::string>& keys);
    // Types text literally (UTF-8 included).
    void Text(const std::string& text);
    // Waits until the screen shows `text` (at most `timeoutMs`).
    bool WaitFor(const std::string& text, int timeoutMs = 10000);

    std::string Tmux(const std::string& arguments);
};

// A caller at the wall's question in `pane` adds a line: "y", types `text`
// (shown in the field as `shown`), saves it and leaves with "n". Empty when
// every step came; otherwise the step that did not and the pane's screen.
std::string AddLineInPane(TmuxPane& pane, const std::string& text, const std::string& shown);

// Runs a shell command and returns what it printed.
std::string ShellOutput(const std::string& command);
// `text` quoted for the shell.
std::string ShellQuoted(const std::string& text);
