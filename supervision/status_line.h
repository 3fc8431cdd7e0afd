// The status line on the sysop's screen: the two bottom rows, written
// straight into the screen buffer, never seen by the caller.
#pragma once

#include <cstdint>

#include "text/counted_string.h"

// The status line's place on the screen: the two bottom rows (0-based 23
// and 24 for the screen buffer's WriteAt), which the sysop's prompts use
// too; while a page is shown the door has rows 1 to 23.
constexpr uint8_t kStatusRow1 = 23;
constexpr uint8_t kStatusRow2 = 24;
constexpr uint8_t kDoorRowsWithStatus = 23;
// Page 10 is the status line switched off: the door has all 25 rows.
constexpr uint8_t kStatusPageOff = 10;
// Asked for as page + this, the page is drawn even when it is the one shown.
constexpr uint8_t kStatusPageRedraw = 10;

// Whether one of the pages 1 to 9 takes the two bottom rows.
bool StatusLineShown();
// Shows status page n (1..10); n + 10 draws it even when it is the one shown.
void ShowStatusPage(uint8_t n);
// Draws the page recorded in the exit information again.
void RedrawStatusPage();
// The live fields, drawn over the page shown where its texts put them:
// page 1's minutes left and chat request (`shown` false blanks it), page
// 4's clock.
void DrawMinutesLeft(int32_t minutes);
void DrawChatRequest(bool shown);
void DrawClock();
// The status line's colours: statusBackground x 16 + statusForeground.
uint8_t StatusAttribute();
// The chat request's colours: the window colours, blinking.
uint8_t ChatRequestAttribute();

// The caller's age in years from the birth date of the exit information.
uint8_t CallerAge();
