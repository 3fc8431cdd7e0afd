// Keys: the local keyboard and the caller merged into one stream, sysop hot
// keys, status-page keys, the caller's translated sequences, supervised
// delays and the inactivity rule.
#pragma once

#include <cstdint>

#include "text/counted_string.h"

// What the key stream keeps between keys beside the key buffers of `door`.
struct InputState {
    // The last key taken from remoteKeyBuffer was the 0 of a pair: its
    // second byte must come next, before any local key.
    bool remotePairPending = false;
    // Set by GetKey: the key just returned is the scan code of a Del that
    // the caller sent as DEL.
    bool delFromDelByte = false;
};
extern InputState input;

bool PollInput();
uint8_t GetKey();
void FlushInput();
uint8_t GetKeyFrom(const Str& allowed);
void DoorDelay(uint16_t ms);
// The sleep between polls of a loop that waits for keys (GetKey, DoorDelay,
// a display waiting for its stop key): until an event, the next thing the
// supervision or the inactivity rule must do, or tick `notAfter`.
void WaitForNextDue(uint32_t notAfter = UINT32_MAX);
bool DefaultInactivityHandler(int minutes);
// True when the key GetKey returned last was the scan code of a Del that the
// caller sent as DEL (127) from a terminal not known to be xterm-class: the
// line editor lets it erase the character before the cursor where there is
// nothing under it.
bool LastKeyWasDelByte();
