// The caller's line as a FOSSIL port: the few driver functions the door
// uses, each a harmless no-op while no port is selected (portIndex 255) or
// the caller is local. On this host the driver is the host transport named
// by TOLK_COM<n> (platform/hostport.h).
#pragma once

#include <cstdint>

#include "text/counted_string.h"

constexpr uint16_t kStatusCarrier = 0x0080;
constexpr uint16_t kStatusDataAvailable = 0x0100;
constexpr uint16_t kStatusOutputEmpty = 0x4000;

void SelectPort(uint16_t index);   // the port every later operation talks to
void OpenPort();                   // ends the program when no driver answers
void ClosePort();                  // queued output is written first
uint16_t PortStatus();             // 0 without a port
void SendByte(uint8_t b);          // dropped while carrier is gone
void SendText(const Str& s);
void SendBytes(const uint8_t* bytes, size_t count);
void SendShown(const uint8_t* bytes, size_t count);  // glyphs of both screens (01h-1Fh too)
uint8_t ReceiveByte();             // waits for the byte; ask ByteAvailable first
bool ByteAvailable();
bool CarrierPresent();
void WaitUntilSent();              // supervised; a caller who takes nothing is not waited for
void PurgeOutput();                // with a break when the board's modem settings ask for one
void SetDtr(bool on);              // lowering DTR hangs up
void OpenSessionPort();            // the port the drop file names, for a remote caller

// The door's own host additions to the port layer.
void SupervisePortWaits(bool on);  // the supervision runs while the door waits for room on the line
void NoteStalledLine();            // logs once per stall that output was given up
// How long an ANSI caller's terminal is given to answer the questions of
// TOLK_CHARSET=auto (character set, wrap at column 80, size).
constexpr int64_t kCharsetProbeMicros = 1000000;
void SelectCallerCharset();        // the caller's character set and terminal, from TOLK_CHARSET
bool CallerTerminalTypeIsXterm();  // the caller's TERMINAL-TYPE is of xterm's kind
