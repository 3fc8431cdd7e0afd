// The host FOSSIL driver: the caller's line as a descriptor (or a pair of
// them), with the FOSSIL's buffering done here. Output collects in a bounded
// queue and leaves in one write() per flush; input is read in big chunks and
// handed out a byte at a time; carrier is a flag kept from poll events, read
// errors, write errors and SIGHUP. A telnet transport adds the protocol on
// both directions (option negotiation answered here, IAC escaped).
//
// One port is driven at a time (a door talks to one caller). The connection
// outlives FOSSIL deinitialisation: closing the port only stops listening to
// it, so that a child program can use the line and the door can take it back.
#include "platform/hostport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/program_end.h"

namespace {

constexpr size_t kOutCapacity = 64 * 1024;
constexpr size_t kInCapacity = 8 * 1024;
constexpr size_t kReadChunk = 4 * 1024;
// How long a look at the line stands while output streams.
constexpr int64_t kStreamingLookMicros = 200;

// A blocking flush looks at hang-up requests at least this often.
constexpr int kFlushPollMs = 250;
// Queued output older than this goes out at the next status query even if
// no transfer end or wait came (a door busy without waiting still shows).
constexpr int64_t kDefaultFlushAgeMicros = 20000;
int64_t flushAgeMicros = kDefaultFlushAgeMicros;

// Telnet bytes.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr uint8_t kSb = 250, kSe = 240;
constexpr uint8_t kOptEcho = 1, kOptSga = 3;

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
    bool ownsFds = false;       // made here (tty:, connect:, listen:), closed by HostPortReset
    bool inSocket = false;
    bool outSocket = false;
    bool outNonBlocking = false;  // writes never block (our own O_NONBLOCK description)
    bool terminal = false;        // the line is a terminal device (inFd)
    bool modemLines = false;      // TIOCMGET works: carrier is the CD line
    bool termiosSaved = false;
    struct termios savedTermios {};
    bool lost = false;            // carrier gone for good (EOF, hang-up, write error)
    bool cdUp = true;             // last CD reading of a line with modem lines

