// makedemo DIR: makes the demo door directory: DIR/node holds the board files
// of a single-line RemoteAccess node with a caller at the local keyboard.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "boards/images.h"

namespace {

bool WriteBytes(const std::string& path, const void* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemo DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string node = dir + "/node";
    mkdir(dir.c_str(), 0755);
    mkdir(node.c_str(), 0755);

    static ConfigRaRecord config{};
    config.versionId() = 0x0200;
    config.systemPath() = (node + "/").c_str();
    config.logFileName() = (node + "/RA.LOG").c_str();
    config.statusForeground() = 0;
    config.statusBackground() = 7;
    config.windowForeground() = 7;
    config.sysopName() = "Demo Sysop";

    static ModemRaRecord modem{};
    modem.errorFreeText() = "ARQ";

    ExitInfoRecord exitInfo{};
    exitInfo.baud() = 0;
    exitInfo.userName() = "Demo Caller";
    exitInfo.userLocation() = "Somewhere";
    exitInfo.security() = 100;
    exitInfo.timeLeft() = 60;
    exitInfo.screenLength() = 24;
    exitInfo.attributes() = kAttrAnsi | kAttrClearScreen;
    exitInfo.statusLinePage() = 1;
    exitInfo.languageNumber() = 1;
    exitInfo.dateFormat() = 1;

    bool ok = WriteBytes(node + "/CONFIG.RA", config.raw, sizeof config.raw) &&
              WriteBytes(node + "/MODEM.RA", modem.raw, sizeof modem.raw) &&
              WriteBytes(node + "/EXITINFO.BBS", exitInfo.raw, sizeof exitInfo.raw);
    std::string dorinfo = "DEMO BBS\r\nDemo\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nDEMO\r\nCALLER\r\nSomewhere\r\n1\r\n100\r\n60\r\n";
    ok = ok && WriteBytes(node + "/DORINFO1.DEF", dorinfo.data(), dorinfo.size());
    if (!ok) {
        std::fprintf(stderr, "makedemo: cannot write the demo node in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
