// The wall file, the wall log, the two exports and the web page.
#include "wall/wall_store.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "session/devices.h"
#include "session/session.h"
#include "session/setup_error.h"
#include "sysop/node_files.h"
#include "terminal/input.h"
#include "text/text.h"
#include "platform/random.h"
#include "wall/wall_config.h"
#include "wall/wall_page.h"
#include "wall/wall_session.h"

namespace {

Str WallPath() { return Str(door.programDir) + "muralis.txt"; }
Str LogPath() { return Str(door.programDir) + "MURALIS.LOG"; }

Str Separator() { return CharString(0xC4, 78); }

void AppendBytes(std::string& out, const Str& s) { out.append(reinterpret_cast<const char*>(s.data()), s.size()); }
void AppendBytes(std::string& out, const char* s) { out.append(s); }

// An end of the program that comes while a save runs (a hang-up, SIGTERM,
// SIGHUP, the time limit, a sysop's key): noted instead of taking effect,
// and raised once the save is complete. Once one is noted nothing waits or
// polls any more, so the rest of the save takes no time.
struct DeferredEnd {
    bool pending = false;
    ProgramEnd end;

    template <typename Step>
    void Run(Step step) {
        if (pending) return;
        try {
            step();
        } catch (const ProgramEnd& e) {
            pending = true;
            end = e;
        }
    }
    void RaiseIfPending() {
        if (pending) throw end;
    }
};

// What the activity log says of a file the save could not write; where the
// log takes nothing, the sysop is told wherever else he looks.
void ReportFailure(const char* what, const Str& path, const Str& why) {
    Str line = Str(what) + path + ": " + why;
    if (!AppendActivityLog(line)) ReportSetupError(line.str());
}

// The lock file of the wall file `wallFile` (links resolved): its name with
// ".lck" in place of its extension.
Str LockPathOf(const Str& wallFile) {
    int dot = -1;
    for (size_t i = 0; i < wallFile.size(); ++i) {
        if (wallFile[i] == '/' || wallFile[i] == '\\') dot = -1;
        else if (wallFile[i] == '.') dot = static_cast<int>(i);
    }
    return (dot >= 0 ? wallFile.Sub(0, static_cast<size_t>(dot)) : wallFile) + ".lck";
}

// Only a file is ever replaced: never a directory, nor a device or a pipe
// that a path (or a link) happens to name.
bool FileOrMissing(const Str& path, Str& why) {
    switch (KindOfPath(path)) {
        case PathKind::kDirectory: why = "is a directory"; return false;
        case PathKind::kOther: why = "not a regular file"; return false;
        default: return true;
    }
}

// A replacement of a whole file whose bytes are ready: written to a
// temporary file beside the file it replaces and renamed over it at the
// commit, so a reader sees the old file or the new one and never a part of
// either. A symbolic link is followed: the file it points to is replaced,
// in its own directory, and the link stays. A temporary file that is not
// committed is removed on every way out.
struct Replacement {
    Str target;       // the file replaced
    Str temp;         // beside it; empty while none exists
    DosFile file;     // the target itself, open while it is rewritten in place
    std::string bytes;
    Str why;          // what failed

    bool Fail(int error) {
        why = FileErrorText(error);
        return false;
    }

    // All the bytes at the file's position; a short write is a full disk.
    int WriteBytes() {
        uint32_t written = 0;
        int err = FileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
        return err == kDosOk && written != bytes.size() ? kDosWriteFault : err;
    }

    // The bytes written and on the disk before the file can replace the
    // target: a rename that outlives a power cut must not bring an empty or
    // short file with it.
    int WriteDurably() {
        int err = WriteBytes();
        return err == kDosOk ? FileSync(file) : err;
    }

    // Closes the file after writing it: true when both went well, else the
    // first failure's reason in `why`.
    bool CloseAfter(int err) {
        if (err != kDosOk) Fail(err);
        int closeErr = FileClose(file);
        if (err == kDosOk && closeErr != kDosOk) return Fail(closeErr);
        return err == kDosOk;
    }

