// What an idle door costs: waits tick by tick (as a door waiting for a key
// does) for a few seconds of wall time and prints the CPU seconds used per
// wall second. An idle door should stay far below 0.01.
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

namespace {

double CpuSeconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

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
