// The sysop chat with the real door, as on a board: the sysop at a console
// on a pseudo-terminal presses Alt-C while an ANSI caller (libvterm) or an
// AVATAR caller looks at the wall; both type in turn. What each side's
// screen shows, the capture log, the split screens with their scrolling,
// the EMSI chat with a caller's program that answers, the board's external
// chat program, and the caller's screen as it was once the chat ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/console_screen.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/external_probe.h"
#include "tests/support/vterm_caller.h"

namespace {

const std::string kAltC = "\x1b" "c";
const std::string kAltShiftC = "\x1b" "C";
const std::string kChatStart = "**EMSI_CHTF5D4\r";
const std::string kChatEnd = "**EMSI_TCH3C60\r";
const std::string kAck = "**EMSI_ACKA490\r";
const std::string kNak = "**EMSI_NAKEEC3\r";

// What the caller's terminal shows: rows 1-23, their colours, the cursor.
struct CallerView {
    std::vector<std::string> rows;
    std::vector<std::vector<uint8_t>> attrs;
    int column = 0, row = 0;
    uint8_t pen = 0;
    bool operator==(const CallerView&) const = default;
};

CallerView ViewOf(const VtermCaller& screen) {
    CallerView v;
    for (int row = 1; row <= 23; ++row) {
        v.rows.push_back(screen.Row(row));
        std::vector<uint8_t> attrs;
        // A blank's foreground cannot be seen: blanks keep their background.
        for (int col = 1; col <= 80; ++col)
            attrs.push_back(screen.CharAt(col, row) == ' ' ? screen.AttrAt(col, row) & 0x70 : screen.AttrAt(col, row));
        v.attrs.push_back(attrs);
    }
    v.column = screen.CursorColumn();
    v.row = screen.CursorRow();
    v.pen = screen.PenAttr();
    return v;
}

std::string Describe(const CallerView& a, const CallerView& b) {
    std::string out;
    for (size_t i = 0; i < a.rows.size(); ++i) {
        if (a.rows[i] != b.rows[i]) out += "row " + std::to_string(i + 1) + ": '" + a.rows[i] + "' / '" + b.rows[i] + "'\n";
        else if (a.attrs[i] != b.attrs[i]) out += "row " + std::to_string(i + 1) + ": colours differ\n";
    }
    out += "cursor (" + std::to_string(a.column) + "," + std::to_string(a.row) + ") / (" + std::to_string(b.column) +
           "," + std::to_string(b.row) + "), colour " + std::to_string(a.pen) + " / " + std::to_string(b.pen);
    return out;
}

// A call in progress: the node, the sysop's console, the caller's line and
// the caller's terminal.
struct ChatCall {
    DoorNode node;
    ConsoleScreen console;
    DoorRun run;
    VtermCaller caller;
    size_t fed = 0;      // bytes of run.received fed to `caller`
    size_t mark = 0;     // waits look for text from here on

    ChatCall() {
        node.caller.baud = 38400;
        node.caller.userName = "Jane Caller";
        node.config.sysopName = "Sam Sysop";
        node.WriteDoorFile("muralis.cfg", TestWallConfig("Chat BBS"));
        node.WriteDoorFile("board1.ANS",
                           "\x1b[2J\x1b[H\x1b[1;32mGREEN PICTURE\x1b[0m\r\n\x1b[44m    blue    \x1b[0m\r\n");
        node.WriteDoorFile("board1.ASC", "PLAIN PICTURE\r\n");
    }

