// StartChat: which screen a chat starts with (the caller's terminal, the
// TolkChat variable, EMSI), ^S between the screens, the state around the
// chat (clock, chat request, a second Alt-C), the fall-back when the EMSI
// chat is not taken up, the end of the door from inside a chat, and both
// screens given back as they were.
#include "tests/sysop/chat_fixture.h"

#include <algorithm>
#include <cstring>

#include "supervision/status_line.h"
#include "terminal/fossil.h"

namespace {

const std::string kStart = "**EMSI_CHTF5D4\r";
const std::string kAck = "**EMSI_ACKA490\r";
const std::string kLineChat = "Sysop breaking in for a chat:";
const std::string kSplitScreen = "Sam Sysop";

class StartChatTest : public ChatTest {
protected:
    // Answers every EMSI chat start and end with ACK.
    void AnswerEmsi() {
        onWait = [this] {
            size_t seen = 0;
            for (size_t at = received.find("**EMSI_"); at != std::string::npos; at = received.find("**EMSI_", at + 1))
                ++seen;
            for (; answered < seen; ++answered) WriteAll(peerFd, kAck);
        };
    }
    size_t answered = 0;

    int RunStartChat(std::vector<Turn> turns) {
        return Play(std::move(turns), [] { StartChat(); });
    }
    // Which screens the caller was shown, in order.
    std::vector<std::string> Screens() const {
        std::vector<std::string> shown;
        size_t at = 0;
        for (;;) {
            size_t line = received.find(kLineChat, at), split = received.find(kSplitScreen, at),
                   emsi = received.find(kStart, at);
            size_t first = std::min({line, split, emsi});
            if (first == std::string::npos) return shown;
            shown.push_back(first == line ? "line" : first == split ? "split" : "emsi");
            at = first + 1;
        }
    }
};

TEST_F(StartChatTest, TheFirstScreen) {
    struct ModeCase {
        const char* what;
        Terminal terminal;
        bool emsi;
        const char* tolkChat;   // nullptr: not set
        const char* screen;
    };
    const ModeCase cases[] = {
        {"plain caller", Terminal::kPlain, false, nullptr, "line"},
        {"ANSI caller", Terminal::kAnsi, false, nullptr, "split"},
        {"AVATAR caller", Terminal::kAvatar, false, nullptr, "split"},
        {"EMSI chat caller", Terminal::kAnsi, true, nullptr, "emsi"},
        {"plain EMSI chat caller", Terminal::kPlain, true, nullptr, "emsi"},
        {"TolkChat=AVT, ANSI caller", Terminal::kAnsi, false, "AVT", "line"},
        {"TolkChat=ANS, ANSI caller", Terminal::kAnsi, false, "ANS", "split"},
        {"TolkChat in lower case", Terminal::kAnsi, false, "ans,avt", "split"},
        {"TolkChat=ANS, AVATAR caller", Terminal::kAvatar, false, "ANS", "line"},
        {"TolkChat=ANS, plain caller", Terminal::kPlain, false, "ANS", "line"},
        {"TolkChat=ANS, EMSI caller with ANSI", Terminal::kAnsi, true, "ANS", "emsi"},
        {"TolkChat=EMSI, EMSI caller", Terminal::kAnsi, true, "EMSI", "emsi"},
        {"TolkChat=AVT, EMSI caller with ANSI", Terminal::kAnsi, true, "AVT", "line"},
        {"TolkChat empty", Terminal::kAnsi, false, "", "split"},
    };
    AnswerEmsi();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env("TolkChat", c.tolkChat);
        Use(c.terminal);
        door.exitInfo.emsiSession() = c.emsi;
        door.exitInfo.emsiCapabilities() = c.emsi ? "CHT" : "";
        received.clear();
        answered = 0;
        EXPECT_EQ(RunStartChat({Sysop("\x1b")}), -1);
        std::vector<std::string> shown = Screens();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0], c.screen);
    }
}

