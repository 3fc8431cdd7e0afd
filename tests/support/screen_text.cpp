/*
 * Turns the two-byte cells of the local screen buffer into text and attributes, counting rows and
 * columns from 1.
 */
#include "tests/support/screen_text.h"

#include "platform/screen.h"

std::string ScreenRow(int row) {
    std::string s;
    for (int col = 1; col <= kScreenColumns; ++col)
        s += static_cast<char>(screenBuffer[((row - 1) * kScreenColumns + (col - 1)) * 2]);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

uint8_t ScreenAttrAt(int column, int row) {
    // The attribute follows its character: with 80 columns, row 2 column 1 has them at 161 and
    // 160.
    return screenBuffer[((row - 1) * kScreenColumns + (column - 1)) * 2 + 1];
}

std::string ScreenText() {
    std::string all;
    for (int row = 1; row <= kScreenRows; ++row) all += ScreenRow(row) + "\n";
    while (all.size() >= 2 && all[all.size() - 1] == '\n' && all[all.size() - 2] == '\n') all.pop_back();
    // An entirely blank screen leaves one "\n".
    return all;
}
