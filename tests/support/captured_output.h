// The door's standard output collected instead of sent anywhere, for tests of
// messages longer than a screen row and of output that must reach neither
// the caller nor the local screen.
#pragma once

#include <string>

#include "session/devices.h"

// From construction on, everything written to the standard output is
// collected in Text(); the destructor puts the device back as it was.
struct CapturedOutput {
    TextDevice saved;
    CapturedOutput() : saved(devices.standardOutput) {
        Text().clear();
        CollectFrom(devices.standardOutput);
    }
    ~CapturedOutput() { devices.standardOutput = saved; }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // What was written so far (the device routines are plain functions, so
    // the text lives outside the object).
    static std::string& Text() {
        static std::string text;
        return text;
    }
    // Makes `device` collect into Text() (for a fixture that sets the
    // devices up afresh itself).
    static void CollectFrom(TextDevice& device) {
        device.transfer = Collect;
        device.flush = Collect;
    }
    static int Collect(TextDevice& device) {
        Text().append(reinterpret_cast<const char*>(device.buffer), device.count);
        device.count = 0;
        return 0;
    }
};
