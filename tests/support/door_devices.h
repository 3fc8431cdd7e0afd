// The standard input and output made the door's devices, opened, the way an
// open session has them, for tests and fuzz targets that drive the door's
// text output in-process without running the whole start-up.
#pragma once

#include "session/devices.h"
#include "session/session.h"

// Replaces the standard input and output with freshly opened door devices;
// ResetToolkit puts the start-up ones back.
inline void OpenStandardDoorDevices() {
    for (TextDevice* device : {&devices.standardInput, &devices.standardOutput}) {
        *device = TextDevice{};
        device->forInput = device == &devices.standardInput;
        device->open = DoorDeviceOpen;
        device->transfer = DoorDeviceTransfer;
        device->flush = DoorDeviceTransfer;
        device->close = DoorDeviceClose;
        device->open(*device);
        device->isOpen = true;
    }
}
