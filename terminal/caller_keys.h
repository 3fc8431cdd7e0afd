// The caller's key decoder: a push machine that turns the bytes of the
// caller's line into the door's keys (the PC keyboard's codes, 0 and a scan
// code for a key without a character). Bytes go in one at a time, keys come
// out; it never reads the line and never waits. What a silence means in the
// middle of a sequence is the driver's to decide (CallerKeyPatienceMicros
// says how long each state waits, ExpireCallerKey what the silence leaves).
#pragma once

#include <cstdint>

#include "text/counted_string.h"

// Stands for Del in the keys when the caller sent it as DEL (127): the key
// stream hands it out as Del and notes where it came from.
inline constexpr uint8_t kScanDelFromDelByte = 0xD3;

// Where the decoder stands between two bytes.
enum class CallerKeyState : uint8_t {
    Ground,    // between keys
    Nul,       // after a NUL: the scan code of a key pair comes next
    Escape,    // after ESC
    Csi,       // inside ESC [ (parameters, intermediates, up to the final byte)
    LinuxKey,  // after ESC [ [: the letter of a Linux console function key
    Ss3,       // after ESC O: one byte names the key
};

struct CallerKeyDecoder {
    CallerKeyState state = CallerKeyState::Ground;
    // Inside ESC [: the first two numbers (0 when absent; the second is
    // xterm's modifier), which of them the digits go to, the bytes taken
    // after the "[", and whether all were digits and ';' (no private marker,
    // no intermediate byte).
    int numbers[2] = {0, 0};
    int field = 0;
    int count = 0;
    bool plain = true;
};

// Takes one byte from the caller and appends the keys it completes to
// `keys` (none while a sequence is still open). `delIsBackspace`: the
// caller's terminal sends DEL for its Backspace key.
void PushCallerByte(CallerKeyDecoder& decoder, uint8_t b, bool delIsBackspace, Str& keys);
// The caller has sent nothing more for the state's patience: appends what
// the bytes taken so far stand for alone and returns to Ground.
void ExpireCallerKey(CallerKeyDecoder& decoder, Str& keys);
// How long the decoder's state waits for the next byte before it expires
// (0: only as long as the bytes already on the line last).
int64_t CallerKeyPatienceMicros(CallerKeyState state);
