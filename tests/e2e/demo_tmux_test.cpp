// The README's demo command in a real terminal (tmux): the wall appears, a
// comment can be added, and the door ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/support/process.h"

namespace {

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A tmux server of its own (its own socket), so that tests running at the
// same time never meet.
struct Tmux {
    std::string name;
    explicit Tmux(std::string n) : name(std::move(n)) {}
    ~Tmux() { Shell(Command("kill-server") + " 2>/dev/null"); }
    std::string Command(const std::string& verb) { return "tmux -L " + name + " " + verb; }
    std::string Screen() { return Shell(Command("capture-pane -p -t " + name) + " 2>/dev/null"); }
    void Keys(const std::string& keys) { Shell(Command("send-keys -t " + name + " " + keys)); }
    bool WaitFor(const std::string& text, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            if (Screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST(Demo, RunsInATerminalAndTakesAComment) {
    if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    std::string demo = dir.File("demo");
    std::string session = "muralis-demo-" + std::to_string(getpid());
    Tmux tmux(session);
    std::string command = "MURALIS_DEMO_DIR=" + demo + " " + SOURCE_DIR + "/scripts/demo.sh; echo DEMO-EXIT=$?; sleep 60";
    Shell(tmux.Command("new-session -d -s " + session + " -x 80 -y 25 '" + command + "'"));
    ASSERT_TRUE(tmux.WaitFor("MURALIS Version 1.00", 240000)) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("Write on the wall?", 5000)) << tmux.Screen();
    tmux.Keys("y");
    ASSERT_TRUE(tmux.WaitFor("Type your line", 5000)) << tmux.Screen();
    tmux.Keys("'A line typed in tmux' Enter");
    ASSERT_TRUE(tmux.WaitFor("Save your line?", 5000)) << tmux.Screen();
    tmux.Keys("y");
    ASSERT_TRUE(tmux.WaitFor("A line typed in tmux", 20000)) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("Write on the wall?", 20000)) << tmux.Screen();
    tmux.Keys("n");
    ASSERT_TRUE(tmux.WaitFor("DEMO-EXIT=0", 10000)) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("Now returning to The Demo Board"), std::string::npos) << tmux.Screen();
    EXPECT_NE(ReadFileBytes(demo + "/muralis.txt").find("A line typed in tmux\r\n"), std::string::npos);
}

}  // namespace
