// The real door (build/muralis) measured as a board runs it, each caller on
// a socket pair, next to what each figure is compared with:
//
//   idle SECONDS        three idle doors as a board starts them (status line
//                       off; status page 4 with its clock; page 4 with a
//                       sysop attached) for SECONDS of wall time: CPU share
//                       of a core and wake-ups per minute, from /proc
//                       (BENCH_TOLK_CONSOLE=none: the first two without an
//                       attach point, for comparison; the third then fails)
//   echo KEYS           caller key to echo in the line editor, median and
//                       99th percentile, against a bare echo process on the
//                       same kind of line (the floor)
//   start RUNS          start to the first byte on the line, median, against
//                       /bin/echo started the same way; peak resident memory
//                       of a door that showed the wall and saved a comment
//   soak NODES SECONDS  NODES doors on one wall, each caller adding comments
//                       for SECONDS: saves, log entries, torn reads of the
//                       wall, CPU per node, and the time from the save answer
//                       back to the prompt (median, 99th percentile, most)
//                       beside one node saving alone first (uncontended)
//   picture ROUNDS      the wall's picture, 1 MB of ANSI art, shown to a
//                       caller who reads as fast as it can, without a
//                       console, with one, and with a sysop attached, against
//                       libvterm parsing the same bytes and `cat` of the file
//                       to the same reader (best of ROUNDS each); peak
//                       resident memory of the doors
//   slowline SECONDS    a caller taking 300 bytes a second: the door's
//                       wake-ups per minute in the middle of a picture and
//                       while the end of one drains, against `cat` to the
//                       same reader
//
// Every figure is printed as one line "ROW|figure|measured|compared with|
// target|verdict" (scripts/bench.sh makes the table), details before it.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ansi_art.h"
#include "bench/bench_clock.h"
#include "tests/support/console_screen.h"
#include "tests/support/door_process.h"
#include "tests/support/socket_peer.h"

