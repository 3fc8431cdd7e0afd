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
#include "platform/hostport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/screen.h"

namespace {

constexpr size_t kOutCapacity = 64 * 1024;
constexpr size_t kInCapacity = 8 * 1024;
constexpr size_t kReadChunk = 4 * 1024;
// How long a look at the line stands while output streams.
constexpr int64_t kStreamingLookMicros = 200;

// A read that waits for a byte looks at hang-up and termination requests at
// least this often.
constexpr int kReadPollMs = 250;
// One round of a wait for room without a due time for its work: about a
// timer tick, so that the wait work runs as often as it would while the
// door waits for keys.
constexpr int64_t kRoomRoundMicros = 55000;
// Queued output older than this goes out at the next status query even if
// no transfer end or wait came (a door busy without waiting still shows).
constexpr int64_t kDefaultFlushAgeMicros = 20000;
int64_t flushAgeMicros = kDefaultFlushAgeMicros;
// Where the line's descriptor is opened once more (a test may name a
// directory without it, as on a host without /proc).
constexpr char kDefaultDescriptorDir[] = "/proc/self/fd";
const char* descriptorDir = kDefaultDescriptorDir;

// Telnet bytes.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr uint8_t kSb = 250, kSe = 240;
constexpr uint8_t kOptBinary = 0, kOptEcho = 1, kOptSga = 3, kOptTtype = 24, kOptNaws = 31;
constexpr uint8_t kTtypeIs = 0, kTtypeSend = 1;
// Enough for any terminal type or window size; longer subnegotiations are
// read to their end but not kept.
constexpr size_t kSubnegotiationCapacity = 64;
constexpr size_t kTerminalTypeCapacity = 40;

// One side of a negotiable option, as RFC 1143 keeps it (without the queue
// bits, which a server that never changes its mind does not need).
enum OptionState : uint8_t { kOptNo, kOptWantYes, kOptYes };

enum TelnetState : uint8_t { kTnData, kTnIac, kTnWill, kTnWont, kTnDo, kTnDont, kTnSb, kTnSbIac };

// The buffers live outside the record so that resetting it stays cheap.
uint8_t inBuffer[kInCapacity];
uint8_t outBuffer[kOutCapacity];

struct Port {
    bool exists = false;        // a transport is set up for `index`
    bool open = false;          // initialised (FOSSIL 04h) and not closed since
    uint16_t index = 0;
    int inFd = -1;
    int outFd = -1;
    // Output is written on a descriptor of its own: a non-blocking open of
    // the same line where one can be had (so the board's own descriptor keeps
    // its flags), else a duplicate. It is also the one waits watch for room.
    int writeFd = -1;
    bool ownsFds = false;       // made here (tty:, connect:, listen:), closed by HostPortReset
    bool inSocket = false;
    bool outSocket = false;
    bool writeNonBlocking = false;  // writes on writeFd never block
    bool terminal = false;        // the line is a terminal device (inFd)
    bool modemLines = false;      // TIOCMGET works: carrier is the CD line
    bool termiosSaved = false;
    struct termios savedTermios {};
    bool lost = false;            // carrier gone for good (EOF, hang-up, write error)
    bool cdUp = true;             // last CD reading of a line with modem lines
    bool stalled = false;         // a wait gave up on the line; it has taken nothing since
    bool givenUp = false;         // output was given up since the line stalled
    bool stallNoted = false;      // ... and nobody has been told yet

    bool telnet = false;
    bool negotiated = false;
    TelnetState tn = kTnData;
    bool afterCr = false;
    OptionState usEcho = kOptNo, usSga = kOptNo, usBinary = kOptNo;
    OptionState himSga = kOptNo, himBinary = kOptNo, himTtype = kOptNo, himNaws = kOptNo;
    uint8_t sb[kSubnegotiationCapacity];
    size_t sbLen = 0;
    char terminalType[kTerminalTypeCapacity + 1] = "";
    int windowColumns = 0, windowRows = 0;

    bool utf8 = false;
    bool c1Letters = false;       // 80h-9Fh go out as ASCII letters (a C1 terminal without UTF-8)
    uint32_t utf8Code = 0;        // the character being decoded
    int utf8Need = 0;             // its continuation bytes still to come
    uint32_t utf8Least = 0;       // the smallest code its length may carry

