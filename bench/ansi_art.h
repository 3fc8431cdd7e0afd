// What the output benchmarks show and compare with: about a megabyte of ANSI
// art as a drawing program saves it, and libvterm parsing the same bytes
// onto its screen (the speed a caller's terminal takes them at).
#pragma once

#include <cstdint>
#include <string>

#include <vterm.h>

#include "bench/bench_clock.h"

// ANSI art as a drawing program saves it: colours, absolute and relative
// moves, runs of block characters, line ends and clears.
inline std::string MakeArt(size_t length) {
    uint32_t seed = 20261222;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    static const char blocks[] = "\xb0\xb1\xb2\xdb\xdc\xdf\xfe\xc4\xcd" "ab# .";
    std::string art = "\x1b[0m\x1b[2J\x1b[H";
    art.reserve(length + 200);
    int x = 1, y = 1;
    while (art.size() < length) {
        switch (next(10)) {
        case 0: art += "\x1b[" + std::to_string(30 + next(8)) + "m"; break;
        case 1: art += "\x1b[" + std::to_string(40 + next(8)) + ";" + std::to_string(30 + next(8)) + "m"; break;
        case 2: art += next(2) ? "\x1b[1m" : "\x1b[0;1;3" + std::to_string(next(8)) + "m"; break;
        case 3:
            x = 1 + static_cast<int>(next(79));
            y = 1 + static_cast<int>(next(25));
            art += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
            break;
        case 4:
            if (x < 70) {
                art += "\x1b[" + std::to_string(1 + next(9)) + "C";
                x += 10;
            }
            break;
        case 5:
            art += "\x1b[K";
            break;
        default: {
            int n = static_cast<int>(next(static_cast<uint32_t>(80 - x)));
            for (int i = 0; i < n; ++i) art += blocks[next(sizeof blocks - 1)];
            x += n;
            if (next(3) == 0 && y < 25) {
                art += "\r\n";
                x = 1;
                ++y;
            }
            break;
        }
        }
    }
    return art;
}

// libvterm with its screen layer, fed the same bytes in the same sizes. The
// code page 437 bytes are turned into UTF-8 beforehand (outside the timing),
// as a CP437 terminal would show them.
inline double RunVterm(const std::string& art) {
    std::string utf8;
    utf8.reserve(art.size() * 2);
    for (unsigned char b : art) {
        if (b < 0x80) {
            utf8 += static_cast<char>(b);
        } else {
            uint32_t u = 0x100 + b;
            utf8 += static_cast<char>(0xC0 | (u >> 6));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    double start = WallSeconds();
    for (size_t i = 0; i < utf8.size(); i += 255) {
        size_t n = utf8.size() - i < 255 ? utf8.size() - i : 255;
        vterm_input_write(vt, utf8.data() + i, n);
    }
    double elapsed = WallSeconds() - start;
    vterm_free(vt);
    return elapsed;
}
