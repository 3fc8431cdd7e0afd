// DOS's load-and-execute on the host: another program run while the door
// waits, with the sysop's console handed over as its terminal and, when
// asked, the caller's line named in its environment. No shell is put in
// between: the program and its arguments are the words given.
#pragma once

#include <string>
#include <vector>

#include "platform/hostport.h"

// How long a child keeps running after the door was asked to end (SIGTERM)
// or the caller hung up (SIGHUP) while it ran: the same signal is passed on
// to it at once, and after this grace it is killed.
constexpr int kChildGraceMillis = 1000;

// Runs words[0] with the words as its arguments and waits for it to end,
// without spinning. A name with a directory part ("/", "\" or a drive) is
// a DOS path (drives mapped, names matched without regard to case); a bare
// name is looked up in PATH. The child's standard input, output and error
// are the console's terminal (its controlling terminal, the child in the
// foreground), or /dev/null without a console; the console is suspended
// meanwhile and afterwards drawn again, its terminal as the door had it.
// With `line`, the child inherits that descriptor, blocking, and finds it
// named in line->variable; the door gets it back as it had it.
//
// Returns true when the program ran (whatever its exit code); false with
// `failure` saying why when it could not be started.
bool ExecuteProgram(const std::vector<std::string>& words, const ChildLine* line, std::string& failure);
