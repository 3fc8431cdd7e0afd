// The line editor (EditLine).
#include "terminal/line_editor.h"

#include "terminal/input.h"

uint8_t EditLine(Str& text, uint8_t maxLength, CharSet allowed, const CharSet& exitKeys, uint8_t fillChar) {
    text.Truncate(maxLength);
    for (;;) {
        uint8_t c = GetKey();
        if (exitKeys.Has(c)) return c;
    }
}
