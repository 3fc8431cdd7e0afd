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

uint32_t BiosTicks();                 // ticks since local midnight
DosDateTime CurrentDateTime();
int64_t NowMicros();                  // local time, from the seam
int64_t MonotonicNowMicros();         // elapsed time, from the seam
uint64_t MonotonicTicks();            // the same in BIOS-rate ticks
int64_t RealMonotonicMicros();        // the host's elapsed time, past the seam
uint32_t BiosTickWhenMonotonicReaches(uint64_t tick);

// One reading of the clocks serves every look of the polls (the
// supervision's clocks, the line's and the console's pacing) made while a
// PollReading lives (one begun inside it shares it); the end of every wait
// takes a fresh one. Outside one, the Poll readings read the clock each time.
struct PollReading {
    PollReading();
    ~PollReading();
    PollReading(const PollReading&) = delete;
    PollReading& operator=(const PollReading&) = delete;
    // Before work that may take long (a key taken may run a hot key): the
    // clock is asked each time until this reading and those around it end.
    void Spend();
private:
    bool outerSpent;
};
int64_t PollMonotonicMicros();        // the host's elapsed time, as this poll read it
uint64_t PollMonotonicTicks();        // MonotonicTicks of the seam, as this poll read it
uint32_t PollBiosTicks();             // BiosTicks of the seam, as this poll read it

void PlainDelay(uint32_t ms);         // the plain timed wait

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
bool WaitForEvents(int64_t micros);   // until a source is ready or `micros` passed
void LimitNextWait(int64_t micros);   // by a before-wait hook: the wait ends by then
void WaitUntilNextTick();
void WaitUntilTick(uint32_t tick);
int64_t MicrosUntilTick(uint32_t tick);  // until the tick count reaches `tick`
uint64_t BlockingWaits();             // for tests and benchmarks

// For tests: the virtual clock, moved by hand and by waits.
void UseVirtualClock(int64_t startLocalMicros);
void AdvanceVirtualClock(int64_t micros);
void UseRealClock();