    uint8_t* in = inBuffer;
    size_t inPos = 0, inLen = 0;
    uint8_t* out = outBuffer;
    size_t outLen = 0;
    int64_t queuedSince = 0;      // when the oldest queued byte was queued (monotonic)
    int64_t lastTransferAt = 0;   // when the output path last ended a transfer
    bool transferMarked = false;  // a transfer ended since the line was last asked about
    int64_t lastLookAt = 0;       // when the line was last polled
};

Port port;

// Puts the record back to "no transport".
void ClearPort() { port = Port{}; }
bool readWanted = true;
bool hookInstalled = false;
uint64_t writeCalls = 0;
void (*waitWork)() = nullptr;
int64_t (*waitWorkDue)() = nullptr;
int roomWaitDepth = 0;
// While a wait for room has no work that would take the caller's keys, the
// keys must not end its rounds (they would stay ready and the wait spin).
bool keysIgnored = false;
char openError[200] = "";

bool IsOpen(uint16_t index) { return port.exists && port.open && port.index == index; }

bool Carrier() { return !port.lost && port.cdUp; }

void LoseCarrier() {
    port.lost = true;
    port.outLen = 0;
}

// How each byte goes out on a line that changes bytes, made once per kind
// (a telnet line doubles IAC on the way where it stays a byte; a line that
// only doubles IAC, or changes nothing, needs no table):
//   kText    a UTF-8 line's door bytes: 80h-FFh as the UTF-8 of their glyph,
//            the rest as they are (the door's own codes and controls);
//   kShown   a UTF-8 line's bytes that both screens show: every glyph as its
//            UTF-8, 01h-1Fh and 7Fh included, NUL as a blank; only BEL, BS,
//            TAB, LF, CR and ESC stay controls;
//   kLetters a terminal that reads 80h-9Fh as C1 controls (CSI, OSC, DCS...)
//            but not UTF-8: those bytes as the nearest ASCII letter, so that
//            no text (a caller's comment) can command the terminal.
enum LineForm : uint8_t { kText, kShown, kLetters, kLineForms };
struct LineForms {
    uint8_t bytes[kLineForms][256][3];
    uint8_t length[kLineForms][256];
    LineForms() {
        static const char kNearest[33] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";
        for (int c = 0; c < 256; ++c) {
            const auto b = static_cast<uint8_t>(c);
            const bool control = c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 27;
            for (int form = 0; form < kLineForms; ++form) {
                char out[4] = {static_cast<char>(b)};
                size_t n = 1;
                if (form == kText && c >= 0x80) n = EncodeUtf8(Cp437ToUnicode(b), out);
                if (form == kShown && !control && (c < 0x20 || c >= 0x7F)) n = EncodeUtf8(Cp437ToUnicode(b), out);
                if (form == kLetters && c >= 0x80 && c < 0xA0) out[0] = kNearest[c - 0x80];
                std::memcpy(bytes[form][c], out, n);
                length[form][c] = static_cast<uint8_t>(n);
            }
        }
    }
};
const LineForms& Forms() {
    static const LineForms forms;
    return forms;
}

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

// Output the stalled line did not take is thrown away (or will never go):
// the door is told once per stall.
void GiveUpOutput() {
    if (!port.givenUp) port.stallNoted = true;
    port.givenUp = true;
}

// Keeps the wait depth right however a wait ends (the work may end the
// program from inside it).
struct RoomWaitDepth {
    RoomWaitDepth() { ++roomWaitDepth; }
    ~RoomWaitDepth() { --roomWaitDepth; }
};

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
    RoomWaitDepth depth;
    struct KeysIgnored {
        bool saved = keysIgnored;
        KeysIgnored() { keysIgnored = keysIgnored || waitWork == nullptr; }
        ~KeysIgnored() { keysIgnored = saved; }
    } keys;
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
        if (kOutCapacity - port.outLen >= needed) return true;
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
    if (!WaitForRoom(kOutCapacity, false) && port.stalled && waitWork == nullptr && port.outLen > 0) GiveUpOutput();
}

