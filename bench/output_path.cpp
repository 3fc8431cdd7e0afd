// The door output path against libvterm on the same ANSI-art stream: about
// 1 MB of coloured block text with cursor moves, line clears and saved
// cursors, written through the door output (the AVATAR layer, the control
// codes, the caller's line on a socket pair drained by a reader thread, and
// the local screen's ANSI emulation), then parsed by libvterm onto its own
// screen in the same run, without stop keys and with them set (as every
// display sets them). Prints MB/s of each and the ratios.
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

#include "bench/ansi_art.h"
#include "bench/bench_clock.h"
#include "platform/hostport.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "terminal/output.h"


namespace {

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
    double best = 1e9, bestStopKeys = 1e9, bestVterm = 1e9;
    for (int r = 0; r < rounds; ++r) {
        // Without stop keys, and with them set as a display sets them.
        for (bool stopKeys : {false, true}) {
            door.stopKeys = stopKeys ? Str("sS") : Str();
            size_t got = 0;
            double t = RunDoorOutput(art, peer, got);
            if (got != art.size()) {
                fprintf(stderr, "the caller got %zu of %zu bytes\n", got, art.size());
                return 1;
            }
            double& b = stopKeys ? bestStopKeys : best;
            if (t < b) b = t;
        }
        door.stopKeys.Clear();
        double v = RunVterm(art);
        if (v < bestVterm) bestVterm = v;
    }
    printf("stream: %.2f MB of ANSI art, best of %d rounds\n", mb, rounds);
    printf("door output path (caller + local screen): %8.1f MB/s\n", mb / best);
    printf("the same with stop keys set:              %8.1f MB/s\n", mb / bestStopKeys);
    printf("libvterm (parse + screen):                %8.1f MB/s\n", mb / bestVterm);
    printf("ratio door / libvterm:                    %8.2f\n", bestVterm / best);
    printf("ratio with stop keys / libvterm:          %8.2f\n", bestVterm / bestStopKeys);
    return 0;
}
