// The frame of the door: module initialisation, the toolkit's start-up, the
// opening of the door session, and the exit handler that every way of ending
// the program passes through.
#pragma once

#include "platform/program_end.h"

// Module initialisation in its fixed order (text utilities, toolkit core,
// board drivers, ...). Run once by the program entry before any door code.
void InitialiseModules();
void ToolkitInit();
void OpenDoorSession();
void InstallDoorDevices();
void DoorExitHandler(const ProgramEnd& end);

// Runs a door program: initialises the modules, runs `doorMain`, and ends
// through the exit handler. Returns the exit code for main().
int RunDoor(int argc, char** argv, void (*doorMain)());
