// Set-up of the ProBoard reader fuzz targets: the shared fuzz directory as
// node, system and program directory at once, and a fresh session and
// driver state per input.
#pragma once

#include "boards/proboard.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "session/session.h"
#include "tests/fuzz/fuzz_board_support.h"

inline void ProFuzzSession() {
    ResetToolkit();
    door.startDir = (FuzzDir() + "/").c_str();
    door.boardSystemDir = door.startDir;
    door.programDir = door.startDir;  // set-up error records stay in the fuzz directory
    door.exitInfoPath = (FuzzDir() + "/EXITINFO.BBS").c_str();
}
