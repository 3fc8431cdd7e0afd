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

// The ticks since the last reading added to the idle and minute counts.
void AdvanceClocks();
// One supervision step: clocks, carrier, the minutes charged, the live fields.
void SupervisionTick();
// The BIOS tick at which SupervisionTick next has work no event brings.
uint32_t SupervisionDueTick();
// Gives the caller minutes (n > 0) or takes them away (n < 0), one at a time.
void AdjustTime(int minutes);
// The default onTimeLeft hook: the warnings and the limit message.
void DefaultTimeWarning(int minutesLeft);
