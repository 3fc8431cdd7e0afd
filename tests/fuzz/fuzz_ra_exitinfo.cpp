// EXITINFO.BBS of any content read, and written back over a copy, so that
// the write-back never grows or changes anything but the record.
#include <cstring>

#include "boards/ra_files.h"
#include "tests/fuzz/fuzz_ra_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSession();
    door.boardKind = kBoardRemoteAccess;
    FuzzRun("EXITINFO.BBS", data, size, [] {
        ReadExitInfo();
        if (!door.exitInfoRead || door.exitInfo.timeLeft() == 0) std::abort();
    });
    // Only a whole record that is not all zeros is taken; anything else ends
    // the program and nothing is written back.
    bool whole = size >= kExitInfoSize;
    for (size_t i = 0; whole && i < kExitInfoSize && data[i] == 0; ++i)
        if (i + 1 == kExitInfoSize) whole = false;
    if (door.exitInfoRead != whole) std::abort();
    // Write it back to a second file holding the same bytes.
    FuzzPut("COPY.BBS", data, size);
    door.exitInfoPath = "COPY.BBS";
    try {
        WriteExitInfo();
    } catch (const ProgramEnd&) {
    }
    std::string after = FuzzGet("COPY.BBS");
    if (!whole) {
        if (after != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
        return 0;
    }
    if (after.size() != (size > kExitInfoSize ? size : kExitInfoSize)) std::abort();
    if (std::memcmp(after.data(), door.exitInfo.raw, kExitInfoSize) != 0) std::abort();
    if (size > kExitInfoSize &&
        std::memcmp(after.data() + kExitInfoSize, data + kExitInfoSize, size - kExitInfoSize) != 0)
        std::abort();
    return 0;
}
