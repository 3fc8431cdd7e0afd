// A reference PC text screen for tests: what an 80 x 25 PC screen shows for
// a stream of bytes carrying ANSI codes, as the door's own local screen
// follows them. It is written apart from the door's code so that a test can
// hold the door's output against it. The PC wraps at once after column 80
// and scrolls at the bottom; CR, LF, BS and BEL are controls, TAB goes to
// the next tab stop (every eighth column) and every other byte is a code
// page 437 glyph. The ANSI codes are H f A B C D J K L M m s u, with
// parameters of at most 255 (a larger one ends the sequence), cursor moves
// stopping at the screen's edge; a sequence with a private marker or an
// intermediate byte (ESC [ ? 25 l, ESC ( B) is read to its end and does
// nothing.
#pragma once

#include <cstdint>
#include <string>

struct PcScreen {
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    // The text memory: character and attribute byte for each cell, row
    // after row, as on the PC. A new screen is blank in attribute 07h.
    uint8_t memory[kColumns * kRows * 2];
    int column = 1, row = 1;  // the cursor, 1-based
    uint8_t attribute = 0x07;

    PcScreen();
    void Feed(const std::string& bytes);

    uint8_t CharAt(int column, int row) const { return memory[Offset(column, row)]; }
    uint8_t AttrAt(int column, int row) const { return memory[Offset(column, row) + 1]; }
    // The row's 80 characters as they stand.
    std::string RowChars(int row) const;

private:
    static int Offset(int column, int row) { return ((row - 1) * kColumns + (column - 1)) * 2; }
    void Put(uint8_t c);
    void NewLine();
    void BlankCells(int row, int fromColumn, int toColumn);
    void Sequence(uint8_t final);

    // The escape sequence being read; its parameters stay until a "[".
    bool escape = false;
    bool bracket = false;
    bool ignored = false;  // a private or intermediate sequence
    int count = 0;
    int params[101] = {};
    int savedColumn = 0, savedRow = 0;
    uint8_t attributeBefore = 0x07;  // as the last "m" left it
};

// The PC's colour of attribute colour 0 to 15 as a "#rrggbb" text, and as
// red, green and blue.
std::string PcColourHex(int colour);
void PcColourRgb(int colour, uint8_t& r, uint8_t& g, uint8_t& b);
