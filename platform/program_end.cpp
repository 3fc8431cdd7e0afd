// The single termination path. Orderly ends and run-time errors travel as a
// ProgramEnd exception to RunProgram; fatal signals jump back to it from their
// handler. Asynchronous signals (SIGTERM, SIGHUP, Ctrl-Break) are only noted
// here and acted on at the next wait, where ending the program is safe.
#include "platform/program_end.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <ucontext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>

extern "C" char __executable_start;  // start of the program image (GNU ld)

namespace {

ProgramEnd currentEnd;
sigjmp_buf fatalJump;
volatile sig_atomic_t fatalJumpArmed = 0;
volatile sig_atomic_t handlingFatal = 0;
ProgramEnd fatalEnd;

volatile sig_atomic_t breakChecking = 1;
volatile sig_atomic_t pendingBreak = 0;
volatile sig_atomic_t pendingTerm = 0;
volatile sig_atomic_t hangupSeen = 0;
volatile sig_atomic_t terminationSeen = 0;
int wakePipe[2] = {-1, -1};

void Wake() {
    if (wakePipe[1] >= 0) {
        char b = 1;
        ssize_t r = write(wakePipe[1], &b, 1);
        (void)r;
    }
}

void OnAsyncSignal(int sig) {
    int saved = errno;
    switch (sig) {
    case SIGINT:
        if (breakChecking) pendingBreak = 1;
        break;
    case SIGTERM:
        pendingTerm = 1;
        terminationSeen = 1;
        break;
    case SIGHUP: hangupSeen = 1; break;
    default: break;
    }
    Wake();
    errno = saved;
}

void OnFatalSignal(int sig, siginfo_t*, void* context) {
    if (handlingFatal || !fatalJumpArmed) {
        // A second fault while ending: give up the way the system would.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    handlingFatal = 1;
    uintptr_t pc = 0;
#if defined(__x86_64__)
    pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
#endif
    int number = sig == SIGFPE ? kErrDivisionByZero : kErrGeneralProtection;
    fatalEnd = ProgramEnd{number & 0xFF, number, true, ImageOffset(pc)};
    siglongjmp(fatalJump, 1);
}

void InstallSignalHandlers() {
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }

    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);

    struct sigaction fatal{};
    fatal.sa_sigaction = OnFatalSignal;
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&fatal.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &fatal, nullptr);

    struct sigaction async{};
    async.sa_handler = OnAsyncSignal;
    sigemptyset(&async.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &async, nullptr);

    signal(SIGPIPE, SIG_IGN);

    // A board may start us with signals blocked; the ones handled here must
    // reach us (a break already pending then counts at once).
    sigset_t unblock;
    sigemptyset(&unblock);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGINT, SIGTERM, SIGHUP}) sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

ProgramEnd EndFromCurrentException() {
    try {
        throw;
    } catch (const ProgramEnd& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return ProgramEnd{kErrHeapOverflow, kErrHeapOverflow, false, 0};
    } catch (...) {
        // Anything else escaping the door is a fault of the door itself.
        return ProgramEnd{kErrGeneralProtection, kErrGeneralProtection, false, 0};
    }
}

}  // namespace

// Ends the program with an exit code (orderly end: 0; Ctrl-Break: 255).
void EndProgram(int exitCode) { throw ProgramEnd{exitCode, 0, false, 0}; }

// Ends the program with a run-time error at the caller's code address.
void RunError(int number) {
    RunErrorAt(number, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

// Ends the program with run-time error `number` at `codeAddress`; the exit
// code is the number's low byte.
void RunErrorAt(int number, uintptr_t codeAddress) {
    throw ProgramEnd{number & 0xFF, number, true, ImageOffset(codeAddress)};
}

// Turns a code address into its offset inside the program image (0 for an
// address before it).
uint32_t ImageOffset(uintptr_t codeAddress) {
    auto base = reinterpret_cast<uintptr_t>(&__executable_start);
    return codeAddress >= base ? static_cast<uint32_t>(codeAddress - base) : 0;
}

// "SSSS:OOOO", upper-case hexadecimal, from an image offset.
void FormatErrorAddress(uint32_t offset, char out[10]) {
    std::snprintf(out, 10, "%04X:%04X", (offset >> 16) & 0xFFFFu, offset & 0xFFFFu);
}

// The end currently being handled (valid inside the exit handler).
const ProgramEnd& CurrentProgramEnd() { return currentEnd; }

// The program entry's frame: installs the signal handlers, runs `body`
// (module initialisation and the door program), catches every end, runs
// `exitHandler` once and returns the exit code. An end raised inside the
// exit handler stops the handler and replaces the exit code; a fatal signal
// in either is a run-time error.
int RunProgram(void (*body)(), void (*exitHandler)(const ProgramEnd&)) {
    InstallSignalHandlers();
    ProgramEnd end;
    if (sigsetjmp(fatalJump, 1) == 0) {
        fatalJumpArmed = 1;
        try {
            body();
        } catch (...) {
            end = EndFromCurrentException();
        }
    } else {
        end = fatalEnd;
    }
    currentEnd = end;

    // The exit handler runs exactly once. An end raised inside it stops the
    // handler there and its code replaces the one we had.
    if (sigsetjmp(fatalJump, 1) == 0) {
        handlingFatal = 0;
        try {
            exitHandler(end);
        } catch (...) {
            ProgramEnd inner = EndFromCurrentException();
            end.exitCode = inner.exitCode;
        }
    } else {
        end.exitCode = fatalEnd.exitCode;
    }
    fatalJumpArmed = 0;
    return end.exitCode & 0xFF;
}

// Ctrl-Break checking: while on, Ctrl-C on the console or SIGINT ends the
// program with exit code 255. Switched off when the session opens; a break
// that came in before then still counts.
void SetBreakChecking(bool on) {
    if (!on) CheckPendingSignals();  // a break that came in while it counted still counts
    breakChecking = on ? 1 : 0;
    if (!on) pendingBreak = 0;
}

bool BreakChecking() { return breakChecking != 0; }

// True once SIGHUP said the caller's line hung up.
bool HangupRequested() { return hangupSeen != 0; }

// True once SIGTERM asked the door to end: a flush blocked on a caller who
// reads nothing gives up, so that the end can come.
bool TerminationRequested() { return terminationSeen != 0; }

// Raises the pending end for SIGTERM or Ctrl-Break, if any, after emptying
// the wake pipe. Called by every wait after it wakes.
void CheckPendingSignals() {
    if (wakePipe[0] >= 0) {
        char buf[64];
        while (read(wakePipe[0], buf, sizeof buf) > 0) {
        }
    }
    if (pendingBreak && breakChecking) {
        pendingBreak = 0;
        EndProgram(255);
    }
    if (pendingTerm) {
        pendingTerm = 0;
        EndProgram(0);
    }
}

// The descriptor that becomes readable when a signal arrived (for poll()).
int SignalWakeFd() { return wakePipe[0]; }
