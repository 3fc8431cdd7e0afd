// The frame of the door: module initialisation, the toolkit's start-up, the
// opening of the door session, and the exit handler that every way of ending
// the program passes through.
#pragma once

#include "platform/program_end.h"

// Module initialisation in its fixed order (by the program entry).
void InitialiseModules();
// The toolkit's start-up: directories, hot-key slots, registry slot 0.
void ToolkitInit();
// Opens the session: the board, the caller, the line, the door devices.
void OpenDoorSession();
// Makes the standard input and output the door devices.
void InstallDoorDevices();
// The one exit procedure every end of the program runs.
void DoorExitHandler(const ProgramEnd& end);

// Runs a door program from main(); returns the exit code.
int RunDoor(int argc, char** argv, void (*doorMain)());
