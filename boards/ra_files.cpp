// RemoteAccess's files: CONFIG.RA and MODEM.RA (the board's configuration),
// EXITINFO.BBS (the caller's record, read at start and written back at the
// end), DORINFO1.DEF (the COM port) and the caller's line in USERON.BBS (the
// node number). Each record file is read byte for byte into its image, so
// the bytes the door never names go back to the board as they came.
//
// A file may be short (only the bytes present are replaced), oversized (only
// the record is read) or not a file at all (the open fails, as for a missing
// one). A read error after a successful open is a run-time error.
#include "boards/ra_files.h"

#include <algorithm>
#include <cstdint>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "session/devices.h"
#include "session/session.h"
#include "session/setup_error.h"
#include "sysop/node_files.h"
#include "text/text.h"

namespace {

// Opens `path` as a file of single bytes, read only, with other writers
// locked out. Only a regular file opens: a device under a board file's name
// (a terminal would keep the read waiting for ever) is a file that cannot
// be opened.
int OpenForReading(DosFile& f, const Str& path) {
    return FileOpenRegular(f, path, 1, kAccessRead | kShareDenyWrite);
}

// Reads up to `size` bytes of an open file into `image` (a shorter file
// leaves the rest of the image alone) and closes it. A read or close error
// becomes a run-time error, after the file is closed.
void ReadImage(DosFile& f, uint8_t* image, uint32_t size) {
    uint32_t got = 0;
    int error = FileRead(f, image, size, &got);
    int closeError = FileClose(f);
    IoCheck(error);
    IoCheck(closeError);
}

// Tries the start directory first, then the system directory, with the two
// spellings the board uses for each.
int OpenFromStartOrSystem(DosFile& f, const char* startName, const char* systemName) {
    if (OpenForReading(f, Str(door.startDir) + startName) == kDosOk) return kDosOk;
    return OpenForReading(f, Str(door.boardSystemDir) + systemName);
}

}  // namespace

// Loads CONFIG.RA and MODEM.RA, then takes the board's system directory and,
// on a single-line board, the EXITINFO.BBS path from the configuration. A
// configuration older than 2.00 (which a missing CONFIG.RA counts as) makes
// RemoteAccess not present: boardKind becomes none, the EXITINFO.BBS path
// stays the start directory's and MODEM.RA is not read.
void ReadBoardConfig() {
    DosFile f;
    if (OpenFromStartOrSystem(f, "Config.Ra", "Config.RA") != kDosOk) {
        OutLn("\xFE Error opening CONFIG.RA!");
    } else {
        ReadImage(f, door.boardConfig.raw, kConfigRaSize);
        door.boardConfigRead = true;
    }

    door.boardSystemDir = AddBackslash(door.boardConfig.systemPath().get());

    if (door.boardConfig.versionId() < 0x0200) {
        door.boardKind = kBoardNone;
        return;
    }

    // Only an accepted configuration moves the exit record: a rejected one
    // hands the call to the other boards, which look for it where the door
    // was started.
    if (!door.boardConfig.multiLine())
        door.exitInfoPath = ExpandPath(Str(door.boardSystemDir) + "EXITINFO.BBS");

    DosFile m;
    if (OpenFromStartOrSystem(m, "Modem.Ra", "Modem.RA") != kDosOk) {
        OutLn("\xFE Error opening MODEM.RA");
        return;
    }
    ReadImage(m, door.modemConfig.raw, kModemRaSize);
}

// Loads EXITINFO.BBS from exitInfoPath, or ends the program (exit code 0)
// with a message when it cannot be opened. A record that is not whole (an
// empty file, one shorter than the record, one of zero bytes only) is no
// caller: taken as one it would be a local call with no name that then
// writes a record of defaults back over the board's. It is reported on the
// screen and in the activity log, and the program ends without writing it.
// Under a registered driver the record is read again only once the toolkit
// has written it itself (around an external program). Sets ansiOn and
// avatarOn from the attribute bytes and gives a caller with no time left
// one minute.
void ReadExitInfo() {
    if (door.boardKind != kBoardRemoteAccess && !door.exitInfoWritten) return;

    DosFile f;
    if (OpenForReading(f, door.exitInfoPath) != kDosOk) {
        OutLn("\xFE Error opening EXITINFO.BBS! (READ)");
        ReportSetupError("Error opening EXITINFO.BBS! (READ) " + door.exitInfoPath.str());
        EndProgram(0);
    }
    static ExitInfoRecord record;
    uint32_t got = 0;
    int error = FileRead(f, record.raw, kExitInfoSize, &got);
    int closeError = FileClose(f);
    IoCheck(error);
    IoCheck(closeError);
    bool blank = true;
    for (uint32_t i = 0; i < got && blank; ++i) blank = record.raw[i] == 0;
    if (got < kExitInfoSize || blank) {
        Str why = got == 0 ? Str("empty") : got < kExitInfoSize ? LongToStr(got) + " of " + LongToStr(kExitInfoSize) + " bytes"
                                                                 : Str("zero bytes only");
        OutLn(Str("\xFE Error reading EXITINFO.BBS! (") + why + ")");
        ReportSetupError("Unusable exit information (" + why.str() + "), not written back: " + door.exitInfoPath.str());
        door.exitInfoRead = false;
        EndProgram(0);
    }
    door.exitInfo = record;

    if (door.exitInfo.timeLeft() == 0) door.exitInfo.timeLeft() = 1;
    door.ansiOn = (door.exitInfo.attributes() & kAttrAnsi) != 0;
    door.avatarOn = (door.exitInfo.attributes2() & kAttr2Avatar) != 0;
    door.exitInfoRead = true;
}

