// The sysop's hot-key commands: ending the door, hanging up, locking the
// caller out, the security and paging prompts on the status line, the
// caller's minutes, line noise, the DOS shell and the function-key commands.
//
// The two prompts read the local keyboard directly and draw straight into
// the status rows: while they wait the caller's keys stay unread and no
// minute is charged. A caller who hangs up meanwhile still ends the door.
#include "supervision/hotkeys.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/hostport.h"
#include "platform/program_end.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "supervision/language.h"
#include "supervision/screen_region.h"
#include "supervision/status_line.h"
#include "supervision/supervision.h"
#include "sysop/node_files.h"
#include "sysop/shell.h"
#include "terminal/display.h"
#include "terminal/fossil.h"
#include "terminal/output.h"
#include "text/control_chars.h"
#include "text/text.h"

namespace {

// The sysop's prompts take the status line's rows.
constexpr uint8_t kPromptRow = kStatusRow1;
constexpr uint8_t kPromptRow2 = kStatusRow2;
constexpr uint32_t kHighestSecurity = 65535;
constexpr int kLineNoiseLength = 51;
// How often a prompt looks at the caller's line while it waits for the
// sysop: a hang-up ends the door within this time.
constexpr int64_t kPromptLineLookMicros = 500000;

// The two bottom rows as a prompt found them. A redraw brings back a status
// page; with the status line off they are the door's own rows, which the
// prompt must not leave written over.
struct BottomRows {
    uint8_t cells[2 * kScreenColumns * 2];
};

void SaveBottomRows(BottomRows& rows) {
    std::memcpy(rows.cells, door.videoSegment + kPromptRow * kScreenColumns * 2, sizeof rows.cells);
}

// The status page comes back; with the status line off, the rows as they
// were.
void EndPrompt(const BottomRows& rows) {
    RedrawStatusPage();
    uint8_t page = door.exitInfo.statusLinePage();
    if (page < 1 || page > 9) {
        std::memcpy(door.videoSegment + kPromptRow * kScreenColumns * 2, rows.cells, sizeof rows.cells);
        screenDirty = true;
    }
}

// One key for a prompt, straight from the local keyboard. An extended key
// (0 and its scan code) reads as 0 whole, so that no scan code is taken for
// a character. The caller's bytes are not asked for meanwhile (the wait
// would wake on them for ever), but a lost carrier ends the door. A prompt
// asked on the sysop's terminal (`onTerminal`) reads ESC once that terminal
// has gone away, since no key can come any more: the call goes on rather
// than wait, unsupervised, for the caller to hang up.
uint8_t ReadPromptKey(bool onTerminal) {
    PortSetReadWanted(false);
    for (;;) {
        if (ConsoleKeyAvailable()) {
            uint8_t c = ConsoleReadKey();
            if (c == 0 && ConsoleKeyAvailable()) ConsoleReadKey();
            PortSetReadWanted(true);
            return c;
        }
        if (!door.localMode && !CarrierPresent()) {
            AppendActivityLog("Carrier lost.");
            EndProgram(0);
        }
        if (onTerminal && !ConsoleActive()) {
            PortSetReadWanted(true);
            return kEsc;
        }
        WaitForEvents(kPromptLineLookMicros);
    }
}

// Bytes the output path acts on (Ctrl-A, Ctrl-F, Ctrl-K, Ctrl-W, Ctrl-X,
// the backquote; Ctrl-L, Ctrl-V, Ctrl-Y of AVATAR) and flow control
// (Ctrl-Q, Ctrl-S, Ctrl-Z). Ctrl-X would start a command from a display
// file where the board allows those.
bool NoiseExcluded(uint32_t c) {
    switch (c) {
    case 1: case 6: case 11: case 12: case 17: case 19: case 22: case 23: case 24: case 25: case 26: case 96:
        return true;
    default:
        return false;
    }
}

template <int N>
void HotkeyFunctionKeyN() {
    HotkeyFunctionKey(N);
}

}  // namespace

