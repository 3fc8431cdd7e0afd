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
// A telnet line is asked for BINARY both ways, TERMINAL-TYPE and NAWS. Its
// answers to the client never wait: the queue keeps room for them, and a
// client that floods requests while it reads nothing is not read until it
// reads again. A line may carry UTF-8, translated here to and from the
// door's CP437, or go to a terminal that takes 80h-9Fh for controls, which
// gets letters for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Ports COM1 to COM64 may be named; any other index has no driver.
constexpr uint16_t kHostPortCount = 64;

bool HostPortOpen(uint16_t index);             // FOSSIL 04h
const char* HostPortOpenError();               // why the last open failed
void HostPortClose(uint16_t index);            // FOSSIL 05h
uint16_t HostPortStatus(uint16_t index);       // FOSSIL 03h
bool HostPortCarrierCached(uint16_t index);    // no system call
void HostPortWrite(uint16_t index, const uint8_t* bytes, size_t count);  // queued
void HostPortWriteShown(uint16_t index, const uint8_t* bytes, size_t count);  // glyphs of both screens
void HostPortMarkTransfer();
void HostPortEndTransfer();                    // one write attempt, no waiting
void HostPortFlush();                          // waits for room until all is out
void HostPortDrain(uint16_t index);            // flushes, then waits until sent

// The supervision run while a write waits for room, and the note of output given up.
void HostPortSetWaitWork(void (*work)());
void HostPortSetWaitWorkDue(int64_t (*microsUntilDue)());
constexpr int64_t kStalledLineMicros = 5 * 1000000;
bool HostPortTakeStallNote();
uint8_t HostPortRead(uint16_t index);          // FOSSIL 02h
bool HostPortInputBuffered(uint16_t index);    // bytes read and not taken; no system call
void HostPortPurge(uint16_t index);            // FOSSIL 09h
void HostPortSetDtr(uint16_t index, bool on);  // FOSSIL 06h: lowering DTR hangs up
void HostPortBreak(uint16_t index, bool on);   // FOSSIL 1Ah

// What the caller's telnet client said it is.
const char* HostPortTerminalType();
bool HostPortWindowSize(int& columns, int& rows);

// UTF-8 on the line, and the probe for it and for the terminal's wrap and
// size. An answer not come is not known (false, 0).
void HostPortSetUtf8(uint16_t index, bool on);
bool HostPortUtf8();
struct CallerProbe {
    bool wrapKnown = false;   // the terminal answered
    bool defersWrap = false;  // it stays in column 80 after writing there (or is wider)
    bool utf8 = false;
    int columns = 0, rows = 0;
};
CallerProbe HostPortProbe(uint16_t index, int64_t timeoutMicros);
// 80h-9Fh as ASCII letters, for a terminal that takes them for C1 controls.
void HostPortSetC1Letters(uint16_t index, bool on);

// The caller's line as a child program finds it: the one descriptor that
// carries both directions, and the variable (TOLK_COM<index+1>) and value
// prefix ("fd:" or "telnet:fd:") that name such a descriptor.
struct ChildLine {
    int fd = -1;
    std::string variable;
    std::string prefix;
};
bool HostPortChildLine(uint16_t index, ChildLine& line);
// The descriptor TOLK_COM<index+1> names (fd:N, telnet:fd:N), -1 for any other setting.
int HostPortNamedDescriptor(uint16_t index);

void PortSetReadWanted(bool wanted);           // whether waits wake on the caller's input
void NoteInheritedDescriptors();               // by the program entry

// For tests.
uint64_t HostPortWriteCalls();
size_t HostPortQueueRoom();
void HostPortSetFlushAge(int64_t micros);
void HostPortSetDescriptorDir(const char* dir);
void HostPortReset();