namespace {

constexpr int kWallLines = 19;

void Row(const std::string& figure, const std::string& measured, const std::string& compared,
         const std::string& target, const std::string& verdict) {
    std::printf("ROW|%s|%s|%s|%s|%s\n", figure.c_str(), measured.c_str(), compared.c_str(), target.c_str(),
                verdict.c_str());
    std::fflush(stdout);
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The door directory every node of a run shares: the program, its settings,
// one picture and a full wall of 19 seed lines.
void PrepareDoorDir(DoorNode& node) {
    node.WriteTestWall("\x1b[2J\x1b[1;1H\x1b[34mBENCH PICTURE\x1b[0m\r\n");
    std::string wall;
    for (int i = 1; i <= kWallLines; ++i) wall += "seed line " + std::to_string(i) + "\r\n";
    node.WriteDoorFile("muralis.txt", wall);
}

// A remote ANSI caller on its own node; the door directory may be another
// node's (several nodes on one wall).
void PrepareNode(DoorNode& node, const std::string& doorDir, const std::string& name, uint8_t statusPage) {
    node.doorDir = doorDir;
    node.caller.baud = 38400;
    node.caller.userName = name;
    node.caller.statusLinePage = statusPage;
    node.caller.timeLeft = 120;
    node.WriteBoardFiles();
}

// What /proc tells of a running process: nanoseconds on a CPU, voluntary
// context switches (each blocking wait that slept is one), peak resident
// kilobytes.
struct ProcStats {
    double cpuNs = -1;
    long voluntarySwitches = -1;
    long peakKb = -1;
};

ProcStats ReadProc(int pid) {
    ProcStats s;
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    if (sched >> ns) s.cpuNs = ns;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) s.voluntarySwitches = std::atol(line.c_str() + 24);
        if (line.rfind("VmHWM:", 0) == 0) s.peakKb = std::atol(line.c_str() + 6);
    }
    return s;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Waits until `fd` has a byte and adds what is there to `into`; false on
// time-out or end of file.
bool ReadAny(int fd, std::string& into, int timeoutMs) {
    std::string got = ReadSome(fd, timeoutMs);
    into += got;
    return !got.empty();
}

// Ends a door at its wall question (the caller answers N) and waits for it.
bool Leave(DoorRun& run) {
    run.Type("n");
    ChildResult r = run.Finish(60000);
    return r.exited && r.exitCode == 0;
}

// --- idle ------------------------------------------------------------------

int Idle(double seconds) {
    // Doors as a board starts them (no console named): each listens for its
    // sysop; the third has one attached, on a terminal of 80 x 25.
    DoorNode off, clock, watched;
    PrepareDoorDir(off);
    PrepareDoorDir(clock);
    PrepareDoorDir(watched);
    PrepareNode(off, off.doorDir, "Idle Caller", 0);    // page 10: status line off
    PrepareNode(clock, clock.doorDir, "Clock Caller", 4);
    PrepareNode(watched, watched.doorDir, "Watched Caller", 4);
    const char* console = std::getenv("BENCH_TOLK_CONSOLE");
    const std::map<std::string, std::string> headless = {{"TOLK_CONSOLE", console ? console : ""}};
    const bool watchedToo = !console || std::strcmp(console, "none") != 0;
    DoorRun runOff, runClock, runWatched;
    runOff.Start(off, headless);
    runClock.Start(clock, headless);
    if (watchedToo) runWatched.Start(watched, headless);
    if (!runOff.WaitFor("Add a line?", 20000) || !runClock.WaitFor("Add a line?", 20000) ||
        (watchedToo && !runWatched.WaitFor("Add a line?", 20000))) {
        std::fprintf(stderr, "idle: a door did not reach its question\n");
        return 1;
    }
    ConsoleScreen sysop;
    ChildOptions attach;
    attach.stdinFd = attach.stdoutFd = attach.stderrFd = sysop.slave;
    attach.env["TERM"] = "xterm";
    attach.timeoutMs = static_cast<int>(seconds * 1000) + 120000;
    int sysopPid = -1;
    for (int i = 0; watchedToo && i < 100 && sysopPid < 0; ++i) {
        if (PathExists(watched.doorDir + "/.muralis-" + std::to_string(geteuid()) + "/node1"))
            sysopPid = StartChild({watched.doorDir + "/muralis", "--attach", "1"}, attach);
        else
            runWatched.Drain(50);
    }
    // Status page 4 shows the system's last caller and the clock.
    if (watchedToo && (sysopPid < 0 || sysop.WaitForText("Total System Calls", 20000) == 0)) {
        std::fprintf(stderr, "idle: the sysop could not attach\n");
        return 1;
    }
    // Let the opening's last output and the first status-line drawing pass.
    runOff.Drain(1000);
    runClock.Drain(1000);
    if (watchedToo) runWatched.Drain(1000);
    ProcStats offStart = ReadProc(runOff.pid), clockStart = ReadProc(runClock.pid),
              watchedStart = ReadProc(runWatched.pid), sysopStart = watchedToo ? ReadProc(sysopPid) : ProcStats{};
    double wallStart = WallSeconds();
    while (WallSeconds() - wallStart < seconds) {
        runOff.Drain(200);
        runClock.Drain(200);
        if (watchedToo) runWatched.Drain(200);
    }
    double wall = WallSeconds() - wallStart;
    ProcStats offEnd = ReadProc(runOff.pid), clockEnd = ReadProc(runClock.pid),
              watchedEnd = ReadProc(runWatched.pid), sysopEnd = watchedToo ? ReadProc(sysopPid) : ProcStats{};
    // Every caller leaves, whatever the others do; the sysop's terminal is
    // given back when the watched door ends.
    bool offLeft = Leave(runOff);
    bool clockLeft = Leave(runClock);
    bool watchedLeft = !watchedToo || Leave(runWatched);
    bool sysopLeft = true;
    if (watchedToo) {
        ChildResult sysopEnded = WaitChild(sysopPid, 10000);
        sysopLeft = sysopEnded.exited && sysopEnded.exitCode == 0;
    }
    bool ended = offLeft && clockLeft && watchedLeft && sysopLeft;

    struct Result {
        const char* name;
        ProcStats a, b;
        double wakeTarget;
    } results[] = {{"status line off", offStart, offEnd, 1},
                   {"status page 4 (clock)", clockStart, clockEnd, 60},
                   {"status page 4, a sysop attached", watchedStart, watchedEnd, 60}};
    // What a door that polled on every BIOS tick would show.
    const double tickWakes = 1193182.0 / 65536 * 60;
    std::printf("idle: %.1f s of wall time after the question was shown\n", wall);
    for (const Result& r : results) {
        if (r.a.cpuNs < 0) continue;  // not run
        double cpu = (r.b.cpuNs - r.a.cpuNs) / 1e9 / wall * 100;
        double wakes = static_cast<double>(r.b.voluntarySwitches - r.a.voluntarySwitches) * 60 / wall;
        std::printf("  %s: %.3f ms CPU, %ld wake-ups\n", r.name, (r.b.cpuNs - r.a.cpuNs) / 1e6,
                    r.b.voluntarySwitches - r.a.voluntarySwitches);
        Row(std::string("idle CPU, ") + r.name, Format("%.4f %% of a core", cpu), "", "< 0.02 %",
            cpu < 0.02 ? "met" : "NOT MET");
        Row(std::string("idle wake-ups, ") + r.name, Format("%.1f per minute", wakes),
            Format("a wake-up every tick: %.0f per minute", tickWakes), Format("<= %.0f per minute", r.wakeTarget),
            wakes <= r.wakeTarget ? "met" : "NOT MET");
    }
    if (!watchedToo) return ended ? 0 : 1;
    std::printf("  the attached sysop's muralis --attach: %.3f ms CPU, %ld wake-ups; peak %ld kB\n",
                (sysopEnd.cpuNs - sysopStart.cpuNs) / 1e6, sysopEnd.voluntarySwitches - sysopStart.voluntarySwitches,
                sysopEnd.peakKb);
    Row("peak resident memory, a sysop attached", Format("%.1f MB", static_cast<double>(watchedEnd.peakKb) / 1024),
        Format("the headless door: %.1f MB", static_cast<double>(clockEnd.peakKb) / 1024), "", "");
    return ended ? 0 : 1;
}

// --- echo --------------------------------------------------------------------

// Key to first echoed byte, `keys` times: letters to the end of the field's
// first 60 columns, then as many backspaces, and again.
std::vector<double> EchoTimes(int peer, int keys, std::string* seen) {
    std::vector<double> times;
    std::string got;
    int length = 0;
    bool forward = true;
    for (int i = 0; i < keys; ++i) {
        char key = forward ? static_cast<char>('a' + i % 26) : '\b';
        double t0 = WallSeconds();
        if (write(peer, &key, 1) != 1) break;
        got.clear();
        if (!ReadAny(peer, got, 5000)) break;
        times.push_back((WallSeconds() - t0) * 1000);
        // The rest of the echo (a backspace's blank and step back) comes
        // with it or right after; take it before the next key.
        while (ReadAny(peer, got, 2)) {
        }
        if (seen) *seen += got;
        length += forward ? 1 : -1;
        if (length == 60) forward = false;
        if (length == 0) forward = true;
    }
    return times;
}

// A bare echo process: what a key's round trip costs with no door at all.
int EchoPeer() {
    char buf[256];
    for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) return 0;
        if (write(1, buf, static_cast<size_t>(n)) != n) return 1;
    }
}

