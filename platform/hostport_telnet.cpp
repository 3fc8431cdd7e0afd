// The telnet protocol on the caller's line: the machine that takes the
// client's bytes apart (commands, option negotiation answered as RFC 1143
// keeps it, subnegotiations for the terminal type and window size, CR NUL
// and CR LF as the door's CR), and what the client told about itself.
#include <cstddef>
#include <cstdint>

#include "platform/hostport.h"
#include "platform/hostport_internal.h"

namespace hostport_internal {

// Queues one command of ours in the room kept for replies (never waiting).
void QueueCommand(uint8_t verb, uint8_t option) {
    uint8_t cmd[3] = {kIac, verb, option};
    QueueReply(cmd, 3);
}

namespace {

void Deliver(uint8_t c) {
    if (port.telnet) {
        // A client ends a line with CR NUL or CR LF; the door wants the CR.
        if (port.afterCr && (c == 0 || c == '\n')) {
            port.afterCr = false;
            return;
        }
        port.afterCr = c == '\r';
    }
    StoreText(c);
}

OptionState* OurOption(uint8_t option) {
    switch (option) {
    case kOptEcho: return &port.usEcho;
    case kOptSga: return &port.usSga;
    case kOptBinary: return &port.usBinary;
    default: return nullptr;
    }
}

OptionState* HisOption(uint8_t option) {
    switch (option) {
    case kOptSga: return &port.himSga;
    case kOptBinary: return &port.himBinary;
    case kOptTtype: return &port.himTtype;
    case kOptNaws: return &port.himNaws;
    default: return nullptr;
    }
}

// The client asks us to enable (DO) or disable (DONT) one of our options:
// echo (the door echoes), go-ahead suppression and binary (the door sends
// 8-bit CP437) are agreed to; everything else stays off.
void OnDo(uint8_t option, bool enable) {
    OptionState* state = OurOption(option);
    if (!state) {
        // Options we do not have stay off; a DONT for them needs no answer.
        if (enable) QueueCommand(kWont, option);
        return;
    }
    if (enable) {
        if (*state == kOptNo) QueueCommand(kWill, option);
        *state = kOptYes;
    } else {
        if (*state == kOptYes) QueueCommand(kWont, option);
        *state = kOptNo;
    }
}

// The client offers (WILL) or withdraws (WONT) one of its options. Go-ahead
// suppression, binary, its terminal type and its window size are welcome;
// everything else (LINEMODE, local echo...) is refused so that keys arrive
// at once and unechoed. Once it will tell its terminal type, it is asked.
void OnWill(uint8_t option, bool enable) {
    OptionState* state = HisOption(option);
    if (!state) {
        if (enable) QueueCommand(kDont, option);
        return;
    }
    if (enable) {
        if (*state == kOptNo) QueueCommand(kDo, option);
        if (*state != kOptYes && option == kOptTtype) {
            const uint8_t ask[6] = {kIac, kSb, kOptTtype, kTtypeSend, kIac, kSe};
            QueueReply(ask, sizeof ask);
        }
        *state = kOptYes;
    } else {
        if (*state == kOptYes) QueueCommand(kDont, option);
        *state = kOptNo;
    }
}

// A complete subnegotiation: the terminal type (printable ASCII kept) or
// the window size; anything else is ignored.
void OnSubnegotiation() {
    if (port.sbLen >= 2 && port.sb[0] == kOptTtype && port.sb[1] == kTtypeIs) {
        size_t n = 0;
        for (size_t i = 2; i < port.sbLen && n < kTerminalTypeCapacity; ++i)
            if (port.sb[i] > ' ' && port.sb[i] < 0x7F) port.terminalType[n++] = static_cast<char>(port.sb[i]);
        port.terminalType[n] = 0;
    } else if (port.sbLen == 5 && port.sb[0] == kOptNaws) {
        port.windowColumns = port.sb[1] << 8 | port.sb[2];
        port.windowRows = port.sb[3] << 8 | port.sb[4];
    }
}

void SubnegotiationByte(uint8_t c) {
    if (port.sbLen < kSubnegotiationCapacity) port.sb[port.sbLen] = c;
    if (port.sbLen <= kSubnegotiationCapacity) ++port.sbLen;
}

}  // namespace

// Runs raw bytes from the connection through the telnet state machine. The
// replies they cause must fit the room the queue has left (ReadLimit).
void TelnetInput(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t c = bytes[i];
        switch (port.tn) {
        case kTnData:
            if (c == kIac)
                port.tn = kTnIac;
            else
                Deliver(c);
            break;
        case kTnIac:
            switch (c) {
            case kIac: Deliver(kIac); port.tn = kTnData; break;  // an escaped 255
            case kWill: port.tn = kTnWill; break;
            case kWont: port.tn = kTnWont; break;
            case kDo: port.tn = kTnDo; break;
            case kDont: port.tn = kTnDont; break;
            case kSb: port.tn = kTnSb; port.sbLen = 0; break;
            default: port.tn = kTnData; break;  // NOP, GA, AYT, BRK...: removed
            }
            break;
        // An answer goes into the room kept for replies and never waits, so
        // nothing reads the line (and runs this machine) while it is queued.
        case kTnWill: port.tn = kTnData; OnWill(c, true); break;
        case kTnWont: port.tn = kTnData; OnWill(c, false); break;
        case kTnDo: port.tn = kTnData; OnDo(c, true); break;
        case kTnDont: port.tn = kTnData; OnDo(c, false); break;
        // A subnegotiation is read to its IAC SE, however long; an IAC IAC
        // in it is a 255 of its data.
        case kTnSb:
            if (c == kIac)
                port.tn = kTnSbIac;
            else
                SubnegotiationByte(c);
            break;
        case kTnSbIac:
            if (c == kSe) {
                if (port.sbLen <= kSubnegotiationCapacity) OnSubnegotiation();
                port.tn = kTnData;
            } else {
                if (c == kIac) SubnegotiationByte(kIac);
                port.tn = kTnSb;
            }
            break;
        }
    }
}

}  // namespace hostport_internal

using namespace hostport_internal;

// What the caller's telnet client said it is: its TERMINAL-TYPE ("" when
// none came).
const char* HostPortTerminalType() { return port.exists ? port.terminalType : ""; }

// The caller's window size from the telnet client; false when none came.
bool HostPortWindowSize(int& columns, int& rows) {
    if (!port.exists || port.windowColumns == 0 || port.windowRows == 0) return false;
    columns = port.windowColumns;
    rows = port.windowRows;
    return true;
}
