// The FOSSIL port layer: the door's only access to the caller's line. Every
// operation is a no-op while no port is selected (portIndex 255) or the
// caller sits at the local keyboard; the driver itself is the host transport
// of platform/hostport.h.
#include "terminal/fossil.h"

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/hostport.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "session/setup_error.h"
#include "sysop/node_files.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "text/text.h"

#include <string>

namespace {

constexpr uint16_t kNoPort = 255;

bool NoPort() { return door.portIndex == kNoPort || door.localMode; }

}  // namespace

// Chooses the FOSSIL port every later operation talks to.
void SelectPort(uint16_t index) { door.portIndex = index; }

// Initialises the driver on the selected port; when none answers, tells the
// sysop and ends the door (exit code 0). A door started by a board has no
// screen anyone watches: the report (the activity log, or MURALIS.ERR) says
// which port, its TOLK_COM setting and why it could not be opened.
void OpenPort() {
    if (NoPort()) return;
    if (HostPortOpen(door.portIndex)) return;
    OutLn("Unable to initialize fossil driver!!");
    Out("\a\a\a");
    FlushOutput();
    std::string where = HostPortOpenError();
    if (door.portIndex < kHostPortCount) where = "COM" + std::to_string(door.portIndex + 1) + ", " + where;
    ReportSetupError("Unable to initialize fossil driver!! (" + where + ")");
    EndProgram(0);
}

// Deinitialises the driver (queued output is written first).
void ClosePort() {
    if (NoPort()) return;
    HostPortClose(door.portIndex);
}

// The driver's status word; 0 without a port.
uint16_t PortStatus() {
    if (NoPort()) return 0;
    return HostPortStatus(door.portIndex);
}

// Sends one byte, silently dropped while carrier is gone.
void SendByte(uint8_t b) {
    if (NoPort()) return;
    if (!HostPortCarrierCached(door.portIndex)) return;
    HostPortWrite(door.portIndex, &b, 1);
}

// The bulk form of SendByte: the same bytes in the same order.
void SendBytes(const uint8_t* bytes, size_t count) {
    if (NoPort() || count == 0) return;
    if (!HostPortCarrierCached(door.portIndex)) return;
    HostPortWrite(door.portIndex, bytes, count);
}

void SendText(const Str& s) { SendBytes(s.data(), s.size()); }

// SendBytes for characters that both screens show as glyphs: on a UTF-8
// line every one goes out as its glyph, the PC's for 01h-1Fh and 7Fh too.
void SendShown(const uint8_t* bytes, size_t count) {
    if (NoPort() || count == 0) return;
    if (!HostPortCarrierCached(door.portIndex)) return;
    HostPortWriteShown(door.portIndex, bytes, count);
}

// The next byte from the caller, waiting for one (ask ByteAvailable first);
// 0 without a port.
uint8_t ReceiveByte() {
    if (NoPort()) return 0;
    return HostPortRead(door.portIndex);
}

bool ByteAvailable() { return (PortStatus() & kStatusDataAvailable) != 0; }

bool CarrierPresent() { return (PortStatus() & kStatusCarrier) != 0; }

// Returns once the output buffer is empty or carrier is gone. The wait is
// supervised; a caller who takes nothing for a while is not waited for (what
// is queued stays queued), so that the message before an end can never hold
// the end up.
void WaitUntilSent() {
    uint16_t status = PortStatus();
    if (!(status & kStatusCarrier) || (status & kStatusOutputEmpty)) return;
    HostPortDrain(door.portIndex);
    NoteStalledLine();
}

// Discards unsent output; with the board's send-break setting, then sends a
// 250 ms break and waits another 250 ms.
void PurgeOutput() {
    if (NoPort()) return;
    HostPortPurge(door.portIndex);
    if (door.modemConfig.sendBreak()) {
        HostPortBreak(door.portIndex, true);
        PlainDelay(250);
        HostPortBreak(door.portIndex, false);
        PlainDelay(250);
    }
}

// Raises or lowers DTR; lowering it hangs up.
void SetDtr(bool on) {
    if (NoPort()) return;
    HostPortSetDtr(door.portIndex, on);
}

