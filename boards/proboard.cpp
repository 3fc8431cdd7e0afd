// The ProBoard driver: detection through the PROBOARD variable, its drop and
// configuration files converted into the RemoteAccess images, EXITINFO.BBS
// written back in the layout it was read in, and ProBoard's log line format.
//
// ProBoard leaves EXITINFO.BBS in one of two layouts, told apart by size:
// 2363 bytes (RemoteAccess 2.x's, ProBoard 2.xx) or 1493 bytes (ProBoard
// 1.3x), which is converted field by field and kept as read, so that the
// bytes the door does not understand go back to the board unchanged.
//
// Board files may be short, long, garbage or not files at all: every reader
// works on fixed zero-filled buffers, fails with the driver's message when a
// file cannot be used, and never writes to a board file it only reads.
#include "boards/proboard.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/registry.h"
#include "session/session.h"
#include "session/setup_error.h"
#include "sysop/node_files.h"
#include "text/text.h"

ProBoardDriver proBoard;

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A counted string of capacity N in a record being read; a length byte past
// the capacity is held to it.
template <size_t N>
CountedString<N> OldString(const uint8_t* p) {
    return CountedString<N>(p + 1, p[0] < N ? p[0] : N);
}

// Two digits with a leading zero; a value of 100 or more cannot be shown in
// two and gives "??".
Str TwoDigits(int value) {
    if (value < 0 || value >= 100) return Str("??");
    return PadLeft(LongToStr(value), 2, '0');
}

CountedString<5> HoursMinutes(int hour, int minute) {
    return CountedString<5>(TwoDigits(hour) + ":" + TwoDigits(minute));
}

// Opens a file of single bytes, read only, other writers locked out; only a
// regular file opens (a device under a board file's name is unopenable).
int OpenForReading(DosFile& f, const Str& path) {
    return FileOpenRegular(f, path, 1, kAccessRead | kShareDenyWrite);
}

// Reads up to `size` bytes of an open file into `buffer` and closes it;
// `got` tells how many came. Returns the first error of the read or close.
int ReadAndClose(DosFile& f, uint8_t* buffer, uint32_t size, uint32_t& got) {
    got = 0;
    int error = FileRead(f, buffer, size, &got);
    int closeError = FileClose(f);
    if (got > size) got = size;
    return error != kDosOk ? error : closeError;
}

// Reads the first `size` bytes of a file (fewer when it is shorter) into a
// zero-filled buffer. False when it cannot be opened or read.
bool ReadFileStart(const Str& path, uint8_t* buffer, uint32_t size) {
    std::memset(buffer, 0, size);
    DosFile f;
    if (OpenForReading(f, path) != kDosOk) return false;
    uint32_t got = 0;
    return ReadAndClose(f, buffer, size, got) == kDosOk;
}

// Writes `count` bytes as a whole new file at `path` (created or truncated,
// everyone else kept out). `opened` tells whether the create itself worked.
int WriteWholeFile(const Str& path, const uint8_t* bytes, uint32_t count, bool& opened) {
    DosFile f;
    int error = FileCreate(f, path, 1, kShareDenyAll);
    opened = error == kDosOk;
    if (!opened) return error;
    uint32_t written = 0;
    error = FileWrite(f, bytes, count, &written);
    if (error == kDosOk && written != count) error = kDosWriteFault;
    int closeError = FileClose(f);
    return error != kDosOk ? error : closeError;
}

bool PagingBit(const uint8_t bitmap[6], int halfHour) {
    return ((bitmap[halfHour / 8] >> (halfHour % 8)) & 1) != 0;
}

// A ProBoard node the door cannot run on: the message on the screen and in
// the set-up error record, then the end (exit code 0).
[[noreturn]] void StopSetUp(const char* message) {
    OutLn(message);
    ReportSetupError(message);
    EndProgram(0);
}

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// --- Conversions --------------------------------------------------------

