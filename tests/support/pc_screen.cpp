// The PC's 80 x 25 text screen under ANSI.SYS (see pc_screen.h).
#include "tests/support/pc_screen.h"

#include <cstdio>

#include "platform/console.h"

namespace {
const uint8_t kColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}

PcScreen::PcScreen() : cells(kColumns * kRows) {}

std::string PcScreen::Row(int row) const {
    std::string s;
    for (int x = 1; x <= kColumns; ++x) s += static_cast<char>(At(x, row).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void PcScreen::LineFeed() {
    if (cursorY < kRows) {
        ++cursorY;
        return;
    }
    for (int i = 0; i < (kRows - 1) * kColumns; ++i) cells[i] = cells[i + kColumns];
    for (int x = 0; x < kColumns; ++x) cells[(kRows - 1) * kColumns + x] = PcCell{' ', attr};
}

void PcScreen::Glyph(uint8_t c) {
    cells[(cursorY - 1) * kColumns + (cursorX - 1)] = PcCell{c == 0 ? static_cast<uint8_t>(' ') : c, attr};
    if (cursorX < kColumns) {
        ++cursorX;
    } else {
        cursorX = 1;
        LineFeed();
    }
}

void PcScreen::Sgr(int p) {
    switch (p) {
    case 0: attr = 7; break;
    case 1: attr |= 0x08; break;
    case 5: attr |= 0x80; break;
    case 7: attr = 0x70; break;
    case 8: attr = 0; break;
    default:
        if (p >= 30 && p <= 37) attr = static_cast<uint8_t>((attr & 0xF8) | kColourOrder[p - 30]);
        if (p >= 40 && p <= 47) attr = static_cast<uint8_t>((attr & 0x8F) | (kColourOrder[p - 40] << 4));
        break;
    }
}

void PcScreen::Perform(uint8_t final) {
    auto param = [&](size_t i, int dflt) { return i < params.size() && params[i] > 0 ? params[i] : dflt; };
    auto clamp = [](int v, int most) { return v < 1 ? 1 : (v > most ? most : v); };
    if (privateMarker) return;
    switch (final) {
    case 'H':
    case 'f':
        cursorY = clamp(param(0, 1), kRows);
        cursorX = clamp(param(1, 1), kColumns);
        break;
    case 'A': cursorY = clamp(cursorY - param(0, 1), kRows); break;
    case 'B': cursorY = clamp(cursorY + param(0, 1), kRows); break;
    case 'C': cursorX = clamp(cursorX + param(0, 1), kColumns); break;
    case 'D': cursorX = clamp(cursorX - param(0, 1), kColumns); break;
    case 'J':
        if (param(0, 0) == 2) {
            for (PcCell& c : cells) c = PcCell{' ', attr};
            cursorX = cursorY = 1;
        }
        break;
    case 'K':
        for (int x = cursorX; x <= kColumns; ++x) cells[(cursorY - 1) * kColumns + (x - 1)] = PcCell{' ', attr};
        break;
    case 'm':
        if (params.empty()) Sgr(0);
        for (int p : params) Sgr(p);
        break;
    case 's':
        savedX = cursorX;
        savedY = cursorY;
        break;
    case 'u':
        cursorX = savedX;
        cursorY = savedY;
        break;
    default: break;
    }
}

void PcScreen::Feed(const std::string& bytes) {
    for (unsigned char c : bytes) {
        if (state == 1) {
            if (c == '[') {
                state = 2;
                params.clear();
                privateMarker = false;
            } else {
                state = 0;  // ESC and one character: nothing ANSI.SYS shows
            }
            continue;
        }
        if (state == 2) {
            if (c >= '0' && c <= '9') {
                if (params.empty()) params.push_back(0);
                if (params.back() < 10000) params.back() = params.back() * 10 + (c - '0');
            } else if (c == ';') {
                if (params.empty()) params.push_back(0);
                params.push_back(0);
            } else if (c >= 0x20 && c <= 0x3F) {
                privateMarker = true;
            } else {
                Perform(c);
                state = 0;
            }
            continue;
        }
        switch (c) {
        case 27: state = 1; break;
        case 7: break;
        case 8:
            if (cursorX > 1) --cursorX;
            break;
        case 9: cursorX = cursorX >= 73 ? kColumns : ((cursorX - 1) / 8 + 1) * 8 + 1; break;
        case 10: LineFeed(); break;
        case 13: cursorX = 1; break;
        default: Glyph(c); break;
        }
    }
}

std::string DescribeCell(const PcCell& c) {
    char text[40];
    std::snprintf(text, sizeof text, "%02Xh in %02Xh", c.ch, c.attr & 0x7F);
    return text;
}

int Cp437OfShown(uint32_t u) {
    int c = UnicodeToCp437(u);
    for (int b = 1; c < 0 && b < 0x80; ++b)
        if (Cp437ToUnicode(static_cast<uint8_t>(b)) == u) c = b;
    return c;
}
