// Hostile bytes from a caller's terminal as the door first meets them: the
// answer to the UTF-8 probe (a cursor position report looked for among
// whatever else came), then the rest as the caller's text on a line that
// carries UTF-8, plain or telnet. The probe takes out at most one report
// and gives a yes or no; the decoder delivers at most one CP437 byte per
// byte received, and on a plain line a text of plain ASCII comes through
// unchanged.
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

bool PlainAscii(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (data[i] >= 0x80 || data[i] == 0x1B) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool telnet = data[0] & 1;
    bool probe = data[0] & 2;
    bool hangUp = data[0] & 4;
    ++data;
    --size;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    std::string setting = std::string(telnet ? "telnet:" : "") + "fd:" + std::to_string(fds[0]);
    setenv("TOLK_COM1", setting.c_str(), 1);
    HostPortReset();
    if (!HostPortOpen(0)) std::abort();

    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(fds[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    if (hangUp) shutdown(fds[1], SHUT_WR);

    // The answer is already on the line: a few milliseconds of real time
    // are enough to read it, and bound the probe on an input without one.
    if (probe) HostPortProbeUtf8(0, 1000);
    DrainPeer(fds[1]);
    HostPortSetUtf8(0, true);
    if (!HostPortUtf8()) std::abort();

    std::string got;
    for (int idle = 0; idle < 3;) {
        uint16_t status = HostPortStatus(0);
        if (status & 0x0100) {
            got += static_cast<char>(HostPortRead(0));
            idle = 0;
            if (got.size() > sent) std::abort();
        } else {
            ++idle;
            DrainPeer(fds[1]);
        }
    }
    if (got.size() > sent) std::abort();
    if (!telnet && !probe && PlainAscii(data, sent) && got != std::string(reinterpret_cast<const char*>(data), sent))
        std::abort();

    // What came goes back out as UTF-8: every byte has its form.
    HostPortWrite(0, reinterpret_cast<const uint8_t*>(got.data()), got.size());
    HostPortStatus(0);
    DrainPeer(fds[1]);
    HostPortReset();
    close(fds[0]);
    close(fds[1]);
    return 0;
}
