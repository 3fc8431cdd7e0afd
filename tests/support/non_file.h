// What may stand under a board file's name and is no file: a terminal that
// never sends a byte (the slave of a pseudo-terminal the test holds open,
// so that a read from it would wait for ever) and a named pipe that nobody
// writes to. Tests put them where the door reads a file.
#pragma once

#include <string>

enum class NonFile { kTerminal, kPipe };
constexpr NonFile kNonFiles[] = {NonFile::kTerminal, NonFile::kPipe};

const char* NonFileName(NonFile kind);   // "terminal" or "pipe"

// The pseudo-terminal behind a kTerminal: open for as long as it lives.
struct QuietTerminal {
    int master = -1;
    int slave = -1;
    std::string slaveName;   // empty when the host gave none
    QuietTerminal();
    ~QuietTerminal();
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;
};

// Puts `kind` at `path`, which must not exist: a link to the slave of
// `terminal`, or a named pipe. False when the host would not.
bool PlaceNonFile(NonFile kind, const std::string& path, const QuietTerminal& terminal);
