// DOOR32.SYS, DOOR.SYS and DORINFO1.DEF of any content: each driver answers
// (it never ends the door), and a call it claims is one the rest of the door
// can use. The first byte of an input chooses the file, the rest is its
// content.
#include <cstdlib>

#include "boards/drop_files.h"
#include "tests/fuzz/fuzz_ra_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* names[] = {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"};
    bool (*detects[])() = {DetectDoor32, DetectDoorSys, DetectDorInfo};
    int which = data[0] % 3;
    FuzzSession();
    unsetenv("TOLK_COM1");
    bool answered = false;
    FuzzRun(names[which], data + 1, size - 1, [&] {
        bool claimed = detects[which]();
        answered = true;
        if (!claimed) return;
        ExitInfoRecord& info = door.exitInfo;
        if (info.userName().length() == 0 || info.timeLeft() == 0 || info.screenLength() < 2) std::abort();
        if (door.comPort > 64 || door.nodeNumber == 0 || !door.exitInfoRead) std::abort();
        if ((info.baud() == 0) != (door.comPort == 0)) std::abort();
        Str com = GetEnv("TOLK_COM1");
        if (!com.empty() && com.Sub(0, 10) != "telnet:fd:") std::abort();
    });
    if (!answered) std::abort();

    return 0;
}