// Appends bytes to the queue as they are (telnet replies and encoded data).
// A piece that fits the queue goes in whole, after waiting for room for all
// of it, so that output written by the wait work meanwhile lands before it,
// never inside it (an escape sequence or an IAC pair stays together). When
// the wait for room gives up, the bytes are dropped.
void QueueRaw(const uint8_t* bytes, size_t count) {
    while (count > 0 && !port.lost) {
        size_t n = count < kOutCapacity ? count : kOutCapacity;
        if (kOutCapacity - port.outLen < n && !WaitForRoom(n, true)) {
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

void QueueCommand(uint8_t verb, uint8_t option) {
    uint8_t cmd[3] = {kIac, verb, option};
    QueueRaw(cmd, 3);
}

// --- Input ----------------------------------------------------------------

void Store(uint8_t c) {
    if (port.inLen < kInCapacity) port.in[port.inLen++] = c;
}

// A byte of the caller's text: as it is, or on a UTF-8 line one byte of a
// UTF-8 sequence, whose character is stored as its CP437 byte. Malformed
// sequences and characters CP437 lacks are dropped.
void StoreText(uint8_t c) {
    if (!port.utf8) {
        Store(c);
        return;
    }
    if (c < 0x80) {
        port.utf8Need = 0;  // a broken sequence ends here
        Store(c);
        return;
    }
    if (c < 0xC0) {
        if (port.utf8Need == 0) return;  // a continuation without a start
        port.utf8Code = (port.utf8Code << 6) | (c & 0x3F);
        if (--port.utf8Need > 0) return;
        if (port.utf8Code < port.utf8Least) return;  // an overlong form
        int b = UnicodeToCp437(port.utf8Code);
        if (b >= 0x80) Store(static_cast<uint8_t>(b));
        return;
    }
    if (c >= 0xF8) {
        port.utf8Need = 0;
        return;
    }
    port.utf8Need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    port.utf8Code = c & (c >= 0xF0 ? 0x07 : c >= 0xE0 ? 0x0F : 0x1F);
    port.utf8Least = port.utf8Need == 3 ? 0x10000 : port.utf8Need == 2 ? 0x800 : 0x80;
}

void Deliver(uint8_t c) {
    if (port.telnet) {
        // A client ends a line with CR NUL or CR LF; the door wants the CR.
        if (port.afterCr && (c == 0 || c == '\n')) {
            port.afterCr = false;
            return;
        }
        port.afterCr = c == '\r';
    }
    StoreText(c);
}

OptionState* OurOption(uint8_t option) {
    switch (option) {
    case kOptEcho: return &port.usEcho;
    case kOptSga: return &port.usSga;
    case kOptBinary: return &port.usBinary;
    default: return nullptr;
    }
}

OptionState* HisOption(uint8_t option) {
    switch (option) {
    case kOptSga: return &port.himSga;
    case kOptBinary: return &port.himBinary;
    case kOptTtype: return &port.himTtype;
    case kOptNaws: return &port.himNaws;
    default: return nullptr;
    }
}

// The client asks us to enable (DO) or disable (DONT) one of our options:
// echo (the door echoes), go-ahead suppression and binary (the door sends
// 8-bit CP437) are agreed to; everything else stays off.
void OnDo(uint8_t option, bool enable) {
    OptionState* state = OurOption(option);
    if (!state) {
        // Options we do not have stay off; a DONT for them needs no answer.
        if (enable) QueueCommand(kWont, option);
        return;
    }
    if (enable) {
        if (*state == kOptNo) QueueCommand(kWill, option);
        *state = kOptYes;
    } else {
        if (*state == kOptYes) QueueCommand(kWont, option);
        *state = kOptNo;
    }
}

// The client offers (WILL) or withdraws (WONT) one of its options. Go-ahead
// suppression, binary, its terminal type and its window size are welcome;
// everything else (LINEMODE, local echo...) is refused so that keys arrive
// at once and unechoed. Once it will tell its terminal type, it is asked.
void OnWill(uint8_t option, bool enable) {
    OptionState* state = HisOption(option);
    if (!state) {
        if (enable) QueueCommand(kDont, option);
        return;
    }
    if (enable) {
        if (*state == kOptNo) QueueCommand(kDo, option);
        if (*state != kOptYes && option == kOptTtype) {
            const uint8_t ask[6] = {kIac, kSb, kOptTtype, kTtypeSend, kIac, kSe};
            QueueRaw(ask, sizeof ask);
        }
        *state = kOptYes;
    } else {
        if (*state == kOptYes) QueueCommand(kDont, option);
        *state = kOptNo;
    }
}

// A complete subnegotiation: the terminal type (printable ASCII kept) or
// the window size; anything else is ignored.
void OnSubnegotiation() {
    if (port.sbLen >= 2 && port.sb[0] == kOptTtype && port.sb[1] == kTtypeIs) {
        size_t n = 0;
        for (size_t i = 2; i < port.sbLen && n < kTerminalTypeCapacity; ++i)
            if (port.sb[i] > ' ' && port.sb[i] < 0x7F) port.terminalType[n++] = static_cast<char>(port.sb[i]);
        port.terminalType[n] = 0;
    } else if (port.sbLen == 5 && port.sb[0] == kOptNaws) {
        port.windowColumns = port.sb[1] << 8 | port.sb[2];
        port.windowRows = port.sb[3] << 8 | port.sb[4];
    }
}

void SubnegotiationByte(uint8_t c) {
    if (port.sbLen < kSubnegotiationCapacity) port.sb[port.sbLen] = c;
    if (port.sbLen <= kSubnegotiationCapacity) ++port.sbLen;
}

// Runs raw bytes from the connection through the telnet state machine.
void TelnetInput(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t c = bytes[i];
        switch (port.tn) {
        case kTnData:
            if (c == kIac)
                port.tn = kTnIac;
            else
                Deliver(c);
            break;
        case kTnIac:
            switch (c) {
            case kIac: Deliver(kIac); port.tn = kTnData; break;  // an escaped 255
            case kWill: port.tn = kTnWill; break;
            case kWont: port.tn = kTnWont; break;
            case kDo: port.tn = kTnDo; break;
            case kDont: port.tn = kTnDont; break;
            case kSb: port.tn = kTnSb; port.sbLen = 0; break;
            default: port.tn = kTnData; break;  // NOP, GA, AYT, BRK...: removed
            }
            break;
        // The state moves on before the answer is queued: queuing may wait
        // for room, and that wait reads the line (and so runs this machine)
        // again.
        case kTnWill: port.tn = kTnData; OnWill(c, true); break;
        case kTnWont: port.tn = kTnData; OnWill(c, false); break;
        case kTnDo: port.tn = kTnData; OnDo(c, true); break;
        case kTnDont: port.tn = kTnData; OnDo(c, false); break;
        // A subnegotiation is read to its IAC SE, however long; an IAC IAC
        // in it is a 255 of its data.
        case kTnSb:
            if (c == kIac)
                port.tn = kTnSbIac;
            else
                SubnegotiationByte(c);
            break;
        case kTnSbIac:
            if (c == kSe) {
                if (port.sbLen <= kSubnegotiationCapacity) OnSubnegotiation();
                port.tn = kTnData;
            } else {
                if (c == kIac) SubnegotiationByte(kIac);
                port.tn = kTnSb;
            }
            break;
        }
    }
}

// --- Input and carrier ----------------------------------------------------

// Reads one chunk when the descriptor has something and there is room.
// Returns true when a read was made.
bool ReadChunk() {
    if (port.inPos == port.inLen) port.inPos = port.inLen = 0;
    if (port.inPos > 0 && kInCapacity - port.inLen < kReadChunk) {
        std::memmove(port.in, port.in + port.inPos, port.inLen - port.inPos);
        port.inLen -= port.inPos;
        port.inPos = 0;
    }
    if (kInCapacity - port.inLen < kReadChunk) return false;
    uint8_t raw[kReadChunk];
    ssize_t n = port.inSocket ? recv(port.inFd, raw, sizeof raw, MSG_DONTWAIT) : read(port.inFd, raw, sizeof raw);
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

bool InputWanted() {
    if (!port.exists || !port.open || port.lost || !readWanted || keysIgnored) return false;
    // With no room the descriptor would stay ready and the wait would spin.
    return port.inPos > 0 || kInCapacity - port.inLen >= kReadChunk;
}

// Bytes already read from the line but not yet taken must end a wait as
// input on the descriptor would: a pipe that always holds a byte stands for
// them while there are any.
int readyPipe[2] = {-1, -1};

bool BufferedWanted() { return port.exists && port.open && readWanted && !keysIgnored && port.inPos < port.inLen; }

bool OutputWanted() { return port.exists && port.open && !port.lost && port.outLen > 0; }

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

// --- Transports -----------------------------------------------------------

// The reason a transport could not be made, for HostPortOpenError.
std::string settingText;  // "TOLK_COM<n>=<value>", set while a transport is made

[[gnu::format(printf, 1, 2)]] void SetOpenError(const char* format, ...) {
    char reason[150];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    snprintf(openError, sizeof openError, "%s: %s", settingText.c_str(), reason);
}

bool IsSocket(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A TCP connection (IPv4 or IPv6): what a caller from the network is on.
bool IsTcpSocket(int fd) {
    int domain = 0, type = 0;
    socklen_t size = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0) return false;
    size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return false;
    return (domain == AF_INET || domain == AF_INET6) && type == SOCK_STREAM;
}

bool ValidFd(int fd) { return fd >= 0 && fcntl(fd, F_GETFL) != -1; }

// The descriptors open when the program started; `inheritedKnown` false:
// not noted (see NoteInheritedDescriptors).
std::vector<int> inheritedFds;
bool inheritedKnown = false;

bool InheritedFd(int fd) {
    return !inheritedKnown || std::find(inheritedFds.begin(), inheritedFds.end(), fd) != inheritedFds.end();
}

// "N" as a descriptor number; anything else is refused.
bool ParseFd(const std::string& text, int& fd) {
    if (text.empty() || text.size() > 9) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    fd = v;
    return true;
}

bool ParsePortNumber(const std::string& text, uint16_t& number) {
    if (text.empty() || text.size() > 5) return false;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v == 0 || v > 65535) return false;
    number = static_cast<uint16_t>(v);
    return true;
}

int ConnectTo(const std::string& target) {
    size_t colon = target.rfind(':');
    uint16_t number;
    if (colon == std::string::npos || !ParsePortNumber(target.substr(colon + 1), number)) {
        SetOpenError("not HOST:PORT with a port number from 1 to 65535");
        return -1;
    }
    std::string host = target.substr(0, colon);
    std::string service = target.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) {
        SetOpenError("no host named");
        return -1;
    }
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    struct addrinfo* list = nullptr;
    int err = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (err != 0) {
        SetOpenError("%s", gai_strerror(err));
        return -1;
    }
    int fd = -1;
    int lastErrno = 0;
    for (struct addrinfo* a = list; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastErrno = errno;
            continue;
        }
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        lastErrno = errno;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    if (fd < 0) SetOpenError("%s", strerror(lastErrno));
    return fd;
}

// Tells the sysop's screen where the door waits for its telnet caller.
void ShowListening(uint16_t number) {
    char text[80];
    int n = snprintf(text, sizeof text, "Waiting for a telnet caller on 127.0.0.1:%u ...\r\n", number);
    ScreenWrite(reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(n));
    ConsoleRefresh(true);
}

// Waits for one connection on 127.0.0.1:PORT. Signals end the wait: a
// hang-up gives up, a termination request ends the program.
int ListenFor(const std::string& service) {
    uint16_t number;
    if (!ParsePortNumber(service, number)) {
        SetOpenError("not a port number from 1 to 65535");
        return -1;
    }
    int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lfd < 0) {
        SetOpenError("%s", strerror(errno));
        return -1;
    }
    int one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(number);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(lfd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 || listen(lfd, 1) != 0) {
        SetOpenError("127.0.0.1:%u: %s", number, strerror(errno));
        close(lfd);
        return -1;
    }
    // The caller will come on a socket, never on the console's terminal.
    ConsoleCallerLineIs(-1);
    ShowListening(number);
    int fd = -1;
    for (;;) {
        if (HangupRequested()) {
            SetOpenError("hung up while waiting for a caller");
            break;
        }
        try {
            CheckPendingSignals();
        } catch (...) {
            close(lfd);
            throw;
        }
        struct pollfd p[2] = {{lfd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
        int r = poll(p, p[1].fd >= 0 ? 2 : 1, -1);
        if (r < 0 && errno != EINTR) {
            SetOpenError("%s", strerror(errno));
            break;
        }
        if (r > 0 && (p[0].revents & POLLIN)) {
            fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) break;
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
                SetOpenError("%s", strerror(errno));
                break;
            }
        }
    }
    close(lfd);
    return fd;
}

