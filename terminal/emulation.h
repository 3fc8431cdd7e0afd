// The local ANSI and AVATAR emulation: the two per-character stages of the
// door output path that make the sysop's screen follow the codes the caller's
// terminal is sent. AvatarFilter runs first on every written character and
// performs AVATAR (AVT/0) commands locally while passing them on to the
// caller; LocalEmulate runs last and shows a character on the local screen,
// interpreting ANSI escape sequences on the way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "terminal/avatar.h"
#include "text/counted_string.h"

constexpr int kAnsiParamSlots = 100;

// Where the ANSI reader is in an escape sequence. The two Ignored states
// come last, so that one compare tells them from the rest.
enum class AnsiState : uint8_t {
    Ground,         // no sequence: characters are shown
    Escape,         // after ESC
    Csi,            // after ESC [ (ESC ( 0 takes its final byte even when it is a digit; ESC [ does not)
    EscapeIgnored,  // ESC with an intermediate byte (ESC ( B): read to its final, which does nothing here
    CsiIgnored,     // ESC [ with a private marker (< = > ?) or an intermediate: likewise
};

// Where the AVATAR reader is: what the next byte written is to it. From
// RepeatChar on every byte is a parameter of the command being read, Ctrl-Z
// included; its parameters so far are in avatarParams, and how many
// complete it follows from the state (for a pattern repeat, from its
// length byte too).
enum class AvatarState : uint8_t {
    Ground,      // no command: characters pass; Ctrl-L, Ctrl-V and Ctrl-Y start one
    Command,     // after Ctrl-V: the command byte
    RepeatChar,  // Ctrl-Y: the character, the count
    Attribute,   // Ctrl-V Ctrl-A: the attribute
    GotoXY,      // Ctrl-V Ctrl-H: row, column
    ScrollUp,    // Ctrl-V Ctrl-J: lines, top, left, bottom, right
    ScrollDown,  // Ctrl-V Ctrl-K: likewise
    ClearArea,   // Ctrl-V Ctrl-L: attribute, rows, columns
    FillArea,    // Ctrl-V Ctrl-M: attribute, character, rows, columns
    Pattern,     // Ctrl-V Ctrl-Y: length, the pattern, count
};

// The state of both stages, kept across characters and writes so that a
// code may be split anywhere.
struct EmulationState {
    // --- AVATAR
    AvatarState avatar = AvatarState::Ground;
    Str avatarParams;  // the parameters of the command being read, as far as they came
    // Insert mode (Ctrl-V Ctrl-I): every shown character first opens a blank
    // cell at the cursor. Any other AVATAR command, whether it passes the
    // filter or a screen primitive sends it, ends it.
    bool avatarInsert = false;
    // Pattern repeats being written out; one met inside another is dropped,
    // so that a few bytes of a hostile file cannot multiply into endless
    // output.
    int repeatDepth = 0;

    // --- ANSI: the escape sequence being read, and the saved cursor
    AnsiState ansi = AnsiState::Ground;
    uint8_t ansiParamCount = 0;  // number of the parameter being read; 0 while none has begun
    uint8_t ansiParams[kAnsiParamSlots + 1] = {};  // the parameters, numbered 1 to 100; [0] unused
    uint8_t savedCursorX = 0;    // the cursor position saved by ESC [ s
    uint8_t savedCursorY = 0;
    // A colour sequence with a reset was performed since the output path last
    // asked (a terminal of today then has its own default colours).
    bool colourReset = false;
    // ... and it set reverse video, which the PC takes as black on grey
    // while a terminal of today keeps swapping its colours.
    bool colourReverse = false;
    // The screen was cleared by ESC [ 2 J since the output path last asked
    // (the PC's cursor is home then, a terminal of today's stays).
    bool screenCleared = false;
    uint8_t savedCallerRow = 1;  // the caller's row saved by ESC [ s
};
extern EmulationState emulation;

// The text (0, 1 or 2 characters) the next stage gets for one written character.
CountedString<2> AvatarFilter(uint8_t ch);
constexpr bool StartsAvatarCommand(uint8_t ch) {
    return ch == kAvtClearScreen || ch == kAvtCommand || ch == kAvtRepeatChar;
}
// True when AvatarFilter would hand `ch` back unchanged and do nothing else:
// no command is being collected and ch starts none.
inline bool AvatarPassesThrough(uint8_t ch) {
    return emulation.avatar == AvatarState::Ground && !StartsAvatarCommand(ch);
}
// True when the next character written is a parameter of the AVATAR command
// being collected (after Ctrl-Y, or after Ctrl-V and its command byte): any
// byte, Ctrl-Z included.
inline bool AvatarWantsParameter() { return emulation.avatar >= AvatarState::RepeatChar; }
// Shows one character on the local screen.
void LocalEmulate(uint8_t ch);
// LocalEmulate for each of `count` characters, a row of glyphs at a time.
void LocalEmulateRun(const uint8_t* chars, size_t count);
// LocalEmulateRun up to and including the first character that leaves the
// caller something to put right: a glyph written in column 80, a colour
// reset, a clear screen, a line end that scrolled the caller's screen.
// Returns how many characters it took.
size_t LocalEmulateUntilOwed(const uint8_t* chars, size_t count);
