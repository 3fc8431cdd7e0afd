// The sysop's hot keys: what the Alt and cursor keys on the local keyboard
// do to the call. Each handler goes into the hot-key slot of its key's scan
// code at start-up; the key dispatcher runs it (hot keys off meanwhile).
#pragma once

#include "session/session.h"

void HotkeyQuit();             // Alt-Q, slot 16
void HotkeyPagingOptions();    // Alt-O, slot 24
void HotkeySecurity();         // Alt-S, slot 31
void HotkeyLineNoise();        // Alt-G, slot 34
void HotkeyHangUp();           // Alt-H, slot 35
void HotkeyDosShell();         // Alt-J, slot 36
void HotkeyLockOut();          // Alt-L, slot 38
void HotkeySysopNext();        // Alt-N, slot 49
void HotkeyMoreTime();         // Up, slot 72
void HotkeyLessTime();         // Down, slot 80
// Alt-F1 to Alt-F10 (slots 104 to 113): function-key entry n (1 to 10) of
// the board configuration, run as a command or shown as a file.
void HotkeyFunctionKey(int n);
// The ten slot handlers of Alt-F1 to Alt-F10, each passing its number.
extern const HotkeyHandler kFunctionKeyHotkeys[10];

// One character of line noise: a byte the output path does not interpret
// and that is not flow control.
uint8_t LineNoiseChar();
