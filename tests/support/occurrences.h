// Counting a text in a log or in what the caller got, for tests that check
// that something was said exactly once (or not at all).
#pragma once

#include <cstddef>
#include <string>

// How often `what` stands in `text`, overlapping ones counted.
inline size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
