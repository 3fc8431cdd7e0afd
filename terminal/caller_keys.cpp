// The caller's key decoder: the byte rules of the caller's line as a push
// machine. The caller's control keys become key pairs; the cursor and
// function keys of the terminals of old and of today (ESC [ ..., ESC O x,
// the Linux console's ESC [ [ x) become the PC's key pairs; a complete
// sequence the door has no key for is swallowed whole, never typed.
#include "terminal/caller_keys.h"

#include "platform/scan_codes.h"

namespace {

// A lone ESC is a key of its own once this long has passed without a byte
// after it (the time a terminal takes to send the rest of a sequence).
constexpr int64_t kEscapePatienceMicros = 100000;
// A caller that sends ESC "[" and then nothing would otherwise hold its keys
// back until carrier or time runs out; a terminal sends the rest of its
// sequence at once, so a few seconds is ample.
constexpr int64_t kSequencePatienceMicros = 3 * 1000000;
// The longest control sequence swallowed. A terminal's keys and reports are
// a few bytes; what follows a longer one is taken as keys again, so that a
// flood of parameter bytes cannot hold the keyboard.
constexpr int kLongestSequence = 256;

void AppendPair(Str& keys, uint8_t first, uint8_t second) {
    keys += first;
    keys += second;
}
void AppendKey(Str& keys, uint8_t scan) { AppendPair(keys, 0, scan); }

// The key of ESC O x (a VT100 cursor key in application mode, F1 to F4,
// Home and End); 0 for anything else.
uint8_t ScanOfSs3(uint8_t x) {
    switch (x) {
        case 'A': return kScanUp;
        case 'B': return kScanDown;
        case 'C': return kScanRight;
        case 'D': return kScanLeft;
        case 'H': return kScanHome;
        case 'F': return kScanEnd;
        case 'P': return kScanF1;
        case 'Q': return kScanF1 + 1;
        case 'R': return kScanF1 + 2;
        case 'S': return kScanF1 + 3;
        default: return 0;
    }
}

// The key of ESC [ params final; 0 for a sequence that means nothing to the
// door. `first` and `second` are the first two numbers (0 when absent); the
// second is xterm's modifier (5: Ctrl).
uint8_t ScanOfControlSequence(uint8_t final, int first, int second) {
    switch (final) {
        case 'A': return kScanUp;
        case 'B': return kScanDown;
        case 'C': return second == 5 ? kScanCtrlRight : kScanRight;
        case 'D': return second == 5 ? kScanCtrlLeft : kScanLeft;
        case 'H': return kScanHome;
        case 'F':
        case 'K': return kScanEnd;
        case 'Z': return kScanShiftTab;
        case '~':
            switch (first) {
                case 1: case 7: return kScanHome;
                case 2: return kScanIns;
                case 3: return kScanDel;
                case 4: case 8: return kScanEnd;
                case 5: return kScanPgUp;
                case 6: return kScanPgDn;
                default: break;
            }
            // F1 to F5 are 11 to 15, F6 to F10 17 to 21.
            if (first >= 11 && first <= 15) return static_cast<uint8_t>(kScanF1 + first - 11);
            if (first >= 17 && first <= 21) return static_cast<uint8_t>(kScanF1 + 5 + first - 17);
            return 0;
        default: return 0;
    }
}

// A byte between keys: ESC and NUL open a state, the caller's control keys
// become key pairs, every other byte is its own key.
void PushGround(CallerKeyDecoder& d, uint8_t b, bool delIsBackspace, Str& keys) {
    switch (b) {
        case 0: d.state = CallerKeyState::Nul; break;
        case 27: d.state = CallerKeyState::Escape; break;
        case 1: AppendKey(keys, kScanCtrlLeft); break;    // Ctrl-A
        case 3: AppendKey(keys, kScanPgDn); break;        // Ctrl-C
        case 6: AppendKey(keys, kScanCtrlRight); break;   // Ctrl-F
        case 7: AppendKey(keys, kScanDel); break;         // Ctrl-G
        case 18: AppendKey(keys, kScanPgUp); break;       // Ctrl-R
        case 22: AppendKey(keys, kScanIns); break;        // Ctrl-V
        case 127:
            // Backspace on an xterm-class terminal; otherwise Del, which
            // the line editor lets erase backwards where nothing is under
            // the cursor (the Backspace of a terminal not known).
            if (delIsBackspace)
                keys += static_cast<uint8_t>(8);
            else
                AppendKey(keys, kScanDelFromDelByte);
            break;
        default: keys += b; break;
    }
}

// A byte inside ESC [ (or ESC [ [). A sequence broken off by a byte that
// belongs to no sequence is dropped, and that byte is a key of its own (an
// ESC then stands alone, so that a flood cannot nest).
void PushControlSequence(CallerKeyDecoder& d, uint8_t b, bool delIsBackspace, Str& keys) {
    ++d.count;
    if (b == '[' && d.count == 1 && d.state == CallerKeyState::Csi) {
        // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E: the
        // second "[" opens the sequence, the letter after it ends it.
        d.state = CallerKeyState::LinuxKey;
        return;
    }
    if (b >= 0x40 && b <= 0x7E) {
        uint8_t scan = 0;
        if (d.state == CallerKeyState::LinuxKey)
            scan = d.count == 2 && b >= 'A' && b <= 'E' ? static_cast<uint8_t>(kScanF1 + b - 'A') : 0;
        else if (d.plain)
            scan = ScanOfControlSequence(b, d.numbers[0], d.numbers[1]);
        if (scan != 0) AppendKey(keys, scan);
        d.state = CallerKeyState::Ground;
        return;
    }
    if (b >= '0' && b <= '9') {
        if (d.field < 2 && d.numbers[d.field] < 1000) d.numbers[d.field] = d.numbers[d.field] * 10 + (b - '0');
    } else if (b == ';') {
        ++d.field;
    } else if (b >= 0x20 && b <= 0x3F) {
        d.plain = false;  // a private marker (< = > ?) or an intermediate byte
    } else {
        d.state = CallerKeyState::Ground;
        if (b == 27)
            keys += b;
        else
            PushGround(d, b, delIsBackspace, keys);
        return;
    }
    if (d.count >= kLongestSequence) d.state = CallerKeyState::Ground;
}

}  // namespace

