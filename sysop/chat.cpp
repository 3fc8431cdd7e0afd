// The sysop chat: StartChat (the Alt-C handler) chooses the screen and puts
// both screens back afterwards; LineChat with its capture log; the split
// screen the door draws with cursor codes; the EMSI split screen and its
// handshake; and the repaint that gives the caller back what the local
// screen shows.
//
// Everything the chat shows goes through the door output (both screens)
// unless it is the sysop's alone: the capture-log prompts and notes, and in
// the EMSI chat the caller's own text and both name bars, which the caller's
// terminal program draws for itself.
#include "sysop/chat.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/scan_codes.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "supervision/screen_region.h"
#include "supervision/status_line.h"
#include "supervision/supervision.h"
#include "sysop/node_files.h"
#include "sysop/shell.h"
#include "terminal/avatar.h"
#include "text/scope.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "text/control_chars.h"
#include "text/text.h"

ChatState chat;

namespace {

constexpr const char* kSysopColour = "\x60" "a12:";
constexpr const char* kCallerColour = "\x60" "a3:";
constexpr const char* kBarColour = "\x60" "a112:";
constexpr const char* kTextColour = "\x60" "a3:";

// A chat line holds at most this many characters; the next one wraps it.
constexpr size_t kChatLineLength = 79;
// The longest capture file name the sysop can type.
constexpr uint8_t kLogNameLength = 79;

constexpr const char* kChatStart = "**EMSI_CHTF5D4\r";
constexpr const char* kChatEnd = "**EMSI_TCH3C60\r";
constexpr const char* kChatAck = "**EMSI_ACKA490\r";
constexpr const char* kChatNak = "**EMSI_NAKEEC3\r";
constexpr int kHandshakeAttempts = 3;
// About ten seconds.
constexpr uint32_t kHandshakeTicks = 182;

// One window of the door's split screen. Line L shows on screen row
// topRow + L + 2.
struct ChatWindow {
    bool insertMode = false;
    uint8_t topRow = 0;
    uint8_t bottomRow = 0;
    uint8_t column = 0;        // 0..78
    uint8_t lineIndex = 0;
    CountedString<kChatLineLength> lines[11];
};

// The caller's terminal program announced the EMSI chat.
bool EmsiChatOffered() {
    return door.exitInfo.emsiSession() && UpperCase(Str(door.exitInfo.emsiCapabilities())).Find("CHT") >= 0;
}

bool SplitScreenPossible() { return CallerTerminal() || EmsiChatOffered(); }

// Takes the last word off a line that holds a break (a blank, and for the
// line chat a hyphen too): the characters after the last break come back in
// order, and `erase` gets the "\b \b" per character that takes them off the
// screen.
template <size_t N>
Str CutLastWord(CountedString<N>& line, bool hyphenBreaks, Str& erase) {
    Str word;
    for (;;) {
        uint8_t last = LastChar(line);
        if (line.empty() || last == ' ' || (hyphenBreaks && last == '-')) return word;
        word.Insert(0, &last, 1);
        line.Truncate(line.size() - 1);
        erase += "\b \b";
    }
}

// --- Keys of the sysop alone -------------------------------------------------

// The next key typed on the local keyboard. Supervision and the sysop's hot
// keys go on while it waits; the caller's keys wait in their own buffer
// until the chat reads them again.
uint8_t NextLocalKey() {
    while (door.localKeyBuffer.empty()) {
        PollInput();
        if (door.localKeyBuffer.empty()) WaitForNextDue();
    }
    uint8_t key = door.localKeyBuffer[0];
    door.localKeyBuffer.Erase(0, 1);
    door.lastKeyLocal = true;
    return key;
}

// A line typed by the sysop, shown on the local screen only. ESC gives the
// empty line (nothing chosen).
Str ReadLocalLine(uint8_t maxLength) { return ReadEchoedLine(NextLocalKey, LocalOut, maxLength, true); }

// --- The capture log -----------------------------------------------------------

// Prompts and notes of the capture log start on a line of their own.
void FreshLocalLine() {
    if (CursorX() != 1) LocalOut("\r\n");
}

void LocalNote(const char* text) {
    FreshLocalLine();
    LocalOut(Str(text) + "\r\n");
}

// A capture log that can no longer be written (a full disk) is reported to
// the sysop and in the activity log, rather than let the chat look logged
// when it is not.
void ReportCaptureFailure() {
    LocalNote("\xFE Error writing logfile, logfile closed.");
    AppendActivityLog(Str("Chat capture to ") + chat.captureName + " failed, capture stopped");
}

void CaptureLine(const Str& text) {
    if (!chat.captureOpen || TextWriteLine(chat.captureLog, text) == kDosOk) return;
    FileClose(chat.captureLog);
    chat.captureOpen = false;
    ReportCaptureFailure();
}

void OpenCaptureLog() {
    FreshLocalLine();
    LocalOut("\xFE Logfilename: ");
    Str name = Trim(ReadLocalLine(kLogNameLength));
    if (name.empty()) {
        LocalNote("\xFE CANCELED");
        return;
    }
    if (TextAppend(chat.captureLog, name) == kDosOk) {
        LocalNote("\xFE Appending to existing logfile.");
    } else if (TextCreate(chat.captureLog, name) == kDosOk) {
        LocalNote("\xFE Logfile created.");
    } else {
        LocalNote("\xFE Error creating file.");
        return;
    }
    chat.captureOpen = true;
    chat.captureName = name;
    CaptureLine(Str());
    CaptureLine(Str("\xFE Logfile opened at ") + TimeText(true, false) + " on " + FormatDate(DateText(), 4));
    CaptureLine(Str("\xFE Chatting with user: ") + Str(door.exitInfo.userName()));
    CaptureLine(CharString(0xC4, kChatLineLength));
}

// Closing keeps the line being typed: it is part of what was said.
void CloseCaptureLog() {
    LocalNote("\xFE Logfile closed.");
    CaptureLine(Str(chat.line));
    if (!chat.captureOpen) return;
    chat.captureOpen = false;
    if (FileClose(chat.captureLog) != kDosOk) ReportCaptureFailure();
}

// --- The line chat -------------------------------------------------------------

// Ends the shared line on both screens and in the log.
void EndChatLine() {
    OutLn();
    CaptureLine(Str(chat.line));
    chat.line.Clear();
}

// A typed character; at 79 characters the line wraps, taking its last word
// (what follows the last blank or hyphen) to the next line.
void TypeLineChar(uint8_t c) {
    OutChar(c);
    chat.line += c;
    if (chat.line.size() < kChatLineLength) return;
    if (!chat.line.Contains(' ') && !chat.line.Contains('-')) {
        EndChatLine();
        return;
    }
    Str erase;
    Str carry = CutLastWord(chat.line, true, erase);
    Out(erase);
    EndChatLine();
    Out(carry);
    chat.line = carry;
}

// --- The door's split screen -----------------------------------------------

Str Number(unsigned n) { return LongToStr(static_cast<int32_t>(n)); }

// The line's length without its trailing blanks.
size_t UsedLength(const CountedString<kChatLineLength>& line) {
    size_t n = line.size();
    while (n > 0 && line[n - 1] == ' ') --n;
    return n;
}

Str Blanks() { return CharString(' ', kChatLineLength); }

void ClearWindow(ChatWindow& w, uint8_t top, uint8_t bottom) {
    w = ChatWindow{};
    w.topRow = top;
    w.bottomRow = bottom;
    for (auto& line : w.lines) line = Blanks();
}

uint8_t WindowLines(const ChatWindow& w) { return static_cast<uint8_t>(w.bottomRow - w.topRow + 1); }

Str CursorCode(const ChatWindow& w) {
    return Str("\x60" "g") + Number(w.column + 1u) + "," + Number(w.topRow + w.lineIndex + 2u) + ":";
}

// The current line from the cursor to its last character that is not blank.
Str LineTail(const ChatWindow& w) {
    const auto& line = w.lines[w.lineIndex];
    size_t used = UsedLength(line);
    return used > w.column ? line.Sub(w.column, used - w.column) : Str();
}

void ShowInsertMode(const ChatWindow& w) {
    Out(Str("\x60" "g75,") + Number(w.topRow + 1u) + ":" + kBarColour + (w.insertMode ? "I" : " ") + kTextColour);
}

void SplitExtendedKey(ChatWindow& w, uint8_t scan) {
    auto& line = w.lines[w.lineIndex];
    switch (scan) {
    case kScanHome: w.column = 0; break;
    case kScanUp:
        if (w.lineIndex > 0) --w.lineIndex;
        break;
    case kScanLeft:
        if (w.column > 0) --w.column;
        break;
    case kScanRight:
        if (w.column < kChatLineLength - 1) ++w.column;
        break;
    case kScanEnd: {
        // A full line has its end past the last column the cursor may take.
        size_t used = UsedLength(line);
        w.column = static_cast<uint8_t>(used < kChatLineLength - 1 ? used : kChatLineLength - 1);
        break;
    }
    case kScanDown: ++w.lineIndex; break;
    case kScanIns:
        w.insertMode = !w.insertMode;
        ShowInsertMode(w);
        break;
    case kScanDel:
        line.Erase(w.column, 1);
        line += ' ';
        if (door.avatarOn)
            Out(AvatarCode(kAvtDeleteChar));
        else
            Out(LineTail(w) + " ");
        break;
    default: break;
    }
}

// A character typed into a window. At the end of the line the line wraps;
// its last word, when it has a blank to break at, comes back in `carry`.
void SplitTypeChar(ChatWindow& w, uint8_t c, Str& carry) {
    auto& line = w.lines[w.lineIndex];
    if (w.insertMode) {
        line.Insert(w.column, &c, 1);
        if (door.avatarOn)
            Out(AvatarCode(kAvtInsertOn) + c);
        else
            Out(LineTail(w));
    } else {
        line.at(w.column) = c;
        Out(CursorCode(w) + c);
    }
    ++w.column;
    if (w.column < kChatLineLength) return;
    if (line.Contains(' ')) {
        if (door.avatarOn) Out(AvatarCode(kAvtDeleteChar));
        Str erase;
        carry = CutLastWord(line, false, erase);
        Out(erase);
        line = Str(line) + CharString(' ', static_cast<uint8_t>(kChatLineLength - line.size()));
    }
    ++w.lineIndex;
    w.column = 0;
}

// The cursor went below the window. An AVATAR terminal scrolls the window's
// rows itself; for the others the window jumps by five lines (a smaller
// window by its whole height) and is drawn again.
void ScrollChatWindow(ChatWindow& w) {
    if (door.avatarOn) {
        --w.lineIndex;
        for (int i = 0; i < 10; ++i) w.lines[i] = w.lines[i + 1];
        w.lines[10] = Blanks();
        // One line up, in the window's rows across all 80 columns.
        Str scroll = AvatarCode(kAvtScrollUp);
        scroll += static_cast<uint8_t>(1);
        scroll += static_cast<uint8_t>(w.topRow + 2);
        scroll += static_cast<uint8_t>(1);
        scroll += static_cast<uint8_t>(w.bottomRow + 2);
        scroll += static_cast<uint8_t>(80);
        Out(scroll);
        return;
    }
    uint8_t jump = WindowLines(w) < 5 ? WindowLines(w) : 5;
    w.lineIndex = static_cast<uint8_t>(w.lineIndex - jump);
    for (int i = 0; i < 11; ++i) w.lines[i] = i + jump < 11 ? Str(w.lines[i + jump]) : Blanks();
    for (unsigned row = w.topRow + 2u; row <= w.bottomRow + 2u; ++row) {
        const auto& line = w.lines[row - w.topRow - 2];
        Out(Str("\x60" "g1,") + Number(row) + ":" + line.Sub(0, UsedLength(line)));
        DoorClearToEol();
    }
}

// The next key of a split screen and whether the sysop typed it; false for
// the sysop's ESC (kChatEnded) and ^S (kChatSwitchScreen), which end the
// screen.
bool NextSplitKey(uint8_t& key, bool& local, uint8_t& result) {
    key = GetKey();
    local = door.lastKeyLocal;
    if (!local || (key != kEsc && key != kCtrlS)) return true;
    result = key == kCtrlS ? kChatSwitchScreen : kChatEnded;
    return false;
}

bool IgnoredControl(uint8_t c) {
    return (c >= 1 && c <= 6) || (c >= 9 && c <= 12) || (c >= 14 && c <= 31) || c == kBackquote;
}

// --- The EMSI split screen -----------------------------------------------------

// One side of the EMSI split screen: its line and its cursor row.
struct EmsiSide {
    CountedString<80> line;
    uint8_t row = 1;   // inside the side's window
};

// The received text of the handshake: the last 15 characters at most,
// from the first "*" on.
void TakeAnswerByte(CountedString<15>& received, uint8_t b) {
    if (received.size() == received.capacity) received.Erase(0, 1);
    received += UpCase437(b);
    while (!received.empty() && received[0] != '*') received.Erase(0, 1);
}

// The window of a side on the local screen, its cursor after its text.
void EnterEmsiWindow(bool sysop, const EmsiSide& side) {
    if (sysop)
        ScreenWindow(1, 2, kScreenColumns, 11);
    else
        ScreenWindow(1, 13, kScreenColumns, 23);
    ScreenGotoXY(static_cast<int>(side.line.size()) + 1, side.row);
}

// What a side types: the sysop's text reaches the caller, the caller's only
// the local screen (the caller's terminal shows its own).
void EmsiWrite(bool sysop, const Str& text) {
    if (sysop)
        Out(text);
    else
        LocalOut(text);
}

void EmsiKey(bool sysop, EmsiSide& side, uint8_t key) {
    if (key == 0) {
        GetKey();
        return;
    }
    if (key == kBell) {
        if (sysop) Out("\a");
        return;
    }
    if (IgnoredControl(key)) return;
    if (key == kBackspace) {
        if (side.line.empty()) return;
        EmsiWrite(sysop, "\b");
        LocalOut(" \b");
        side.line.Truncate(side.line.size() - 1);
        return;
    }
    if (key == kEnter) {
        EmsiWrite(sysop, "\r\n");
        side.line.Clear();
        return;
    }
    if (side.line.size() >= kChatLineLength) {
        // The local screen wraps the line; the caller's terminal wraps its own.
        Str carry;
        if (side.line.Contains(' ')) {
            Str erase;
            carry = CutLastWord(side.line, false, erase);
            LocalOut(erase);
        }
        LocalOut("\r\n");
        LocalOut(carry);
        side.line = carry;
    }
    EmsiWrite(sysop, Str::Char(key));
    side.line += key;
}

// The rows R the split screen is laid out for: the caller's screen length,
// at most 23. A length below 4 leaves no room for two windows and counts as
// 23.
uint8_t SplitScreenRows() {
    uint16_t length = door.exitInfo.screenLength();
    return length < 4 || length > 23 ? 23 : static_cast<uint8_t>(length);
}

// --- Repaint -------------------------------------------------------------------

constexpr int kRepaintCells = 23 * kScreenColumns - 1;
constexpr size_t kRepaintChunk = 100;

}  // namespace