// Fills `info` from a 1493-byte EXITINFO.BBS: every value the older layout
// holds goes to its RemoteAccess field, numbers widened as the field needs
// (counts zero-extended, the signed one sign-extended). Fields the older
// layout lacks keep what `info` held; timeLeft is taken as it stands, 0
// included.
void ConvertOldExitInfo(const uint8_t old[kProOldExitInfoSize], ExitInfoRecord& info) {
    uint8_t* raw = info.raw;
    info.baud() = Get16(old + 0);
    std::memcpy(raw + 2, old + 2, 168);  // system totals: calls, last caller, ...
    info.userName() = OldString<35>(old + 241);
    info.userLocation() = OldString<25>(old + 277);
    std::memset(raw + 628, 0, 30);       // the phone fields are wider here
    info.dataPhone() = OldString<12>(old + 319);
    info.voicePhone() = OldString<12>(old + 332);
    info.lastCallTime() = OldString<5>(old + 345);
    info.lastCallDate() = OldString<8>(old + 351);
    info.attributes() = old[360];
    std::memcpy(raw + 677, old + 361, 4);  // flags A..D
    info.netmailCredit() = static_cast<int32_t>(Get16(old + 365));
    info.messagesPosted() = Get16(old + 369);
    info.highestRead() = static_cast<int32_t>(Get16(old + 371));
    info.security() = Get16(old + 373);
    info.timesCalled() = static_cast<int32_t>(Get16(old + 375));
    info.uploads() = static_cast<int32_t>(Get16(old + 377));
    info.downloads() = static_cast<int32_t>(Get16(old + 379));
    info.uploadKb() = static_cast<int32_t>(Get16(old + 381));
    info.downloadKb() = static_cast<int32_t>(Get16(old + 383));
    I32Ref{raw + 717} = static_cast<int32_t>(static_cast<int16_t>(Get16(old + 385)));
    info.minutesUsedToday() = static_cast<int16_t>(Get16(old + 387));
    info.screenLength() = Get16(old + 389);
    info.attributes2() = static_cast<uint8_t>(old[392] & 0x0F);
    info.userGroup() = old[393];
    std::memcpy(raw + 1257, old + 399, 19);  // event status, start time, errorlevel
    info.timeLeft() = Get16(old + 435);
    std::memcpy(raw + 1295, old + 437, 4);
    info.downloadLimit() = Get16(old + 451);
    raw[1317] = old[475];                    // wantsChat, byte as it came
    raw[1318] = 0;
    raw[1319] = 0;
    info.userHandle() = OldString<35>(old + 929);
    info.userComment() = OldString<80>(old + 965);
    info.firstCallDate() = OldString<8>(old + 1046);
    info.birthDate() = OldString<8>(old + 1080);
    raw[1155] = old[1098];
    info.fileArea() = old[1100];
    info.languageNumber() = old[1101];
    info.dateFormat() = old[1102];
    raw[1971] = old[1182];                   // errorFreeConnect
    raw[1972] = old[1183];                   // sysopNext
    std::memcpy(raw + 1973, old + 1184, 201);  // EMSI session and its strings
}

// Puts the values the door may have changed during the call back into a
// 1493-byte record (the one read), with the time of writing at 453 and 0 at
// 476. Every other byte of `old` stays as it is.
void StoreOldExitInfo(const ExitInfoRecord& info, const CountedString<5>& creationTime,
                      uint8_t old[kProOldExitInfoSize]) {
    const uint8_t* raw = info.raw;
    std::memcpy(old + 361, raw + 677, 4);                 // flags
    Put16(old + 373, Get16(raw + 691));                   // security
    Put16(old + 379, Get16(raw + 705));                   // downloads, low 16 bits
    Put16(old + 381, Get16(raw + 709));                   // uploadKb, low 16 bits
    Put16(old + 383, Get16(raw + 713));                   // downloadKb, low 16 bits
    Put16(old + 385, Get16(raw + 717));                   // low 16 bits
    Put16(old + 387, Get16(raw + 721));                   // minutesUsedToday
    Put16(old + 435, Get16(raw + 1293));                  // timeLeft
    std::memcpy(old + 437, raw + 1295, 4);
    Put16(old + 451, Get16(raw + 1305));                  // downloadLimit
    StrRef<5>{old + 453} = creationTime;
    old[475] = raw[1317];                                 // wantsChat
    Put16(old + 476, 0);
    old[1183] = raw[1972];                                // sysopNext
}

