// What the pieces of the host FOSSIL driver share: hostport.cpp (the FOSSIL
// calls on the one port: open, close, status, read, DTR, reset),
// hostport_queue.cpp (the output queue, flow control and the wait for room;
// the input reads, carrier and the wait sources), hostport_telnet.cpp (the
// telnet machine), hostport_charset.cpp (UTF-8, CP437 and C1 forms on the
// line; the terminal probe and its position reports) and
// hostport_transport.cpp (the transports TOLK_COM<n> names, and raw mode).
// Their one state record, the few flags beside it and the calls each makes
// on the others; only they include it.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/hostport.h"

namespace hostport_internal {

constexpr size_t kOutCapacity = 64 * 1024;
constexpr size_t kInCapacity = 8 * 1024;
constexpr size_t kReadChunk = 4 * 1024;

// Telnet replies never wait for room (the wait reads the line, and so would
// run the telnet machine from inside itself): the queue keeps room for them.
// One command from the client is at least three bytes and gets at most nine
// back (IAC WILL TTYPE: IAC DO TTYPE and IAC SB TTYPE SEND IAC SE); the
// first command of a read may have begun in the read before, so n bytes
// read cause at most nine bytes for each three begun. Ordinary output on a
// telnet line leaves room for what a whole read can cause, and the line is
// read only as far as the room left holds the replies.
constexpr size_t kCommandBytes = 3;
constexpr size_t kRepliesPerCommand = 9;
constexpr size_t kReplyReserve = kRepliesPerCommand * ((kReadChunk + kCommandBytes - 1) / kCommandBytes);

// Queued output older than this goes out at the next status query even if
// no transfer end or wait came (a door busy without waiting still shows).
constexpr int64_t kDefaultFlushAgeMicros = 20000;
extern int64_t flushAgeMicros;
// Where the line's descriptor is opened once more (a test may name a
// directory without it, as on a host without /proc).
inline constexpr char kDefaultDescriptorDir[] = "/proc/self/fd";
extern const char* descriptorDir;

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
extern uint8_t inBuffer[kInCapacity];
extern uint8_t outBuffer[kOutCapacity];

// The one port driven (a door talks to one caller).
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

extern Port port;

// The input layer would take bytes now (PortSetReadWanted).
extern bool readWanted;
// The work run every round of a wait for room (HostPortSetWaitWork).
extern void (*waitWork)();
// Why the last HostPortOpen failed (HostPortOpenError).
extern char openError[200];

// hostport.cpp
void ClearPort();
bool IsOpen(uint16_t index);
bool Carrier();
void LoseCarrier();

// hostport_queue.cpp
void FlushQueue(bool wait);
void QueueRaw(const uint8_t* bytes, size_t count);
void QueueReply(const uint8_t* bytes, size_t count);
size_t ReadLimit();
bool ReadChunk();
void Refresh(int64_t now);
void WatchInput(bool on);
void BeforeWait();

// hostport_telnet.cpp
void QueueCommand(uint8_t verb, uint8_t option);
void TelnetInput(const uint8_t* bytes, size_t count);

// hostport_charset.cpp
void StoreText(uint8_t c);

// hostport_transport.cpp
std::string LineVariable(uint16_t index);
bool MakeTransport(uint16_t index);
void MakeRaw();
void RestoreTerminal();

}  // namespace hostport_internal