    bool Prepare(const Str& path, std::string content) {
        bytes = std::move(content);
        int err = ResolveLinks(path, target);
        if (err != kDosOk) {
            target = path;
            return Fail(err);
        }
        if (!FileOrMissing(target, why)) return false;
        PathKind kind = KindOfPath(target);
        // Each process writes its own temporary file, so two saves never mix.
        Str name = target + ".t" + LongToStr(static_cast<int32_t>(getpid()));
        err = FileCreate(file, name, 1, kShareDenyAll);
        if (err == kDosOk) {
            temp = name;
            // The file that replaces the target keeps what the sysop set on
            // it (a wall group-writable for nodes running as other users).
            if (kind == PathKind::kFile) FileTakeModeOf(file, target);
            if (CloseAfter(WriteDurably())) return true;
            FileErase(temp);
            temp.Clear();
            return false;
        }
        why = FileErrorText(err);
        // No file can be made beside the target (a directory the door may
        // not create files in, with the file itself writable): rewriting it
        // in place is then the only way to save.
        if (kind != PathKind::kFile) return false;
        err = FileOpen(file, target, 1, kAccessReadWrite | kShareDenyAll);
        return err == kDosOk;
    }

    bool Commit() {
        if (!temp.empty()) {
            int err = FileRename(temp, target);
            if (err == kDosOk) {
                temp.Clear();
                // The new name on the disk too, or a power cut brings the
                // old file back.
                SyncDirectoryOf(target);
                return true;
            }
            Fail(err);
            FileErase(temp);
            temp.Clear();
            return false;
        }
        int err = FileSeek(file, 0);
        if (err == kDosOk) err = WriteBytes();
        if (err == kDosOk) err = FileTruncate(file);
        if (err == kDosOk) err = FileSync(file);
        return CloseAfter(err);
    }

    ~Replacement() {
        if (!temp.empty()) FileErase(temp);
        if (file.fd >= 0) FileClose(file);
    }
};

// The wall lock: a byte lock on a file of its own beside the wall file it
// guards (the wall itself is replaced by renames, so it cannot carry it).
// For a wall reached through a link that is beside the file linked to, so
// the doors sharing one wall share its lock. The wall is never written
// without it.
//
// Nodes that want the lock are served in the order they asked, so none can
// lose every round to later ones: each draws a ticket (a counter in the
// lock file, kept under a lock of its own), holds a lock on the byte of its
// ticket for as long as it waits and saves, and waits, in the kernel, until
// no earlier ticket's byte is held. A node that ends (or dies) gives its
// bytes up with its descriptor, so a gap in the queue never stalls it.
struct WallLock {
    DosFile file;  // closing it (it closes itself) gives the lock and the ticket's place up
    Str path;
    Str why;

    static constexpr uint64_t kWallByte = 0;      // held while the wall is written
    static constexpr uint64_t kCounterGuard = 1;  // held while a ticket is drawn
    static constexpr uint32_t kCounterAt = 8;     // the next ticket, 8 bytes, in the file
    static constexpr uint64_t kQueueBase = 16;    // ticket n waits on byte kQueueBase + n
    static constexpr uint64_t kTicketLimit = uint64_t(1) << 56;

    // A node holds the lock only for the few writes of its save; one that
    // holds it longer is stuck (or its disk is), and an end of the program
    // must take effect within a second.
    static constexpr int64_t kLateWaitMicros = 500000;
    // A caller who has waited this long for the other nodes' saves is told
    // his comment was not saved rather than left before the dots.
    static constexpr int64_t kLongestWaitMicros = 8000000;
    // How often a kernel wait wakes for the supervision.
    static constexpr int kSupervisionMs = 100;

    // The next ticket, drawn under the counter's guard; the ticket's byte is
    // locked before the guard is given up, so no later node can find the
    // place empty.
    bool DrawTicket(uint64_t& ticket) {
        int err = LockRangeWaiting(file, kCounterGuard, 1, false, 1000);
        if (err != kDosOk) {
            why = err == kDosLockViolation ? Str("ticket counter held by another node") : FileErrorText(err);
            return false;
        }
        uint8_t bytes[8] = {};
        uint32_t got = 0;
        if (FileSeek(file, kCounterAt) == kDosOk) FileRead(file, bytes, sizeof bytes, &got);
        ticket = 0;
        if (got == sizeof bytes)
            for (int i = 7; i >= 0; --i) ticket = (ticket << 8) | bytes[i];
        // A counter that is no count of ours (a damaged file) starts again.
        if (ticket >= kTicketLimit) ticket = 0;
        // A place still held is taken (a lock file two nodes made at once,
        // one emptying what the other had counted): the next free one is
        // drawn instead.
        for (int tries = 0;; ++tries) {
            err = LockRange(file, kQueueBase + ticket, 1);
            if (err != kDosLockViolation || tries == 4096) break;
            ++ticket;
        }
        uint64_t next = ticket + 1;
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(next >> (8 * i));
        uint32_t written = 0;
        if (err == kDosOk) err = FileSeek(file, kCounterAt);
        if (err == kDosOk) err = FileWrite(file, bytes, sizeof bytes, &written);
        UnlockRange(file, kCounterGuard, 1);
        if (err != kDosOk) {
            why = FileErrorText(err);
            return false;
        }
        return true;
    }

