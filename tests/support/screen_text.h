// Reading the local screen buffer in tests.
#pragma once

#include <cstdint>
#include <string>

// Row 1..25 as its 80 characters, trailing blanks removed.
std::string ScreenRow(int row);
uint8_t ScreenAttrAt(int column, int row);
// Every row joined with "\n" (trailing blanks and empty end rows removed).
std::string ScreenText();
