// The FOSSIL driver on this host: port k (COM k+1) is the transport named by
// the environment variable TOLK_COM<k+1>:
//   stdio (the default when unset)   read descriptor 0, write descriptor 1
//   fd:N                              one inherited descriptor (a socket, a tty)
//   tty:PATH                          a serial line (raw 8N1, modem lines)
//   telnet:fd:N, telnet:stdio         the same with the telnet protocol
//   connect:HOST:PORT                 a TCP connection to a server the board opened
//   listen:PORT                       one telnet connection accepted on 127.0.0.1
// A port whose transport cannot be opened is a driver that does not answer.
// Once connect: or listen: has its connection, the variable is set to name
// that descriptor (fd:N, telnet:fd:N), which child programs inherit.
//
// Output is queued and written in one write() per flush: at the end of each
// output transfer (HostPortEndTransfer), before every wait, when draining,
// when the queue is full, and at a status query once the oldest queued byte
// has waited 20 ms. Writes never block: a line without room makes the door
// wait in the clock's waits, running the wait work (the door's supervision)
// all the while. Carrier is a cached flag refreshed by a zero-timeout poll at
// each status query.
//
// A telnet line is asked for BINARY both ways, TERMINAL-TYPE and NAWS; a
// line may carry UTF-8, translated here to and from the door's CP437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Ports COM1 to COM64 may be named; any other index has no driver.
constexpr uint16_t kHostPortCount = 64;

// FOSSIL 04h: true when the driver answered (the port is ready). When it did
// not, HostPortOpenError says which setting failed and why.
bool HostPortOpen(uint16_t index);
const char* HostPortOpenError();
// FOSSIL 05h: flushes, restores a terminal line's settings and stops
// listening. The connection itself stays up for the next open (a child
// program started meanwhile can use the line).
void HostPortClose(uint16_t index);
// FOSSIL 03h: the status word (carrier, data available, output empty);
// 0 for a port that is not open.
uint16_t HostPortStatus(uint16_t index);
// The cached carrier flag, without any system call (for per-byte checks).
bool HostPortCarrierCached(uint16_t index);
// Queues bytes for the caller (dropped while carrier is gone).
void HostPortWrite(uint16_t index, const uint8_t* bytes, size_t count);
// The output path finished a transfer (its bytes are queued); while
// transfers follow each other closely the line is looked at less often.
void HostPortMarkTransfer();
// The end of one output transfer: one write() attempt of what is queued
// (what does not fit stays queued; the door does not wait here).
void HostPortEndTransfer();
// Writes what is queued, waiting for room if need be, until everything is
// out, carrier is gone or the line has taken nothing for a while (what it
// did not take then stays queued).
void HostPortFlush();
// Flushes, then waits until the line has sent everything (tcdrain).
void HostPortDrain(uint16_t index);

// The work done in every round of a wait for room on the line (the door's
// supervision: time, carrier, inactivity, hot keys); none by default. It may
// write to the line again and may end the program. A wait for room with no
// work, or one started from inside the work, gives up once the line has
// taken nothing for kStalledLineMicros.
void HostPortSetWaitWork(void (*work)());
constexpr int64_t kStalledLineMicros = 5 * 1000000;
// True once after output for a stalled line was given up: dropped because
// there was no room for it, or left queued by a door that is ending (so that
// the door can say so where the sysop looks). A wait that merely gave up
// waiting keeps the output queued and is no such loss.
bool HostPortTakeStallNote();
// FOSSIL 02h: the next byte, waiting for it; 0 once carrier is gone.
uint8_t HostPortRead(uint16_t index);
// FOSSIL 09h: drops queued output.
void HostPortPurge(uint16_t index);
// FOSSIL 06h: lowering DTR hangs up.
void HostPortSetDtr(uint16_t index, bool on);
// FOSSIL 1Ah: starts or stops a break (serial lines only).
void HostPortBreak(uint16_t index, bool on);

// What the caller's telnet client said it is: its TERMINAL-TYPE ("" when
// none came) and its window size (false when none came).
const char* HostPortTerminalType();
bool HostPortWindowSize(int& columns, int& rows);

// UTF-8 on the line: output bytes 80h-FFh go out as the UTF-8 of their CP437
// glyph, UTF-8 from the caller comes in as CP437 (a character CP437 lacks is
// dropped). Off by default: the line carries the door's bytes as they are.
void HostPortSetUtf8(uint16_t index, bool on);
bool HostPortUtf8();
// Asks the caller's terminal where its cursor stands after one two-byte
// UTF-8 character: true when it moved one column (a UTF-8 terminal). False
// when it moved two or no answer came within `timeoutMicros`. The answer is
// taken out of the input; keys typed meanwhile stay.
bool HostPortProbeUtf8(uint16_t index, int64_t timeoutMicros);

// The caller's line as a child program finds it: the one descriptor that
// carries both directions, and the variable (TOLK_COM<index+1>) and value
// prefix ("fd:" or "telnet:fd:") that name such a descriptor. False when no
// transport is set up for `index` or it has two descriptors (standard input
// and output that are not the same file).
struct ChildLine {
    int fd = -1;
    std::string variable;
    std::string prefix;
};
bool HostPortChildLine(uint16_t index, ChildLine& line);

// The input layer says whether it would take bytes now; while it would not
// (the key buffer is full), waits do not wake on the caller's input.
void PortSetReadWanted(bool wanted);

// Notes the descriptors the program was started with (by the program entry,
// before anything is opened). From then on stdio and fd:N take only one of
// those: a number the board wrote but did not hand over may by then be one
// of the door's own descriptors, which is never the caller's line. Without
// the note (tests that drive the layer in-process) any open one is taken.
void NoteInheritedDescriptors();

// For tests: write() calls made on the caller's line so far.
uint64_t HostPortWriteCalls();
// For tests: how long queued output may wait before a status query writes
// it (20 ms; HostPortReset restores it).
void HostPortSetFlushAge(int64_t micros);
// For tests: the directory where the line's descriptor is opened once more
// for writing (/proc/self/fd; HostPortReset restores it). One without the
// descriptor stands for a host without /proc.
void HostPortSetDescriptorDir(const char* dir);
// For tests: forgets every transport (closes connections this layer made).
void HostPortReset();
