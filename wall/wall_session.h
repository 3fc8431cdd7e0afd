// The wall as the caller sees it: the picture, the 19 comments in random
// bright colours and columns, the question, the comment field and the save;
// and the wall's state, which all of wall/ shares.
#pragma once

#include <cstdint>

#include "text/counted_string.h"
#include "wall/wall_config.h"
#include "wall/wall_store.h"

struct WallState {
    WallConfig config;                            // the settings, read from muralis.cfg before the session opens
    WallStore store;                              // the wall as last loaded from muralis.txt
    CountedString<kWallLineLength> newComment;    // the comment being entered; the save writes it
    CountedString<35> callerName;                 // the caller's name from the exit information; the log gives it
    bool wallDone = false;                        // the caller chose to leave: the program entry stops calling WallStep
    int pictureNumber = 1;                        // the background picture of this showing
    int lineColumn = 4;                           // the column chosen for the line being placed
    int lineColour = 9;                           // its foreground colour
    uint16_t missingPicturesLogged = 0;           // bit n: picture n was found missing and logged this call
};
extern WallState wall;

// Shows the wall once and handles one answer.
void WallStep();
// The program's name and version on row 23.
void ShowBanner();
// Chooses the colour and column of a line of the given length.
void PlaceWallLine(uint8_t lineLength);
// The comment field; fills newComment.
void EnterComment();
// Asks whether to save the new comment, and saves it.
void AskSave();

// The toolkit and the wall put back as the program starts (for tests).
void ResetWall();
