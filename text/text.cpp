// Text and number helpers on counted strings of CP437 bytes, the date and
// time texts, direct writes into the screen buffer, and the module
// initialisation that finds the screen buffer (and the multitasker, which on
// this host is never there). Everything here is safe to call before the door
// session opens.
#include "text/text.h"

#include "platform/clock.h"
#include "platform/screen.h"
#include "session/session.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Two decimal digits with a leading zero (values are 0..99 by construction).
void AppendTwoDigits(Str& s, unsigned value) {
    value %= 100;
    s += static_cast<uint8_t>('0' + value / 10);
    s += static_cast<uint8_t>('0' + value % 10);
}

}  // namespace

// True for the zero byte, TAB, space and 255: the blanks of every trim.
bool IsBlank(uint8_t c) { return c == 0 || c == 9 || c == 32 || c == 255; }

// Decimal digits, no sign, no leading zeros; 0 and negative values give "0".
Str LongToStr(int32_t value) {
    if (value <= 0) return Str("0");
    uint8_t digits[10];
    int n = 0;
    auto v = static_cast<uint32_t>(value);
    while (v > 0 && n < 10) {
        digits[n++] = static_cast<uint8_t>('0' + v % 10);
        v /= 10;
    }
    Str s;
    while (n > 0) s += digits[--n];
    return s;
}

// The character repeated `count` times.
Str CharString(uint8_t c, uint8_t count) {
    Str s;
    for (unsigned i = 0; i < count; ++i) s += c;
    return s;
}

// Fill characters in front up to `width`; a longer text is never cut.
Str PadLeft(const Str& s, uint8_t width, uint8_t fill) {
    if (s.size() >= width) return s;
    Str r = CharString(fill, static_cast<uint8_t>(width - s.size()));
    r += s;
    return r;
}

Str PadLeftSpaces(const Str& s, uint8_t width) { return PadLeft(s, width, ' '); }

// Fill characters behind up to `width`; a longer text is never cut.
Str PadRight(const Str& s, uint8_t width, uint8_t fill) {
    Str r = s;
    while (r.size() < width) r += fill;
    return r;
}

Str PadRightSpaces(const Str& s, uint8_t width) { return PadRight(s, width, ' '); }

Str TrimLeft(const Str& s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.Sub(i);
}

Str TrimRight(const Str& s) {
    Str r = s;
    while (!r.empty() && IsBlank(r[r.size() - 1])) r.Truncate(r.size() - 1);
    return r;
}

Str Trim(const Str& s) { return TrimLeft(TrimRight(s)); }

// The last character; the zero byte for an empty text.
uint8_t LastChar(const Str& s) { return s.empty() ? 0 : s[s.size() - 1]; }

// Trims the directory and ends it with the host separator "/", unless it is
// empty or already ends in "/", "\" or a drive colon (so "C:" stays a drive).
Str AddBackslash(const Str& dir) {
    Str r = Trim(dir);
    if (r.empty()) return r;
    uint8_t last = LastChar(r);
    if (last != ':' && last != '\\' && last != '/') r += '/';
    return r;
}

// Upper case in code page 437: a..z and the accented letters that have an
// upper-case form in the code page; everything else is returned unchanged.
uint8_t UpCase437(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    switch (c) {
        case 129: return 154;  // u diaeresis
        case 130: return 144;  // e acute
        case 132: return 142;  // a diaeresis
        case 134: return 143;  // a ring
        case 135: return 128;  // c cedilla
        case 145: return 146;  // ae
        case 148: return 153;  // o diaeresis
        case 164: return 165;  // n tilde
        default: return c;
    }
}

Str UpperCase(const Str& s) {
    Str r = s;
    for (auto& c : r) c = UpCase437(c);
    return r;
}

// The trimmed text as a decimal number with an optional sign. False (and
// `value` untouched) for anything else: no digits, a stray character, or a
// number outside the 32-bit signed range.
bool ParseLong(const Str& s, int32_t& value) {
    Str t = Trim(s);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    if (i >= t.size()) return false;
    // Accumulate the magnitude; the negative range is one larger.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    for (; i < t.size(); ++i) {
        uint8_t c = t[i];
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) return false;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// ParseLong, with 0 for any text that is not a valid number.
int32_t StrToLong(const Str& s) {
    int32_t v = 0;
    return ParseLong(s, v) ? v : 0;
}

// Two upper-case hexadecimal digits.
Str HexByte(uint8_t b) {
    Str s;
    s += static_cast<uint8_t>(kHexDigits[b >> 4]);
    s += static_cast<uint8_t>(kHexDigits[b & 15]);
    return s;
}

// Every hexadecimal digit (either case) shifts the value four bits left and
// adds itself, modulo 256; other characters are skipped; empty gives 0.
uint8_t HexToByte(const Str& s) {
    unsigned v = 0;
    for (uint8_t c : UpperCase(s)) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            continue;
        v = ((v << 4) + static_cast<unsigned>(digit)) & 0xFF;
    }
    return static_cast<uint8_t>(v);
}

// The characters before the first zero byte, looking at no more than
// `maxBytes` bytes and keeping at most 255.
Str ZeroTermToString(const uint8_t* chars, size_t maxBytes) {
    Str s;
    if (chars == nullptr) return s;
    size_t n = 0;
    while (n < maxBytes && n < 255 && chars[n] != 0) ++n;
    s.Assign(chars, n);
    return s;
}

// Today as MM-DD-YY.
Str DateText() {
    DosDateTime now = CurrentDateTime();
    Str s;
    AppendTwoDigits(s, now.month);
    s += '-';
    AppendTwoDigits(s, now.day);
    s += '-';
    AppendTwoDigits(s, now.year % 100);
    return s;
}

// Now as HH:MM, with ":SS" and ".hh" when asked for.
Str TimeText(bool withSeconds, bool withHundredths) {
    DosDateTime now = CurrentDateTime();
    Str s;
    AppendTwoDigits(s, now.hour);
    s += ':';
    AppendTwoDigits(s, now.minute);
    if (withSeconds) {
        s += ':';
        AppendTwoDigits(s, now.second);
    }
    if (withHundredths) {
        s += '.';
        AppendTwoDigits(s, now.hundredths);
    }
    return s;
}

// Stores the text, in localAttr, into the cells from (column, row) of the
// screen buffer; it is cut at the end of the row and never wraps. A row or
// column off the screen writes nothing. The cursor does not move and nothing
// reaches the caller. Before DetectDesqview has run the buffer is the
// platform's own (the only one there is on this host).
void WriteAt(uint8_t column, uint8_t row, const Str& text) {
    if (row >= kScreenRows || column >= kScreenColumns) return;
    uint8_t* cells = door.videoSegment != nullptr ? door.videoSegment : screenBuffer;
    size_t n = text.size();
    if (n > static_cast<size_t>(kScreenColumns - column)) n = kScreenColumns - column;
    uint8_t* cell = cells + row * kScreenColumns * 2 + column * 2;
    for (size_t i = 0; i < n; ++i) {
        cell[2 * i] = text[i];
        cell[2 * i + 1] = localAttr;
    }
    if (n > 0) screenDirty = true;
}

// The module initialisation: the screen buffer is the platform's text
// buffer; DESQview is never present on this host.
void DetectDesqview() {
    door.videoSegment = screenBuffer;
    door.desqviewPresent = false;
    door.desqviewVersion = 0;
}

// Every waiting loop calls this between polls: blocks until input arrives
// or the next timer tick is due, so that no wait spins.
void ReleaseTimeSlice() { WaitUntilNextTick(); }
