// The wall as the caller sees it: the picture, the 19 comments in random
// bright colours and columns, the question, the comment field and the save.
#pragma once

#include <cstdint>

extern bool wallDone;

// Shows the wall once and handles one answer; sets wallDone when the caller
// leaves.
void WallStep();
void ShowBanner();
// Chooses the colour and column of a line of the given length and sets the
// colour.
void PlaceWallLine(uint8_t lineLength);
void EnterComment();
void AskSave();

extern int pictureNumber;
extern int lineColumn;
extern int lineColour;
