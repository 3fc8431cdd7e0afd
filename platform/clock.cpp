// Time and waiting: the local wall clock behind one seam (`clockSource`), the
// BIOS tick count and date derived from it, and the waits, which all block in
// poll() on the registered descriptors and the signal pipe, so an idle door
// uses no CPU. A virtual clock for tests advances itself instead of sleeping.
#include "platform/clock.h"

#include <poll.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/program_end.h"

namespace {

constexpr int kMaxWaitSources = 16;
constexpr int kMaxHooks = 16;
constexpr int64_t kMicrosPerDay = 86400LL * 1000000;

WaitSource waitSources[kMaxWaitSources];
int waitSourceCount = 0;
void (*beforeWaitHooks[kMaxHooks])();
int hookCount = 0;
int64_t nextWaitLimit = -1;  // < 0: none
uint64_t blockingWaits = 0;

// Local time as microseconds since 1970-01-01 00:00 in the local zone. The
// zone's offset is looked up once a second: the output path reads the clock
// on every transfer, and the lookup costs more than all the rest of a
// transfer's supervision (an offset changes only on a whole second).
int64_t RealNowMicros() {
    static time_t offsetSecond = -1;
    static long offset = 0;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    if (secs != offsetSecond) {
        struct tm local;
        offset = localtime_r(&secs, &local) ? local.tm_gmtoff : 0;
        offsetSecond = secs;
    }
    return (static_cast<int64_t>(ts.tv_sec) + offset) * 1000000 + ts.tv_nsec / 1000;
}

// Empties the signal pipe so that it does not stay readable.
void DrainSignalFd(int fd) {
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

// Polls the wanted sources and the signal pipe for at most `timeoutMs`.
// Returns whether one of them became ready (the signal pipe is emptied).
bool PollSources(int timeoutMs) {
    struct pollfd fds[kMaxWaitSources + 1];
    int n = 0;
    for (int i = 0; i < waitSourceCount; ++i) {
        const WaitSource& s = waitSources[i];
        if (s.fd < 0 || (s.wanted && !s.wanted())) continue;
        fds[n].fd = s.fd;
        fds[n].events = s.events;
        fds[n].revents = 0;
        ++n;
    }
    int sourceCount = n;
    int signalFd = SignalWakeFd();
    if (signalFd >= 0) {
        fds[n].fd = signalFd;
        fds[n].events = POLLIN;
        fds[n].revents = 0;
        ++n;
    }
    int r = poll(fds, static_cast<nfds_t>(n), timeoutMs);
    if (r <= 0) return false;
    bool ready = false;
    for (int i = 0; i < sourceCount; ++i)
        if (fds[i].revents) ready = true;
    if (sourceCount < n && fds[sourceCount].revents) {
        DrainSignalFd(signalFd);
        ready = true;  // a signal is an event the caller must look at
    }
    return ready;
}

// Microseconds to whole milliseconds for poll(), rounding up so that a wait
// never returns before its time (which would make the caller loop).
int MicrosToPollMs(int64_t micros) {
    if (micros <= 0) return 0;
    int64_t ms = (micros + 999) / 1000;
    return ms > 1000000000 ? 1000000000 : static_cast<int>(ms);
}

bool RealWaitMicros(int64_t micros) { return PollSources(MicrosToPollMs(micros)); }

int64_t virtualNow = 0;
int64_t virtualMonotonic = 86400LL * 1000000;

int64_t VirtualNowMicros() { return virtualNow; }
int64_t VirtualMonotonicMicros() { return virtualMonotonic; }

// Looks at the sources without blocking; when none is ready the time passes.
bool VirtualWaitMicros(int64_t micros) {
    if (PollSources(0)) return true;
    AdvanceVirtualClock(micros);
    return false;
}

const ClockSource virtualClock = {VirtualNowMicros, VirtualMonotonicMicros, VirtualWaitMicros};

// Ticks per day at 1193182/65536 Hz, as the BIOS counts them.
constexpr int64_t kTicksNumerator = 1193182;
constexpr int64_t kTicksDenominator = 65536;

int64_t MicrosIntoDay(int64_t now) {
    int64_t r = now % kMicrosPerDay;
    return r < 0 ? r + kMicrosPerDay : r;
}

// The BIOS rolls its count over at 1800B0h, a fraction of a tick before the
// true end of the day; the last fraction still reads as the last tick.
constexpr int64_t kTicksPerDay = 0x1800B0;

int64_t TicksAt(int64_t microsIntoDay) {
    int64_t t = microsIntoDay * kTicksNumerator / (kTicksDenominator * 1000000);
    return t < kTicksPerDay ? t : kTicksPerDay - 1;
}

}  // namespace

// The host's own monotonic clock, whatever clock the seam holds: for the
// platform's pacing of its own work, which follows real time even while
// tests run the door's minutes on the virtual clock (console redraws, the
// port's output flushing, a wait for an answer over the wire or for a child
// to end). Offset by a day, so that it is never 0 (the supervision's "no
// reading yet"), even on a machine just booted.
int64_t RealMonotonicMicros() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<int64_t>(ts.tv_sec) + 86400) * 1000000 + ts.tv_nsec / 1000;
}

