// Control files: a door's own settings, NAME=VALUE one per line, with ";"
// comments. A malformed line stops the program with a message naming the
// file and the line.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "text/counted_string.h"

struct ControlFile {
    DosFile file;
    Str fileName;          // as it was opened, for the messages
    uint16_t lineCount = 0;
};

// Opens a control file for reading; returns the DOS error (0 = open).
int OpenControlFile(ControlFile& control, const Str& path);
// Closes it.
void CloseControlFile(ControlFile& control);

// The next setting; true at the end of the file. A malformed line ends the door.
bool ReadControlEntry(ControlFile& control, uint16_t& lineNumber, Str& name, Str& value);
