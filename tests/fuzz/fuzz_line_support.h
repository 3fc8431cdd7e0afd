// What the fuzz targets that play the caller on a socket pair share: the
// line opened as COM1 (plain or telnet), the input sent from the caller's
// end, what the driver delivers read until nothing more comes, and
// whatever the door sent taken, so that its writes never wait for room.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/hostport.h"

// Sends as much of `data` as the socket takes now; the count sent.
inline size_t FuzzSendAll(int fd, const uint8_t* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    return sent;
}

// Reads and drops everything waiting on `fd`; the count dropped.
inline size_t FuzzDrainPeer(int fd) {
    size_t total = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return total;
        total += static_cast<size_t>(n);
    }
}

// A socket pair whose fds[0] is opened as COM1 (fd:N or telnet:fd:N); false
// when the host gives no pair. A port that does not open is a finding.
inline bool FuzzOpenLine(bool telnet, int fds[2]) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
    std::string setting = std::string(telnet ? "telnet:" : "") + "fd:" + std::to_string(fds[0]);
    setenv("TOLK_COM1", setting.c_str(), 1);
    HostPortReset();
    if (!HostPortOpen(0)) abort();
    return true;
}

// The line opened (see FuzzOpenLine) with the caller's `data` already sent
// from the far end, which then hangs up when `hangUp` says so; false when
// the host gives no pair. `sent` is how much of `data` the socket took.
inline bool FuzzLineWithInput(bool telnet, bool hangUp, const uint8_t* data, size_t size, int fds[2],
                              size_t& sent) {
    if (!FuzzOpenLine(telnet, fds)) return false;
    sent = FuzzSendAll(fds[1], data, size);
    if (hangUp) shutdown(fds[1], SHUT_WR);
    return true;
}

// The bytes the driver delivers until three looks in a row find none; more
// than `limit` of them is a finding.
inline std::string FuzzReadLine(int peer, size_t limit) {
    std::string got;
    for (int idle = 0; idle < 3;) {
        uint16_t status = HostPortStatus(0);
        if (status & 0x0100) {
            got += static_cast<char>(HostPortRead(0));
            idle = 0;
            if (got.size() > limit) abort();
        } else {
            ++idle;
            FuzzDrainPeer(peer);
        }
    }
    return got;
}

// The line given up at the end of an input: what the door still sends taken,
// the port reset, both ends closed.
inline void FuzzCloseLine(int fds[2]) {
    HostPortStatus(0);
    FuzzDrainPeer(fds[1]);
    HostPortReset();
    close(fds[0]);
    close(fds[1]);
}
