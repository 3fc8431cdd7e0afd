// The wall file, the wall log and the two exports.
#include "wall/wall_store.h"

#include <unistd.h>

#include "platform/clock.h"
#include "platform/dos.h"
#include "session/devices.h"
#include "session/session.h"
#include "terminal/input.h"
#include "text/text.h"
#include "platform/random.h"
#include "wall/wall_config.h"

WallStore wallStore;
CountedString<kWallLineLength> newComment;
CountedString<35> callerName;

namespace {

Str WallPath() { return Str(door.programDir) + "muralis.txt"; }
Str LogPath() { return Str(door.programDir) + "MURALIS.LOG"; }
Str LockPath() { return Str(door.programDir) + "muralis.lck"; }
// Each process writes its own temporary file, so two saves never mix.
Str TempPathFor(const Str& target) { return target + ".t" + LongToStr(static_cast<int32_t>(getpid())); }

Str Separator() { return CharString(0xC4, 78); }

// A replacement of a whole file: written to a temporary file first and
// renamed over the target, so a reader sees the old file or the new one and
// never a part of either.
struct Replacement {
    Str target;
    Str temp;
    DosFile file;

    bool Begin(const Str& path) {
        target = path;
        temp = TempPathFor(path);
        fileMode = kAccessReadWrite | kShareDenyAll;
        int err = FileCreate(file, temp, 1);
        if (err != 0) {
            // No temporary file can be made beside the target (a directory
            // the door may not create files in, with the file itself
            // writable): rewriting in place is then the only way to save.
            temp.Clear();
            err = FileCreate(file, target, 1);
        }
        fileMode = kDefaultFileMode;
        return err == 0;
    }
    // Writes the content and puts it in place; false (nothing changed) when
    // the rename fails. A write error is a run-time error.
    bool Commit(const std::string& bytes) {
        uint32_t written = 0;
        int err = FileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
        int closeErr = FileClose(file);
        if (err == 0 && written != bytes.size()) err = kDosWriteFault;
        if (err == 0) err = closeErr;
        if (err != 0) {
            if (!temp.empty()) FileErase(temp);
            IoCheck(err);
        }
        if (temp.empty()) return true;
        if (FileRename(temp, target) != 0) {
            FileErase(temp);
            return false;
        }
        return true;
    }
};

bool ReplaceFile(const Str& target, const std::string& bytes) {
    Replacement r;
    return r.Begin(target) && r.Commit(bytes);
}

void AppendBytes(std::string& out, const Str& s) { out.append(reinterpret_cast<const char*>(s.data()), s.size()); }
void AppendBytes(std::string& out, const char* s) { out.append(s); }

// The wall lock: an exclusive lock on a file of its own next to the wall
// (the wall file itself is replaced by renames, so it cannot carry it).
struct WallLock {
    DosFile file;
    bool held = false;
    // Another node holds the lock only for the few file writes of its save,
    // so the wait is short. A lock file the door may not open, or a node
    // stopped while it held the lock, reads the same: after a few seconds
    // the save goes ahead unlocked rather than leave the caller waiting for
    // ever.
    static constexpr int kLockAttempts = 100;  // 100 x 55 ms
    void Take() {
        for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
            fileMode = kAccessReadWrite | kShareDenyAll;
            int err = FileCreate(file, LockPath(), 1);
            fileMode = kDefaultFileMode;
            if (err == 0) {
                held = true;
                return;
            }
            // No lock to be had (and none that another node could hold
            // without the file existing): save unlocked at once.
            if (err != kDosAccessDenied || !FileExists(LockPath())) return;
            // Another node is saving; wait for it while the call stays supervised.
            DoorDelay(55);
        }
    }
    ~WallLock() {
        if (held) FileClose(file);
    }
};

}  // namespace

void LoadWall() {
    DosFile f;
    fileMode = kAccessRead | kShareDenyNone;
    int err = TextOpenRead(f, WallPath());
    fileMode = kDefaultFileMode;
    if (err == 0) {
        for (auto& line : wallStore.lines) {
            if (TextEof(f)) {
                line.Clear();
                continue;
            }
            Str text;
            IoCheck(TextReadLine(f, text, kWallLineLength));
            line = text;
        }
        FileClose(f);
    }
    for (int i = 0; i < kWallLines; ++i) wallStore.lengths[i] = wallStore.lines[i].len;
}

void SaveWall() {
    std::string bytes;
    for (int i = 1; i < kWallLines; ++i) {
        AppendBytes(bytes, Str(wallStore.lines[i]));
        bytes += "\r\n";
    }
    AppendBytes(bytes, Str(newComment));
    bytes += "\r\n";
    ReplaceFile(WallPath(), bytes);
}