TEST_F(StartChatTest, ControlSTurnsBetweenTheScreens) {
    // With TolkChat=AVT an ANSI caller starts in the line chat; ^S goes to
    // the split screen and back. The caller's ^S does nothing.
    ScopedEnv env("TolkChat", "AVT");
    EXPECT_EQ(RunStartChat({Caller("\x13"), Sysop("\x13"), Caller("\x13"), Sysop("\x13"), Sysop("\x1b")}), -1);
    EXPECT_EQ(Screens(), (std::vector<std::string>{"line", "split", "line"}));
}

TEST_F(StartChatTest, ARefusedEmsiChatFallsBack) {
    struct FallBackCase {
        Terminal terminal;
        const char* screen;
    };
    // The caller's program never answers: three tries, then the door's own.
    for (const auto& c : {FallBackCase{Terminal::kAnsi, "split"}, FallBackCase{Terminal::kPlain, "line"}}) {
        SCOPED_TRACE(c.screen);
        Use(c.terminal);
        door.exitInfo.emsiSession() = true;
        door.exitInfo.emsiCapabilities() = "CHT";
        received.clear();
        int64_t before = NowMicros();
        EXPECT_EQ(RunStartChat({Sysop("\x1b")}), -1);
        EXPECT_NEAR(static_cast<double>(NowMicros() - before) / 1e6, 30.2, 0.5);
        EXPECT_EQ(Screens(), (std::vector<std::string>{"emsi", "emsi", "emsi", c.screen}));
    }
}

TEST_F(StartChatTest, TheStateAroundAChat) {
    ChatModuleInit();
    ASSERT_EQ(door.hotkeys[kChatHotkeySlot], StartChat);
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        Use(Terminal::kPlain);
        door.clockStopped = stopped;
        door.exitInfo.wantsChat() = true;
        received.clear();
        EXPECT_EQ(RunStartChat({Look([] {
                                    EXPECT_TRUE(chat.chatActive);
                                    EXPECT_TRUE(door.clockStopped);
                                    EXPECT_FALSE(door.exitInfo.wantsChat());
                                    EXPECT_TRUE(door.hotkeysEnabled);
                                }),
                                // Alt-C again: the chat goes on as it was.
                                Sysop(Ext(kChatHotkeySlot) + "still here"), Sysop("\x1b")}),
                  -1);
        EXPECT_FALSE(chat.chatActive);
        EXPECT_EQ(door.clockStopped, stopped);
        EXPECT_EQ(Screens(), std::vector<std::string>{"line"});
        EXPECT_NE(received.find("still here"), std::string::npos);
    }
}

TEST_F(StartChatTest, TheDoorEndingInsideAChatLeavesNoChatBehind) {
    door.hotkeys[72] = [] {};
    door.hotkeys[80] = [] {};
    EXPECT_EQ(RunStartChat({Caller("typed"), Look([this] {
                               close(peerFd);
                               peerFd = -1;
                           })}),
              0);
    EXPECT_FALSE(chat.chatActive);
    EXPECT_FALSE(door.clockStopped);
    EXPECT_NE(door.hotkeys[72], nullptr);
    EXPECT_NE(door.hotkeys[80], nullptr);
    EXPECT_FALSE(CarrierPresent());
}

// --- Both screens given back

class ScreensBackTest : public StartChatTest {
protected:
    struct Snapshot {
        std::string rows[24];
        uint8_t attrs[24][81] = {};
        int column = 0, row = 0;
        uint8_t pen = 0;
    };
    Snapshot CallerSnapshot() const {
        Snapshot s;
        for (int row = 1; row <= 23; ++row) {
            s.rows[row] = callerScreen.Row(row);
            for (int col = 1; col <= 80; ++col) s.attrs[row][col] = callerScreen.AttrAt(col, row);
        }
        s.column = callerScreen.CursorColumn();
        s.row = callerScreen.CursorRow();
        s.pen = callerScreen.PenAttr();
        return s;
    }
    // A blank's foreground cannot be seen: blanks compare their background.
    static void ExpectSame(const Snapshot& a, const Snapshot& b, const VtermCaller& screen) {
        for (int row = 1; row <= 23; ++row) {
            EXPECT_EQ(a.rows[row], b.rows[row]) << "row " << row;
            for (int col = 1; col <= 80; ++col) {
                uint8_t mask = screen.CharAt(col, row) == ' ' ? 0x70 : 0xFF;
                EXPECT_EQ(a.attrs[row][col] & mask, b.attrs[row][col] & mask) << "(" << col << "," << row << ")";
            }
        }
        EXPECT_EQ(a.column, b.column);
        EXPECT_EQ(a.row, b.row);
        EXPECT_EQ(a.pen, b.pen);
    }
    // A screen with colours, runs, a backquote shown as text, a full row.
    static void DrawScreen() {
        DoorClearScreen();
        Write("`a14:Title in yellow`a7:\r\n");
        Write("`a31:white on blue`a7:          spaced out    `a112:bar`a7:\r\n");
        Write(std::string(30, '=') + "    " + std::string(6, '-') + "\r\n");
        Write("a ``a12: backquote, not a colour\r\n");
        DoorGotoXY(1, 10);
        Write("`a78:" + std::string(79, '#'));
        DoorGotoXY(1, 15);
        Write("`a47:" + std::string(80, '%'));
        DoorGotoXY(60, 23);
        Write("`a10:last row");
        DoorGotoXY(30, 12);
        Write("`a30:");
    }
};

