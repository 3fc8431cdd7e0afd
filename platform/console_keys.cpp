// The sysop's keys: what the console's terminal sends (ncursesw's key
// codes and characters, the ESC forms of Alt keys, the sequences of keys its
// description lacks) turned into BIOS key codes in a small keyboard queue,
// which the door reads as the BIOS keyboard. Without a terminal keys come
// only from ConsoleInjectKeys.
#include "platform/console.h"

#include "platform/console_internal.h"
#include "platform/scan_codes.h"

#include <poll.h>
#include <signal.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/program_end.h"

using namespace console_internal;

namespace {

// While output streams the door asks for a key before every character; the
// terminal is looked at once per this interval then (every wait looks).
constexpr int64_t kKeyLookIntervalMicros = 200;
constexpr int kEscDelayMs = 40;
// Key codes this file binds to extra terminal sequences: the base plus the
// PC scan code the sequence stands for (ncurses keeps key codes below 65536).
constexpr int kOwnKeyBase = 0x2000;
constexpr int kOwnShiftFlag = 0x100;

struct KeyEntry {
    uint8_t code;
    bool shift;
};

constexpr int kKeyQueueSize = 256;
// Reading the terminal stops while fewer slots than this are free, so a full
// queue stops the terminal from waking the waits.
constexpr int kKeyRoomNeeded = 8;

KeyEntry keyQueue[kKeyQueueSize];
int keyHead = 0;
int keyCount = 0;
bool lastShift = false;
uint64_t keyLooks = 0;

void PushKey(uint8_t code, bool shift) {
    if (keyCount >= kKeyQueueSize) return;  // a full BIOS buffer drops keys
    keyQueue[(keyHead + keyCount) % kKeyQueueSize] = KeyEntry{code, shift};
    ++keyCount;
}

void PushExtended(uint8_t scan, bool shift) {
    if (keyCount > kKeyQueueSize - 2) return;  // both bytes or none
    PushKey(0, shift);
    PushKey(scan, shift);
}

// True when the program's own SIGINT handler is in place (inside the program
// frame); then Ctrl-C goes the Ctrl-Break way.
bool BreakHandlerInstalled() {
    struct sigaction sa;
    if (sigaction(SIGINT, nullptr, &sa) != 0) return false;
    return sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
}

void PushChar(uint8_t c) {
    if (c == 3 && BreakChecking() && BreakHandlerInstalled()) {
        // Ctrl-Break while checking is on ends the program at the next wait.
        keyCount = 0;
        raise(SIGINT);
        return;
    }
    PushKey(c, false);
}

// Maps an ncurses key code to a PC scan code (and whether Shift is part of
// it); 0 when the key has no PC counterpart.
int ScanOfCursesKey(int key, bool* shift) {
    *shift = false;
    if (key >= kOwnKeyBase && key < kOwnKeyBase + 0x200) {
        *shift = (key - kOwnKeyBase) & kOwnShiftFlag;
        return (key - kOwnKeyBase) & 0xFF;
    }
    if (key >= KEY_F(1) && key <= KEY_F(60)) {
        // The xterm numbering: twelve keys each plain, Shift, Ctrl,
        // Ctrl-Shift (as Ctrl with Shift held) and Alt. F11 and F12 are
        // enhanced-keyboard keys, which the BIOS keyboard never reports.
        int n = key - KEY_F(1);
        int group = n / 12, f = n % 12 + 1;
        // F1 of each group.
        static const uint8_t kBase[5] = {kScanF1, kScanShiftF1, kScanCtrlF1, kScanCtrlF1, kScanAltF1};
        *shift = group == 1 || group == 3;
        return f <= 10 ? kBase[group] + f - 1 : 0;
    }
    switch (key) {
    case KEY_UP: return kScanUp;
    case KEY_DOWN: return kScanDown;
    case KEY_LEFT: return kScanLeft;
    case KEY_RIGHT: return kScanRight;
    case KEY_SLEFT: *shift = true; return kScanLeft;
    case KEY_SRIGHT: *shift = true; return kScanRight;
    case KEY_HOME: case KEY_A1: case KEY_FIND: return kScanHome;
    case KEY_END: case KEY_C1: case KEY_SELECT: case KEY_LL: return kScanEnd;
    case KEY_PPAGE: case KEY_A3: return kScanPgUp;
    case KEY_NPAGE: case KEY_C3: return kScanPgDn;
    case KEY_B2: return kScanCentre;
    case KEY_IC: return kScanIns;
    case KEY_DC: return kScanDel;
    case KEY_BTAB: *shift = true; return kScanShiftTab;
    default: return 0;
    }
}

// One key from the terminal that is not an ESC sequence of our own.
void TakeCursesKey(int key) {
    switch (key) {
    case KEY_BACKSPACE: PushChar(8); return;
    case KEY_ENTER: PushChar(13); return;
    case KEY_BREAK: PushChar(3); return;
    case KEY_RESIZE:
        con.shadowValid = false;
        clearok(curscr, TRUE);
        return;
    default: break;
    }
    bool shift;
    int scan = ScanOfCursesKey(key, &shift);
    if (scan) PushExtended(static_cast<uint8_t>(scan), shift);
}

void TakeChar(wint_t wch) {
    if (wch == 127) {
        PushChar(8);  // the Backspace key of most terminals
    } else if (wch == 0) {
        PushExtended(3, false);  // Ctrl-@ as the PC gives it
    } else if (wch < 128) {
        PushChar(static_cast<uint8_t>(wch));
    } else {
        int c = UnicodeToCp437(static_cast<uint32_t>(wch));
        if (c >= 128) PushChar(static_cast<uint8_t>(c));
    }
}

// Reads one key event without waiting: returns OK with a character,
// KEY_CODE_YES with a key code, or ERR.
int NextEvent(wint_t* wch) { return wget_wch(stdscr, wch); }

// What follows an ESC that came with more bytes: Alt keys, or an unknown
// sequence that is swallowed rather than typed into the door.
void TakeAfterEscape(int r, wint_t wch) {
    // ESC ESC: the first one is a plain ESC and the second starts again.
    while (r == OK && wch == 27) {
        PushChar(27);
        r = NextEvent(&wch);
        if (r == ERR) {
            PushChar(27);
            return;
        }
    }
    if (r == KEY_CODE_YES) {
        int key = static_cast<int>(wch);
        if (key >= KEY_F(1) && key <= KEY_F(10)) {
            PushExtended(static_cast<uint8_t>(kScanAltF1 + key - KEY_F(1)), false);
            return;
        }
        TakeCursesKey(key);  // Alt with another key: the key itself
        return;
    }
    if (wch >= 'a' && wch <= 'z') {
        PushExtended(kScanAltLetter[wch - 'a'], false);
        return;
    }
    if (wch >= 'A' && wch <= 'Z') {
        PushExtended(kScanAltLetter[wch - 'A'], true);
        return;
    }
    if (wch >= '1' && wch <= '9') {
        PushExtended(static_cast<uint8_t>(kScanAlt1 + wch - '1'), false);
        return;
    }
    if (wch == '0') return PushExtended(129, false);
    if (wch == '-') return PushExtended(130, false);
    if (wch == '=') return PushExtended(131, false);
    if (wch == '[' || wch == 'O') {
        wint_t next;
        int r2 = NextEvent(&next);
        if (r2 == ERR) {
            if (wch == 'O')
                PushExtended(kScanAltLetter['o' - 'a'], true);
            else {
                PushChar(27);
                PushChar('[');
            }
            return;
        }
        // An unknown control sequence: drop it up to its final byte.
        if (wch == '[') {
            while (r2 == OK && !(next >= 0x40 && next <= 0x7E)) r2 = NextEvent(&next);
        }
        return;
    }
    PushChar(27);
    TakeChar(wch);
}

// The terminal has hung up (its other side closed).
bool TerminalGone() {
    struct pollfd p = {con.fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Extra key sequences: the terminal's own extended capabilities first, then
// the usual xterm and VT forms for terminals whose description lacks them.
struct ExtraKey {
    const char* capability;  // extended terminfo name, or nullptr
    const char* sequences[4];
    int scan;
};

const ExtraKey kExtraKeys[] = {
    {"kLFT5", {"\033[1;5D", "\033[5D", "\033Od", nullptr}, kScanCtrlLeft},
    {"kRIT5", {"\033[1;5C", "\033[5C", "\033Oc", nullptr}, kScanCtrlRight},
    // Ctrl-Up and Ctrl-Down are enhanced-keyboard keys: recognised only to
    // be swallowed whole (scan 0 queues nothing).
    {"kUP5", {"\033[1;5A", "\033Oa", nullptr, nullptr}, 0},
    {"kDN5", {"\033[1;5B", "\033Ob", nullptr, nullptr}, 0},
    {"kHOM5", {"\033[1;5H", nullptr, nullptr, nullptr}, kScanCtrlHome},
    {"kEND5", {"\033[1;5F", nullptr, nullptr, nullptr}, kScanCtrlEnd},
    {"kPRV5", {"\033[5;5~", nullptr, nullptr, nullptr}, kScanCtrlPgUp},
    {"kNXT5", {"\033[6;5~", nullptr, nullptr, nullptr}, kScanCtrlPgDn},
    {nullptr, {"\033[A", "\033OA", nullptr, nullptr}, kScanUp},
    {nullptr, {"\033[B", "\033OB", nullptr, nullptr}, kScanDown},
    {nullptr, {"\033[C", "\033OC", nullptr, nullptr}, kScanRight},
    {nullptr, {"\033[D", "\033OD", nullptr, nullptr}, kScanLeft},
    {nullptr, {"\033[H", "\033OH", "\033[1~", "\033[7~"}, kScanHome},
    {nullptr, {"\033[F", "\033OF", "\033[4~", "\033[8~"}, kScanEnd},
    {nullptr, {"\033[2~", nullptr, nullptr, nullptr}, kScanIns},
    {nullptr, {"\033[3~", nullptr, nullptr, nullptr}, kScanDel},
    {nullptr, {"\033[5~", nullptr, nullptr, nullptr}, kScanPgUp},
    {nullptr, {"\033[6~", nullptr, nullptr, nullptr}, kScanPgDn},
    {nullptr, {"\033[Z", nullptr, nullptr, nullptr}, kScanShiftTab | kOwnShiftFlag},
    {nullptr, {"\033OP", "\033[11~", "\033[[A", nullptr}, kScanF1},
    {nullptr, {"\033OQ", "\033[12~", "\033[[B", nullptr}, kScanF1 + 1},
    {nullptr, {"\033OR", "\033[13~", "\033[[C", nullptr}, kScanF1 + 2},
    {nullptr, {"\033OS", "\033[14~", "\033[[D", nullptr}, kScanF1 + 3},
    {nullptr, {"\033[15~", "\033[[E", nullptr, nullptr}, kScanF1 + 4},
    {nullptr, {"\033[17~", nullptr, nullptr, nullptr}, kScanF1 + 5},
    {nullptr, {"\033[18~", nullptr, nullptr, nullptr}, kScanF1 + 6},
    {nullptr, {"\033[19~", nullptr, nullptr, nullptr}, kScanF1 + 7},
    {nullptr, {"\033[20~", nullptr, nullptr, nullptr}, kScanF1 + 8},
    {nullptr, {"\033[21~", nullptr, nullptr, nullptr}, kScanF1 + 9},
    {nullptr, {"\033[1;3P", nullptr, nullptr, nullptr}, kScanAltF1},
    {nullptr, {"\033[1;3Q", nullptr, nullptr, nullptr}, kScanAltF1 + 1},
    {nullptr, {"\033[1;3R", nullptr, nullptr, nullptr}, kScanAltF1 + 2},
    {nullptr, {"\033[1;3S", nullptr, nullptr, nullptr}, kScanAltF1 + 3},
    {nullptr, {"\033[15;3~", nullptr, nullptr, nullptr}, kScanAltF1 + 4},
    {nullptr, {"\033[17;3~", nullptr, nullptr, nullptr}, kScanAltF1 + 5},
    {nullptr, {"\033[18;3~", nullptr, nullptr, nullptr}, kScanAltF1 + 6},
    {nullptr, {"\033[19;3~", nullptr, nullptr, nullptr}, kScanAltF1 + 7},
    {nullptr, {"\033[20;3~", nullptr, nullptr, nullptr}, kScanAltF1 + 8},
    {nullptr, {"\033[21;3~", nullptr, nullptr, nullptr}, kScanAltF1 + 9},
};

void DefineExtraKeys() {
    for (const ExtraKey& k : kExtraKeys) {
        int code = kOwnKeyBase + k.scan;
        if (k.capability) {
            char* s = tigetstr(const_cast<char*>(k.capability));
            if (s && s != reinterpret_cast<char*>(-1) && *s) {
                define_key(s, 0);  // take the sequence over from ncurses' own code
                define_key(s, code);
            }
        }
        for (const char* seq : k.sequences)
            if (seq && key_defined(seq) == 0) define_key(seq, code);
    }
}

}  // namespace

namespace console_internal {

// Moves waiting terminal keys into the queue (while it has room). Returns
// whether any key arrived. Without `always`, the terminal is not looked at
// again within kKeyLookIntervalMicros of the last look.
bool ReadTerminalKeys(bool always) {
    if (!con.active || con.suspended) return false;
    int64_t now = always ? RealMonotonicMicros() : PollMonotonicMicros();
    if (!always && now - con.lastKeyLookMicros < kKeyLookIntervalMicros) return false;
    con.lastKeyLookMicros = now;
    ++keyLooks;
    int before = keyCount;
    bool any = false;
    while (kKeyQueueSize - keyCount >= kKeyRoomNeeded) {
        wint_t wch;
        int r = NextEvent(&wch);
        if (r == ERR) {
            if (TerminalGone()) {
                // The sysop's terminal went away: go on without it rather
                // than wake every wait on its hang-up.
                Shutdown(false);
                return false;
            }
            break;
        }
        any = true;
        if (r == KEY_CODE_YES) {
            TakeCursesKey(static_cast<int>(wch));
        } else if (wch == 27) {
            // ncurses has already waited its escape delay for what follows.
            wint_t next;
            int r2 = NextEvent(&next);
            if (r2 == ERR)
                PushChar(27);
            else
                TakeAfterEscape(r2, next);
        } else {
            TakeChar(wch);
        }
    }
    return any && keyCount != before;
}

bool ConsoleWanted() {
    return con.active && !con.suspended && kKeyQueueSize - keyCount >= kKeyRoomNeeded;
}

// Readies the terminal's keys: the wait after a lone ESC, and the sequences
// its description lacks.
void StartReadingKeys() {
    set_escdelay(kEscDelayMs);
    DefineExtraKeys();
}

}  // namespace console_internal

// A key is waiting (typed at the console or injected). The door asks this
// all through its output, so it is also where streaming output gets drawn
// (at most every ~30 ms).
bool ConsoleKeyAvailable() {
    ReadTerminalKeys(false);
    ConsoleRefresh(false);
    return keyCount > 0;
}

// A key is in the queue already (no look at the terminal): what a caller
// that must not poll for every character can ask.
bool ConsoleKeyQueued() { return keyCount > 0; }

// Takes the next key byte, waiting (in poll, with the before-wait work done)
// until there is one. A key without a character reads as 0, then its scan
// code; Ctrl-Break (Ctrl-C) reads as 3.
uint8_t ConsoleReadKey() {
    for (;;) {
        ReadTerminalKeys(true);
        if (keyCount > 0) {
            KeyEntry k = keyQueue[keyHead];
            keyHead = (keyHead + 1) % kKeyQueueSize;
            --keyCount;
            lastShift = k.shift;
            return k.code;
        }
        WaitForEvents(1000000);
    }
}

// Whether a Shift key was held with the key read last.
bool ConsoleShiftHeld() { return lastShift; }

// Keys put in count as typed: pushed in just before a wait (by a before-wait
// hook), they end it at once, as keys on the terminal would.
void ConsoleInjectKeys(const uint8_t* keys, int count) {
    for (int i = 0; i < count; ++i) PushKey(keys[i], false);
    if (count > 0) LimitNextWait(0);
}

// For tests: how many times the terminal has been read for keys.
uint64_t ConsoleKeyLooks() { return keyLooks; }
