// Time and carrier supervision: the BIOS tick clock, minute charging with
// warnings, the end of the door when the time is gone or carrier is lost,
// and the live fields of the status line. Every key poll runs it.
#pragma once

#include <cstdint>

void AdvanceClocks();
void SupervisionTick();
// Gives the caller n more minutes (n > 0) or takes n away (n < 0), one at a
// time, with a supervision step after each.
void AdjustTime(int minutes);
void DefaultTimeWarning(int minutesLeft);
