// Node status and paging files (first cut).
#include "sysop/node_files.h"

void WriteUserDoes(const Str&) {}
void RemoveUserDoes() {}
void AppendActivityLog(const Str& text) { WriteRemoteAccessLogLine(text); }
void WriteRemoteAccessLogLine(const Str&) {}
uint8_t ReadPageStatus() { return 1; }
void WritePageStatus(uint8_t) {}
bool PagingAllowed() { return false; }
void ApplyLimits(uint16_t) {}
Str FlagText(uint8_t) { return Str("--------"); }
Str FormatDate(const Str&, uint8_t) { return Str("Invalid  "); }