// Fills `board` (cleared first) from the first 2000 bytes of CONFIG.PRO:
// paging hours from the weekday bitmaps when EXITINFO.BBS came in the
// 2363-byte layout, else from the single older pair of times; paths, the
// sysop's name and the two switches; and the fixed settings a ProBoard node
// runs with (text-file commands on, plain log style, black on grey status
// line, no function-key commands, built-in chat, node files in the system
// directory). The log file name is left to the caller.
void ApplyProBoardConfig(const uint8_t config[kProConfigSize], uint8_t layout, ConfigRaRecord& board) {
    std::memset(board.raw, 0, sizeof board.raw);

    if (layout == kProLayoutRa) {
        for (int k = 0; k < 7; ++k) {
            CountedString<5> start, end;
            PagingWindow(config + 1623 + 6 * k, start, end);
            int weekday = k == 6 ? 0 : k + 1;   // Monday first there, Sunday first here
            board.pageStart()[weekday] = start;
            board.pageEnd()[weekday] = end;
        }
    } else {
        CountedString<5> start = HoursMinutes(config[470], config[471]);
        CountedString<5> end = HoursMinutes(config[473], config[474]);
        for (int day = 0; day < 7; ++day) {
            board.pageStart()[day] = start;
            board.pageEnd()[day] = end;
        }
    }

    board.sysopName() = ZeroTermToString(config + 81, 35);
    board.textPath() = ZeroTermToString(config + 117, 60);
    board.messageBasePath() = ZeroTermToString(config + 239, 60);
    board.directWrite() = config[1281] != 0;
    board.multiLine() = config[1284] != 0;
    board.textFileCommands() = true;
    board.logStyle() = 0;
    board.statusForeground() = 0;
    board.statusBackground() = 7;
    board.windowForeground() = 7;
    board.windowBackground() = 0;
}

// The 1-based number of the last 64-byte record whose name equals `name`
// without regard to case; 0 when none does. Only whole records are scanned
// (a torn last record is ignored), to the end, so the last match wins.
int FindOnlineRecord(const uint8_t* records, size_t bytes, const Str& name) {
    Str wanted = UpperCase(name);
    int found = 0;
    size_t count = bytes / kProOnlineRecordSize;
    for (size_t k = 0; k < count; ++k) {
        Str recordName = ZeroTermToString(records + k * kProOnlineRecordSize, kProOnlineRecordSize);
        if (UpperCase(recordName) == wanted) found = static_cast<int>(k + 1);
    }
    return found;
}

// "DD-Mon-YY HH:MM:SS " + text + CR LF, at most 255 characters: a long text
// is cut so that the line end always stays, and the next line starts on a
// line of its own.
Str ProBoardLogLine(const DosDateTime& when, const Str& text) {
    int year = when.year < 2000 ? when.year - 1900 : when.year - 2000;
    Str month = when.month >= 1 && when.month <= 12 ? Str(kMonths[when.month - 1]) : Str("???");
    Str line = TwoDigits(when.day) + "-" + month + "-" + TwoDigits(year) + " " + TwoDigits(when.hour) + ":" +
               TwoDigits(when.minute) + ":" + TwoDigits(when.second) + " " + text;
    if (line.size() > 253) line.len = 253;
    return line + "\r\n";
}

// The paging window for a day's 48 half-hour bits, from the time of day now.
// Paging allowed now: from the start of this half-hour to the end of the run
// of allowed half-hours (23:59 when it reaches midnight). Not allowed: a
// one-minute window an hour back, which the time of day has already passed.
void PagingWindow(const uint8_t bitmap[6], CountedString<5>& start, CountedString<5>& end) {
    DosDateTime now = CurrentDateTime();
    int hour = now.hour < 24 ? now.hour : 23;
    int minute = now.minute >= 30 ? 30 : 0;
    int halfHour = 2 * hour + (minute == 30 ? 1 : 0);

    if (PagingBit(bitmap, halfHour)) {
        start = HoursMinutes(hour, minute);
        int last = halfHour;
        while (last + 1 < 48 && PagingBit(bitmap, last + 1)) ++last;
        if (last == 47) {
            end = "23:59";
        } else {
            int endMinute = (last + 1) * 30 - 1;
            end = HoursMinutes(endMinute / 60, endMinute % 60);
        }
    } else {
        int earlier = hour < 2 ? 23 : hour - 1;
        start = HoursMinutes(earlier, minute);
        end = HoursMinutes(earlier, minute + 1);
    }
}

// --- The board's files --------------------------------------------------

// The COM port from the first DORINFO?.DEF in the node directory, else in
// the system directory, read as RemoteAccess's DORINFO1.DEF is: the digit
// after "COM" on the fourth line. No file, or one that cannot be read,
// leaves comPort as it was.
void ReadProBoardDorInfo() {
    Str found;
    Str dir = door.startDir;
    if (!FindFirst(dir + "DORINFO?.DEF", found)) {
        dir = door.boardSystemDir;
        if (!FindFirst(dir + "DORINFO?.DEF", found)) return;
    }

    DosFile text;
    int error = TextOpenRead(text, dir + found);
    if (error != kDosOk) return;

    Str line;
    for (int i = 0; i < 4 && error == kDosOk; ++i) {
        line.Clear();
        if (!TextEof(text)) error = TextReadLine(text, line, 80);
    }
    int closeError = FileClose(text);
    if (error != kDosOk || closeError != kDosOk) return;
    // A line too short to hold a port digit, or anything but a digit in its
    // place, means no port rather than a port made up from a stray byte.
    uint8_t digit = line[3];
    door.comPort = line.size() >= 4 && digit >= '0' && digit <= '9' ? static_cast<uint8_t>(digit - '0') : 0;
}

