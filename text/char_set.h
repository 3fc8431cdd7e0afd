// A set of byte values (Pascal's "set of char"): which characters may be
// typed, which keys end an edit.
#pragma once

#include <bitset>
#include <cstdint>

struct CharSet {
    std::bitset<256> bits;
    void Add(uint8_t c) { bits.set(c); }
    void Remove(uint8_t c) { bits.reset(c); }
    bool Has(uint8_t c) const { return bits.test(c); }
};
