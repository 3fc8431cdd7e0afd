// Hostile bytes from a caller's terminal as the door first meets them: the
// answer to the terminal probe (its position reports looked for among
// whatever else came), then the rest as the caller's text on a line that
// carries UTF-8, plain or telnet. The probe always ends, whatever came,
// and the decoder delivers at most one CP437 byte per
// byte received, and on a plain line a text of plain ASCII comes through
// unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/hostport.h"
#include "tests/fuzz/fuzz_line_support.h"

namespace {

bool PlainAscii(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (data[i] >= 0x80 || data[i] == 0x1B) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool telnet = data[0] & 1;
    bool probe = data[0] & 2;
    bool hangUp = data[0] & 4;
    ++data;
    --size;
    int fds[2];
    size_t sent = 0;
    if (!FuzzLineWithInput(telnet, hangUp, data, size, fds, sent)) return 0;

    // The answer is already on the line: a few milliseconds of real time
    // are enough to read it, and bound the probe on an input without one.
    if (probe) HostPortProbe(0, 1000);
    FuzzDrainPeer(fds[1]);
    HostPortSetUtf8(0, true);
    if (!HostPortUtf8()) std::abort();

    std::string got = FuzzReadLine(fds[1], sent);
    if (got.size() > sent) std::abort();
    if (!telnet && !probe && PlainAscii(data, sent) && got != std::string(reinterpret_cast<const char*>(data), sent))
        std::abort();

    // What came goes back out as UTF-8: every byte has its form.
    HostPortWrite(0, reinterpret_cast<const uint8_t*>(got.data()), got.size());
    FuzzCloseLine(fds);
    return 0;
}