// Loads EXITINFO.BBS from exitInfoPath, in either layout, and notes which
// layout it was. A missing file loads nothing (the caller record stays
// empty); a file of any other size, or one that cannot be read, ends the
// program with a message. Only the 2363-byte layout gives a caller with no
// time left one minute.
void ReadProBoardExitInfo() {
    if (!FileExists(door.exitInfoPath)) return;

    DosFile f;
    if (OpenForReading(f, door.exitInfoPath) != kDosOk) {
        StopSetUp("\xFE Error opening EXITINFO.BBS! (READ)");
    }
    uint64_t size = 0;
    if (FileSizeBytes(f, &size) != kDosOk || (size != kExitInfoSize && size != kProOldExitInfoSize)) {
        FileClose(f);
        StopSetUp("\xFE Error on EXITINFO.BBS! (WRONG VERSION)");
    }
    std::memset(proBoard.proExitBuffer, 0, sizeof proBoard.proExitBuffer);
    uint32_t got = 0;
    if (ReadAndClose(f, proBoard.proExitBuffer, kExitInfoSize, got) != kDosOk) {
        StopSetUp("\xFE Error opening EXITINFO.BBS! (READ)");
    }

    if (size == kExitInfoSize) {
        proBoard.exitInfoLayout = kProLayoutRa;
        std::memcpy(door.exitInfo.raw, proBoard.proExitBuffer, kExitInfoSize);
        if (door.exitInfo.timeLeft() == 0) door.exitInfo.timeLeft() = 1;
    } else {
        proBoard.exitInfoLayout = kProLayoutOld;
        // Bytes past the record (a file grown since its size was taken) are
        // not part of it.
        std::memset(proBoard.proExitBuffer + kProOldExitInfoSize, 0, kExitInfoSize - kProOldExitInfoSize);
        ConvertOldExitInfo(proBoard.proExitBuffer, door.exitInfo);
    }

    door.exitInfo.statusLinePage() = 1;
    door.ansiOn = (door.exitInfo.attributes() & kAttrAnsi) != 0;
    door.avatarOn = (door.exitInfo.attributes2() & kAttr2Avatar) != 0;
    door.exitInfoRead = true;
}

// Loads CONFIG.PRO from the system directory and checks that MODEM.PRO is
// there (node directory first), ending the program with a message when
// either cannot be read; then builds boardConfig and modemConfig from them.
void ReadProBoardConfig() {
    static uint8_t config[kProConfigSize];
    if (!ReadFileStart(Str(door.boardSystemDir) + "CONFIG.PRO", config, kProConfigSize)) {
        StopSetUp("\xFE Error opening CONFIG.PRO! (READ)");
    }

    // Nothing in MODEM.PRO is used, but a node without one is not set up.
    static uint8_t modem[kProModemSize];
    if (!ReadFileStart(Str(door.startDir) + "MODEM.PRO", modem, kProModemSize) &&
        !ReadFileStart(Str(door.boardSystemDir) + "MODEM.PRO", modem, kProModemSize)) {
        StopSetUp("\xFE Error opening MODEM.PRO! (READ)");
    }

    std::memset(door.modemConfig.raw, 0, sizeof door.modemConfig.raw);
    door.modemConfig.errorFreeText() = "ARQ";

    ApplyProBoardConfig(config, proBoard.exitInfoLayout, door.boardConfig);
    proBoard.logPath = Str(door.startDir) + "PROBOARD.LOG";
    door.boardConfig.logFileName() = proBoard.logPath;
}

