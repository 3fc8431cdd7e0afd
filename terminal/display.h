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

// How a display ended, beside the stop key that ended it (any other value).
constexpr uint8_t kDisplayShown = 0;         // shown to the end (or a nested display ended)
constexpr uint8_t kDisplayNoFile = 1;        // no file could be opened
constexpr uint8_t kDisplayMoreStopped = 2;   // the more-prompt was answered with its stop key
// Shows a display file; the result tells how it ended.
uint8_t ShowTextFile(const Str& name, const Str& keys, uint8_t pause);
// The keys that stop running output, once what was sent has gone out.
void SetStopKeys(const Str& keys);
// True when a stop key was typed (it is left for TakeStopKey).
bool StopRequested();
// Waits for the stop key and takes it, throwing away unsent output.
uint8_t TakeStopKey();
