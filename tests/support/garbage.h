// Bytes of no format at all for the files a test spoils: `n` of them from a
// seeded series, so that a failing case can be played again.
#pragma once

#include <cstddef>
#include <random>
#include <string>

inline std::string Garbage(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}