// Sets up the descriptor output is written on. A socket is written with
// MSG_DONTWAIT, so a duplicate will do. A terminal or a pipe is opened once
// more, non-blocking: a new open file description of the same line, so the
// descriptor the board gave keeps its flags (O_NONBLOCK on a shared
// description would change it for the board too). Anything else (a file)
// never blocks and is duplicated; where no second open can be had, the
// duplicate is made non-blocking for each write alone.
bool MakeWriter() {
    Port& p = port;
    int flags = fcntl(p.outFd, F_GETFL);
    struct stat st;
    bool known = fstat(p.outFd, &st) == 0;
    if (!p.outSocket && !(flags & O_NONBLOCK) && known && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        char path[300];
        snprintf(path, sizeof path, "%s/%d", descriptorDir, p.outFd);
        int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            p.writeFd = fd;
            p.writeNonBlocking = true;
            return true;
        }
    }
    p.writeFd = fcntl(p.outFd, F_DUPFD_CLOEXEC, 0);
    p.writeNonBlocking = p.outSocket || (flags & O_NONBLOCK) || (known && S_ISREG(st.st_mode));
    return p.writeFd >= 0;
}

// Sets up the transport named for port `index`. False: no driver answers
// (HostPortOpenError then says why).
bool MakeTransport(uint16_t index) {
    std::string name = "TOLK_COM" + std::to_string(index + 1);
    const char* value = getenv(name.c_str());
    const bool named = value && *value;
    std::string setting = named ? value : "stdio";
    settingText = name + "=" + setting;

    ClearPort();
    Port& p = port;
    p.index = index;
    if (setting.rfind("telnet:", 0) == 0) {
        p.telnet = true;
        setting = setting.substr(7);
        if (setting != "stdio" && setting.rfind("fd:", 0) != 0) {
            SetOpenError("telnet: goes with stdio or fd:N");
            return false;
        }
    }
    int fd;
    if (setting == "stdio") {
        p.inFd = 0;
        p.outFd = 1;
        // A board that hands the caller's TCP connection over on standard
        // input and output names no setting; the client at its other end
        // speaks telnet. A sysop who wants the bytes raw says stdio.
        if (!named && IsTcpSocket(p.inFd)) p.telnet = true;
    } else if (setting.rfind("fd:", 0) == 0) {
        if (!ParseFd(setting.substr(3), fd)) {
            SetOpenError("not a descriptor number");
            return false;
        }
        p.inFd = p.outFd = fd;
    } else if (setting.rfind("tty:", 0) == 0) {
        fd = open(setting.substr(4).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            SetOpenError("%s", strerror(errno));
            return false;
        }
        if (!isatty(fd)) {
            close(fd);
            SetOpenError("not a terminal device");
            return false;
        }
        p.inFd = p.outFd = fd;
        p.ownsFds = true;
    } else if (setting.rfind("connect:", 0) == 0 || setting.rfind("listen:", 0) == 0) {
        bool listening = setting[0] == 'l';
        if (!listening) ConsoleCallerLineIs(-1);
        fd = listening ? ListenFor(setting.substr(7)) : ConnectTo(setting.substr(8));
        if (fd < 0) return false;
        p.inFd = p.outFd = fd;
        p.ownsFds = true;
        p.telnet = listening;
        // A child program (a door run from the shell) reaches the caller on
        // the same connection: it inherits the descriptor and finds it named
        // where it will look.
        fcntl(fd, F_SETFD, 0);
        // Each flush is one whole transfer: send it now, not when the last
        // one is acknowledged (echoes would lag behind the keys).
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string inherited = std::string(listening ? "telnet:" : "") + "fd:" + std::to_string(fd);
        setenv(name.c_str(), inherited.c_str(), 1);
    } else {
        SetOpenError("not stdio, fd:N, tty:PATH, telnet:stdio, telnet:fd:N, connect:HOST:PORT or listen:PORT");
        return false;
    }
    if (!ValidFd(p.inFd) || !ValidFd(p.outFd) || (!p.ownsFds && (!InheritedFd(p.inFd) || !InheritedFd(p.outFd)))) {
        if (p.ownsFds) close(p.inFd);
        if (setting == "stdio")
            SetOpenError("standard input or output is not open");
        else if (ValidFd(p.inFd))
            SetOpenError("descriptor %d was not handed to the door", p.inFd);
        else
            SetOpenError("descriptor %d is not open", p.inFd);
        ClearPort();
        return false;
    }
    // Telnet is spoken on a socket only: a descriptor of
    // another kind (a pipe whose number a stale drop file names) would get
    // the negotiation and the whole call written into it.
    if (p.telnet && !p.ownsFds && (!IsSocket(p.inFd) || !IsSocket(p.outFd))) {
        if (setting == "stdio")
            SetOpenError("telnet needs a socket: standard input or output is none");
        else
            SetOpenError("descriptor %d is not a socket", p.inFd);
        ClearPort();
        return false;
    }
    // Nothing but this layer may write on the caller's line: a console held
    // back because it would be on the same terminal now knows.
    ConsoleCallerLineIs(p.inFd);
    p.inSocket = IsSocket(p.inFd);
    p.outSocket = IsSocket(p.outFd);
    p.terminal = isatty(p.inFd) != 0;
    if (p.terminal) {
        int lines;
        p.modemLines = ioctl(p.inFd, TIOCMGET, &lines) == 0;
    }
    if (!MakeWriter()) {
        SetOpenError("%s", strerror(errno));
        if (p.ownsFds) close(p.inFd);
        ClearPort();
        return false;
    }
    p.exists = true;
    return true;
}