std::string SelfPath() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    return path;
}

// Starts the bare echo process on `line` (its far end stays with us).
int StartEchoPeer(SocketPair& line) {
    ChildOptions options;
    options.stdinFd = line.door;
    options.stdoutFd = line.door;
    int pid = StartChild({SelfPath(), "echo-peer"}, options);
    close(line.door);
    line.door = -1;
    return pid;
}

int Echo(int keys) {
    DoorNode node;
    PrepareDoorDir(node);
    PrepareNode(node, node.doorDir, "Echo Caller", 0);
    DoorRun run;
    run.Start(node);
    if (!run.WaitFor("Add a line?", 20000)) return 1;
    run.Type("y");
    if (!run.WaitFor("Your line:", 20000)) return 1;
    run.Drain(300);
    std::vector<double> door = EchoTimes(run.line.peer, keys, nullptr);
    // Out of the editor without saving, then out of the door.
    while (!door.empty() && ReadAny(run.line.peer, run.received, 50)) {
    }
    size_t mark = run.received.size();
    run.Type("\r");
    run.WaitFor("Save it?", 20000, mark);
    run.Type("n");
    run.WaitFor("Add a line?", 20000, mark);
    bool ended = Leave(run);

    SocketPair line;
    int pid = StartEchoPeer(line);
    std::vector<double> bare = EchoTimes(line.peer, keys, nullptr);
    line.ClosePeer();
    WaitChild(pid, 5000);

    if (door.size() != static_cast<size_t>(keys)) {
        std::fprintf(stderr, "echo: only %zu of %d keys were echoed\n", door.size(), keys);
        return 1;
    }
    std::printf("echo: %d keys; door median %.3f ms, p99 %.3f ms; bare echo median %.3f ms, p99 %.3f ms\n", keys,
                Median(door), Percentile(door, 0.99), Median(bare), Percentile(bare, 0.99));
    Row("echo, median", Format("%.3f ms", Median(door)),
        Format("bare echo process %.3f ms", Median(bare)), "", "");
    Row("echo, 99th percentile", Format("%.3f ms", Percentile(door, 0.99)),
        Format("bare echo process %.3f ms", Percentile(bare, 0.99)), "", "");
    return ended ? 0 : 1;
}

// --- start and memory ----------------------------------------------------------

// Milliseconds from starting the door on `node` (or, without one, `argv`
// with its standard output on the line) until the first byte arrives on
// the caller's line; the door is then left at its question.
double FirstByteMs(const std::vector<std::string>& argv, const DoorNode* node) {
    DoorRun run;
    double t0 = WallSeconds();
    if (node) {
        run.Start(*node);
    } else {
        ChildOptions options;
        options.stdoutFd = run.line.door;
        run.pid = StartChild(argv, options);
        close(run.line.door);
        run.line.door = -1;
    }
    std::string got;
    bool any = ReadAny(run.line.peer, got, 20000);
    double ms = (WallSeconds() - t0) * 1000;
    run.received = got;
    if (node) {
        if (!run.WaitFor("Add a line?", 20000) || !Leave(run)) return -1;
    } else {
        run.Finish(5000);
    }
    return any ? ms : -1;
}

