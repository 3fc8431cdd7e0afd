// The wall's files: the wall itself (muralis.txt, 19 lines, oldest first),
// the log of saved comments (MURALIS.LOG), the plain and ANSI copies of the
// wall that the board can show to everyone, and the wall as a web page.
//
// Several nodes may save at the same moment: a save takes an exclusive lock,
// reads the wall again inside it, appends the log entry and then replaces
// the wall (a temporary file renamed over it), the exports and the page
// (each built whole, then renamed over the old one), so no saved comment is
// lost, the log never lacks a line the wall shows and no reader ever sees a
// torn wall. A save, once begun, completes before any end of the
// program takes effect, and leaves no temporary file behind.
#pragma once

#include <cstdint>

#include "text/counted_string.h"

constexpr int kWallLines = 19;
constexpr int kWallLineLength = 73;

struct WallStore {
    CountedString<kWallLineLength> lines[kWallLines];  // [0] oldest, [18] newest
    uint8_t lengths[kWallLines] = {};
};

// Reads the wall file into wall.store; false (and why) when a file is
// there that cannot be read as the wall. Such a wall is never replaced.
bool LoadWall();
bool LoadWall(Str& why);
// Says in the activity log, as the door starts, that the wall is there but
// cannot be read, or that the log is no file (so no comment can be saved),
// or that the log is the null device (the log is discarded).
void CheckWallAtStart();

// Where the log stood before an entry was added, so that a save that fails
// after it can take the entry back.
struct LogUndo {
    bool created = false;       // the entry made the log
    bool discarded = false;     // the log is the null device: nothing was written
    uint64_t sizeBefore = 0;
};
// Appends the entry for the new comment to the log; false (and why) when not.
bool LogComment(LogUndo& undo, Str& why);

// Saves the new comment; true when it is on the wall.
bool SaveComment();
// The two exports of the wall as it is stored, with their progress dots,
// and the web page.
void ExportWall();

// Tells the sysop at start of each of the wall's files a save could not write.
void CheckWallFilesWritable();
