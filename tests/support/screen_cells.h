// Screens compared cell by cell in the picture tests: a cell as the PC holds
// it (the CP437 byte and the attribute), read the same way from the PC
// screen model, libvterm and a tmux pane.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pc_screen.h"

struct PcCell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
};

// What a caller sees compared: the glyph, the foreground (bright included)
// and the background; a blank shows no foreground, so there only its
// background counts (NUL shows as a blank). Blink is the terminal's business.
inline bool SameCell(const PcCell& a, const PcCell& b) {
    const uint8_t ca = a.ch == 0 ? ' ' : a.ch, cb = b.ch == 0 ? ' ' : b.ch;
    if (ca != cb) return false;
    if (ca == ' ') return (a.attr & 0x70) == (b.attr & 0x70);
    return (a.attr & 0x7F) == (b.attr & 0x7F);
}

// A cell for failure messages ("DBh in 1Eh").
std::string DescribeCell(const PcCell& c);

// The 80 x 25 cells of the PC screen model, row by row.
std::vector<PcCell> CellsOf(const PcScreen& pc);

// The CP437 byte whose glyph a terminal of today shows as `u` (the PC's
// glyphs of 01h-1Fh and 7Fh included); -1 when none.
int Cp437OfShown(uint32_t u);
