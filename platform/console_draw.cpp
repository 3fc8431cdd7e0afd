// The console's screen: the 80 x 25 buffer drawn on the terminal with
// CP437 glyphs as Unicode and PC attributes as colour pairs, only the cells
// that changed, before waits and at most every ~30 ms while output streams;
// the buffer's text left on the terminal when the door ends.
#include "platform/console.h"

#include "platform/console_internal.h"

#include <unistd.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/screen.h"

using namespace console_internal;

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

constexpr int kRedrawIntervalMicros = 30000;

// What curses holds for the terminal goes out; on the attach
// pseudo-terminal it is relayed on at once, so that the next write has room.
void PutOut() {
    wnoutrefresh(stdscr);
    doupdate();
    if (con.onAttachPty) RelayConsoleOutput();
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

}  // namespace

namespace console_internal {

// Readies the terminal for drawing: its colour pairs set up, and every cell
// drawn at the first refresh, which may come at once.
void StartDrawing() {
    SetupColours();
    con.shadowValid = false;
    con.lastDrawMicros = RealMonotonicMicros() - kRedrawIntervalMicros;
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

}  // namespace console_internal

// The glyph of a CP437 byte as Unicode (0 shows as a blank, 1-31 and 127 as
// the PC's glyphs for them).
uint16_t Cp437ToUnicode(uint8_t c) { return kCp437[c]; }

// The CP437 byte of a Unicode character typed at the console: ASCII as it is,
// the other characters of the table by their glyph; -1 when there is none.
int UnicodeToCp437(uint32_t u) {
    if (u < 128) return static_cast<int>(u);
    for (int i = 128; i < 256; ++i)
        if (kCp437[i] == u) return i;
    return -1;
}

// The UTF-8 form of a character of the CP437 table (at most 3 bytes for
// these); returns the count.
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

std::string Utf8OfCp437(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char buf[4];
        out.append(buf, EncodeUtf8(Cp437ToUnicode(c), buf));
    }
    return out;
}

// Draws the cells that changed since the last draw and places the cursor.
// Without `force`, a draw within ~30 ms of the last is held back (the next
// wait is cut short so that it happens then).
void ConsoleRefresh(bool force) {
    if (!con.active || con.suspended) return;
    int cx = WindowLeft() + CursorX() - 1, cy = WindowTop() + CursorY() - 1;
    bool cursorMoved = cx != con.shownCursorX || cy != con.shownCursorY;
    if (!force && con.shadowValid && !screenDirty && !cursorMoved) return;
    // The poll's clock reading paces the drawing (a wait takes a fresh one
    // before its work runs).
    int64_t now = PollMonotonicMicros();
    if (!force && now - con.lastDrawMicros < kRedrawIntervalMicros) {
        LimitNextWait(kRedrawIntervalMicros - (now - con.lastDrawMicros));
        return;
    }
    set_term(con.screen);
    // Curses waits for room to write, deaf to signals. The door's own
    // pseudo-terminal holds about 20 KB that nobody has read, less than a
    // screen of many colours takes: there the screen goes out a row at a
    // time, each relayed before the next, and a whole redraw starts from a
    // cleared screen rather than from what curses still holds.
    bool byRows = con.onAttachPty;
    if (byRows && !con.shadowValid) {
        werase(stdscr);
        PutOut();
    }
    for (int row = 0; row < kScreenRows && row < LINES; ++row) {
        bool rowChanged = false;
        for (int col = 0; col < kScreenColumns && col < COLS; ++col) {
            int i = (row * kScreenColumns + col) * 2;
            if (con.shadowValid && con.shadow[i] == screenBuffer[i] &&
                con.shadow[i + 1] == screenBuffer[i + 1])
                continue;
            rowChanged = true;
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
        if (byRows && rowChanged) PutOut();
    }
    std::memcpy(con.shadow, screenBuffer, sizeof con.shadow);
    con.shadowValid = true;
    screenDirty = false;
    int my = cy - 1 < LINES ? cy - 1 : LINES - 1;
    int mx = cx - 1 < COLS ? cx - 1 : COLS - 1;
    wmove(stdscr, my < 0 ? 0 : my, mx < 0 ? 0 : mx);
    con.shownCursorX = cx;
    con.shownCursorY = cy;
    PutOut();
    con.lastDrawMicros = now;
}

