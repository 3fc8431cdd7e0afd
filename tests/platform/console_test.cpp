// The console on a pseudo-terminal: what it draws (read back from the pty's
// master side through a terminal emulator), the keys it turns terminal
// sequences into (and the ones only an enhanced keyboard has, which never
// arrive), how seldom streaming output makes it read the terminal, closing
// with the screen text left behind, handing the terminal away, and the
// choice of terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/screen.h"

#include <vterm.h>

namespace {

// Keeps the environment variables a test changes and puts them back.
struct EnvGuard {
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> unset;
    void Set(const char* name, const char* value) {
        Remember(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    void Remember(const char* name) {
        const char* v = getenv(name);
        if (v)
            saved.emplace_back(name, v);
        else
            unset.emplace_back(name);
    }
    ~EnvGuard() {
        for (auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
        for (auto& n : unset) unsetenv(n.c_str());
    }
};

// A pseudo-terminal whose master side is drained by a thread, so that the
// console's writes never block.
struct Pty {
    int master = -1, slave = -1;
    std::string slaveName;
    std::mutex lock;
    std::string output;
    std::atomic<bool> stop{false};
    std::thread reader;

    bool Open() {
        char name[256];
        struct winsize ws = {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (openpty(&master, &slave, name, nullptr, &ws) != 0) return false;
        slaveName = name;
        reader = std::thread([this] {
            char buf[4096];
            while (!stop) {
                struct pollfd p = {master, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0) break;
                std::lock_guard<std::mutex> g(lock);
                output.append(buf, static_cast<size_t>(n));
            }
        });
        return true;
    }
    // The far side goes away, as when the sysop's terminal window closes.
    void HangUp() {
        stop = true;
        if (reader.joinable()) reader.join();
        if (master >= 0) close(master);
        master = -1;
    }
    void Close() {
        stop = true;
        if (reader.joinable()) reader.join();
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
        slave = master = -1;
    }
    ~Pty() { Close(); }

    std::string Output() {
        std::lock_guard<std::mutex> g(lock);
        return output;
    }
    void ClearOutput() {
        std::lock_guard<std::mutex> g(lock);
        output.clear();
    }
    // Waits (at most a few seconds) until the output holds `text`.
    bool WaitFor(const std::string& text) {
        for (int i = 0; i < 300; ++i) {
            if (Output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Lets the reader catch up with what has been written so far.
    void Settle() {
        size_t last = Output().size();
        for (int quiet = 0; quiet < 5;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            size_t now = Output().size();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
    }
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

std::string Utf8(uint32_t u) {
    char b[4];
    return std::string(b, EncodeUtf8(u, b));
}

void WriteText(const std::string& s) {
    ScreenWrite(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

class ConsoleTest : public ::testing::Test {
protected:
    EnvGuard env;
    Pty pty;
    void SetUp() override {
        ScreenReset();
        ScreenClear();
        ASSERT_TRUE(pty.Open());
        env.Set("TOLK_CONSOLE", pty.slaveName.c_str());
        env.Set("TERM", "xterm-256color");
    }
    void TearDown() override {
        ConsoleClose();
        pty.Close();
        ScreenReset();
        UseRealClock();
        while (ConsoleKeyAvailable()) ConsoleReadKey();
    }
    // Reads `count` key bytes (each wait is bounded by the test's deadline).
    std::vector<int> ReadKeys(size_t count) {
        std::vector<int> keys;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (ConsoleKeyAvailable())
                keys.push_back(ConsoleReadKey());
            else
                WaitForEvents(50000);
        }
        return keys;
    }
    // Every key byte typed, until none comes for a fifth of a second.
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

// The terminal as a user would see it: the console's output replayed into a
// terminal emulator of the same size.
struct Replay {
    VTerm* vt;
    VTermScreen* screen;
    explicit Replay(const std::string& bytes) {
        vt = vterm_new(25, 80);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        vterm_input_write(vt, bytes.data(), bytes.size());
    }
    ~Replay() { vterm_free(vt); }
    VTermScreenCell Cell(int column, int row) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }
};

int IndexOf(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }

TEST_F(ConsoleTest, DrawsGlyphsAndColoursOfTheBuffer) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    EXPECT_FALSE(ConsoleIsStdin());
    struct Cell {
        uint8_t ch, attr;
        uint32_t glyph;
        int fg, bg;  // ANSI colour numbers
        bool bold, blink;
    };
    const std::vector<Cell> cells = {
        {0xC9, 0x1E, 0x2554, 3, 4, true, false},   // box corner, yellow on blue
        {0xCD, 0x1E, 0x2550, 3, 4, true, false},
        {0x01, 0x07, 0x263A, 7, 0, false, false},  // a control byte shows its glyph
        {'A', 0x8C, 'A', 1, 0, true, true},        // blinking light red
        {0xB0, 0x62, 0x2591, 2, 3, false, false},  // shade, green on brown
        {0x82, 0x47, 0x00E9, 7, 1, false, false},  // e acute, grey on red
        {0x00, 0x70, ' ', 0, 7, false, false},
        {0xE3, 0x35, 0x03C0, 5, 6, false, false},  // pi, magenta on cyan
    };
    ScreenGotoXY(3, 2);
    for (const Cell& c : cells) {
        localAttr = c.attr;
        ScreenWriteChar(c.ch);
    }
    localAttr = 7;
    ScreenGotoXY(10, 5);
    ConsoleRefresh(true);
    EXPECT_FALSE(screenDirty);
    ASSERT_TRUE(pty.WaitFor(Utf8(0x03C0)));
    pty.Settle();
    std::string out = pty.Output();
    EXPECT_NE(out.find(Utf8(0x2554) + Utf8(0x2550)), std::string::npos);
    Replay r(out);
    for (size_t i = 0; i < cells.size(); ++i) {
        VTermScreenCell got = r.Cell(3 + static_cast<int>(i), 2);
        const Cell& c = cells[i];
        EXPECT_EQ(got.chars[0], c.glyph) << i;
        EXPECT_EQ(IndexOf(got.fg), c.fg) << i;
        EXPECT_EQ(IndexOf(got.bg), c.bg) << i;
        EXPECT_EQ(got.attrs.bold != 0, c.bold) << i;
        EXPECT_EQ(got.attrs.blink != 0, c.blink) << i;
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(r.vt), &cursor);
    EXPECT_EQ(cursor.col, 9);
    EXPECT_EQ(cursor.row, 4);
}

// Terminals with 8 colours and 64 pairs, with none, and with other
// descriptions all show the glyphs; colours wherever the terminal has them.
TEST_F(ConsoleTest, DrawsOnCommonTerminalTypes) {
    struct Case {
        const char* term;
        bool colours;
    };
    const std::vector<Case> cases = {{"xterm", true}, {"linux", true}, {"screen", true},
                                     {"ansi", true},  {"vt100", false}};
    for (const Case& c : cases) {
        env.Set("TERM", c.term);
        ScreenReset();
        ScreenClear();
        ScreenGotoXY(5, 3);
        localAttr = 0x1E;
        WriteText("\xC9\xCD\xBB \x01 ok");
        localAttr = 7;
        pty.ClearOutput();
        ConsoleOpen();
        ASSERT_TRUE(ConsoleActive()) << c.term;
        ASSERT_TRUE(pty.WaitFor("ok")) << c.term;
        pty.Settle();
        Replay r(pty.Output());
        const uint32_t glyphs[] = {0x2554, 0x2550, 0x2557, ' ', 0x263A, ' ', 'o', 'k'};
        for (int i = 0; i < 8; ++i) {
            VTermScreenCell cell = r.Cell(5 + i, 3);
            EXPECT_EQ(cell.chars[0] ? cell.chars[0] : ' ', glyphs[i]) << c.term << " " << i;
            if (c.colours) {
                EXPECT_EQ(IndexOf(cell.fg), 3) << c.term << " " << i;
                EXPECT_EQ(IndexOf(cell.bg), 4) << c.term << " " << i;
            } else {
                EXPECT_TRUE(cell.attrs.reverse) << c.term << " " << i;  // backgrounds shown inverted
            }
        }
        ConsoleRelease();
    }
}

TEST_F(ConsoleTest, RedrawsOnlyWhatChanged) {
    localAttr = 0x1F;
    ScreenClear();
    for (int i = 0; i < 80 * 24; ++i) {
        localAttr = static_cast<uint8_t>(i % 7 + 1);
        ScreenWriteChar(static_cast<uint8_t>('a' + i % 26));
    }
    WriteText("The whole screen is full");
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    ASSERT_TRUE(pty.WaitFor("full"));
    pty.Settle();
    size_t full = pty.Output().size();
    pty.ClearOutput();

    ConsoleRefresh(true);  // nothing changed: next to nothing is sent
    pty.Settle();
    EXPECT_LT(pty.Output().size(), 16u);

    ScreenGotoXY(40, 12);
    ScreenWriteChar(0xDB);
    ConsoleRefresh(true);
    ASSERT_TRUE(pty.WaitFor(Utf8(0x2588)));
    pty.Settle();
    EXPECT_LT(pty.Output().size(), 80u);
    EXPECT_GT(full, 10 * pty.Output().size());
}

TEST_F(ConsoleTest, WaitsDrawHeldBackChanges) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    UseVirtualClock(0);
    ConsoleRefresh(true);
    WriteText("later");
    // Each wait either draws or ends within the redraw interval; a long
    // wait is never allowed to sit on an undrawn screen.
    int waits = 0;
    int64_t before = NowMicros();
    while (screenDirty && waits < 100000) {
        WaitForEvents(3600LL * 1000000);
        ++waits;
        if (screenDirty) {
            EXPECT_LE(NowMicros() - before, 30000LL * waits);
        }
    }
    EXPECT_FALSE(screenDirty);
    EXPECT_TRUE(pty.WaitFor("later"));
}

TEST_F(ConsoleTest, StreamingOutputIsDrawnWhileTheDoorPollsKeys) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    ConsoleRefresh(true);
    // The door's output path polls the keyboard between transfers; that
    // alone brings the screen up to date, a draw per interval, not per call.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int polls = 0;
    WriteText("streamed");
    while (screenDirty && std::chrono::steady_clock::now() < deadline) {
        ConsoleKeyAvailable();
        ++polls;
    }
    EXPECT_FALSE(screenDirty);
    EXPECT_TRUE(pty.WaitFor("streamed"));
}

struct KeyCase {
    const char* name;
    std::string typed;
    std::vector<int> keys;
    bool shift;
};

TEST_F(ConsoleTest, TerminalKeysBecomePcKeyCodes) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    const std::vector<KeyCase> cases = {
        {"letters", "aZ5", {'a', 'Z', '5'}, false},
        {"enter", "\r", {13}, false},
        {"backspace", "\x7f", {8}, false},
        {"ctrl-h", "\x08", {8}, false},
        {"tab", "\t", {9}, false},
        {"ctrl-c", "\x03", {3}, false},
        {"lone esc", "\x1b", {27}, false},
        {"alt-q", "\x1bq", {0, 16}, false},
        {"alt-m", "\x1bm", {0, 50}, false},
        {"alt-shift-c", "\x1b" "C", {0, 46}, true},
        {"up", "\x1bOA", {0, 72}, false},
        {"up (normal mode)", "\x1b[A", {0, 72}, false},
        {"down", "\x1bOB", {0, 80}, false},
        {"left", "\x1bOD", {0, 75}, false},
        {"right", "\x1bOC", {0, 77}, false},
        {"home", "\x1bOH", {0, 71}, false},
        {"end", "\x1bOF", {0, 79}, false},
        {"pgup", "\x1b[5~", {0, 73}, false},
        {"pgdn", "\x1b[6~", {0, 81}, false},
        {"ins", "\x1b[2~", {0, 82}, false},
        {"del", "\x1b[3~", {0, 83}, false},
        {"ctrl-left", "\x1b[1;5D", {0, 115}, false},
        {"ctrl-right", "\x1b[1;5C", {0, 116}, false},
        {"shift-tab", "\x1b[Z", {0, 15}, true},
        {"f1", "\x1bOP", {0, 59}, false},
        {"f5", "\x1b[15~", {0, 63}, false},
        {"f10", "\x1b[21~", {0, 68}, false},
        {"alt-f1", "\x1b[1;3P", {0, 104}, false},
        {"alt-f10", "\x1b[21;3~", {0, 113}, false},
        {"esc f2", "\x1b\x1bOQ", {0, 105}, false},
        {"esc esc", "\x1b\x1b", {27, 27}, false},
        {"esc esc esc a", "\x1b\x1b\x1b" "a", {27, 27, 0, 30}, false},
        {"esc enter", "\x1b\r", {27, 13}, false},
        {"alt-1", "\x1b" "1", {0, 120}, false},
        {"e acute", "\xc3\xa9", {0x82}, false},
        {"box line", "\xe2\x95\x90", {0xCD}, false},
        {"no cp437 glyph", "\xe2\x82\xac" "x", {'x'}, false},
        {"unknown sequence", "\x1b[99;99y" "k", {'k'}, false},
    };
    for (const KeyCase& c : cases) {
        pty.Type(c.typed);
        std::vector<int> got = ReadKeys(c.keys.size());
        EXPECT_EQ(got, c.keys) << c.name;
        EXPECT_EQ(ConsoleShiftHeld(), c.shift) << c.name;
        EXPECT_FALSE(ConsoleKeyAvailable()) << c.name;
    }
}

// While output streams the output path asks for a key before every
// character it sends: those queries do not each read the terminal, and a key
// typed meanwhile is still seen by the next wait.
TEST_F(ConsoleTest, StreamingKeyQueriesReadTheTerminalOncePerInterval) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    constexpr int kQueries = 5000;
    uint64_t before = ConsoleKeyLooks();
    int64_t start = micros();
    for (int i = 0; i < kQueries; ++i) ConsoleKeyAvailable();
    int64_t elapsed = micros() - start;
    uint64_t looks = ConsoleKeyLooks() - before;
    // One look per 200 microseconds at most (and one at the start).
    EXPECT_LE(looks, static_cast<uint64_t>(elapsed / 200 + 2)) << "in " << elapsed << " us";
    EXPECT_LT(looks, static_cast<uint64_t>(kQueries));

    pty.Type("k");
    EXPECT_EQ(KeysTyped(), std::vector<int>{'k'});
}

// Keys only an enhanced keyboard has never arrive.
TEST_F(ConsoleTest, EnhancedKeyboardKeysNeverArrive) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    // F11, F12 (plain, Shift, Ctrl, Alt), Ctrl-Up and Ctrl-Down in their
    // xterm and rxvt forms, each followed by a letter that must come through.
    pty.Type("\x1b[23~" "a" "\x1b[24~" "b" "\x1b[23;2~" "c" "\x1b[24;5~" "d" "\x1b[23;3~" "e"
             "\x1b[1;5A" "f" "\x1b[1;5B" "g" "\x1bOa" "h" "\x1bOb" "i");
    EXPECT_EQ(KeysTyped(), (std::vector<int>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}));
    // The keys of the standard keyboard around them still come through:
    // F10, Ctrl-Left, Ctrl-PgUp.
    pty.Type("\x1b[21~\x1b[1;5D\x1b[5;5~");
    EXPECT_EQ(KeysTyped(), (std::vector<int>{0, 68, 0, 115, 0, 132}));
}

TEST_F(ConsoleTest, InjectedKeysQueueBehindTypedOnes) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    pty.Type("x");
    ASSERT_EQ(ReadKeys(1), std::vector<int>{'x'});
    const uint8_t keys[] = {'h', 0, 59, 13};
    ConsoleInjectKeys(keys, 4);
    EXPECT_EQ(ReadKeys(4), (std::vector<int>{'h', 0, 59, 13}));
}

TEST_F(ConsoleTest, CloseLeavesTheScreenTextAndIsSafeToRepeat) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    WriteText("first line   \r\n");
    localAttr = 0x4F;
    WriteText("\xC9\xCD\xBB box\r\n\r\n");
    WriteText("after a blank line");
    ConsoleRefresh(true);
    pty.Settle();
    pty.ClearOutput();
    ConsoleClose();
    EXPECT_FALSE(ConsoleActive());
    ConsoleClose();
    ConsoleRefresh(true);  // headless now: nothing drawn
    std::string expect = "first line\n" + Utf8(0x2554) + Utf8(0x2550) + Utf8(0x2557) +
                         " box\n\nafter a blank line\n";
    // The terminal is back in its own mode, which turns LF into CR LF.
    for (size_t at = 0; (at = expect.find('\n', at)) != std::string::npos; at += 2)
        expect.insert(at, "\r");
    bool found = pty.WaitFor(expect);
    pty.Settle();
    std::string out = pty.Output();
    ASSERT_TRUE(found) << out;
    EXPECT_EQ(out.substr(out.size() - expect.size()), expect);
}

TEST_F(ConsoleTest, ReleaseGivesTheTerminalBackQuietly) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    WriteText("quiet please\r\n");
    ConsoleRefresh(true);
    pty.Settle();
    pty.ClearOutput();
    ConsoleRelease();
    EXPECT_FALSE(ConsoleActive());
    pty.Settle();
    EXPECT_EQ(pty.Output().find("quiet please"), std::string::npos);
    // Headless afterwards: typed keys stay on the terminal.
    pty.Type("k");
    EXPECT_FALSE(ConsoleKeyAvailable());
}

TEST_F(ConsoleTest, SuspendedConsoleNeitherReadsNorDraws) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    ConsoleSuspend();
    pty.Settle();
    pty.ClearOutput();
    pty.Type("s");
    WriteText("while away");
    ConsoleRefresh(true);
    pty.Settle();
    EXPECT_FALSE(ConsoleKeyAvailable());
    EXPECT_EQ(pty.Output().find("while away"), std::string::npos);
    ConsoleResume();
    EXPECT_TRUE(pty.WaitFor("while away"));
    EXPECT_EQ(ReadKeys(1), std::vector<int>{'s'});
}