    // Starts the door; true once the wall asks its question on both screens.
    bool Start(std::map<std::string, std::string> env = {}) {
        if (console.slaveName.empty()) return false;
        node.WriteBoardFiles();
        for (const auto& [k, v] : console.Env()) env[k] = v;
        run.Start(node, env);
        if (!CallerWaitFor("Add a line?") || console.WaitForText("Add a line?") == 0) return false;
        run.Drain(100);
        FeedCaller();
        return true;
    }
    void FeedCaller() {
        caller.Feed(run.received.substr(fed));
        fed = run.received.size();
    }
    // Waits for `text` from the caller's line after what earlier waits found.
    bool CallerWaitFor(const std::string& text, int timeoutMs = 10000) {
        bool came = run.WaitFor(text, timeoutMs, mark);
        if (came) mark = run.received.find(text, mark) + text.size();
        FeedCaller();
        return came;
    }
    // Waits until the caller's screen is `expected` again.
    ::testing::AssertionResult CallerScreenBecomes(const CallerView& expected) {
        return CallerScreenComesTo([&](const CallerView& now) { return now == expected; }, expected);
    }
    // Waits until `wanted` holds of the caller's screen.
    template <typename Wanted>
    ::testing::AssertionResult CallerScreenComesTo(Wanted wanted, const CallerView& expected) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            run.Drain(50);
            FeedCaller();
            CallerView now = ViewOf(caller);
            if (wanted(now)) return ::testing::AssertionSuccess();
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << Describe(now, expected);
        }
    }
    // In the line chat: ^A, the sysop names a new capture log.
    bool OpenCaptureLog(const std::string& path) {
        console.Type("\x01");
        if (console.WaitForText("\xFE Logfilename:") == 0) return false;
        console.Type(path + "\r");
        return console.WaitForText("\xFE Logfile created.") > 0;
    }
    // The caller leaves the wall; the door ends as it should.
    ::testing::AssertionResult Leave() {
        run.Type("n");
        ChildResult r = run.Finish();
        if (r.exited && r.exitCode == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "exited " << r.exited << " code " << r.exitCode;
    }
};

TEST(ChatCallTest, LineChatWithCaptureLog) {
    ChatCall call;
    ASSERT_TRUE(call.Start());
    CallerView before = ViewOf(call.caller);
    // The wall's question is yellow, and so is what the caller types next.
    EXPECT_EQ(before.pen, 0x0E);

    // Shift held: the line chat although the caller has ANSI.
    call.console.Type(kAltShiftC);
    ASSERT_TRUE(call.CallerWaitFor("Sysop breaking in for a chat:"));
    ASSERT_GT(call.console.WaitForText("\xFE Press ^A for capture, or ^S for splitscreen chat."), 0);

    std::string log = call.node.root.File("chat.log");
    ASSERT_TRUE(call.OpenCaptureLog(log));

    call.console.Type("Hello Jane\r");
    ASSERT_TRUE(call.CallerWaitFor("Hello Jane"));
    call.run.Type("Hi Sam, all well\r");
    ASSERT_GT(call.console.WaitForText("Hi Sam, all well"), 0);
    // The 79th character is inside a word: the word goes to the next line.
    call.console.Type(std::string(72, 'a') + " wrapped\r");
    ASSERT_TRUE(call.CallerWaitFor("wrapped"));
    ASSERT_GT(call.console.WaitForText("wrapped"), 0);
    call.console.Settle();

    // Both screens show each side's text in its colour.
    struct Said {
        std::string text;
        uint8_t attr;
    };
    for (const Said& s : {Said{"Hello Jane", 12}, Said{"Hi Sam, all well", 3}, Said{"wrapped", 12}}) {
        SCOPED_TRACE(s.text);
        int crow = call.caller.RowWith(s.text), lrow = call.console.RowWith(s.text);
        ASSERT_GT(crow, 0);
        ASSERT_GT(lrow, 0);
        EXPECT_EQ(call.caller.Row(crow), s.text);
        EXPECT_EQ(call.console.screen.Row(lrow), s.text);
        EXPECT_EQ(call.caller.AttrAt(1, crow), s.attr);
        EXPECT_EQ(call.console.screen.AttrAt(1, lrow), s.attr);
    }
    EXPECT_EQ(call.caller.Row(call.caller.RowWith("wrapped") - 1), std::string(72, 'a'));
    EXPECT_EQ(call.console.screen.Row(call.console.RowWith("wrapped") - 1), std::string(72, 'a'));
    EXPECT_EQ(call.run.received.find("Logfile"), std::string::npos);

    // ESC ends the chat: the end text, then the wall as it was.
    call.console.Type("\x1b");
    ASSERT_TRUE(call.CallerWaitFor("Sysop chat mode ended"));
    ASSERT_GT(call.console.WaitForText("\xFE Logfile closed."), 0);
    EXPECT_TRUE(call.CallerScreenBecomes(before));
    EXPECT_TRUE(call.Leave());

    std::vector<std::string> lines = SplitCrLf(ReadFileBytes(log));
    ASSERT_EQ(lines.size(), 9u) << ReadFileBytes(log);
    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("\xFE Logfile opened at \\d\\d:\\d\\d:\\d\\d on "
                                                      "\\d\\d-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\\d\\d")))
        << lines[1];
    EXPECT_EQ(lines[2], "\xFE Chatting with user: Jane Caller");
    EXPECT_EQ(lines[3], std::string(79, '\xC4'));
    EXPECT_EQ(lines[4], "Hello Jane");
    EXPECT_EQ(lines[5], "Hi Sam, all well");
    EXPECT_EQ(lines[6], std::string(72, 'a') + " ");
    EXPECT_EQ(lines[7], "wrapped");
    EXPECT_EQ(lines[8], "");
}

