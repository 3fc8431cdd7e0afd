// The characters on the caller's line: the door's CP437 bytes as each line
// wants them (as they are, with IAC doubled on telnet, as UTF-8, or with
// 80h-9Fh as letters for a C1 terminal), the caller's UTF-8 taken in as
// CP437, and the probe that asks the caller's terminal how it wraps, whether
// it reads UTF-8 and its size, by cursor position reports.
#include <poll.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/hostport.h"
#include "platform/hostport_internal.h"
#include "platform/program_end.h"

namespace hostport_internal {

namespace {

// How each byte goes out on a line that changes bytes, made once per kind
// (a telnet line doubles IAC on the way where it stays a byte; a line that
// only doubles IAC, or changes nothing, needs no table):
//   kText    a UTF-8 line's door bytes: 80h-FFh as the UTF-8 of their glyph,
//            the rest as they are (the door's own codes and controls);
//   kShown   a UTF-8 line's bytes that both screens show: every glyph as its
//            UTF-8, 01h-1Fh and 7Fh included, NUL as a blank; only BEL, BS,
//            TAB, LF, CR and ESC stay controls;
//   kLetters a terminal that reads 80h-9Fh as C1 controls (CSI, OSC, DCS...)
//            but not UTF-8: those bytes as the nearest ASCII letter, so that
//            no text (a caller's comment) can command the terminal.
enum LineForm : uint8_t { kText, kShown, kLetters, kLineForms };
struct LineForms {
    uint8_t bytes[kLineForms][256][3];
    uint8_t length[kLineForms][256];
    LineForms() {
        static const char kNearest[33] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";
        for (int c = 0; c < 256; ++c) {
            const auto b = static_cast<uint8_t>(c);
            const bool control = c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 27;
            for (int form = 0; form < kLineForms; ++form) {
                char out[4] = {static_cast<char>(b)};
                size_t n = 1;
                if (form == kText && c >= 0x80) n = EncodeUtf8(Cp437ToUnicode(b), out);
                if (form == kShown && !control && (c < 0x20 || c >= 0x7F)) n = EncodeUtf8(Cp437ToUnicode(b), out);
                if (form == kLetters && c >= 0x80 && c < 0xA0) out[0] = kNearest[c - 0x80];
                std::memcpy(bytes[form][c], out, n);
                length[form][c] = static_cast<uint8_t>(n);
            }
        }
    }
};
const LineForms& Forms() {
    static const LineForms forms;
    return forms;
}

// --- Input ----------------------------------------------------------------

void Store(uint8_t c) {
    if (port.inLen < kInCapacity) port.in[port.inLen++] = c;
}

}  // namespace

// A byte of the caller's text: as it is, or on a UTF-8 line one byte of a
// UTF-8 sequence, whose character is stored as its CP437 byte. Malformed
// sequences and characters CP437 lacks are dropped.
void StoreText(uint8_t c) {
    if (!port.utf8) {
        Store(c);
        return;
    }
    if (c < 0x80) {
        port.utf8Need = 0;  // a broken sequence ends here
        Store(c);
        return;
    }
    if (c < 0xC0) {
        if (port.utf8Need == 0) return;  // a continuation without a start
        port.utf8Code = (port.utf8Code << 6) | (c & 0x3F);
        if (--port.utf8Need > 0) return;
        if (port.utf8Code < port.utf8Least) return;  // an overlong form
        int b = UnicodeToCp437(port.utf8Code);
        if (b >= 0x80) Store(static_cast<uint8_t>(b));
        return;
    }
    if (c >= 0xF8) {
        port.utf8Need = 0;
        return;
    }
    port.utf8Need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    port.utf8Code = c & (c >= 0xF0 ? 0x07 : c >= 0xE0 ? 0x0F : 0x1F);
    port.utf8Least = port.utf8Need == 3 ? 0x10000 : port.utf8Need == 2 ? 0x800 : 0x80;
}

}  // namespace hostport_internal

using namespace hostport_internal;

namespace {

// A cursor position report (ESC [ row ; column R) among the bytes read but
// not taken: taken out of them, with its row and column; false when there is
// none (yet).
bool TakePositionReport(int& row, int& column) {
    // A number of one to four digits at `j`, moving `j` past it; -1 if none.
    auto number = [](size_t& j) {
        int value = 0, digits = 0;
        while (j < port.inLen && port.in[j] >= '0' && port.in[j] <= '9' && digits < 4) {
            value = value * 10 + (port.in[j++] - '0');
            ++digits;
        }
        return digits > 0 ? value : -1;
    };
    for (size_t i = port.inPos; i + 1 < port.inLen; ++i) {
        if (port.in[i] != 0x1B || port.in[i + 1] != '[') continue;
        size_t j = i + 2;
        int r = number(j);
        if (r < 0 || j >= port.inLen || port.in[j] != ';') continue;
        ++j;
        int c = number(j);
        if (c < 0 || j >= port.inLen || port.in[j] != 'R') continue;
        std::memmove(port.in + i, port.in + j + 1, port.inLen - (j + 1));
        port.inLen -= j + 1 - i;
        row = r;
        column = c;
        return true;
    }
    return false;
}

// Queues bytes for the caller in `form` (telnet IAC doubled where it stays
// a byte), in pieces of one buffer, each whole.
void WriteIn(LineForm form, const uint8_t* bytes, size_t count) {
    const LineForms& forms = Forms();
    const uint8_t (*out)[3] = forms.bytes[form];
    const uint8_t* length = forms.length[form];
    uint8_t encoded[1024];
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (n > sizeof encoded - 3) {
            QueueRaw(encoded, n);
            n = 0;
        }
        const uint8_t c = bytes[i];
        // UTF-8 never holds the byte FFh, so there is no IAC to double then.
        std::memcpy(encoded + n, out[c], length[c]);
        n += length[c];
        if (port.telnet && c == kIac && length[c] == 1) encoded[n++] = kIac;
    }
    QueueRaw(encoded, n);
}

