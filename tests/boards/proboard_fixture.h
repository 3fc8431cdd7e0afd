// In-process fixture for the ProBoard driver tests: a fresh session record
// and driver state, a temporary node directory that is also the current
// directory with a ProBoard system directory "pb" inside it, no board
// variables in the environment, a cleared local screen (messages before the
// session opens land there) and the virtual clock.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "boards/proboard.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/session.h"
#include "tests/support/process.h"
#include "tests/support/screen_text.h"
#include "tools/lib/proboard_files.h"

// Local time as the clock counts it: microseconds since 1970-01-01 00:00.
inline int64_t LocalMicros(int year, int month, int day, int hour, int minute, int second) {
    int y = month <= 2 ? year - 1 : year;
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60000000LL + second * 1000000LL;
}

struct PbOutcome {
    bool ended = false;
    int exitCode = -1;
    int errorNumber = 0;
};

template <typename F>
PbOutcome RunPb(F f) {
    PbOutcome o;
    try {
        f();
    } catch (const ProgramEnd& e) {
        o.ended = true;
        o.exitCode = e.exitCode;
        o.errorNumber = e.errorNumber;
    }
    return o;
}

class ProBoardTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string savedCwd;
    std::string node;     // node directory with "/"
    std::string system;   // ProBoard system directory with "/"

    void SetUp() override {
        char buf[4096];
        savedCwd = getcwd(buf, sizeof buf) ? buf : "/";
        ASSERT_EQ(0, chdir(tmp.path.c_str()));
        for (const char* v : {"RA", "PROBOARD", "TASK"}) unsetenv(v);
        ResetDoorSession();
        ResetProBoardDriver();
        node = tmp.path + "/";
        system = tmp.File("pb") + "/";
        mkdir(tmp.File("pb").c_str(), 0755);
        door.returnDir = tmp.path.c_str();
        door.startDir = node.c_str();
        door.exitInfoPath = (node + "EXITINFO.BBS").c_str();
        fileMode = kDefaultFileMode;
        ScreenReset();
        ScreenClear();
        UseVirtualClock(LocalMicros(1994, 3, 7, 10, 40, 0));   // a Monday
    }

    void TearDown() override {
        EXPECT_EQ(fileMode, kDefaultFileMode) << "the open mode was not put back";
        UseRealClock();
        if (chdir(savedCwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << savedCwd;
        for (const char* v : {"RA", "PROBOARD", "TASK"}) unsetenv(v);
        ResetDoorSession();
        ResetProBoardDriver();
    }

    void Put(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(WriteProBoardFile(path, bytes)) << path;
    }
    // CONFIG.PRO and MODEM.PRO in the system directory, PROBOARD set.
    void MakeBoard(const ConfigProValues& config = {}) {
        Put(system + "CONFIG.PRO", BuildConfigPro(config));
        Put(system + "MODEM.PRO", BuildModemPro());
        setenv("PROBOARD", system.c_str(), 1);
    }
    std::string Screen() { return ScreenText(); }
};
