// The standard input and output made the door's devices, opened, the way an
// open session has them, for tests and fuzz targets that drive the door's
// text output in-process without running the whole start-up; and the
// standard output's writes handed to a routine of the test's.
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

// Every write and flush on the standard output handed to `routine` (the
// door device's own, or one that records or answers what is written).
inline void SendStandardOutputTo(DeviceRoutine routine) {
    devices.standardOutput.transfer = routine;
    devices.standardOutput.flush = routine;
}
