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

// Ends the program with an exit code (orderly end: 0; Ctrl-Break: 255).
[[noreturn]] void EndProgram(int exitCode);
// Ends the program with a run-time error at the caller's code address.
[[noreturn]] __attribute__((noinline)) void RunError(int number);
[[noreturn]] void RunErrorAt(int number, uintptr_t codeAddress);

// Turns a code address into its offset inside the program image.
uint32_t ImageOffset(uintptr_t codeAddress);
// "SSSS:OOOO", upper-case hexadecimal, from an image offset.
void FormatErrorAddress(uint32_t offset, char out[10]);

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

// The program entry's frame: installs the signal handlers, runs `body`
// (module initialisation and the door program), catches every end, runs
// `exitHandler` once and returns the exit code. An end raised inside the
// exit handler stops the handler and replaces the exit code.
int RunProgram(void (*body)(), void (*exitHandler)(const ProgramEnd&));

// The end currently being handled (valid inside the exit handler).
const ProgramEnd& CurrentProgramEnd();

// Ctrl-Break checking: while on, Ctrl-C on the console or SIGINT ends the
// program with exit code 255. Switched off when the session opens.
void SetBreakChecking(bool on);
bool BreakChecking();

// Asynchronous requests noted by the signal handlers and acted on at the
// next wait (SIGTERM: orderly end; SIGHUP: the caller's line hung up).
bool HangupRequested();
// True once SIGTERM asked the door to end: a flush blocked on a caller who
// reads nothing gives up, so that the end can come.
bool TerminationRequested();
// Raises the pending end for SIGTERM or Ctrl-Break, if any. Called by every
// wait after it wakes.
void CheckPendingSignals();
// The descriptor that becomes readable when a signal arrived (for poll()).
int SignalWakeFd();