// Raw 8N1 on a terminal line, keeping its speed and hardware flow control
// as the board set them; the board's settings come back when the port
// closes. They are taken once, at the first opening: a child program run
// meanwhile may leave the line in any state, and neither the door's raw
// mode nor what the board gets back may take that over.
void MakeRaw() {
    if (!port.terminal) return;
    if (!port.termiosSaved) {
        if (tcgetattr(port.inFd, &port.savedTermios) != 0) return;
        port.termiosSaved = true;
    }
    struct termios t = port.savedTermios;
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(port.inFd, TCSANOW, &t);
}

void RestoreTerminal() {
    if (port.termiosSaved) tcsetattr(port.inFd, TCSADRAIN, &port.savedTermios);
}

// A cursor position report (ESC [ row ; column R) among the bytes read but
// not taken: taken out of them, with its row and column; false when there is
// none (yet).
bool TakePositionReport(int& row, int& column) {
    // A number of one to four digits at `j`, moving `j` past it; -1 if none.
    auto number = [](size_t& j) {
        int value = 0, digits = 0;
        while (j < port.inLen && port.in[j] >= '0' && port.in[j] <= '9' && digits < 4) {
            value = value * 10 + (port.in[j++] - '0');
            ++digits;
        }
        return digits > 0 ? value : -1;
    };
    for (size_t i = port.inPos; i + 1 < port.inLen; ++i) {
        if (port.in[i] != 0x1B || port.in[i + 1] != '[') continue;
        size_t j = i + 2;
        int r = number(j);
        if (r < 0 || j >= port.inLen || port.in[j] != ';') continue;
        ++j;
        int c = number(j);
        if (c < 0 || j >= port.inLen || port.in[j] != 'R') continue;
        std::memmove(port.in + i, port.in + j + 1, port.inLen - (j + 1));
        port.inLen -= j + 1 - i;
        row = r;
        column = c;
        return true;
    }
    return false;
}

}  // namespace

