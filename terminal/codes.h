// Embedded control codes: the backquote codes of the toolkit ("\x60a14:",
// "\x60g1,2:", ...) and the board's text-file control characters (Ctrl-A,
// Ctrl-F, Ctrl-K, Ctrl-G, Ctrl-W, Ctrl-X, Ctrl-Z) that any text written to
// the door output may carry. The interpreter keeps its collections between
// writes, so a code split over several writes is still recognised.
#pragma once

#include <cstdint>

#include "text/control_chars.h"
#include "text/counted_string.h"

// Where the text-file codes stand. Every stage but Ground takes the next
// character whatever it is.
enum class CodeStage : uint8_t {
    Ground,          // no code open: a control character may start one
    SystemLetter,    // after Ctrl-K: the letter
    UserLetter,      // after Ctrl-F: the letter
    Colour,          // after Ctrl-K [: two hexadecimal digits
    TextNumber,      // after Ctrl-K ]: three decimal digits
    FileName,        // after Ctrl-K !: the file name, up to its "|"
    Command,         // after Ctrl-X: the command, up to its "|"
    CommandTooLong,  // a command past 80 characters: cut short it would be another, so it is not run
};

struct CodeState {
    // --- Toolkit settings: when one is off, its family of codes passes through.
    bool backquoteCodesOn = true;   // the backquote codes
    bool textCodesOn = true;        // the board's text-file control characters
    Str defaultStopKeys = "sS";     // stop keys of a file shown by Ctrl-K ! outside any display

    // --- The interpreter's state. A backquote code may open inside a text
    // code (a file name may hold one), so it has its own collection, open
    // while not empty; the text codes are one machine.
    CountedString<10> pendingCode;   // the backquote code so far, from its backquote on
    CodeStage stage = CodeStage::Ground;
    CountedString<80> pendingName;   // FileName, Command, CommandTooLong: the characters so far
    CountedString<3> pendingDigits;  // Colour, TextNumber: the digits so far, upper case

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
// started them, and a colour or text number only digits of its own text.
// Whatever else is written while a code is open (a hot key, a time warning,
// the more-prompt, another display) must neither join it nor end it: while
// this is held the interpreter stands aside (nothing open), and afterwards
// it is back as it was, whatever was begun meanwhile dropped.
//
// The poll enters it once per write, so an interpreter at rest (the usual
// case, where the collections hold nothing) is neither copied nor cleared.
class CodesAside {
public:
    CodesAside() : stage_(codes.stage), open_(stage_ != CodeStage::Ground || !codes.pendingCode.empty()) {
        if (!open_) return;
        code_ = codes.pendingCode;
        name_ = codes.pendingName;
        digits_ = codes.pendingDigits;
        Drop();
    }
    ~CodesAside() {
        if (!open_) {
            Drop();
            return;
        }
        codes.stage = stage_;
        codes.pendingCode = code_;
        codes.pendingName = name_;
        codes.pendingDigits = digits_;
    }
    CodesAside(const CodesAside&) = delete;
    CodesAside& operator=(const CodesAside&) = delete;

private:
    static void Drop() {
        codes.stage = CodeStage::Ground;
        codes.pendingCode.Clear();
        codes.pendingName.Clear();
        codes.pendingDigits.Clear();
    }
    CodeStage stage_;
    bool open_;
    CountedString<10> code_;
    CountedString<80> name_;
    CountedString<3> digits_;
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
    return (!codes.backquoteCodesOn || codes.pendingCode.empty()) &&
           (!codes.textCodesOn || codes.stage == CodeStage::Ground);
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
