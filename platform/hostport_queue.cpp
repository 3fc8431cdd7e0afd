// The caller's line as buffers: the output queue, written in one write() per
// flush and never blocking, with the wait for room that keeps the door's
// supervision going while a slow caller holds it up, and the room kept in it
// for telnet replies; and on the input side the chunked reads (no further
// than that room allows), the carrier kept from poll events, and the wait
// sources that let the clock's waits wake for the line.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/hostport.h"
#include "platform/hostport_internal.h"
#include "platform/program_end.h"
#include "text/scope.h"

namespace hostport_internal {

namespace {

// How long a look at the line stands while output streams.
constexpr int64_t kStreamingLookMicros = 200;
// One round of a wait for room without a due time for its work: about a
// timer tick, so that the wait work runs as often as it would while the
// door waits for keys.
constexpr int64_t kRoomRoundMicros = 55000;

uint64_t writeCalls = 0;
int64_t (*waitWorkDue)() = nullptr;
int roomWaitDepth = 0;
// While a wait for room has no work that would take the caller's keys, the
// keys must not end its rounds (they would stay ready and the wait spin).
bool keysIgnored = false;

// --- Output -------------------------------------------------------------

// One write() of everything queued; what did not fit stays queued. Errors
// other than EINTR and EAGAIN lose carrier.
void WriteOnce() {
    ssize_t n;
    ++writeCalls;
    if (port.outSocket) {
        n = send(port.writeFd, port.out, port.outLen, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (port.writeNonBlocking) {
        n = write(port.writeFd, port.out, port.outLen);
    } else {
        // The board's own description (the line could not be opened once
        // more): non-blocking for this write only. Room for a byte is no
        // room for the queue, and a blocking write would wait for all of it.
        int flags = fcntl(port.writeFd, F_GETFL);
        fcntl(port.writeFd, F_SETFL, flags | O_NONBLOCK);
        n = write(port.writeFd, port.out, port.outLen);
        int saved = errno;
        fcntl(port.writeFd, F_SETFL, flags);
        errno = saved;
    }
    if (n > 0) {
        size_t done = static_cast<size_t>(n);
        std::memmove(port.out, port.out + done, port.outLen - done);
        port.outLen -= done;
        port.stalled = port.givenUp = false;
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    LoseCarrier();
}

// One attempt at writing the queue, never blocking: a descriptor that could
// block is asked for room first.
void WriteNow() {
    if (port.outLen == 0 || port.lost) return;
    if (!port.writeNonBlocking) {
        struct pollfd p = {port.writeFd, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) {
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) LoseCarrier();
            return;
        }
    }
    WriteOnce();
}

// How much of the queue ordinary output may fill: all of it, less the room
// kept for replies on a telnet line.
size_t DataCapacity() { return port.telnet ? kOutCapacity - kReplyReserve : kOutCapacity; }

// Room for ordinary output (none while replies fill the room kept for them
// and more).
size_t DataRoom() { return port.outLen < DataCapacity() ? DataCapacity() - port.outLen : 0; }

// Output the stalled line did not take is thrown away (or will never go):
// the door is told once per stall.
void GiveUpOutput() {
    if (!port.givenUp) port.stallNoted = true;
    port.givenUp = true;
}

// Waits until the queue has room for `needed` bytes, writing as the line
// takes them. The wait sleeps in the clock's waits (woken by room on the
// line, the caller's keys, the console and signals) and runs the wait work
// every round, so time, carrier, inactivity and the sysop's keys go on.
//
// A wait for room in the middle of output (`mustQueue`) that the work
// supervises goes on until the room comes or the work ends the door. Every
// other wait (a drain; one without work; one started from inside the work,
// which already runs because the line is full) gives up once the line has
// taken nothing for kStalledLineMicros, at once when it is known to be
// stalled. Returns whether the room came.
bool WaitForRoom(size_t needed, bool mustQueue) {
    // Both are put back however the wait ends (the work may end the program
    // from inside it).
    Restored<int> depth(roomWaitDepth, roomWaitDepth + 1);
    Restored<bool> keys(keysIgnored, keysIgnored || waitWork == nullptr);
    const bool bounded = !mustQueue || waitWork == nullptr || roomWaitDepth > 1;
    // Only a bounded wait needs the time (the clock is not free).
    int64_t since = bounded ? NowMicros() : 0;
    for (;;) {
        if (port.lost) {
            port.outLen = 0;
            return false;
        }
        if (HangupRequested()) {
            LoseCarrier();
            return false;
        }
        if (TerminationRequested()) {
            // The door is asked to end; a caller who reads nothing must not
            // hold it up. What the line takes at once still goes (the exit's
            // colours and scrolling region put back); the rest is given up.
            WriteNow();
            port.outLen = 0;
            return false;
        }
        size_t before = port.outLen;
        WriteNow();
        if (port.lost) continue;
        if (DataRoom() >= needed) return true;
        // The wait sleeps until the line takes more, a key, a signal or the
        // console wakes it, or the work has something due (a slow caller
        // costs no wake-up a tick).
        int64_t round = waitWork && waitWorkDue ? waitWorkDue() : kRoomRoundMicros;
        if (bounded) {
            int64_t now = NowMicros();
            if (port.outLen < before) since = now;
            if (port.stalled || now - since >= kStalledLineMicros) {
                port.stalled = true;
                return false;
            }
            round = std::min(round, kStalledLineMicros - (now - since));
        }
        WaitForEvents(round);
        if (waitWork) waitWork();
    }
}

}  // namespace

// Writes the queue. Without `wait`, one attempt (a partial write leaves the
// rest queued); with it, waits for room until all is out, carrier is gone or
// the line has taken nothing for a while. What a stalled line leaves queued
// goes out once it takes output again; only a door that is ending (its waits
// no longer supervised) gives it up.
void FlushQueue(bool wait) {
    if (!port.exists || port.writeFd < 0) return;
    if (port.lost) {
        port.outLen = 0;
        return;
    }
    if (HangupRequested()) {
        LoseCarrier();
        return;
    }
    if (port.outLen == 0) return;
    if (!wait) {
        WriteNow();
        return;
    }
    if (!WaitForRoom(DataCapacity(), false) && port.stalled && waitWork == nullptr && port.outLen > 0) GiveUpOutput();
}

// Appends output bytes to the queue as they are (encoded data). A piece that
// fits the queue goes in whole, after waiting for room for all of it, so that
// output written by the wait work meanwhile lands before it, never inside it
// (an escape sequence or an IAC pair stays together). When the wait for room
// gives up, the bytes are dropped.
void QueueRaw(const uint8_t* bytes, size_t count) {
    while (count > 0 && !port.lost) {
        size_t n = std::min(count, DataCapacity());
        if (DataRoom() < n && !WaitForRoom(n, true)) {
            if (port.stalled) GiveUpOutput();
            return;
        }
        if (port.lost) return;
        if (port.outLen == 0) port.queuedSince = RealMonotonicMicros();
        std::memcpy(port.out + port.outLen, bytes, n);
        port.outLen += n;
        bytes += n;
        count -= n;
    }
}

// Appends a telnet reply behind everything queued, never waiting: the line
// is read only as far as the room left holds every reply the bytes read can
// cause (ReadLimit), so the room is always there (the check only keeps a
// reply that broke that rule from being written past the queue).
void QueueReply(const uint8_t* bytes, size_t count) {
    if (port.lost || kOutCapacity - port.outLen < count) return;
    if (port.outLen == 0) port.queuedSince = RealMonotonicMicros();
    std::memcpy(port.out + port.outLen, bytes, count);
    port.outLen += count;
}

// --- Input and carrier ----------------------------------------------------

// How many bytes the line may be read now: a chunk, on a telnet line no more
// than the replies they may cause leave room for (none while the caller,
// reading nothing, has the room filled: then it is held up by not being read).
size_t ReadLimit() {
    if (!port.telnet) return kReadChunk;
    return std::min(kReadChunk, kCommandBytes * ((kOutCapacity - port.outLen) / kRepliesPerCommand));
}

// Reads one chunk when the descriptor has something and there is room, for
// the bytes and for the replies they may cause. Returns true when a read was
// made.
bool ReadChunk() {
    if (port.inPos == port.inLen) port.inPos = port.inLen = 0;
    if (port.inPos > 0 && kInCapacity - port.inLen < kReadChunk) {
        std::memmove(port.in, port.in + port.inPos, port.inLen - port.inPos);
        port.inLen -= port.inPos;
        port.inPos = 0;
    }
    const size_t limit = ReadLimit();
    if (kInCapacity - port.inLen < kReadChunk || limit == 0) return false;
    uint8_t raw[kReadChunk];
    ssize_t n = port.inSocket ? recv(port.inFd, raw, limit, MSG_DONTWAIT) : read(port.inFd, raw, limit);
    if (n == 0) {
        LoseCarrier();  // end of file: the caller is gone
        return true;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) LoseCarrier();  // EIO: pty hung up
        return true;
    }
    if (port.telnet) {
        TelnetInput(raw, static_cast<size_t>(n));
    } else if (port.utf8) {
        for (ssize_t i = 0; i < n; ++i) StoreText(raw[i]);
    } else {
        std::memcpy(port.in + port.inLen, raw, static_cast<size_t>(n));
        port.inLen += static_cast<size_t>(n);
    }
    return true;
}

// Refreshes carrier and input from one zero-timeout poll (and, on a line
// with modem lines, the CD line). While bytes are still buffered nothing is
// asked of the system: they are delivered first (a paste costs one read, not
// a poll per byte), and a hang-up after them is seen once they are taken.
void Refresh(int64_t now) {
    if (port.lost) return;
    if (HangupRequested()) {
        LoseCarrier();
        return;
    }
    if (port.inPos < port.inLen) return;
    // While output streams, the status is asked for after every transfer of
    // 128 characters; one look at the line per short interval is enough then
    // (a hang-up or a key shows a fraction of a millisecond later). At any
    // other time every query looks.
    if (port.transferMarked) {
        port.transferMarked = false;
        port.lastTransferAt = now;
    }
    if (now - port.lastTransferAt < kStreamingLookMicros && now - port.lastLookAt < kStreamingLookMicros) return;
    port.lastLookAt = now;
    struct pollfd p[2] = {{port.inFd, POLLIN, 0}, {port.outFd, 0, 0}};
    int count = port.outFd != port.inFd ? 2 : 1;
    if (poll(p, static_cast<nfds_t>(count), 0) > 0) {
        if (p[0].revents & POLLIN) {
            // Data before a hang-up is still read; the end shows as EOF.
            if (!ReadChunk() && (p[0].revents & (POLLHUP | POLLERR))) LoseCarrier();
        } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            LoseCarrier();
        }
        if (count == 2 && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) LoseCarrier();
    }
    if (!port.lost && port.modemLines) {
        int lines = 0;
        if (ioctl(port.inFd, TIOCMGET, &lines) == 0) {
            port.cdUp = (lines & TIOCM_CD) != 0;
            if (!port.cdUp) LoseCarrier();
        }
    }
}

namespace {

bool InputWanted() {
    if (!port.exists || !port.open || port.lost || !readWanted || keysIgnored) return false;
    // With no room (for the bytes or for the replies they may cause) the
    // descriptor would stay ready and the wait would spin; room on the line
    // ends the wait instead (OutputWanted).
    return (port.inPos > 0 || kInCapacity - port.inLen >= kReadChunk) && ReadLimit() > 0;
}

// Bytes already read from the line but not yet taken must end a wait as
// input on the descriptor would: a pipe that always holds a byte stands for
// them while there are any.
int readyPipe[2] = {-1, -1};

bool BufferedWanted() { return port.exists && port.open && readWanted && !keysIgnored && port.inPos < port.inLen; }

bool OutputWanted() { return port.exists && port.open && !port.lost && port.outLen > 0; }

}  // namespace

void WatchInput(bool on) {
    if (!on) {
        RemoveWaitSource(port.inFd);
        if (readyPipe[0] >= 0) RemoveWaitSource(readyPipe[0]);
        if (port.writeFd >= 0) RemoveWaitSource(port.writeFd);
        return;
    }
    AddWaitSource(WaitSource{port.inFd, POLLIN, InputWanted});
    if (readyPipe[0] < 0 && pipe2(readyPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        uint8_t one = 1;
        if (write(readyPipe[1], &one, 1) != 1) {
            close(readyPipe[0]);
            close(readyPipe[1]);
            readyPipe[0] = readyPipe[1] = -1;
        }
    }
    if (readyPipe[0] >= 0) AddWaitSource(WaitSource{readyPipe[0], POLLIN, BufferedWanted});
    // Room on the line for what is queued ends a wait too, so that a door
    // waiting for keys goes on writing to a caller who reads slowly. The
    // write descriptor is watched (never the same number as the input one).
    if (port.writeFd >= 0) AddWaitSource(WaitSource{port.writeFd, POLLOUT, OutputWanted});
}

// Before every wait the caller gets everything written so far that the line
// takes now; the rest goes when the line has room (which ends the wait).
// A wait whose queue this empties has had its room: it returns at once
// rather than sleep until something else wakes it (a door waiting for the
// line to take its output would sleep on).
void BeforeWait() {
    if (!port.exists || !port.open) return;
    bool queued = port.outLen > 0;
    FlushQueue(false);
    if (queued && port.outLen == 0) LimitNextWait(0);
}

}  // namespace hostport_internal

using namespace hostport_internal;

// The output path finished a transfer (its bytes are queued); while
// transfers follow each other closely the line is looked at less often. The
// time is taken at the next status query (which follows at once: the
// transfer polls input), not here, to read the clock once less per transfer.
void HostPortMarkTransfer() {
    if (port.exists && port.open) port.transferMarked = true;
}

// The end of one output transfer: one write() attempt of what is queued
// (what does not fit stays queued; the door does not wait here).
void HostPortEndTransfer() {
    if (!port.exists || !port.open) return;
    FlushQueue(false);
    port.lastTransferAt = RealMonotonicMicros();
}

// Writes what is queued, waiting for room if need be, until everything is
// out, carrier is gone or the line has taken nothing for a while (what it
// did not take then stays queued).
void HostPortFlush() {
    if (port.exists && port.open) FlushQueue(true);
}

// Flushes, then waits until the line has sent everything (tcdrain).
void HostPortDrain(uint16_t index) {
    if (!IsOpen(index)) return;
    FlushQueue(true);
    if (port.terminal && !port.lost && port.outLen == 0) {
        // A line held up by flow control must not keep a door that is asked
        // to end (or has hung up) from ending.
        while (tcdrain(port.outFd) != 0 && errno == EINTR && !HangupRequested() && !TerminationRequested()) {
        }
    }
}

// The work done in every round of a wait for room on the line (the door's
// supervision: time, carrier, inactivity, hot keys); none by default. It may
// write to the line again and may end the program. A wait for room with no
// work, or one started from inside the work, gives up once the line has
// taken nothing for kStalledLineMicros.
void HostPortSetWaitWork(void (*work)()) { waitWork = work; }

// How long the wait work has nothing to do (microseconds), so that a wait
// for room sleeps that long unless an event comes; without it, the work
// runs about every tick.
void HostPortSetWaitWorkDue(int64_t (*microsUntilDue)()) { waitWorkDue = microsUntilDue; }

// True once after output for a stalled line was given up: dropped because
// there was no room for it, or left queued by a door that is ending (so that
// the door can say so where the sysop looks). A wait that merely gave up
// waiting keeps the output queued and is no such loss.
bool HostPortTakeStallNote() {
    bool noted = port.stallNoted;
    port.stallNoted = false;
    return noted;
}

// For tests: write() calls made on the caller's line so far.
uint64_t HostPortWriteCalls() { return writeCalls; }

// For tests: how many bytes of output the queue takes before a write waits
// for room.
size_t HostPortQueueRoom() { return port.exists ? DataRoom() : 0; }

// For tests: how long queued output may wait before a status query writes
// it (20 ms; HostPortReset restores it).
void HostPortSetFlushAge(int64_t micros) { flushAgeMicros = micros; }
