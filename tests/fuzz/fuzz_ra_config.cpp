// CONFIG.RA and MODEM.RA of any content: the first input byte splits the
// rest between the two files. The system path the configuration names is
// kept inside the fuzz directory unless the bytes say otherwise, in which
// case only reads happen there.
#include "boards/ra_files.h"
#include "tests/fuzz/fuzz_ra_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSession();
    size_t split = size ? (size_t{data[0]} * 64) % size : 0;
    const uint8_t* rest = size ? data + 1 : data;
    size_t restSize = size ? size - 1 : 0;
    if (split > restSize) split = restSize;
    FuzzPut("Modem.Ra", rest + split, restSize - split);
    FuzzRun("Config.Ra", rest, split, [] {
        door.boardKind = kBoardRemoteAccess;
        ReadBoardConfig();
        if (door.boardKind != kBoardRemoteAccess && door.boardKind != kBoardNone) std::abort();
        if (door.boardKind == kBoardRemoteAccess && door.boardConfig.versionId() < 0x0200) std::abort();
    });
    return 0;
}
