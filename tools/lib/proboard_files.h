// Writers for ProBoard's board files, built from field values: CONFIG.PRO,
// MODEM.PRO, ONLINE.PRO, EXITINFO.BBS in ProBoard 1.3x's 1493-byte layout
// and DORINFO?.DEF. (ProBoard 2.xx's EXITINFO.BBS is RemoteAccess's layout:
// build it with BuildExitInfo.) Used by the makeboard tool and by tests that
// need a ProBoard node around the door.
//
// Every builder returns the file's bytes; strings are CP437 bytes cut to
// their field's capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/boardfiles.h"

// --- CONFIG.PRO
struct ConfigProValues {
    std::string sysopName = "Sysop";   // up to 35 characters
    std::string textPath;              // up to 60
    std::string messageBasePath;       // up to 60
    bool directWrite = false;
    bool multiLine = false;
    // The single pair of paging times of the older layout: hour, minute,
    // second.
    uint8_t oldPageStart[3] = {0, 0, 0};
    uint8_t oldPageEnd[3] = {23, 59, 0};
    // Paging half-hours per weekday, Monday first: bit s of the 48 is
    // half-hour s (0 = 00:00-00:29). Every half-hour allowed by default.
    uint8_t pagingBitmaps[7][6] = {
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    size_t size = 2400;                // the real file is longer than the part read
};
std::string BuildConfigPro(const ConfigProValues& values);
// Sets a bitmap to allow exactly `count` half-hours from `first` on.
void SetPagingHalfHours(uint8_t bitmap[6], int first, int count);

// --- MODEM.PRO (nothing in it is read; its presence counts)
std::string BuildModemPro(size_t size = 986);

// --- ONLINE.PRO: record k (1-based) holds names[k - 1]; an empty name is a
// free line.
std::string BuildOnlinePro(const std::vector<std::string>& names);

// --- EXITINFO.BBS, 1493-byte layout
struct ProExitInfoValues {
    uint16_t baud = 0;
    int32_t systemCalls = 1;
    std::string lastCaller;
    std::string userName = "Test Caller";
    std::string userLocation;
    std::string dataPhone, voicePhone;       // up to 12 characters
    std::string lastCallTime = "00:00";
    std::string lastCallDate = "01-01-94";
    uint8_t attributes = 0x0E;               // clear screen, page pause, ANSI
    uint8_t attributes2 = 0;
    uint8_t flags[4] = {0, 0, 0, 0};
    uint16_t netmailCredit = 0;
    uint16_t messagesPosted = 0;
    uint16_t highestRead = 0;
    uint16_t security = 100;
    uint16_t timesCalled = 1;
    uint16_t uploads = 0, downloads = 0, uploadKb = 0, downloadKb = 0;
    int16_t kbToday = 0;                     // the signed count at 385
    int16_t minutesUsedToday = 0;
    uint16_t screenLength = 24;
    uint8_t userGroup = 0;
    uint8_t eventStatus = 0;
    std::string eventStartTime;
    uint8_t eventErrorLevel = 0;
    uint16_t timeLeft = 60;
    uint32_t at437 = 0;                      // the 32-bit value at 437
    uint16_t downloadLimit = 0;
    std::string timeOfCreation = "00:00";
    bool wantsChat = false;
    std::string userHandle;
    std::string userComment;
    std::string firstCallDate = "01-01-94";
    std::string birthDate;
    uint8_t at1098 = 0;
    uint8_t fileArea = 1;
    uint8_t languageNumber = 1;
    uint8_t dateFormat = 1;
    bool errorFreeConnect = false;
    bool sysopNext = false;
    bool emsiSession = false;
    // Every byte the values above leave alone; a test can fill them with a
    // pattern to see them carried through.
    uint8_t fill = 0;
};
constexpr size_t kProExitInfoBytes = 1493;
std::string BuildProExitInfo(const ProExitInfoValues& values);

// --- DORINFO?.DEF (text, CR LF lines)
// DORINFO?.DEF has the same lines under ProBoard as under RemoteAccess;
// a ProBoard node's caller defaults to a remote one on COM1.
struct ProDorInfoValues : DorInfoValues {
    ProDorInfoValues() {
        comPort = 1;
        baud = 2400;
    }
};
inline std::string BuildProDorInfo(const ProDorInfoValues& values) { return BuildDorInfo(values); }

// Writes a whole file; true on success.
inline bool WriteProBoardFile(const std::string& path, const std::string& bytes) { return WriteBoardFile(path, bytes); }
