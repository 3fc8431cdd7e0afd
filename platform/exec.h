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

// Runs a program and waits for it to end; false (and why) when it could not start.
bool ExecuteProgram(const std::vector<std::string>& words, const ChildLine* line, std::string& failure);
