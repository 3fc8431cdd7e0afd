// The caller's line read byte by byte (FOSSIL 02h) while a signal comes in:
// the read wakes on the program's signal pipe, so it must take the signal
// as every wait does, never wake on it again and again.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/hostport.h"
#include "platform/program_end.h"
#include "tests/support/process.h"
#include "tests/support/socket_peer.h"

namespace {

// A Ctrl-Break that comes while the door waits for the caller's next byte
// ends the door with 255 there, as at any other wait (the read must not sit
// on a signal pipe that stays readable).
TEST(PortReadSignals, ABreakWhileReadingEndsTheDoor) {
    SocketPair line;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(line.door, 0);
        dup2(line.door, 1);
        unsetenv("TOLK_COM1");
        HostPortReset();
        _exit(RunProgram(
            [] {
                SetBreakChecking(true);
                if (!HostPortOpen(0)) EndProgram(1);
                raise(SIGINT);
                HostPortRead(0);  // the caller sends nothing
                EndProgram(2);
            },
            [](const ProgramEnd&) {}));
    }
    ASSERT_GT(pid, 0);
    ChildResult r = WaitChild(pid, 20000);
    EXPECT_FALSE(r.timedOut) << "the read went on waiting after the break";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 255);
}

}  // namespace
