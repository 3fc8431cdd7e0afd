// Embedded control codes: the backquote codes of the toolkit ("\x60a14:",
// "\x60g1,2:", ...) and the board's text-file control characters (Ctrl-A,
// Ctrl-F, Ctrl-K, Ctrl-G, Ctrl-W, Ctrl-X, Ctrl-Z) that any text written to
// the door output may carry. The interpreter keeps its collections between
// writes, so a code split over several writes is still recognised.
#pragma once

#include <cstdint>

#include "text/control_chars.h"
#include "text/counted_string.h"
#include "text/scope.h"

struct CodeState {
    // --- Toolkit settings: when one is off, its family of codes passes through.
    bool backquoteCodesOn = true;   // the backquote codes
    bool textCodesOn = true;        // the board's text-file control characters
    Str defaultStopKeys = "sS";     // stop keys of a file shown by Ctrl-K ! outside any display

    // --- The interpreter's collections. One is active while it is not
    // empty; the ones after Ctrl-K ! / Ctrl-X / Ctrl-K [ / Ctrl-K ] start
    // with a marker character that only makes them non-empty.
    CountedString<10> pendingCode;        // the backquote code so far, from its backquote on
    CountedString<81> pendingFileName;    // the file name after Ctrl-K !, up to its "|"
    CountedString<81> pendingCommand;     // the command after Ctrl-X, up to its "|"
    CountedString<3> pendingColour;       // the two hexadecimal digits after Ctrl-K [
    CountedString<4> pendingTextNumber;   // the three decimal digits after Ctrl-K ]
    bool systemInfoNext = false;          // the next character is a Ctrl-K letter
    bool userInfoNext = false;            // the next character is a Ctrl-F letter

    // --- Nesting through the output path: display files naming each other
    // (or themselves) with Ctrl-K !, language texts asking for language
    // texts. Bounded, so that such a loop ends instead of exhausting the
    // stack.
    int nestedDisplays = 0;
    int nestedTexts = 0;
};
extern CodeState codes;

// The text that stands for `ch` in the output (often empty).
Str InterpretCode(uint8_t ch);

// The command after Ctrl-X and the file name after Ctrl-K ! are run and
// opened as they stand, so they may hold only characters of the text that
// started them. Whatever else is written while one is collected (a hot key,
// a time warning, the more-prompt, another display) must neither join it
// nor end it with its "|": while this is held both collections stand aside
// (empty), and afterwards they are back as they were, whatever was begun
// meanwhile dropped.
struct NamingCodesAside {
    Restored<CountedString<81>> fileName{codes.pendingFileName, CountedString<81>()};
    Restored<CountedString<81>> command{codes.pendingCommand, CountedString<81>()};
};
// At the end of a display file: its unfinished command or file name dropped.
void EndDisplayCodes(const Str& name);

// The characters that start a code of each family while none is being
// collected.
constexpr bool StartsBackquoteCode(uint8_t ch) { return ch == kBackquote; }
constexpr bool StartsTextCode(uint8_t ch) {
    switch (ch) {
    case kCtrlA: case kCtrlF: case kCtrlG: case kCtrlK: case kCtrlW: case kCtrlX: case kCtrlZ: return true;
    default: return false;
    }
}

// True while no code of either family is being collected, so that only the
// character itself decides whether InterpretCode would act on it.
inline bool CodesIdle() {
    if (codes.backquoteCodesOn && !codes.pendingCode.empty()) return false;
    return !codes.textCodesOn ||
           !(codes.systemInfoNext || codes.userInfoNext || !codes.pendingFileName.empty() ||
             !codes.pendingCommand.empty() || !codes.pendingColour.empty() || !codes.pendingTextNumber.empty());
}

// True when InterpretCode(ch) would hand `ch` back unchanged and change
// nothing: no code is being collected and `ch` starts none. The output path
// sends such characters without the call.
inline bool CodePassesThrough(uint8_t ch) {
    return CodesIdle() && !(codes.backquoteCodesOn && StartsBackquoteCode(ch)) &&
           !(codes.textCodesOn && StartsTextCode(ch));
}

// Moves the cursor so that the first line of `text` stands centred.
void CentreLine(const Str& text);
