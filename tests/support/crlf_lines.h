// Splitting the door's text files (lines ended by CR LF) for tests that
// check them line by line.
#pragma once

#include <string>
#include <vector>

// The lines of `text` without their CR LF; a last line without one counts
// too, an empty text has none.
inline std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(text.substr(start, pos - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}
