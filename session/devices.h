// The standard text devices. Everything the door "writes" goes to the
// standard output: before the session opens that is the local screen; when
// it opens, the device becomes the door output (caller and local screen).
// A device collects up to 128 characters and hands them to its transfer
// routine when full and at the end of every write statement (every Out
// call), so one write of up to 128 characters reaches the routine in one
// piece. The local output is the copy of the standard output as it was
// before: it writes to the local screen only.
#pragma once

#include <cstdint>

#include "text/counted_string.h"

struct TextDevice;
using DeviceRoutine = int (*)(TextDevice& device);

constexpr int kDeviceBufferSize = 128;

struct TextDevice {
    bool isOpen = false;
    bool forInput = false;
    uint16_t count = 0;       // characters in the buffer
    uint16_t position = 0;    // read position (input)
    uint8_t buffer[kDeviceBufferSize] = {};
    DeviceRoutine open = nullptr;
    DeviceRoutine transfer = nullptr;
    DeviceRoutine flush = nullptr;
    DeviceRoutine close = nullptr;
};

struct DeviceState {
    TextDevice standardOutput;   // where Out writes: the local screen, the door output while the session is open
    TextDevice standardInput;    // where InLine reads: the local keyboard, the door input while the session is open
    TextDevice localOutput;      // the standard output as it was before the session: the local screen only
    // The standard devices as they were before the session made them door
    // devices; the exit handler puts them back.
    TextDevice savedOutput;
    TextDevice savedInput;
    bool doorDevicesInstalled = false;   // InstallDoorDevices ran and the exit handler has not put them back
    DeviceState();                       // the start-up state: the local screen and keyboard
};
extern DeviceState devices;

// Sets a device up as the local screen's output (the start-up state).
void MakeLocalScreenDevice(TextDevice& device);

// One write statement on a device: the pieces in order, then a flush.
void DeviceWrite(TextDevice& device, const uint8_t* chars, size_t count);
void DeviceFlush(TextDevice& device);

// Write statements on the standard output ("Write" and "WriteLn").
void Out(const Str& text);
void Out(const char* text);
void OutChar(uint8_t c);
void OutLn(const Str& text);
void OutLn(const char* text = "");
// An empty write: hands whatever is buffered to the transfer routine.
void FlushOutput();
// A write statement to the local screen only.
void LocalOut(const Str& text);
// Reads one line from the standard input ("ReadLn").
Str InLine();
// One line typed on `nextKey`'s keys with its echo through `echo`; ESC
// gives the empty line when `escapeCancels`.
Str ReadEchoedLine(uint8_t (*nextKey)(), void (*echo)(const Str&), size_t maxLength, bool escapeCancels);
