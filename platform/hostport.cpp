// The host FOSSIL driver: the caller's line as a descriptor (or a pair of
// them), with the FOSSIL's buffering done here. Output collects in a bounded
// queue and leaves in one write() per flush; input is read in big chunks and
// handed out a byte at a time; carrier is a flag kept from poll events, read
// errors, write errors and SIGHUP. A telnet transport adds the protocol on
// both directions (option negotiation answered here, IAC escaped), and a
// UTF-8 line translates between the caller's UTF-8 and the door's CP437.
//
// Writes never block the process: a line without room is waited for in the
// clock's waits (which keep serving signals and the console), with the wait
// work run every round, so a caller who stops reading cannot stop the door's
// supervision.
//
// One port is driven at a time (a door talks to one caller). The connection
// outlives FOSSIL deinitialisation: closing the port only stops listening to
// it, so that a child program can use the line and the door can take it back.
//
// This file holds the FOSSIL calls on the one port (open, close, status,
// read, purge, DTR, break, reset) and the state the pieces share; the queue,
// the telnet machine, the character forms and the transports are in the
// hostport_*.cpp files beside it (see hostport_internal.h).
#include "platform/hostport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/hostport_internal.h"
#include "platform/program_end.h"

namespace hostport_internal {

int64_t flushAgeMicros = kDefaultFlushAgeMicros;

// The buffers live outside the record so that resetting it stays cheap.
uint8_t inBuffer[kInCapacity];
uint8_t outBuffer[kOutCapacity];

Port port;

// Puts the record back to "no transport".
void ClearPort() { port = Port{}; }
bool readWanted = true;
void (*waitWork)() = nullptr;
char openError[200] = "";

bool IsOpen(uint16_t index) { return port.exists && port.open && port.index == index; }

bool Carrier() { return !port.lost && port.cdUp; }

void LoseCarrier() {
    port.lost = true;
    port.outLen = 0;
}

}  // namespace hostport_internal

using namespace hostport_internal;

namespace {

bool hookInstalled = false;

// A read that waits for a byte looks at hang-up and termination requests at
// least this often.
constexpr int kReadPollMs = 250;

}  // namespace

// FOSSIL 04h. Initialises port `index`: makes its transport the first time
// (a telnet connection is negotiated then), puts a terminal line in raw mode
// and lets waits wake on its input. True when the driver answered (the port
// is ready); false when no transport can be made, and HostPortOpenError then
// says which setting failed and why. A port already open is set up again
// all the same: a child program that shared it may have changed the line.
bool HostPortOpen(uint16_t index) {
    if (index >= kHostPortCount) {
        if (index == 0xFFFF)
            snprintf(openError, sizeof openError, "the board named no COM port for the caller");
        else
            snprintf(openError, sizeof openError, "COM%u has no driver: TOLK_COM1 to TOLK_COM%u name the lines",
                     index + 1u, static_cast<unsigned>(kHostPortCount));
        return false;
    }
    if (port.exists && port.index != index) HostPortReset();
    if (!port.exists && !MakeTransport(index)) return false;
    if (port.open) {
        MakeRaw();
        return true;
    }
    port.open = true;
    MakeRaw();
    if (!hookInstalled) {
        AddBeforeWaitHook(BeforeWait);
        hookInstalled = true;
    }
    WatchInput(true);
    if (port.telnet && !port.negotiated) {
        // Characters at once and without local echo: we echo, and neither
        // side waits for go-ahead. Binary both ways, so that no client strips
        // the eighth bit of the door's CP437. Its terminal type tells how its
        // keys read; its window size comes along.
        port.negotiated = true;
        QueueCommand(kWill, kOptEcho);
        QueueCommand(kWill, kOptSga);
        QueueCommand(kDo, kOptSga);
        QueueCommand(kWill, kOptBinary);
        QueueCommand(kDo, kOptBinary);
        QueueCommand(kDo, kOptTtype);
        QueueCommand(kDo, kOptNaws);
        port.usEcho = port.usSga = port.himSga = kOptWantYes;
        port.usBinary = port.himBinary = port.himTtype = port.himNaws = kOptWantYes;
        FlushQueue(false);
    }
    return true;
}

// Why the last HostPortOpen failed: the setting and the reason.
const char* HostPortOpenError() { return openError; }

// FOSSIL 05h: flushes, restores a terminal line's settings and stops
// listening. The connection itself stays up for the next open (a child
// program started meanwhile can use the line).
void HostPortClose(uint16_t index) {
    if (!IsOpen(index)) return;
    FlushQueue(true);
    if (port.terminal && !port.lost && port.outLen == 0) tcdrain(port.outFd);
    RestoreTerminal();
    WatchInput(false);
    port.open = false;
}