int Start(int runs) {
    DoorNode node;
    PrepareDoorDir(node);
    PrepareNode(node, node.doorDir, "Start Caller", 0);
    std::vector<double> door, bare;
    for (int i = 0; i < runs; ++i) {
        double d = FirstByteMs({}, &node);
        double b = FirstByteMs({"/bin/echo", "x"}, nullptr);
        if (d < 0 || b < 0) {
            std::fprintf(stderr, "start: run %d got no first byte\n", i);
            return 1;
        }
        door.push_back(d);
        bare.push_back(b);
    }
    std::printf("start: %d runs; door median %.2f ms, /bin/echo median %.2f ms\n", runs, Median(door), Median(bare));
    Row("start to first byte, median", Format("%.2f ms", Median(door)),
        Format("/bin/echo started alike %.2f ms", Median(bare)), "", "");

    // Peak memory: a whole visit with a saved comment, read just before it
    // ends. A bare echo process shows what any process costs here.
    DoorRun run;
    run.Start(node);
    bool ok = run.WaitFor("Add a line?", 20000);
    run.Type("y");
    ok = ok && run.WaitFor("Your line:", 20000);
    size_t mark = run.received.size();
    run.Type("measured memory\r");
    ok = ok && run.WaitFor("Save it?", 20000, mark);
    run.Type("y");
    ok = ok && run.WaitFor(std::string(38, '.'), 30000, mark);
    ok = ok && run.WaitFor("Add a line?", 30000, run.received.size());
    ProcStats door1 = ReadProc(run.pid);
    ok = Leave(run) && ok;

    SocketPair line;
    int pid = StartEchoPeer(line);
    std::string got;
    WriteAll(line.peer, "x");
    ReadAny(line.peer, got, 5000);
    ProcStats floor = ReadProc(pid);
    line.ClosePeer();
    WaitChild(pid, 5000);
    std::printf("memory: door peak %ld kB, bare echo process %ld kB\n", door1.peakKb, floor.peakKb);
    Row("peak resident memory", Format("%.1f MB", static_cast<double>(door1.peakKb) / 1024),
        Format("bare C++ process %.1f MB", static_cast<double>(floor.peakKb) / 1024), "", "");
    return ok ? 0 : 1;
}

// --- soak ------------------------------------------------------------------------

struct Caller {
    DoorNode node;
    DoorRun run;
    std::vector<std::string> saved;   // comments whose save the caller saw complete
    std::vector<double> saveSeconds;  // each save: the answer typed to the prompt back
    size_t refused = 0;               // saves the door said it could not make
    bool failed = false;
    std::string failure;
    ProcStats stats;
};

// One caller: adds comments until `until`, then leaves.
void AddComments(Caller& c, int number, double until) {
    DoorRun& run = c.run;
    const int kWait = 120000;
    if (!run.WaitFor("Add a line?", kWait)) {
        c.failed = true;
        c.failure = "no question";
        return;
    }
    for (int k = 1; WallSeconds() < until; ++k) {
        std::string comment = "node " + std::to_string(number) + " save " + std::to_string(k);
        size_t mark = run.received.size();
        run.Type("y");
        if (!run.WaitFor("Your line:", kWait, mark)) {
            c.failed = true;
            c.failure = "no prompt";
            return;
        }
        run.Type(comment + "\r");
        if (!run.WaitFor("Save it?", kWait, mark)) {
            c.failed = true;
            c.failure = "no save question";
            return;
        }
        mark = run.received.size();
        double answered = WallSeconds();
        run.Type("y");
        if (!run.WaitFor(std::string(38, '.'), kWait, mark) ||
            !run.WaitFor("Add a line?", kWait, run.received.find(std::string(38, '.'), mark))) {
            c.failed = true;
            c.failure = "save did not complete";
            return;
        }
        c.saveSeconds.push_back(WallSeconds() - answered);
        if (run.received.find("could not be saved", mark) != std::string::npos) {
            ++c.refused;
            continue;
        }
        c.saved.push_back(comment);
        // Keep only the tail: the screens of a long soak add up.
        if (run.received.size() > (1 << 20)) run.received.erase(0, run.received.size() - 4096);
    }
    c.stats = ReadProc(run.pid);
}

// The wall as another node's reader finds it: 19 whole lines, each a seed
// line or a comment a caller typed. Anything else is a torn read.
bool WallIsWhole(const std::string& bytes) {
    int lines = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) return false;
        std::string line = bytes.substr(start, end - start);
        if (line.rfind("seed line ", 0) != 0 && line.rfind("node ", 0) != 0) return false;
        ++lines;
        start = end + 2;
    }
    return lines == kWallLines;
}

std::vector<std::string> LoggedComments(const std::string& log) {
    std::vector<std::string> comments;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Comment : ", 0) == 0) comments.push_back(line.substr(10));
    }
    return comments;
}

struct SaveTimes {
    std::vector<double> seconds;
    double Median() const { return ::Median(seconds); }
    double P99() const { return Percentile(seconds, 0.99); }
    double Most() const { return seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end()); }
};

// One soak phase: `nodes` doors on one fresh wall for `seconds`. False when
// a save was lost, torn, refused or did not complete.
bool SoakPhase(int nodes, double seconds, SaveTimes& times, bool report);

