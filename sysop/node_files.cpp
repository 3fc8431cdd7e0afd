// The toolkit's side of the files a multi-node board shares: this node's
// UserDoes file (what the caller is doing, for the board's who-is-on list),
// PageStat.RA and the paging hours, LIMITS.RA (the daily time and download
// limits by security level) and the board's activity log. Also the date and
// flag formatters that the control codes and the status line show caller
// data with. Nothing here keeps state: every call opens and closes its file.
#include "sysop/node_files.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "session/session.h"
#include "supervision/language.h"
#include "text/text.h"

namespace {

// "UserDoes.<node>" in the semaphore directory, or the system directory
// when the board names none.
Str UserDoesPath() {
    Str semaphore = door.boardConfig.semaphorePath().get();
    Str dir = semaphore.empty() ? Str(door.boardSystemDir) : AddBackslash(semaphore);
    return dir + "UserDoes." + LongToStr(door.nodeNumber);
}

constexpr uint32_t kLimitsRecordSize = 80;

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The offset of the download limit for a connect speed in a LIMITS.RA
// record; speeds not listed take the 38400 field.
size_t DownloadLimitOffset(uint16_t baud) {
    static const uint16_t kSpeeds[] = {300, 1200, 2400, 4800, 7200, 9600, 12000, 14400, 16800, 19200};
    if (baud == 0) return 26;
    for (size_t i = 0; i < sizeof kSpeeds / sizeof kSpeeds[0]; ++i)
        if (kSpeeds[i] == baud) return 4 + 2 * i;
    return 24;
}

}  // namespace

// On a multi-line board, (re)writes this node's UserDoes file with the text
// (cut to 70 characters) as its one line. Every error is ignored.
void WriteUserDoes(const Str& text) {
    if (!door.boardConfig.multiLine()) return;
    DosFile f;
    if (TextCreate(f, UserDoesPath()) != kDosOk) return;
    Str line = text;
    line.Truncate(70);
    TextWriteLine(f, line);
    FileClose(f);
}

// Erases this node's UserDoes file, multi-line board or not; a missing file
// is no error.
void RemoveUserDoes() { FileErase(UserDoesPath()); }

namespace {

// The line being written did not reach the log (see NoteActivityLogLineLost).
bool logLineLost = false;

}  // namespace

void NoteActivityLogLineLost() { logLineLost = true; }

// One line in the board's activity log, through the writer the detected
// board installed (ProBoard's), else in RemoteAccess's format. False when
// the writer said the line was lost, so that the caller can tell the sysop
// somewhere else.
bool AppendActivityLog(const Str& text) {
    logLineLost = false;
    if (door.boardLogWriter)
        door.boardLogWriter(text);
    else
        WriteRemoteAccessLogLine(text);
    return !logLineLost;
}

// The log file of the board configuration, its first "*N" (in either case)
// standing for the node number. The rest of the path is used as the board
// wrote it: upper-casing it would name a log not yet made in capitals and
// break names that are not ASCII.
void WriteRemoteAccessLogLine(const Str& text) {
    Str path = door.boardConfig.logFileName().get();
    int star = path.Find("*N");
    int lower = path.Find("*n");
    if (lower >= 0 && (star < 0 || lower < star)) star = lower;
    if (star >= 0) {
        Str node = LongToStr(door.nodeNumber);
        path.Erase(static_cast<size_t>(star), 2);
        path.Insert(static_cast<size_t>(star), node.data(), node.size());
    }
    AppendRemoteAccessLogLine(path, text);
}

// Appends "> [DD-Mon ]HH:MM:SS RAnn text" (log style 0) or
// "> HH:MM:SS  text" (any other style) to the file at `path`, which is
// created when missing. A line that cannot be written is noted as lost.
void AppendRemoteAccessLogLine(const Str& path, const Str& text) {
    bool raStyle = door.boardConfig.logStyle() == 0;
    Str line = "> ";
    if (raStyle) line += FormatDate(DateText(), 4).Sub(0, 6) + " ";
    line += TimeText(true, false) + " ";
    if (raStyle)
        line += Str("RA") + PadLeft(LongToStr(door.nodeNumber), 2, '0') + " ";
    else
        line += " ";
    line += text;

    DosFile f;
    if (TextAppend(f, path) != kDosOk && TextCreate(f, path) != kDosOk) {
        NoteActivityLogLineLost();
        return;
    }
    int err = TextWriteLine(f, line);
    if (FileClose(f) != kDosOk || err != kDosOk) NoteActivityLogLineLost();
}

// The paging mode from the first line of PageStat.RA in the system
// directory: 1 (paging hours), 2 (off) or 3 (always); 1 when the file is
// missing or its line is not a number. A read error on the opened file is a
// run-time error.
uint8_t ReadPageStatus() {
    DosFile f;
    int error = TextOpenRead(f, Str(door.boardSystemDir) + "PageStat.RA");
    if (error != kDosOk) return 1;
    Str line;
    int readError = TextEof(f) ? kDosOk : TextReadLine(f, line, 255);
    int closeError = FileClose(f);
    IoCheck(readError);
    IoCheck(closeError);
    int32_t mode = 0;
    if (!ParseLong(line, mode)) return 1;
    return static_cast<uint8_t>(mode & 0xFF);
}