void PushCallerByte(CallerKeyDecoder& d, uint8_t b, bool delIsBackspace, Str& keys) {
    switch (d.state) {
        case CallerKeyState::Ground:
            PushGround(d, b, delIsBackspace, keys);
            return;
        case CallerKeyState::Nul:
            // Whatever follows a NUL is the second byte of its pair.
            AppendPair(keys, 0, b);
            d.state = CallerKeyState::Ground;
            return;
        case CallerKeyState::Escape:
            if (b == '[') {
                d = CallerKeyDecoder{};
                d.state = CallerKeyState::Csi;
            } else if (b == 'O') {
                d.state = CallerKeyState::Ss3;
            } else {
                // ESC and a byte of no sequence: both keys, as they came.
                AppendPair(keys, 27, b);
                d.state = CallerKeyState::Ground;
            }
            return;
        case CallerKeyState::Ss3: {
            uint8_t scan = ScanOfSs3(b);
            if (scan != 0) AppendKey(keys, scan);
            d.state = CallerKeyState::Ground;
            return;
        }
        case CallerKeyState::Csi:
        case CallerKeyState::LinuxKey:
            PushControlSequence(d, b, delIsBackspace, keys);
            return;
    }
}

// ESC alone, ESC "[" and ESC "O" followed by silence are those keys, as
// ever; a NUL alone and a sequence broken off after its first bytes leave
// nothing.
void ExpireCallerKey(CallerKeyDecoder& d, Str& keys) {
    switch (d.state) {
        case CallerKeyState::Escape: keys += static_cast<uint8_t>(27); break;
        case CallerKeyState::Csi:
            if (d.count == 0) AppendPair(keys, 27, '[');
            break;
        case CallerKeyState::Ss3: AppendPair(keys, 27, 'O'); break;
        case CallerKeyState::Ground:
        case CallerKeyState::Nul:
        case CallerKeyState::LinuxKey: break;
    }
    d.state = CallerKeyState::Ground;
}

int64_t CallerKeyPatienceMicros(CallerKeyState state) {
    switch (state) {
        case CallerKeyState::Escape: return kEscapePatienceMicros;
        case CallerKeyState::Csi:
        case CallerKeyState::LinuxKey:
        case CallerKeyState::Ss3: return kSequencePatienceMicros;
        case CallerKeyState::Ground:
        case CallerKeyState::Nul: break;
    }
    return 0;
}