SaveTimes TimesOf(const std::vector<std::unique_ptr<Caller>>& callers) {
    SaveTimes t;
    for (const auto& c : callers) t.seconds.insert(t.seconds.end(), c->saveSeconds.begin(), c->saveSeconds.end());
    return t;
}

int Soak(int nodes, double seconds) {
    // One node alone first: the save as a caller waits for it when no other
    // node wants the wall.
    SaveTimes alone, contended;
    bool aloneWhole = SoakPhase(1, std::min(seconds, 20.0), alone, false);
    std::printf("soak: one node alone: %zu saves, save to prompt median %.2f s, 99th percentile %.2f s, most %.2f s\n",
                alone.seconds.size(), alone.Median(), alone.P99(), alone.Most());
    bool whole = SoakPhase(nodes, seconds, contended, true);
    std::printf("soak: %d nodes: save to prompt median %.2f s, 99th percentile %.2f s, most %.2f s (%zu saves)\n",
                nodes, contended.Median(), contended.P99(), contended.Most(), contended.seconds.size());
    bool timely = !contended.seconds.empty() && contended.P99() <= 2 * alone.Median() && contended.Most() <= 15.0;
    Row("soak, " + std::to_string(nodes) + " nodes: save to prompt, median / p99 / most",
        Format("%.2f", contended.Median()) + " / " + Format("%.2f", contended.P99()) + " / " +
            Format("%.2f s", contended.Most()),
        "one node alone: " + Format("%.2f", alone.Median()) + " / " + Format("%.2f", alone.P99()) + " / " +
            Format("%.2f s", alone.Most()),
        "p99 <= 2 x alone's median, none above 15 s", timely ? "met" : "NOT MET");
    return whole && aloneWhole && timely ? 0 : 1;
}

bool SoakPhase(int nodes, double seconds, SaveTimes& times, bool report) {
    DoorNode shared;
    PrepareDoorDir(shared);
    std::vector<std::unique_ptr<Caller>> callers;
    for (int i = 0; i < nodes; ++i) {
        auto c = std::make_unique<Caller>();
        PrepareNode(c->node, shared.doorDir, "Soak Caller " + std::to_string(i + 1), 0);
        callers.push_back(std::move(c));
    }
    // Started from this thread only: a fork from many threads at once is
    // not safe.
    for (auto& c : callers) c->run.Start(c->node);
    double start = WallSeconds();
    double until = start + seconds;

    std::atomic<bool> reading{true};
    long reads = 0, torn = 0;
    std::thread reader([&] {
        const std::string wallPath = shared.doorDir + "/muralis.txt";
        while (reading) {
            std::string bytes = ReadFileBytes(wallPath);
            ++reads;
            if (!WallIsWhole(bytes)) ++torn;
            usleep(2000);
        }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < nodes; ++i) threads.emplace_back(AddComments, std::ref(*callers[i]), i + 1, until);
    for (auto& t : threads) t.join();
    int badExits = 0;
    for (auto& c : callers)
        if (!c->failed && !Leave(c->run)) ++badExits;
    double wall = WallSeconds() - start;
    reading = false;
    reader.join();

    std::vector<std::string> logged = LoggedComments(shared.ReadDoorFile("MURALIS.LOG"));
    std::multiset<std::string> loggedSet(logged.begin(), logged.end());
    size_t saves = 0, lost = 0, failed = 0;
    double cpuSum = 0, cpuMax = 0;
    for (auto& c : callers) {
        if (c->failed) {
            ++failed;
            std::fprintf(stderr, "soak: %s: %s\n", c->node.caller.userName.c_str(), c->failure.c_str());
        }
        saves += c->saved.size();
        for (const auto& s : c->saved)
            if (loggedSet.count(s) != 1) ++lost;
        double cpu = c->stats.cpuNs / 1e9;
        cpuSum += cpu;
        cpuMax = std::max(cpuMax, cpu);
    }
    // The wall holds the last 19 comments logged, in the order logged.
    std::string wallBytes = shared.ReadDoorFile("muralis.txt");
    std::string expected;
    size_t first = logged.size() > kWallLines ? logged.size() - kWallLines : 0;
    for (size_t i = 0; i < kWallLines - (logged.size() - first); ++i)
        expected += "seed line " + std::to_string(i + 1 + (logged.size() - first)) + "\r\n";
    for (size_t i = first; i < logged.size(); ++i) expected += logged[i] + "\r\n";
    bool wallMatches = wallBytes == expected;

    size_t refused = 0;
    for (auto& c : callers) refused += c->refused;
    times = TimesOf(callers);
    std::printf("soak: %d nodes for %.1f s: %zu saves seen by callers, %zu refused, %zu log entries, %zu lost, %ld "
                "of %ld wall reads torn, wall %s the log, %zu callers failed, %d bad exits; CPU per node %.3f s mean, "
                "%.3f s most\n",
                nodes, wall, saves, refused, logged.size(), lost, torn, reads, wallMatches ? "matches" : "DOES NOT MATCH",
                failed, badExits, cpuSum / nodes, cpuMax);
    bool whole = saves > 0 && saves == logged.size() && lost == 0 && torn == 0 && wallMatches && failed == 0 &&
                 badExits == 0 && refused == 0;
    if (!report) return whole;
    const std::string soak = "soak, " + std::to_string(nodes) + " nodes: ";
    Row(soak + "saves / log entries", std::to_string(saves) + " / " +
        std::to_string(logged.size()), "every save logged once, wall = last 19 logged", "equal, none lost",
        whole ? "met" : "NOT MET");
    Row(soak + "torn wall reads", std::to_string(torn) + " of " + std::to_string(reads),
        "", "0", torn == 0 ? "met" : "NOT MET");
    Row(soak + "CPU per node",
        Format("%.1f %% of a core", cpuSum / nodes / wall * 100),
        Format("%.2f s each over the run", cpuSum / nodes), "", "");
    return whole;
}

// --- picture -----------------------------------------------------------------

// Around the art, so that the reader knows where the picture begins and
// ends whatever the door sends before and after it.
const std::string kPictureBegin = "\x1b[0mPICTURE-BEGIN";
const std::string kPictureEnd = "PICTURE-END\x1b[0m\r\n";

std::string BenchPicture(size_t artBytes) { return kPictureBegin + MakeArt(artBytes) + kPictureEnd; }

// A megabyte of art: within the 1 MiB a display shows of a file.
constexpr size_t kPictureArtBytes = 1000 * 1000;

// Reads `fd` as fast as it can until the end mark came: the seconds from
// the chunk with the begin mark to the one with the end mark (-1 when
// either did not come within `timeoutMs` of quiet).
double ReadPicture(int fd, int timeoutMs) {
    std::vector<char> chunk(1 << 20);
    std::string tail;  // the last bytes read, for a mark split over two reads
    double begin = -1;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return -1;
        ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n <= 0) return -1;
        double now = WallSeconds();
        tail.append(chunk.data(), static_cast<size_t>(n));
        if (begin < 0) {
            size_t at = tail.find(kPictureBegin);
            if (at != std::string::npos) {
                begin = now;
                tail.erase(0, at + kPictureBegin.size());
            }
        }
        if (begin >= 0 && tail.find(kPictureEnd) != std::string::npos) return now - begin;
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    }
}

