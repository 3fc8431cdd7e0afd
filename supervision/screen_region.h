// Saving and restoring a rectangle of the local screen around a pop-up (chat,
// DOS shell, a command run from a display file). The save block is the one
// heap allocation of the door; restoring frees it. Restoring the whole
// screen also brings the status line back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Block layout: header bytes, then the cells row by row.
constexpr size_t kRegionHeaderSize = 8;
enum : size_t {
    kRegionLeft = 0,        // left column, 1-based
    kRegionTop = 1,         // top row, 1-based
    kRegionCursorX = 2,     // CursorX at save time (inside the window)
    kRegionCursorY = 3,
    kRegionWidth = 4,
    kRegionHeight = 5,
    kRegionRemoteAttr = 6,  // remoteAttr at save time
    kRegionStatusPage = 7,  // statusLinePage at save time
};

// Allocates `block` and copies the region at column x, row y (1-based) into it.
void SaveScreenRegion(uint8_t*& block, uint8_t x, uint8_t y, uint8_t width, uint8_t height);
// Puts a saved region back and frees the block (`block` becomes null).
void RestoreScreenRegion(uint8_t*& block);

// A save block held around something that may end the program (a child
// program, a display): an end unwinds past the restore, and the block is
// freed all the same.
struct HeldRegion {
    uint8_t* block = nullptr;
    HeldRegion() = default;
    HeldRegion(const HeldRegion&) = delete;
    HeldRegion& operator=(const HeldRegion&) = delete;
    ~HeldRegion() { std::free(block); }
};
