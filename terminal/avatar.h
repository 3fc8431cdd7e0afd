// The AVATAR (AVT/0) vocabulary: the bytes that start a command and the
// command bytes after Ctrl-V with their parameters. One set of names for the
// local emulation that follows the commands and for the output primitives
// and the chat that send them.
#pragma once

#include <cstdint>

#include "text/counted_string.h"

// The three bytes that start an AVATAR command.
constexpr uint8_t kAvtClearScreen = 12;   // form feed: clears the window in attribute 3
constexpr uint8_t kAvtCommand = 22;       // Ctrl-V: a command byte and its parameters follow
constexpr uint8_t kAvtRepeatChar = 25;    // Ctrl-Y ch n: ch written n times

// The command bytes after Ctrl-V, with their parameters.
enum AvatarCommand : uint8_t {
    kAvtSetAttribute = 1,     // attr
    kAvtBlinkOn = 2,
    kAvtCursorUp = 3,
    kAvtCursorDown = 4,
    kAvtCursorLeft = 5,
    kAvtCursorRight = 6,
    kAvtClearToEol = 7,
    kAvtGotoXY = 8,           // row, column
    kAvtInsertOn = 9,
    kAvtScrollUp = 10,        // lines, top, left, bottom, right
    kAvtScrollDown = 11,      // lines, top, left, bottom, right
    kAvtClearArea = 12,       // attr, rows, columns
    kAvtFillArea = 13,        // attr, ch, rows, columns
    kAvtDeleteChar = 14,
    kAvtRepeatPattern = 25,   // len, the len pattern characters, n
};

// Appends Ctrl-V and the command byte; the parameters, if any, follow.
inline void AppendAvatarCode(Str& s, AvatarCommand command) {
    s += kAvtCommand;
    s += static_cast<uint8_t>(command);
}
// Ctrl-V and the command byte as a text of their own.
inline Str AvatarCode(AvatarCommand command) {
    Str s;
    AppendAvatarCode(s, command);
    return s;
}
// The command that sets the attribute `attr` (blink is a command of its own).
inline Str AvatarAttributeCode(uint8_t attr) {
    Str s = AvatarCode(kAvtSetAttribute);
    s += attr;
    return s;
}
