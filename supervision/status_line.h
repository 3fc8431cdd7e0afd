// The status line on the sysop's screen: the two bottom rows, written
// straight into the screen buffer, never seen by the caller.
#pragma once

#include <cstdint>

// Shows status page n (1..10); n + 10 draws it even when it is the one shown.
void ShowStatusPage(uint8_t n);
// Draws the page recorded in the exit information again.
void RedrawStatusPage();
// The status line's colours: statusBackground x 16 + statusForeground.
uint8_t StatusAttribute();
// The chat request's colours: the window colours, blinking.
uint8_t ChatRequestAttribute();

// The caller's age in years from the birth date of the exit information.
uint8_t CallerAge();