const ClockSource realClock = {RealNowMicros, RealMonotonicMicros, RealWaitMicros};
const ClockSource* clockSource = &realClock;

// Local time from the clock seam: microseconds since 1970-01-01 00:00 local.
int64_t NowMicros() { return clockSource->nowMicros(); }

// The monotonic clock of the seam, in microseconds: for measuring how much
// time passed (the caller's minutes, delays), never for what time it is.
int64_t MonotonicNowMicros() { return clockSource->monotonicMicros(); }

namespace {

uint64_t TicksOfMonotonic(int64_t monotonic) {
    auto micros = static_cast<unsigned __int128>(monotonic);
    return static_cast<uint64_t>(micros * kTicksNumerator / (kTicksDenominator * 1000000));
}

}  // namespace

// Whole ticks at the BIOS rate since the monotonic clock's start, for
// measuring elapsed time in the BIOS's own unit.
uint64_t MonotonicTicks() { return TicksOfMonotonic(MonotonicNowMicros()); }

// The BIOS tick by which the monotonic count has reached `tick`, for waits
// that sleep until an elapsed time is up: the tick in which it does, rounded
// up to the first BIOS tick that begins no earlier, so that a wait until it
// never ends just before. Counted from today's midnight: a moment after the end of the
// day gives the day's whole count, so that a wait for it sleeps until
// midnight (where the count restarts and the wait is worked out anew)
// instead of taking the small number past midnight for a time already
// gone and waking on every tick till then; a moment before today gives 0.
uint32_t BiosTickWhenMonotonicReaches(uint64_t tick) {
    auto start = static_cast<int64_t>((static_cast<unsigned __int128>(tick) * kTicksDenominator * 1000000 +
                                       kTicksNumerator - 1) /
                                      kTicksNumerator);
    int64_t into = MicrosIntoDay(NowMicros()) + (start - MonotonicNowMicros());
    if (into >= kMicrosPerDay) return static_cast<uint32_t>(kTicksPerDay);
    if (into < 0) return 0;
    int64_t t = TicksAt(into);
    int64_t tStart = (t * kTicksDenominator * 1000000 + kTicksNumerator - 1) / kTicksNumerator;
    if (tStart < into) ++t;
    return static_cast<uint32_t>(t);
}

// The BIOS count: whole ticks since local midnight at 1193182/65536 Hz
// (about 18.2 a second), so that it restarts at midnight.
uint32_t BiosTicks() { return static_cast<uint32_t>(TicksAt(MicrosIntoDay(NowMicros()))); }

// --- One reading per poll ------------------------------------------------
// A poll made while output streams runs several times per block of output,
// and reading the clock was most of what it cost (four readings a poll,
// more with a console). While a PollReading lives (a poll, or a display's
// block with the polls in it), one reading of the host's monotonic clock
// serves it and the readings begun inside it; the local time is that
// reading plus the distance between the two clocks, which is read again
// every 50 ms of it (a clock set by hand shows that much later, and only
// to the polls). A wait ends the reading it interrupts: what follows it
// takes a fresh one. Once work that may take long begins inside (a key
// taken, which may run a hot key), the reading is spent: until the readings
// around it end, the clock is asked each time, except by readings begun
// inside that work. Outside a reading, and with another seam, every
// reading asks the clock as before.

namespace {

constexpr int64_t kLocalOffsetLookMicros = 50000;
int pollReadingDepth = 0;
bool pollReadingSpent = false;
bool pollReadingTaken = false;
int64_t pollMonotonic = 0;
int64_t localMinusMonotonic = 0;
int64_t localOffsetReadAt = 0;  // 0: never
bool pollTicksWorkedOut = false;  // the counts below are those of pollMonotonic
uint64_t pollMonotonicTicks = 0;
uint32_t pollBiosTicks = 0;

// The next reading of a poll is a fresh one.
void BeginPollReading() { pollReadingTaken = false; }

bool PollReadingServes() { return pollReadingDepth > 0 && !pollReadingSpent; }

// The host's clocks only (the real seam): the counts of the reading
// `monotonic`, the local time being that reading plus the distance between
// the two clocks.
void WorkOutPollTicks(int64_t monotonic) {
    if (localOffsetReadAt == 0 || monotonic - localOffsetReadAt >= kLocalOffsetLookMicros ||
        monotonic < localOffsetReadAt) {
        localMinusMonotonic = RealNowMicros() - RealMonotonicMicros();
        localOffsetReadAt = monotonic;
    }
    pollMonotonicTicks = TicksOfMonotonic(monotonic);
    pollBiosTicks = static_cast<uint32_t>(TicksAt(MicrosIntoDay(monotonic + localMinusMonotonic)));
    pollTicksWorkedOut = true;
}

}  // namespace

