// Writers for ProBoard's board files: CONFIG.PRO, MODEM.PRO, ONLINE.PRO,
// the 1493-byte EXITINFO.BBS and DORINFO?.DEF, each built from field values
// at the offsets the board uses.
#include "tools/lib/proboard_files.h"

#include <cstdio>
#include <cstring>

namespace {

// Lays out ProBoard's files by writing values at fixed offsets into a string already at its full
// size. The Put helpers overwrite in place and never grow the string, so a field must fit inside
// it; integers are stored low byte first. The builders only return bytes.
void Put16(std::string& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A counted string of capacity `capacity` (length byte, then characters).
void PutCounted(std::string& b, size_t at, const std::string& s, size_t capacity) {
    // Characters beyond n keep their earlier contents: an 11-character name at 241 fills 241 to
    // 252 and leaves the fill byte up to 276. The capacity must fit the length byte, so at most
    // 255.
    size_t n = s.size() < capacity ? s.size() : capacity;
    b[at] = static_cast<char>(n);
    for (size_t i = 0; i < n; ++i) b[at + 1 + i] = s[i];
}

// A NUL-terminated string of at most `capacity` characters.
void PutZero(std::string& b, size_t at, const std::string& s, size_t capacity) {
    // The terminator needs one byte beyond the capacity: a 35-character name at 81 ends with its
    // zero at 116, just before the field at 117.
    size_t n = s.size() < capacity ? s.size() : capacity;
    for (size_t i = 0; i < n; ++i) b[at + i] = s[i];
    b[at + n] = '\0';
}

}  // namespace

std::string BuildConfigPro(const ConfigProValues& v) {
    // The highest offset written below is 1664, so the minimum of 2000 keeps a small requested
    // size from putting writes past the end.
    std::string b(v.size < 2000 ? 2000 : v.size, '\0');
    PutZero(b, 81, v.sysopName, 35);
    PutZero(b, 117, v.textPath, 60);
    PutZero(b, 239, v.messageBasePath, 60);
    for (int i = 0; i < 3; ++i) {
        b[470 + i] = static_cast<char>(v.oldPageStart[i]);
        b[473 + i] = static_cast<char>(v.oldPageEnd[i]);
    }
    b[1281] = v.directWrite ? 1 : 0;
    b[1284] = v.multiLine ? 1 : 0;
    // The seven six-byte maps lie back to back, day k at 1623 + 6 * k, the last ending at 1664.
    for (int k = 0; k < 7; ++k)
        for (int i = 0; i < 6; ++i) b[1623 + 6 * k + i] = static_cast<char>(v.pagingBitmaps[k][i]);
    return b;
}

void SetPagingHalfHours(uint8_t bitmap[6], int first, int count) {
    std::memset(bitmap, 0, 6);
    // First 18 and count 4 set bits 18 to 21, making byte 2 0x3C: 09:00 to 10:59. Half-hours
    // outside 0 to 47 are dropped, not carried into another day.
    for (int s = first; s < first + count && s < 48; ++s)
        if (s >= 0) bitmap[s / 8] = static_cast<uint8_t>(bitmap[s / 8] | (1 << (s % 8)));
}

std::string BuildModemPro(size_t size) { return std::string(size, '\0'); }

std::string BuildOnlinePro(const std::vector<std::string>& names) {
    std::string b(names.size() * 64, '\0');
    // Cutting at 63 leaves room for the terminator in each 64-byte record.
    for (size_t k = 0; k < names.size(); ++k) PutZero(b, k * 64, names[k], 63);
    return b;
}

std::string BuildProExitInfo(const ProExitInfoValues& v) {
    // The fill has to come first, since the writes below replace it only where a field lies.
    std::string b(kProExitInfoBytes, static_cast<char>(v.fill));
    Put16(b, 0, v.baud);
    Put32(b, 2, static_cast<uint32_t>(v.systemCalls));
    PutCounted(b, 6, v.lastCaller, 35);
    PutCounted(b, 241, v.userName, 35);
    PutCounted(b, 277, v.userLocation, 25);
    PutCounted(b, 319, v.dataPhone, 12);
    PutCounted(b, 332, v.voicePhone, 12);
    PutCounted(b, 345, v.lastCallTime, 5);
    PutCounted(b, 351, v.lastCallDate, 8);
    b[360] = static_cast<char>(v.attributes);
    for (int i = 0; i < 4; ++i) b[361 + i] = static_cast<char>(v.flags[i]);
    Put16(b, 365, v.netmailCredit);
    Put16(b, 369, v.messagesPosted);
    Put16(b, 371, v.highestRead);
    Put16(b, 373, v.security);
    Put16(b, 375, v.timesCalled);
    Put16(b, 377, v.uploads);
    Put16(b, 379, v.downloads);
    Put16(b, 381, v.uploadKb);
    Put16(b, 383, v.downloadKb);
    // The cast keeps the two's complement bits, so -1 is stored as FF FF.
    Put16(b, 385, static_cast<uint16_t>(v.kbToday));
    Put16(b, 387, static_cast<uint16_t>(v.minutesUsedToday));
    Put16(b, 389, v.screenLength);
    b[392] = static_cast<char>(v.attributes2);
    b[393] = static_cast<char>(v.userGroup);
    b[399] = static_cast<char>(v.eventStatus);
    PutCounted(b, 400, v.eventStartTime, 5);
    b[406] = static_cast<char>(v.eventErrorLevel);
    Put16(b, 435, v.timeLeft);
    Put32(b, 437, v.at437);
    Put16(b, 451, v.downloadLimit);
    PutCounted(b, 453, v.timeOfCreation, 5);
    b[475] = v.wantsChat ? 1 : 0;
    // Written explicitly so that a nonzero fill does not reach these two bytes.
    Put16(b, 476, 0);
    PutCounted(b, 929, v.userHandle, 35);
    PutCounted(b, 965, v.userComment, 80);
    PutCounted(b, 1046, v.firstCallDate, 8);
    PutCounted(b, 1080, v.birthDate, 8);
    b[1098] = static_cast<char>(v.at1098);
    b[1100] = static_cast<char>(v.fileArea);
    b[1101] = static_cast<char>(v.languageNumber);
    b[1102] = static_cast<char>(v.dateFormat);
    b[1182] = v.errorFreeConnect ? 1 : 0;
    b[1183] = v.sysopNext ? 1 : 0;
    b[1184] = v.emsiSession ? 1 : 0;
    return b;
}

