// Text and number helpers shared by every module: decimal and hexadecimal
// conversion, padding, trimming, code page 437 upper case, directory names,
// the date and time texts of the logs and the status line, and direct writes
// into the local screen buffer. All texts are counted strings of CP437 bytes.
#pragma once

#include <cstdint>

#include "text/counted_string.h"

// Blanks for every trimming operation: the zero byte, TAB, space and 255.
bool IsBlank(uint8_t c);

Str LongToStr(int32_t value);               // no sign, no leading zeros; <= 0 gives "0"
Str CharString(uint8_t c, uint8_t count);
Str PadLeft(const Str& s, uint8_t width, uint8_t fill);
Str PadLeftSpaces(const Str& s, uint8_t width);
Str PadRight(const Str& s, uint8_t width, uint8_t fill);
Str PadRightSpaces(const Str& s, uint8_t width);
Str TrimLeft(const Str& s);
Str TrimRight(const Str& s);
Str Trim(const Str& s);
uint8_t LastChar(const Str& s);             // 0 for an empty text
// The directory trimmed and ended with the host separator.
Str AddBackslash(const Str& dir);
uint8_t UpCase437(uint8_t c);
Str UpperCase(const Str& s);
int32_t StrToLong(const Str& s);            // trimmed decimal, optional sign; invalid gives 0
// Like StrToLong, but tells whether the text was a valid number.
bool ParseLong(const Str& s, int32_t& value);
Str HexByte(uint8_t b);
uint8_t HexToByte(const Str& s);
Str ZeroTermToString(const uint8_t* chars, size_t maxBytes);
Str DateText();                             // MM-DD-YY, today
Str TimeText(bool withSeconds, bool withHundredths);

// Writes into the screen buffer at a 0-based column and row, in localAttr.
void WriteAt(uint8_t column, uint8_t row, const Str& text);

// Module initialisation: the screen buffer pointer and multitasker state.
void DetectDesqview();
// Gives up the processor until input arrives or the next timer tick is due.
void ReleaseTimeSlice();
