// Bytes on port 0 of the host driver in the port tests: what the door sends
// the caller, what it takes from the caller, and bytes shown as hex.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/hostport.h"

inline void Send(const std::string& bytes) {
    HostPortWrite(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The caller's bytes as the door takes them, one at a time, until `count`
// came or nothing came for `idleMs`.
inline std::string DoorTakes(size_t count, int idleMs) {
    std::string got;
    for (int idle = 0; got.size() < count && idle < idleMs;) {
        if (HostPortStatus(0) & 0x0100) {
            got += static_cast<char>(HostPortRead(0));
            idle = 0;
        } else {
            usleep(1000);
            ++idle;
        }
    }
    return got;
}

inline std::string Hex(const std::string& s) {
    std::string r;
    char buf[4];
    for (unsigned char c : s) {
        snprintf(buf, sizeof buf, "%02X ", c);
        r += buf;
    }
    return r;
}
