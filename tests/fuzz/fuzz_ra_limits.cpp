// LIMITS.RA of any content, applied at a security level and speed taken
// from the input.
#include "sysop/node_files.h"
#include "tests/fuzz/fuzz_ra_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSession();
    uint16_t security = size >= 2 ? static_cast<uint16_t>(data[0] | (data[1] << 8)) : 0;
    static const uint16_t kBauds[] = {0, 300, 2400, 14400, 19200, 28800, 38400, 65535};
    door.exitInfo.baud() = kBauds[size % 8];
    door.exitInfo.minutesUsedToday() = static_cast<int16_t>(size * 37);
    FuzzRun("LIMITS.RA", data, size, [&] {
        ApplyLimits(security);
        if (door.exitInfo.security() != security || door.exitInfo.timeLeft() == 0) std::abort();
    });
    return 0;
}
