// Display files: a menu, a picture or a bulletin shown to the caller and the
// sysop at once, in the variant that suits the caller's terminal, with stop
// keys and, on request, the more-prompt after each screenful.
#pragma once

#include <cstdint>

#include "text/counted_string.h"

struct DisplayState {
    // A ShowTextFile call is running; a display started while it is set is
    // a nested one, which leaves the stop keys and the final wait to the
    // outer call.
    bool displayActive = false;
    uint8_t displayPause = 0;         // the pause argument of the latest ShowTextFile (nested displays take it)
    uint8_t defaultDisplayPause = 1;  // toolkit setting: the pause of a Ctrl-K ! file outside any display
};
extern DisplayState display;

// 0: shown to the end (or a nested display ended); 1: no file could be
// opened; 2: the caller answered the more-prompt with its stop key; any other
// value: the stop key that ended the display.
uint8_t ShowTextFile(const Str& name, const Str& keys, uint8_t pause);
void SetStopKeys(const Str& keys);
bool StopRequested();
uint8_t TakeStopKey();
