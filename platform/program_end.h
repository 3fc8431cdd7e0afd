// Ending the program. Every way out (an orderly end, a run-time error, a
// fatal signal, Ctrl-Break before the session opens) unwinds to the program
// entry, which runs the exit handler exactly once and returns the exit code.
#pragma once

#include <cstdint>

struct ProgramEnd {
    int exitCode = 0;
    int errorNumber = 0;        // > 0 for a run-time error
    bool hasErrorAddress = false;
    uint32_t errorAddress = 0;  // offset of the failing code in the program image
};

[[noreturn]] void EndProgram(int exitCode);
[[noreturn]] __attribute__((noinline)) void RunError(int number);  // at the caller's address
[[noreturn]] void RunErrorAt(int number, uintptr_t codeAddress);

uint32_t ImageOffset(uintptr_t codeAddress);
void FormatErrorAddress(uint32_t offset, char out[10]);  // "SSSS:OOOO"

// Run-time error numbers in the Turbo Pascal style.
enum RunErrorNumber : int {
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyFiles = 4,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrDiskRead = 100,
    kErrDiskWrite = 101,
    kErrFileNotAssigned = 102,
    kErrFileNotOpen = 103,
    kErrNotOpenForInput = 104,
    kErrNotOpenForOutput = 105,
    kErrDivisionByZero = 200,
    kErrRangeCheck = 201,
    kErrStackOverflow = 202,
    kErrHeapOverflow = 203,
    kErrInvalidPointer = 204,
    kErrGeneralProtection = 216,
};

// The program entry's frame.
int RunProgram(void (*body)(), void (*exitHandler)(const ProgramEnd&));
const ProgramEnd& CurrentProgramEnd();  // inside the exit handler

// Ctrl-Break checking.
void SetBreakChecking(bool on);
bool BreakChecking();

// Asynchronous requests noted by the signal handlers and acted on at the
// next wait (SIGTERM: orderly end; SIGHUP: the caller's line hung up).
bool HangupRequested();
bool TerminationRequested();
void CheckPendingSignals();             // by every wait after it wakes
int SignalWakeFd();                     // readable when a signal arrived