// A reading begun inside one that serves shares it; otherwise it takes a
// fresh one (which an outer one goes on with unless that is spent).
PollReading::PollReading() : outerSpent(pollReadingSpent) {
    if (!PollReadingServes()) pollReadingTaken = false;
    ++pollReadingDepth;
    pollReadingSpent = false;
}

PollReading::~PollReading() {
    --pollReadingDepth;
    pollReadingSpent = outerSpent;
}

void PollReading::Spend() {
    pollReadingSpent = true;
    outerSpent = true;
}

int64_t PollMonotonicMicros() {
    if (!PollReadingServes()) return RealMonotonicMicros();
    if (!pollReadingTaken) {
        pollMonotonic = RealMonotonicMicros();
        pollReadingTaken = true;
        pollTicksWorkedOut = false;
    }
    return pollMonotonic;
}

// The counts of a shared reading are worked out once for all its polls.
uint64_t PollMonotonicTicks() {
    if (clockSource != &realClock || !PollReadingServes()) return MonotonicTicks();
    int64_t monotonic = PollMonotonicMicros();
    if (!pollTicksWorkedOut) WorkOutPollTicks(monotonic);
    return pollMonotonicTicks;
}

uint32_t PollBiosTicks() {
    if (clockSource != &realClock || !PollReadingServes()) return BiosTicks();
    int64_t monotonic = PollMonotonicMicros();
    if (!pollTicksWorkedOut) WorkOutPollTicks(monotonic);
    return pollBiosTicks;
}

// The local date and time of day from the clock seam.
DosDateTime CurrentDateTime() {
    int64_t now = NowMicros();
    int64_t into = MicrosIntoDay(now);
    int64_t days = (now - into) / kMicrosPerDay;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    DosDateTime dt{};
    dt.year = static_cast<uint16_t>(y);
    dt.month = static_cast<uint8_t>(m);
    dt.day = static_cast<uint8_t>(d);
    int64_t wd = (days + 4) % 7;  // 1970-01-01 was a Thursday
    dt.dayOfWeek = static_cast<uint8_t>(wd < 0 ? wd + 7 : wd);
    int64_t secs = into / 1000000;
    dt.hour = static_cast<uint8_t>(secs / 3600);
    dt.minute = static_cast<uint8_t>(secs / 60 % 60);
    dt.second = static_cast<uint8_t>(secs % 60);
    dt.hundredths = static_cast<uint8_t>(into % 1000000 / 10000);
    return dt;
}

// Adds a descriptor every wait listens on; one added again is replaced.
void AddWaitSource(const WaitSource& source) {
    for (int i = 0; i < waitSourceCount; ++i)
        if (waitSources[i].fd == source.fd) {
            waitSources[i] = source;
            return;
        }
    if (waitSourceCount < kMaxWaitSources) waitSources[waitSourceCount++] = source;
}

// Takes a descriptor out of the waits (one not in them: nothing).
void RemoveWaitSource(int fd) {
    for (int i = 0; i < waitSourceCount; ++i)
        if (waitSources[i].fd == fd) {
            waitSources[i] = waitSources[--waitSourceCount];
            return;
        }
}

// Registers work for before every blocking wait (registering twice is once).
void AddBeforeWaitHook(void (*hook)()) {
    if (!hook) return;
    for (int i = 0; i < hookCount; ++i)
        if (beforeWaitHooks[i] == hook) return;
    if (hookCount < kMaxHooks) beforeWaitHooks[hookCount++] = hook;
}

// Runs the before-wait work, in the order it was registered.
void RunBeforeWaitHooks() {
    for (int i = 0; i < hookCount; ++i) beforeWaitHooks[i]();
}

// Called by a before-wait hook that has work due in `micros` (a redraw held
// back by its rate limit): the wait whose hooks are running returns by then
// at the latest (the shortest cap asked for wins); outside a hook it has no
// effect.
void LimitNextWait(int64_t micros) {
    if (micros < 0) micros = 0;
    if (nextWaitLimit < 0 || micros < nextWaitLimit) nextWaitLimit = micros;
}