// FOSSIL 03h: the status word (carrier, data available, output empty); 0
// for a port that is not open. Carrier and input are refreshed here, and
// output that has waited long enough is written.
uint16_t HostPortStatus(uint16_t index) {
    if (!IsOpen(index)) return 0;
    // The poll's clock reading serves the query: the output path asks
    // twice per poll, and reading the clock is much of what a query costs.
    const int64_t now = PollMonotonicMicros();
    Refresh(now);
    // Status is asked for every character of a running display; writing
    // here each time would cost a system call per byte. Output leaves at the
    // end of the transfer, before the next wait, or once it has waited a
    // little.
    if (port.outLen > 0 && now - port.queuedSince >= flushAgeMicros) {
        FlushQueue(false);
        // A line with no room is tried again after the same pause, not at
        // the very next query.
        if (port.outLen > 0) port.queuedSince = now;
    }
    uint16_t status = 0;
    if (Carrier()) status |= 0x0080;
    if (port.inPos < port.inLen) status |= 0x0100;
    if (port.outLen == 0) status |= 0x4000;
    return status;
}

// The cached carrier flag, without any system call (for per-byte checks).
bool HostPortCarrierCached(uint16_t index) { return IsOpen(index) && Carrier(); }

// FOSSIL 02h: the next byte, waiting for it; 0 once carrier is gone.
uint8_t HostPortRead(uint16_t index) {
    if (!IsOpen(index)) return 0;
    while (port.inPos == port.inLen) {
        FlushQueue(false);
        Refresh(RealMonotonicMicros());
        if (port.inPos < port.inLen) break;
        if (port.lost) return 0;
        // A telnet caller who reads nothing while the replies have filled
        // their room is not read until it takes some: the wait is for that.
        const bool held = ReadLimit() == 0;
        struct pollfd p[2] = {{held ? port.writeFd : port.inFd, static_cast<short>(held ? POLLOUT : POLLIN), 0},
                              {SignalWakeFd(), POLLIN, 0}};
        poll(p, p[1].fd >= 0 ? 2 : 1, kReadPollMs);
        if (HangupRequested() || TerminationRequested()) return 0;
        // Any other signal: the wake pipe is emptied (or it would end every
        // poll at once) and a break ends the door, as at every wait.
        CheckPendingSignals();
    }
    return port.in[port.inPos++];
}

// Bytes of the caller's already read from the line and not yet taken,
// without a look at the line (the status query looks).
bool HostPortInputBuffered(uint16_t index) { return IsOpen(index) && port.inPos < port.inLen; }

// FOSSIL 09h: drops queued output.
void HostPortPurge(uint16_t index) {
    if (!IsOpen(index)) return;
    port.outLen = 0;
    if (port.terminal) tcflush(port.outFd, TCOFLUSH);
}

// FOSSIL 06h. Lowering DTR hangs up: a serial line drops DTR (the modem then drops
// carrier); a connection is shut down; a pipe's write side is closed. Where
// no hang-up is possible carrier is simply gone from then on.
void HostPortSetDtr(uint16_t index, bool on) {
    if (!IsOpen(index)) return;
    if (port.modemLines) {
        int dtr = TIOCM_DTR;
        ioctl(port.inFd, on ? TIOCMBIS : TIOCMBIC, &dtr);
        if (!on) {
            port.cdUp = false;
            LoseCarrier();
        }
        return;
    }
    if (on || port.lost) return;
    FlushQueue(false);  // what fits goes out before the line does
    if (port.inSocket) shutdown(port.inFd, SHUT_RDWR);
    if (port.outSocket && port.outFd != port.inFd) shutdown(port.outFd, SHUT_RDWR);
    if (!port.outSocket && !port.terminal) {
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, port.outFd);
            close(null);
        }
        // Our own way onto the pipe would keep it open for the reader.
        if (port.writeFd >= 0) {
            RemoveWaitSource(port.writeFd);
            close(port.writeFd);
            port.writeFd = -1;
        }
    }
    LoseCarrier();
}

// FOSSIL 1Ah: starts or stops a break (serial lines only).
void HostPortBreak(uint16_t index, bool on) {
    if (!IsOpen(index) || !port.terminal) return;
    if (on) FlushQueue(true);  // the break follows what was sent before it
    ioctl(port.outFd, on ? TIOCSBRK : TIOCCBRK, 0);
}

// The input layer says whether it would take bytes now; while it would not
// (the key buffer is full), waits do not wake on the caller's input.
void PortSetReadWanted(bool wanted) { readWanted = wanted; }

// For tests: forgets every transport (closes connections this layer made).
void HostPortReset() {
    if (port.exists) {
        if (port.open) {
            RestoreTerminal();
            WatchInput(false);
        }
        if (port.writeFd >= 0) close(port.writeFd);
        if (port.ownsFds) {
            close(port.inFd);
            if (port.outFd != port.inFd) close(port.outFd);
        }
    }
    ClearPort();
    readWanted = true;
    flushAgeMicros = kDefaultFlushAgeMicros;
    descriptorDir = kDefaultDescriptorDir;
    waitWork = nullptr;
    openError[0] = 0;
}
