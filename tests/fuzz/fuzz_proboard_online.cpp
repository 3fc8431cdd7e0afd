// ONLINE.PRO of any size and content and a caller's name from the input:
// the node found is a record that exists and holds the name.
#include <string>

#include "tests/fuzz/fuzz_proboard_support.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProFuzzSession();
    // A caller's name is what the exit record holds: at most 35 characters.
    // A longer one would be cut on its way into the record, and detection
    // would then rightly find another node than the scan of the full name.
    size_t nameLength = size > 0 ? data[0] % 36 : 0;
    if (nameLength > size - (size > 0 ? 1 : 0)) nameLength = size > 0 ? size - 1 : 0;
    Str name(size > 0 ? data + 1 : data, nameLength);
    const uint8_t* records = data + (size > 0 ? 1 + nameLength : 0);
    size_t bytes = size - (size > 0 ? 1 + nameLength : 0);

    int k = FindOnlineRecord(records, bytes, name);
    if (k < 0 || static_cast<size_t>(k) > bytes / kProOnlineRecordSize) std::abort();
    if (k > 0) {
        Str held = ZeroTermToString(records + (k - 1) * kProOnlineRecordSize, kProOnlineRecordSize);
        if (!(UpperCase(held) == UpperCase(name))) std::abort();
    }

    // The same through detection, with the file on disk, for every fourth
    // input (file creation is what costs the time).
    static unsigned inputs = 0;
    if (inputs++ % 4 != 0) return 0;
    static bool boardMade = false;
    if (!boardMade) {
        static const uint8_t config[kProConfigSize] = {};
        FuzzPut("CONFIG.PRO", config, sizeof config);
        FuzzPut("MODEM.PRO", config, kProModemSize);
        setenv("PROBOARD", FuzzDir().c_str(), 1);
        unsetenv("TASK");
        boardMade = true;
    }
    ExitInfoRecord info = {};
    info.userName() = name;
    FuzzPut("EXITINFO.BBS", info.raw, sizeof info.raw);
    FuzzPut("ONLINE.PRO", records, bytes);
    if (!FuzzRunDoor([] { DetectProBoard(); })) std::abort();
    Str kept = info.userName().get();
    if (!kept.empty() && door.nodeNumber != (k <= 255 ? k : door.nodeNumber)) std::abort();
    return 0;
}
