// tmux panes for tests: each on its own server socket, killed with it.
#include "tests/support/tmux_pane.h"

#include "tests/support/vterm_caller.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

// Returns the command's standard output and drops its exit code, so callers that need to know of
// success append "&& echo ok" and compare the text. A failed popen gives an empty string too.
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

// Between single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

TmuxPane::TmuxPane() {
    static std::atomic<int> counter{0};
    // The pid keeps test processes running side by side apart, and the counter keeps panes within
    // one process apart, so kill-server in the destructor ends this pane's server alone.
    socket = "tolk-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

TmuxPane::~TmuxPane() {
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
    ShellOutput(env + "tmux -L " + socket + flags + " -f /dev/null new-session -d -s pane -x 80 -y 25 " +
                ShellQuoted(command + "; sleep 600") + " 2>/dev/null");
    Tmux("set-option -g status off");
    // The exit code of new-session is not seen, so the pane is asked for instead: with no server
    // or session the listing is empty.
    started = !Tmux("list-panes -t pane").empty();
    return started;
}

std::vector<std::string> TmuxPane::Rows() {
    std::string text = Tmux("capture-pane -p -t pane");
    std::vector<std::string> rows;
    size_t start = 0;
    // The newline after the last row would start one row more, which the limit of 25 cuts off; the
    // resize below fills up a short capture, so callers can index 0 to 24 even when tmux gave
    // nothing.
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

std::vector<PcCell> TmuxPane::Cells() {
    // -e keeps the colour sequences and -N the trailing blanks, whose background counts in the
    // comparison.
    std::string text = Tmux("capture-pane -p -e -N -t pane");
    std::vector<PcCell> cells(PcScreen::kColumns * PcScreen::kRows);
    // -1 stands for the terminal's default colour. These values carry over from cell to cell and
    // across line ends until a sequence changes them.
    int fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false;
    auto sgr = [&](const std::vector<int>& ps) {
        if (ps.empty()) fg = bg = -1, bold = blink = reverse = false;
        for (size_t i = 0; i < ps.size(); ++i) {
            int p = ps[i];
            if (p == 0) fg = bg = -1, bold = blink = reverse = false;
            else if (p == 1) bold = true;
            else if (p == 5) blink = true;
            else if (p == 7) reverse = true;
            else if (p == 22) bold = false;
            else if (p == 25) blink = false;
            else if (p == 27) reverse = false;
            else if (p >= 30 && p <= 37) fg = p - 30;
            else if (p == 39) fg = -1;
            else if (p >= 40 && p <= 47) bg = p - 40;
            else if (p == 49) bg = -1;
            else if (p >= 90 && p <= 97) fg = p - 90 + 8;
            else if (p >= 100 && p <= 107) bg = p - 100 + 8;
            else if ((p == 38 || p == 48) && i + 2 < ps.size() && ps[i + 1] == 5) {
                (p == 38 ? fg : bg) = ps[i + 2];
                // Steps over the 5 and the index: 38;5;12 sets fg to 12, and its 5 is not taken
                // for blink.
                i += 2;
            }
        }
    };
    int row = 0, column = 0;
    for (size_t i = 0; i < text.size() && row < PcScreen::kRows;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++row;
            column = 0;
            ++i;
            continue;
        }
        if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            std::vector<int> ps;
            size_t j = i + 2;
            // -1 means no digit yet, so an empty parameter between semicolons becomes 0: "1;;31"
            // gives 1, 0, 31.
            int value = -1;
            for (; j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';'); ++j) {
                if (text[j] == ';') {
                    ps.push_back(value < 0 ? 0 : value);
                    value = -1;
                } else {
                    value = (value < 0 ? 0 : value * 10) + (text[j] - '0');
                }
            }
            if (value >= 0) ps.push_back(value);
            // Sequences with another final byte are read over without effect.
            if (j < text.size() && text[j] == 'm') sgr(ps);
            i = j + 1;
            continue;
        }
        // One UTF-8 character: one cell.
        uint32_t u = c;
        // The lead byte tells how many bytes follow, and the mask keeps its own value bits. E2 96
        // 88 has two more: u starts as 2, becomes 96h, then 2588h, the full block.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more) u = c & (0x3F >> more);
        for (int k = 1; k <= more && i + k < text.size(); ++k) u = (u << 6) | (text[i + k] & 0x3F);
        i += 1 + more;
        // Characters past column 80 are counted but not stored, as they would land in the next
        // row's cells.
        if (column < PcScreen::kColumns) {
            int b = Cp437OfShown(u);
            // A bright index counts as bold, as the PC's bright colours do.
            int f = fg >= 8 ? fg - 8 : fg;
            bool bright = bold || fg >= 8;
            cells[row * PcScreen::kColumns + column] =
                PcCell{static_cast<uint8_t>(b < 0 ? '?' : b),
                       PcAttributeFromAnsi(f, bg < 0 ? -1 : (bg & 7), bright, blink, reverse)};
        }
        ++column;
    }
    return cells;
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
        // Without -l tmux reads key names, so "Enter" presses the key; Text passes -l to have its
        // characters typed as they are.
        Tmux("send-keys -t pane " + ShellQuoted(k));
        // One key at a time, as typed: a terminal's sequences arrive whole.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

void TmuxPane::Text(const std::string& text) { Tmux("send-keys -t pane -l " + ShellQuoted(text)); }

// Looks at least once, even with a time limit of 0. Rows lose their trailing blanks, so a text
// ending in a blank is not found at a row's end.
bool TmuxPane::WaitFor(const std::string& text, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Screen().find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Returns "" on success, else the missing text together with the screen. Each step waits for its
// prompt before the next key is sent, so no key reaches the program before it asks.
std::string AddLineInPane(TmuxPane& pane, const std::string& text, const std::string& shown) {
    auto missing = [&](const std::string& what) { return "no \"" + what + "\" on\n" + pane.Screen(); };
    pane.Keys({"y"});
    if (!pane.WaitFor("Your line:")) return missing("Your line:");
    pane.Text(text);
    // The underscores must follow directly after the text, so a line still being typed does not
    // match.
    if (!pane.WaitFor(shown + "___")) return missing(shown + "___");
    pane.Keys({"Enter"});
    if (!pane.WaitFor("Save it?")) return missing("Save it?");
    pane.Keys({"y"});
    if (!pane.WaitFor("Add a line?", 20000)) return missing("Add a line?");
    pane.Keys({"n"});
    return "";
}
