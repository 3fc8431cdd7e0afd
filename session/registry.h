// The board registry and detection: RemoteAccess is built in; other boards
// register a driver at start-up and are asked in the order they registered.
#pragma once

#include "session/session.h"

// Adds a driver behind the ones registered; a 21st ends the program.
void RegisterBbsDriver(bool (*detect)(), void (*finish)(), const Str& name);
// True when the file is here or in the directory the variable names.
bool FindBoardFile(const Str& fileName, const char* variable);
// RemoteAccess's system directory from RA, then from its configuration.
void LocateRemoteAccess();
// Finds the board that started the door; ends the program when none did.
void DetectBoard();
