// The door output: the routines behind the door devices and the screen
// primitives that reach the caller and the local screen in the same place
// and colour, each in the shortest form the caller's terminal understands.
#pragma once

#include <cstdint>

#include "session/devices.h"
#include "text/counted_string.h"

// PC colour number to ANSI colour number, and back (the order is its own
// inverse).
extern const uint8_t ColourOrder[8];

struct OutputState {
    // Toolkit setting: DoorClearScreen always clears. When off it clears
    // only for an ANSI or AVATAR caller whose clear-screen attribute is set.
    bool clearAlways = true;
    // An artwork (a picture with a SAUCE record) is being shown to an ANSI
    // caller: every character is shown as the PC shows it, without AVATAR
    // commands, backquote codes or text-file control characters.
    bool artwork = false;
};
extern OutputState output;

// What the door knows of an ANSI caller's terminal beyond its flavour, learnt
// at session open (the probe, TERMINAL-TYPE, NAWS), so that the caller sees
// the PC's 80 x 25 screen. All false: a PC-like terminal, or nothing known.
struct CallerFixups {
    // After a character in column 80 the caller's cursor is put where the
    // PC's stands (start of the next row): the terminal defers the wrap
    // there, or is wider than 80 columns.
    bool wrapAfterColumn80 = false;
    // A reset of the colours gives the terminal's own defaults (white on a
    // stock xterm), so each is followed by the PC's colours.
    bool pcColoursAfterReset = false;
    // Taller than 25 rows: confined to rows 1-25 by a scrolling region for
    // the call.
    bool scrollRegion = false;
};
extern CallerFixups callerFixups;
// Sends `count` characters that both screens show and shows them locally,
// with the caller's fix-ups of CallerFixups.
void SendAndShow(const uint8_t* chars, size_t count);
// The caller's terminal as it was before the call: its whole screen scrolls.
void RestoreCallerTerminal();

// The routines of the door devices.
int DoorDeviceOpen(TextDevice& device);
int DoorDeviceTransfer(TextDevice& device);   // output: the output path; input: one line
int DoorDeviceClose(TextDevice& device);
int MakeDoorDevice(TextDevice& device, bool forInput);   // made a door device and opened
void DoorWriteBuffer(const uint8_t* chars, size_t count);   // the output path for written text
void DoorReadLine(TextDevice& device);        // one line from the keyboards, echoed

// The screen primitives: the local screen and the caller's terminal alike.
void DoorSetForeground(uint8_t colour);
void DoorSetBackground(uint8_t colour);
void DoorLowVideo();
void DoorHighVideo();
void SendAttribute();                         // localAttr to the caller, when it differs
void ResetCallerColour();                     // grey on black, as the door ends
void DoorGotoXY(uint8_t x, uint8_t y);
void DoorClearScreen();                       // then the node's message, if one waits
void DoorClearToEol();
void DoorRepeatChar(uint8_t ch, uint8_t count);
void ShowNodeMessage();                       // a message another node left for this one
// The door's work while it waits for room on the caller's line.
void SuperviseWhileWaitingForRoom();
bool OutputStopped();                         // a stop key stopped the running display's output
