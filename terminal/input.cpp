// Keys: the one stream of keys the door reads, merged from the sysop's local
// keyboard and the caller's line. Local extended keys may start sysop hot
// keys or change the status-line page; the caller's cursor sequences and a
// few control keys become the same two-byte codes (0, scan code) as the PC
// keyboard's. Also here: the supervised delay and the inactivity rule.
//
// Everything is driven from PollInput; nothing here blocks except the waits
// between polls, which sleep in poll() until a key or line event or the next
// thing that is due (WaitForNextDue), so an idle door wakes a few times a
// minute, not every tick.
#include "terminal/input.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/hostport.h"
#include "platform/program_end.h"
#include "platform/scan_codes.h"
#include "session/devices.h"
#include "session/session.h"
#include "supervision/language.h"
#include "supervision/status_line.h"
#include "supervision/supervision.h"
#include "sysop/node_files.h"
#include "terminal/codes.h"
#include "terminal/fossil.h"
#include "text/text.h"

InputState input;

namespace {

// A source is not read at all while its key buffer holds this many bytes;
// the largest translation adds 3, so a buffer never reaches its capacity.
constexpr uint8_t kKeyBufferLimit = 250;

// Polls of the port for the byte after a caller's NUL.
constexpr int kNulFollowerPolls = 256;
// The wait for the byte after ESC: 10 rounds of 10 ms.
constexpr int kEscapeRounds = 10;
constexpr uint32_t kEscapeRoundMs = 10;
// A caller that sends ESC "[" and then nothing would otherwise freeze the
// door's keys (local ones too) until carrier or time runs out; a terminal
// sends the rest of its sequence at once, so a few seconds is ample.
constexpr int64_t kSequenceByteTimeoutMicros = 3 * 1000000;
// The longest single sleep while waiting for that byte.
constexpr int64_t kSequenceWaitRoundMicros = 55000;

void Append(Str& buffer, uint8_t a) { buffer += a; }
void Append(Str& buffer, uint8_t a, uint8_t b) {
    buffer += a;
    buffer += b;
}

// Tells the port layer whether the caller's bytes are wanted now, so that a
// full key buffer does not make every wait wake at once (and spin).
void UpdateRemoteReadWanted() { PortSetReadWanted(door.remoteKeyBuffer.size() < kKeyBufferLimit); }

void RemoveFirst(Str& buffer) { buffer.Erase(0, 1); }

// Runs the hot-key handler of slot `scan` with hot keys off and no stop keys,
// so that the handler's own output runs to the end and a hot key pressed
// meanwhile reaches the handler's key reading as an ordinary key pair.
void RunHotkey(HotkeyHandler handler) {
    door.hotkeysEnabled = false;
    Str savedStopKeys = door.stopKeys;
    door.stopKeys.Clear();
    handler();
    door.stopKeys = savedStopKeys;
    door.hotkeysEnabled = true;
}

// One extended key from the local keyboard (after its 0): hot keys, the
// status-page keys, or two bytes queued.
void TakeLocalExtendedKey(uint8_t scan) {
    bool statusKey = scan >= kScanF1 && scan <= kScanF10;
    // F1 to F7 and F10 only ever change the status page.
    bool pageOnly = (scan >= kScanF1 && scan <= kScanF7) || scan == kScanF10;
    if (!pageOnly) {
        HotkeyHandler handler = scan < kHotkeySlots ? door.hotkeys[scan] : nullptr;
        if (handler != nullptr && door.hotkeysEnabled) {
            RunHotkey(handler);
        } else if (scan != kScanF8 && scan != kScanF9) {
            Append(door.localKeyBuffer, 0, scan);
        }
    }
    // S - 48 is the page plus 10: redrawn even when it is the page shown.
    if (statusKey) ShowStatusPage(static_cast<uint8_t>(scan - 48));
}

// Reads one key from the local keyboard into localKeyBuffer.
void TakeLocalKey() {
    uint8_t c = ConsoleReadKey();
    if (c != 0) {
        Append(door.localKeyBuffer, c);
        return;
    }
    // The keyboard always delivers the scan code right behind the 0; a lone 0
    // (only an injected one can be) is dropped rather than waited on.
    if (!ConsoleKeyAvailable()) return;
    TakeLocalExtendedKey(ConsoleReadKey());
}

// The caller's byte after a NUL: polled for a short while, never waited on.
void TakeCallerNulPair() {
    for (int i = 0; i < kNulFollowerPolls; ++i) {
        if (ByteAvailable()) {
            Append(door.remoteKeyBuffer, 0, ReceiveByte());
            return;
        }
    }
}

// Waits for the byte after ESC "[" without spinning, supervised. False when
// none came (carrier gone, or the caller stopped in the middle of the
// sequence for seconds).
bool AwaitSequenceByte() {
    int64_t deadline = MonotonicNowMicros() + kSequenceByteTimeoutMicros;
    for (;;) {
        // Carrier loss and the time limit end the door from here too.
        SupervisionTick();
        uint16_t status = PortStatus();
        if (status & kStatusDataAvailable) return true;
        if (!(status & kStatusCarrier)) return false;
        int64_t left = deadline - MonotonicNowMicros();
        if (left <= 0) return false;
        WaitForEvents(left < kSequenceWaitRoundMicros ? left : kSequenceWaitRoundMicros);
    }
}

// Stands for Del in remoteKeyBuffer when the caller sent it as DEL (127);
// GetKey hands it out as Del and notes where it came from.
constexpr uint8_t kScanDelFromDelByte = 0xD3;
// The longest control sequence swallowed. A terminal's keys and reports are
// a few bytes; what follows a longer one is taken as keys again, so that a
// flood of parameter bytes cannot hold the keyboard.
constexpr int kLongestSequence = 256;

void AppendKey(uint8_t scan) { Append(door.remoteKeyBuffer, 0, scan); }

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

void TranslateCallerByte(uint8_t b);

// Reads the rest of ESC [ up to its final byte and appends the key it
// stands for. A complete sequence the door has no key for (a late cursor
// position report, a mouse or focus report, a modified key) is swallowed
// whole, never typed. ESC [ followed by nothing is the two keys, as ever; a
// sequence broken off later (by a pause or a byte that belongs to no
// sequence) is dropped, and the byte that broke it is a key of its own.
void TakeControlSequence() {
    int numbers[2] = {0, 0};
    int count = 0;          // bytes read after ESC [
    int field = 0;          // which number the digits go to
    bool plain = true;      // digits and ';' only: no private marker, no intermediate
    bool linuxConsoleKey = false;  // ESC [ [: a function key of the Linux console
    for (;;) {
        if (!AwaitSequenceByte()) {
            if (count == 0) Append(door.remoteKeyBuffer, 27, '[');
            return;
        }
        uint8_t b = ReceiveByte();
        ++count;
        if (b == '[' && count == 1) {
            // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E: the
            // second "[" opens the sequence, the letter after it ends it.
            linuxConsoleKey = true;
            continue;
        }
        if (b >= 0x40 && b <= 0x7E) {
            uint8_t scan = 0;
            if (linuxConsoleKey)
                scan = count == 2 && b >= 'A' && b <= 'E' ? static_cast<uint8_t>(kScanF1 + b - 'A') : 0;
            else if (plain)
                scan = ScanOfControlSequence(b, numbers[0], numbers[1]);
            if (scan != 0) AppendKey(scan);
            return;
        }
        if (b >= '0' && b <= '9') {
            if (field < 2 && numbers[field] < 1000) numbers[field] = numbers[field] * 10 + (b - '0');
        } else if (b == ';') {
            ++field;
        } else if (b >= 0x20 && b <= 0x3F) {
            plain = false;  // a private marker (< = > ?) or an intermediate byte
        } else {
            // Not part of any sequence: the sequence is dropped, the byte is
            // a key (ESC a key alone, so that a flood cannot nest).
            if (b == 27)
                Append(door.remoteKeyBuffer, 27);
            else
                TranslateCallerByte(b);
            return;
        }
        if (count >= kLongestSequence) return;
    }
}

// The caller's ESC: alone, ESC plus a byte, or a key of the caller's
// terminal sent as a sequence (ESC [ ..., ESC O x).
void TakeCallerEscape() {
    bool more = ByteAvailable();
    for (int i = 0; i < kEscapeRounds && !more; ++i) {
        PlainDelay(kEscapeRoundMs);
        more = ByteAvailable();
    }
    if (!more) {
        Append(door.remoteKeyBuffer, 27);
        return;
    }
    uint8_t second = ReceiveByte();
    if (second == '[') {
        TakeControlSequence();
        return;
    }
    if (second != 'O') {
        Append(door.remoteKeyBuffer, 27, second);
        return;
    }
    if (!AwaitSequenceByte()) {
        Append(door.remoteKeyBuffer, 27, 'O');
        return;
    }
    uint8_t scan = ScanOfSs3(ReceiveByte());
    if (scan != 0) AppendKey(scan);
}

// Whether the caller's telnet client named a terminal whose Backspace key
// sends DEL: xterm and its kin (the terminals of today, and telnet in any
// of them).
bool CallerBackspaceSendsDel() { return CallerTerminalTypeIsXterm(); }

// One byte from the caller other than ESC, translated into remoteKeyBuffer.
void TranslateCallerByte(uint8_t b) {
    switch (b) {
        case 0: TakeCallerNulPair(); break;
        case 1: AppendKey(kScanCtrlLeft); break;    // Ctrl-A
        case 3: AppendKey(kScanPgDn); break;        // Ctrl-C
        case 6: AppendKey(kScanCtrlRight); break;   // Ctrl-F
        case 7: AppendKey(kScanDel); break;         // Ctrl-G
        case 18: AppendKey(kScanPgUp); break;       // Ctrl-R
        case 22: AppendKey(kScanIns); break;        // Ctrl-V
        case 127:
            // Backspace on an xterm-class terminal; otherwise Del, which
            // the line editor lets erase backwards where nothing is under
            // the cursor (the Backspace of a terminal not known).
            if (CallerBackspaceSendsDel())
                Append(door.remoteKeyBuffer, 8);
            else
                AppendKey(kScanDelFromDelByte);
            break;
        default: Append(door.remoteKeyBuffer, b); break;
    }
}

// Reads one byte from the caller into remoteKeyBuffer, translated (ESC with
// what follows it).
void TakeCallerKey() {
    uint8_t b = ReceiveByte();
    if (b == 27)
        TakeCallerEscape();
    else
        TranslateCallerByte(b);
}

// The inactivity rule fires each time the idle count is this far past its
// mark.
constexpr uint16_t kIdleStep = kTicksPerMinute + 1;

// The inactivity rule: once per idle minute the onIdle hook decides; when it
// says so the caller is disconnected and the door ends. The mark moves on in
// whole steps, to where polling every tick would have put it, and the hook
// is told the idle minutes counted there: an idle door polls only when
// something is due, and a poll that comes late or early (woken for a
// minute's charge, say) must neither move the warning and the disconnection
// nor bring them forward.
void CheckInactivity() {
    uint16_t since = static_cast<uint16_t>(door.idleTicks - door.idleMark);
    if (since <= kTicksPerMinute) return;
    door.idleMark = static_cast<uint16_t>(door.idleMark + kIdleStep * (since / kIdleStep));
    if (door.onIdle == nullptr || !door.onIdle(door.idleMark / kTicksPerMinute)) return;
    AppendActivityLog("Keyboard inactivity timeout. User disconnected.");
    SetDtr(false);
    EndProgram(0);
}

// The BIOS tick at which the inactivity rule next has work: its next step,
// or for the default hook, which acts only at three and four idle minutes,
// the next step that reaches one of those (the steps before it are taken,
// late, by whatever poll comes first; the mark keeps them in place).
uint32_t InactivityDueTick() {
    if (door.onIdle == nullptr) return UINT32_MAX;
    uint32_t fire = door.idleMark + kIdleStep;  // idle count of the next step
    if (door.onIdle == DefaultInactivityHandler)
        while (fire % 65536 / kTicksPerMinute < 3) fire += kIdleStep;
    uint32_t since = static_cast<uint16_t>(door.idleTicks - door.idleMark);
    uint32_t gap = fire - door.idleMark;
    // Idle ticks are counted on the monotonic clock.
    return BiosTickWhenMonotonicReaches(door.lastElapsedTick + (gap > since ? gap - since : 0));
}

// An idle wait with nothing at all due (the caller's clock stopped, no
// inactivity rule, no clock shown) still looks round this often.
constexpr uint32_t kLongestSleepTicks = 2 * kTicksPerMinute;

// The tick by which a waiting loop must poll again: the supervision's and
// the inactivity rule's next work and `notAfter`. A time already past (the
// clocks not read since, midnight) means the next tick, so that a wait
// never spins. A hang-up seen after the poll's supervision step (by its
// look for the caller's bytes) is due at once. While the caller's key
// buffer is full the line is not watched and a hang-up would wake nothing:
// the wait looks every tick.
uint32_t NextDueTick(uint32_t notAfter) {
    uint32_t now = BiosTicks();
    if (!door.localMode) {
        if (!CarrierPresent()) return now;
        if (door.remoteKeyBuffer.size() >= kKeyBufferLimit) return now + 1;
    }
    uint32_t due = now + kLongestSleepTicks;
    if (notAfter < due) due = notAfter;
    uint32_t supervision = SupervisionDueTick();
    if (supervision < due) due = supervision;
    uint32_t idle = InactivityDueTick();
    if (idle < due) due = idle;
    return due > now ? due : now + 1;
}

}  // namespace

