// The line editor: one line of text typed or edited inside a fixed-width
// field on the current screen line, echoed to the caller and the local
// screen alike, with keys from the supervised key stream.
#pragma once

#include <cstdint>

#include "text/char_set.h"
#include "text/counted_string.h"

// Editor result codes beyond the typed characters themselves.
enum EditCode : uint8_t {
    kEditExtendedKey = 0,   // an extended key with no meaning to the editor
    kEditUp = 1,
    kEditDown = 2,
    kEditShiftTab = 3,
    kEditLeftAtStart = 4,
    kEditRightAtEnd = 5,
    kEditFieldFull = 6,
};

// Edits a line of text in a field at the cursor; returns the key that ended it.
uint8_t EditLine(Str& text, uint8_t maxLength, CharSet allowed, const CharSet& exitKeys, uint8_t fillChar);
