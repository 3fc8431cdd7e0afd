// The DOS shell: other programs run from inside the door (the sysop's shell,
// function-key commands, an external chat, a command in a display file)
// with the board's files, the caller's line and the console handed over and
// taken back; the caller's USERON.BBS record; and the start-up test for file
// sharing with the record locks built on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "text/counted_string.h"

struct ShellState {
    uint8_t lastLockResult = 0;   // the DOS answer of the last LockRegion or UnlockRegion
};
extern ShellState shell;

// Runs a command text with its star macros, the board's files handed over.
void RunExternal(const Str& command);

// The command as it will be run: its words, split as a shell splits them
// (blanks separate, quotes group, nothing is expanded) with every macro's
// replacement inserted as literal text inside its word, and the macros
// that act rather than stand for a value.
struct ExternalCommand {
    std::vector<std::string> words;
    bool keepPort = false;    // *H: the caller's line stays open for the child
    bool clearChat = false;   // *#: the caller's chat request is cleared after it
};
// The command text expanded and split into words.
ExternalCommand ExpandCommand(const Str& command);

// Rewrites the caller's own record in USERON.BBS.
void WriteUserOnRecord();

// Whether file sharing and locking work (kept in shareAvailable).
bool CheckShareAvailable();
// Locks or unlocks records of an open file; the answer waits for TakeLockResult.
void LockRegion(DosFile& f, uint32_t first, uint32_t count);
void UnlockRegion(DosFile& f, uint32_t first, uint32_t count);
// The answer of the last lock or unlock; reading it resets it to 0.
uint8_t TakeLockResult();
