// What a wait tick by tick costs (the loops that watch the tick count
// themselves between polls, through ReleaseTimeSlice; an idle door waiting
// for a key sleeps longer, see bench_door_process idle): waits for a few
// seconds of wall time and prints the CPU seconds used per wall second.
#include <cstdio>
#include <cstdlib>

#include "bench/bench_clock.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (seconds <= 0) seconds = 3.0;
    double wallStart = WallSeconds(), cpuStart = CpuSeconds();
    long waits = 0;
    while (WallSeconds() - wallStart < seconds) {
        WaitUntilNextTick();
        ++waits;
    }
    double wall = WallSeconds() - wallStart, cpu = CpuSeconds() - cpuStart;
    std::printf("idle tick waits: %ld in %.2f s (%.1f per second)\n", waits, wall,
                static_cast<double>(waits) / wall);
    std::printf("CPU seconds per wall second: %.5f\n", cpu / wall);
    return 0;
}
