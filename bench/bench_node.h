// A RemoteAccess node for a benchmark that runs a whole door session in its
// own process: the board files for a remote caller on COM1 in a fresh
// temporary directory, made the current directory, the caller's line a
// socket pair (TOLK_COM1 names the door's end), the board variables unset,
// no console.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "tools/lib/boardfiles.h"

struct BenchNode {
    std::string dir;
    int callerFd = -1;  // the caller's end of the line
};

// False when the directory or the line cannot be made.
inline bool MakeBenchNode(const char* name, const ExitInfoValues& caller, BenchNode& node) {
    std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    node.dir = pattern;
    ConfigRaValues config;
    config.systemPath = node.dir + "/";
    config.logFileName = node.dir + "/RA.LOG";
    DorInfoValues dor;
    dor.comPort = 1;
    dor.baud = caller.baud;
    WriteBoardFile(node.dir + "/EXITINFO.BBS", ImageBytes(BuildExitInfo(caller)));
    WriteBoardFile(node.dir + "/CONFIG.RA", ImageBytes(BuildConfigRa(config)));
    WriteBoardFile(node.dir + "/MODEM.RA", ImageBytes(BuildModemRa({})));
    WriteBoardFile(node.dir + "/DORINFO1.DEF", BuildDorInfo(dor));

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
    node.callerFd = pair[1];
    setenv("TOLK_COM1", ("fd:" + std::to_string(pair[0])).c_str(), 1);
    unsetenv("RA");
    unsetenv("PROBOARD");
    unsetenv("TASK");
    // The session runs inside the benchmark's own program, which never gives
    // its console back: no attach point is left behind in its directory
    // (bench_door_process measures the door with one).
    setenv("TOLK_CONSOLE", "none", 1);
    if (chdir(node.dir.c_str()) != 0) return false;
    SetProgramArgument((node.dir + "/door").c_str());
    return true;
}

// Leaves the directory and removes it with everything in it.
inline bool RemoveBenchNode(BenchNode& node) {
    if (chdir("/") != 0) return false;
    std::filesystem::remove_all(node.dir);
    return true;
}
