// Why a door could not start, told where the sysop looks. A door started by
// a board often has no screen anyone watches, so a set-up error (no board
// found, a missing or bad muralis.cfg, a drop file that cannot be read, a
// port that cannot be opened) is recorded beside the message on the local
// screen.
#pragma once

#include <string>

// Records one set-up error; the caller has already written its own message
// to the door output (the local screen before the session opens) and ends
// the program afterwards. The text goes, without its "\xFE " mark, bells and
// outer blanks:
//   - to the board's activity log once a board has been detected, else to
//     <PROGRAM>.ERR beside the program (MURALIS.ERR for the wall), with the
//     date and time;
//   - to standard error, as UTF-8 after the program's name, unless standard
//     error is, or may be, the caller's line.
void ReportSetupError(const std::string& text);

// True when standard error is the same open file as standard input or
// output, or as the descriptor TOLK_COM<comPort> names: a write there could
// land in the caller's stream.
bool StandardErrorMayBeCallerLine();
