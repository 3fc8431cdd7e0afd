// Counts a process's clock readings for the benchmarks (preloaded with
// LD_PRELOAD; the vDSO reads leave no trace a tracer could count): every
// clock_gettime and gettimeofday call is counted and passed on, and the
// count is written at exit to the file BENCH_CLOCK_COUNT names.
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<unsigned long> readings{0};

struct Report {
    ~Report() {
        const char* path = std::getenv("BENCH_CLOCK_COUNT");
        if (!path) return;
        if (FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "%lu\n", readings.load());
            std::fclose(f);
        }
    }
} report;

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* ts) {
    static auto next = reinterpret_cast<int (*)(clockid_t, struct timespec*)>(dlsym(RTLD_NEXT, "clock_gettime"));
    ++readings;
    return next(clock, ts);
}

extern "C" int gettimeofday(struct timeval* tv, void* tz) {
    static auto next = reinterpret_cast<int (*)(struct timeval*, void*)>(dlsym(RTLD_NEXT, "gettimeofday"));
    ++readings;
    return next(tv, tz);
}
