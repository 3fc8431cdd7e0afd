// The host FOSSIL driver (minimal: no port answers yet).
#include "platform/hostport.h"

bool HostPortOpen(uint16_t) { return false; }
void HostPortClose(uint16_t) {}
uint16_t HostPortStatus(uint16_t) { return 0; }
bool HostPortCarrierCached(uint16_t) { return false; }
void HostPortWrite(uint16_t, const uint8_t*, size_t) {}
void HostPortFlush() {}
void HostPortDrain(uint16_t) {}
uint8_t HostPortRead(uint16_t) { return 0; }
void HostPortPurge(uint16_t) {}
void HostPortSetDtr(uint16_t, bool) {}
void HostPortBreak(uint16_t, bool) {}
void PortSetReadWanted(bool) {}
uint64_t HostPortWriteCalls() { return 0; }
void HostPortReset() {}