TEST_F(ConsoleTest, AHungUpTerminalLeavesTheConsoleHeadless) {
    ConsoleOpen();
    ASSERT_TRUE(ConsoleActive());
    close(pty.slave);  // only the console holds the terminal now
    pty.slave = -1;
    pty.HangUp();
    EXPECT_FALSE(ConsoleKeyAvailable());
    EXPECT_FALSE(ConsoleActive());
    // Waits no longer see the dead terminal (they would wake at once).
    UseVirtualClock(0);
    EXPECT_FALSE(WaitForEvents(1000000));
    EXPECT_EQ(NowMicros(), 1000000);
}

TEST(ConsoleChoice, WhichTerminalIsUsed) {
    EnvGuard env;
    env.Set("TERM", "xterm-256color");
    // Standard input is not a terminal here, whatever runs the tests.
    int savedStdin = dup(0);
    int devnull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devnull, 0);
    dup2(devnull, 0);
    struct Case {
        const char* console;
        bool active;
    };
    const std::vector<Case> cases = {
        {"none", false}, {nullptr, false}, {"/dev/null", false}, {"/no/such/terminal", false}};
    for (const Case& c : cases) {
        env.Set("TOLK_CONSOLE", c.console);
        ConsoleOpen();
        EXPECT_EQ(ConsoleActive(), c.active) << (c.console ? c.console : "(unset)");
        ConsoleClose();
    }
    // A terminal without a usable description stays headless too.
    Pty pty;
    ASSERT_TRUE(pty.Open());
    env.Set("TOLK_CONSOLE", pty.slaveName.c_str());
    env.Set("TERM", "no-such-terminal-type");
    ConsoleOpen();
    EXPECT_FALSE(ConsoleActive());
    // A console on the terminal that is also standard input waits until the
    // caller's line is known: it never opens when the line is that terminal,
    // and opens (knowing it is standard input) when the line is elsewhere.
    env.Set("TERM", "xterm-256color");
    dup2(pty.slave, 0);
    ConsoleOpen();
    EXPECT_FALSE(ConsoleActive());
    ConsoleCallerLineIs(0);
    EXPECT_FALSE(ConsoleActive());
    ConsoleCallerLineIs(-1);  // only the first word counts
    EXPECT_FALSE(ConsoleActive());
    ConsoleClose();
    pty.Settle();
    EXPECT_EQ(pty.Output(), "") << "nothing at all reached the caller's terminal";
    ConsoleOpen();
    EXPECT_FALSE(ConsoleActive());
    ConsoleCallerLineIs(-1);
    EXPECT_TRUE(ConsoleActive());
    EXPECT_TRUE(ConsoleIsStdin());
    ConsoleRelease();
    EXPECT_FALSE(ConsoleIsStdin());
    dup2(savedStdin, 0);
    close(savedStdin);
    close(devnull);
}

