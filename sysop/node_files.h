// Node status and paging files, the board's limits, the activity log, and
// the date and flag formatters shared by the control codes and the status
// line.
#pragma once

#include <cstdint>

#include "text/counted_string.h"

void WriteUserDoes(const Str& text);
void RemoveUserDoes();
// One line in the board's activity log, through the installed log writer.
void AppendActivityLog(const Str& text);
// The RemoteAccess log writer (the default one).
void WriteRemoteAccessLogLine(const Str& text);
// A line in RemoteAccess's format, to the log file at `path`.
void AppendRemoteAccessLogLine(const Str& path, const Str& text);
uint8_t ReadPageStatus();
void WritePageStatus(uint8_t mode);
bool PagingAllowed();
void ApplyLimits(uint16_t security);
Str FlagText(uint8_t flags);
Str FormatDate(const Str& date, uint8_t format);
