// tmux panes for tests: each on its own server socket, killed with it.
#include "tests/support/tmux_pane.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

// Collects standard output up to its end and drops the exit status. A failed popen also gives "",
// so the callers here judge success by whether anything was printed.
std::string ShellOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string ShellQuoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

TmuxPane::TmuxPane() {
    static std::atomic<int> counter{0};
    socket = "tolk-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

TmuxPane::~TmuxPane() {
    // Ending the server also ends the pane's command and the sleep that follows it.
    if (started) Tmux("kill-server");
}

bool TmuxPane::Available() { return !ShellOutput("command -v tmux").empty(); }

std::string TmuxPane::Tmux(const std::string& arguments) {
    return ShellOutput("tmux -L " + socket + " " + arguments + " 2>/dev/null");
}

bool TmuxPane::Start(const std::string& command, bool utf8) {
    // No user configuration; the pane stays when its command ends.
    std::string env = utf8 ? "LANG=C.UTF-8 LC_ALL=C.UTF-8 " : "LANG=C LC_ALL=C ";
    std::string flags = utf8 ? " -u" : "";
    // The sleep keeps the pane and its last screen readable for 600 seconds after the command. The
    // quoting makes command and sleep one argument for tmux; without it the outer shell would run
    // the sleep itself.
    ShellOutput(env + "tmux -L " + socket + flags + " -f /dev/null new-session -d -s pane -x 80 -y 25 " +
                ShellQuoted(command + "; sleep 600") + " 2>/dev/null");
    // The status line would take one of the 25 rows from the pane.
    Tmux("set-option -g status off");
    // Error messages are discarded, so empty output means that there is no such pane.
    started = !Tmux("list-panes -t pane").empty();
    return started;
}

std::vector<std::string> TmuxPane::Rows() {
    std::string text = Tmux("capture-pane -p -t pane");
    std::vector<std::string> rows;
    size_t start = 0;
    // Output that ends in a newline leaves an empty piece after the last row; the limit of 25
    // keeps it out when the screen is full. Shorter output is padded with empty rows by the resize
    // below.
    while (start <= text.size() && rows.size() < 25) {
        size_t end = text.find('\n', start);
        std::string row = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    rows.resize(25);
    return rows;
}

std::string TmuxPane::Screen() {
    std::string s;
    for (const std::string& r : Rows()) s += r + "\n";
    return s;
}

std::string TmuxPane::Tty() {
    std::string tty = Tmux("display-message -p -t pane '#{pane_tty}'");
    while (!tty.empty() && (tty.back() == '\n' || tty.back() == ' ')) tty.pop_back();
    return tty;
}

void TmuxPane::Keys(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
        Tmux("send-keys -t pane " + ShellQuoted(k));
        // One key at a time, as typed: a terminal's sequences arrive whole.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// With -l the word Enter is typed as five letters instead of being pressed as a key.
void TmuxPane::Text(const std::string& text) { Tmux("send-keys -t pane -l " + ShellQuoted(text)); }

bool TmuxPane::WaitFor(const std::string& text, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Screen().find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
