// The sysop's console: the screen buffer drawn on a real terminal with
// ncursesw (CP437 glyphs as Unicode, PC colours, blink and bright kept), and
// that terminal's keys as PC key codes. TOLK_CONSOLE names the terminal, or
// "none"; unset, the controlling terminal is used when standard input is a
// terminal that is not the caller's line.
#pragma once

#include <cstddef>
#include <cstdint>

void ConsoleOpen();                  // if there is one; held back while it may be the caller's
void ConsoleCallerLineIs(int fd);    // where the caller's line is: a held-back console decides
void ConsoleClose();                 // the terminal given back, the screen's text left on it
void ConsoleRelease();               // the terminal given back quietly; the door goes on headless
bool ConsoleActive();
bool ConsoleIsStdin();               // the console is the terminal on standard input
void ConsoleRefresh(bool force);     // changed cells drawn (paced unless forced)

// The BIOS keyboard.
bool ConsoleKeyAvailable();
bool ConsoleKeyQueued();             // already read, without a look at the terminal
uint8_t ConsoleReadKey();            // blocks (without spinning) until a key
bool ConsoleShiftHeld();             // a Shift key was held with the last key

// Hands the terminal to a child program and takes it back.
void ConsoleSuspend();
void ConsoleResume();
int ConsoleTerminalFd();             // -1 when there is no console

// For tests.
void ConsoleInjectKeys(const uint8_t* keys, int count);
uint64_t ConsoleKeyLooks();

// Code page 437 and Unicode.
uint16_t Cp437ToUnicode(uint8_t c);
int UnicodeToCp437(uint32_t u);
size_t EncodeUtf8(uint32_t u, char* out);