struct PictureShowing {
    double seconds = -1;
    long peakKb = -1;
};

// One door on its own node showing `picture` as the wall's picture, with
// a console when `console` is given; left at its question afterwards.
PictureShowing ShowPictureOnce(const std::string& picture, ConsoleScreen* console) {
    DoorNode node;
    node.WriteTestWall(picture);
    PrepareNode(node, node.doorDir, "Picture Caller", 0);
    DoorRun run;
    run.Start(node, console ? console->Env() : std::map<std::string, std::string>{});
    PictureShowing shown;
    shown.seconds = ReadPicture(run.line.peer, 20000);
    bool ok = shown.seconds > 0 && run.WaitFor("Add a line?", 20000);
    shown.peakKb = ReadProc(run.pid).peakKb;
    if (!Leave(run) || !ok) shown.seconds = -1;
    return shown;
}

// The clock readings of a door showing `picture` (the counting library
// preloaded; not timed), -1 when it cannot be had.
double ClockReadings(const std::string& picture) {
    std::string self = SelfPath();
    std::string library = self.substr(0, self.rfind('/')) + "/libbench_clock_count.so";
    if (access(library.c_str(), R_OK) != 0) return -1;
    DoorNode node;
    node.WriteTestWall(picture);
    PrepareNode(node, node.doorDir, "Counted Caller", 0);
    const std::string countFile = node.nodeDir + "/clock-readings";
    DoorRun run;
    run.Start(node, {{"LD_PRELOAD", library}, {"BENCH_CLOCK_COUNT", countFile}});
    if (ReadPicture(run.line.peer, 20000) < 0 || !run.WaitFor("Add a line?", 20000) || !Leave(run)) return -1;
    std::string count = ReadFileBytes(countFile);
    return count.empty() ? -1 : std::atof(count.c_str());
}

