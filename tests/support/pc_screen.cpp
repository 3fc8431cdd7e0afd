/*
 * Keeps a PC text screen in memory, two bytes a cell, character then attribute, and changes it as
 * the bytes sent to it demand. Feed hands plain bytes to Put and gathers the numbers of an escape
 * sequence in `params` until the final byte goes to Sequence. The parse state outlives the call,
 * so a sequence may be split over two Feeds. Rows and columns count from 1, and cells blanked by
 * erasing or scrolling take the current attribute.
 */
#include "tests/support/pc_screen.h"

#include <cstdio>

namespace {

// ANSI's colour numbers (red = 1, blue = 4) against the PC's (blue = 1, red = 4).
const uint8_t kPcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text palette.
const uint8_t kRgb[16][3] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
                             {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
                             {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                             {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

}  // namespace

PcScreen::PcScreen() {
    for (int i = 0; i < kColumns * kRows; ++i) {
        memory[2 * i] = ' ';
        memory[2 * i + 1] = 0x07;
    }
}

std::string PcScreen::RowChars(int r) const {
    std::string text;
    for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(CharAt(c, r));
    return text;
}

void PcScreen::BlankCells(int r, int fromColumn, int toColumn) {
    for (int c = fromColumn; c <= toColumn; ++c) {
        memory[Offset(c, r)] = ' ';
        memory[Offset(c, r) + 1] = attribute;
    }
}

void PcScreen::NewLine() {
    if (row < kRows) {
        ++row;
        return;
    }
    // On the last row the cursor stays and the text moves up instead, losing the top row. The
    // column is left alone, so a bare line feed goes straight down.
    for (int r = 1; r < kRows; ++r)
        for (int i = 0; i < kColumns * 2; ++i) memory[Offset(1, r) + i] = memory[Offset(1, r + 1) + i];
    BlankCells(kRows, 1, kColumns);
}

void PcScreen::Put(uint8_t c) {
    if (c == 13) {
        column = 1;
    } else if (c == 10) {
        NewLine();
    } else if (c == 8) {
        if (column > 1) --column;
    } else if (c == 9) {
        // Stops are at 9, 17 and so on: column 10 gives 9 / 8 * 8 + 9 = 17. From 73 on the sum
        // would be 81, so the cursor goes to the last column. No cell is written.
        column = column >= 73 ? kColumns : (column - 1) / 8 * 8 + 9;
    } else if (c != 7) {
        memory[Offset(column, row)] = c;
        memory[Offset(column, row) + 1] = attribute;
        // The wrap comes at once, not with the next character, so a full row followed by CR LF
        // leaves an empty row below it, and filling the bottom right cell scrolls.
        if (++column > kColumns) {
            column = 1;
            NewLine();
        }
    }
}

void PcScreen::Sequence(uint8_t final) {
    // ESC [ A moves up one row but ESC [ 0 A none, since a written 0 counts as a parameter.
    int n = count == 0 ? 1 : params[1];  // a count that defaults to 1
    int p1 = params[1], p2 = params[2];
    // A move stops at the screen's edge.
    auto moveTo = [this](int c, int r) {
        column = c < 1 ? 1 : c > kColumns ? kColumns : c;
        row = r < 1 ? 1 : r > kRows ? kRows : r;
    };
    switch (final) {
        case 'H':
        case 'f': moveTo(p2, p1); break;
        case 'A': moveTo(column, row - n); break;
        case 'B': moveTo(column, row + n); break;
        case 'C': moveTo(column + n, row); break;
        case 'D': moveTo(column - n, row); break;
        case 'J':
            if (p1 == 2) {
                for (int r = 1; r <= kRows; ++r) BlankCells(r, 1, kColumns);
                column = row = 1;
            }
            break;
        case 'K': BlankCells(row, column, kColumns); break;
        case 'L':
        case 'M':
            for (int k = 0; k < n; ++k) {
                if (final == 'L') {
                    // Runs from the bottom up so that each row is copied before it is overwritten;
                    // deleting runs downwards for the same reason.
                    for (int r = kRows; r > row; --r)
                        for (int i = 0; i < kColumns * 2; ++i) memory[Offset(1, r) + i] = memory[Offset(1, r - 1) + i];
                    BlankCells(row, 1, kColumns);
                } else {
                    for (int r = row; r < kRows; ++r)
                        for (int i = 0; i < kColumns * 2; ++i) memory[Offset(1, r) + i] = memory[Offset(1, r + 1) + i];
                    BlankCells(kRows, 1, kColumns);
                }
            }
            break;
        case 'm': {
            int last = count == 0 ? 1 : (count > 100 ? 100 : count);
            for (int i = 1; i <= last; ++i) {
                int p = count == 0 ? 0 : params[i];
                int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
                bool blink = attribute & 0x80;
                switch (p) {
                    case 0: case 27: fg = 7; bg = 0; blink = false; break;
                    case 1: fg |= 8; break;
                    case 2: case 22: fg &= 7; break;
                    case 4: fg = 1; blink = false; break;
                    case 5: blink = true; break;
                    case 7: fg = 0; bg = 7; blink = false; break;
                    case 8: fg = 0; bg = 0; blink = false; break;
                    case 24: fg = 7; blink = false; break;
                    // `attributeBefore` is set after the loop, so it holds what the previous m
                    // sequence left; a foreground chosen earlier in this same sequence is lost
                    // here.
                    case 25: fg = attributeBefore & 0x0F; blink = false; break;
                    default:
                        // From attribute 07h, ESC [ 1;34 m first gives 0Fh; 34 then keeps the
                        // bright bit and takes PC colour 1, which ends at 09h.
                        if (p >= 30 && p <= 37) fg = (fg & 8) | kPcColourOfAnsi[p - 30];
                        else if (p >= 40 && p <= 47) bg = kPcColourOfAnsi[p - 40];
                        break;
                }
                attribute = static_cast<uint8_t>((blink ? 0x80 : 0) | (bg << 4) | fg);
            }
            attributeBefore = attribute;
            break;
        }
        case 's':
            savedColumn = column;
            savedRow = row;
            break;
        case 'u':
            if (savedRow) moveTo(savedColumn, savedRow);  // nothing saved: no move
            break;
        default: break;
    }
}

void PcScreen::Feed(const std::string& bytes) {
    for (char b : bytes) {
        uint8_t c = static_cast<uint8_t>(b);
        if (c == 27) {
            escape = true;
            bracket = ignored = false;
        } else if (!escape) {
            Put(c);
        } else if (ignored) {
            // ESC [ ? ... ends with a byte from 40h on; ESC ( B with the
            // first byte after the intermediates.
            if (c < 0x20 || c > (bracket ? 0x3F : 0x2F)) escape = ignored = false;
        } else if (c == '[') {
            count = 0;
            for (int& p : params) p = 0;
            bracket = true;
        } else if (c >= '0' && c <= '9') {
            if (count == 0) count = 1;
            if (count > 100) continue;
            int value = params[count] * 10 + (c - '0');
            // A number above 255 drops the sequence and the rest is drawn as text: ESC [ 300 H
            // leaves an H on the screen.
            if (value > 255) escape = false;
            else params[count] = value;
        } else if (c == ';') {
            // An empty first parameter counts as 0: ESC [ ;5 H has 0 and 5, which moveTo turns
            // into row 1, column 5.
            if (count == 0) count = 1;
            if (count <= 100) ++count;
        } else if ((c >= 0x20 && c <= 0x2F) || (c >= 0x3C && c <= 0x3F)) {
            ignored = true;
        } else {
            Sequence(c);
            escape = false;
        }
    }
}

std::string PcColourHex(int colour) {
    char text[8];
    // Eight bytes just hold the #, six digits and the closing zero. `colour` has to be 0 to 15, so
    // an attribute byte must be split into its foreground and background first.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", kRgb[colour][0], kRgb[colour][1], kRgb[colour][2]);
    return text;
}

void PcColourRgb(int colour, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = kRgb[colour][0];
    g = kRgb[colour][1];
    b = kRgb[colour][2];
}
