// The far end of the caller's line in tests (see socket_peer.h).
#include "tests/support/socket_peer.h"

#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Deadlines use the monotonic clock, so setting the system time cannot stretch or cut a wait.
int64_t MonotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

SocketPair::SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
        door = fds[0];
        peer = fds[1];
    }
}

SocketPair::~SocketPair() {
    // DoorRun::Start sets `door` to -1 once the child has its copy, and then only the peer is left
    // to close.
    if (door >= 0) close(door);
    ClosePeer();
}

void SocketPair::ClosePeer() {
    if (peer >= 0) close(peer);
    // Makes a second call, such as the destructor's after a test hung up, do nothing.
    peer = -1;
}

// Does at most one read. A time-out, the end of the line and an error all give ""; SeesEof is the
// one to ask about the end.
std::string ReadSome(int fd, int timeoutMs) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return "";
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

std::string ReadBytes(int fd, size_t count, int timeoutMs) {
    std::string got;
    int64_t end = MonotonicMs() + timeoutMs;
    while (got.size() < count) {
        int64_t left = end - MonotonicMs();
        if (left <= 0) break;
        struct pollfd p = {fd, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the clock check, which decides whether to
        // stop.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[65536];
        // Never asks for more than is still missing, so later bytes stay on the line. For a count
        // of 70000, a full first read of 65536 leaves 4464 to ask for.
        size_t want = count - got.size() < sizeof buf ? count - got.size() : sizeof buf;
        ssize_t n = read(fd, buf, want);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// Discards the data that arrives before the end, so read what matters first.
bool SeesEof(int fd, int timeoutMs) {
    int64_t end = MonotonicMs() + timeoutMs;
    for (;;) {
        int64_t left = end - MonotonicMs();
        if (left <= 0) return false;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) return true;
        // A broken connection, such as a reset, counts as the end; an interrupted or empty read is
        // tried again.
        if (n < 0 && errno != EINTR && errno != EAGAIN) return true;
    }
}

bool NothingPending(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    // A closed far end also makes poll return 1, so this is true only for a line that is open and
    // silent.
    return poll(&p, 1, 0) == 0;
}

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed far end into an error instead of a SIGPIPE that would end
        // the test.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // send works on sockets only; a terminal or a pipe takes write.
        if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // The kernel may take only part of the bytes, and the next round sends the rest.
        done += static_cast<size_t>(n);
    }
}

// Sends without blocking until the kernel takes no more, so the next blocking writer has to wait.
// The result counts the bytes actually taken, including a partial last send.
size_t FillSocket(int fd) {
    const std::string filler(4096, 'f');
    size_t taken = 0;
    for (ssize_t n; (n = send(fd, filler.data(), filler.size(), MSG_DONTWAIT | MSG_NOSIGNAL)) > 0;)
        taken += static_cast<size_t>(n);
    return taken;
}

int ListenLoopback(uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in `addr` is 0, so the kernel picks a free one and getsockname reads it back.
    // `port` is left alone on failure.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

uint16_t FreeLoopbackPort() {
    uint16_t port = 0;
    int fd = ListenLoopback(port);
    if (fd >= 0) close(fd);
    // Still 0 when no listener could be made.
    return port;
}

bool WaitForLoopbackListener(uint16_t port, int timeoutMs) {
    char wanted[32];
    snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    int64_t end = MonotonicMs() + timeoutMs;
    for (;;) {
        // /proc/net/tcp: "sl local_address rem_address st ..."; 0A is LISTEN.
        std::ifstream table("/proc/net/tcp");
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (local == wanted && state == "0A") return true;
        }
        if (MonotonicMs() >= end) return false;
        usleep(20000);
    }
}

int ConnectLoopback(uint16_t port, int timeoutMs) {
    int64_t end = MonotonicMs() + timeoutMs;
    for (;;) {
        // Each attempt takes a new socket, because the state of one whose connect failed is
        // unspecified. One attempt is made even with a time-out of 0.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        struct sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        close(fd);
        if (MonotonicMs() >= end) return -1;
        usleep(5000);
    }
}

ScopedEnv::ScopedEnv(const std::string& n, const char* value) : name(n) {
    const char* old = getenv(name.c_str());
    // Tells an unset variable from an empty one, so the destructor can restore either.
    hadValue = old != nullptr;
    // Copied, since the setenv below may overwrite the text getenv points to.
    if (old) oldValue = old;
    if (value)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (hadValue)
        setenv(name.c_str(), oldValue.c_str(), 1);
    else
        unsetenv(name.c_str());
}
