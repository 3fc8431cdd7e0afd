// What the three pieces of the sysop's console share: console.cpp (the
// terminal chosen, opened, handed over and closed), console_draw.cpp (the
// screen buffer drawn on it) and console_keys.cpp (its keys read into the
// BIOS keyboard). Their one state record and the calls each makes on the
// others; only they include it.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <cstdint>
#include <cstdio>

#include "platform/screen.h"

namespace console_internal {

struct Console {
    bool active = false;     // a terminal is open and drawn on
    bool suspended = false;  // handed to a child program: nothing drawn or read
    bool isStdin = false;    // the terminal is standard input's
    SCREEN* screen = nullptr;
    FILE* out = nullptr;     // curses' output; closing it closes `fd`
    FILE* in = nullptr;      // curses' input, on a duplicate of `fd`
    int fd = -1;             // the terminal, as the waits poll it
    bool colourPairs = false;     // 64 PC colour pairs are set up
    bool pairZeroIsGrey = false;  // pair 0 is the terminal's own grey on black
    uint8_t shadow[kScreenColumns * kScreenRows * 2];  // the cells as last drawn
    bool shadowValid = false;     // false: every cell is drawn next time
    int shownCursorX = 0, shownCursorY = 0;  // where the cursor was last placed
    int64_t lastDrawMicros = -1000000000;     // host clock: the last draw
    int64_t lastKeyLookMicros = -1000000000;  // host clock: the last look for keys
    bool hookRegistered = false;  // the before-wait hook is in place (once a run)
    // Opening waits for the caller's line to be known (the terminal is
    // standard input's); the terminal's name is kept for then.
    bool heldBack = false;
    char heldName[256] = "";
    // The terminal is the door's own pseudo-terminal, relayed to a sysop
    // attached with `muralis --attach` (console_attach.cpp).
    bool onAttachPty = false;
    char term[64] = "";           // the terminal type curses draws for
};

extern Console con;

// console.cpp
void Shutdown(bool show);
void RegisterConsoleHook();
bool StartCurses(int fd, const char* term, bool isStdin);

// console_attach.cpp
void ServeAttach();              // attaching sysops taken in, their keys passed on
void RelayConsoleOutput();       // what curses drew sent to the attached sysop
bool ResumeOnAttachPty();        // false: the console was closed instead (nobody attached)
void WithdrawAttach();           // the attach point removed at the end

// console_draw.cpp
void StartDrawing();
void WriteScreenText(int fd);

// console_keys.cpp
void StartReadingKeys();
bool ReadTerminalKeys(bool always);
bool ConsoleWanted();

}  // namespace console_internal
