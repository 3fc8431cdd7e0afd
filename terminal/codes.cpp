// Embedded control codes.
#include "terminal/codes.h"

bool backquoteCodesOn = true;
bool textCodesOn = true;
Str defaultStopKeys = "sS";

CountedString<10> pendingCode;
CountedString<81> pendingFileName;
CountedString<81> pendingCommand;
CountedString<3> pendingColour;
CountedString<4> pendingTextNumber;
bool systemInfoNext = false;
bool userInfoNext = false;

Str InterpretCode(uint8_t ch) { return Str::Char(ch); }

void CentreLine(const Str&) {}

void ResetCodes() {
    pendingCode.Clear();
    pendingFileName.Clear();
    pendingCommand.Clear();
    pendingColour.Clear();
    pendingTextNumber.Clear();
    systemInfoNext = false;
    userInfoNext = false;
}