// Notes the descriptors the program was started with (by the program entry,
// before anything is opened). From then on stdio and fd:N take only one of
// those: a number the board wrote but did not hand over may by then be one
// of the door's own descriptors, which is never the caller's line. Without
// the note (tests that drive the layer in-process) any open one is taken.
// The kernel lists the open descriptors, one entry each, so the loop ends
// with the process's own (bounded) table.
void NoteInheritedDescriptors() {
    inheritedFds.clear();
    inheritedKnown = false;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return;
    const int listing = dirfd(d);
    while (dirent* e = readdir(d)) {
        int fd = 0;
        if (ParseFd(e->d_name, fd) && fd != listing) inheritedFds.push_back(fd);
    }
    closedir(d);
    inheritedKnown = true;
}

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

namespace {

// Queues bytes for the caller in `form` (telnet IAC doubled where it stays
// a byte), in pieces of one buffer, each whole.
void WriteIn(LineForm form, const uint8_t* bytes, size_t count) {
    const LineForms& forms = Forms();
    const uint8_t (*out)[3] = forms.bytes[form];
    const uint8_t* length = forms.length[form];
    uint8_t encoded[1024];
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (n > sizeof encoded - 3) {
            QueueRaw(encoded, n);
            n = 0;
        }
        const uint8_t c = bytes[i];
        // UTF-8 never holds the byte FFh, so there is no IAC to double then.
        std::memcpy(encoded + n, out[c], length[c]);
        n += length[c];
        if (port.telnet && c == kIac && length[c] == 1) encoded[n++] = kIac;
    }
    QueueRaw(encoded, n);
}

