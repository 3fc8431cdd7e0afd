// LocalScreen on the 80 x 25 text buffer: the current window, the cursor
// inside it and character writing, done the way the PC's CRT unit did it
// (writing in the last column of a row moves at once to the start of the
// next row, scrolling the window when that was its last row). The buffer is
// the PC's text memory: 160 bytes a row, character then attribute per cell.
#include "platform/screen.h"

#include <cstring>

uint8_t screenBuffer[kScreenColumns * kScreenRows * 2];
bool screenDirty = true;
uint8_t localAttr = 7;

namespace {

// The window in absolute 1-based screen coordinates, and the cursor in
// absolute coordinates too (always inside the window).
int winLeft = 1, winTop = 1, winRight = kScreenColumns, winBottom = kScreenRows;
int curX = 1, curY = 1;

// Where a terminal that defers the wrap at column 80 stands against this
// screen's cursor: the same place; still in column 80 of the row before (a
// character will bring it here); or somewhere else until told.
enum class CallerCursor : uint8_t { kSame, kWrapPending, kApart };
CallerCursor callerCursor = CallerCursor::kSame;
// Whether the caller's terminal is known to stand where this screen's cursor
// does after a character in column 80 (it wraps at once, or the door puts
// its cursor there).
bool callerWrapKnown = false;
// A character was written in column 80 since the output path last asked.
bool column80Written = false;
// The row of the caller's cursor on its screen of 25 rows, as far as the
// door follows it (line ends, wraps, and the positions the output path
// tells), and whether a line end has scrolled that screen since the output
// path last asked.
int callerRow = 1;
bool callerScrolled = false;

uint8_t* Cell(int column, int row) {
    return &screenBuffer[((row - 1) * kScreenColumns + (column - 1)) * 2];
}

// Blanks columns [from, to] of an absolute row in localAttr.
void BlankSpan(int row, int from, int to) {
    for (int x = from; x <= to; ++x) {
        uint8_t* cell = Cell(x, row);
        cell[0] = ' ';
        cell[1] = localAttr;
    }
    screenDirty = true;
}

// Copies the window's part of absolute row `from` onto row `to`.
void CopyRowSpan(int from, int to) {
    std::memmove(Cell(winLeft, to), Cell(winLeft, from),
                 static_cast<size_t>(winRight - winLeft + 1) * 2);
}

// Moves the window's rows [top, bottom] up one; the bottom row becomes blank.
void ScrollUp(int top) {
    for (int row = top; row < winBottom; ++row) CopyRowSpan(row + 1, row);
    BlankSpan(winBottom, winLeft, winRight);
}

// Moves the window's rows [top, bottom] down one; the top row becomes blank.
void ScrollDown(int top) {
    for (int row = winBottom; row > top; --row) CopyRowSpan(row - 1, row);
    BlankSpan(top, winLeft, winRight);
}

void LineFeed() {
    if (callerRow < kScreenRows)
        ++callerRow;
    else
        callerScrolled = true;
    if (curY < winBottom) {
        ++curY;
        return;
    }
    ScrollUp(winTop);
    // The caller's screen has 25 rows: a window that scrolls above its
    // bottom leaves the caller's cursor a row below this one.
    if (winTop != 1 || winBottom != kScreenRows) callerCursor = CallerCursor::kApart;
}

struct ScreenInit {
    ScreenInit() { ScreenReset(); }
} screenInit;

}  // namespace

// Sets the window to an absolute rectangle and homes the cursor in it; a
// rectangle that is empty or leaves the screen changes nothing.
void ScreenWindow(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
        top > bottom)
        return;
    winLeft = left;
    winTop = top;
    winRight = right;
    winBottom = bottom;
    curX = left;
    curY = top;
    callerCursor = CallerCursor::kSame;
}

int WindowLeft() { return winLeft; }
int WindowTop() { return winTop; }
int WindowRight() { return winRight; }
int WindowBottom() { return winBottom; }
int CursorX() { return curX - winLeft + 1; }
int CursorY() { return curY - winTop + 1; }

// Moves the cursor to (x, y) counted from the window's top left; a position
// outside the window leaves the cursor where it is.
void ScreenGotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > winRight - winLeft + 1 || y > winBottom - winTop + 1) return;
    curX = winLeft + x - 1;
    curY = winTop + y - 1;
}

// Fills the window with blanks in localAttr and homes the cursor.
void ScreenClear() {
    for (int row = winTop; row <= winBottom; ++row) BlankSpan(row, winLeft, winRight);
    curX = winLeft;
    curY = winTop;
    callerCursor = CallerCursor::kSame;
}

// Blanks from the cursor to the window's right edge; the cursor stays.
void ScreenClearToEol() { BlankSpan(curY, curX, winRight); }

// Opens a blank line at the cursor row; the window's last row drops off.
void ScreenInsertLine() { ScrollDown(curY); }

// Removes the cursor row; the rows below move up and a blank one enters at
// the window's bottom.
void ScreenDeleteLine() { ScrollUp(curY); }

