// Reading a PNG picture in tests (a browser's screenshot, say): 8-bit RGB
// or RGBA, not interlaced, which is what such programs write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height pixels of red, green, blue

    // The pixel at (x, y), counted from the top left.
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Decodes the file's bytes; false (and why) for anything else.
bool DecodePng(const std::string& bytes, PngImage& image, std::string& why);