// Queues door bytes (`shown`: bytes that both screens show as glyphs) as the
// line wants them.
void WriteBytes(uint16_t index, const uint8_t* bytes, size_t count, bool shown) {
    if (!IsOpen(index) || port.lost || !bytes) return;
    if (port.utf8) {
        WriteIn(shown ? kShown : kText, bytes, count);
    } else if (port.c1Letters) {
        WriteIn(kLetters, bytes, count);
    } else if (port.telnet) {
        // The common line of a caller of today: the runs between IACs go out
        // as they are, each IAC as a pair queued whole.
        static const uint8_t kIacPair[2] = {kIac, kIac};
        while (count > 0) {
            const auto* iac = static_cast<const uint8_t*>(std::memchr(bytes, kIac, count));
            const size_t run = iac ? static_cast<size_t>(iac - bytes) : count;
            QueueRaw(bytes, run);
            if (!iac) break;
            QueueRaw(kIacPair, 2);
            bytes += run + 1;
            count -= run + 1;
        }
    } else {
        QueueRaw(bytes, count);
    }
}

}  // namespace

// Queues bytes for the caller (dropped while carrier is gone): on a telnet
// line with IAC doubled, on a UTF-8 line with 80h-FFh as UTF-8, for a
// terminal that takes 80h-9Fh for controls with those as letters. A full
// queue is written (waiting for room) first.
void HostPortWrite(uint16_t index, const uint8_t* bytes, size_t count) { WriteBytes(index, bytes, count, false); }

// HostPortWrite for bytes both screens show as glyphs: on a UTF-8 line every
// one goes out as its glyph, 01h-1Fh and 7Fh included (NUL as a blank).
void HostPortWriteShown(uint16_t index, const uint8_t* bytes, size_t count) { WriteBytes(index, bytes, count, true); }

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