void LogComment() {
    DosDateTime now = CurrentDateTime();
    DosFile f;
    bool created = false;
    if (TextAppend(f, LogPath()) != 0) {
        if (TextCreate(f, LogPath()) != 0) return;
        created = true;
    }
    if (created) {
        TextWriteLine(f, "Muralis - Logfile");
        TextWriteLine(f, Separator());
    }
    TextWriteLine(f, Str("Date : ") + LongToStr(now.day) + "." + LongToStr(now.month) + "." + LongToStr(now.year) +
                         "  -=-  Time : " + LongToStr(now.hour) + ":" + LongToStr(now.minute) +
                         "  -=-  User : " + Str(callerName) + " on Line " + LongToStr(door.nodeNumber));
    TextWriteLine(f, Str("Comment : ") + Str(newComment));
    TextWriteLine(f, Separator());
    IoCheck(FileClose(f));
}

void SaveComment() {
    WallLock lock;
    lock.Take();
    // Another node may have saved since this caller's wall was drawn.
    LoadWall();
    SaveWall();
    LogComment();
}

void PlaceExportLine(uint8_t length, uint8_t& before, uint8_t& after, uint8_t& colour) {
    if (length > kWallLineLength) length = kWallLineLength;
    Randomize();
    before = static_cast<uint8_t>(1 + RandomBelow(static_cast<uint32_t>(73 - length + 1)));
    after = static_cast<uint8_t>(74 - length - before);
    colour = static_cast<uint8_t>(30 + RandomBelow(7));
    DoorDelay(75);
    Out(".");
}

namespace {

const char kClosingBytes[] = "\x1b[D\x01 \x1b[D\x0c";

uint8_t HeaderDashes() {
    int d = 72 - static_cast<int>(wallConfig.bbsName.len);
    return static_cast<uint8_t>(d < 1 ? 1 : d);
}

std::string AsciiExport() {
    std::string out;
    AppendBytes(out, "\xDE\xDD\xDD");
    AppendBytes(out, CharString(0xC4, HeaderDashes()));
    out += ' ';
    AppendBytes(out, Str(wallConfig.bbsName));
    AppendBytes(out, " \xDD\xDB\r\n");
    for (int i = 0; i < kWallLines; ++i) {
        uint8_t p, q, c;
        PlaceExportLine(wallStore.lengths[i], p, q, c);
        AppendBytes(out, "\xDE\xDD\xDD");
        out.append(p, ' ');
        AppendBytes(out, Str(wallStore.lines[i]));
        out.append(q, ' ');
        AppendBytes(out, "\xDD\xDB\r\n");
    }
    AppendBytes(out, "\xDE\xDD\xDD" "M U R A L I S  ");
    AppendBytes(out, CharString(0xC4, 58));
    AppendBytes(out, " \xDD\xDB\r\n");
    out += kClosingBytes;
    return out;
}

std::string AnsiExport() {
    const char* leftFrame = "\x1b[0;30;44m\xDE\x1b[1;47m\xDD\x1b[37;44m\xDD";
    const char* rightFrame = "\x1b[47m\xDD\x1b[30;40m\xDD\x1b[44m \x1b[40m";
    std::string out;
    AppendBytes(out, "\x1b[40m\x1b[2J");
    AppendBytes(out, leftFrame);
    AppendBytes(out, CharString(0xC4, HeaderDashes()));
    AppendBytes(out, " \x1b[32m");
    AppendBytes(out, Str(wallConfig.bbsName));
    AppendBytes(out, " \x1b[37;47m\xDD\x1b[30;40m\xDD\x1b[44m \x1b[40m");
    for (int i = 0; i < kWallLines; ++i) {
        uint8_t p, q, c;
        PlaceExportLine(wallStore.lengths[i], p, q, c);
        AppendBytes(out, leftFrame);
        AppendBytes(out, Str("\x1b[") + LongToStr(c) + "m");
        out.append(p, ' ');
        AppendBytes(out, Str(wallStore.lines[i]));
        out.append(q, ' ');
        AppendBytes(out, "\x1b[37;44m");
        AppendBytes(out, rightFrame);
    }
    AppendBytes(out, leftFrame);
    static const int colours[7] = {32, 31, 36, 33, 36, 32, 35};
    const char* name = "MURALIS";
    for (int i = 0; i < 7; ++i) {
        AppendBytes(out, Str("\x1b[") + LongToStr(colours[i]) + "m");
        out += name[i];
        out += ' ';
    }
    AppendBytes(out, "\x1b[35m   \x1b[37m");
    AppendBytes(out, CharString(0xC4, 56));
    out += ' ';
    AppendBytes(out, rightFrame);
    AppendBytes(out, "\x1b[0m\x1b[255D");
    out += kClosingBytes;
    return out;
}

void WriteExport(const Str& path, std::string (*build)()) {
    LoadWall();
    // On this host the process's standard output is the caller's line, not
    // a screen to copy the wall to: an empty path writes nothing.
    if (Trim(path).empty()) return;
    Replacement r;
    if (!r.Begin(path)) return;
    r.Commit(build());
}

}  // namespace

void ExportWall() {
    WriteExport(wallConfig.asciiFilePath, AsciiExport);
    WriteExport(wallConfig.ansiFilePath, AnsiExport);
}
