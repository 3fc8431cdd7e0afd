// Saving and restoring screen regions.
#include "supervision/screen_region.h"

#include <cstdlib>

void SaveScreenRegion(uint8_t*& block, uint8_t, uint8_t, uint8_t, uint8_t) { block = nullptr; }

void RestoreScreenRegion(uint8_t*& block) {
    std::free(block);
    block = nullptr;
}
