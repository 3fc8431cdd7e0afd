// The standard input and output made the door's devices, opened, the way an
// open session has them, for tests and fuzz targets that drive the door's
// text output in-process without running the whole start-up.
#pragma once

#include "session/devices.h"
#include "session/session.h"
#include "terminal/output.h"

// Replaces standardInput and standardOutput with freshly opened door devices;
// what they were before is not kept (save them first to put them back).
inline void OpenStandardDoorDevices() {
    MakeDoorDevice(standardInput, true);
    MakeDoorDevice(standardOutput, false);
}
