// PageStat.RA of any content, read alone and through the paging decision.
#include "sysop/node_files.h"
#include "tests/fuzz/fuzz_ra_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSession();
    // Paging hours from the input too (counted strings of any length byte).
    for (size_t i = 0; i < 84 && i < size; ++i) door.boardConfig.raw[595 + i] = data[i];
    FuzzRun("PageStat.RA", data, size, [] {
        ReadPageStatus();
        PagingAllowed();
    });
    return 0;
}