// A headless door (as a board starts it) shows `picture`; then the sysop
// attaches with `muralis --attach 1` on a terminal of his own and the
// caller's key brings the wall, and the picture, again: that showing is
// measured, and the peak memory with the sysop attached.
PictureShowing ShowPictureAttached(const std::string& picture) {
    DoorNode node;
    node.WriteTestWall(picture);
    PrepareNode(node, node.doorDir, "Attached Caller", 0);
    DoorRun run;
    run.Start(node, {{"TOLK_CONSOLE", ""}});
    PictureShowing shown;
    if (ReadPicture(run.line.peer, 20000) < 0 || !run.WaitFor("Add a line?", 20000)) return shown;
    const std::string socket = node.doorDir + "/.muralis-" + std::to_string(geteuid()) + "/node1";
    for (int i = 0; i < 500 && access(socket.c_str(), F_OK) != 0; ++i) usleep(10000);
    ConsoleScreen terminal;
    ChildOptions options;
    options.directory = node.nodeDir;
    options.env["TERM"] = "xterm";
    options.stdinFd = options.stdoutFd = options.stderrFd = terminal.slave;
    options.stdinControlling = true;
    int sysop = StartChild({node.doorDir + "/muralis", "--attach", "1"}, options);
    // Attached once the door's screen, with the wall's question, is drawn
    // there.
    bool attached = terminal.WaitForText("Add a line?", 20000) > 0;
    if (attached) {
        // Neither Y nor N: the wall is shown again.
        size_t mark = run.received.size();
        run.Type("x");
        shown.seconds = ReadPicture(run.line.peer, 20000);
        if (shown.seconds > 0 && run.WaitFor("Add a line?", 20000, mark)) shown.peakKb = ReadProc(run.pid).peakKb;
    }
    if (!Leave(run)) shown.seconds = -1;
    kill(sysop, SIGTERM);
    WaitChild(sysop, 5000);
    return shown;
}

// `cat` of the picture file to the same kind of reader.
double CatOnce(const std::string& path) {
    SocketPair line;
    ChildOptions options;
    options.stdoutFd = line.door;
    int pid = StartChild({"/bin/cat", path}, options);
    close(line.door);
    line.door = -1;
    double seconds = ReadPicture(line.peer, 20000);
    WaitChild(pid, 5000);
    return seconds;
}

int Picture(int rounds) {
    const std::string picture = BenchPicture(kPictureArtBytes);
    const double mb = static_cast<double>(picture.size()) / (1024.0 * 1024.0);
    TempDir dir;
    const std::string path = dir.path + "/picture.ans";
    WriteFileBytes(path, picture);
    double door = 1e9, withConsole = 1e9, withSysop = 1e9, vterm = 1e9, cat = 1e9;
    long peak = -1, peakConsole = -1, peakSysop = -1;
    for (int r = 0; r < rounds; ++r) {
        PictureShowing plain = ShowPictureOnce(picture, nullptr);
        ConsoleScreen console;
        PictureShowing drawn = ShowPictureOnce(picture, &console);
        PictureShowing attached = ShowPictureAttached(picture);
        double c = CatOnce(path);
        if (plain.seconds < 0 || drawn.seconds < 0 || attached.seconds < 0 || c < 0) {
            std::fprintf(stderr, "picture: a showing did not complete (headless %s, console %s, attached %s, cat %s)\n",
                         plain.seconds < 0 ? "no" : "yes", drawn.seconds < 0 ? "no" : "yes",
                         attached.seconds < 0 ? "no" : "yes", c < 0 ? "no" : "yes");
            return 1;
        }
        door = std::min(door, plain.seconds);
        withConsole = std::min(withConsole, drawn.seconds);
        withSysop = std::min(withSysop, attached.seconds);
        cat = std::min(cat, c);
        vterm = std::min(vterm, RunVterm(picture));
        peak = std::max(peak, plain.peakKb);
        peakConsole = std::max(peakConsole, drawn.peakKb);
        peakSysop = std::max(peakSysop, attached.peakKb);
    }
    // The readings the art itself costs: a door showing the marks alone
    // reads the clock for everything else it does.
    double counted = ClockReadings(picture), bare = ClockReadings(BenchPicture(0));
    if (counted >= 0 && bare >= 0)
        std::printf("picture: %.0f clock readings with the art, %.0f without: %.4f per byte of picture\n", counted,
                    bare, (counted - bare) / static_cast<double>(picture.size()));
    std::printf("picture: %.2f MB, best of %d rounds: door %.1f MB/s, with a console %.1f MB/s, with a sysop "
                "attached %.1f MB/s, libvterm %.1f MB/s, cat %.1f MB/s; peak %ld kB, with a console %ld kB, with a "
                "sysop attached %ld kB\n",
                mb, rounds, mb / door, mb / withConsole, mb / withSysop, mb / vterm, mb / cat, peak, peakConsole,
                peakSysop);
    const std::string compared = Format("libvterm %.1f MB/s", mb / vterm) + Format(", cat %.0f MB/s", mb / cat);
    Row("picture to the caller (real door, socket pair)", Format("%.1f MB/s", mb / door),
        compared + Format(": %.2f x libvterm", vterm / door), ">= 3 x libvterm", vterm / door >= 3 ? "met" : "NOT MET");
    Row("picture to the caller, with a console", Format("%.1f MB/s", mb / withConsole),
        compared + Format(": %.2f x libvterm", vterm / withConsole), ">= 3 x libvterm",
        vterm / withConsole >= 3 ? "met" : "NOT MET");
    Row("picture to the caller, a sysop attached (muralis --attach)", Format("%.1f MB/s", mb / withSysop),
        compared + Format(": %.2f x libvterm", vterm / withSysop), ">= 3 x libvterm",
        vterm / withSysop >= 3 ? "met" : "NOT MET");
    Row("peak resident memory, 1 MB picture shown / with a console / a sysop attached",
        Format("%.1f MB", static_cast<double>(peak) / 1024) +
            Format(" / %.1f MB", static_cast<double>(peakConsole) / 1024) +
            Format(" / %.1f MB", static_cast<double>(peakSysop) / 1024),
        "", "< 4 MB with a console", std::max(peakConsole, peakSysop) < 4096 ? "met" : "NOT MET");
    return 0;
}

