// DORINFO1.DEF of any content: the port is a digit or no port.
#include "boards/ra_files.h"
#include "tests/fuzz/fuzz_ra_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSession();
    FuzzRun("DorInfo1.Def", data, size, [] {
        ReadDorInfo();
        if (door.comPort > 9) std::abort();
    });
    return 0;
}
