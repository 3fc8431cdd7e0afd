// What running an external program costs the door: a whole door session (a
// RemoteAccess node in a temporary directory, the caller on a socket pair)
// runs /bin/sleep for a few seconds through RunExternal and then /bin/true
// many times. Prints the door's own CPU seconds per wall second while the
// child sleeps (the wait must not spin: far below 0.01) and the wall time of
// one whole hand-over and take-back around a program that does nothing.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/bench_clock.h"
#include "bench/bench_node.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "session/session.h"
#include "session/startup.h"
#include "sysop/shell.h"
#include "tools/lib/boardfiles.h"

namespace {

double sleepSeconds = 3.0;
int quickRuns = 100;
double sleepWall = 0, sleepCpu = 0, quickWall = 0;

void Door() {
    InitialiseModules();
    OpenDoorSession();
    std::string sleep = "/bin/sleep " + std::to_string(sleepSeconds);
    double wall = WallSeconds(), cpu = CpuSeconds();
    RunExternal(Str(sleep));
    sleepWall = WallSeconds() - wall;
    sleepCpu = CpuSeconds() - cpu;
    wall = WallSeconds();
    for (int i = 0; i < quickRuns; ++i) RunExternal("/bin/true");
    quickWall = WallSeconds() - wall;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) sleepSeconds = std::atof(argv[1]);
    if (sleepSeconds <= 0) sleepSeconds = 3.0;

    ExitInfoValues caller;
    caller.baud = 38400;
    BenchNode node;
    if (!MakeBenchNode("external_wait", caller, node)) return 1;
    setenv("TOLK_CONSOLE", "none", 1);

    // The caller reads whatever the door sends.
    std::thread peer([&] {
        char buf[4096];
        while (read(node.callerFd, buf, sizeof buf) > 0) {
        }
    });
    int code = RunProgram(Door, DoorExitHandler);
    shutdown(node.callerFd, SHUT_RDWR);
    peer.join();
    close(node.callerFd);
    if (!RemoveBenchNode(node)) return 1;

    std::printf("external programs from a door session, caller on a socket pair (exit code %d)\n", code);
    std::printf("child sleeping: %.2f s wall, %.4f s door CPU, %.5f CPU seconds per wall second\n", sleepWall,
                sleepCpu, sleepWall > 0 ? sleepCpu / sleepWall : -1.0);
    std::printf("hand-over and take-back around /bin/true: %.2f ms each (%d runs)\n",
                quickRuns > 0 ? quickWall * 1000 / quickRuns : -1.0, quickRuns);
    return code;
}