// Blocks until a wait source is ready or `micros` passed (whichever first);
// runs the before-wait hooks first and CheckPendingSignals after. Returns
// whether a source became ready.
bool WaitForEvents(int64_t micros) {
    // Only the hooks of this wait may cut it short; a limit asked for
    // elsewhere is asked for again by the hooks if it still matters.
    nextWaitLimit = -1;
    BeginPollReading();
    RunBeforeWaitHooks();
    if (nextWaitLimit >= 0 && nextWaitLimit < micros) micros = nextWaitLimit;
    nextWaitLimit = -1;
    // A wait cut to nothing only looks; it does not sleep.
    if (micros > 0) ++blockingWaits;
    bool ready = clockSource->waitMicros(micros);
    BeginPollReading();
    CheckPendingSignals();
    return ready;
}

// Blocks until a source is ready or the BIOS tick count reaches `tick`, for
// at least a millisecond (so that a wait right at a boundary does not return
// at once and make its caller spin); a before-wait hook may end it sooner.
// The count restarts at midnight, so a tick beyond the end of the day is
// waited for until midnight.
void WaitUntilTick(uint32_t tick) {
    int64_t micros = MicrosUntilTick(tick);
    if (micros < 1000) micros = 1000;
    WaitForEvents(micros);
}

// The microseconds until the BIOS tick count reaches `tick` (0 or less when
// it has); a tick beyond the end of the day is reached at midnight.
int64_t MicrosUntilTick(uint32_t tick) {
    int64_t into = MicrosIntoDay(NowMicros());
    // First microsecond at which the tick count reaches `tick`.
    int64_t boundary = tick >= kTicksPerDay ? kMicrosPerDay
                                            : (static_cast<int64_t>(tick) * kTicksDenominator * 1000000 +
                                               kTicksNumerator - 1) / kTicksNumerator;
    return boundary - into;
}

// Blocks until a source is ready or the next BIOS tick is due.
void WaitUntilNextTick() {
    WaitUntilTick(static_cast<uint32_t>(TicksAt(MicrosIntoDay(NowMicros())) + 1));
}

// The blocking waits made so far, each one sleep and one wake-up of the
// process: how tests and benchmarks see that nothing spins.
uint64_t BlockingWaits() { return blockingWaits; }

// The plain timed wait: sleeps `ms` milliseconds on the clock seam, waking
// only for signals (whose requests still take effect).
void PlainDelay(uint32_t ms) {
    // Show and send what is pending before sleeping.
    RunBeforeWaitHooks();
    nextWaitLimit = -1;
    int64_t end = MonotonicNowMicros() + static_cast<int64_t>(ms) * 1000;
    for (;;) {
        int64_t left = end - MonotonicNowMicros();
        if (left <= 0) break;
        ++blockingWaits;
        if (clockSource == &realClock) {
            int signalFd = SignalWakeFd();
            struct pollfd p = {signalFd, POLLIN, 0};
            int r = poll(&p, signalFd >= 0 ? 1 : 0, MicrosToPollMs(left));
            if (r > 0 && (p.revents & POLLIN)) DrainSignalFd(signalFd);
        } else if (clockSource == &virtualClock) {
            // The virtual clock passes the time at once.
            AdvanceVirtualClock(left);
        } else {
            // Another seam: let it pass the time; if it does not, stop rather
            // than loop for ever.
            int64_t before = MonotonicNowMicros();
            clockSource->waitMicros(left);
            if (MonotonicNowMicros() == before) break;
        }
        BeginPollReading();
        CheckPendingSignals();
    }
}

// For tests: a virtual clock that starts at `startLocalMicros` (local time,
// as nowMicros gives it) and moves only when told to or when a wait finds no
// descriptor ready (the wait then passes its whole time at once). Waits and
// AdvanceVirtualClock move the wall clock and the monotonic clock together;
// UseVirtualClock sets the wall clock alone, so calling it again is a step
// of the wall clock (a clock set by hand, summer time) that no elapsed time
// sees.
void UseVirtualClock(int64_t startLocalMicros) {
    virtualNow = startLocalMicros;
    clockSource = &virtualClock;
}

// Moves the virtual clock (wall and monotonic) on by `micros`.
void AdvanceVirtualClock(int64_t micros) {
    if (micros <= 0) return;
    virtualNow += micros;
    virtualMonotonic += micros;
}

// Puts the host's own clock back behind the seam.
void UseRealClock() { clockSource = &realClock; }
