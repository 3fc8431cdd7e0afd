// The caller's terminal in tests: a libvterm ANSI terminal of 80 x 25 that is
// fed the bytes the door sent and shows them as a code page 437 BBS terminal
// would (every byte of 80h and above is a glyph, never a C1 control; "ESC[s"
// and "ESC[u" save and restore the cursor position, as on ANSI.SYS). Its
// cells read back as (character, PC attribute), the same form as the local
// screen buffer, so the two screens can be compared cell by cell.
//
// Made with `utf8Console`, it is instead the sysop's console as the door
// draws it (UTF-8 glyphs, read back as their code page 437 bytes).
#pragma once

#include <cstdint>
#include <string>

struct VtermCallerImpl;

struct VtermCaller {
    explicit VtermCaller(int rows = 25, int columns = 80, bool utf8Console = false);
    ~VtermCaller();
    VtermCaller(const VtermCaller&) = delete;
    VtermCaller& operator=(const VtermCaller&) = delete;

    // Feeds bytes as received from the door.
    void Feed(const std::string& bytes);
    void Feed(const uint8_t* bytes, size_t count);
    // Reads whatever arrives on `fd` until nothing more came for
    // `quietMs` milliseconds, feeding it; returns the bytes read.
    std::string FeedFrom(int fd, int quietMs = 50);
    // What the terminal answered since the last call (cursor position
    // reports and the like), for a live caller to send back.
    std::string TakeAnswers();

    // 1-based cells. A never-written cell reads as a blank.
    uint8_t CharAt(int column, int row) const;
    uint8_t AttrAt(int column, int row) const;
    // The row's characters, trailing blanks removed.
    std::string Row(int row) const;
    // The first row showing `text`, 0 when none does.
    int RowWith(const std::string& text) const;
    // Every row joined with "\n" (for failure messages and whole-screen
    // checks).
    std::string Screen() const;
    // The cursor, 1-based.
    int CursorColumn() const;
    int CursorRow() const;
    // The colour the next character would be written in, as a PC attribute.
    uint8_t PenAttr() const;

    int rows;
    int columns;
    bool utf8Console;
    VtermCallerImpl* impl;
};

// Maps a terminal colour back to the PC: ANSI colour index through the
// colour order, bold (or a bright index) to bright, blink kept, reverse
// video as swapped colours. Exposed for tests of the mapping itself.
uint8_t PcAttributeFromAnsi(int fgIndex, int bgIndex, bool bold, bool blink, bool reverse);
