// The wall's files: the wall itself (muralis.txt, 19 lines, oldest first),
// the log of saved comments (MURALIS.LOG), and the plain and ANSI copies of
// the wall that the board can show to everyone.
//
// Several nodes may save at the same moment: a save takes an exclusive lock,
// reads the wall again inside it, appends the log entry and then replaces
// the wall (a temporary file renamed over it) and the exports, so no saved
// comment is lost, the log never lacks a line the wall shows and no reader
// ever sees a torn wall. A save, once begun, completes before any end of the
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

void LoadWall();

// Where the log stood before an entry was added, so that a save that fails
// after it can take the entry back.
struct LogUndo {
    bool created = false;       // the entry made the log
    uint64_t sizeBefore = 0;
};
// Appends the entry for the new comment to the log (creating it with its header
// when it is not there yet). False, with the reason in `why`, when the entry
// could not be written; nothing of it is left then.
bool LogComment(LogUndo& undo, Str& why);

// The save of the new comment as the caller's "yes" begins it: a progress dot
// for each of the 38 export lines; then, under the wall lock, the wall read
// again, the log entry, the new wall and both exports. True when the
// comment is on the wall; false when it could not be saved, which the
// activity log tells with the file and the reason (nothing is logged as
// saved then). An end of the program that comes meanwhile cuts the dots
// short and is raised once the files are written.
bool SaveComment();
// The two exports of the wall as it is stored, with their progress dots.
void ExportWall();