// True when ProBoard started the door (PROBOARD is set); by then every
// ProBoard file is loaded, the node number is known and board-log lines go
// to PROBOARD.LOG. The node comes from TASK (1 without it) unless ONLINE.PRO
// names the caller: then it is the number of the caller's record there, or
// 0 when the caller is not in it.
bool DetectProBoard() {
    CountedString<79> system = GetEnv("PROBOARD");
    if (system.empty()) return false;

    door.boardSystemDir = AddBackslash(system);
    ScreenClear();

    ReadProBoardDorInfo();
    ReadProBoardExitInfo();
    ReadProBoardConfig();

    door.nodeNumber = 1;
    Str task = GetEnv("TASK");
    if (!task.empty()) {
        // A number that cannot be a node (negative, past 255) is no number.
        int32_t value = StrToLong(task);
        door.nodeNumber = value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : 0;
    }

    // A caller without a name (no EXITINFO.BBS) is nobody's record: an empty
    // name would match every free line of the file.
    Str name = door.exitInfo.userName().get();
    DosFile online;
    if (!name.empty() && OpenForReading(online, Str(door.boardSystemDir) + "ONLINE.PRO") == kDosOk) {
        // Records past 255 cannot be a node number; the read stops there, so
        // an oversized file costs nothing.
        static uint8_t records[255 * kProOnlineRecordSize];
        uint32_t got = 0;
        if (ReadAndClose(online, records, sizeof records, got) == kDosOk)
            door.nodeNumber = static_cast<uint8_t>(FindOnlineRecord(records, got, name));
    }

    door.languageWarnings = false;
    door.boardLogWriter = WriteProBoardLogLine;
    return true;
}

// Writes EXITINFO.BBS back in the layout it came in: the 2363-byte image as
// it stands, or the 1493-byte record read with the values of the call put
// back, written over the old file as the board expects (the same file, so
// a link or the file's permissions stay the board's).
// When the board gave no EXITINFO.BBS, none is written: a record made from
// nothing would hand the board an empty caller (security 0, no time) as if
// it were the caller's own.
void WriteProBoardExitInfo() {
    const uint8_t* bytes;
    uint32_t count;
    if (proBoard.exitInfoLayout == kProLayoutRa) {
        bytes = door.exitInfo.raw;
        count = kExitInfoSize;
    } else if (proBoard.exitInfoLayout == kProLayoutOld) {
        DosDateTime now = CurrentDateTime();
        StoreOldExitInfo(door.exitInfo, HoursMinutes(now.hour, now.minute), proBoard.proExitBuffer);
        bytes = proBoard.proExitBuffer;
        count = kProOldExitInfoSize;
    } else {
        return;
    }

    Str path = door.exitInfoPath;
    bool opened = false;
    int error = WriteWholeFile(path, bytes, count, opened);
    // A write-back that fails is told where the sysop looks, as what it is.
    if (error != kDosOk)
        AppendActivityLog(Str("Exit information not written back: ") + path + ": " + FileErrorText(error));
    if (!opened) {
        OutLn(Str("Error while opening: ") + path + " (Write)");
        OutLn("Please check this out and run again.");
        Out("\a");
        EndProgram(0);
    }
    if (error != kDosOk) {
        OutLn("Error on EXITINFO.BBS (write)");
        OutLn("Please check it out!\a\a\a");
        EndProgram(0);
    }
}

void FinishProBoard() { WriteProBoardExitInfo(); }

// Appends one line in ProBoard's format to the board log. A log that is
// missing is created; one that another node holds right now loses this line
// only (it is never created anew over the other node's lines); a log whose
// directory is missing switches logging off for the run. A line not
// written is noted as lost, for the caller to tell the sysop elsewhere.
void WriteProBoardLogLine(const Str& text) {
    Str path = !proBoard.logPath.empty() ? proBoard.logPath : Str(door.boardConfig.logFileName().get());
    if (proBoard.proLogDisabled || path.empty()) {
        NoteActivityLogLineLost();
        return;
    }

    DosFile f;
    int error = FileOpen(f, path, 1, kAccessWrite | kShareDenyWrite);
    if (error == kDosFileNotFound) error = FileCreate(f, path, 1, kShareDenyWrite);
    if (error != kDosOk) {
        if (error < kDosTooManyOpenFiles) proBoard.proLogDisabled = true;
        NoteActivityLogLineLost();
        return;
    }

    uint64_t size = 0;
    Str line = ProBoardLogLine(CurrentDateTime(), text);
    uint32_t written = 0;
    if (FileSizeBytes(f, &size) != kDosOk || size >= 0xFFFFFFFFu || FileSeek(f, static_cast<uint32_t>(size)) != kDosOk ||
        FileWrite(f, line.ch, line.len, &written) != kDosOk || written != line.len)
        NoteActivityLogLineLost();
    FileClose(f);
}

void ProBoardModuleInit() { RegisterBbsDriver(DetectProBoard, FinishProBoard, Str("ProBoard")); }