TEST(ConsoleHeadless, KeysComeOnlyFromInjection) {
    EnvGuard env;
    env.Set("TOLK_CONSOLE", "none");
    ConsoleOpen();
    ASSERT_FALSE(ConsoleActive());
    EXPECT_FALSE(ConsoleKeyAvailable());
    const uint8_t keys[] = {'y', 0, 72, 3};
    ConsoleInjectKeys(keys, 4);
    std::vector<int> got;
    while (ConsoleKeyAvailable()) got.push_back(ConsoleReadKey());
    EXPECT_EQ(got, (std::vector<int>{'y', 0, 72, 3}));
    ConsoleRefresh(true);
    ConsoleSuspend();
    ConsoleResume();
    ConsoleClose();
    EXPECT_FALSE(ConsoleActive());
}

TEST(Cp437, GlyphTableMatchesTheCodePage) {
    // The upper half against the system's own CP437 converter.
    iconv_t cd = iconv_open("UTF-8", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 128; b < 256; ++b) {
        char in = static_cast<char>(b), out[8];
        char* ip = &in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
        EXPECT_EQ(Utf8(Cp437ToUnicode(static_cast<uint8_t>(b))), std::string(out, op)) << b;
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
    }
    iconv_close(cd);
    // The PC's glyphs for the control bytes.
    const std::vector<std::pair<int, uint32_t>> low = {
        {1, 0x263A}, {3, 0x2665}, {7, 0x2022}, {10, 0x25D9}, {13, 0x266A},
        {16, 0x25BA}, {24, 0x2191}, {27, 0x2190}, {31, 0x25BC}, {127, 0x2302}};
    for (auto [b, u] : low) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), u) << b;
    for (int b = 32; b < 127; ++b) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), b);
    EXPECT_EQ(UnicodeToCp437(0x20AC), -1);  // the euro sign has no place in CP437
}

