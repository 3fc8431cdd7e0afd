// The sysop's console on a real terminal through ncursesw: the 80 x 25 screen
// buffer drawn with CP437 glyphs as Unicode and PC attributes as colour
// pairs (only changed cells, before waits and at most every ~30 ms), and the
// terminal's keys turned into BIOS key codes in a small keyboard queue.
// Without a terminal the console is headless: nothing is drawn and keys come
// only from ConsoleInjectKeys.
#define NCURSES_WIDECHAR 1

#include "platform/console.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/program_end.h"
#include "platform/screen.h"

#undef lines  // term.h defines these as macros
#undef columns

namespace {

// Code page 437 as Unicode; 0 shows as a blank, 1-31 and 127 as the PC's
// glyphs for them.
const uint16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// PC colour number -> curses colour (the ANSI order).
const short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Scan codes of the Alt-letters, 'a' to 'z'.
const uint8_t kAltLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

constexpr int kRedrawIntervalMicros = 30000;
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

struct Console {
    bool active = false;
    bool suspended = false;
    bool isStdin = false;
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    int fd = -1;
    bool colourPairs = false;  // 64 PC colour pairs are set up
    bool pairZeroIsGrey = false;
    uint8_t shadow[kScreenColumns * kScreenRows * 2];
    bool shadowValid = false;
    int shownCursorX = 0, shownCursorY = 0;
    int64_t lastDrawMicros = -1000000000;
    int64_t lastKeyLookMicros = -1000000000;
    bool hookRegistered = false;
    // Opening waits for the caller's line to be known (the terminal is
    // standard input's); the terminal's name is kept for then.
    bool heldBack = false;
    char heldName[256] = "";
};

Console con;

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
        static const uint8_t kBase[5] = {59, 84, 94, 94, 104};  // F1 of each group
        *shift = group == 1 || group == 3;
        return f <= 10 ? kBase[group] + f - 1 : 0;
    }
    switch (key) {
    case KEY_UP: return 72;
    case KEY_DOWN: return 80;
    case KEY_LEFT: return 75;
    case KEY_RIGHT: return 77;
    case KEY_SLEFT: *shift = true; return 75;
    case KEY_SRIGHT: *shift = true; return 77;
    case KEY_HOME: case KEY_A1: case KEY_FIND: return 71;
    case KEY_END: case KEY_C1: case KEY_SELECT: case KEY_LL: return 79;
    case KEY_PPAGE: case KEY_A3: return 73;
    case KEY_NPAGE: case KEY_C3: return 81;
    case KEY_B2: return 76;
    case KEY_IC: return 82;
    case KEY_DC: return 83;
    case KEY_BTAB: *shift = true; return 15;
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
            PushExtended(static_cast<uint8_t>(104 + key - KEY_F(1)), false);
            return;
        }
        TakeCursesKey(key);  // Alt with another key: the key itself
        return;
    }
    if (wch >= 'a' && wch <= 'z') {
        PushExtended(kAltLetterScan[wch - 'a'], false);
        return;
    }
    if (wch >= 'A' && wch <= 'Z') {
        PushExtended(kAltLetterScan[wch - 'A'], true);
        return;
    }
    if (wch >= '1' && wch <= '9') {
        PushExtended(static_cast<uint8_t>(120 + wch - '1'), false);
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
                PushExtended(kAltLetterScan['o' - 'a'], true);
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

void Shutdown(bool show);

// The terminal has hung up (its other side closed).
bool TerminalGone() {
    struct pollfd p = {con.fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Moves waiting terminal keys into the queue (while it has room). Returns
// whether any key arrived. Without `always`, the terminal is not looked at
// again within kKeyLookIntervalMicros of the last look.
bool ReadTerminalKeys(bool always) {
    if (!con.active || con.suspended) return false;
    int64_t now = RealMonotonicMicros();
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

void ConsoleBeforeWait() {
    if (!con.active || con.suspended) return;
    // Keys taken here are not on the descriptor any more: the wait must not
    // sleep on them.
    if (ReadTerminalKeys(true)) LimitNextWait(0);
    ConsoleRefresh(false);
}

int PairOf(int fg, int bg) {
    int index = bg * 8 + fg;
    return con.pairZeroIsGrey ? index ^ 7 : index + 1;
}

void SetupColours() {
    con.colourPairs = false;
    if (!has_colors() || start_color() == ERR || COLORS < 8) return;
    if (COLOR_PAIRS >= 65) {
        con.pairZeroIsGrey = false;
    } else if (COLOR_PAIRS >= 64 && assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK) {
        con.pairZeroIsGrey = true;  // grey on black is the terminal's own pair
    } else {
        return;
    }
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) {
            int pair = PairOf(fg, bg);
            if (pair != 0) init_pair(static_cast<short>(pair), kCursesColour[fg], kCursesColour[bg]);
        }
    con.colourPairs = true;
}

// Extra key sequences: the terminal's own extended capabilities first, then
// the usual xterm and VT forms for terminals whose description lacks them.
struct ExtraKey {
    const char* capability;  // extended terminfo name, or nullptr
    const char* sequences[4];
    int scan;
};

const ExtraKey kExtraKeys[] = {
    {"kLFT5", {"\033[1;5D", "\033[5D", "\033Od", nullptr}, 115},
    {"kRIT5", {"\033[1;5C", "\033[5C", "\033Oc", nullptr}, 116},
    // Ctrl-Up and Ctrl-Down are enhanced-keyboard keys: recognised only to
    // be swallowed whole (scan 0 queues nothing).
    {"kUP5", {"\033[1;5A", "\033Oa", nullptr, nullptr}, 0},
    {"kDN5", {"\033[1;5B", "\033Ob", nullptr, nullptr}, 0},
    {"kHOM5", {"\033[1;5H", nullptr, nullptr, nullptr}, 119},
    {"kEND5", {"\033[1;5F", nullptr, nullptr, nullptr}, 117},
    {"kPRV5", {"\033[5;5~", nullptr, nullptr, nullptr}, 132},
    {"kNXT5", {"\033[6;5~", nullptr, nullptr, nullptr}, 118},
    {nullptr, {"\033[A", "\033OA", nullptr, nullptr}, 72},
    {nullptr, {"\033[B", "\033OB", nullptr, nullptr}, 80},
    {nullptr, {"\033[C", "\033OC", nullptr, nullptr}, 77},
    {nullptr, {"\033[D", "\033OD", nullptr, nullptr}, 75},
    {nullptr, {"\033[H", "\033OH", "\033[1~", "\033[7~"}, 71},
    {nullptr, {"\033[F", "\033OF", "\033[4~", "\033[8~"}, 79},
    {nullptr, {"\033[2~", nullptr, nullptr, nullptr}, 82},
    {nullptr, {"\033[3~", nullptr, nullptr, nullptr}, 83},
    {nullptr, {"\033[5~", nullptr, nullptr, nullptr}, 73},
    {nullptr, {"\033[6~", nullptr, nullptr, nullptr}, 81},
    {nullptr, {"\033[Z", nullptr, nullptr, nullptr}, 15 | kOwnShiftFlag},
    {nullptr, {"\033OP", "\033[11~", "\033[[A", nullptr}, 59},
    {nullptr, {"\033OQ", "\033[12~", "\033[[B", nullptr}, 60},
    {nullptr, {"\033OR", "\033[13~", "\033[[C", nullptr}, 61},
    {nullptr, {"\033OS", "\033[14~", "\033[[D", nullptr}, 62},
    {nullptr, {"\033[15~", "\033[[E", nullptr, nullptr}, 63},
    {nullptr, {"\033[17~", nullptr, nullptr, nullptr}, 64},
    {nullptr, {"\033[18~", nullptr, nullptr, nullptr}, 65},
    {nullptr, {"\033[19~", nullptr, nullptr, nullptr}, 66},
    {nullptr, {"\033[20~", nullptr, nullptr, nullptr}, 67},
    {nullptr, {"\033[21~", nullptr, nullptr, nullptr}, 68},
    {nullptr, {"\033[1;3P", nullptr, nullptr, nullptr}, 104},
    {nullptr, {"\033[1;3Q", nullptr, nullptr, nullptr}, 105},
    {nullptr, {"\033[1;3R", nullptr, nullptr, nullptr}, 106},
    {nullptr, {"\033[1;3S", nullptr, nullptr, nullptr}, 107},
    {nullptr, {"\033[15;3~", nullptr, nullptr, nullptr}, 108},
    {nullptr, {"\033[17;3~", nullptr, nullptr, nullptr}, 109},
    {nullptr, {"\033[18;3~", nullptr, nullptr, nullptr}, 110},
    {nullptr, {"\033[19;3~", nullptr, nullptr, nullptr}, 111},
    {nullptr, {"\033[20;3~", nullptr, nullptr, nullptr}, 112},
    {nullptr, {"\033[21;3~", nullptr, nullptr, nullptr}, 113},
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

// Makes the character type UTF-8 so that ncursesw can show the glyphs: the
// user's locale when it is UTF-8, otherwise C.UTF-8 if the user's locale is
// the plain C one.
void ChooseUtf8Locale() {
    if (!setlocale(LC_CTYPE, "")) setlocale(LC_CTYPE, "C");
    const char* cs = nl_langinfo(CODESET);
    if (cs && (strcmp(cs, "UTF-8") == 0 || strcmp(cs, "utf8") == 0)) return;
    if (cs && strcmp(cs, "ANSI_X3.4-1968") != 0 && strcmp(cs, "ASCII") != 0) return;
    if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "C.utf8");
}

// Whether the terminal type has a description (asked apart from newterm,
// which keeps memory behind when it fails).
bool TerminalKnown(const char* term, int fd) {
    int err = 0;
    TERMINAL* saved = cur_term;
    if (setupterm(term, fd, &err) != OK) return false;
    del_curterm(cur_term);
    set_curterm(saved);
    return true;
}

bool SameTerminal(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
           S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

bool StdinIsControllingTerminal() {
    if (!isatty(0)) return false;
    pid_t sid = tcgetsid(0);
    return sid >= 0 && sid == getsid(0);
}

// Prints the screen buffer's rows up to the cursor row as plain text.
void WriteScreenText(int fd) {
    int lastRow = WindowTop() + CursorY() - 1;
    if (lastRow < 1) lastRow = 1;
    if (lastRow > kScreenRows) lastRow = kScreenRows;
    char line[kScreenColumns * 3 + 2];
    for (int row = 1; row <= lastRow; ++row) {
        int len = 0, kept = 0;
        for (int col = 1; col <= kScreenColumns; ++col) {
            uint8_t ch = screenBuffer[((row - 1) * kScreenColumns + col - 1) * 2];
            len += static_cast<int>(EncodeUtf8(Cp437ToUnicode(ch), line + len));
            if (ch != ' ' && ch != 0 && ch != 0xFF) kept = len;
        }
        if (row == lastRow && kept == 0) break;  // the prompt goes there
        line[kept] = '\n';
        ssize_t w = write(fd, line, static_cast<size_t>(kept) + 1);
        (void)w;
    }
}

// Ends curses and closes the terminal; with `show`, first prints the screen
// buffer's rows up to the cursor row as plain text.
void Shutdown(bool show) {
    if (!con.active) return;
    con.active = false;
    RemoveWaitSource(con.fd);
    set_term(con.screen);
    endwin();
    if (show) {
        if (con.out) fflush(con.out);
        WriteScreenText(con.fd);
    }
    delscreen(con.screen);
    con.screen = nullptr;
    if (con.out) fclose(con.out);  // closes con.fd
    if (con.in) fclose(con.in);
    con.out = con.in = nullptr;
    con.fd = -1;
    con.suspended = false;
    con.isStdin = false;
}

}  // namespace

uint16_t Cp437ToUnicode(uint8_t c) { return kCp437[c]; }

// The CP437 byte of a Unicode character typed at the console: ASCII as it is,
// the other characters of the table by their glyph; -1 when there is none.
int UnicodeToCp437(uint32_t u) {
    if (u < 128) return static_cast<int>(u);
    for (int i = 128; i < 256; ++i)
        if (kCp437[i] == u) return i;
    return -1;
}

size_t EncodeUtf8(uint32_t u, char* out) {
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

// Chooses and opens the console: TOLK_CONSOLE=none: none; TOLK_CONSOLE set:
// that terminal; unset: the controlling terminal, but only when standard
// input is that terminal (started by hand). A terminal that cannot be opened
// or has no usable description leaves the console headless. A console on
// standard input's terminal is held back unless `stdinAllowed` (the caller's
// line is known to be elsewhere): until then not even curses' start-up
// sequences may reach that terminal.
static void OpenConsole(bool stdinAllowed) {
    if (con.active) return;
    const char* named = getenv("TOLK_CONSOLE");
    if (named && strcmp(named, "none") == 0) return;
    int fd;
    bool isStdin;
    if (named && *named) {
        fd = open(named, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return;
        if (!isatty(fd)) {
            close(fd);
            return;
        }
        isStdin = isatty(0) && SameTerminal(fd, 0);
        int ctty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ctty >= 0) {
            // The name may be /dev/tty itself, which says little by its device.
            if (SameTerminal(fd, ctty)) isStdin = StdinIsControllingTerminal();
            close(ctty);
        }
    } else {
        if (!StdinIsControllingTerminal()) return;
        fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return;
        isStdin = true;
    }
    if (isStdin && !stdinAllowed) {
        close(fd);
        con.heldBack = true;
        snprintf(con.heldName, sizeof con.heldName, "%s", named && *named ? named : "/dev/tty");
        return;
    }
    int inFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE* out = fdopen(fd, "w");
    FILE* in = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
    if (!out || !in) {
        if (out) fclose(out); else close(fd);
        if (in) fclose(in); else if (inFd >= 0) close(inFd);
        return;
    }
    ChooseUtf8Locale();
    // ncurses puts its own handlers on SIGINT and SIGTERM when they are at
    // their defaults; those would end the process behind the program's back.
    struct sigaction ign = {}, oldInt, oldTerm;
    ign.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ign, &oldInt);
    sigaction(SIGTERM, &ign, &oldTerm);
    const char* term = getenv("TERM");
    SCREEN* screen = nullptr;
    if (term && *term && TerminalKnown(term, fd)) screen = newterm(term, out, in);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (!screen) {
        fclose(out);
        fclose(in);
        return;
    }
    set_term(screen);
    con.screen = screen;
    con.out = out;
    con.in = in;
    con.fd = fd;
    con.isStdin = isStdin;
    con.suspended = false;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(kEscDelayMs);
    SetupColours();
    DefineExtraKeys();
    con.shadowValid = false;
    con.lastDrawMicros = RealMonotonicMicros() - kRedrawIntervalMicros;
    con.active = true;
    AddWaitSource(WaitSource{fd, POLLIN, ConsoleWanted});
    if (!con.hookRegistered) {
        AddBeforeWaitHook(ConsoleBeforeWait);
        con.hookRegistered = true;
    }
    ConsoleRefresh(true);
}

void ConsoleOpen() { OpenConsole(false); }

// Opens a held-back console unless the caller's line is its terminal.
void ConsoleCallerLineIs(int fd) {
    if (!con.heldBack) return;
    con.heldBack = false;
    bool onConsoleTerminal = fd == 0 || (fd > 0 && isatty(0) && SameTerminal(fd, 0));
    if (!onConsoleTerminal) OpenConsole(true);
}

// Ends curses, restores the terminal and leaves the screen's text on it.
// Does nothing when no console is open (so the exit path may call it again).
// A console still held back never learnt of a caller (the door ended before
// its session opened): its terminal gets the screen's text, which is then
// only the door's own words about why it ended.
void ConsoleClose() {
    if (con.heldBack) {
        con.heldBack = false;
        int fd = open(con.heldName, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            WriteScreenText(fd);
            close(fd);
        }
        return;
    }
    Shutdown(true);
}

// Gives the terminal back without showing anything; the door goes on headless.
void ConsoleRelease() { Shutdown(false); }

bool ConsoleIsStdin() { return con.active && con.isStdin; }
bool ConsoleActive() { return con.active; }

// Draws the cells that changed since the last draw and places the cursor.
// Without `force`, a draw within ~30 ms of the last is held back (the next
// wait is cut short so that it happens then).
void ConsoleRefresh(bool force) {
    if (!con.active || con.suspended) return;
    int cx = WindowLeft() + CursorX() - 1, cy = WindowTop() + CursorY() - 1;
    bool cursorMoved = cx != con.shownCursorX || cy != con.shownCursorY;
    if (!force && con.shadowValid && !screenDirty && !cursorMoved) return;
    int64_t now = RealMonotonicMicros();
    if (!force && now - con.lastDrawMicros < kRedrawIntervalMicros) {
        LimitNextWait(kRedrawIntervalMicros - (now - con.lastDrawMicros));
        return;
    }
    set_term(con.screen);
    for (int row = 0; row < kScreenRows && row < LINES; ++row) {
        for (int col = 0; col < kScreenColumns && col < COLS; ++col) {
            int i = (row * kScreenColumns + col) * 2;
            if (con.shadowValid && con.shadow[i] == screenBuffer[i] &&
                con.shadow[i + 1] == screenBuffer[i + 1])
                continue;
            uint8_t ch = screenBuffer[i], attr = screenBuffer[i + 1];
            int fg = attr & 7, bg = (attr >> 4) & 7;
            attr_t a = A_NORMAL;
            if (attr & 0x08) a |= A_BOLD;
            if (attr & 0x80) a |= A_BLINK;
            short pair = 0;
            if (con.colourPairs)
                pair = static_cast<short>(PairOf(fg, bg));
            else if (bg != 0)
                a |= A_REVERSE;  // a terminal without colours: show backgrounds inverted
            wchar_t w[2] = {static_cast<wchar_t>(kCp437[ch]), 0};
            cchar_t cc;
            setcchar(&cc, w, a, pair, nullptr);
            mvwadd_wch(stdscr, row, col, &cc);
        }
    }
    std::memcpy(con.shadow, screenBuffer, sizeof con.shadow);
    con.shadowValid = true;
    screenDirty = false;
    int my = cy - 1 < LINES ? cy - 1 : LINES - 1;
    int mx = cx - 1 < COLS ? cx - 1 : COLS - 1;
    wmove(stdscr, my < 0 ? 0 : my, mx < 0 ? 0 : mx);
    con.shownCursorX = cx;
    con.shownCursorY = cy;
    wnoutrefresh(stdscr);
    doupdate();
    con.lastDrawMicros = now;
}

// A key is waiting (typed at the console or injected). The door asks this
// all through its output, so it is also where streaming output gets drawn
// (at most every ~30 ms).
bool ConsoleKeyAvailable() {
    ReadTerminalKeys(false);
    ConsoleRefresh(false);
    return keyCount > 0;
}

// Takes the next key byte, waiting (in poll, with the before-wait work done)
// until there is one.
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

bool ConsoleShiftHeld() { return lastShift; }

// Hands the terminal over to a child program (the screen is not watched or
// drawn until ConsoleResume).
void ConsoleSuspend() {
    if (!con.active || con.suspended) return;
    set_term(con.screen);
    def_prog_mode();
    endwin();
    con.suspended = true;
}

// Takes the terminal back and draws the whole screen again.
void ConsoleResume() {
    if (!con.active || !con.suspended) return;
    set_term(con.screen);
    reset_prog_mode();
    con.suspended = false;
    clearok(curscr, TRUE);
    con.shadowValid = false;
    ConsoleRefresh(true);
}

int ConsoleTerminalFd() { return con.active ? con.fd : -1; }

// Keys put in count as typed: pushed in just before a wait (by a before-wait
// hook), they end it at once, as keys on the terminal would.
void ConsoleInjectKeys(const uint8_t* keys, int count) {
    for (int i = 0; i < count; ++i) PushKey(keys[i], false);
    if (count > 0) LimitNextWait(0);
}

uint64_t ConsoleKeyLooks() { return keyLooks; }
