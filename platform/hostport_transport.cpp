// The transports a TOLK_COM<n> setting names (stdio, fd:N, tty:PATH, the
// telnet forms, connect:HOST:PORT, listen:PORT): parsed, opened and checked
// (only descriptors the board handed over, telnet only on a socket), the
// descriptor output is written on, raw mode on a terminal line, and the line
// as a child program inherits it.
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
#include "platform/hostport.h"
#include "platform/hostport_internal.h"
#include "platform/program_end.h"
#include "platform/screen.h"

namespace hostport_internal {

const char* descriptorDir = kDefaultDescriptorDir;

namespace {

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

// What a TOLK_COM<n> setting names, taken apart once: the transport's kind
// and what follows its prefix, or why it names none.
enum class LineKind : uint8_t { kStdio, kFd, kTty, kConnect, kListen };
struct LineSetting {
    LineKind kind = LineKind::kStdio;
    bool named = false;           // set and not empty (unset is stdio)
    bool telnet = false;          // "telnet:" before it
    int fd = -1;                  // of fd:N
    std::string argument;         // PATH of tty:, HOST:PORT of connect:, PORT of listen:
    const char* error = nullptr;  // why it names no transport (nullptr: it names one)
};

LineSetting ParseLineSetting(const char* value) {
    LineSetting s;
    s.named = value && *value;
    std::string text = s.named ? value : "stdio";
    auto takePrefix = [&text](const char* prefix) {
        const size_t n = std::strlen(prefix);
        if (text.compare(0, n, prefix) != 0) return false;
        text.erase(0, n);
        return true;
    };
    if (takePrefix("telnet:")) {
        s.telnet = true;
        if (text != "stdio" && text.rfind("fd:", 0) != 0) {
            s.error = "telnet: goes with stdio or fd:N";
            return s;
        }
    }
    if (text == "stdio") {
        s.kind = LineKind::kStdio;
    } else if (takePrefix("fd:")) {
        s.kind = LineKind::kFd;
        if (!ParseFd(text, s.fd)) s.error = "not a descriptor number";
    } else if (takePrefix("tty:")) {
        s.kind = LineKind::kTty;
    } else if (takePrefix("connect:")) {
        s.kind = LineKind::kConnect;
    } else if (takePrefix("listen:")) {
        s.kind = LineKind::kListen;
    } else {
        s.error = "not stdio, fd:N, tty:PATH, telnet:stdio, telnet:fd:N, connect:HOST:PORT or listen:PORT";
    }
    s.argument = text;
    return s;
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

}  // namespace

// The variable that names port `index`'s transport.
std::string LineVariable(uint16_t index) { return "TOLK_COM" + std::to_string(index + 1); }

// Sets up the transport named for port `index`. False: no driver answers
// (HostPortOpenError then says why).
bool MakeTransport(uint16_t index) {
    std::string name = LineVariable(index);
    const char* value = getenv(name.c_str());
    const LineSetting setting = ParseLineSetting(value);
    settingText = name + "=" + (setting.named ? value : "stdio");

    ClearPort();
    Port& p = port;
    p.index = index;
    if (setting.error) {
        SetOpenError("%s", setting.error);
        return false;
    }
    p.telnet = setting.telnet;
    const bool stdio = setting.kind == LineKind::kStdio;
    int fd;
    if (stdio) {
        p.inFd = 0;
        p.outFd = 1;
        // A board that hands the caller's TCP connection over on standard
        // input and output names no setting; the client at its other end
        // speaks telnet. A sysop who wants the bytes raw says stdio.
        if (!setting.named && IsTcpSocket(p.inFd)) p.telnet = true;
    } else if (setting.kind == LineKind::kFd) {
        p.inFd = p.outFd = setting.fd;
    } else if (setting.kind == LineKind::kTty) {
        fd = open(setting.argument.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
    } else {
        const bool listening = setting.kind == LineKind::kListen;
        if (!listening) ConsoleCallerLineIs(-1);
        fd = listening ? ListenFor(setting.argument) : ConnectTo(setting.argument);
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
    }
    if (!ValidFd(p.inFd) || !ValidFd(p.outFd) || (!p.ownsFds && (!InheritedFd(p.inFd) || !InheritedFd(p.outFd)))) {
        if (p.ownsFds) close(p.inFd);
        if (stdio)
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
        if (stdio)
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

}  // namespace hostport_internal

using namespace hostport_internal;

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

// The descriptor that the setting of port `index` names (fd:N, telnet:fd:N);
// -1 for every other setting, and for one that names no transport. A port
// beyond the driver's lines is asked too: the board may still have handed
// the caller over on the descriptor its variable names.
int HostPortNamedDescriptor(uint16_t index) {
    const LineSetting setting = ParseLineSetting(getenv(LineVariable(index).c_str()));
    return setting.error == nullptr && setting.kind == LineKind::kFd ? setting.fd : -1;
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
    line.variable = LineVariable(index);
    line.prefix = port.telnet ? "telnet:fd:" : "fd:";
    return true;
}

// For tests: the directory where the line's descriptor is opened once more
// for writing (/proc/self/fd; HostPortReset restores it). One without the
// descriptor stands for a host without /proc.
void HostPortSetDescriptorDir(const char* dir) { descriptorDir = dir; }
