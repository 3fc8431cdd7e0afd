// The status line: the two bottom rows of the sysop's screen, written
// straight into the screen buffer (the caller never sees them). Pages 1 to 9
// describe the caller; page 10 is "off" and gives the door all 25 rows.
// This file holds the page selection, the drawing and the bookkeeping of the
// page shown (exitInfo's statusLinePage, so the board gets the choice back).
#include "supervision/status_line.h"

#include "platform/screen.h"
#include "session/session.h"
#include "text/text.h"

namespace {

constexpr uint8_t kPageOff = 10;
constexpr uint8_t kStatusRow1 = 23;  // 0-based rows 24 and 25
constexpr uint8_t kStatusRow2 = 24;
constexpr int kDoorRowsWithStatus = 23;

uint8_t StatusAttribute() {
    return static_cast<uint8_t>(door.boardConfig.statusBackground() * 16 + door.boardConfig.statusForeground());
}

// The two texts of a page: `row1` for screen row 24, `row2` for row 25.
// Every page is built here and nowhere else; page 10 is always empty.
void BuildStatusPage(uint8_t page, Str& row1, Str& row2) {
    row1.Clear();
    row2.Clear();
    // The contents of pages 1 to 9 are not drawn yet: they show as blank
    // rows in the status attribute.
    (void)page;
}

// Confines the door's local output to rows 1 to 23 (or gives it the whole
// screen for page 10), keeping the cursor where it was on the screen; a
// cursor on the status rows moves up to row 23 in its column.
void SetDoorWindow(uint8_t page) {
    int x = WindowLeft() + CursorX() - 1;
    int y = WindowTop() + CursorY() - 1;
    if (page == kPageOff) {
        ScreenWindow(1, 1, kScreenColumns, kScreenRows);
    } else {
        if (y > kDoorRowsWithStatus) y = kDoorRowsWithStatus;
        ScreenWindow(1, 1, kScreenColumns, kDoorRowsWithStatus);
    }
    ScreenGotoXY(x, y);
}

}  // namespace

// Shows status page n (1 to 10) and records it as the page shown. The page
// already shown is not drawn again unless asked for as n + 10 (11 to 20);
// any other number does nothing. Page 10 blanks the rows in attribute 7 (not
// again when the line is already off) and hands the door the full screen.
void ShowStatusPage(uint8_t n) {
    if (n == door.exitInfo.statusLinePage()) return;
    if (n > 10) n = static_cast<uint8_t>(n - 10);
    if (n < 1 || n > 10) return;

    Str row1, row2;
    BuildStatusPage(n, row1, row2);

    uint8_t savedAttr = localAttr;
    localAttr = n == kPageOff ? 7 : StatusAttribute();
    if (!(n == kPageOff && door.exitInfo.statusLinePage() == kPageOff)) {
        WriteAt(0, kStatusRow1, PadRightSpaces(row1, kScreenColumns));
        WriteAt(0, kStatusRow2, PadRightSpaces(row2, kScreenColumns));
    }
    localAttr = savedAttr;

    SetDoorWindow(n);
    door.exitInfo.statusLinePage() = n;
}