// Opens the caller's port named by the drop file: only for a remote caller
// with a name. COM port 0 (no drop file read) gives index FFFFh, a port no
// driver answers on.
void OpenSessionPort() {
    if (door.localMode || door.exitInfo.userName().length() == 0) return;
    SelectPort(static_cast<uint16_t>(door.comPort - 1));
    OpenPort();
}

// While the door waits for room on the caller's line, the supervision goes
// on (SuperviseWhileWaitingForRoom); the exit path switches it off, as no
// minute may be charged and no sysop command started while the door ends.
// It has work when a key wait would: the wait sleeps until then.
void SupervisePortWaits(bool on) {
    HostPortSetWaitWork(on ? SuperviseWhileWaitingForRoom : nullptr);
    int64_t (*due)() = [] { return MicrosUntilNextDue(); };
    HostPortSetWaitWorkDue(on ? due : nullptr);
}

// Once per stall of the caller's line, the activity log says that output
// was given up, so the sysop knows why the caller's screen may lack it.
void NoteStalledLine() {
    if (HostPortTakeStallNote())
        AppendActivityLog("The caller took no output for 5 seconds; what could not be sent was given up.");
}

// Whether the caller's telnet client named a terminal of xterm's kind (the
// terminals of today, and telnet in any of them).
bool CallerTerminalTypeIsXterm() {
    static const char* const kKin[] = {"xterm", "vt1", "vt2", "linux", "screen", "tmux", "putty", "rxvt"};
    const char* type = HostPortTerminalType();
    for (const char* kin : kKin) {
        size_t n = 0;
        while (kin[n] && type[n] && (type[n] | 0x20) == kin[n]) ++n;
        if (kin[n] == 0) return true;
    }
    return false;
}

// The caller's character set and terminal at session open. TOLK_CHARSET:
// cp437 (the door's bytes as they are), utf8, or auto (the default): an ANSI
// caller's terminal is asked once, bounded (HostPortProbe), which also tells
// whether it defers the wrap at column 80 and its size (unless NAWS said);
// no answer means CP437, a PC-like terminal of 80 x 25. AVATAR commands carry
// raw bytes, so an AVATAR caller keeps CP437 whatever is set.
//
// An ANSI caller whose terminal defers the wrap, is wider than 80 columns or
// is of xterm's kind (by TERMINAL-TYPE or the probe) then gets the PC's
// screen (CallerFixups): the cursor put right after column 80, the PC's
// colours after a reset, a scrolling region of rows 1-25 on a taller one;
// without UTF-8, 80h-9Fh (C1 controls to it) go out as letters.
void SelectCallerCharset() {
    callerFixups = CallerFixups{};
    ScreenCallerWrapKnown(false);
    if (NoPort()) return;
    Str value = GetEnv("TOLK_CHARSET");
    Str setting = UpperCase(Trim(value));
    const bool ansi = door.ansiOn && !door.avatarOn;
    bool utf8 = false;
    CallerProbe probe;
    if (setting == Str("CP437")) {
        utf8 = false;
    } else if (setting == Str("UTF8") || setting == Str("UTF-8")) {
        utf8 = true;
    } else if (setting.empty() || setting == Str("AUTO")) {
        if (ansi) probe = HostPortProbe(door.portIndex, kCharsetProbeMicros);
        utf8 = probe.utf8;
    } else {
        AppendActivityLog(Str("TOLK_CHARSET=") + value + " is not cp437, utf8 or auto; the caller gets CP437.");
    }
    if (door.avatarOn) return;
    HostPortSetUtf8(door.portIndex, utf8);
    if (!ansi) return;

    int columns = probe.columns, rows = probe.rows;
    HostPortWindowSize(columns, rows);
    const bool xterm = CallerTerminalTypeIsXterm() || probe.defersWrap;
    // A terminal of xterm's kind defers the wrap unless it answered otherwise.
    const bool defers = probe.wrapKnown ? probe.defersWrap : xterm;
    callerFixups.wrapAfterColumn80 = defers || columns > kScreenColumns;
    callerFixups.pcColoursAfterReset = xterm;
    if (probe.wrapKnown || callerFixups.wrapAfterColumn80) ScreenCallerWrapKnown(true);
    if (xterm && !utf8) HostPortSetC1Letters(door.portIndex, true);
    if (rows > kScreenRows) {
        callerFixups.scrollRegion = true;
        SendText(Str("\x1b[1;25r"));
    }
}
