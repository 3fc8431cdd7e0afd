// In-process fixture for the ProBoard driver tests: the board-file fixture
// (fresh session record, a temporary node directory that is also the current
// directory, no board variables in the environment, a cleared local screen)
// plus a fresh driver state, a ProBoard system directory "pb" inside the node
// directory and the virtual clock.
#pragma once

#include <string>

#include "boards/proboard.h"
#include "platform/clock.h"
#include "tests/boards/ra_fixture.h"
#include "tests/support/local_time.h"
#include "tools/lib/proboard_files.h"

// What running a piece of the driver came to; exitCode is -1 unless the
// program was ended.
struct PbOutcome {
    bool ended = false;
    int exitCode = -1;
    int errorNumber = 0;
};

template <typename F>
PbOutcome RunPb(F f) {
    Outcome o = RunDoorCode(f);
    return PbOutcome{o.ended, o.ended ? o.exitCode : -1, o.errorNumber};
}

class ProBoardTest : public BoardFilesTest {
protected:
    std::string node;     // node directory with "/"
    std::string system;   // ProBoard system directory with "/"

    void SetUp() override {
        BoardFilesTest::SetUp();
        if (HasFatalFailure()) return;
        node = tmp.path + "/";
        system = Dir("pb");
        door.exitInfoPath = (node + "EXITINFO.BBS").c_str();
        UseVirtualClock(LocalMicros(1994, 3, 7, 10, 40, 0));   // a Monday
    }

    void TearDown() override {
        UseRealClock();
        BoardFilesTest::TearDown();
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
    // The local screen's text, all its rows.
    std::string Screen() { return ScreenText(); }
};
