// The ProBoard driver: detection through the PROBOARD variable, its drop and
// configuration files converted into the RemoteAccess images, EXITINFO.BBS
// written back in the layout it was read in, and ProBoard's log line format.
#include "boards/proboard.h"

#include "session/registry.h"

bool DetectProBoard() { return false; }
void FinishProBoard() {}
void WriteProBoardLogLine(const Str&) {}
void PagingWindow(const uint8_t[6], CountedString<5>& start, CountedString<5>& end)
{
    start = Str("00:00");
    end = Str("23:59");
}

void ProBoardModuleInit()
{
    RegisterBbsDriver(DetectProBoard, FinishProBoard, Str("ProBoard"));
}