// Module initialisation: puts StartChat into the Alt-C slot. Runs after the
// toolkit's own initialisation, which empties the hot-key table.
void ChatModuleInit() { door.hotkeys[kChatHotkeySlot] = StartChat; }

// The Alt-C handler (a second Alt-C during a chat is ignored): saves both
// screens, clears the chat request, stops the caller's clock and lets hot
// keys work again; then runs the board's external chat program, or the
// best screen the caller's terminal allows (EMSI, the door's split screen
// for ANSI and AVATAR, else the line chat; TolkChat or Shift held can ask
// for the line chat), switching between them as the sysop asks, and at the
// end restores both screens and the caller's clock.
void StartChat() {
    bool shift = ConsoleShiftHeld();
    if (chat.chatActive) return;

    // Whatever ends the chat (ESC, or the end of the door from inside it:
    // lost carrier, time up, a hang-up key) leaves no chat running, no
    // capture file open, the caller's clock as it was and no saved screen
    // behind. A log the door's end closes keeps the line being typed, as
    // closing it with ^A does.
    HeldRegion savedScreen;
    Restored<bool> clock(door.clockStopped);
    ScopeExit endChat([] {
        if (chat.captureOpen) {
            TextWriteLine(chat.captureLog, Str(chat.line));
            FileClose(chat.captureLog);
            chat.captureOpen = false;
        }
        chat.chatActive = false;
    });
    SaveScreenRegion(savedScreen.block, 1, 1, kScreenColumns, kScreenRows);
    door.exitInfo.wantsChat() = false;
    // The page is drawn again without the chat request on it.
    RedrawStatusPage();
    SpeakerOff();
    door.hotkeysEnabled = true;
    door.clockStopped = true;
    chat = ChatState{};
    chat.chatActive = true;
    chat.mode = kModeLine;
    if (CallerTerminal()) chat.mode = kModeSplit;
    if (EmsiChatOffered()) chat.mode = kModeEmsi;
    chat.splitWanted = true;

    Str wanted = UpperCase(GetEnv("TolkChat"));
    if (!wanted.empty() && chat.mode != kModeLine)
        chat.splitWanted = (wanted.Find("ANS") >= 0 && door.ansiOn) || (wanted.Find("AVT") >= 0 && door.avatarOn) ||
                           (wanted.Find("EMSI") >= 0 && chat.mode == kModeEmsi);
    if (chat.mode == kModeLine || shift) chat.splitWanted = false;

    // The board's own chat program, unless the caller's terminal program
    // chats itself (EMSI) or the sysop asked for the door's chat with Shift.
    // A setting of blanks names no program.
    Str external = Trim(Str(door.boardConfig.externalChat()));
    if (!external.empty() && chat.mode < kModeEmsi && !shift) {
        RunExternal(external);
    } else {
        for (;;) {
            uint8_t result;
            if (chat.splitWanted && chat.mode == kModeSplit)
                result = SplitScreenChat();
            else if (chat.splitWanted && chat.mode == kModeEmsi)
                result = EmsiSplitChat();
            else
                result = LineChat();
            if (result == kChatEnded) break;
            if (result == kChatSwitchScreen) chat.splitWanted = !chat.splitWanted;
            if (result == kChatNotTakenUp) chat.mode = CallerTerminal() ? kModeSplit : kModeLine;
        }
    }

    RestoreScreenRegion(savedScreen.block);
    RepaintRemoteScreen();
}

