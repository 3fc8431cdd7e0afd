// The door output: the routines behind the door devices and the screen
// primitives that reach the caller and the local screen in the same place
// and colour, each in the shortest form the caller's terminal understands.
#pragma once

#include <cstdint>

#include "session/devices.h"
#include "text/counted_string.h"

extern const uint8_t ColourOrder[8];
extern bool clearAlways;

int DoorDeviceOpen(TextDevice& device);
int DoorDeviceTransfer(TextDevice& device);
int DoorDeviceClose(TextDevice& device);
int MakeDoorDevice(TextDevice& device, bool forInput);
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
