// The local screen with the status line off (page 10) and drawn black on
// grey once a page is chosen, the toolkit fresh around each test; and
// reading the screen's cells. Shared by the status-window and screen-region
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/screen.h"
#include "session/session.h"

inline uint8_t CharAt(int column, int row) { return screenBuffer[((row - 1) * 80 + column - 1) * 2]; }
inline uint8_t AttrAt(int column, int row) { return screenBuffer[((row - 1) * 80 + column - 1) * 2 + 1]; }

class StatusScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolkit();
        door.boardConfig.statusForeground() = 0;
        door.boardConfig.statusBackground() = 7;
        door.exitInfo.statusLinePage() = 10;
    }
    void TearDown() override { ResetToolkit(); }
};
