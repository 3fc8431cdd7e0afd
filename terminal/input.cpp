// Keys: the local keyboard and the caller merged into one stream.
#include "terminal/input.h"

#include "platform/clock.h"
#include "platform/console.h"

bool PollInput() { return ConsoleKeyAvailable(); }
uint8_t GetKey() { return ConsoleReadKey(); }
void FlushInput() {
    while (PollInput()) GetKey();
}
uint8_t GetKeyFrom(const Str& allowed) {
    for (;;) {
        uint8_t c = GetKey();
        if (c == 0) GetKey();
        for (uint8_t a : allowed)
            if (a == c) return c;
    }
}
void DoorDelay(uint16_t ms) { PlainDelay(ms); }
bool DefaultInactivityHandler(int minutes) { return false; }
