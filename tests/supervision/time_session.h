// A whole door session run inside the test program: a RemoteAccess node made
// with the board-file writers in a temporary directory, the caller on a
// socket pair, the clock on the virtual seam, and the program frame with the
// real exit handler, so that minutes of door time pass in milliseconds and
// the files the board gets back can be read afterwards.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "boards/images.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/hostport.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/session.h"
#include "session/startup.h"
#include "tests/support/local_time.h"
#include "tests/support/process.h"
#include "tests/support/socket_peer.h"
#include "tools/lib/boardfiles.h"

// Whole BIOS ticks as microseconds, rounded up so that the count is reached.
inline int64_t TicksAsMicros(int64_t ticks) { return (ticks * 65536 * 1000000 + 1193181) / 1193182; }

struct SessionNode {
    TempDir dir;
    ExitInfoValues caller;
    ConfigRaValues config;
    ModemRaValues modem;
    // Set on the EXITINFO.BBS image after it is built from `caller`.
    std::function<void(ExitInfoRecord&)> adjustExitInfo;

    SessionNode() {
        caller.baud = 38400;
        caller.timeOfCreation = "77:77";  // the write-back puts a real time here
        config.systemPath = dir.path + "/";
        config.logFileName = dir.path + "/RA.LOG";
    }

    void Write() {
        ExitInfoRecord info = BuildExitInfo(caller);
        if (adjustExitInfo) adjustExitInfo(info);
        WriteBoardFile(dir.File("EXITINFO.BBS"), ImageBytes(info));
        WriteBoardFile(dir.File("CONFIG.RA"), ImageBytes(BuildConfigRa(config)));
        WriteBoardFile(dir.File("MODEM.RA"), ImageBytes(BuildModemRa(modem)));
        DorInfoValues dor;
        dor.comPort = caller.baud == 0 ? 0 : 1;
        dor.baud = caller.baud;
        WriteBoardFile(dir.File("DORINFO1.DEF"), BuildDorInfo(dor));
    }

    ExitInfoRecord ExitInfoAfter() const {
        ExitInfoRecord r{};
        std::string bytes = ReadFileBytes(dir.File("EXITINFO.BBS"));
        for (size_t i = 0; i < bytes.size() && i < sizeof r.raw; ++i) r.raw[i] = static_cast<uint8_t>(bytes[i]);
        return r;
    }
    std::string Log() const { return ReadFileBytes(dir.File("RA.LOG")); }
};

namespace time_session_detail {
inline std::function<void()>& Steps() {
    static std::function<void()> steps;
    return steps;
}
inline void Body() {
    InitialiseModules();
    OpenDoorSession();
    Steps()();
    EndProgram(0);
}
}  // namespace time_session_detail

// Runs a door session on `node` with the caller on `line` (which stays open
// for the test to read), the virtual clock starting at `startMicros` (the
// real clock when it is negative), and `steps` as the door program. Returns
// the exit code.
inline int RunSessionOn(SessionNode& node, SocketPair& line, int64_t startMicros, std::function<void()> steps) {
    node.Write();
    char saved[4096] = "";
    if (!getcwd(saved, sizeof saved)) saved[0] = 0;
    ScopedEnv com("TOLK_COM1", ("fd:" + std::to_string(line.door)).c_str());
    ScopedEnv ra("RA", nullptr), proboard("PROBOARD", nullptr), task("TASK", nullptr);
    // No console, and no attach point: the program here is the test's, whose
    // directory every test process shares.
    ScopedEnv console("TOLK_CONSOLE", "none");
    ResetToolkit();
    if (startMicros >= 0) UseVirtualClock(startMicros);
    SetProgramArgument((node.dir.path + "/door").c_str());
    int code = -1;
    if (chdir(node.dir.path.c_str()) == 0) {
        time_session_detail::Steps() = std::move(steps);
        code = RunProgram(time_session_detail::Body, DoorExitHandler);
        time_session_detail::Steps() = nullptr;
    }
    UseRealClock();
    HostPortReset();
    if (saved[0] && chdir(saved) != 0) code = -2;
    return code;
}
