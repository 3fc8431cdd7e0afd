// The two clocks the benchmarks measure with: the CPU time this process has
// used and the monotonic wall clock, both in seconds.
#pragma once

#include <sys/resource.h>
#include <time.h>

// User plus system CPU seconds used by this process so far.
inline double CpuSeconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Seconds on the monotonic clock (only differences mean anything).
inline double WallSeconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
