// The status line on the sysop's screen: the two bottom rows, written
// straight into the screen buffer, never seen by the caller.
#pragma once

#include <cstdint>

// Shows status page n (1..10); n + 10 redraws the page even when it is the
// one already shown. The page number of the page already shown does nothing.
void ShowStatusPage(uint8_t n);

// The caller's age in years from the birth date of the exit information.
uint8_t CallerAge();