// Queues door bytes (`shown`: bytes that both screens show as glyphs) as the
// line wants them.
void WriteBytes(uint16_t index, const uint8_t* bytes, size_t count, bool shown) {
    if (!IsOpen(index) || port.lost || !bytes) return;
    if (port.utf8) {
        WriteIn(shown ? kShown : kText, bytes, count);
    } else if (port.c1Letters) {
        WriteIn(kLetters, bytes, count);
    } else if (port.telnet) {
        // The common line of a caller of today: the runs between IACs go out
        // as they are, each IAC as a pair queued whole.
        static const uint8_t kIacPair[2] = {kIac, kIac};
        while (count > 0) {
            const auto* iac = static_cast<const uint8_t*>(std::memchr(bytes, kIac, count));
            const size_t run = iac ? static_cast<size_t>(iac - bytes) : count;
            QueueRaw(bytes, run);
            if (!iac) break;
            QueueRaw(kIacPair, 2);
            bytes += run + 1;
            count -= run + 1;
        }
    } else {
        QueueRaw(bytes, count);
    }
}

}  // namespace

// Queues bytes for the caller (dropped while carrier is gone): on a telnet
// line with IAC doubled, on a UTF-8 line with 80h-FFh as UTF-8, for a
// terminal that takes 80h-9Fh for controls with those as letters. A full
// queue is written (waiting for room) first.
void HostPortWrite(uint16_t index, const uint8_t* bytes, size_t count) { WriteBytes(index, bytes, count, false); }

// HostPortWrite for bytes both screens show as glyphs: on a UTF-8 line every
// one goes out as its glyph, 01h-1Fh and 7Fh included (NUL as a blank).
void HostPortWriteShown(uint16_t index, const uint8_t* bytes, size_t count) { WriteBytes(index, bytes, count, true); }

// UTF-8 on the line: output bytes 80h-FFh go out as the UTF-8 of their CP437
// glyph, UTF-8 from the caller comes in as CP437 (a character CP437 lacks is
// dropped). Off by default: the line carries the door's bytes as they are.
void HostPortSetUtf8(uint16_t index, bool on) {
    if (!IsOpen(index)) return;
    port.utf8 = on;
    port.utf8Need = 0;
}

// Whether the line carries UTF-8.
bool HostPortUtf8() { return port.exists && port.utf8; }

// Asks the caller's terminal three questions in one round trip, each a
// cursor position request after a few bytes at the start of the cursor's row:
//   1. a blank written in column 80: a terminal that wraps at once (the PC)
//      stands in column 1 of the next row, one that defers the wrap (xterm,
//      tmux, PuTTY, libvterm) still in column 80, a wider one in column 81;
//   2. one two-byte UTF-8 character (e with an acute accent): a UTF-8
//      terminal stands in column 2, one that shows each byte in column 3;
//   3. the cursor sent to row and column 999: it stops in the last row and
//      column, which tell the size.
// The row is wiped afterwards. The answers are taken out of the input; keys
// typed meanwhile stay. The wait ends when the three answers are in, or
// after `timeoutMicros` of real time (the answers come over the wire, whatever
// clock the door runs on); what has not come by then is not known.
CallerProbe HostPortProbe(uint16_t index, int64_t timeoutMicros) {
    CallerProbe found;
    if (!IsOpen(index) || port.lost) return found;
    static const uint8_t probe[] = "\r\x1b[79C \x1b[6n\r\xC3\xA9\x1b[6n\x1b[999;999H\x1b[6n";
    QueueRaw(probe, sizeof probe - 1);
    FlushQueue(false);
    int rows[3] = {}, columns[3] = {};
    int answers = 0;
    int64_t deadline = RealMonotonicMicros() + timeoutMicros;
    while (!port.lost && answers < 3) {
        if (TakePositionReport(rows[answers], columns[answers])) {
            ++answers;
            continue;
        }
        int64_t left = deadline - RealMonotonicMicros();
        if (left <= 0) break;
        FlushQueue(false);
        struct pollfd p[2] = {{port.inFd, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
        int r = poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>((left + 999) / 1000));
        if (r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!ReadChunk()) {
                if (p[0].revents & (POLLHUP | POLLERR)) {
                    LoseCarrier();
                } else {
                    // The input is full of keys (or the replies the next
                    // read may cause have no room): no answer can come in
                    // behind them, and the line would stay readable.
                    break;
                }
            }
        }
        CheckPendingSignals();
        // A hang-up signal only wakes the wait; its carrier loss is seen here.
        if (HangupRequested()) LoseCarrier();
    }
    if (answers >= 1) {
        found.wrapKnown = true;
        found.defersWrap = columns[0] >= 80;
    }
    if (answers >= 2) found.utf8 = columns[1] == 2;
    if (answers >= 3) {
        found.columns = columns[2];
        found.rows = rows[2];
    }
    std::string wipe = "\r\x1b[K";
    if (answers >= 2) wipe = "\x1b[" + std::to_string(rows[1]) + "H\x1b[K";
    QueueRaw(reinterpret_cast<const uint8_t*>(wipe.data()), wipe.size());
    FlushQueue(false);
    return found;
}

// Whether the line's text goes out with 80h-9Fh as ASCII letters (see
// LineForms); a UTF-8 line never needs it.
void HostPortSetC1Letters(uint16_t index, bool on) {
    if (IsOpen(index)) port.c1Letters = on;
}
