// Screens compared cell by cell (see screen_cells.h).
#include "tests/support/screen_cells.h"

#include <cstdio>

#include "platform/console.h"

std::string DescribeCell(const PcCell& c) {
    char text[40];
    // The mask drops the blink bit, which SameCell ignores too: attribute 9Eh is printed as 1Eh.
    std::snprintf(text, sizeof text, "%02Xh in %02Xh", c.ch, c.attr & 0x7F);
    return text;
}

std::vector<PcCell> CellsOf(const PcScreen& pc) {
    std::vector<PcCell> cells;
    cells.reserve(PcScreen::kColumns * PcScreen::kRows);
    for (int r = 1; r <= PcScreen::kRows; ++r)
        for (int c = 1; c <= PcScreen::kColumns; ++c) cells.push_back(PcCell{pc.CharAt(c, r), pc.AttrAt(c, r)});
    return cells;
}

int Cp437OfShown(uint32_t u) {
    int c = UnicodeToCp437(u);
    // Runs only when the table has no byte for `u`; the first match ends it, as c is then no
    // longer negative.
    for (int b = 1; c < 0 && b < 0x80; ++b)
        if (Cp437ToUnicode(static_cast<uint8_t>(b)) == u) c = b;
    return c;
}
