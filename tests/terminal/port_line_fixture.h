// The caller's line as port 0 (COM1) of the host driver, on a socket pair:
// the door's end is opened through TOLK_COM1 and the test plays the caller
// on `line.peer`. The clock is real, and the driver is reset around each
// test. Shared by the port tests of the plain and telnet transports and of
// the caller's character set, with the process's CPU time (a wait that
// blocks costs next to none, one that spins all of it).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/hostport.h"
#include "tests/support/socket_peer.h"

// A test run may start without standard descriptors: new pipes and sockets
// must never land on 0, 1 or 2, so those are taken (by /dev/null) first.
struct StandardDescriptorsTaken {
    StandardDescriptorsTaken() {
        for (int fd = open("/dev/null", O_RDWR); fd >= 0; fd = open("/dev/null", O_RDWR)) {
            if (fd > 2) {
                close(fd);
                break;
            }
        }
    }
};

inline double CpuSeconds() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class PortLineTest : public ::testing::Test {
protected:
    StandardDescriptorsTaken standard;  // before the line is made
    SocketPair line;

    void SetUp() override {
        UseRealClock();
        HostPortReset();
    }
    void TearDown() override { HostPortReset(); }

    // Opens port 0 on the line as TOLK_COM1=<kind>fd:N, `kind` being "" or
    // "telnet:"; whether the driver answered.
    bool OpenLine(const std::string& kind = "") {
        ScopedEnv env("TOLK_COM1", (kind + "fd:" + std::to_string(line.door)).c_str());
        return HostPortOpen(0);
    }
    // A fresh line in place of the old one, the driver reset (not opened).
    void FreshLine() {
        HostPortReset();
        SocketPair fresh;
        std::swap(line.door, fresh.door);
        std::swap(line.peer, fresh.peer);
    }
};
