// A smallest RemoteAccess node for frame tests: CONFIG.RA (version 2.00,
// single-line, log in the node directory), MODEM.RA and EXITINFO.BBS for a
// caller at the local keyboard.
#pragma once

#include <string>

#include "boards/images.h"

struct MinimalNode {
    std::string name = "Test Caller";
    uint16_t baud = 0;
    uint16_t timeLeft = 60;
    std::string logFile;    // empty: <dir>/TOLK.LOG
};

// Writes the files into `dir`; returns the EXITINFO.BBS image written.
ExitInfoRecord WriteMinimalNode(const std::string& dir, const MinimalNode& node = {});