// The line chat: one shared stream, each side in its own colour, words
// wrapped at 79 characters, with an optional capture log (^A). Returns 1
// when the sysop pressed ^S (switch screens), 0 for ESC (end).
uint8_t LineChat() {
    OutLn();
    OutLn();
    OutLn(door.chatBeginText);
    LocalOut("\xFE Press ^A for capture, or ^S for splitscreen chat.\r\n");
    chat.lastSpeakerLocal = true;
    chat.line.Clear();
    Out(kSysopColour);

    uint8_t result;
    for (;;) {
        uint8_t key = GetKey();
        bool local = door.lastKeyLocal;
        if (local != chat.lastSpeakerLocal) {
            chat.lastSpeakerLocal = local;
            Out(local ? kSysopColour : kCallerColour);
        }
        if (local && key == kEsc) {
            result = kChatEnded;
            break;
        }
        if (local && key == kCtrlS && SplitScreenPossible()) {
            result = kChatSwitchScreen;
            break;
        }
        if (key == 0) {
            GetKey();
        } else if (key == kCtrlA) {
            if (!local) continue;
            if (chat.captureOpen)
                CloseCaptureLog();
            else
                OpenCaptureLog();
        } else if (key == kBell) {
            Out("\a");
        } else if (key == kBackspace) {
            if (!chat.line.empty()) {
                Out("\b \b");
                chat.line.Truncate(chat.line.size() - 1);
            }
        } else if (key == kEnter) {
            EndChatLine();
        } else if ((key >= 32 && key <= 95) || (key >= 97 && key <= 126) || key >= 128) {
            TypeLineChar(key);
        }
    }

    if (chat.captureOpen) CloseCaptureLog();
    OutLn();
    if (result == kChatEnded) OutLn(door.chatEndText);
    return result;
}