// The COM port from DORINFO1.DEF (in the node directory on a multi-line
// board, else in the system directory) and the caller's own record in
// USERON.BBS, whose line number becomes nodeNumber. Both files are optional.
void ReadDorInfo() {
    Str dir = door.boardConfig.multiLine() ? Str(door.startDir) : Str(door.boardSystemDir);

    DosFile text;
    int error = TextOpenRead(text, dir + "DorInfo1.Def");
    if (error == kDosOk) {
        Str line;
        int readError = kDosOk;
        for (int i = 0; i < 4 && readError == kDosOk; ++i) {
            line.Clear();
            if (!TextEof(text)) readError = TextReadLine(text, line, 80);
        }
        int closeError = FileClose(text);
        IoCheck(readError);
        IoCheck(closeError);
        // "COMn": the fourth character is the port digit. A line too short
        // to hold one, or anything but a digit there, means no port, rather
        // than a port number made up from whatever byte stands there.
        uint8_t digit = line[3];
        door.comPort = line.size() >= 4 && digit >= '0' && digit <= '9' ? static_cast<uint8_t>(digit - '0') : 0;
    }

    door.userOnFound = false;
    Str name = door.exitInfo.userName().get();
    DosFile users;
    error = FileOpenRegular(users, Str(door.boardSystemDir) + "UserOn.BBS", kUserOnSize,
                            kAccessRead | kShareDenyNone);
    if (error != kDosOk) return;

    // The scan goes on to the end: when the name is there twice, the last
    // record wins. A caller without a name has no record: an empty name would
    // otherwise claim the board's first unused (zero-filled) line. The end is
    // the file's size when opened, so a file another node makes longer
    // meanwhile is scanned as it was. A line number is a byte, so a board's
    // file holds a record for each of at most 256 lines: records far past
    // those (a damaged or sparse file of gigabytes) are no board's, and are
    // not read.
    constexpr uint32_t kChunk = 64;
    constexpr uint32_t kRecordsRead = 1024;
    static UserOnRecord chunk[kChunk];
    uint32_t index = 0;
    uint32_t remaining = 0;
    int readError = FileSizeRecords(users, &remaining);
    if (readError == kDosOk && remaining > kRecordsRead) {
        AppendActivityLog(Str("UserOn.BBS holds ") + LongToStr(static_cast<int32_t>(std::min<uint32_t>(remaining, INT32_MAX))) +
                          " records; only the first " + LongToStr(kRecordsRead) + " are read");
        remaining = kRecordsRead;
    }
    while (readError == kDosOk && remaining > 0) {
        uint32_t got = 0;
        readError = FileRead(users, chunk, remaining < kChunk ? remaining : kChunk, &got);
        if (readError != kDosOk || got == 0) break;
        remaining -= got;
        for (uint32_t i = 0; i < got; ++i, ++index) {
            if (name.empty() || !(chunk[i].userOnName().get() == name)) continue;
            door.userOnRecord = chunk[i];
            door.nodeNumber = chunk[i].userOnLine();
            door.userOnIndex = index;
            door.userOnFound = true;
        }
    }
    int closeError = FileClose(users);
    IoCheck(readError);
    IoCheck(closeError);
}

// Writes exitInfo back over the first 2363 bytes of EXITINFO.BBS with a new
// time of creation (HH:MM); nothing else in the image is touched here. Ends
// the program with exit code 0 when no record was ever read (nothing to give
// back) or the file cannot be opened for writing (it is never created).
void WriteExitInfo() {
    if (!door.exitInfoRead) EndProgram(0);

    DosFile f;
    int error = FileOpen(f, door.exitInfoPath, kExitInfoSize, kAccessReadWrite | kShareDenyAll);
    if (error != kDosOk) {
        AppendActivityLog(Str("Exit information not written back: ") + door.exitInfoPath + ": " +
                          FileErrorText(error));
        OutLn(Str("Error while opening: ") + door.exitInfoPath + " (Write)");
        OutLn("Please check this out and run again.");
        Out("\a\a\a");
        EndProgram(0);
    }

    DosDateTime now = CurrentDateTime();
    door.exitInfo.timeOfCreation() =
        PadLeft(LongToStr(now.hour), 2, '0') + ":" + PadLeft(LongToStr(now.minute), 2, '0');

    uint32_t written = 0;
    error = FileSeek(f, 0);
    if (error == kDosOk) error = FileWrite(f, door.exitInfo.raw, 1, &written);
    if (error == kDosOk && written != 1) error = kDosWriteFault;
    int closeError = FileClose(f);
    IoCheck(error);
    IoCheck(closeError);
    door.exitInfoWritten = true;
}
