// Keys: the local keyboard and the caller merged into one stream, sysop hot
// keys, status-page keys, the caller's translated sequences, supervised
// delays and the inactivity rule.
#pragma once

#include <cstdint>

#include "terminal/caller_keys.h"
#include "text/counted_string.h"

// What the key stream keeps between keys beside the key buffers of `door`.
struct InputState {
    // The last key taken from remoteKeyBuffer was the 0 of a pair: its
    // second byte must come next, before any local key.
    bool remotePairPending = false;
    // Set by GetKey: the key just returned is the scan code of a Del that
    // the caller sent as DEL.
    bool delFromDelByte = false;
    // The caller's bytes on their way to keys, and while a sequence is open
    // the monotonic time (microseconds) at which the caller's silence ends
    // it: every wait for keys wakes by then.
    CallerKeyDecoder callerKeys;
    int64_t callerKeysDue = 0;
};
extern InputState input;

bool PollInput();                  // one look at both sources; true when a key is waiting
uint8_t GetKey();                  // waits for the next key
void FlushInput();                 // throws away every key waiting now
uint8_t GetKeyFrom(const Str& allowed);  // waits for one of the keys in `allowed`
void DoorDelay(uint16_t ms);       // a supervised wait, in whole timer ticks
// The idle wait: the sleep between polls of a loop that waits for keys,
// until whatever is due next (the caller's open key sequence included).
// It is one of the door's few supervised wait points (a display's drain and
// the EMSI chat handshake wait with it too). The others: the wait for room
// on the caller's line (WaitForRoom in platform/hostport_queue.cpp, which
// sleeps as long as this one would and runs SuperviseWhileWaitingForRoom
// every round); the poll after every transfer of the door's output device
// (DoorDeviceTransfer, which does not sleep); and the wall's save lock
// (WallLock::Take in wall/wall_store.cpp), whose kernel waits for the other
// nodes last a supervision step each. The key decoder and PollInput never
// wait.
void WaitForNextDue(uint32_t notAfter = UINT32_MAX);
int64_t MicrosUntilNextDue(uint32_t notAfter = UINT32_MAX);  // how long such a wait sleeps
bool DefaultInactivityHandler(int minutes);  // the default onIdle hook
// The key GetKey returned last was a Del that the caller sent as DEL (127).
bool LastKeyWasDelByte();