TEST(ChatCallTest, TolkChatAvtStartsAnAnsiCallerInTheLineChat) {
    ChatCall call;
    ASSERT_TRUE(call.Start({{"TolkChat", "AVT"}}));
    CallerView before = ViewOf(call.caller);
    call.console.Type(kAltC);
    ASSERT_TRUE(call.CallerWaitFor("Sysop breaking in for a chat:"));
    ASSERT_GT(call.console.WaitForText("Press ^A for capture"), 0);

    // The caller's ^S switches nothing; backquotes from either side vanish.
    call.run.Type("x`y\x13z\r");
    ASSERT_GT(call.console.WaitForText("xyz"), 0);
    call.console.Type("a`b\r");
    ASSERT_TRUE(call.CallerWaitFor("ab"));
    call.console.Settle();
    EXPECT_GT(call.caller.RowWith("xyz"), 0);
    EXPECT_GT(call.console.RowWith("ab"), 0);
    EXPECT_EQ(call.run.received.find('`'), std::string::npos);
    EXPECT_EQ(call.run.received.find("Sam Sysop"), std::string::npos);

    // The sysop's ^S goes to the split screen.
    call.console.Type("\x13");
    ASSERT_TRUE(call.CallerWaitFor("Sam Sysop"));
    ASSERT_GT(call.console.WaitForText("Jane Caller"), 0);
    call.console.Type("\x1b");
    EXPECT_TRUE(call.CallerScreenBecomes(before));
    EXPECT_TRUE(call.Leave());
}

// Lines typed into a window, one per Enter.
std::string Lines(int count) {
    std::string s;
    // Appended piece by piece: GCC 12 at -O3 warns of a false overlap in
    // "L" + std::to_string(i).
    for (int i = 1; i <= count; ++i) s.append("L").append(std::to_string(i)).append("\r");
    return s;
}

