// The door output path against libvterm on the same ANSI-art stream: about
// 1 MB of coloured block text with cursor moves, line clears and saved
// cursors, written through the door output (the AVATAR layer, the control
// codes, the caller's line on a socket pair drained by a reader thread, and
// the local screen's ANSI emulation), then parsed by libvterm onto its own
// screen in the same run. Prints MB/s of each and the ratio.
//
// Usage: bench_output_path [megabytes] [rounds]
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clock.h"
#include "platform/hostport.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "terminal/output.h"

#include <vterm.h>

namespace {

// ANSI art as a drawing program saves it: colours, absolute and relative
// moves, runs of block characters, line ends and clears.
std::string MakeArt(size_t length) {
    uint32_t seed = 20261222;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    static const char blocks[] = "\xb0\xb1\xb2\xdb\xdc\xdf\xfe\xc4\xcd" "ab# .";
    std::string art = "\x1b[0m\x1b[2J\x1b[H";
    art.reserve(length + 200);
    int x = 1, y = 1;
    while (art.size() < length) {
        switch (next(10)) {
        case 0: art += "\x1b[" + std::to_string(30 + next(8)) + "m"; break;
        case 1: art += "\x1b[" + std::to_string(40 + next(8)) + ";" + std::to_string(30 + next(8)) + "m"; break;
        case 2: art += next(2) ? "\x1b[1m" : "\x1b[0;1;3" + std::to_string(next(8)) + "m"; break;
        case 3:
            x = 1 + static_cast<int>(next(79));
            y = 1 + static_cast<int>(next(25));
            art += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
            break;
        case 4:
            if (x < 70) {
                art += "\x1b[" + std::to_string(1 + next(9)) + "C";
                x += 10;
            }
            break;
        case 5:
            art += "\x1b[K";
            break;
        default: {
            int n = static_cast<int>(next(static_cast<uint32_t>(80 - x)));
            for (int i = 0; i < n; ++i) art += blocks[next(sizeof blocks - 1)];
            x += n;
            if (next(3) == 0 && y < 25) {
                art += "\r\n";
                x = 1;
                ++y;
            }
            break;
        }
        }
    }
    return art;
}

// An open door session whose caller is the far end of a socket pair.
int OpenSession() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    setenv("TOLK_COM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    if (!HostPortOpen(0)) return -1;
    door.portIndex = 0;
    door.localMode = false;
    door.exitInfo.userName() = "Bench Caller";
    door.exitInfo.timeLeft() = 600;
    door.exitInfo.statusLinePage() = 10;
    door.ansiOn = true;
    door.avatarOn = false;
    MakeLocalScreenDevice(devices.localOutput);
    MakeDoorDevice(devices.standardOutput, false);
    door.sessionOpen = true;
    return fds[1];
}

// Writes the stream as a door does: write statements of up to 255
// characters. Returns the seconds until the caller had every byte.
double RunDoorOutput(const std::string& art, int peer, size_t& callerBytes) {
    std::atomic<size_t> received{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<char> chunk(1 << 16);
        for (;;) {
            pollfd p{peer, POLLIN, 0};
            int r = poll(&p, 1, done ? 0 : 20);
            if (r <= 0) {
                if (done) break;
                continue;
            }
            ssize_t n = read(peer, chunk.data(), chunk.size());
            if (n <= 0) break;
            received += static_cast<size_t>(n);
        }
    });
    double start = WallSeconds();
    for (size_t i = 0; i < art.size(); i += 255) {
        size_t n = art.size() - i < 255 ? art.size() - i : 255;
        DeviceWrite(devices.standardOutput, reinterpret_cast<const uint8_t*>(art.data() + i), n);
    }
    HostPortFlush();
    // The reader has what was written once it drained the socket.
    while (received < art.size()) std::this_thread::yield();
    double elapsed = WallSeconds() - start;
    done = true;
    reader.join();
    callerBytes = received;
    return elapsed;
}

// libvterm with its screen layer, fed the same bytes in the same sizes. The
// code page 437 bytes are turned into UTF-8 beforehand (outside the timing),
// as a CP437 terminal would show them.
double RunVterm(const std::string& art) {
    std::string utf8;
    utf8.reserve(art.size() * 2);
    for (unsigned char b : art) {
        if (b < 0x80) {
            utf8 += static_cast<char>(b);
        } else {
            uint32_t u = 0x100 + b;
            utf8 += static_cast<char>(0xC0 | (u >> 6));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    double start = WallSeconds();
    for (size_t i = 0; i < utf8.size(); i += 255) {
        size_t n = utf8.size() - i < 255 ? utf8.size() - i : 255;
        vterm_input_write(vt, utf8.data() + i, n);
    }
    double elapsed = WallSeconds() - start;
    vterm_free(vt);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    double megabytes = argc > 1 ? atof(argv[1]) : 1.0;
    int rounds = argc > 2 ? atoi(argv[2]) : 5;
    if (megabytes <= 0) megabytes = 1.0;
    if (rounds < 1) rounds = 1;
    std::string art = MakeArt(static_cast<size_t>(megabytes * 1024 * 1024));
    const double mb = static_cast<double>(art.size()) / (1024.0 * 1024.0);

    int peer = OpenSession();
    if (peer < 0) {
        fprintf(stderr, "could not open the caller's line\n");
        return 1;
    }
    double best = 1e9, bestVterm = 1e9;
    for (int r = 0; r < rounds; ++r) {
        size_t got = 0;
        double t = RunDoorOutput(art, peer, got);
        if (got != art.size()) {
            fprintf(stderr, "the caller got %zu of %zu bytes\n", got, art.size());
            return 1;
        }
        if (t < best) best = t;
        double v = RunVterm(art);
        if (v < bestVterm) bestVterm = v;
    }
    printf("stream: %.2f MB of ANSI art, best of %d rounds\n", mb, rounds);
    printf("door output path (caller + local screen): %8.1f MB/s\n", mb / best);
    printf("libvterm (parse + screen):                %8.1f MB/s\n", mb / bestVterm);
    printf("ratio door / libvterm:                    %8.2f\n", bestVterm / best);
    return 0;
}
