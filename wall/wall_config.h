// The wall's settings, read once from muralis.cfg next to the program
// before the door session opens.
#pragma once

#include "text/counted_string.h"

struct WallConfig {
    CountedString<255> bbsName;            // BBSNAME
    CountedString<255> ansiFilePath;       // ANSIFILEPATH
    CountedString<255> asciiFilePath;      // ASCIIFILEPATH
    CountedString<255> htmlFilePath;       // HTMLFILEPATH: the wall's web page; empty: none
    CountedString<255> askForInputString;  // ASKFORINPUTSTRING
    CountedString<79> enterString;         // ENTERSTRING
    CountedString<1> yesString;            // YESSTRING
    CountedString<1> noString;             // NOSTRING
    CountedString<79> saveString;          // SAVESTRING
    CountedString<255> boardNumbers;       // BOARDNUMBERS
    CountedString<1> numbers;              // NUMBERS
};

// Fills wall.config from muralis.cfg; a file it cannot use ends the program.
void ReadWallConfig();