TEST(ChatCallTest, SplitScreenForAnAnsiCaller) {
    struct SizeCase {
        uint16_t screenLength;
        int callerBar;
        int windowLines;
    };
    for (const SizeCase& c : {SizeCase{24, 12, 11}, SizeCase{16, 9, 7}}) {
        SCOPED_TRACE(c.screenLength);
        ChatCall call;
        call.node.caller.screenLength = c.screenLength;
        ASSERT_TRUE(call.Start());
        CallerView before = ViewOf(call.caller);
        call.console.Type(kAltC);
        ASSERT_TRUE(call.CallerWaitFor("Jane Caller"));
        ASSERT_GT(call.console.WaitForText("Jane Caller"), 0);
        call.console.Type("hello from the sysop");
        ASSERT_TRUE(call.CallerWaitFor("hello from the sysop"));
        // Typing past the window's bottom: it jumps by five lines.
        call.run.Type(Lines(c.windowLines) + "next");
        ASSERT_TRUE(call.CallerWaitFor("next"));
        ASSERT_GT(call.console.WaitForText("next"), 0);
        call.console.Settle();
        for (const VtermCaller* screen : {&call.caller, &call.console.screen}) {
            SCOPED_TRACE(screen == &call.caller ? "caller" : "console");
            EXPECT_EQ(screen->Row(1), "Sam Sysop");
            EXPECT_EQ(screen->AttrAt(1, 1), 0x70);
            EXPECT_EQ(screen->AttrAt(80, 1), 0x70);
            EXPECT_EQ(screen->Row(2), "hello from the sysop");
            EXPECT_EQ(screen->AttrAt(1, 2), 3);
            EXPECT_EQ(screen->Row(c.callerBar), "Jane Caller");
            EXPECT_EQ(screen->AttrAt(80, c.callerBar), 0x70);
            int first = c.callerBar + 1;
            for (int i = 0; i + 6 <= c.windowLines; ++i)
                EXPECT_EQ(screen->Row(first + i), std::string("L").append(std::to_string(i + 6)));
            EXPECT_EQ(screen->Row(first + c.windowLines - 5), "next");
            EXPECT_EQ(screen->Row(first + c.windowLines - 4), "");
        }
        call.console.Type("\x1b");
        EXPECT_TRUE(call.CallerScreenBecomes(before));
        EXPECT_TRUE(call.Leave());
    }
}

TEST(ChatCallTest, SplitScreenForAnAvatarCaller) {
    struct SizeCase {
        uint16_t screenLength;
        std::string scroll;   // the AVATAR command for the caller's window
        int lastRow;
        int windowLines;
    };
    const SizeCase cases[] = {
        {24, std::string("\x16\n\x01\x0d\x01\x17\x50", 7), 23, 11},
        {16, std::string("\x16\n\x01\x0a\x01\x10\x50", 7), 16, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenLength);
        ChatCall call;
        call.node.caller.avatar = true;
        call.node.caller.screenLength = c.screenLength;
        ASSERT_TRUE(call.Start());
        call.console.Type(kAltC);
        ASSERT_TRUE(call.CallerWaitFor("Jane Caller"));
        size_t chatFrom = call.mark;
        call.run.Type(Lines(c.windowLines) + "next");
        ASSERT_TRUE(call.CallerWaitFor("next"));
        // The caller's own terminal scrolls the window by one line, once.
        std::string chat = call.run.received.substr(chatFrom);
        size_t at = chat.find(c.scroll);
        EXPECT_NE(at, std::string::npos);
        EXPECT_EQ(chat.find("\x16\n", at + 1), std::string::npos);
        // The sysop's screen follows it.
        ASSERT_GT(call.console.WaitForText("next"), 0);
        call.console.Settle();
        EXPECT_EQ(call.console.screen.Row(c.lastRow), "next");
        EXPECT_EQ(call.console.screen.Row(c.lastRow - 1), "L" + std::to_string(c.windowLines));
        EXPECT_EQ(call.console.screen.Row(c.lastRow - c.windowLines + 1), "L2");
        call.console.Type("\x1b");
        ASSERT_GT(call.console.WaitForText("Add a line?"), 0);
        EXPECT_TRUE(call.Leave());
    }
}

