// The sysop's console (minimal form: headless, keys only by injection).
#include "platform/console.h"

#include "platform/clock.h"

namespace {
uint8_t keyQueue[256];
int keyHead = 0, keyCount = 0;
}  // namespace

void ConsoleOpen() {}
void ConsoleClose() {}
void ConsoleRelease() {}
bool ConsoleIsStdin() { return false; }
bool ConsoleActive() { return false; }
void ConsoleRefresh(bool) {}
bool ConsoleKeyAvailable() { return keyCount > 0; }
uint8_t ConsoleReadKey() {
    while (keyCount == 0) WaitForEvents(1000000);
    uint8_t k = keyQueue[keyHead];
    keyHead = (keyHead + 1) % 256;
    --keyCount;
    return k;
}
bool ConsoleShiftHeld() { return false; }
void ConsoleSuspend() {}
void ConsoleResume() {}
void ConsoleInjectKeys(const uint8_t* keys, int count) {
    for (int i = 0; i < count && keyCount < 256; ++i) {
        keyQueue[(keyHead + keyCount) % 256] = keys[i];
        ++keyCount;
    }
}
