// The local text screen: an 80 x 25 buffer of character and attribute cells
// (the PC's text memory), and LocalScreen, the window, cursor and character
// writing that the door's local output goes through. The console draws the
// buffer on the sysop's terminal; headless runs keep only the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

extern uint8_t screenBuffer[kScreenColumns * kScreenRows * 2];
// Set whenever the buffer changes; the console clears it when it redraws.
extern bool screenDirty;

// The attribute of the next local output (bits 0-2 foreground, 3 bright,
// 4-6 background, 7 blink).
extern uint8_t localAttr;

// LocalScreen. Coordinates are 1-based; the cursor counts inside the window.
void ScreenWindow(int left, int top, int right, int bottom);  // invalid rectangle: ignored
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();
int CursorX();
int CursorY();
void ScreenGotoXY(int x, int y);     // outside the window: ignored
void ScreenClear();                  // the window, cursor to its top left
void ScreenClearToEol();
void ScreenInsertLine();
void ScreenDeleteLine();
// Printable characters in localAttr; CR, LF, BS and BEL act as on a
// terminal; wraps at the right edge and scrolls at the bottom of the window.
void ScreenWriteChar(uint8_t c);
// Whether a terminal of today may stand elsewhere than this screen's cursor.
// This screen wraps as soon as column 80 is written; such a terminal stays in
// column 80 until its next character. That character makes both agree again;
// a line end or backspace before it leaves them a row apart, until the door
// sends an absolute position (ScreenCursorsAgree) or clears the screen.
bool ScreenCursorsMayDiffer();
void ScreenCursorsAgree();
void ScreenWrite(const uint8_t* chars, size_t count);
// Glyphs only (none of CR, LF, BS, BEL): the same as ScreenWriteChar for
// each, a row's worth at a time.
void ScreenWriteGlyphs(const uint8_t* chars, size_t count);
// Resets window, cursor and attribute to the start-up state.
void ScreenReset();

// The speaker: silent on this host.
void SpeakerOff();
void Beep();
