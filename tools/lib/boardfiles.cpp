// RemoteAccess board files from field values (see boardfiles.h).
#include "tools/lib/boardfiles.h"

#include <cstdio>
#include <fstream>

namespace {

// Turns structs of field values into the bytes of board files. The record builders fill an image
// through its field accessors, passing strings through S, while the text builders give CrLfLines
// an ordered list in which a line is known only by its place. BuildLimitsFile instead lays out its
// records by hand with PutWord. No builder checks its values or touches the disk; a caller gets an
// image's bytes from ImageBytes and hands finished bytes to WriteBoardFile.
Str S(const std::string& s) { return Str(std::string_view(s)); }

// Stores the low byte first whatever the host's own byte order, so 0x1234 becomes 34 12. It
// overwrites in place, so offset + 1 must already lie inside the string.
void PutWord(std::string& bytes, size_t offset, uint16_t v) {
    bytes[offset] = static_cast<char>(v & 0xFF);
    bytes[offset + 1] = static_cast<char>(v >> 8);
}

// A text file of the lines, each ended by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    // An empty line still adds its CR LF, so an empty field keeps its place and the lines after it
    // do not move up.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace

ConfigRaRecord BuildConfigRa(const ConfigRaValues& v) {
    // The braces value-initialise the record; a field not assigned below keeps that initial state.
    ConfigRaRecord r{};
    r.versionId() = v.versionId;
    r.systemPath() = S(v.systemPath);
    r.textPath() = S(v.textPath);
    r.messageBasePath() = S(v.messageBasePath);
    r.semaphorePath() = S(v.semaphorePath);
    r.sysopName() = S(v.sysopName);
    r.logFileName() = S(v.logFileName);
    r.logStyle() = v.logStyle;
    r.multiLine() = v.multiLine;
    r.textFileCommands() = v.textFileCommands;
    r.swapForShell() = v.swapForShell;
    r.statusForeground() = v.statusForeground;
    r.statusBackground() = v.statusBackground;
    r.windowForeground() = v.windowForeground;
    r.windowBackground() = v.windowBackground;
    for (size_t day = 0; day < 7; ++day) {
        r.pageStart()[day] = S(v.pageStart[day]);
        r.pageEnd()[day] = S(v.pageEnd[day]);
    }
    for (size_t key = 0; key < 10; ++key) r.functionKeys()[key] = S(v.functionKeys[key]);
    r.externalChat() = S(v.externalChat);
    return r;
}

ModemRaRecord BuildModemRa(const ModemRaValues& v) {
    ModemRaRecord r{};
    r.sendBreak() = v.sendBreak;
    r.errorFreeText() = S(v.errorFreeText);
    return r;
}

ExitInfoRecord BuildExitInfo(const ExitInfoValues& v) {
    ExitInfoRecord r{};
    r.baud() = v.baud;
    r.systemCalls() = v.systemCalls;
    r.lastCaller() = S(v.lastCaller);
    r.userName() = S(v.userName);
    r.userHandle() = S(v.userHandle);
    r.userLocation() = S(v.userLocation);
    // Three booleans share this byte. Starting from zero leaves the bits that no flag sets clear.
    uint8_t attributes = 0;
    if (v.clearScreen) attributes |= kAttrClearScreen;
    if (v.pagePause) attributes |= kAttrPagePause;
    if (v.ansi) attributes |= kAttrAnsi;
    r.attributes() = attributes;
    r.attributes2() = v.avatar ? kAttr2Avatar : 0;
    for (size_t i = 0; i < 4; ++i) r.flags()[i] = v.flags[i];
    r.security() = v.security;
    r.timesCalled() = v.timesCalled;
    r.minutesUsedToday() = v.minutesUsedToday;
    r.screenLength() = v.screenLength;
    r.firstCallDate() = S(v.firstCallDate);
    r.lastCallDate() = S(v.lastCallDate);
    r.lastCallTime() = S(v.lastCallTime);
    r.languageNumber() = v.languageNumber;
    r.dateFormat() = v.dateFormat;
    // Taken as given, not worked out from minutesUsedToday or a limit; a test that needs the
    // figures to agree must set them all.
    r.timeLeft() = v.timeLeft;
    r.downloadLimit() = v.downloadLimit;
    r.timeOfCreation() = S(v.timeOfCreation);
    r.statusLinePage() = v.statusLinePage;
    r.ripMode() = v.rip;
    r.emsiSession() = v.emsiSession;
    r.emsiCapabilities() = S(v.emsiCapabilities);
    return r;
}

UserOnRecord BuildUserOn(const UserOnValues& v) {
    UserOnRecord r{};
    r.userOnName() = S(v.name);
    r.userOnHandle() = S(v.handle);
    r.userOnLine() = v.line;
    r.userOnCity() = S(v.city);
    r.userOnStatus() = v.status;
    return r;
}

std::string BuildUserOnFile(const std::vector<UserOnValues>& records) {
    std::string bytes;
    // Records follow each other with no header or separator, so record k (from 0) starts at k
    // times the image size. An empty list gives an empty file.
    for (const UserOnValues& v : records) bytes += ImageBytes(BuildUserOn(v));
    return bytes;
}

std::string BuildLimitsFile(const std::vector<LimitsValues>& records) {
    std::string bytes;
    for (const LimitsValues& v : records) {
        // The fields fill only the first 28 of the 80 bytes; the other 52 stay zero and keep the
        // next record on its boundary.
        std::string rec(kLimitsRecordBytes, '\0');
        PutWord(rec, 0, v.security);
        PutWord(rec, 2, v.dailyMinutes);
        // Limit i sits at 4 + 2 * i: the first at offset 4, the twelfth at 26.
        for (size_t i = 0; i < 12; ++i) PutWord(rec, 4 + 2 * i, v.downloadLimits[i]);
        bytes += rec;
    }
    return bytes;
}

std::string BuildDorInfo(const DorInfoValues& v) {
    // A line break inside a value would add a line and shift the ones after it, so the values must
    // be single lines.
    return CrLfLines({
        v.systemName,
        v.sysopFirst,
        v.sysopLast,
        "COM" + std::to_string(v.comPort),
        std::to_string(v.baud) + " BAUD,N,8,1",
        "0",
        v.userFirst,
        v.userLast,
        v.location,
        std::to_string(v.graphics),
        std::to_string(v.security),
        std::to_string(v.timeLeft),
        "-1",
    });
}

// Port and emulation go out as bare numbers here, whereas BuildDoorSys rewrites the same fields:
// port 2 and emulation 3 give "2" and "3" here but "COM2:" and "GR" there.
std::string BuildDoor32Sys(const DropFileValues& v) {
    return CrLfLines({
        std::to_string(v.commType),
        std::to_string(v.port),
        std::to_string(v.baud),
        v.boardName,
        std::to_string(v.userRecord),
        v.userName,
        v.alias,
        std::to_string(v.security),
        std::to_string(v.timeLeft),
        std::to_string(v.emulation),
        std::to_string(v.node),
    });
}

std::string BuildDoorSys(const DropFileValues& v) {
    std::string seconds = std::to_string(v.timeLeft * 60);
    // The numbers at the right mark positions in the file; adding or dropping a string shifts the
    // lines behind it and makes those marks wrong.
    return CrLfLines({
        "COM" + std::to_string(v.port) + ":",   // 1
        std::to_string(v.baud),
        "8",
        std::to_string(v.node),
        std::to_string(v.baud),                 // 5 locked speed
        "Y", "N", "Y", "Y",
        v.userName,                             // 10
        v.location,
        v.homePhone,
        v.dataPhone,
        "",                                     // 14 password, never written
        std::to_string(v.security),             // 15
        std::to_string(v.timesOn),
        v.lastCallDate,
        seconds,
        std::to_string(v.timeLeft),
        v.emulation == 0 ? "NG" : "GR",         // 20
        std::to_string(v.screenLength),
        "N", "", "", "12/31/99",
        std::to_string(v.userRecord),           // 26
        "Z", "0", "0", "0", "9999",
        v.birthDate,                            // 32
        "C:\\BBS\\", "C:\\BBS\\GEN\\",
        v.sysopName,                            // 35
        v.alias,
        "00:00", "Y", "N", "Y", "7", "0",       // 37-42
        v.lastCallDate, "00:00", "00:00",       // 43-45
        "9999", "0", "0", "0", "", "0", "0",    // 46-52
    });
}

std::string BuildPageStat(int mode) { return std::to_string(mode) + "\r\n"; }

bool WriteBoardFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the host from translating the CR LF pairs and record bytes, and trunc
    // drops the contents of an existing file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered and records a failure in the stream state, so it must
    // come before the test below. A failed open also ends as false.
    out.close();
    return static_cast<bool>(out);
}
