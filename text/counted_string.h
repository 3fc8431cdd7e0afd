// CountedString: the one text type of the door. A length byte and up to N
// characters of code page 437, exactly as the board's record files store
// texts. Assigning a longer value cuts it to N. Texts are bytes, never UTF-8.
//
// `Str` (capacity 255) is what operations take and return; the smaller
// capacities are used for fields, and convert to and from `Str` freely
// (cutting on the way in).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <size_t N>
struct CountedString {
    static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");
    static constexpr size_t capacity = N;

    uint8_t len = 0;
    // Only the first `len` characters are ever read; the rest is left as it
    // happens to be, so that making and copying texts (which the output path
    // does for every character) costs only what the text holds.
    uint8_t ch[N];

    CountedString() {}
    CountedString(const CountedString& o) : len(o.len) { std::memcpy(ch, o.ch, o.len); }
    CountedString& operator=(const CountedString& o) {
        len = o.len;
        std::memmove(ch, o.ch, o.len);
        return *this;
    }
    CountedString(const char* s) { Assign(reinterpret_cast<const uint8_t*>(s), std::strlen(s)); }
    CountedString(const uint8_t* s, size_t n) { Assign(s, n); }
    CountedString(std::string_view s) { Assign(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
    template <size_t M>
    CountedString(const CountedString<M>& o) { Assign(o.ch, o.len); }
    // One character.
    static CountedString Char(uint8_t c) { CountedString s; s.ch[0] = c; s.len = 1; return s; }

    template <size_t M>
    CountedString& operator=(const CountedString<M>& o) { Assign(o.ch, o.len); return *this; }
    CountedString& operator=(const char* s) { Assign(reinterpret_cast<const uint8_t*>(s), std::strlen(s)); return *this; }

    void Assign(const uint8_t* s, size_t n) {
        if (n > N) n = N;
        std::memmove(ch, s, n);
        len = static_cast<uint8_t>(n);
    }

    size_t size() const { return len; }
    bool empty() const { return len == 0; }
    const uint8_t* data() const { return ch; }
    const uint8_t* begin() const { return ch; }
    const uint8_t* end() const { return ch + len; }
    uint8_t* begin() { return ch; }
    uint8_t* end() { return ch + len; }

    // 0-based access; reading past the length gives 0 (never out of bounds).
    uint8_t operator[](size_t i) const { return i < len ? ch[i] : 0; }
    uint8_t& at(size_t i) { return ch[i]; }

    // Appending stops silently at the capacity.
    CountedString& operator+=(uint8_t c) { if (len < N) ch[len++] = c; return *this; }
    template <size_t M>
    CountedString& operator+=(const CountedString<M>& o) { Append(o.ch, o.len); return *this; }
    CountedString& operator+=(const char* s) { Append(reinterpret_cast<const uint8_t*>(s), std::strlen(s)); return *this; }
    void Append(const uint8_t* s, size_t n) {
        size_t room = N - len;
        if (n > room) n = room;
        std::memmove(ch + len, s, n);
        len = static_cast<uint8_t>(len + n);
    }

    void Clear() { len = 0; }
    void Truncate(size_t n) { if (n < len) len = static_cast<uint8_t>(n); }
    // Removes `count` characters at 0-based position `pos`.
    void Erase(size_t pos, size_t count = 1) {
        if (pos >= len) return;
        if (count > len - pos) count = len - pos;
        std::memmove(ch + pos, ch + pos + count, len - pos - count);
        len = static_cast<uint8_t>(len - count);
    }
    // Inserts at 0-based position `pos`; what does not fit falls off the end.
    void Insert(size_t pos, const uint8_t* s, size_t n) {
        if (pos > len) pos = len;
        if (pos >= N) return;
        if (n > N - pos) n = N - pos;
        size_t tail = len - pos;
        if (tail > N - pos - n) tail = N - pos - n;
        std::memmove(ch + pos + n, ch + pos, tail);
        std::memmove(ch + pos, s, n);
        len = static_cast<uint8_t>(pos + n + tail);
    }
    // 0-based position of the first occurrence of c, or -1.
    int Find(uint8_t c) const {
        for (size_t i = 0; i < len; ++i) if (ch[i] == c) return static_cast<int>(i);
        return -1;
    }
    int Find(std::string_view s) const {
        if (s.empty()) return 0;
        for (size_t i = 0; i + s.size() <= len; ++i)
            if (std::memcmp(ch + i, s.data(), s.size()) == 0) return static_cast<int>(i);
        return -1;
    }
    bool Contains(uint8_t c) const { return Find(c) >= 0; }
    CountedString<255> Sub(size_t pos, size_t count = 255) const {
        CountedString<255> r;
        if (pos < len) r.Assign(ch + pos, count < len - pos ? count : len - pos);
        return r;
    }

    std::string_view view() const { return {reinterpret_cast<const char*>(ch), len}; }
    std::string str() const { return std::string(view()); }
};

using Str = CountedString<255>;

template <size_t A, size_t B>
bool operator==(const CountedString<A>& a, const CountedString<B>& b) {
    return a.len == b.len && std::memcmp(a.ch, b.ch, a.len) == 0;
}
template <size_t A>
bool operator==(const CountedString<A>& a, const char* b) { return a.view() == std::string_view(b); }
// Pascal string comparison: byte by byte, a prefix sorts first.
template <size_t A, size_t B>
int Compare(const CountedString<A>& a, const CountedString<B>& b) {
    size_t n = a.len < b.len ? a.len : b.len;
    int c = std::memcmp(a.ch, b.ch, n);
    if (c != 0) return c;
    return static_cast<int>(a.len) - static_cast<int>(b.len);
}

template <size_t A, size_t B>
Str operator+(const CountedString<A>& a, const CountedString<B>& b) { Str r(a); r += b; return r; }
template <size_t A>
Str operator+(const CountedString<A>& a, const char* b) { Str r(a); r += b; return r; }
template <size_t A>
Str operator+(const char* a, const CountedString<A>& b) { Str r(a); r += b; return r; }
template <size_t A>
Str operator+(const CountedString<A>& a, uint8_t c) { Str r(a); r += c; return r; }
