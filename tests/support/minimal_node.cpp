/*
 * Builds the three board files as raw record images and writes them into the given directory. The
 * EXITINFO.BBS image is also returned, so a test can compare it with what the door leaves behind.
 */
#include "tests/support/minimal_node.h"

#include <fstream>

static void WriteImage(const std::string& path, const void* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

ExitInfoRecord WriteMinimalNode(const std::string& dir, const MinimalNode& node) {
    static ConfigRaRecord config;
    // The record is static and would otherwise carry fields over from an earlier call.
    config = ConfigRaRecord{};
    config.versionId() = 0x0200;
    config.logFileName() = (node.logFile.empty() ? dir + "/TOLK.LOG" : node.logFile).c_str();
    config.statusBackground() = 7;
    WriteImage(dir + "/CONFIG.RA", config.raw, sizeof config.raw);

    // Written with every field at its initial value.
    static ModemRaRecord modem;
    modem = ModemRaRecord{};
    WriteImage(dir + "/MODEM.RA", modem.raw, sizeof modem.raw);

    ExitInfoRecord exitInfo{};
    exitInfo.baud() = node.baud;
    exitInfo.userName() = node.name.c_str();
    exitInfo.timeLeft() = node.timeLeft;
    exitInfo.attributes() = kAttrAnsi;
    exitInfo.statusLinePage() = 1;
    // A byte the door never names, to see it come back unchanged.
    exitInfo.raw[730] = 0x5A;
    WriteImage(dir + "/EXITINFO.BBS", exitInfo.raw, sizeof exitInfo.raw);
    return exitInfo;
}