// The split screen drawn by the door for ANSI and AVATAR callers: the
// sysop's window above, the caller's below, with the arrows moving the
// cursor instead of changing the caller's time. Returns kChatSwitchScreen
// for ^S, kChatEnded for ESC.
uint8_t SplitScreenChat() {
    // Hot-key slots the split screen borrows: the arrows move the cursor
    // here instead of changing the caller's time. They are put back however
    // the split screen ends.
    Restored<HotkeyHandler> up(door.hotkeys[kScanUp], nullptr);
    Restored<HotkeyHandler> down(door.hotkeys[kScanDown], nullptr);
    const uint8_t rows = SplitScreenRows();
    const uint8_t half = static_cast<uint8_t>(rows / 2);

    DoorClearScreen();
    Out(Str(kBarColour) + Str(door.boardConfig.sysopName()));
    DoorClearToEol();
    Out(Str("\x60" "g1,") + Number(half + 1u) + ":" + Str(door.exitInfo.userName()));
    DoorClearToEol();
    Out(Str(kTextColour) + "\x60" "g1,2:");

    ChatWindow sysop, caller;
    ClearWindow(sysop, 0, static_cast<uint8_t>(half - 2));
    ClearWindow(caller, half, static_cast<uint8_t>(rows - 2));

    uint8_t key, result;
    bool local;
    while (NextSplitKey(key, local, result)) {
        ChatWindow& w = local ? sysop : caller;
        Out(CursorCode(w));
        Str carry;
        if (key == 0) {
            SplitExtendedKey(w, GetKey());
        } else if (key == kBell) {
            Out("\a");
        } else if (IgnoredControl(key)) {
            // nothing: the cursor code above is all
        } else if (key == kBackspace) {
            if (w.column > 0) {
                auto& line = w.lines[w.lineIndex];
                line.Erase(w.column - 1u, 1);
                line += ' ';
                --w.column;
                if (door.avatarOn)
                    Out(Str("\x60" "x-1:") + AvatarCode(kAvtDeleteChar));
                else
                    Out(Str("\x60" "x-1:") + LineTail(w) + " ");
            }
        } else if (key == kEnter) {
            w.column = 0;
            ++w.lineIndex;
        } else {
            SplitTypeChar(w, key, carry);
        }
        if (w.topRow + w.lineIndex > w.bottomRow) ScrollChatWindow(w);
        Out(CursorCode(w));
        if (!carry.empty()) {
            // The word goes to the start of the new line, which holds only it
            // (on the screen too, whatever the line showed before).
            w.lines[w.lineIndex] = carry + CharString(' ', static_cast<uint8_t>(kChatLineLength - carry.size()));
            w.column = static_cast<uint8_t>(carry.size());
            Out(carry);
            DoorClearToEol();
        }
    }
    DoorClearScreen();
    return result;
}

