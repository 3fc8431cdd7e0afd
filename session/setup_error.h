// Why a door could not start, told where the sysop looks. A door started by
// a board often has no screen anyone watches, so a set-up error (no board
// found, a missing or bad muralis.cfg, a drop file that cannot be read, a
// port that cannot be opened) is recorded beside the message on the local
// screen.
#pragma once

#include <string>

// Records one set-up error in the log (or <PROGRAM>.ERR) and on standard
// error, and in the system log when neither takes it.
void ReportSetupError(const std::string& text);

// Names the file (the door's settings) whose presence beside the program
// makes its directory a door directory: set-up errors of a program started
// elsewhere (through PATH, from /usr/bin) write nothing there and go to
// standard error and the system log. Unset, every directory is one.
void SetDoorDirectoryFile(const char* name);

// "user NAME": who the program runs as, for texts that tell the sysop whose
// rights were missing.
std::string DoorUserName();

// Where system-log lines go (nullptr: syslog), for tests.
void SetSystemLogWriter(void (*writer)(const std::string& text));

// True when a write to standard error could land in the caller's stream.
bool StandardErrorMayBeCallerLine();