const HotkeyHandler kFunctionKeyHotkeys[10] = {
    HotkeyFunctionKeyN<1>, HotkeyFunctionKeyN<2>, HotkeyFunctionKeyN<3>, HotkeyFunctionKeyN<4>,
    HotkeyFunctionKeyN<5>, HotkeyFunctionKeyN<6>, HotkeyFunctionKeyN<7>, HotkeyFunctionKeyN<8>,
    HotkeyFunctionKeyN<9>, HotkeyFunctionKeyN<10>,
};

// Shown as a prompt is (the caller's keys wait meanwhile), so that a line
// the sysop must see is not drawn over at once; a console that goes away
// ends it as ESC would.
void TellSysop(const Str& text) {
    if (!ConsoleActive()) return;
    BottomRows rows;
    SaveBottomRows(rows);
    uint8_t savedAttr = localAttr;
    localAttr = StatusAttribute();
    WriteAt(0, kPromptRow, PadRightSpaces(text.Sub(0, kScreenColumns), kScreenColumns));
    WriteAt(0, kPromptRow2, PadRightSpaces("Press a key.", kScreenColumns));
    localAttr = savedAttr;
    ReadPromptKey(true);
    EndPrompt(rows);
}

// Ends the door at once; the exit handler gives the board its files back.
void HotkeyQuit() { EndProgram(0); }

// "H", "O" or "N" (either case) stores paging by the board's hours, off or
// on in PageStat.RA; ESC stores nothing. Other keys are ignored.
void HotkeyPagingOptions() {
    bool onTerminal = ConsoleActive();
    SpeakerOff();
    BottomRows rows;
    SaveBottomRows(rows);
    uint8_t savedAttr = localAttr;
    localAttr = StatusAttribute();
    WriteAt(0, kPromptRow, PadRightSpaces("Paging options: Paging Hours/Off/oN. (H/O/N)", kScreenColumns));
    WriteAt(0, kPromptRow2, CharString(' ', kScreenColumns));
    localAttr = savedAttr;

    static const char kModes[] = "HON";
    uint8_t key;
    do key = UpCase437(ReadPromptKey(onTerminal));
    while (key != kEsc && key != 'H' && key != 'O' && key != 'N');
    if (key != kEsc) WritePageStatus(static_cast<uint8_t>(std::strchr(kModes, key) - kModes + 1));
    EndPrompt(rows);
}

// A new security level typed on the status line: digits build it (the
// first one starts a new number), backspace takes the last digit off, and a
// digit that would pass 65535 is ignored. Enter applies it with the
// board's limits for that level; ESC keeps the old one.
void HotkeySecurity() {
    bool onTerminal = ConsoleActive();
    BottomRows rows;
    SaveBottomRows(rows);
    uint8_t savedAttr = localAttr;
    localAttr = StatusAttribute();
    uint32_t value = door.exitInfo.security();
    bool first = true;
    WriteAt(0, kPromptRow2, CharString(' ', kScreenColumns));
    uint8_t key;
    do {
        WriteAt(0, kPromptRow, PadRightSpaces(Str("Enter new security: ") + LongToStr(value) + "_", kScreenColumns));
        do key = ReadPromptKey(onTerminal);
        while (key != kBackspace && key != kEnter && key != kEsc && !(key >= '0' && key <= '9'));
        if (first && key != kBackspace && key != kEnter) value = 0;
        if (key == kBackspace) {
            value /= 10;
        } else if (key >= '0' && key <= '9') {
            uint32_t next = value * 10 + (key - '0');
            if (next <= kHighestSecurity) value = next;
        }
        first = false;
    } while (key != kEnter && key != kEsc);
    if (key == kEnter) ApplyLimits(static_cast<uint16_t>(value));
    EndPrompt(rows);
    localAttr = savedAttr;
}

