// The FOSSIL port layer: the door's only access to the caller's line. Every
// operation is a no-op while no port is selected (portIndex 255) or the
// caller sits at the local keyboard; the driver itself is the host transport
// of platform/hostport.h.
#include "terminal/fossil.h"

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/hostport.h"
#include "platform/program_end.h"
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
    HostPortSetWaitWorkDue(on ? MicrosUntilNextDue : nullptr);
}

// Once per stall of the caller's line, the activity log says that output
// was given up, so the sysop knows why the caller's screen may lack it.
void NoteStalledLine() {
    if (HostPortTakeStallNote())
        AppendActivityLog("The caller took no output for 5 seconds; what could not be sent was given up.");
}

// The caller's character set at session open, from TOLK_CHARSET: cp437 (the
// default: the door's bytes as they are), utf8, or auto (an ANSI caller's
// terminal is asked, see HostPortProbeUtf8; no answer means cp437). AVATAR
// commands carry raw bytes, so an AVATAR caller keeps CP437 whatever is set.
void SelectCallerCharset() {
    if (NoPort()) return;
    Str value = GetEnv("TOLK_CHARSET");
    Str setting = UpperCase(Trim(value));
    bool utf8;
    if (setting.empty() || setting == Str("CP437")) {
        return;
    } else if (setting == Str("UTF8") || setting == Str("UTF-8")) {
        utf8 = true;
    } else if (setting == Str("AUTO")) {
        utf8 = door.ansiOn && !door.avatarOn && HostPortProbeUtf8(door.portIndex, kCharsetProbeMicros);
    } else {
        AppendActivityLog(Str("TOLK_CHARSET=") + value + " is not cp437, utf8 or auto; the caller gets CP437.");
        return;
    }
    if (door.avatarOn) return;
    HostPortSetUtf8(door.portIndex, utf8);
}
