/*
 * Unpacks a PNG into rows of red, green and blue bytes. One loop walks the chunks, taking the size
 * and channel count from the header and joining the compressed pieces; zlib then inflates them in
 * one go, and a second loop undoes the row filters before any alpha is dropped. On failure the
 * caller gets false and a reason, and the picture's size may already be set although its pixels
 * are not.
 */
#include "tests/support/png_image.h"

#include <zlib.h>

#include <cstdlib>

namespace {

// Each byte passes through uint8_t because a plain char may be signed, and 80h and up would then
// spill ones into the higher bits. Four bytes must be there from `at`.
uint32_t BigEndian32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

// Picks the neighbour nearest to a + b - c, ties going to a, then b. With a = 10, b = 20, c = 12,
// p is 18, the distances are 8, 2 and 6, and b wins.
int Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

bool DecodePng(const std::string& bytes, PngImage& image, std::string& why) {
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        why = "not a PNG file";
        return false;
    }
    int channels = 0;
    std::string compressed;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        uint32_t length = BigEndian32(bytes, at);
        std::string type = bytes.substr(at + 4, 4);
        // The loop's condition keeps at least 12 bytes after `at` (length, type and checksum), so
        // this subtraction cannot wrap.
        if (length > bytes.size() - at - 12) {
            why = "chunk past the file's end";
            return false;
        }
        std::string data = bytes.substr(at + 8, length);
        at += 12 + length;
        if (type == "IHDR" && length >= 13) {
            image.width = static_cast<int>(BigEndian32(data, 0));
            image.height = static_cast<int>(BigEndian32(data, 4));
            int depth = static_cast<uint8_t>(data[8]), colourType = static_cast<uint8_t>(data[9]);
            int interlace = static_cast<uint8_t>(data[12]);
            channels = colourType == 2 ? 3 : colourType == 6 ? 4 : 0;
            if (depth != 8 || channels == 0 || interlace != 0 || image.width <= 0 || image.height <= 0 ||
                image.width > 10000 || image.height > 10000) {
                why = "not 8-bit RGB or RGBA without interlace";
                return false;
            }
        } else if (type == "IDAT") {
            compressed += data;
        } else if (type == "IEND") {
            break;
        }
    }
    if (channels == 0) {
        why = "no header";
        return false;
    }
    size_t stride = static_cast<size_t>(image.width) * channels;
    // Each row has one filter byte in front: 2 x 3 pixels of RGB take (6 + 1) * 3 = 21 bytes.
    std::vector<uint8_t> raw((stride + 1) * image.height);
    uLongf rawSize = raw.size();
    const Bytef* source = reinterpret_cast<const Bytef*>(compressed.data());
    if (uncompress(raw.data(), &rawSize, source, compressed.size()) != Z_OK || rawSize != raw.size()) {
        why = "the pixel data does not inflate to the picture's size";
        return false;
    }
    // Each row is filtered against the row above it (already unfiltered).
    std::vector<uint8_t> pixels(stride * image.height);
    for (int y = 0; y < image.height; ++y) {
        int filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* out = &pixels[y * stride];
        const uint8_t* up = y > 0 ? out - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // The left neighbour is a whole pixel back, not one byte; neighbours outside the
            // picture count as 0.
            int a = i >= static_cast<size_t>(channels) ? out[i - channels] : 0;
            int b = up ? up[i] : 0;
            int c = up && i >= static_cast<size_t>(channels) ? up[i - channels] : 0;
            int predictor = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2
                          : filter == 4 ? Paeth(a, b, c) : -1;
            if (predictor < 0) {
                why = "unknown row filter";
                return false;
            }
            // The sum is kept modulo 256: 200 + 100 gives 44.
            out[i] = static_cast<uint8_t>(in[i] + predictor);
        }
    }
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (size_t p = 0; p < static_cast<size_t>(image.width) * image.height; ++p)
        for (int k = 0; k < 3; ++k) image.rgb[p * 3 + k] = pixels[p * channels + k];
    return true;
}
