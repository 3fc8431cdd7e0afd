// Keys: the one stream of keys the door reads, merged from the sysop's local
// keyboard and the caller's line. Local extended keys may start sysop hot
// keys or change the status-line page; the caller's cursor sequences and a
// few control keys become the same two-byte codes (0, scan code) as the PC
// keyboard's (the decoder of terminal/caller_keys.h, fed here). Also here:
// the supervised delay and the inactivity rule.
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
#include "terminal/caller_keys.h"
#include "terminal/codes.h"
#include "terminal/fossil.h"
#include "text/text.h"

InputState input;

namespace {

// A source is not read at all while its key buffer holds this many bytes;
// one poll adds at most a timed-out sequence and one key (4 bytes), so a
// buffer never reaches its capacity.
constexpr uint8_t kKeyBufferLimit = 250;

// Polls of the port for the byte after a caller's NUL.
constexpr int kNulFollowerPolls = 256;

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
    // F1 is page 1; asked for as a redraw, so that the page shown is drawn
    // again too.
    if (statusKey) ShowStatusPage(static_cast<uint8_t>(scan - kScanF1 + 1 + kStatusPageRedraw));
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

// Whether the caller's telnet client named a terminal whose Backspace key
// sends DEL: xterm and its kin (the terminals of today, and telnet in any
// of them).
bool CallerBackspaceSendsDel() { return CallerTerminalTypeIsXterm(); }

// Whether the caller's line has a byte within a short run of polls (the
// byte after a NUL: polled for, never waited on).
bool FollowerArrives() {
    for (int i = 0; i < kNulFollowerPolls; ++i)
        if (ByteAvailable()) return true;
    return false;
}

// Feeds the caller's bytes to the key decoder, one key (or one swallowed
// sequence) per poll. A sequence the caller stops in the middle of ends at
// its due time, which the waits know (WaitForNextDue): nothing here waits.
// The time-out ends it only when the line has nothing more: a poll that
// comes late (the door busy elsewhere) finds the rest of a sequence that a
// slow line handed over after its first bytes, and it stays one key.
void TakeCallerBytes() {
    CallerKeyDecoder& decoder = input.callerKeys;
    Str& keys = door.remoteKeyBuffer;
    if (decoder.state != CallerKeyState::Ground && MonotonicNowMicros() >= input.callerKeysDue &&
        (keys.size() >= kKeyBufferLimit || !ByteAvailable()))
        ExpireCallerKey(decoder, keys);
    if (keys.size() >= kKeyBufferLimit || !ByteAvailable()) return;
    do {
        uint8_t b = ReceiveByte();
        // Only a DEL asks what the caller's terminal is.
        PushCallerByte(decoder, b, b == 127 && CallerBackspaceSendsDel(), keys);
        if (decoder.state == CallerKeyState::Nul && !FollowerArrives()) ExpireCallerKey(decoder, keys);
    } while (decoder.state != CallerKeyState::Ground && ByteAvailable());
    if (decoder.state != CallerKeyState::Ground)
        input.callerKeysDue = MonotonicNowMicros() + CallerKeyPatienceMicros(decoder.state);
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
//
// A caller's key sequence broken off in the middle is due too: the wait
// ends at its time-out, to the microsecond (a lone ESC is a key a tenth of
// a second after it came).
void WaitForNextDue(uint32_t notAfter) { WaitForEvents(MicrosUntilNextDue(notAfter)); }

// How long such a wait sleeps (microseconds): to the due tick, at least a
// millisecond (a wait right at a boundary must not return at once and
// spin), or to the time-out of a key sequence broken off. Also how long a
// wait for room on the line sleeps.
int64_t MicrosUntilNextDue(uint32_t notAfter) {
    int64_t micros = MicrosUntilTick(NextDueTick(notAfter));
    if (input.callerKeys.state == CallerKeyState::Ground) return micros < 1000 ? 1000 : micros;
    int64_t sequenceLeft = input.callerKeysDue - MonotonicNowMicros();
    if (sequenceLeft < micros) micros = sequenceLeft;
    return micros > 0 ? micros : 1;
}

// Collects waiting keys from both sources into the key buffers (one key from
// each per call) and tells whether either buffer holds a key. Runs the
// sysop's hot keys and status-page keys, and the inactivity rule, so it may
// end the door. Before the session opens it only looks at the keyboard.
bool PollInput() {
    if (!door.sessionOpen) return ConsoleKeyAvailable();
    // What the hot keys and the supervision write here is no part of a
    // code being collected from the text around the poll.
    CodesAside polling;
    // The looks share one reading of the clock; a key taken may run a hot
    // key, which reads the clock for itself.
    PollReading reading;

    // Carrier, SIGTERM, time charging and the live status fields, on every
    // poll (a caller whose keys never stop leaves no wait to act in).
    SupervisionTick();

    if (ConsoleKeyAvailable() && door.localKeyBuffer.size() < kKeyBufferLimit) {
        reading.Spend();
        TakeLocalKey();
    }

    if (!door.localMode) TakeCallerBytes();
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

// Throws away every key that is waiting now, a key the caller is still in
// the middle of sending included: the flush waits (supervised) until its
// sequence completes or times out, so that no half of it is taken later.
// A caller whose bytes keep a sequence open cannot hold the flush: after a
// sequence's patience the half still open is thrown away too.
void FlushInput() {
    const int64_t giveUp = MonotonicNowMicros() + CallerKeyPatienceMicros(CallerKeyState::Csi);
    for (;;) {
        while (PollInput()) GetKey();
        if (input.callerKeys.state == CallerKeyState::Ground) return;
        if (MonotonicNowMicros() >= giveUp) {
            input.callerKeys = CallerKeyDecoder{};
            return;
        }
        WaitForNextDue();
    }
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
        OutLn(GetLanguageText(kTextInactivityWarning) + "\a");
        return false;
    }
    if (minutes == 4) {
        OutLn(GetLanguageText(kTextInactivityTimeout) + "\a");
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
