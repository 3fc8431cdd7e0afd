// What an idle door costs with the status line up: a whole door session (a
// RemoteAccess node in a temporary directory, the caller on a socket pair,
// status page 4 with its clock) waiting in GetKey for a few seconds until the
// caller types a key. Prints the CPU seconds used per wall second while it
// waits and how often it woke; an idle door should stay far below 0.0002.
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/bench_clock.h"
#include "bench/bench_node.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "session/session.h"
#include "session/startup.h"
#include "terminal/input.h"
#include "tools/lib/boardfiles.h"

namespace {

double waitSeconds = 3.0;
double measuredWall = 0, measuredCpu = 0;
uint64_t measuredWakes = 0;
std::atomic<int> pageWhileWaiting{0};   // set once the session is open

void IdleDoor() {
    InitialiseModules();
    OpenDoorSession();
    pageWhileWaiting = door.exitInfo.statusLinePage();
    double wall = WallSeconds(), cpu = CpuSeconds();
    uint64_t wakes = BlockingWaits();
    GetKey();
    measuredWall = WallSeconds() - wall;
    measuredCpu = CpuSeconds() - cpu;
    measuredWakes = BlockingWaits() - wakes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) waitSeconds = std::atof(argv[1]);
    if (waitSeconds <= 0) waitSeconds = 3.0;

    ExitInfoValues caller;
    caller.baud = 38400;
    caller.statusLinePage = 4;
    BenchNode node;
    if (!MakeBenchNode("idle_status", caller, node)) return 1;
    int callerFd = node.callerFd;

    // The caller: reads what the door sends, and types a key once the door
    // has waited long enough.
    std::thread peer([&] {
        char buf[4096];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The session opening pauses a little (no language file here); the
        // wait is measured from when GetKey starts, so allow for it.
        while (std::chrono::steady_clock::now() < deadline) {
            struct timeval tv = {0, 100000};
            setsockopt(callerFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            (void)!read(callerFd, buf, sizeof buf);
            if (pageWhileWaiting != 0) {
                std::this_thread::sleep_for(std::chrono::duration<double>(waitSeconds));
                (void)!write(callerFd, "x", 1);
                break;
            }
        }
        while (read(callerFd, buf, sizeof buf) > 0) {
        }
    });

    int code = RunProgram(IdleDoor, DoorExitHandler);
    shutdown(callerFd, SHUT_RDWR);
    peer.join();
    close(callerFd);
    if (!RemoveBenchNode(node)) return 1;

    std::printf("idle door in GetKey, status page %d, caller on a socket pair (exit code %d)\n",
                pageWhileWaiting.load(), code);
    std::printf("waited %.2f s wall, %.4f s CPU\n", measuredWall, measuredCpu);
    std::printf("CPU seconds per wall second: %.5f\n", measuredWall > 0 ? measuredCpu / measuredWall : -1.0);
    std::printf("wake-ups while waiting: %llu\n", static_cast<unsigned long long>(measuredWakes));
    return code;
}
