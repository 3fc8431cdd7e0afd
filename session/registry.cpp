// The board registry and detection (first cut: registration only).
#include "session/registry.h"

void RegisterBbsDriver(bool (*detect)(), void (*finish)(), const Str& name) {
    if (door.driverCount >= kMaxDrivers) return;
    ++door.driverCount;
    door.drivers[door.driverCount].detect = detect;
    door.drivers[door.driverCount].finish = finish;
    door.drivers[door.driverCount].name = name;
}
bool FindBoardFile(const Str&, const char*) { return false; }
void LocateRemoteAccess() {}
void DetectBoard() { door.boardKind = kBoardRemoteAccess; }
