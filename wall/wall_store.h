// The wall's files: the wall itself (muralis.txt, 19 lines, oldest first),
// the log of saved comments (MURALIS.LOG), and the plain and ANSI copies of
// the wall that the board can show to everyone.
//
// Several nodes may save at the same moment: a save takes an exclusive lock,
// reads the wall again inside it, writes the new wall to a temporary file
// and renames it over the old one, and appends the log entry before letting
// go, so no saved comment is lost and no reader ever sees a torn wall.
#pragma once

#include <cstdint>

#include "text/counted_string.h"

constexpr int kWallLines = 19;
constexpr int kWallLineLength = 73;

struct WallStore {
    CountedString<kWallLineLength> lines[kWallLines];  // [0] oldest, [18] newest
    uint8_t lengths[kWallLines] = {};
};

extern WallStore wallStore;
extern CountedString<kWallLineLength> newComment;
extern CountedString<35> callerName;

void LoadWall();
// Writes lines 2 to 19 of wallStore and newComment as the new wall.
void SaveWall();
// Appends the entry for newComment to the log.
void LogComment();
// The save of a comment as the wall does it: under the wall lock, reads the
// wall again, SaveWall, LogComment.
void SaveComment();
void ExportWall();
// Chooses the spaces before (P) and after (Q) a line of length n and its
// ANSI colour (C), and shows the caller one progress dot.
void PlaceExportLine(uint8_t length, uint8_t& before, uint8_t& after, uint8_t& colour);
