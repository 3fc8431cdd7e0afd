// SAUCE records as drawing programs append them to ANSI artwork: the DOS
// end-of-text mark, then optionally a comment block ("COMNT" and 64-byte
// lines), then the 128-byte record ("SAUCE00", title, author, group, date,
// file size, data and file type, type information, comment count, flags,
// font name). The published layout, with the fields a test cares about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A field of `width` bytes: the text, padded with blanks.
inline std::string SauceField(const std::string& text, size_t width) {
    std::string s = text.substr(0, width);
    s.resize(width, ' ');
    return s;
}

inline std::string SauceLittleEndian(uint32_t value, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
    return s;
}

// What follows the art: Ctrl-Z, the comment lines (if any) and the record.
// The file size and the type information are binary, so they hold control
// bytes (here Ctrl-A, which a display would take as "wait for Enter").
inline std::string SauceTail(size_t artSize, const std::vector<std::string>& comments = {}) {
    std::string tail = "\x1a";
    if (!comments.empty()) {
        tail += "COMNT";
        for (const std::string& c : comments) tail += SauceField(c, 64);
    }
    std::string record = "SAUCE00";
    record += SauceField("Wall Picture `a14: test", 35);
    record += SauceField("Some Artist", 20);
    record += SauceField("Some Group", 20);
    record += "20260504";
    record += SauceLittleEndian(static_cast<uint32_t>(artSize) | 0x0101, 4);
    record += '\x01';                      // data type: character
    record += '\x01';                      // file type: ANSi
    record += SauceLittleEndian(80, 2);    // width
    record += SauceLittleEndian(25, 2);    // lines
    record += SauceLittleEndian(0x0101, 2);
    record += SauceLittleEndian(0, 2);
    record += static_cast<char>(comments.size());
    record += '\x01';                      // flags: non-blink mode
    record += SauceField("IBM VGA", 22);
    return tail + record;
}