// Sends the EMSI chat start (true) or end (false), up to three times, each
// time waiting about ten seconds for the caller's answer (a refusal tries
// again at once), and tells whether the caller acknowledged it.
bool EmsiChatHandshake(bool start) {
    Out(":\b \b");
    CountedString<15> received;
    for (int attempt = 0; attempt < kHandshakeAttempts; ++attempt) {
        received.Clear();
        // The write's own key poll may already take the first bytes of the
        // answer into the caller's key buffer; they are the answer's.
        size_t keysBefore = door.remoteKeyBuffer.size();
        Out(start ? kChatStart : kChatEnd);
        while (door.remoteKeyBuffer.size() > keysBefore) {
            TakeAnswerByte(received, door.remoteKeyBuffer[keysBefore]);
            door.remoteKeyBuffer.Erase(keysBefore, 1);
        }
        uint32_t begun = BiosTicks();
        for (;;) {
            if (received == kChatAck) return true;
            if (received == kChatNak) break;
            uint32_t now = BiosTicks();
            // A count that went backwards has passed midnight.
            if (now < begun || now - begun > kHandshakeTicks) break;
            // Carrier loss and SIGTERM end the door here too (the
            // supervision step looks at both), and a caller whose bytes
            // never stop cannot hold the wait beyond its time. Between
            // bytes the handshake sleeps in the door's idle wait, one tick
            // at the most, so that an answer wakes it at once.
            SupervisionTick();
            if (ByteAvailable())
                TakeAnswerByte(received, ReceiveByte());
            else
                WaitForNextDue(BiosTicks() + 1);
        }
    }
    return false;
}

