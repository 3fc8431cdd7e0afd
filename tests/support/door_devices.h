// The standard input and output made the door's devices, opened, the way an
// open session has them, for tests and fuzz targets that drive the door's
// text output in-process without running the whole start-up.
#pragma once

#include "session/devices.h"
#include "session/session.h"
#include "terminal/output.h"

// Replaces the standard input and output with freshly opened door devices;
// ResetToolkit puts the start-up ones back.
inline void OpenStandardDoorDevices() {
    MakeDoorDevice(devices.standardInput, true);
    MakeDoorDevice(devices.standardOutput, false);
}