// A whole text, as the attach listing shows a node's caller: every byte its
// own glyph, the plain letters left as they are.
TEST(Cp437, TextInUtf8) {
    EXPECT_EQ(Utf8OfCp437("J\x81rgen M\x94ller \xdb\xb2\x01"), "Jürgen Möller █▓☺");
    EXPECT_EQ(Utf8OfCp437(""), "");
}

}  // namespace

namespace {

void ReadKeysForEver() {
    ConsoleOpen();
    if (!ConsoleActive()) EndProgram(1);
    for (;;) ConsoleReadKey();
}
void NoExitWork(const ProgramEnd&) {}

// Ctrl-C at the console before the session opens is Ctrl-Break: the program
// ends with 255. Run in a child, since it ends a whole program frame.
TEST(ConsoleBreak, CtrlCBeforeTheSessionEndsWith255) {
    int master, slave;
    char name[256];
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, &ws), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(master);
        setenv("TOLK_CONSOLE", name, 1);
        setenv("TERM", "xterm-256color", 1);
        alarm(20);
        int code = RunProgram(ReadKeysForEver, NoExitWork);
        ConsoleClose();
        _exit(code);
    }
    // Drain what the child draws; type Ctrl-C once it has drawn.
    std::string seen;
    bool typed = false;
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) seen.append(buf, static_cast<size_t>(n));
        }
        if (!typed && seen.size() > 20) {
            ASSERT_EQ(write(master, "\x03", 1), 1);
            typed = true;
        }
        if (waitpid(child, &status, WNOHANG) == child) break;
    }
    EXPECT_TRUE(typed);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    close(master);
    close(slave);
}

}  // namespace
