// Time and carrier supervision: the BIOS tick bookkeeping, the carrier test,
// whole minutes charged against the caller's time with the onTimeLeft hook,
// and the live fields of the status line (page 1's minutes and chat request,
// page 4's clock). Every key poll runs SupervisionTick, so its common path is
// a tick read and a few comparisons; the screen is written only on change.
#include "supervision/supervision.h"

#include "platform/clock.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "supervision/language.h"
#include "supervision/status_line.h"
#include "sysop/node_files.h"
#include "terminal/fossil.h"
#include "text/text.h"

SupervisionState supervision;

namespace {

// Page 4's clock is drawn again once the count is this far past its last
// drawing (or below it: midnight).
uint32_t ClockDueTick() { return supervision.clockShownAt + kTicksPerMinute + 1; }

// Rewrites the live field of the page shown when it is due: page 1's
// minutes (and chat request) when either changed since last drawn, page 4's
// clock a minute after it was drawn or at once when midnight restarted the
// tick count. Straight into the screen buffer, never to the caller.
void RefreshLiveFields() {
    uint8_t page = door.exitInfo.statusLinePage();
    if (page == 1) {
        uint16_t timeLeft = door.exitInfo.timeLeft();
        bool wantsChat = door.exitInfo.wantsChat();
        if (timeLeft != supervision.shownTimeLeft || wantsChat != supervision.shownWantsChat) {
            DrawMinutesLeft(timeLeft);
            // A request that was withdrawn does not keep blinking until the
            // next whole minute.
            if (wantsChat || supervision.shownWantsChat) DrawChatRequest(wantsChat);
            supervision.shownTimeLeft = timeLeft;
            supervision.shownWantsChat = wantsChat;
        }
    } else if (page == 4) {
        uint32_t now = PollBiosTicks();
        if (now < supervision.clockShownAt || now >= ClockDueTick()) {
            supervision.clockShownAt = now;
            DrawClock();
        }
    }
}

}  // namespace

// Adds the ticks since the last reading to the idle count and, unless the
// caller's clock is stopped, to the minute count. The ticks that pass are
// counted on the monotonic clock: a wall clock that is stepped (summer
// time, set by hand or by NTP) never charges the caller minutes he did not
// spend nor counts them as inactivity, and midnight charges just the time
// that passed. lastTick still follows the BIOS count, which restarts at
// midnight. The first reading only records the counts.
void AdvanceClocks() {
    uint64_t elapsedNow = PollMonotonicTicks();
    if (door.lastElapsedTick > 0 && elapsedNow > door.lastElapsedTick) {
        uint64_t passed = elapsedNow - door.lastElapsedTick;
        auto elapsed = static_cast<uint16_t>(passed > 0xFFFF ? 0xFFFF : passed);
        door.idleTicks = static_cast<uint16_t>(door.idleTicks + elapsed);
        if (!door.clockStopped) door.minuteTicks = static_cast<uint16_t>(door.minuteTicks + elapsed);
    }
    door.lastElapsedTick = elapsedNow;
    door.lastTick = PollBiosTicks();
}

// One supervision step: the clocks; the end of the door (exit code 0,
// logged) when a remote caller's carrier is gone ("Carrier lost.") or a
// local caller's console hung up; every whole minute charged (timeLeft
// down, minutesUsedToday up, onTimeLeft told, the page redrawn), the door
// ending (exit code 0) once a charge leaves no time (0, or a count wrapped
// below it); then the live fields of the status line. The minute is taken
// off before the hook runs, so a nested step started by the hook's output
// never charges it twice.
void SupervisionTick() {
    // The step's one reading of the clock (that of the poll it is part of).
    PollReading reading;
    AdvanceClocks();
    // SIGTERM is acted on at the next wait; output that streams to a caller
    // who takes it all at once may not wait for minutes (a huge picture), so
    // every step looks too. One flag test while nothing is asked.
    if (TerminationRequested()) CheckPendingSignals();
    if (!door.localMode && !CarrierPresent()) {
        AppendActivityLog("Carrier lost.");
        EndProgram(0);
    }
    // A local caller's line is the sysop's terminal: when it goes away
    // (SIGHUP) the session ends in order, as a remote one does on a hang-up.
    if (door.localMode && HangupRequested()) {
        AppendActivityLog("Local console hung up.");
        EndProgram(0);
    }
    while (door.minuteTicks >= kTicksPerMinute) {
        door.minuteTicks = static_cast<uint16_t>(door.minuteTicks - kTicksPerMinute);
        door.exitInfo.timeLeft() -= 1;
        door.exitInfo.minutesUsedToday() += 1;
        if (door.onTimeLeft) door.onTimeLeft(door.exitInfo.timeLeft());
        RedrawStatusPage();
        uint16_t left = door.exitInfo.timeLeft();
        if (left == 0 || left > 60000) EndProgram(0);
    }
    RefreshLiveFields();
}

// The BIOS tick at which SupervisionTick next has work that no event brings,
// so that an idle door need not poll before then (carrier loss and keys
// wake the wait themselves): the minute charge while the caller's clock
// runs, and page 4's clock while it is shown, counted from the last reading
// (the wait that follows a poll starts there). Page 1's live fields change
// only with a charge or an event. Midnight restarts the count; the wait
// ends there anyway. The minutes are counted on the monotonic clock: the
// charge is due in the BIOS tick in which that count completes the minute.
uint32_t SupervisionDueTick() {
    uint32_t due = UINT32_MAX;
    if (!door.clockStopped) {
        uint16_t counted = door.minuteTicks < kTicksPerMinute ? door.minuteTicks : kTicksPerMinute;
        due = BiosTickWhenMonotonicReaches(door.lastElapsedTick + (kTicksPerMinute - counted));
    }
    if (door.exitInfo.statusLinePage() == 4 && ClockDueTick() < due) due = ClockDueTick();
    return due;
}

// Gives the caller `minutes` more minutes (or takes them away when
// negative), one at a time with a supervision step after each. Reaching 0
// this way does not end the door; only a charged minute does.
void AdjustTime(int minutes) {
    while (minutes != 0) {
        if (minutes < 0) {
            door.exitInfo.minutesUsedToday() += 1;
            door.exitInfo.timeLeft() -= 1;
            ++minutes;
        } else {
            door.exitInfo.minutesUsedToday() -= 1;
            door.exitInfo.timeLeft() += 1;
            --minutes;
        }
        SupervisionTick();
    }
}

// The default onTimeLeft hook: a warning with a bell at 3, 2 and 1 minutes
// left, the limit message at 0 (sent out before the door ends), nothing
// otherwise.
void DefaultTimeWarning(int minutesLeft) {
    if (minutesLeft >= 1 && minutesLeft <= 3) {
        OutLn(GetLanguageText(kTextTimeWarning) + " " + LongToStr(minutesLeft) + " " + GetLanguageText(kTextMinutes) + "!\a");
    } else if (minutesLeft == 0) {
        OutLn(GetLanguageText(kTextTimeLimitExceeded));
        WaitUntilSent();
    }
}
