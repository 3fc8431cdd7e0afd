// Writers for RemoteAccess's board files, built from field values: CONFIG.RA,
// MODEM.RA, EXITINFO.BBS, USERON.BBS, LIMITS.RA, DORINFO1.DEF and
// PageStat.RA. The record files are made from the images of boards/images.h,
// so every offset comes from the one table the door reads with. Used by the
// makeboard tool and by tests that need a board around the door.
//
// Strings are CP437 bytes and are cut to their field's capacity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boards/images.h"

// --- CONFIG.RA
struct ConfigRaValues {
    uint16_t versionId = 0x0200;
    std::string systemPath;          // empty: the current directory
    std::string textPath;
    std::string messageBasePath;
    std::string semaphorePath;
    std::string sysopName = "Sysop";
    std::string logFileName;
    uint8_t logStyle = 0;            // 0: RemoteAccess style with date and node tag
    bool multiLine = false;
    bool textFileCommands = false;
    bool swapForShell = false;
    uint8_t statusForeground = 0, statusBackground = 7;
    uint8_t windowForeground = 7, windowBackground = 0;
    // Paging hours, Sunday first, HH:MM.
    std::string pageStart[7] = {"00:00", "00:00", "00:00", "00:00", "00:00", "00:00", "00:00"};
    std::string pageEnd[7] = {"23:59", "23:59", "23:59", "23:59", "23:59", "23:59", "23:59"};
    std::string functionKeys[10];    // Alt-F1 .. Alt-F10
    std::string externalChat;
};
ConfigRaRecord BuildConfigRa(const ConfigRaValues& values);

// --- MODEM.RA
struct ModemRaValues {
    bool sendBreak = false;
    std::string errorFreeText;
};
ModemRaRecord BuildModemRa(const ModemRaValues& values);

// --- EXITINFO.BBS
struct ExitInfoValues {
    std::string userName = "Test Caller";
    std::string userHandle;
    std::string userLocation;
    uint16_t baud = 0;               // 0: the caller sits at the local keyboard
    bool ansi = true;
    bool avatar = false;
    bool rip = false;
    bool clearScreen = true;
    bool pagePause = true;
    uint16_t security = 100;
    uint16_t timeLeft = 60;
    int16_t minutesUsedToday = 0;
    uint16_t downloadLimit = 0;
    uint16_t screenLength = 24;
    uint8_t languageNumber = 1;
    uint8_t dateFormat = 1;
    uint8_t statusLinePage = 1;
    int32_t timesCalled = 1;
    int32_t systemCalls = 1;
    std::string lastCaller;
    std::string timeOfCreation = "00:00";
    std::string firstCallDate = "01-01-94";
    std::string lastCallDate = "01-01-94";
    std::string lastCallTime = "00:00";
    uint8_t flags[4] = {0, 0, 0, 0};
    bool emsiSession = false;
    std::string emsiCapabilities;    // e.g. "CHT,ZAP"
};
ExitInfoRecord BuildExitInfo(const ExitInfoValues& values);

// --- USERON.BBS (one record per line in use)
struct UserOnValues {
    std::string name;
    std::string handle;
    uint8_t line = 1;
    std::string city;
    uint8_t status = 0;
};
UserOnRecord BuildUserOn(const UserOnValues& values);
std::string BuildUserOnFile(const std::vector<UserOnValues>& records);

// --- LIMITS.RA (80-byte records, in the order given)
struct LimitsValues {
    uint16_t security = 0;
    uint16_t dailyMinutes = 60;
    // Download limits in kilobytes at 300, 1200, 2400, 4800, 7200, 9600,
    // 12000, 14400, 16800, 19200 and 38400 (also every other speed) bps, then
    // for a local caller.
    uint16_t downloadLimits[12] = {};
};
constexpr size_t kLimitsRecordBytes = 80;
std::string BuildLimitsFile(const std::vector<LimitsValues>& records);

// --- DORINFO1.DEF (text, CR LF lines)
struct DorInfoValues {
    std::string systemName = "TOLK Test BBS";
    std::string sysopFirst = "Sysop", sysopLast = "";
    int comPort = 0;                 // "COM<n>"; 0 for a local caller
    uint32_t baud = 0;
    std::string userFirst = "Test", userLast = "Caller";
    std::string location = "Local";
    int graphics = 1;                // 0 plain, 1 ANSI, 2 AVATAR
    int security = 100;
    int timeLeft = 60;
};
std::string BuildDorInfo(const DorInfoValues& values);

// --- DOOR32.SYS and DOOR.SYS (text, CR LF lines): the drop files of the
// boards of today. DOOR.SYS has its 52 lines; the password line is empty.
struct DropFileValues {
    int commType = 0;                // DOOR32.SYS: 0 local, 1 serial, 2 telnet
    int port = 0;                    // the COM port (0 local); DOOR32.SYS: the port or the socket handle
    uint32_t baud = 0;
    int node = 1;
    std::string boardName = "TOLK Test BBS";
    std::string userName = "Test Caller";
    std::string alias;
    std::string location = "Local";
    std::string homePhone, dataPhone;
    int security = 100;
    int timeLeft = 60;
    int timesOn = 1;
    std::string lastCallDate = "01-01-94";
    std::string birthDate = "01-01-70";
    int emulation = 1;               // DOOR32.SYS: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP; DOOR.SYS: 0 "NG", else "GR"
    int screenLength = 24;
    int userRecord = 1;              // 1-based
    std::string sysopName = "Sysop";
};
std::string BuildDoor32Sys(const DropFileValues& values);
std::string BuildDoorSys(const DropFileValues& values);

// --- PageStat.RA (text: the mode on one line)
std::string BuildPageStat(int mode);

// Helpers: the bytes of an image, and writing a whole file (true on success).
template <typename Image>
std::string ImageBytes(const Image& image) {
    return std::string(reinterpret_cast<const char*>(image.raw), sizeof image.raw);
}
bool WriteBoardFile(const std::string& path, const std::string& bytes);
