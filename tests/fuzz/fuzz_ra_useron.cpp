// USERON.BBS of any content, scanned for a caller named by the input's
// first bytes.
#include "boards/ra_files.h"
#include "tests/fuzz/fuzz_ra_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSession();
    // The caller's name is copied from the file's first record, when there
    // is one, so that matches happen.
    if (size >= 36) door.exitInfo.userName() = Str(data + 1, data[0] < 35 ? data[0] : 35);
    else door.exitInfo.userName() = "Test Caller";
    FuzzRun("UserOn.BBS", data, size, [&] {
        ReadDorInfo();
        if (door.userOnFound && door.userOnIndex >= size / kUserOnSize) std::abort();
        if (!door.userOnFound && door.nodeNumber != 1) std::abort();
    });
    return 0;
}
