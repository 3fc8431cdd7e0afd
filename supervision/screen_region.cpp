// Saving and restoring screen regions: the pop-ups of the chat, the DOS
// shell and the commands run from display files keep what was under them
// in one heap block and put it back afterwards.
#include "supervision/screen_region.h"

#include <cstdlib>
#include <cstring>

#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/session.h"
#include "supervision/status_line.h"

namespace {

constexpr size_t kRowBytes = kScreenColumns * 2;

// Offset of a cell (1-based column and row) in the screen buffer.
size_t CellOffset(int column, int row) { return static_cast<size_t>(row - 1) * kRowBytes + (column - 1) * 2; }

// Keeps a rectangle on the screen: the corner inside it, the size cut at
// its right and bottom edges.
void ClampRegion(uint8_t& x, uint8_t& y, uint8_t& width, uint8_t& height) {
    if (x < 1) x = 1;
    if (x > kScreenColumns) x = kScreenColumns;
    if (y < 1) y = 1;
    if (y > kScreenRows) y = kScreenRows;
    if (width > kScreenColumns + 1 - x) width = static_cast<uint8_t>(kScreenColumns + 1 - x);
    if (height > kScreenRows + 1 - y) height = static_cast<uint8_t>(kScreenRows + 1 - y);
}

}  // namespace

// Allocates `block` (kRegionHeaderSize + width x height x 2 bytes) and
// fills it: the header (corner, cursor inside the current window, size,
// remoteAttr, status page), then the character and attribute bytes of the
// region with its top left at column x, row y (1-based), row by row. A
// region reaching past the screen is cut to it, so the block never
// describes cells that do not exist. Running out of memory is the
// heap-overflow run-time error.
void SaveScreenRegion(uint8_t*& block, uint8_t x, uint8_t y, uint8_t width, uint8_t height) {
    ClampRegion(x, y, width, height);
    const size_t bytes = kRegionHeaderSize + static_cast<size_t>(width) * height * 2;
    block = static_cast<uint8_t*>(std::malloc(bytes));
    if (!block) RunError(kErrHeapOverflow);
    block[kRegionLeft] = x;
    block[kRegionTop] = y;
    block[kRegionCursorX] = static_cast<uint8_t>(CursorX());
    block[kRegionCursorY] = static_cast<uint8_t>(CursorY());
    block[kRegionWidth] = width;
    block[kRegionHeight] = height;
    block[kRegionRemoteAttr] = door.remoteAttr;
    block[kRegionStatusPage] = door.exitInfo.statusLinePage();
    uint8_t* cells = block + kRegionHeaderSize;
    for (int row = 0; row < height; ++row) {
        std::memcpy(cells, screenBuffer + CellOffset(x, y + row), static_cast<size_t>(width) * 2);
        cells += static_cast<size_t>(width) * 2;
    }
}

// Puts the saved cells back, moves the local cursor (the caller's stays
// where it is) and sets both attributes to the caller's attribute at save
// time; after the whole screen, the status page shown then is drawn again.
// The block is freed and `block` set to null; a null block does nothing.
void RestoreScreenRegion(uint8_t*& block) {
    if (!block) return;
    uint8_t x = block[kRegionLeft], y = block[kRegionTop];
    uint8_t width = block[kRegionWidth], height = block[kRegionHeight];
    ClampRegion(x, y, width, height);

    ScreenGotoXY(block[kRegionCursorX], block[kRegionCursorY]);
    localAttr = block[kRegionRemoteAttr];
    door.remoteAttr = block[kRegionRemoteAttr];
    const uint8_t* cells = block + kRegionHeaderSize;
    for (int row = 0; row < height; ++row) {
        std::memcpy(screenBuffer + CellOffset(x, y + row), cells, static_cast<size_t>(width) * 2);
        cells += static_cast<size_t>(width) * 2;
    }
    screenDirty = true;
    if (width + height == kScreenColumns + kScreenRows) {
        // A page number beyond what a redraw request can carry draws
        // nothing, as that page number itself would.
        const unsigned page = block[kRegionStatusPage] + unsigned{kStatusPageRedraw};
        ShowStatusPage(static_cast<uint8_t>(page > 255 ? 255 : page));
    }
    std::free(block);
    block = nullptr;
}
