// The ProBoard driver: detection through PROBOARD, its drop and
// configuration files converted into the RemoteAccess images, EXITINFO.BBS
// written back in the layout it was read in, and ProBoard's log format.
#pragma once

#include "text/counted_string.h"

void ProBoardModuleInit();   // registers the driver (module initialisation)
bool DetectProBoard();
void FinishProBoard();
void WriteProBoardLogLine(const Str& text);
void PagingWindow(const uint8_t bitmap[6], CountedString<5>& start, CountedString<5>& end);
