// CONFIG.PRO of any size and content, read at any time of day in either
// EXITINFO.BBS layout: the board configuration that comes out holds only
// well-formed texts in its fields.
#include <string>

#include "platform/clock.h"
#include "tests/fuzz/fuzz_proboard_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProFuzzSession();
    uint8_t layout = size > 0 ? data[0] % 3 : 0;
    int64_t second = size > 2 ? (data[1] | (data[2] << 8)) % 86400 : 0;
    UseVirtualClock(second * 1000000LL);
    size_t skip = size > 3 ? 3 : size;
    FuzzPut("CONFIG.PRO", data + skip, size - skip);
    static bool modemMade = false;
    if (!modemMade) {
        static const uint8_t modem[kProModemSize] = {};
        FuzzPut("MODEM.PRO", modem, sizeof modem);
        modemMade = true;
    }
    proBoard.exitInfoLayout = layout;

    bool ok = FuzzRunDoor([] { ReadProBoardConfig(); });
    UseRealClock();
    if (!ok) std::abort();   // both files are there: no message is due
    ConfigRaRecord& b = door.boardConfig;
    for (int day = 0; day < 7; ++day) {
        Str start = b.pageStart()[day].get(), end = b.pageEnd()[day].get();
        if (start.size() != 5 || end.size() != 5 || start[2] != ':' || end[2] != ':') std::abort();
    }
    if (b.sysopName().length() > 35 || b.textPath().length() > 60) std::abort();
    if (!b.textFileCommands() || b.statusBackground() != 7) std::abort();
    return 0;
}
