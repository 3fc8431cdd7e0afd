// The caller's bytes and the keys they stand for: one table for the key
// decoder's own tests and for the key stream's (the caller on a socket
// pair). A row's bytes end where the caller falls silent.
#pragma once

#include <string>
#include <vector>

#include "tests/terminal/caller_line_fixture.h"

// Pairs input byte strings with the key bytes they must decode to, as plain data that a test loops
// over. In the decoder's test each row goes to a fresh decoder byte by byte, is followed by one
// expiry, and has its whole output compared with the expected keys, so rows do not depend on their
// order. An extended key is written as a pair, 0 and then a scan code, while ordinary characters
// stand for themselves. An empty expectation means that the input is swallowed, not that the row
// is unfinished.
struct Translation {
    // Printed when a row's comparison fails, so a distinct text is what identifies the row.
    const char* name;
    // A row containing a NUL has to be built with Bytes, because a string made from a plain
    // literal ends at its first NUL.
    std::string sent;
    // Holds what is left after expiry too: ESC [ alone comes out as those two bytes, but ESC [ 1
    // gives nothing. For a DEL byte the pair is 0, 83, since the decoder's test turns
    // kScanDelFromDelByte into kScanDel before comparing.
    std::string keys;
};

// Being inline, the function can be included by several test sources and they still share one
// table.
inline const std::vector<Translation>& CallerTranslations() {
    // Built on the first call and kept afterwards. The endless sequence row fixes a length limit:
    // of 300 digits after ESC [, 256 are swallowed, and the other 44 and the A arrive as 45
    // ordinary keys.
    static const std::vector<Translation> table = {
        {"plain letter", "a", "a"},
        {"Enter", "\r", "\r"},
        {"backspace", "\b", "\b"},
        {"high byte", "\xE9", "\xE9"},
        {"Ctrl-A", "\x01", Bytes({0, 115})},
        {"Ctrl-C", "\x03", Bytes({0, 81})},
        {"Ctrl-F", "\x06", Bytes({0, 116})},
        {"Ctrl-G", "\x07", Bytes({0, 83})},
        {"Ctrl-R", "\x12", Bytes({0, 73})},
        {"Ctrl-V", "\x16", Bytes({0, 82})},
        {"DEL of a terminal not known", "\x7F", Bytes({0, 83})},
        {"Ctrl-B untouched", "\x02", "\x02"},
        {"ESC [ A", "\x1b[A", Bytes({0, 72})},
        {"ESC [ B", "\x1b[B", Bytes({0, 80})},
        {"ESC [ C", "\x1b[C", Bytes({0, 77})},
        {"ESC [ D", "\x1b[D", Bytes({0, 75})},
        {"ESC [ H", "\x1b[H", Bytes({0, 71})},
        {"ESC [ K", "\x1b[K", Bytes({0, 79})},
        // The keys of today's terminals, in all their forms.
        {"Up, application mode", "\x1bOA", Bytes({0, 72})},
        {"Down, application mode", "\x1bOB", Bytes({0, 80})},
        {"Right, application mode", "\x1bOC", Bytes({0, 77})},
        {"Left, application mode", "\x1bOD", Bytes({0, 75})},
        {"Home, ESC [ 1 ~", "\x1b[1~", Bytes({0, 71})},
        {"Home, ESC O H", "\x1bOH", Bytes({0, 71})},
        {"Home, rxvt", "\x1b[7~", Bytes({0, 71})},
        {"End, ESC [ 4 ~", "\x1b[4~", Bytes({0, 79})},
        {"End, ESC [ F", "\x1b[F", Bytes({0, 79})},
        {"End, ESC O F", "\x1bOF", Bytes({0, 79})},
        {"End, rxvt", "\x1b[8~", Bytes({0, 79})},
        {"Insert", "\x1b[2~", Bytes({0, 82})},
        {"Delete", "\x1b[3~", Bytes({0, 83})},
        {"PgUp", "\x1b[5~", Bytes({0, 73})},
        {"PgDn", "\x1b[6~", Bytes({0, 81})},
        {"Shift-Tab", "\x1b[Z", Bytes({0, 15})},
        {"Ctrl-Left", "\x1b[1;5D", Bytes({0, 115})},
        {"Ctrl-Right", "\x1b[1;5C", Bytes({0, 116})},
        {"Shift-Up as Up", "\x1b[1;2A", Bytes({0, 72})},
        {"F1, ESC O P", "\x1bOP", Bytes({0, 59})},
        {"F4, ESC O S", "\x1bOS", Bytes({0, 62})},
        {"F1, ESC [ 11 ~", "\x1b[11~", Bytes({0, 59})},
        {"F5", "\x1b[15~", Bytes({0, 63})},
        {"F6", "\x1b[17~", Bytes({0, 64})},
        {"F10", "\x1b[21~", Bytes({0, 68})},
        {"F1, Linux console", "\x1b[[A", Bytes({0, 59})},
        {"F3, Linux console", "\x1b[[C", Bytes({0, 61})},
        {"F5, Linux console", "\x1b[[E", Bytes({0, 63})},
        // Complete sequences that mean nothing to the door are swallowed.
        {"a late cursor position report", "\x1b[12;40R", ""},
        {"a device attributes answer", "\x1b[?1;2c", ""},
        {"a focus report", "\x1b[I", ""},
        {"bracketed paste marks around text", "\x1b[200~pasted\x1b[201~", "pasted"},
        {"an unknown number", "\x1b[99~", ""},
        {"F11", "\x1b[23~", ""},
        {"an unknown final", "\x1b[5Y", ""},
        {"an intermediate byte", "\x1b[2 q", ""},
        {"an unknown ESC O", "\x1bOx", ""},
        {"an unknown Linux console key", "\x1b[[Z", ""},
        {"a known key with a private marker", "\x1b[>3~", ""},
        // Broken-off and bare forms.
        {"ESC [ alone", "\x1b[", "\x1b["},
        {"ESC O alone", "\x1bO", "\x1bO"},
        {"ESC [ 1 broken off", "\x1b[1", ""},
        {"a sequence broken by Enter", "\x1b[12\r", "\r"},
        {"a Linux console key broken by Enter", "\x1b[[\r", "\r"},
        {"a sequence broken by ESC", "\x1b[\x1bx", "\x1bx"},
        {"a sequence broken by Ctrl-A", "\x1b[1\x01", Bytes({0, 115})},
        {"an endless sequence", "\x1b[" + std::string(300, '1') + "A",
         std::string(300 - 256, '1') + "A"},
        {"ESC other", "\x1bx", "\x1bx"},
        {"ESC ESC", "\x1b\x1b", "\x1b\x1b"},
        {"NUL pair", Bytes({0, 59}), Bytes({0, 59})},
        {"NUL NUL", Bytes({0, 0}), Bytes({0, 0})},
        {"sequence then text", "\x1b[Ahi", Bytes({0, 72, 'h', 'i'})},
        {"Delete then text", "\x1b[3~ok", Bytes({0, 83, 'o', 'k'})},
    };
    // The reference stays valid after the call because the table is static; a plain local would
    // leave it dangling.
    return table;
}