// Writes one character at the cursor. CR, LF, BS and BEL act as on a
// terminal (BEL would sound; the speaker is silent); every other byte is a
// glyph in localAttr, which wraps at the window's right edge and scrolls at
// its bottom.
void ScreenWriteChar(uint8_t c) {
    switch (c) {
    case 13:
    case 10:
    case 8:
        if (callerCursor == CallerCursor::kWrapPending) callerCursor = CallerCursor::kApart;
        if (c == 13)
            curX = winLeft;
        else if (c == 10)
            LineFeed();
        else if (curX > winLeft)
            --curX;
        return;
    case 7: Beep(); return;
    default: break;
    }
    uint8_t* cell = Cell(curX, curY);
    cell[0] = c;
    cell[1] = localAttr;
    screenDirty = true;
    if (curX == kScreenColumns) column80Written = true;
    if (callerCursor != CallerCursor::kApart)
        callerCursor = curX == kScreenColumns && !callerWrapKnown ? CallerCursor::kWrapPending : CallerCursor::kSame;
    if (curX < winRight) {
        ++curX;
    } else {
        curX = winLeft;
        LineFeed();
    }
}

// Whether a terminal of today may stand elsewhere than this screen's cursor.
// This screen wraps as soon as column 80 is written; such a terminal stays in
// column 80 until its next character. That character makes both agree again;
// a line end or backspace before it leaves them a row apart, until the door
// sends an absolute position (ScreenCursorsAgree) or clears the screen.
bool ScreenCursorsMayDiffer() { return callerCursor != CallerCursor::kSame; }

// The door has sent the caller an absolute position: both cursors agree.
void ScreenCursorsAgree() { callerCursor = CallerCursor::kSame; }

// The door cannot tell where the caller's cursor stands (after a display
// file): until an absolute position is sent, none is sent relative.
void ScreenCursorsApart() { callerCursor = CallerCursor::kApart; }

// Whether the caller's terminal is known to wrap as this screen does after
// column 80 (by itself, or because the door puts its cursor there).
void ScreenCallerWrapKnown(bool known) { callerWrapKnown = known; }

// Whether a character was written in column 80 since ScreenTakeColumn80 was
// last called; the second form also clears the mark.
bool ScreenColumn80Written() { return column80Written; }

// The caller's cursor row as the door follows it (see callerRow); the output
// path sets it where it sends a position.
int ScreenCallerRow() { return callerRow; }
void ScreenSetCallerRow(int row) { callerRow = row < 1 ? 1 : (row > kScreenRows ? kScreenRows : row); }
// Whether a line end scrolled the caller's screen since ScreenTakeCallerScroll
// was last called; the second form also clears the mark.
bool ScreenCallerScrolled() { return callerScrolled; }
bool ScreenTakeCallerScroll() {
    bool scrolled = callerScrolled;
    callerScrolled = false;
    return scrolled;
}
bool ScreenTakeColumn80() {
    bool written = column80Written;
    column80Written = false;
    return written;
}

// Glyphs only (none of CR, LF, BS, BEL): the same as ScreenWriteChar for
// each. The cells up to the window's right edge are filled in one go; the
// character that lands on the edge goes through ScreenWriteChar, which wraps.
void ScreenWriteGlyphs(const uint8_t* chars, size_t count) {
    while (count > 0) {
        size_t room = static_cast<size_t>(winRight - curX);
        if (room == 0) {
            ScreenWriteChar(*chars++);
            --count;
            continue;
        }
        size_t n = count < room ? count : room;
        uint8_t* cell = Cell(curX, curY);
        const uint8_t attr = localAttr;
        for (size_t k = 0; k < n; ++k) {
            cell[2 * k] = chars[k];
            cell[2 * k + 1] = attr;
        }
        curX += static_cast<int>(n);
        chars += n;
        count -= n;
        screenDirty = true;
        // None of these is in column 80: a wrap a terminal of today still
        // owed has happened now, as here.
        if (callerCursor == CallerCursor::kWrapPending) callerCursor = CallerCursor::kSame;
    }
}

// ScreenWriteChar for each character.
void ScreenWrite(const uint8_t* chars, size_t count) {
    for (size_t i = 0; i < count; ++i) ScreenWriteChar(chars[i]);
}

// Resets window, cursor and attribute to the start-up state: full-screen
// window, cursor home, grey on black. The buffer keeps its contents (blank
// grey cells at program start).
void ScreenReset() {
    static bool blanked = false;
    if (!blanked) {
        for (size_t i = 0; i < sizeof screenBuffer; i += 2) {
            screenBuffer[i] = ' ';
            screenBuffer[i + 1] = 7;
        }
        blanked = true;
        screenDirty = true;
    }
    winLeft = 1;
    winTop = 1;
    winRight = kScreenColumns;
    winBottom = kScreenRows;
    curX = 1;
    curY = 1;
    callerCursor = CallerCursor::kSame;
    callerWrapKnown = false;
    callerRow = 1;
    callerScrolled = false;
    localAttr = 7;
}

// The PC speaker is silent on this host.
void SpeakerOff() {}
void Beep() {}