TEST_F(ScreensBackTest, TheCallersScreenIsAsBefore) {
    for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
        SCOPED_TRACE(t == Terminal::kAnsi ? "ANSI" : "AVATAR");
        Use(t);
        ShowStatusLine();
        DrawScreen();
        Take();
        uint8_t localBefore[80 * 25 * 2];
        std::memcpy(localBefore, screenBuffer, sizeof localBefore);
        const int x = CursorX(), y = CursorY();
        const uint8_t attr = door.remoteAttr;
        Snapshot before = CallerSnapshot();
        ASSERT_EQ(Row(4), "a `a12: backquote, not a colour");

        EXPECT_EQ(RunStartChat({Sysop("hello\r"), Caller("hi\r"), Sysop("\x1b")}), -1);

        // The sysop's screen holds the same text and colours again; the caller's
        // (for ANSI, where it can be read) the same as before the chat.
        for (int row = 1; row <= 23; ++row)
            for (int col = 1; col <= 80; ++col) {
                size_t i = ((row - 1) * 80 + col - 1) * 2;
                EXPECT_EQ(screenBuffer[i], localBefore[i]) << "(" << col << "," << row << ")";
                if (screenBuffer[i] != ' ') {
                    EXPECT_EQ(screenBuffer[i + 1], localBefore[i + 1]) << "(" << col << "," << row << ")";
                }
            }
        EXPECT_EQ(CursorX(), x);
        EXPECT_EQ(CursorY(), y);
        EXPECT_EQ(door.remoteAttr, attr);
        EXPECT_EQ(localAttr, attr);
        if (t == Terminal::kAnsi) {
            ExpectSame(CallerSnapshot(), before, callerScreen);
        } else {
            // AVATAR repeats a long run with one code.
            EXPECT_NE(received.find("\x19=\x1e"), std::string::npos);
        }
    }
}

// A plain terminal cannot be told where the cursor goes: the repaint gets
// there by printing, and must not print over the text it has just sent. The
// usual case is the wall's question on the last row, the cursor after it.
TEST_F(ScreensBackTest, APlainCallerKeepsTheRowOfTheCursor) {
    Use(Terminal::kPlain);
    ShowStatusLine();
    DoorClearScreen();
    Write("PLAIN PICTURE\r\n");
    DoorGotoXY(1, 23);
    Write("Add a line? ");
    Take();
    uint8_t localBefore[80 * 23 * 2];
    std::memcpy(localBefore, screenBuffer, sizeof localBefore);

    EXPECT_EQ(RunStartChat({Sysop("hello\r"), Sysop("\x1b")}), -1);

    EXPECT_EQ(std::memcmp(screenBuffer, localBefore, sizeof localBefore), 0) << "row 23: " << Row(23);
    EXPECT_EQ(CursorX(), 13);
    EXPECT_EQ(CursorY(), 23);
    // What the caller's terminal shows on the cursor's row.
    EXPECT_EQ(callerScreen.Row(callerScreen.CursorRow()), "Add a line?");
    EXPECT_EQ(callerScreen.CursorColumn(), 13);
}

}  // namespace