// Sleeps between two polls of a loop waiting for keys (GetKey, DoorDelay,
// a display waiting for its stop key): until a key or line event, a signal,
// the console's redraw, the next thing the supervision or the inactivity
// rule must do, or tick `notAfter`, whichever comes first.
void WaitForNextDue(uint32_t notAfter) { WaitUntilTick(NextDueTick(notAfter)); }

// Collects waiting keys from both sources into the key buffers (one key from
// each per call) and tells whether either buffer holds a key. Runs the
// sysop's hot keys and status-page keys, and the inactivity rule, so it may
// end the door. Before the session opens it only looks at the keyboard.
bool PollInput() {
    if (!door.sessionOpen) return ConsoleKeyAvailable();
    // What the hot keys and the supervision write here is no part of a
    // command or file name being collected from the text around the poll.
    NamingCodesAside polling;

    // Carrier, SIGTERM, time charging and the live status fields, on every
    // poll (a caller whose keys never stop leaves no wait to act in).
    SupervisionTick();

    if (ConsoleKeyAvailable() && door.localKeyBuffer.size() < kKeyBufferLimit) TakeLocalKey();

    if (!door.localMode && door.remoteKeyBuffer.size() < kKeyBufferLimit && ByteAvailable()) TakeCallerKey();
    UpdateRemoteReadWanted();

    bool any = !door.localKeyBuffer.empty() || !door.remoteKeyBuffer.empty();
    if (any) {
        door.idleTicks = 0;
        door.idleMark = 0;
    }
    CheckInactivity();
    return any;
}

