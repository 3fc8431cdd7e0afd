// The door's state for a call a board handed over from a remote caller on
// COM1: the session open, the caller named, 600 minutes left, the status
// line off. The caller-line tests and the fuzz target that plays the caller
// start from it and open the port (OpenSessionPort) after their own
// settings.
#pragma once

#include "session/session.h"

inline void SetUpRemoteCall(const char* userName, BoardLogWriter logWriter) {
    door.sessionOpen = true;
    door.localMode = false;
    door.comPort = 1;
    door.exitInfo.userName() = userName;
    door.exitInfo.timeLeft() = 600;
    door.exitInfo.statusLinePage() = 10;
    door.boardLogWriter = logWriter;
}
