// A linear congruential generator in the manner of the Turbo Pascal run-time
// library's Random.
#include "platform/random.h"

#include "platform/clock.h"

namespace {
uint32_t randSeed = 0;
}

// Seeds the generator from the clock (microseconds, so that a pause of a few
// tens of milliseconds gives a new seed).
void Randomize() {
    int64_t now = NowMicros();
    randSeed = static_cast<uint32_t>(now ^ (now >> 32));
}

// A uniform integer 0 to n - 1; 0 for n = 0.
uint32_t RandomBelow(uint32_t n) {
    randSeed = randSeed * 134775813u + 1u;
    if (n == 0) return 0;
    return static_cast<uint32_t>((static_cast<uint64_t>(randSeed) * n) >> 32);
}
