// Hostile bytes from a caller on a telnet (or plain) line: whatever arrives,
// the driver must deliver at most what came, answer within bounds and keep
// its buffers in bounds. The door echoes what it got, IACs and all.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/hostport.h"

namespace {

size_t DrainPeer(int fd) {
    size_t total = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return total;
        total += static_cast<size_t>(n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool telnet = data[0] & 1;
    bool hangUp = data[0] & 2;
    ++data;
    --size;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    std::string setting = std::string(telnet ? "telnet:" : "") + "fd:" + std::to_string(fds[0]);
    setenv("TOLK_COM1", setting.c_str(), 1);
    HostPortReset();
    if (!HostPortOpen(0)) abort();

    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(fds[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    if (hangUp) shutdown(fds[1], SHUT_WR);

    std::string got;
    for (int idle = 0; idle < 3;) {
        uint16_t status = HostPortStatus(0);
        if (status & 0x0100) {
            got += static_cast<char>(HostPortRead(0));
            idle = 0;
        } else {
            ++idle;
            DrainPeer(fds[1]);
        }
    }
    if (got.size() > sent) abort();
    if (!telnet && got != std::string(reinterpret_cast<const char*>(data), sent)) abort();

    HostPortWrite(0, reinterpret_cast<const uint8_t*>(got.data()), got.size());
    HostPortStatus(0);
    DrainPeer(fds[1]);
    HostPortReset();
    close(fds[0]);
    close(fds[1]);
    return 0;
}
