// Why a door could not start, told where the sysop looks. A door started by
// a board often has no screen anyone watches, so a set-up error (no board
// found, a missing or bad muralis.cfg, a drop file that cannot be read, a
// port that cannot be opened) is recorded beside the message on the local
// screen.
#pragma once

#include <string>

// Records one set-up error in the log (or <PROGRAM>.ERR) and on standard error.
void ReportSetupError(const std::string& text);

// True when a write to standard error could land in the caller's stream.
bool StandardErrorMayBeCallerLine();
