// A door program that ends in the way its first argument names, counting how
// often the exit handler runs and where the program stands afterwards. The
// counts go to the file named by PROBE_REPORT.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/program_end.h"
#include "session/session.h"
#include "session/startup.h"

namespace {

std::string mode;
int exitHandlerCalls = 0;

void CountingExitHandler(const ProgramEnd& end) {
    ++exitHandlerCalls;
    DoorExitHandler(end);
}

// Ends the program from deep inside nested calls.
[[gnu::noinline]] int Deep(int depth, void (*end)()) {
    if (depth <= 0) {
        end();
        return 0;
    }
    return Deep(depth - 1, end) + 1;
}

void Body() {
    InitialiseModules();
    if (mode == "sigint-before-open") {
        raise(SIGINT);
    }
    if (mode != "before-open") OpenDoorSession();
    // Move away from the start directory, as a door running a shell might.
    ChangeDir("/");
    if (mode == "normal" || mode == "before-open" || mode == "sigint-before-open") return;
    if (mode == "nested") Deep(40, [] { EndProgram(0); });
    if (mode == "runerror") Deep(10, [] { RunError(101); });
    if (mode == "segv") Deep(10, [] {
        // A store to a page that may not be written: a real protection
        // fault, not undefined behaviour the compiler could reason about.
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    });
    if (mode == "sigterm") {
        raise(SIGTERM);
        // A wait notices the request.
        CheckPendingSignals();
    }
}

}  // namespace

int main(int argc, char** argv) {
    mode = argc > 1 ? argv[1] : "normal";
    SetProgramArgument(argv[0]);
    int code = RunProgram(Body, CountingExitHandler);
    if (const char* report = std::getenv("PROBE_REPORT")) {
        char cwd[4096] = "";
        if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
        if (FILE* f = std::fopen(report, "w")) {
            std::fprintf(f, "calls=%d\ncwd=%s\n", exitHandlerCalls, cwd);
            std::fclose(f);
        }
    }
    return code;
}
