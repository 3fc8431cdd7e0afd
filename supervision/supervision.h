// Time and carrier supervision: the BIOS tick clock, minute charging with
// warnings, the end of the door when the time is gone or carrier is lost,
// and the live fields of the status line. Every key poll runs it.
#pragma once

#include <cstdint>

// The live fields of the status line as last drawn, so that they are
// written again only when they change.
struct SupervisionState {
    uint16_t shownTimeLeft = 0;    // timeLeft last drawn on status page 1
    bool shownWantsChat = false;   // wantsChat last drawn on status page 1
    uint32_t clockShownAt = 0;     // BIOS tick at which page 4's clock was last drawn
};
extern SupervisionState supervision;

void AdvanceClocks();
void SupervisionTick();
// The BIOS tick at which SupervisionTick next has work that no event brings
// (the next whole minute charged, page 4's clock drawn again); an idle door
// need not poll before then. Carrier loss and keys wake the wait themselves.
uint32_t SupervisionDueTick();
// Gives the caller n more minutes (n > 0) or takes n away (n < 0), one at a
// time, with a supervision step after each.
void AdjustTime(int minutes);
void DefaultTimeWarning(int minutesLeft);
