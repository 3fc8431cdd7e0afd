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
};
extern OutputState output;

int DoorDeviceOpen(TextDevice& device);
int DoorDeviceTransfer(TextDevice& device);
int DoorDeviceClose(TextDevice& device);
void DoorWriteBuffer(const uint8_t* chars, size_t count);
void DoorReadLine(TextDevice& device);

void DoorSetForeground(uint8_t colour);
void DoorSetBackground(uint8_t colour);
void DoorLowVideo();
void DoorHighVideo();
void SendAttribute();
void ResetCallerColour();
void DoorGotoXY(uint8_t x, uint8_t y);
void DoorClearScreen();
void DoorClearToEol();
void DoorRepeatChar(uint8_t ch, uint8_t count);
void ShowNodeMessage();
// The door's work while it waits for room on the caller's line.
void SuperviseWhileWaitingForRoom();
