// The wall's in-process fixture: the toolkit and the wall's state fresh (and
// put back afterwards), a temporary program directory (the wall's files and
// the activity log go there), a cleared local screen, and a clock that
// stands at 2026-03-05 14:07 local time and runs only when waited on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/screen.h"
#include "session/session.h"
#include "tests/support/process.h"
#include "wall/wall_session.h"

class WallTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        ResetWall();
        door.programDir = (dir.path + "/").c_str();
        door.boardConfig.logFileName() = dir.File("RA.LOG").c_str();
        wall.callerName = "Jane Caller";
        ScreenClear();
        UseVirtualClock(int64_t{1772719620} * 1000000);
    }
    // Nothing of the test stays for the next one, such as a program
    // directory that is removed with the test's own.
    void TearDown() override {
        ResetWall();
        UseRealClock();
    }
    std::string Wall() { return ReadFileBytes(dir.File("muralis.txt")); }
};