// Rewrites PageStat.RA with the mode; any error is a run-time error.
void WritePageStatus(uint8_t mode) {
    DosFile f;
    IoCheck(TextCreate(f, Str(door.boardSystemDir) + "PageStat.RA"));
    int error = TextWriteLine(f, LongToStr(mode));
    int closeError = FileClose(f);
    IoCheck(error);
    IoCheck(closeError);
}

// May the caller page the sysop now? Mode 2 says no, mode 3 yes; mode 1 --
// and any mode the board does not define, which is taken as the default --
// allows it strictly between today's start and end times (HH:MM, compared
// as texts), the period running over midnight when start is not before end.
bool PagingAllowed() {
    uint8_t mode = ReadPageStatus();
    if (mode == 2) return false;
    if (mode == 3) return true;
    uint8_t weekday = CurrentDateTime().dayOfWeek % 7;
    Str start = door.boardConfig.pageStart()[weekday].get();
    Str end = door.boardConfig.pageEnd()[weekday].get();
    Str now = TimeText(false, false);
    if (Compare(start, end) < 0) return Compare(now, start) > 0 && Compare(now, end) < 0;
    return Compare(now, start) > 0 || Compare(now, end) < 0;
}

// Gives the caller a new security level and, when LIMITS.RA is there (node
// directory first, then system directory; only a regular file counts), the
// time left and download limit of the record with the highest level not
// above it: the day's minutes less those used today (at least 1), and the
// limit for the caller's speed.
void ApplyLimits(uint16_t security) {
    DosFile f;
    constexpr uint8_t kMode = kAccessRead | kShareDenyWrite;
    int error = FileOpenRegular(f, Str(door.startDir) + "LIMITS.RA", kLimitsRecordSize, kMode);
    if (error != kDosOk)
        error = FileOpenRegular(f, Str(door.boardSystemDir) + "LIMITS.RA", kLimitsRecordSize, kMode);

    if (error == kDosOk) {
        // A record for level 0 applies to a caller at level 0 too: the best
        // record so far is "none", not a record of zeros that such a record
        // could never beat.
        uint8_t best[kLimitsRecordSize] = {};
        bool haveBest = false;
        // The records the file holds when opened: one that another node
        // makes longer meanwhile is read as it was.
        uint8_t records[32][kLimitsRecordSize];
        uint32_t remaining = 0;
        int readError = FileSizeRecords(f, &remaining);
        while (readError == kDosOk && remaining > 0) {
            uint32_t got = 0;
            readError = FileRead(f, records, remaining < 32 ? remaining : 32, &got);
            if (readError != kDosOk || got == 0) break;
            remaining -= got;
            for (uint32_t i = 0; i < got; ++i) {
                uint16_t level = Word(records[i]);
                if (level > security) continue;
                if (haveBest && level <= Word(best)) continue;
                std::copy(records[i], records[i] + kLimitsRecordSize, best);
                haveBest = true;
            }
        }
        int closeError = FileClose(f);
        IoCheck(readError);
        IoCheck(closeError);

        int32_t daily = Word(best + 2);
        int32_t used = door.exitInfo.minutesUsedToday();
        int32_t left = daily > used ? daily - used : 1;
        if (left > 0xFFFF) left = 0xFFFF;
        door.exitInfo.timeLeft() = static_cast<uint16_t>(left);
        door.exitInfo.downloadLimit() = Word(best + DownloadLimitOffset(door.exitInfo.baud()));
    }
    door.exitInfo.security() = security;
}

// Flags 1 to 8 of one flag set (bit 0 is flag 1): "X" set, "-" clear.
Str FlagText(uint8_t flags) {
    Str s;
    for (int bit = 0; bit < 8; ++bit) s += static_cast<uint8_t>(flags & (1u << bit) ? 'X' : '-');
    return s;
}

// A date given as MM-DD-YY (only its first 8 characters count) in one of
// the caller's date formats: 1 DD-MM-YY, 2 MM-DD-YY, 3 YY-MM-DD (each with
// a trailing space), 4 DD-Mon-YY with the month's name from the language
// texts; 0 is the caller's own format, anything else 4. A date that does
// not read as one gives "Invalid  ".
Str FormatDate(const Str& date, uint8_t format) {
    Str d = date.Sub(0, 8);
    Str mm = d.Sub(0, 2), dd = d.Sub(3, 2), yy = d.Sub(6, 2);
    int32_t month = StrToLong(mm), day = StrToLong(dd), year = StrToLong(yy);
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 99) return Str("Invalid  ");

    if (format == 0) format = door.exitInfo.dateFormat();
    if (format < 1 || format > 4) format = 4;
    switch (format) {
    case 1: return dd + "-" + mm + "-" + yy + " ";
    case 2: return mm + "-" + dd + "-" + yy + " ";
    case 3: return yy + "-" + mm + "-" + dd + " ";
    default: return dd + "-" + GetLanguageText(static_cast<uint16_t>(383 + month)) + "-" + yy;
    }
}
