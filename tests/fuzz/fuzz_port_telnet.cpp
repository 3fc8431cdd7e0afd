// Hostile bytes from a caller on a telnet (or plain) line: whatever arrives,
// the driver must deliver at most what came, answer within bounds and keep
// its buffers in bounds. The door echoes what it got, IACs and all.
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/hostport.h"
#include "tests/fuzz/fuzz_line_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool telnet = data[0] & 1;
    bool hangUp = data[0] & 2;
    ++data;
    --size;
    int fds[2];
    size_t sent = 0;
    if (!FuzzLineWithInput(telnet, hangUp, data, size, fds, sent)) return 0;

    std::string got = FuzzReadLine(fds[1], sent);
    if (got.size() > sent) abort();
    if (!telnet && got != std::string(reinterpret_cast<const char*>(data), sent)) abort();

    HostPortWrite(0, reinterpret_cast<const uint8_t*>(got.data()), got.size());
    FuzzCloseLine(fds);
    return 0;
}
