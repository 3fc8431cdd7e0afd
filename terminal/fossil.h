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

void SelectPort(uint16_t index);
void OpenPort();                 // ends the program when no driver answers
void ClosePort();
uint16_t PortStatus();
void SendByte(uint8_t b);
void SendText(const Str& s);
void SendBytes(const uint8_t* bytes, size_t count);
uint8_t ReceiveByte();
bool ByteAvailable();
bool CarrierPresent();
void WaitUntilSent();
void PurgeOutput();
void SetDtr(bool on);
void OpenSessionPort();

// The door's own host additions to the port layer.
void SupervisePortWaits(bool on);
void NoteStalledLine();
// How long an ANSI caller's terminal is given to answer the character-set
// question of TOLK_CHARSET=auto.
constexpr int64_t kCharsetProbeMicros = 1000000;
void SelectCallerCharset();