// The EMSI split screen, which the caller's own terminal program draws.
// Returns kChatNotTakenUp when the caller did not take up the EMSI chat,
// kChatSwitchScreen for ^S, kChatEnded for ESC.
uint8_t EmsiSplitChat() {
    if (!EmsiChatHandshake(true)) return kChatNotTakenUp;
    const int left = WindowLeft(), top = WindowTop(), right = WindowRight(), bottom = WindowBottom();

    DoorClearScreen();
    localAttr = 112;
    LocalOut(Str(door.boardConfig.sysopName()));
    ScreenClearToEol();
    DoorGotoXY(1, 12);
    localAttr = 112;
    LocalOut(Str(door.exitInfo.userName()));
    ScreenClearToEol();
    localAttr = 3;

    EmsiSide sysop, caller;
    uint8_t key, result;
    bool local;
    while (NextSplitKey(key, local, result)) {
        EmsiSide& side = local ? sysop : caller;
        EnterEmsiWindow(local, side);
        EmsiKey(local, side, key);
        side.row = static_cast<uint8_t>(CursorY());
    }

    ScreenWindow(left, top, right, bottom);
    ScreenClear();
    EmsiChatHandshake(false);
    DoorClearScreen();
    return result;
}

// Sends the local screen's rows 1-23 to the caller again, with the colour
// and cursor position as they are.
void RepaintRemoteScreen() {
    const uint8_t x = static_cast<uint8_t>(CursorX()), y = static_cast<uint8_t>(CursorY());
    const uint8_t attr = door.remoteAttr;
    // A copy: the clear below changes the screen being repainted.
    uint8_t cells[kRepaintCells * 2];
    std::memcpy(cells, door.videoSegment != nullptr ? door.videoSegment : screenBuffer, sizeof cells);

    DoorClearScreen();
    Out("\x60" "a7:");
    uint8_t current = 7;
    Str text;
    auto flushIfLong = [&] {
        if (text.size() > kRepaintChunk) {
            Out(text);
            text.Clear();
        }
    };
    int i = 0;
    while (i < kRepaintCells) {
        const uint8_t ch = cells[i * 2], a = cells[i * 2 + 1];
        const int row = i / kScreenColumns + 1, column = i % kScreenColumns + 1;
        int run = 1;
        while (column + run <= kScreenColumns && i + run < kRepaintCells && cells[(i + run) * 2] == ch &&
               cells[(i + run) * 2 + 1] == a)
            ++run;
        if (a != current) {
            text += Str("\x60" "a") + Number(a) + ":";
            current = a;
        }
        if (ch == kBackquote) {
            // A backquote on the screen is text: doubled, it stays one.
            for (int k = 0; k < run; ++k) {
                text += "\x60\x60";
                flushIfLong();
            }
        } else if (run == 1) {
            text += ch;
        } else if (run > 3 && ch == ' ' && (a & 0x70) == 0) {
            text += Str("\x60" "g") + Number(static_cast<unsigned>(column + run)) + "," + Number(row) + ":";
        } else if (run <= 4) {
            for (int k = 0; k < run; ++k) text += ch;
        } else {
            text += Str("\x60" "d") + Number(ch) + "," + Number(static_cast<unsigned>(run)) + ":";
        }
        i += run;
        // The last row is cut short and has no end: from its end a plain
        // terminal goes back to the cursor by backspacing, where going to
        // column 1 first would have it print blanks over the row's text.
        if (i % kScreenColumns == 0)
            text += Str("\x60" "g1,1:\x60" "y") + Number(static_cast<unsigned>(row + 1)) + ":";
        flushIfLong();
    }
    Out(text);
    Out(Str("\x60" "a") + Number(attr) + ":\x60" "g" + Number(x) + "," + Number(y) + ":");
}