    bool telnet = false;
    bool negotiated = false;
    TelnetState tn = kTnData;
    bool afterCr = false;
    OptionState usEcho = kOptNo, usSga = kOptNo, himSga = kOptNo;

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

bool IsOpen(uint16_t index) { return port.exists && port.open && port.index == index; }

bool Carrier() { return !port.lost && port.cdUp; }

int64_t MonotonicMicros() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void LoseCarrier() {
    port.lost = true;
    port.outLen = 0;
}

// --- Output -------------------------------------------------------------

// One write() of everything queued; what did not fit stays queued. Errors
// other than EINTR and EAGAIN lose carrier.
void WriteOnce() {
    ssize_t n;
    ++writeCalls;
    if (port.outSocket)
        n = send(port.outFd, port.out, port.outLen, MSG_DONTWAIT | MSG_NOSIGNAL);
    else
        n = write(port.outFd, port.out, port.outLen);
    if (n > 0) {
        size_t done = static_cast<size_t>(n);
        std::memmove(port.out, port.out + done, port.outLen - done);
        port.outLen -= done;
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    LoseCarrier();
}

// Writes the queue. Without `wait`, one attempt (a partial write leaves the
// rest queued); with it, waits for room until all is out or carrier is gone.
void FlushQueue(bool wait) {
    if (!port.exists || port.outFd < 0) return;
    if (port.lost) {
        port.outLen = 0;
        return;
    }
    if (HangupRequested()) {
        LoseCarrier();
        return;
    }
    if (port.outLen == 0) return;
    if (!wait && !port.outSocket && !port.outNonBlocking) {
        // A blocking descriptor that has no room would stall the door; leave
        // the bytes queued until the next flush.
        struct pollfd p = {port.outFd, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) {
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) LoseCarrier();
            return;
        }
    }
    WriteOnce();
    while (wait && port.outLen > 0 && !port.lost) {
        if (HangupRequested()) {
            LoseCarrier();
            return;
        }
        if (TerminationRequested()) {
            // The door is asked to end; a caller who reads nothing must not
            // hold it up. What could not be sent is given up.
            port.outLen = 0;
            return;
        }
        struct pollfd p = {port.outFd, POLLOUT, 0};
        int r = poll(&p, 1, kFlushPollMs);
        if (r < 0 && errno != EINTR) {
            LoseCarrier();
            return;
        }
        if (r <= 0) continue;
        if (p.revents & (POLLERR | POLLNVAL)) {
            LoseCarrier();
            return;
        }
        if (p.revents & POLLOUT) {
            WriteOnce();
        } else if (p.revents & POLLHUP) {
            LoseCarrier();
            return;
        }
    }
}

// Appends bytes to the queue as they are (telnet replies and escaped data).
void QueueRaw(const uint8_t* bytes, size_t count) {
    while (count > 0 && !port.lost) {
        if (port.outLen == kOutCapacity) FlushQueue(true);
        if (port.lost) return;
        size_t room = kOutCapacity - port.outLen;
        size_t n = count < room ? count : room;
        if (port.outLen == 0) port.queuedSince = MonotonicMicros();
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

// --- Telnet input ---------------------------------------------------------

void Deliver(uint8_t c) {
    if (port.telnet) {
        // A client ends a line with CR NUL or CR LF; the door wants the CR.
        if (port.afterCr && (c == 0 || c == '\n')) {
            port.afterCr = false;
            return;
        }
        port.afterCr = c == '\r';
    }
    if (port.inLen < kInCapacity) port.in[port.inLen++] = c;
}

// The client asks us to enable (DO) or disable (DONT) one of our options.
void OnDo(uint8_t option, bool enable) {
    OptionState* state = option == kOptEcho ? &port.usEcho : option == kOptSga ? &port.usSga : nullptr;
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

// The client offers (WILL) or withdraws (WONT) one of its options. Only
// suppress-go-ahead is welcome; everything else (LINEMODE, local echo,
// window size...) is refused so that keys arrive at once and unechoed.
void OnWill(uint8_t option, bool enable) {
    if (option != kOptSga) {
        if (enable) QueueCommand(kDont, option);
        return;
    }
    if (enable) {
        if (port.himSga == kOptNo) QueueCommand(kDo, option);
        port.himSga = kOptYes;
    } else {
        if (port.himSga == kOptYes) QueueCommand(kDont, option);
        port.himSga = kOptNo;
    }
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
            case kSb: port.tn = kTnSb; break;
            default: port.tn = kTnData; break;  // NOP, GA, AYT, BRK...: removed
            }
            break;
        case kTnWill: OnWill(c, true); port.tn = kTnData; break;
        case kTnWont: OnWill(c, false); port.tn = kTnData; break;
        case kTnDo: OnDo(c, true); port.tn = kTnData; break;
        case kTnDont: OnDo(c, false); port.tn = kTnData; break;
        // Subnegotiations are dropped whole, however long.
        case kTnSb: if (c == kIac) port.tn = kTnSbIac; break;
        case kTnSbIac: port.tn = c == kSe ? kTnData : kTnSb; break;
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
    if (!port.exists || !port.open || port.lost || !readWanted) return false;
    // With no room the descriptor would stay ready and the wait would spin.
    return port.inPos > 0 || kInCapacity - port.inLen >= kReadChunk;
}

// Bytes already read from the line but not yet taken must end a wait as
// input on the descriptor would: a pipe that always holds a byte stands for
// them while there are any.
int readyPipe[2] = {-1, -1};

bool BufferedWanted() { return port.exists && port.open && readWanted && port.inPos < port.inLen; }

void WatchInput(bool on) {
    if (!on) {
        RemoveWaitSource(port.inFd);
        if (readyPipe[0] >= 0) RemoveWaitSource(readyPipe[0]);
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
}

// Before every wait the caller gets everything written so far.
void BeforeWait() {
    if (!port.exists || !port.open) return;
    FlushQueue(true);
}

// --- Transports -----------------------------------------------------------

bool IsSocket(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool ValidFd(int fd) { return fd >= 0 && fcntl(fd, F_GETFL) != -1; }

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
    if (colon == std::string::npos) return -1;
    std::string host = target.substr(0, colon);
    std::string service = target.substr(colon + 1);
    uint16_t number;
    if (!ParsePortNumber(service, number)) return -1;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return -1;
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    struct addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return -1;
    int fd = -1;
    for (struct addrinfo* a = list; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    return fd;
}

// Waits for one connection on 127.0.0.1:PORT. Signals end the wait: a
// hang-up gives up, a termination request ends the program.
int ListenFor(const std::string& service) {
    uint16_t number;
    if (!ParsePortNumber(service, number)) return -1;
    int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lfd < 0) return -1;
    int one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(number);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(lfd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 || listen(lfd, 1) != 0) {
        close(lfd);
        return -1;
    }
    int fd = -1;
    for (;;) {
        if (HangupRequested()) break;
        try {
            CheckPendingSignals();
        } catch (...) {
            close(lfd);
            throw;
        }
        struct pollfd p[2] = {{lfd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
        int r = poll(p, p[1].fd >= 0 ? 2 : 1, -1);
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && (p[0].revents & POLLIN)) {
            fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) break;
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) break;
        }
    }
    close(lfd);
    return fd;
}

// Sets up the transport named for port `index`. False: no driver answers.
bool MakeTransport(uint16_t index) {
    std::string name = "TOLK_COM" + std::to_string(index + 1);
    const char* value = getenv(name.c_str());
    std::string setting = value && *value ? value : "stdio";

    ClearPort();
    Port& p = port;
    p.index = index;
    if (setting.rfind("telnet:", 0) == 0) {
        p.telnet = true;
        setting = setting.substr(7);
        if (setting != "stdio" && setting.rfind("fd:", 0) != 0) return false;
    }
    int fd;
    if (setting == "stdio") {
        p.inFd = 0;
        p.outFd = 1;
    } else if (setting.rfind("fd:", 0) == 0) {
        if (!ParseFd(setting.substr(3), fd)) return false;
        p.inFd = p.outFd = fd;
    } else if (setting.rfind("tty:", 0) == 0) {
        fd = open(setting.substr(4).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        if (!isatty(fd)) {
            close(fd);
            return false;
        }
        p.inFd = p.outFd = fd;
        p.ownsFds = true;
        p.outNonBlocking = true;
    } else if (setting.rfind("connect:", 0) == 0 || setting.rfind("listen:", 0) == 0) {
        bool listening = setting[0] == 'l';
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
        return false;
    }
    if (!ValidFd(p.inFd) || !ValidFd(p.outFd)) {
        if (p.ownsFds) close(p.inFd);
        ClearPort();
        return false;
    }
    p.inSocket = IsSocket(p.inFd);
    p.outSocket = IsSocket(p.outFd);
    p.terminal = isatty(p.inFd) != 0;
    if (p.terminal) {
        int lines;
        p.modemLines = ioctl(p.inFd, TIOCMGET, &lines) == 0;
    }
    p.exists = true;
    return true;
}

// Raw 8N1 on a terminal line, keeping its speed and hardware flow control
// as the board set them; the old settings come back when the port closes.
void MakeRaw() {
    if (!port.terminal || port.termiosSaved) return;
    struct termios t;
    if (tcgetattr(port.inFd, &t) != 0) return;
    port.savedTermios = t;
    port.termiosSaved = true;
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(port.inFd, TCSANOW, &t);
}

void RestoreTerminal() {
    if (!port.termiosSaved) return;
    tcsetattr(port.inFd, TCSADRAIN, &port.savedTermios);
    port.termiosSaved = false;
}

}  // namespace

// Initialises port `index`: makes its transport the first time (a telnet
// connection is negotiated then), puts a terminal line in raw mode and lets
// waits wake on its input. False when no transport can be made.
bool HostPortOpen(uint16_t index) {
    if (index >= kHostPortCount) return false;
    if (port.exists && port.index != index) HostPortReset();
    if (!port.exists && !MakeTransport(index)) return false;
    if (port.open) return true;
    port.open = true;
    if (port.inFd == 0 && ConsoleIsStdin()) ConsoleRelease();
    MakeRaw();
    if (!hookInstalled) {
        AddBeforeWaitHook(BeforeWait);
        hookInstalled = true;
    }
    WatchInput(true);
    if (port.telnet && !port.negotiated) {
        // Characters at once and without local echo: we echo, and neither
        // side waits for go-ahead.
        port.negotiated = true;
        QueueCommand(kWill, kOptEcho);
        QueueCommand(kWill, kOptSga);
        QueueCommand(kDo, kOptSga);
        port.usEcho = port.usSga = port.himSga = kOptWantYes;
        FlushQueue(true);
    }
    return true;
}

void HostPortClose(uint16_t index) {
    if (!IsOpen(index)) return;
    FlushQueue(true);
    if (port.terminal && !port.lost) tcdrain(port.outFd);
    RestoreTerminal();
    WatchInput(false);
    port.open = false;
}

uint16_t HostPortStatus(uint16_t index) {
    if (!IsOpen(index)) return 0;
    // One clock reading serves the whole query: the output path asks twice
    // per transfer, and reading the clock is much of what a query costs.
    const int64_t now = MonotonicMicros();
    Refresh(now);
    // Status is asked for every character of a running display; writing
    // here each time would cost a system call per byte. Output leaves at the
    // end of the transfer, before the next wait, or once it has waited a
    // little.
    if (port.outLen > 0 && now - port.queuedSince >= flushAgeMicros) {
        FlushQueue(false);
        // A line with no room is tried again after the same pause, not at
        // the very next query.
        if (port.outLen > 0) port.queuedSince = MonotonicMicros();
    }
    uint16_t status = 0;
    if (Carrier()) status |= 0x0080;
    if (port.inPos < port.inLen) status |= 0x0100;
    if (port.outLen == 0) status |= 0x4000;
    return status;
}

bool HostPortCarrierCached(uint16_t index) { return IsOpen(index) && Carrier(); }

// Queues bytes for the caller, doubling IAC on a telnet line; a full queue
// is flushed (waiting for room) first.
void HostPortWrite(uint16_t index, const uint8_t* bytes, size_t count) {
    if (!IsOpen(index) || port.lost || !bytes) return;
    if (!port.telnet) {
        QueueRaw(bytes, count);
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != kIac) continue;
        QueueRaw(bytes + start, i + 1 - start);  // up to and including the IAC
        start = i;                               // and the IAC once more
    }
    QueueRaw(bytes + start, count - start);
}

// The time is taken at the next status query (which follows at once: the
// transfer polls input), not here, to read the clock once less per transfer.
void HostPortMarkTransfer() {
    if (port.exists && port.open) port.transferMarked = true;
}

void HostPortEndTransfer() {
    if (!port.exists || !port.open) return;
    FlushQueue(false);
    port.lastTransferAt = MonotonicMicros();
}

void HostPortFlush() {
    if (port.exists && port.open) FlushQueue(true);
}

void HostPortDrain(uint16_t index) {
    if (!IsOpen(index)) return;
    FlushQueue(true);
    if (port.terminal && !port.lost) {
        // A line held up by flow control must not keep a door that is asked
        // to end (or has hung up) from ending.
        while (tcdrain(port.outFd) != 0 && errno == EINTR && !HangupRequested() && !TerminationRequested()) {
        }
    }
}

uint8_t HostPortRead(uint16_t index) {
    if (!IsOpen(index)) return 0;
    while (port.inPos == port.inLen) {
        FlushQueue(true);
        Refresh(MonotonicMicros());
        if (port.inPos < port.inLen) break;
        if (port.lost) return 0;
        struct pollfd p = {port.inFd, POLLIN, 0};
        poll(&p, 1, kFlushPollMs);
    }
    return port.in[port.inPos++];
}

void HostPortPurge(uint16_t index) {
    if (!IsOpen(index)) return;
    port.outLen = 0;
    if (port.terminal) tcflush(port.outFd, TCOFLUSH);
}

// Lowering DTR hangs up: a serial line drops DTR (the modem then drops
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
    }
    LoseCarrier();
}

void HostPortBreak(uint16_t index, bool on) {
    if (!IsOpen(index) || !port.terminal) return;
    if (on) FlushQueue(true);  // the break follows what was sent before it
    ioctl(port.outFd, on ? TIOCSBRK : TIOCCBRK, 0);
}

// A line on standard input and output counts as one descriptor when both
// are the same file (the usual socket or terminal a board hands over).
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

void PortSetReadWanted(bool wanted) { readWanted = wanted; }

uint64_t HostPortWriteCalls() { return writeCalls; }

void HostPortSetFlushAge(int64_t micros) { flushAgeMicros = micros; }

void HostPortReset() {
    if (port.exists) {
        if (port.open) {
            RestoreTerminal();
            WatchInput(false);
        }
        if (port.ownsFds) {
            close(port.inFd);
            if (port.outFd != port.inFd) close(port.outFd);
        }
    }
    ClearPort();
    readWanted = true;
    flushAgeMicros = kDefaultFlushAgeMicros;
}