// Waits for the next key and returns it. Local keys come first, except that
// the second byte of a caller's pair always follows its first.
uint8_t GetKey() {
    input.delFromDelByte = false;
    if (!door.sessionOpen) return ConsoleReadKey();
    while (!PollInput()) WaitForNextDue();

    uint8_t key;
    if (!(input.remotePairPending && !door.remoteKeyBuffer.empty()) && !door.localKeyBuffer.empty()) {
        key = door.localKeyBuffer[0];
        RemoveFirst(door.localKeyBuffer);
        door.lastKeyLocal = true;
        return key;
    }
    key = door.remoteKeyBuffer[0];
    bool scanOfPair = input.remotePairPending;
    input.remotePairPending = key == 0 && door.remoteKeyBuffer.size() > 1;
    RemoveFirst(door.remoteKeyBuffer);
    door.lastKeyLocal = false;
    UpdateRemoteReadWanted();
    if (scanOfPair && key == kScanDelFromDelByte) {
        input.delFromDelByte = true;
        return kScanDel;
    }
    return key;
}

// Throws away every key that is waiting now.
void FlushInput() {
    while (PollInput()) GetKey();
}

// Waits for a key whose character is in `allowed`; an extended key counts
// as 0 (its scan code is read and dropped), so it is taken only when
// `allowed` holds the byte 0.
uint8_t GetKeyFrom(const Str& allowed) {
    for (;;) {
        uint8_t c = GetKey();
        if (c == 0) GetKey();
        for (uint8_t a : allowed)
            if (a == c) return c;
    }
}

