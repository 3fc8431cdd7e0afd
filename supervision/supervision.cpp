// Time and carrier supervision.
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

namespace {

constexpr uint16_t kTicksPerMinute = 1092;

uint16_t shownTimeLeft = 0;
bool shownWantsChat = false;
uint32_t clockShownAt = 0;

uint8_t StatusAttr() {
    return static_cast<uint8_t>(door.boardConfig.statusBackground() * 16 + door.boardConfig.statusForeground());
}

uint8_t ChatRequestAttr() {
    return static_cast<uint8_t>((door.boardConfig.windowBackground() * 16 + door.boardConfig.windowForeground()) | 0x80);
}

// Writes to the screen buffer in an attribute, leaving localAttr as it was.
void WriteAtIn(uint8_t attr, uint8_t column, uint8_t row, const Str& text) {
    uint8_t saved = localAttr;
    localAttr = attr;
    WriteAt(column, row, text);
    localAttr = saved;
}

void RefreshLiveFields() {
    uint8_t page = door.exitInfo.statusLinePage();
    if (page == 1) {
        uint16_t timeLeft = door.exitInfo.timeLeft();
        bool wantsChat = door.exitInfo.wantsChat();
        if (timeLeft != shownTimeLeft || wantsChat != shownWantsChat) {
            WriteAtIn(StatusAttr(), 22, 24, PadRightSpaces(LongToStr(timeLeft) + " mins ", 10));
            if (wantsChat) WriteAtIn(ChatRequestAttr(), 56, 24, "[WANTS CHAT]");
            shownTimeLeft = timeLeft;
            shownWantsChat = wantsChat;
        }
    } else if (page == 4) {
        uint32_t now = BiosTicks();
        if (now < clockShownAt || now - clockShownAt > kTicksPerMinute) {
            clockShownAt = now;
            DosDateTime t = CurrentDateTime();
            WriteAtIn(StatusAttr(), 67, 23,
                      Str("[Time:") + PadLeft(LongToStr(t.hour), 2, '0') + ":" + PadLeft(LongToStr(t.minute), 2, '0') +
                          "]");
        }
    }
}

}  // namespace

void AdvanceClocks() {
    uint32_t now = BiosTicks();
    if (static_cast<int32_t>(now) > static_cast<int32_t>(door.lastTick) && static_cast<int32_t>(door.lastTick) > 0) {
        auto elapsed = static_cast<uint16_t>(now - door.lastTick);
        door.idleTicks = static_cast<uint16_t>(door.idleTicks + elapsed);
        if (!door.clockStopped) door.minuteTicks = static_cast<uint16_t>(door.minuteTicks + elapsed);
    }
    door.lastTick = now;
}

void SupervisionTick() {
    AdvanceClocks();
    if (!door.localMode && !CarrierPresent()) {
        AppendActivityLog("Carrier lost.");
        EndProgram(0);
    }
    while (door.minuteTicks >= kTicksPerMinute) {
        door.minuteTicks = static_cast<uint16_t>(door.minuteTicks - kTicksPerMinute);
        door.exitInfo.timeLeft() -= 1;
        door.exitInfo.minutesUsedToday() += 1;
        if (door.onTimeLeft) door.onTimeLeft(door.exitInfo.timeLeft());
        ShowStatusPage(static_cast<uint8_t>(door.exitInfo.statusLinePage() + 10));
        uint16_t left = door.exitInfo.timeLeft();
        if (left == 0 || left > 60000) EndProgram(0);
    }
    RefreshLiveFields();
}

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

void DefaultTimeWarning(int minutesLeft) {
    if (minutesLeft >= 1 && minutesLeft <= 3) {
        OutLn(GetLanguageText(65) + " " + LongToStr(minutesLeft) + " " + GetLanguageText(40) + "!\a");
    } else if (minutesLeft == 0) {
        OutLn(GetLanguageText(64));
        WaitUntilSent();
    }
}