TEST(ChatCallTest, EmsiChatWithACallersProgramThatAnswers) {
    struct EmsiCase {
        const char* what;
        std::vector<std::string> answers;   // to the chat starts, in turn
    };
    const EmsiCase cases[] = {{"ACK", {kAck}}, {"NAK, then ACK", {kNak, kAck}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChatCall call;
        call.node.caller.emsiSession = true;
        call.node.caller.emsiCapabilities = "ZAP,CHT";
        ASSERT_TRUE(call.Start());
        CallerView before = ViewOf(call.caller);
        call.console.Type(kAltC);
        for (const std::string& answer : c.answers) {
            ASSERT_TRUE(call.CallerWaitFor(kChatStart));
            call.run.Type(answer);
        }
        // The sysop's screen has both windows; the caller's program its own.
        ASSERT_GT(call.console.WaitForText("Jane Caller"), 0);
        call.console.Type("hello there");
        ASSERT_TRUE(call.CallerWaitFor("hello there"));
        call.run.Type("howdy");
        ASSERT_EQ(call.console.WaitForText("howdy"), 13);
        call.console.Settle();
        EXPECT_EQ(call.console.screen.Row(1), "Sam Sysop");
        EXPECT_EQ(call.console.screen.Row(12), "Jane Caller");
        EXPECT_EQ(call.console.screen.Row(2), "hello there");
        EXPECT_EQ(call.run.received.find("howdy"), std::string::npos);
        EXPECT_EQ(call.run.received.find(kChatStart, call.mark), std::string::npos) << "no more tries";
        call.console.Type("\x1b");
        ASSERT_TRUE(call.CallerWaitFor(kChatEnd));
        call.run.Type(kAck);
        EXPECT_TRUE(call.CallerScreenBecomes(before));
        EXPECT_TRUE(call.Leave());
    }
}

// The board names a chat program of its own: Alt-C runs it instead of the
// door's chat, for a caller the door would chat with itself; Alt-Shift-C
// asks for the door's chat all the same, and an EMSI caller's program chats
// itself.
TEST(ChatCallTest, TheBoardsExternalChatProgram) {
    const std::string program = std::string(kExternalProbe) + " chat-with *F";
    const char* kProgram = program.c_str();
    struct ExternalCase {
        const char* what;
        const char* externalChat;
        bool ansi;
        bool emsi;
        std::string key;
        bool runsProgram;
        std::string doorChat;   // what the caller is sent of the door's chat
    };
    const ExternalCase cases[] = {
        {"ANSI caller, Alt-C", kProgram, true, false, kAltC, true, ""},
        {"plain caller, Alt-C", kProgram, false, false, kAltC, true, ""},
        {"ANSI caller, Alt-Shift-C", kProgram, true, false, kAltShiftC, false, "Sysop breaking in for a chat:"},
        {"plain caller, Alt-Shift-C", kProgram, false, false, kAltShiftC, false, "Sysop breaking in for a chat:"},
        {"EMSI caller, Alt-C", kProgram, true, true, kAltC, false, kChatStart},
        {"a setting of blanks names no program", "   ", true, false, kAltC, false, "Sam Sysop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChatCall call;
        call.node.config.externalChat = c.externalChat;
        call.node.caller.ansi = c.ansi;
        call.node.caller.emsiSession = c.emsi;
        call.node.caller.emsiCapabilities = c.emsi ? "CHT" : "";
        std::string probeOut = call.node.root.File("probe.txt");
        // The program draws on the caller's screen, as a chat program does.
        ASSERT_TRUE(call.Start({{"PATH", PathWithProbe()},
                                {"PROBE_OUT", probeOut},
                                {"PROBE_SEND", "\x1b[2J\x1b[HCHAT PROGRAM WAS HERE\r\n"}}));
        CallerView before = ViewOf(call.caller);
        size_t from = call.run.received.size();
        call.console.Type(c.key);

        if (c.runsProgram) {
            std::vector<ProbeRun> runs = WaitForProbeRuns(probeOut, 1);
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0].args, (std::vector<std::string>{kExternalProbe, "chat-with", "Jane"}));
            // The program had the sysop's console as its terminal, and the
            // caller's line.
            EXPECT_EQ(runs[0]["stdin-tty"], "1");
            ASSERT_TRUE(call.CallerWaitFor("CHAT PROGRAM WAS HERE"));
            EXPECT_EQ(runs[0]["cwd"], call.node.nodeDir);
        } else {
            ASSERT_TRUE(call.CallerWaitFor(c.doorChat));
            if (c.emsi) {
                call.run.Type(kAck);
                ASSERT_GT(call.console.WaitForText("Jane Caller"), 0);
            } else {
                ASSERT_GT(call.console.WaitForText(c.ansi && c.key == kAltC ? "Jane Caller" : "Press ^A for capture"), 0);
            }
            call.console.Type("\x1b");
            if (c.emsi) {
                ASSERT_TRUE(call.CallerWaitFor(kChatEnd));
                call.run.Type(kAck);
            }
        }
        // Either way both screens show the wall again as they did. A plain
        // terminal cannot be cleared or repainted in place: it gets the rows
        // of the sysop's screen again, the cursor back after the question.
        ASSERT_TRUE(call.CallerWaitFor("Add a line?"));
        call.console.Settle();
        int questionRow = call.console.WaitForText("Add a line?");
        ASSERT_GT(questionRow, 0);
        if (c.ansi) {
            EXPECT_TRUE(call.CallerScreenBecomes(before));
        } else {
            const std::string question = call.console.screen.Row(questionRow);
            EXPECT_TRUE(call.CallerScreenComesTo(
                [&](const CallerView& now) {
                    return now.column == before.column && call.caller.Row(now.row) == question;
                },
                before))
                << "row " << call.caller.CursorRow() << ": " << call.caller.Row(call.caller.CursorRow())
                << "\nthe sysop's: " << question;
        }
        if (c.runsProgram) {
            EXPECT_EQ(call.run.received.find("Sysop breaking in", from), std::string::npos);
        } else {
            EXPECT_TRUE(ReadProbeRuns(probeOut).empty());
        }
        EXPECT_TRUE(call.Leave());
    }
}

