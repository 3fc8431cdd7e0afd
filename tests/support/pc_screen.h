// The measure of what a caller should see: the PC's 80 x 25 text screen as
// an ANSI caller on a PC shows the door's CP437 bytes (ANSI.SYS on the BIOS
// screen). A character written in column 80 moves the cursor at once to the
// start of the next row, the bottom row scrolls, every byte other than BEL,
// BS, TAB, LF, CR and ESC is a glyph of the code page (NUL a blank), and
// ANSI.SYS's sequences act: cursor position and moves, clear screen, clear
// to the end of the line, colours, save and restore of the cursor. Any
// other sequence is read to its end and does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PcCell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
};

struct PcScreen {
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    PcScreen();
    void Feed(const std::string& bytes);

    // 1-based.
    const PcCell& At(int column, int row) const { return cells[(row - 1) * kColumns + (column - 1)]; }
    std::string Row(int row) const;  // the row's glyphs, trailing blanks removed
    int cursorX = 1, cursorY = 1;
    uint8_t attr = 7;

    std::vector<PcCell> cells;

private:
    void Glyph(uint8_t c);
    void LineFeed();
    void Perform(uint8_t final);
    void Sgr(int p);
    // The sequence being read: 0 none, 1 after ESC, 2 after ESC [.
    int state = 0;
    std::vector<int> params;
    bool privateMarker = false;
    int savedX = 1, savedY = 1;
};

// What the door's wall compares cell by cell: the glyph, the foreground
// (bright included) and the background; a blank shows no foreground, so
// there only its background counts. Blink is the terminal's business.
inline bool SameCell(const PcCell& a, const PcCell& b) {
    if (a.ch != b.ch) return false;
    if (a.ch == ' ') return (a.attr & 0x70) == (b.attr & 0x70);
    return (a.attr & 0x7F) == (b.attr & 0x7F);
}

// One line telling two differing cells, for failure messages.
std::string DescribeCell(const PcCell& c);

// The CP437 byte whose glyph a terminal of today shows as `u` (the PC's
// glyphs of 01h-1Fh and 7Fh included); -1 when none.
int Cp437OfShown(uint32_t u);
