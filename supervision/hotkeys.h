// The sysop's hot keys: what the Alt and cursor keys on the local keyboard
// do to the call. Each handler goes into the hot-key slot of its key's scan
// code at start-up; the key dispatcher runs it (hot keys off meanwhile).
#pragma once

#include "session/session.h"

void HotkeyQuit();             // Alt-Q: ends the door
void HotkeyPagingOptions();    // Alt-O: paging by the board's hours, off or on
void HotkeySecurity();         // Alt-S: a new security level
void HotkeyLineNoise();        // Alt-G: line noise on both screens
void HotkeyHangUp();           // Alt-H: hangs up
void HotkeyDosShell();         // Alt-J: the command interpreter
void HotkeyLockOut();          // Alt-L: locks the caller out
void HotkeySysopNext();        // Alt-N: the sysop-next flag on or off
void HotkeyMoreTime();         // Up: a minute more
void HotkeyLessTime();         // Down: a minute less
// Alt-F1 to Alt-F10: function-key entry n (1 to 10) of the configuration.
void HotkeyFunctionKey(int n);
// A line for the sysop on the status rows of the console until a key is
// pressed there; nothing without a console.
void TellSysop(const Str& text);
// The ten slot handlers of Alt-F1 to Alt-F10, each passing its number.
extern const HotkeyHandler kFunctionKeyHotkeys[10];

// One character of line noise, never one the output path acts on.
uint8_t LineNoiseChar();
