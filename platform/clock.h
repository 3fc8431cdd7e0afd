// Time: the BIOS tick count, the date and time of day, and waits that block
// without spinning. The clock has one seam (`clockSource`), so that tests can
// run minutes of door time in milliseconds.
#pragma once

#include <cstdint>

struct DosDateTime {
    uint16_t year;
    uint8_t month, day;
    uint8_t dayOfWeek;  // Sunday = 0
    uint8_t hour, minute, second, hundredths;
};

struct ClockSource {
    // Local wall-clock time in microseconds since 1970-01-01 00:00 local time.
    int64_t (*nowMicros)();
    // Microseconds on a clock that only ever runs forward at the pace of
    // real time, whatever is done to the wall clock (its start means
    // nothing; it is never 0). Every elapsed time is measured on it.
    int64_t (*monotonicMicros)();
    // Blocks until an event on the wait descriptors or until `micros` passed.
    // The real clock blocks in poll(); a virtual clock advances itself.
    // Returns true when a descriptor became ready.
    bool (*waitMicros)(int64_t micros);
};

extern const ClockSource realClock;
extern const ClockSource* clockSource;   // the seam; realClock by default

// Ticks since local midnight at 1193182/65536 Hz (about 18.2 a second).
uint32_t BiosTicks();
DosDateTime CurrentDateTime();
int64_t NowMicros();
// The monotonic clock of the seam, in microseconds and in BIOS-rate ticks:
// for measuring how much time passed (the caller's minutes, delays), never
// for what time it is.
int64_t MonotonicNowMicros();
uint64_t MonotonicTicks();
// The host's monotonic clock past the seam, for the platform's own pacing.
int64_t RealMonotonicMicros();
// The BIOS tick by which the monotonic count has reached `tick` (for waits
// that sleep until an elapsed time is up); past today's end, the day's
// whole count, which a wait takes for midnight.
uint32_t BiosTickWhenMonotonicReaches(uint64_t tick);

// The plain timed wait: sleeps `ms` milliseconds (signals still end it).
void PlainDelay(uint32_t ms);

// Descriptors every wait listens on (the caller's line, the console, the
// signal pipe). `wanted` says whether the source wants to be woken now (a
// full key buffer stops listening to its source, so a wait never spins).
struct WaitSource {
    int fd;
    short events;
    bool (*wanted)();
};
void AddWaitSource(const WaitSource& source);
void RemoveWaitSource(int fd);
// Work done before every blocking wait (console redraw, port flush).
void AddBeforeWaitHook(void (*hook)());
void RunBeforeWaitHooks();
// Blocks until a wait source is ready or `micros` passed (whichever first);
// runs the before-wait hooks first and CheckPendingSignals after.
bool WaitForEvents(int64_t micros);
// Called by a before-wait hook that has work due in `micros` (a redraw held
// back by its rate limit): the coming wait returns by then at the latest.
void LimitNextWait(int64_t micros);
// Blocks until a source is ready or the next BIOS tick is due.
void WaitUntilNextTick();
// Blocks until a source is ready or the BIOS tick count reaches `tick` (a
// tick beyond the end of the day: until midnight), for at least a
// millisecond. A before-wait hook may end it sooner.
void WaitUntilTick(uint32_t tick);
// For tests and benchmarks: the blocking waits made so far (each is one
// sleep and one wake-up of the process).
uint64_t BlockingWaits();

// For tests: a virtual clock that starts at `startLocalMicros` (local time,
// as nowMicros gives it) and moves only when told to or when a wait finds no
// descriptor ready (the wait then passes its whole time at once). Waits and
// AdvanceVirtualClock move the wall clock and the monotonic clock together;
// UseVirtualClock sets the wall clock alone, so calling it again is a step
// of the wall clock (a clock set by hand, summer time) that no elapsed time
// sees.
void UseVirtualClock(int64_t startLocalMicros);
void AdvanceVirtualClock(int64_t micros);
void UseRealClock();