// Keeps sending the caller's keys, as fast as the line takes them, until
// told to stop or the door has gone; far longer than the door may take to
// end.
struct CallerFlood {
    std::atomic<bool> stop{false};
    std::thread sender;
    explicit CallerFlood(int fd) {
        sender = std::thread([this, fd] {
            const std::string keys(4096, 'x');
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!stop && std::chrono::steady_clock::now() < deadline) {
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                if (p.revents & (POLLERR | POLLHUP) ||
                    send(fd, keys.data(), keys.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                    if (errno == EAGAIN) continue;
                    return;
                }
            }
        });
    }
    ~CallerFlood() {
        stop = true;
        sender.join();
    }
};

// Whatever ends the door while a chat runs (SIGTERM, a hang-up, the caller's
// line going, the sysop taking the caller's last minute) ends it at once and
// in order: the board gets its files back, the capture log keeps what was
// said.
TEST(ChatCallTest, TheDoorEndsInOrderFromInsideAChat) {
    enum End { kTerm, kHangUp, kLineGone, kLastMinuteTaken };
    struct EndCase {
        const char* what;
        bool emsi;
        std::function<void(ChatCall&)> reach;   // brings the chat to the place
        End end;
        bool flood;
        bool logOpen = false;
        uint16_t timeLeft = 60;
    };
    std::string log;
    auto lineChatWithLog = [&](ChatCall& call) {
        call.console.Type(kAltShiftC);
        ASSERT_GT(call.console.WaitForText("Press ^A for capture"), 0);
        ASSERT_TRUE(call.OpenCaptureLog(log));
        call.console.Type("Hello Jane\rhalf a li");
        ASSERT_TRUE(call.CallerWaitFor("half a li"));
    };
    auto splitScreen = [](ChatCall& call) {
        call.console.Type(kAltC);
        ASSERT_TRUE(call.CallerWaitFor("Jane Caller"));
    };
    const EndCase cases[] = {
        {"SIGTERM in the line chat with its log open", false, lineChatWithLog, kTerm, false, true},
        {"SIGTERM while the sysop names the log", false,
         [](ChatCall& call) {
             call.console.Type(kAltShiftC);
             ASSERT_GT(call.console.WaitForText("Press ^A for capture"), 0);
             call.console.Type("\x01" "half a na");
             ASSERT_GT(call.console.WaitForText("half a na"), 0);
         },
         kTerm, false},
        {"SIGTERM while the caller's keys keep coming", false,
         [](ChatCall& call) {
             call.console.Type(kAltShiftC);
             ASSERT_TRUE(call.CallerWaitFor("Sysop breaking in for a chat:"));
         },
         kTerm, true},
        {"the sysop takes the caller's last minute in the line chat", false, lineChatWithLog, kLastMinuteTaken, false,
         true, 1},
        {"SIGHUP in the split screen", false, splitScreen, kHangUp, false},
        {"the caller's line goes in the split screen", false, splitScreen, kLineGone, false},
        {"SIGTERM while the EMSI chat start waits for an answer", true,
         [](ChatCall& call) {
             call.console.Type(kAltC);
             ASSERT_TRUE(call.CallerWaitFor(kChatStart));
         },
         kTerm, false},
        {"SIGTERM while the caller's program sends on and on to the EMSI chat start", true,
         [](ChatCall& call) {
             call.console.Type(kAltC);
             ASSERT_TRUE(call.CallerWaitFor(kChatStart));
         },
         kTerm, true},
        {"the caller's line goes while the EMSI chat start waits", true,
         [](ChatCall& call) {
             call.console.Type(kAltC);
             ASSERT_TRUE(call.CallerWaitFor(kChatStart));
         },
         kLineGone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChatCall call;
        log = call.node.root.File("chat.log");
        call.node.caller.timeOfCreation = "77:77";
        call.node.caller.timeLeft = c.timeLeft;
        call.node.caller.emsiSession = c.emsi;
        call.node.caller.emsiCapabilities = c.emsi ? "CHT" : "";
        ASSERT_TRUE(call.Start());
        ASSERT_NO_FATAL_FAILURE(c.reach(call));
        std::unique_ptr<CallerFlood> flood;
        if (c.flood) {
            flood = std::make_unique<CallerFlood>(call.run.line.peer);
            // The line chat shows the keys; the EMSI chat start only reads them.
            if (!c.emsi) {
                ASSERT_GT(call.console.WaitForText("xxxxxxxxxx"), 0);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        }
        if (c.end == kTerm) kill(call.run.pid, SIGTERM);
        if (c.end == kHangUp) kill(call.run.pid, SIGHUP);
        if (c.end == kLineGone) shutdown(call.run.line.peer, SHUT_RDWR);
        if (c.end == kLastMinuteTaken) call.console.Type("\x1b[B");
        // Far sooner than any wait of the chat would have ended by itself.
        ChildResult r = call.run.Finish(5000);
        EXPECT_TRUE(r.exited) << (r.timedOut ? "still running" : "killed");
        EXPECT_EQ(r.exitCode, 0);
        flood.reset();

        // The board has its exit record back, with the caller's time.
        std::string bytes = call.node.ReadNodeFile("EXITINFO.BBS");
        ASSERT_EQ(bytes.size(), kExitInfoSize);
        ExitInfoRecord after = ExitInfoOf(bytes);
        EXPECT_NE(after.timeOfCreation().get(), "77:77");
        EXPECT_EQ(after.timeLeft(), c.end == kLastMinuteTaken ? 0 : c.timeLeft);
        std::string activity = call.node.ReadNodeFile("RA.LOG");
        EXPECT_EQ(activity.find("Carrier lost.") != std::string::npos, c.end == kHangUp || c.end == kLineGone)
            << activity;
        if (c.logOpen) {
            std::vector<std::string> lines = SplitCrLf(ReadFileBytes(log));
            ASSERT_EQ(lines.size(), 6u) << ReadFileBytes(log);
            EXPECT_EQ(lines[4], "Hello Jane");
            // The line the sysop was typing when the door ended.
            EXPECT_EQ(lines[5], "half a li");
        }
    }
}

}  // namespace
