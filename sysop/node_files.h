// Node status and paging files, the board's limits, the activity log, and
// the date and flag formatters shared by the control codes and the status
// line.
#pragma once

#include <cstdint>

#include "text/counted_string.h"

void WriteUserDoes(const Str& text);    // this node's UserDoes file, on a multi-line board
void RemoveUserDoes();
// One line in the board's activity log, through the installed log writer;
// false when the writer could not write it.
bool AppendActivityLog(const Str& text);
// Called by a log writer that could not write its line.
void NoteActivityLogLineLost();
// The RemoteAccess log writer (the default one).
void WriteRemoteAccessLogLine(const Str& text);
// A line in RemoteAccess's format, to the log file at `path`.
void AppendRemoteAccessLogLine(const Str& path, const Str& text);
uint8_t ReadPageStatus();               // PageStat.RA: 1 paging hours, 2 off, 3 on
void WritePageStatus(uint8_t mode);
bool PagingAllowed();                   // may the caller page the sysop now?
void ApplyLimits(uint16_t security);    // a new security level, with its limits
Str FlagText(uint8_t flags);            // "X" for each flag set, "-" for each clear
Str FormatDate(const Str& date, uint8_t format);   // MM-DD-YY in one of the date formats
