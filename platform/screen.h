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
void ScreenWriteChar(uint8_t c);     // CR, LF, BS and BEL as controls, the rest as glyphs
bool ScreenCursorsMayDiffer();       // a terminal of today may stand elsewhere
void ScreenCursorsAgree();           // an absolute position was sent
void ScreenCursorsApart();           // where the caller's cursor stands is not known
void ScreenCallerWrapKnown(bool known);  // the caller's cursor follows this one past column 80
bool ScreenColumn80Written();        // a character was written in column 80 since the mark was taken
bool ScreenTakeColumn80();           // ... and the mark taken
int ScreenCallerRow();               // the caller's cursor row on its 25 rows, as followed
void ScreenSetCallerRow(int row);    // ... where the output path sent it
bool ScreenCallerScrolled();         // a line end scrolled the caller's screen since the mark was taken
bool ScreenTakeCallerScroll();       // ... and the mark taken
void ScreenWrite(const uint8_t* chars, size_t count);
void ScreenWriteGlyphs(const uint8_t* chars, size_t count);  // glyphs only, a row at a time
void ScreenReset();                  // window, cursor and attribute as at start-up

// The speaker: silent on this host.
void SpeakerOff();
void Beep();