// --- slow line -------------------------------------------------------------------

// The door's end of a line made small, so that a slow reader keeps it full.
void SmallSendBuffer(int fd) {
    int size = 4096;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

// Reads 30 bytes every 100 ms (300 a second) for `seconds`; the voluntary
// context switches of `pid` meanwhile, per minute (-1 when `pid` ended).
double SlowReaderWakes(int fd, int pid, double seconds) {
    // Let the writer fill the line first.
    usleep(300000);
    ProcStats a = ReadProc(pid);
    double start = WallSeconds();
    char buf[30];
    while (WallSeconds() - start < seconds) {
        if (read(fd, buf, sizeof buf) <= 0) return -1;
        usleep(100000);
    }
    ProcStats b = ReadProc(pid);
    double wall = WallSeconds() - start;
    if (a.voluntarySwitches < 0 || b.voluntarySwitches < 0) return -1;
    return static_cast<double>(b.voluntarySwitches - a.voluntarySwitches) * 60 / wall;
}

// A door showing `picture` to the slow reader: its wake-ups per minute.
double DoorSlowWakes(const std::string& picture, double seconds) {
    DoorNode node;
    node.WriteTestWall(picture);
    PrepareNode(node, node.doorDir, "Slow Caller", 0);
    DoorRun run;
    SmallSendBuffer(run.line.door);
    run.Start(node);
    double wakes = SlowReaderWakes(run.line.peer, run.pid, seconds);
    kill(run.pid, SIGTERM);
    run.Finish(10000);
    return wakes;
}

int SlowLine(double seconds) {
    TempDir dir;
    // The middle of a picture: more than the door queues, so the door
    // waits for room. The end of one: all of it queued, the door waits for
    // the line to take it before it goes on.
    const std::string big = BenchPicture(kPictureArtBytes), small = BenchPicture(16 << 10);
    const std::string path = dir.path + "/picture.ans";
    WriteFileBytes(path, big);
    double middle = -1, end = -1, cat = -1;
    std::thread a([&] { middle = DoorSlowWakes(big, seconds); });
    std::thread b([&] { end = DoorSlowWakes(small, seconds); });
    {
        SocketPair line;
        SmallSendBuffer(line.door);
        ChildOptions options;
        options.stdoutFd = line.door;
        int pid = StartChild({"/bin/cat", path}, options);
        close(line.door);
        line.door = -1;
        cat = SlowReaderWakes(line.peer, pid, seconds);
        kill(pid, SIGTERM);
        WaitChild(pid, 5000);
    }
    a.join();
    b.join();
    std::printf("slow line: %.0f s at 300 bytes/s: door %.1f wake-ups/min in a picture, %.1f at its end; cat %.1f\n",
                seconds, middle, end, cat);
    const std::string compared = Format("cat to the same reader %.1f per minute", cat);
    Row("slow line (300 B/s) wake-ups, in a picture", Format("%.1f per minute", middle), compared,
        "<= cat + 60 per minute", middle >= 0 && middle <= cat + 60 ? "met" : "NOT MET");
    Row("slow line (300 B/s) wake-ups, a picture's end draining", Format("%.1f per minute", end), compared,
        "<= cat + 60 per minute", end >= 0 && end <= cat + 60 ? "met" : "NOT MET");
    return middle >= 0 && end >= 0 && cat >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    std::string mode = argc > 1 ? argv[1] : "";
    double a = argc > 2 ? std::atof(argv[2]) : 0;
    double b = argc > 3 ? std::atof(argv[3]) : 0;
    if (mode == "echo-peer") return EchoPeer();
    if (mode == "idle") return Idle(a > 0 ? a : 70);
    if (mode == "echo") return Echo(a > 0 ? static_cast<int>(a) : 500);
    if (mode == "start") return Start(a > 0 ? static_cast<int>(a) : 20);
    if (mode == "soak") return Soak(a > 0 ? static_cast<int>(a) : 50, b > 0 ? b : 30);
    if (mode == "picture") return Picture(a > 0 ? static_cast<int>(a) : 3);
    if (mode == "slowline") return SlowLine(a > 0 ? a : 10);
    std::fprintf(stderr, "usage: bench_door_process idle SECONDS | echo KEYS | start RUNS | soak NODES SECONDS | picture ROUNDS | "
                 "slowline SECONDS\n");
    return 2;
}