// Waits `ms` milliseconds in whole timer ticks ((ms + 27) div 55, so 0 to 27
// returns at once), polling input all the while: after each key or line
// event and whenever something else is due, at the target tick at the
// latest. A tick count that goes backwards (midnight) ends the wait.
void DoorDelay(uint16_t ms) {
    if (!door.sessionOpen) {
        PlainDelay(ms);
        return;
    }
    uint16_t ticks = static_cast<uint16_t>(static_cast<uint16_t>(ms + 27) / 55);
    uint32_t start = BiosTicks();
    uint32_t target = start + ticks;
    for (;;) {
        uint32_t now = BiosTicks();
        if (now >= target || now < start) return;
        PollInput();
        WaitForNextDue(target);
    }
}

// The default onIdle hook: a warning after three idle minutes, the
// disconnection (true) after four.
bool DefaultInactivityHandler(int minutes) {
    if (minutes == 3) {
        OutLn(GetLanguageText(67) + "\a");
        return false;
    }
    if (minutes == 4) {
        OutLn(GetLanguageText(66) + "\a");
        WaitUntilSent();
        return true;
    }
    return false;
}

// True when the key GetKey returned last was the scan code of a Del that the
// caller sent as DEL (127) from a terminal not known to be xterm-class: the
// line editor lets it erase the character before the cursor where there is
// nothing under it.
bool LastKeyWasDelByte() { return input.delFromDelByte; }
