// The board registry and detection: RemoteAccess is built in; other boards
// register a driver at start-up and are asked in the order they registered.
#pragma once

#include "session/session.h"

void RegisterBbsDriver(bool (*detect)(), void (*finish)(), const Str& name);
bool FindBoardFile(const Str& fileName, const char* variable);
void LocateRemoteAccess();
void DetectBoard();   // returns only when a board was recognised