    // One step of a wait: the supervision runs (a hang-up, SIGTERM, SIGHUP,
    // the time limit end the program) until an end is noted; after that the
    // wait goes on half a second more. False when it is time to give up.
    bool StillWaiting(DeferredEnd& ending, int64_t startedAt, int64_t& giveUpAt) {
        if (!ending.pending)
            ending.Run([] {
                PollInput();
                // Outside a session (a sysop's tool) the signals still count.
                CheckPendingSignals();
            });
        if (ending.pending && giveUpAt < 0) giveUpAt = MonotonicNowMicros() + kLateWaitMicros;
        int64_t now = MonotonicNowMicros();
        if (giveUpAt >= 0 && now >= giveUpAt) {
            why = "locked by another node";
            return false;
        }
        if (now - startedAt >= kLongestWaitMicros) {
            why = "waited too long for the other nodes' saves";
            return false;
        }
        return true;
    }

    // Takes the lock, waiting for the nodes that asked before. The wait
    // keeps the call supervised; it gives up half a second after an end of
    // the program comes, and after kLongestWaitMicros in any case.
    bool Take(const Str& wallFile, DeferredEnd& ending) {
        path = LockPathOf(wallFile);
        int err = FileOpen(file, path, 1, kAccessReadWrite | kShareDenyNone);
        if (err == kDosFileNotFound) err = FileCreate(file, path, 1, kShareDenyNone);
        if (err != kDosOk) {
            why = FileErrorText(err);
            return false;
        }
        const int64_t startedAt = MonotonicNowMicros();
        int64_t giveUpAt = -1;
        uint64_t ticket = 0;
        if (!DrawTicket(ticket)) return false;
        // The dots are out before the kernel wait, which sends nothing.
        RunBeforeWaitHooks();
        for (;;) {
            err = LockRangeWaiting(file, kQueueBase, ticket, true, kSupervisionMs);
            if (err == kDosOk) break;
            if (err != kDosLockViolation) {
                why = FileErrorText(err);
                return false;
            }
            if (!StillWaiting(ending, startedAt, giveUpAt)) return false;
        }
        UnlockRange(file, kQueueBase, ticket);
        // First in the queue: the wall's own byte, which a node of an older
        // door (or one that saves without the queue) may still hold.
        for (;;) {
            err = LockRange(file, kWallByte, 1);
            if (err == kDosOk) return true;
            if (err != kDosLockViolation) {
                why = FileErrorText(err);
                return false;
            }
            if (!StillWaiting(ending, startedAt, giveUpAt)) return false;
            if (!ending.pending) {
                ending.Run([] { DoorDelay(55); });
                continue;
            }
            try {
                PlainDelay(55);
            } catch (const ProgramEnd&) {
                // Already ending.
            }
        }
    }
};

// Where one wall line goes in the exports: the spaces before (P) and after
// (Q) a line of its length, and its ANSI colour (C).
struct ExportRow {
    uint8_t length = 0;
    uint8_t before = 1, after = 0, colour = 30;
};
struct ExportPlan {
    ExportRow ascii[kWallLines];
    ExportRow ansi[kWallLines];
};

void ChooseExportPlace(uint8_t length, ExportRow& row) {
    if (length > kWallLineLength) length = kWallLineLength;
    Randomize();
    row.length = length;
    row.before = static_cast<uint8_t>(1 + RandomBelow(static_cast<uint32_t>(73 - length + 1)));
    row.after = static_cast<uint8_t>(74 - length - row.before);
    row.colour = static_cast<uint8_t>(30 + RandomBelow(7));
}

// Places one export line and shows the caller one progress dot after a
// pause of 75 ms; once the door is ending, places it without either.
void PlaceExportLine(uint8_t length, ExportRow& row, DeferredEnd& ending) {
    ChooseExportPlace(length, row);
    ending.Run([] {
        DoorDelay(75);
        Out(".");
    });
}

// The ASCII lines, then the ANSI lines, of the wall in wall.store: the 38
// dots the caller sees while the save runs, whatever is exported.
void PlanExports(ExportPlan& plan, DeferredEnd& ending) {
    for (int i = 0; i < kWallLines; ++i) PlaceExportLine(wall.store.lengths[i], plan.ascii[i], ending);
    for (int i = 0; i < kWallLines; ++i) PlaceExportLine(wall.store.lengths[i], plan.ansi[i], ending);
}

// A line that another node's save changed meanwhile is placed again for
// its new length (no dot: the caller has seen them all).
void FitPlan(ExportPlan& plan) {
    for (int i = 0; i < kWallLines; ++i) {
        if (plan.ascii[i].length != wall.store.lengths[i]) ChooseExportPlace(wall.store.lengths[i], plan.ascii[i]);
        if (plan.ansi[i].length != wall.store.lengths[i]) ChooseExportPlace(wall.store.lengths[i], plan.ansi[i]);
    }
}

// The stored wall with its oldest line dropped and the new comment at the
// bottom: the wall as this save stores it.
void PushComment() {
    for (int i = 0; i + 1 < kWallLines; ++i) wall.store.lines[i] = wall.store.lines[i + 1];
    wall.store.lines[kWallLines - 1] = wall.newComment;
    for (int i = 0; i < kWallLines; ++i) wall.store.lengths[i] = wall.store.lines[i].len;
}

std::string WallBytes() {
    std::string bytes;
    for (const auto& line : wall.store.lines) {
        AppendBytes(bytes, Str(line));
        bytes += "\r\n";
    }
    return bytes;
}

const char kClosingBytes[] = "\x1b[D\x01 \x1b[D\x0c";

uint8_t HeaderDashes() {
    int d = 72 - static_cast<int>(wall.config.bbsName.len);
    return static_cast<uint8_t>(d < 1 ? 1 : d);
}

std::string AsciiExport(const ExportRow* rows) {
    std::string out;
    AppendBytes(out, "\xDE\xDD\xDD");
    AppendBytes(out, CharString(0xC4, HeaderDashes()));
    out += ' ';
    AppendBytes(out, Str(wall.config.bbsName));
    AppendBytes(out, " \xDD\xDB\r\n");
    for (int i = 0; i < kWallLines; ++i) {
        AppendBytes(out, "\xDE\xDD\xDD");
        out.append(rows[i].before, ' ');
        AppendBytes(out, Str(wall.store.lines[i]));
        out.append(rows[i].after, ' ');
        AppendBytes(out, "\xDD\xDB\r\n");
    }
    AppendBytes(out, "\xDE\xDD\xDD" "M U R A L I S  ");
    AppendBytes(out, CharString(0xC4, 58));
    AppendBytes(out, " \xDD\xDB\r\n");
    out += kClosingBytes;
    return out;
}

// The ANSI export up to the board's closing codes: the screen it draws.
std::string AnsiScreen(const ExportRow* rows) {
    const char* leftFrame = "\x1b[0;30;44m\xDE\x1b[1;47m\xDD\x1b[37;44m\xDD";
    const char* rightFrame = "\x1b[47m\xDD\x1b[30;40m\xDD\x1b[44m \x1b[40m";
    std::string out;
    AppendBytes(out, "\x1b[40m\x1b[2J");
    AppendBytes(out, leftFrame);
    AppendBytes(out, CharString(0xC4, HeaderDashes()));
    AppendBytes(out, " \x1b[32m");
    AppendBytes(out, Str(wall.config.bbsName));
    AppendBytes(out, " \x1b[37;47m\xDD\x1b[30;40m\xDD\x1b[44m \x1b[40m");
    for (int i = 0; i < kWallLines; ++i) {
        AppendBytes(out, leftFrame);
        AppendBytes(out, Str("\x1b[") + LongToStr(rows[i].colour) + "m");
        out.append(rows[i].before, ' ');
        AppendBytes(out, Str(wall.store.lines[i]));
        out.append(rows[i].after, ' ');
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
    return out;
}

// One export written where the settings say. On this host the process's
// standard output is the caller's line, not a screen to copy the wall to:
// an empty path writes nothing. One that cannot be written is skipped and
// the activity log says why; the other is still written.
void WriteExport(const Str& path, const std::string& bytes) {
    if (Trim(path).empty()) return;
    Replacement r;
    if (!r.Prepare(path, bytes) || !r.Commit()) ReportFailure("Wall export not written: ", r.target, r.why);
}

// The plain and ANSI exports, then the web page: the ANSI export's screen,
// lines placed and coloured as there.
void WriteExports(const ExportPlan& plan) {
    WriteExport(wall.config.asciiFilePath, AsciiExport(plan.ascii));
    std::string ansi = AnsiScreen(plan.ansi);
    WriteExport(wall.config.ansiFilePath, ansi + kClosingBytes);
    if (!Trim(wall.config.htmlFilePath).empty())
        WriteExport(wall.config.htmlFilePath, WallPage(ansi, Str(wall.config.bbsName)));
}

// Takes back the entry LogComment added.
void UndoLogEntry(const LogUndo& undo) {
    if (undo.discarded) return;
    if (undo.created) {
        FileErase(LogPath());
        return;
    }
    DosFile f;
    int err = FileOpen(f, LogPath(), 1, kAccessReadWrite | kShareDenyNone);
    if (err != kDosOk) return;
    if (FileSeek(f, static_cast<uint32_t>(undo.sizeBefore)) == kDosOk) FileTruncate(f);
    FileClose(f);
}

// The files of the save, under the wall lock: the wall read again, the log
// entry first, then the new wall, then the exports and the page of the wall
// as now stored. False, with the activity log told, when the comment could
// not be saved; the log is then left as it was.
bool WriteSave(ExportPlan& plan, DeferredEnd& ending) {
    Str wallFile, why;
    int err = ResolveLinks(WallPath(), wallFile);
    if (err != kDosOk) {
        ReportFailure("Comment not saved: ", WallPath(), FileErrorText(err));
        return false;
    }
    // A wall that is no file (a directory, a device a link points to) is
    // never replaced, and no lock is made beside it.
    if (!FileOrMissing(wallFile, why)) {
        ReportFailure("Comment not saved: ", wallFile, why);
        return false;
    }
    WallLock lock;
    if (!lock.Take(wallFile, ending)) {
        ReportFailure("Comment not saved: ", lock.path, lock.why);
        return false;
    }
    // Another node may have saved since this caller's wall was drawn. A
    // wall that is there but cannot be read would be replaced by empty
    // lines and this comment: it is kept as it is instead.
    if (!LoadWall(why)) {
        ReportFailure("Comment not saved: ", wallFile, why);
        return false;
    }
    PushComment();
    Replacement newWall;
    if (!newWall.Prepare(WallPath(), WallBytes())) {
        ReportFailure("Comment not saved: ", newWall.target, newWall.why);
        return false;
    }
    LogUndo undo;
    if (!LogComment(undo, why)) {
        ReportFailure("Comment not saved: ", LogPath(), why);
        return false;
    }
    if (!newWall.Commit()) {
        UndoLogEntry(undo);
        ReportFailure("Comment not saved: ", newWall.target, newWall.why);
        return false;
    }
    FitPlan(plan);
    WriteExports(plan);
    return true;
}

}  // namespace

// Reads the wall file into wall.store, each line cut to 73 characters; lines
// past the file's end become empty. A wall that cannot be opened leaves the
// lines as they were: true when it is not there yet (a new wall), false,
// with the reason in `why`, when a file is there that the door cannot read
// as a wall (no permission to read it, a directory, a device).
bool LoadWall(Str& why) {
    DosFile f;
    int err = TextOpenRead(f, WallPath(), kShareDenyNone);
    bool readable = err == kDosOk || err == kDosFileNotFound || err == kDosPathNotFound;
    if (!readable) why = FileErrorText(err);
    if (err == kDosOk) {
        for (auto& line : wall.store.lines) {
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
    for (int i = 0; i < kWallLines; ++i) wall.store.lengths[i] = wall.store.lines[i].len;
    return readable;
}

bool LoadWall() {
    Str why;
    return LoadWall(why);
}

// A wall the door cannot read is shown empty and keeps every comment it
// holds; the sysop learns at once why callers' comments are refused.
void CheckWallAtStart() {
    Str why;
    if (!LoadWall(why)) AppendActivityLog(Str("Wall cannot be read, no comment can be saved: ") + WallPath() + ": " + why);
    if (IsNullDevice(LogPath()))
        AppendActivityLog(LogPath() + " is the null device: log discarded");
    else if (!FileOrMissing(LogPath(), why))
        AppendActivityLog(Str("Wall log is no file, no comment can be saved: ") + LogPath() + ": " + why);
}

// Appends the entry for the new comment to the log (creating it with its
// header when it is not there yet). False, with the reason in `why`, when
// the entry could not be written; nothing of it is left then.
bool LogComment(LogUndo& undo, Str& why) {
    DosDateTime now = CurrentDateTime();
    DosFile f;
    undo = LogUndo{};
    // The sysop's /dev/null throws the log away, as he chose; any other
    // device (an endless /dev/zero takes every write), a pipe or a
    // directory would lose the entry while the wall shows the comment.
    if (IsNullDevice(LogPath())) {
        undo.discarded = true;
        return true;
    }
    if (!FileOrMissing(LogPath(), why)) return false;
    int err = TextAppend(f, LogPath());
    if (err != kDosOk) {
        // Only a log that is not there yet is made anew: one that is there
        // but cannot be opened is a failure, never a reason to empty it.
        if (KindOfPath(LogPath()) != PathKind::kMissing || (err = TextCreate(f, LogPath())) != kDosOk) {
            why = FileErrorText(err);
            return false;
        }
        undo.created = true;
    }
    FileSizeBytes(f, &undo.sizeBefore);
    if (undo.created) {
        err = TextWriteLine(f, "Muralis - Logfile");
        if (err == kDosOk) err = TextWriteLine(f, Separator());
    }
    if (err == kDosOk)
        err = TextWriteLine(f, Str("Date : ") + LongToStr(now.day) + "." + LongToStr(now.month) + "." +
                                   LongToStr(now.year) + "  -=-  Time : " + LongToStr(now.hour) + ":" +
                                   LongToStr(now.minute) + "  -=-  User : " + Str(wall.callerName) + " on Line " +
                                   LongToStr(door.nodeNumber));
    if (err == kDosOk) err = TextWriteLine(f, Str("Comment : ") + Str(wall.newComment));
    if (err == kDosOk) err = TextWriteLine(f, Separator());
    // On the disk before the wall that shows the comment can be.
    if (err == kDosOk) err = FileSync(f);
    if (err != kDosOk) why = FileErrorText(err);
    int closeErr = FileClose(f);
    if (err == kDosOk && closeErr != kDosOk) {
        err = closeErr;
        why = FileErrorText(closeErr);
    }
    if (err != kDosOk) {
        UndoLogEntry(undo);
        return false;
    }
    return true;
}

// The save of the new comment as the caller's "yes" begins it: a progress
// dot for each of the 38 export lines; then, under the wall lock, the wall
// read again, the log entry, the new wall, both exports and the page. True
// when the comment is on the wall; false when it could not be saved, which
// the activity log tells with the file and the reason (nothing is logged as
// saved then). An end of the program that comes meanwhile cuts the dots
// short and is raised once the files are written.
bool SaveComment() {
    DeferredEnd ending;
    // The dots come first, laid out on the wall as it will be: nothing is
    // written until they are shown (or cut short), so a node killed
    // meanwhile leaves the files as they were.
    LoadWall();
    WallStore shown = wall.store;
    PushComment();
    ExportPlan plan;
    PlanExports(plan, ending);
    // The save starts again from the wall as read, which a wall file that
    // cannot be read leaves as it was.
    wall.store = shown;
    bool saved = WriteSave(plan, ending);
    ending.RaiseIfPending();
    return saved;
}

// The two exports of the wall as it is stored, with their progress dots,
// and the web page.
void ExportWall() {
    DeferredEnd ending;
    Str why;
    if (!LoadWall(why)) {
        ReportFailure("Wall export not written: ", WallPath(), why);
        return;
    }
    ExportPlan plan;
    PlanExports(plan, ending);
    WriteExports(plan);
    ending.RaiseIfPending();
}

// Checks at start that a save could write what it writes: the wall (or,
// where the wall is replaced by a rename, its directory), its lock and the
// log. Each one that cannot be written is told where the sysop looks, with
// the user the door runs as: otherwise every save would only answer the
// caller that it failed.
void CheckWallFilesWritable() {
    Str wallFile;
    if (ResolveLinks(WallPath(), wallFile) != kDosOk) wallFile = WallPath();
    const struct {
        Str path;
        bool byRename;
    } files[] = {{wallFile, true}, {LockPathOf(wallFile), false}, {LogPath(), false}};
    for (const auto& file : files) {
        int err = WriteAccessError(file.path, file.byRename);
        if (err == 0) continue;
        ReportSetupError("Comments cannot be saved: " + file.path.str() + " cannot be written by " +
                         DoorUserName() + " (" + std::strerror(err) + ")");
    }
}
