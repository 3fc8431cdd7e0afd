// The sysop's console: the screen buffer drawn on a real terminal with
// ncursesw (CP437 glyphs as Unicode, PC colours, blink and bright kept), and
// that terminal's keys as PC key codes. TOLK_CONSOLE names the terminal, or
// "none"; unset, the controlling terminal is used when standard input is a
// terminal that is not the caller's line.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the console if there is one (safe to call more than once). A
// console that would be on standard input's terminal is held back until
// ConsoleCallerLineIs tells where the caller's line is: nothing may reach
// that terminal if it turns out to be the caller's line.
void ConsoleOpen();
// The caller's line is known: descriptor `fd` (-1: not a terminal the
// console could be on, or no line at all). A held-back console opens now
// unless the line is that very terminal; then it never opens. Only the
// first call after ConsoleOpen decides.
void ConsoleCallerLineIs(int fd);
// Gives the terminal back (also after a fatal error); shows what the screen
// held, as a DOS screen stays after a program ends. A console still held
// back (the program ended before it knew the caller's line) shows the text
// only.
void ConsoleClose();
bool ConsoleActive();
// Draws changed cells; with `force` draws now, otherwise at most every few
// tens of milliseconds.
void ConsoleRefresh(bool force);

// The BIOS keyboard. A key without a character reads as 0, then its scan
// code. Ctrl-Break (Ctrl-C) reads as 3.
bool ConsoleKeyAvailable();
uint8_t ConsoleReadKey();            // blocks (without spinning) until a key
bool ConsoleShiftHeld();             // a Shift key was held with the last key

// Hands the terminal to a child program and takes it back.
void ConsoleSuspend();
void ConsoleResume();
// The console's terminal descriptor (for a child program's standard
// input, output and error); -1 when there is no console.
int ConsoleTerminalFd();

// For tests: puts key bytes into the keyboard as if typed.
void ConsoleInjectKeys(const uint8_t* keys, int count);
// For tests: how many times the terminal has been read for keys.
uint64_t ConsoleKeyLooks();

// Gives the terminal back quietly (no screen shown) and goes on without a
// console; used when the caller turns out to be on that same terminal.
void ConsoleRelease();
// The console is the terminal on standard input.
bool ConsoleIsStdin();

// Code page 437 and Unicode: the glyph of a byte (0 shows as a blank), the
// byte of a glyph (-1 when CP437 has none; ASCII maps to itself), and the
// UTF-8 form of a character (at most 3 bytes for these; returns the count).
uint16_t Cp437ToUnicode(uint8_t c);
int UnicodeToCp437(uint32_t u);
size_t EncodeUtf8(uint32_t u, char* out);
