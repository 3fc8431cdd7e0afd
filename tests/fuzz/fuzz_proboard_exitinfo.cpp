// EXITINFO.BBS as ProBoard leaves it, in either layout or any other size:
// read, converted, and written back. Whatever the bytes, the read ends with
// a record or a message, and the record written back has the size read and
// (older layout) every byte outside the written-back fields as read.
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_proboard_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProFuzzSession();
    std::string file;
    uint8_t mode = size > 0 ? data[0] % 3 : 2;
    std::string rest = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    if (mode == 0) rest.resize(kExitInfoSize, '\0');
    if (mode == 1) rest.resize(kProOldExitInfoSize, '\0');
    // The conversion on its own for every input; the whole path through
    // the file for every fourth (file creation is what costs the time).
    static unsigned inputs = 0;
    if (rest.size() == kProOldExitInfoSize) {
        static ExitInfoRecord info;
        static uint8_t old[kProOldExitInfoSize];
        std::memcpy(old, rest.data(), sizeof old);
        ConvertOldExitInfo(old, info);
        StoreOldExitInfo(info, CountedString<5>("12:34"), old);
        for (size_t i = 478; i < kProOldExitInfoSize; ++i)
            if (i != 1183 && static_cast<char>(old[i]) != rest[i]) std::abort();
    }
    if (inputs++ % 4 != 0) return 0;
    FuzzPut("EXITINFO.BBS", rest.data(), rest.size());

    bool read = FuzzRunDoor([] { ReadProBoardExitInfo(); });
    if (!read || !door.exitInfoRead) return 0;
    if (rest.size() != kExitInfoSize && rest.size() != kProOldExitInfoSize) std::abort();
    if (door.exitInfo.userName().length() > 35) std::abort();

    door.exitInfo.timeLeft() = static_cast<uint16_t>(door.exitInfo.timeLeft() + 1);
    if (!FuzzRunDoor([] { WriteProBoardExitInfo(); })) std::abort();
    std::string back = FuzzGet("EXITINFO.BBS");
    if (back.size() != rest.size()) std::abort();
    if (rest.size() == kExitInfoSize) {
        if (std::memcmp(back.data(), door.exitInfo.raw, kExitInfoSize) != 0) std::abort();
    } else {
        for (size_t i = 0; i < 361; ++i)
            if (back[i] != rest[i]) std::abort();
        for (size_t i = 478; i < kProOldExitInfoSize; ++i)
            if (i != 1183 && back[i] != rest[i]) std::abort();
    }
    return 0;
}