// FOSSIL 02h: the next byte, waiting for it; 0 once carrier is gone.
uint8_t HostPortRead(uint16_t index) {
    if (!IsOpen(index)) return 0;
    while (port.inPos == port.inLen) {
        FlushQueue(false);
        Refresh(RealMonotonicMicros());
        if (port.inPos < port.inLen) break;
        if (port.lost) return 0;
        struct pollfd p[2] = {{port.inFd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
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

// What the caller's telnet client said it is: its TERMINAL-TYPE ("" when
// none came).
const char* HostPortTerminalType() { return port.exists ? port.terminalType : ""; }

// The caller's window size from the telnet client; false when none came.
bool HostPortWindowSize(int& columns, int& rows) {
    if (!port.exists || port.windowColumns == 0 || port.windowRows == 0) return false;
    columns = port.windowColumns;
    rows = port.windowRows;
    return true;
}

// UTF-8 on the line: output bytes 80h-FFh go out as the UTF-8 of their CP437
// glyph, UTF-8 from the caller comes in as CP437 (a character CP437 lacks is
// dropped). Off by default: the line carries the door's bytes as they are.
void HostPortSetUtf8(uint16_t index, bool on) {
    if (!IsOpen(index)) return;
    port.utf8 = on;
    port.utf8Need = 0;
}

// Whether the line carries UTF-8.
bool HostPortUtf8() { return port.exists && port.utf8; }

// Asks the caller's terminal three questions in one round trip, each a
// cursor position request after a few bytes at the start of the cursor's row:
//   1. a blank written in column 80: a terminal that wraps at once (the PC)
//      stands in column 1 of the next row, one that defers the wrap (xterm,
//      tmux, PuTTY, libvterm) still in column 80, a wider one in column 81;
//   2. one two-byte UTF-8 character (e with an acute accent): a UTF-8
//      terminal stands in column 2, one that shows each byte in column 3;
//   3. the cursor sent to row and column 999: it stops in the last row and
//      column, which tell the size.
// The row is wiped afterwards. The answers are taken out of the input; keys
// typed meanwhile stay. The wait ends when the three answers are in, or
// after `timeoutMicros` of real time (the answers come over the wire, whatever
// clock the door runs on); what has not come by then is not known.
CallerProbe HostPortProbe(uint16_t index, int64_t timeoutMicros) {
    CallerProbe found;
    if (!IsOpen(index) || port.lost) return found;
    static const uint8_t probe[] = "\r\x1b[79C \x1b[6n\r\xC3\xA9\x1b[6n\x1b[999;999H\x1b[6n";
    QueueRaw(probe, sizeof probe - 1);
    FlushQueue(false);
    int rows[3] = {}, columns[3] = {};
    int answers = 0;
    int64_t deadline = RealMonotonicMicros() + timeoutMicros;
    while (!port.lost && answers < 3) {
        if (TakePositionReport(rows[answers], columns[answers])) {
            ++answers;
            continue;
        }
        int64_t left = deadline - RealMonotonicMicros();
        if (left <= 0) break;
        FlushQueue(false);
        struct pollfd p[2] = {{port.inFd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
        int r = poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>((left + 999) / 1000));
        if (r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!ReadChunk()) {
                if (p[0].revents & (POLLHUP | POLLERR)) {
                    LoseCarrier();
                } else {
                    // The input is full of keys: no answer can come in
                    // behind them, and the line would stay readable.
                    break;
                }
            }
        }
        CheckPendingSignals();
        // A hang-up signal only wakes the wait; its carrier loss is seen here.
        if (HangupRequested()) LoseCarrier();
    }
    if (answers >= 1) {
        found.wrapKnown = true;
        found.defersWrap = columns[0] >= 80;
    }
    if (answers >= 2) found.utf8 = columns[1] == 2;
    if (answers >= 3) {
        found.columns = columns[2];
        found.rows = rows[2];
    }
    std::string wipe = "\r\x1b[K";
    if (answers >= 2) wipe = "\x1b[" + std::to_string(rows[1]) + "H\x1b[K";
    QueueRaw(reinterpret_cast<const uint8_t*>(wipe.data()), wipe.size());
    FlushQueue(false);
    return found;
}

// Whether the line's text goes out with 80h-9Fh as ASCII letters (see
// LineForms); a UTF-8 line never needs it.
void HostPortSetC1Letters(uint16_t index, bool on) {
    if (IsOpen(index)) port.c1Letters = on;
}

// The caller's line as a child program finds it (see ChildLine). False when
// no transport is set up for `index` or it has two descriptors. A line on
// standard input and output counts as one descriptor when both are the same
// file (the usual socket or terminal a board hands over).
bool HostPortChildLine(uint16_t index, ChildLine& line) {
    if (!port.exists || port.index != index) return false;
    if (port.inFd != port.outFd) {
        struct stat a, b;
        if (fstat(port.inFd, &a) != 0 || fstat(port.outFd, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino)
            return false;
    }
    line.fd = port.inFd;
    line.variable = "TOLK_COM" + std::to_string(index + 1);
    line.prefix = port.telnet ? "telnet:fd:" : "fd:";
    return true;
}

// The input layer says whether it would take bytes now; while it would not
// (the key buffer is full), waits do not wake on the caller's input.
void PortSetReadWanted(bool wanted) { readWanted = wanted; }

// For tests: write() calls made on the caller's line so far.
uint64_t HostPortWriteCalls() { return writeCalls; }

// For tests: how long queued output may wait before a status query writes
// it (20 ms; HostPortReset restores it).
void HostPortSetFlushAge(int64_t micros) { flushAgeMicros = micros; }

// For tests: the directory where the line's descriptor is opened once more
// for writing (/proc/self/fd; HostPortReset restores it). One without the
// descriptor stands for a host without /proc.
void HostPortSetDescriptorDir(const char* dir) { descriptorDir = dir; }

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
