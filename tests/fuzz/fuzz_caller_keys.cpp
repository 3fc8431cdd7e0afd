// Hostile bytes from a caller, through the public key stream (GetKey) and
// the line editor (EditLine) that makes them wall comments, on a plain or a
// telnet line. The caller hangs up after the bytes, so every input ends in
// the carrier loss that ends the door. Whatever came, a key read and a line
// edited stay in bounds: the line no longer than its field and made only of
// allowed characters, the cursor on the screen, the key buffers within
// their sizes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/hostport.h"
#include "tests/fuzz/fuzz_line_support.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/session.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "terminal/line_editor.h"
#include "terminal/output.h"
#include "tests/support/remote_call.h"
#include "text/char_set.h"

namespace {

void NoLog(const Str&) {}

void CheckBounds() {
    if (CursorX() < 1 || CursorX() > kScreenColumns || CursorY() < 1 || CursorY() > kScreenRows) std::abort();
    if (door.remoteKeyBuffer.size() > 255 || door.localKeyBuffer.size() > 255) std::abort();
}

// The session as a board opens it for a remote caller on `fd`; the choice
// byte picks telnet, the terminal flavour and whether the line is UTF-8.
void OpenSession(int fd, uint8_t choice) {
    std::string setting = std::string((choice & 1) ? "telnet:" : "") + "fd:" + std::to_string(fd);
    setenv("TOLK_COM1", setting.c_str(), 1);
    HostPortReset();
    ResetToolkit();
    SetUpRemoteCall("Fuzz Caller", NoLog);
    door.ansiOn = (choice & 4) != 0;
    door.avatarOn = (choice & 8) != 0;
    OpenSessionPort();
    if (choice & 16) HostPortSetUtf8(0, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        // Waits (a lone ESC, the editor's delays) pass on the virtual clock.
        UseVirtualClock((20444LL * 86400 + 12 * 3600) * 1000000);
        ready = true;
    }
    if (size < 2) return 0;
    uint8_t choice = data[0];
    uint8_t field = static_cast<uint8_t>(1 + data[1] % 80);
    data += 2;
    size -= 2;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    OpenSession(fds[0], choice);
    size_t sent = FuzzSendAll(fds[1], data, size);
    shutdown(fds[1], SHUT_WR);

    // Every key read takes at least one byte, and the hang-up after them
    // ends the door: more rounds than bytes mean a loop that never ends.
    const size_t rounds = 4 * sent + 16;
    bool ended = false;
    try {
        if (choice & 2) {
            CharSet allowed;
            for (int c = 32; c <= 218; ++c) allowed.Add(static_cast<uint8_t>(c));
            if (choice & 32)
                for (int c = '0'; c <= '9'; ++c) allowed.Remove(static_cast<uint8_t>(c));
            CharSet exitKeys;
            exitKeys.Add(13);
            if (choice & 64) exitKeys.Add(27);
            for (size_t i = 0; i < rounds; ++i) {
                Str text;
                if (choice & 128) text = "prefilled";
                if (text.size() > field) text.Truncate(field);
                DoorGotoXY(1, 23);
                EditLine(text, field, allowed, exitKeys, '_');
                if (text.size() > field) std::abort();
                for (uint8_t c : text)
                    if (!allowed.Has(c)) std::abort();
                CheckBounds();
                FuzzDrainPeer(fds[1]);
            }
        } else {
            for (size_t i = 0; i < rounds; ++i) {
                GetKey();
                CheckBounds();
                if ((i & 63) == 0) FuzzDrainPeer(fds[1]);
            }
        }
    } catch (const ProgramEnd&) {
        ended = true;
    }
    if (!ended) std::abort();
    CheckBounds();
    FuzzDrainPeer(fds[1]);
    HostPortReset();
    close(fds[0]);
    close(fds[1]);
    return 0;
}