// One character of line noise: a random byte, a control character more
// often than by chance (a draw above 32 is drawn again, twice), never one
// the output path would act on or flow control (see NoiseExcluded).
uint8_t LineNoiseChar() {
    for (;;) {
        uint32_t c = RandomBelow(255);
        if (c > 32) c = RandomBelow(255);
        if (c > 32) c = RandomBelow(255);
        if (!NoiseExcluded(c)) return static_cast<uint8_t>(c);
    }
}

// 51 characters of line noise on both screens.
void HotkeyLineNoise() {
    Str noise;
    for (int i = 0; i < kLineNoiseLength; ++i) noise += LineNoiseChar();
    Out(noise);
}

// A local caller: the door ends. Otherwise DTR drops and the door goes on
// until the supervision finds the carrier gone ("Carrier lost.").
void HotkeyHangUp() {
    if (door.localMode) EndProgram(0);
    SetDtr(false);
}

// The command interpreter on the sysop's console, the caller told before and
// after, the local screen and status line as they were afterwards. The
// status line is switched off by the run itself, after it has handed the
// board's record over: switched off here first, the interpreter and a door
// ended during it would give the board "off" instead of the sysop's page.
void HotkeyDosShell() {
    Out(door.shellLeaveText);
    FlushOutput();
    HeldRegion saved;
    SaveScreenRegion(saved.block, 1, 1, kScreenColumns, kScreenRows);
    ScreenClear();
    RunExternal(door.boardConfig.swapForShell() ? "*C*M" : "*C");
    RestoreScreenRegion(saved.block);
    Out(door.shellReturnText);
    FlushOutput();
}

// Security 0 and no time left for the board, the caller told why (the
// LockOut display file, or language text 37 when there is none), the line
// dropped and the door ended.
void HotkeyLockOut() {
    door.exitInfo.security() = 0;
    if (!door.localMode) PurgeOutput();
    SetStopKeys(Str());
    // Both colour changes go out, so the caller's terminal ends in grey on
    // black whatever it was believed to show.
    Out("\x60" "a255:\x60" "a7:");
    DoorClearScreen();
    if (ShowTextFile("LockOut", Str(), 0) != kDisplayShown) OutLn(GetLanguageText(kTextAccessSuspended));
    AppendActivityLog("User disconnected after lockout message.");
    WaitUntilSent();
    AdjustTime(-static_cast<int>(door.exitInfo.timeLeft()));
    SetDtr(false);
    EndProgram(0);
}

// The "[SN]" mark on page 1 comes and goes with the flag.
void HotkeySysopNext() {
    door.exitInfo.sysopNext() = !door.exitInfo.sysopNext();
    ShowStatusPage(1 + kStatusPageRedraw);
}

// One minute more for the caller, shown on page 1.
void HotkeyMoreTime() {
    AdjustTime(1);
    ShowStatusPage(1);
}

// The minute under way counts as whole: it is charged at once, with its
// warning, and at the last minute the door ends with the limit message.
void HotkeyLessTime() {
    door.minuteTicks = kTicksPerMinute;
    ShowStatusPage(1);
    SupervisionTick();
}

// Function-key entry n (1 to 10) of the board configuration. An entry
// beginning with "#" names a display file (stop keys "sS", the more-prompt
// on); one beginning with "?", or an empty one, does nothing; anything else
// is a command run on a cleared screen after text 473.
void HotkeyFunctionKey(int n) {
    if (n < 1 || n > 10) return;
    Str entry = Trim(door.boardConfig.functionKeys()[static_cast<size_t>(n - 1)].get());
    if (entry.empty() || entry[0] == '?') return;
    if (entry[0] == '#') {
        entry.Erase(0, 1);
        ShowTextFile(entry, "sS", 1);
        return;
    }
    DoorClearScreen();
    OutLn(GetLanguageText(kTextRunningCommand));
    RunExternal(entry);
}
