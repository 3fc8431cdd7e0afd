// DOS services on a POSIX host: DOS path texts translated to host paths with
// drive mapping and case-insensitive lookup, files opened with DOS sharing
// modes enforced through open-file-description locks, buffered text files in
// the run-time library's manner, record files, byte-range locks, the
// environment, the program's own path and the current directory.
//
// How sharing modes become locks. Every open takes locks on one description
// of the file (its lock description): deny all holds an exclusive lock on the
// whole file; deny write a shared lock on the whole file except a run of
// bytes far beyond anything DOS can address (the writer slots); deny none and
// compatibility hold no sharing lock, only a shared lock on a reader mark.
// Every open with write access also holds an exclusive lock on one writer
// slot of its own. The marks let a deny-all open see every other open, and a
// deny-write open see writers (an exclusive lock in the slots) without being
// put off by readers: a board that simply holds a shared lock on the whole
// file for reading lets other readers in, as DOS does, and keeps writers out;
// one that holds an exclusive lock keeps everyone out. Byte-range locks from
// LockRange live at DOS offsets and never touch the marks.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/program_end.h"

namespace {

constexpr int kDosInvalidAccess = 12;   // DOS: invalid access code in the file mode

// Marks and probe point, all beyond the 32-bit offsets DOS can address.
constexpr off_t kMarkBase = off_t(1) << 62;
constexpr off_t kProbePoint = kMarkBase;       // inside every sharing lock
constexpr off_t kReaderMark = kMarkBase + 1;   // held by opens without a sharing lock
constexpr off_t kWriterSlots = kMarkBase + 2;  // one byte held by each open with write access
constexpr off_t kWriterSlotCount = 4096;       // more writers of one file than any board has nodes

// A long text line is skipped up to this many characters beyond what is
// kept; a "line" longer than that (a huge file without line ends) ends the
// file there, so no text file costs more than a bounded read.
constexpr uint32_t kLongLineSkipLimit = 64 * 1024;

// What the last failing host call said, for the messages that tell a sysop
// why a file could not be used (see FileErrorText).
std::string lastFailure;

// ---------------------------------------------------------------------------
// Errors

// The DOS error for a failed host call. `missingIsPath` makes a missing
// name error 3 (path not found) instead of 2, for directories.
int DosErrorFromErrno(int e, bool missingIsPath = false) {
    if (e != 0) {
        const char* text = strerrordesc_np(e);
        lastFailure = text ? text : "";
    }
    switch (e) {
        case 0: return kDosOk;
        case ENOENT: return missingIsPath ? kDosPathNotFound : kDosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kDosPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case EEXIST:
        case ENOTEMPTY:
        case EBUSY:
        case EXDEV:
        case EAGAIN: return kDosAccessDenied;
        case EMFILE:
        case ENFILE: return kDosTooManyOpenFiles;
        case EBADF: return kDosInvalidHandle;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kDosWriteFault;
        default: return kDosAccessDenied;
    }
}

// ---------------------------------------------------------------------------
// Path translation

uint8_t FoldAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(static_cast<uint8_t>(a[i])) != FoldAscii(static_cast<uint8_t>(b[i]))) return false;
    return true;
}

bool IsSeparator(uint8_t c) { return c == '\\' || c == '/'; }

// An absolute host path held as its components, with a floor below which
// ".." does not climb (the root of a mapped drive).
struct HostPathParts {
    std::vector<std::string> parts;
    size_t floor = 0;

    std::string Text() const {
        if (parts.empty()) return "/";
        std::string s;
        for (const auto& p : parts) {
            s += '/';
            s += p;
        }
        return s;
    }
};

// Splits an absolute host path into components, resolving "." and ".." as
// text (DOS has no symbolic links, so "a\link\.." means "a").
void AppendHostText(HostPathParts& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == '/') ++i;
        size_t start = i;
        while (i < text.size() && text[i] != '/') ++i;
        std::string_view part = text.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (out.parts.size() > out.floor) out.parts.pop_back();
            continue;
        }
        out.parts.emplace_back(part);
    }
}

bool CurrentDirText(std::string& out) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return false;
    out = buf;
    return true;
}

// The base directory of a DOS path: a mapped drive, the host root, or the
// current directory. Consumes the drive prefix and the leading separator.
int PathBase(const Str& dosPath, size_t& pos, HostPathParts& base) {
    pos = 0;
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        uint8_t letter = FoldAscii(dosPath[0]);
        if (letter < 'A' || letter > 'Z') return kDosPathNotFound;
        char var[] = "TOLK_DRIVE_X";
        var[sizeof var - 2] = static_cast<char>(letter);
        const char* dir = std::getenv(var);
        if (!dir || !*dir) return kDosFileNotFound;  // an unmapped drive is a missing file
        if (dir[0] != '/') {
            std::string cwd;
            if (!CurrentDirText(cwd)) return kDosPathNotFound;
            AppendHostText(base, cwd);
        }
        AppendHostText(base, dir);
        base.floor = base.parts.size();
        pos = 2;
        if (pos < dosPath.size() && IsSeparator(dosPath[pos])) ++pos;
        return kDosOk;
    }
    if (!dosPath.empty() && IsSeparator(dosPath[0])) {
        pos = 1;
        return kDosOk;
    }
    std::string cwd;
    if (!CurrentDirText(cwd)) return kDosPathNotFound;
    AppendHostText(base, cwd);
    return kDosOk;
}

bool PathExists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `dir` whose name equals `name` without regard to ASCII case;
// the lowest in byte order when several do, so the choice never depends on
// the order the directory lists them in.
bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        if (!SameNameIgnoringCase(n, name)) continue;
        if (!any || n < found) found = std::string(n);
        any = true;
    }
    closedir(d);
    return any;
}

}  // namespace

// Translates a DOS path (see dos.h). Components are looked up one by one:
// exactly first, then without regard to ASCII case. A missing directory on
// the way is error 3, a missing last component error 2 (unless `forCreate`);
// `hostPath` is then still the best translation, with the missing names as
// given. A path naming a directory may end in a separator.
int HostPath(const Str& dosPath, bool forCreate, std::string& hostPath) {
    hostPath.clear();
    if (dosPath.Find(uint8_t{0}) >= 0) return kDosFileNotFound;  // no host name holds NUL
    size_t pos = 0;
    HostPathParts path;
    int err = PathBase(dosPath, pos, path);
    if (err != kDosOk) return err;

    std::vector<std::string> names;
    for (size_t i = pos; i <= dosPath.size();) {
        size_t start = i;
        while (i < dosPath.size() && !IsSeparator(dosPath[i])) ++i;
        if (i > start)
            names.emplace_back(reinterpret_cast<const char*>(dosPath.data()) + start, i - start);
        ++i;
    }

    int result = kDosOk;
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        bool last = k + 1 == names.size();
        if (name == ".") continue;
        if (name == "..") {
            if (path.parts.size() > path.floor) path.parts.pop_back();
            continue;
        }
        std::string dir = path.Text();
        if (result == kDosOk) {
            std::string exact = (dir == "/" ? "" : dir) + "/" + name;
            std::string other;
            if (PathExists(exact)) {
                path.parts.push_back(name);
            } else if (FindIgnoringCase(dir, name, other)) {
                path.parts.push_back(other);
            } else {
                path.parts.push_back(name);
                if (!last) result = kDosPathNotFound;
                else if (!forCreate) result = kDosFileNotFound;
                continue;
            }
            if (!last && !IsDirectory(path.Text())) result = kDosPathNotFound;
        } else {
            path.parts.push_back(name);
        }
    }
    hostPath = path.Text();
    return result;
}

// ---------------------------------------------------------------------------
// Opening files with sharing modes

namespace {

enum class Sharing { kNone, kDenyWrite, kDenyAll };

Sharing SharingOf(uint8_t mode) {
    switch (mode & 0x70) {
        case kShareDenyAll:
        case kShareDenyRead:  // no host lock keeps readers out but lets writers in: deny all
            return Sharing::kDenyAll;
        case kShareDenyWrite: return Sharing::kDenyWrite;
        default: return Sharing::kNone;
    }
}

// Sets a lock without waiting; false when another description holds a
// conflicting one (errno set).
bool SetLock(int fd, short type, off_t start, off_t length) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether another description holds a lock that a lock of `type` on the
// range would conflict with (one of them is then in `found`): with F_WRLCK
// any lock there, with F_RDLCK only an exclusive one.
bool OtherHoldsLock(int fd, off_t start, off_t length, short type = F_WRLCK, struct flock* found = nullptr) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    if (found) *found = fl;
    return fl.l_type != F_UNLCK;
}

// Takes a writer slot of its own for an open with write access (`fd` is
// open for writing). A slot held by another writer is passed over; a lock
// over the slots that is not a slot (someone denying writers) refuses.
bool TakeWriterSlot(int fd) {
    for (off_t slot = kWriterSlots; slot < kWriterSlots + kWriterSlotCount; ++slot) {
        if (SetLock(fd, F_WRLCK, slot, 1)) return true;
        struct flock holder = {};
        if (OtherHoldsLock(fd, slot, 1, F_WRLCK, &holder) && !(holder.l_start == slot && holder.l_len == 1))
            return false;
    }
    return false;
}

// A sharing conflict: access denied, and the reason for a sysop.
int Refused() {
    lastFailure = "in use by another program";
    return kDosAccessDenied;
}

int LockDescription(const DosFile& f) { return f.lockFd >= 0 ? f.lockFd : f.fd; }

// The sharing lock each open lock description holds over the DOS offsets
// (F_RDLCK or F_WRLCK), so that UnlockRange can put it back: a description
// cannot read its own locks.
std::vector<std::pair<int, short>> sharingLocks;

void NoteSharingLock(int fd, short type) {
    for (auto& e : sharingLocks)
        if (e.first == fd) {
            e.second = type;
            return;
        }
    sharingLocks.emplace_back(fd, type);
}

void ForgetSharingLock(int fd) {
    for (size_t i = 0; i < sharingLocks.size(); ++i)
        if (sharingLocks[i].first == fd) {
            sharingLocks[i] = sharingLocks.back();
            sharingLocks.pop_back();
            return;
        }
}

short SharingLockOf(int fd) {
    for (const auto& e : sharingLocks)
        if (e.first == fd) return e.second;
    return F_UNLCK;
}

void CloseDescriptions(DosFile& f) {
    ForgetSharingLock(LockDescription(f));
    if (f.lockFd >= 0) close(f.lockFd);
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    f.lockFd = -1;
}

// Opens a description of the file; never blocks (a pipe or a device opens at
// once), never passes into a program the door starts, and never makes a
// terminal that a path names the door's controlling terminal.
int OpenDescription(const std::string& host, int flags) {
    int fd = open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd >= 0) ForgetSharingLock(fd);  // a number reused after a file left open by mistake
    return fd;
}

// Takes the locks for `sharing` and checks the DOS conflicts, on a file just
// opened. `readable`/`writable` are the access of f.fd.
int TakeSharingLocks(DosFile& f, const std::string& host, Sharing sharing, bool readable, bool writeAccess) {
    int fd = f.fd;
    if (sharing == Sharing::kDenyAll) {
        if (!f.writable) {
            // An exclusive lock needs a description open for writing.
            int extra = OpenDescription(host, O_RDWR);
            if (extra >= 0) {
                f.lockFd = extra;
                fd = extra;
            } else {
                sharing = Sharing::kDenyWrite;  // the best a read-only caller can have
            }
        }
        if (sharing == Sharing::kDenyAll) {
            if (!SetLock(fd, F_WRLCK, 0, 0)) return Refused();
            NoteSharingLock(fd, F_WRLCK);
            return kDosOk;
        }
    }
    if (!readable) {
        // Shared locks need a description open for reading.
        int extra = OpenDescription(host, O_RDONLY);
        if (extra >= 0) {
            f.lockFd = extra;
            fd = extra;
        } else {
            if (sharing == Sharing::kDenyWrite) {  // stronger than asked, never weaker
                if (!SetLock(fd, F_WRLCK, 0, 0)) return Refused();
                NoteSharingLock(fd, F_WRLCK);
            }
            return kDosOk;  // no marks to be had; the open stays unlocked
        }
    }
    if (sharing == Sharing::kDenyWrite) {
        if (!SetLock(fd, F_RDLCK, 0, kWriterSlots) || !SetLock(fd, F_RDLCK, kWriterSlots + kWriterSlotCount, 0))
            return Refused();
        NoteSharingLock(fd, F_RDLCK);
    } else {
        if (!SetLock(fd, F_RDLCK, kReaderMark, 1)) return Refused();
    }
    if (writeAccess && !TakeWriterSlot(f.fd)) return Refused();
    // The checks come after the locks, so that of two opens racing each
    // other at least the later one sees the earlier.
    if (writeAccess && OtherHoldsLock(fd, kProbePoint, 1)) return Refused();
    if (sharing == Sharing::kDenyWrite && OtherHoldsLock(fd, kWriterSlots, kWriterSlotCount, F_RDLCK))
        return Refused();
    return kDosOk;
}

// Opens `path` with access 0 (read), 1 (write) or 2 (read/write) and the
// sharing bits of `mode`. With `create` a missing file is made and an
// existing one emptied once the locks are held. `extraFlags` are added to
// the host open (O_APPEND).
int OpenFile(DosFile& f, const Str& path, int access, uint8_t mode, bool create, int extraFlags = 0,
             bool regularOnly = false) {
    if (f.fd >= 0) FileClose(f);
    f = DosFile{};
    f.name = path;
    lastFailure.clear();
    if (access < 0 || access > 2) return kDosInvalidAccess;
    if (path.empty()) return kDosFileNotFound;
    std::string host;
    int err = HostPath(path, create, host);
    if (err != kDosOk) return err;

    bool writeAccess = access != 0;
    bool readable = true;
    int flags = (writeAccess ? O_RDWR : O_RDONLY) | extraFlags;
    if (create) flags |= O_CREAT;
    int fd = OpenDescription(host, flags);
    if (fd < 0 && access == 1 && (errno == EACCES || errno == EPERM)) {
        // A write-only open of a file the caller may not read.
        fd = OpenDescription(host, (flags & ~O_RDWR) | O_WRONLY);
        readable = false;
    }
    if (fd < 0) return DosErrorFromErrno(errno);

    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && !regularOnly))) {
        // Directories, pipes and sockets are not files to DOS; nor is a
        // device a text to read (an endless /dev/zero has no last line).
        lastFailure = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        close(fd);
        return kDosAccessDenied;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    f.fd = fd;
    f.writable = writeAccess;

    // Devices (the NUL of a sysop's "/dev/null") are shared by everyone, as in DOS.
    err = S_ISREG(st.st_mode) ? TakeSharingLocks(f, host, SharingOf(mode), readable, writeAccess) : kDosOk;
    if (err == kDosOk && create && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) err = DosErrorFromErrno(errno);
    if (err != kDosOk) {
        CloseDescriptions(f);
        return err;
    }
    return kDosOk;
}

// Writes all of `n` bytes, retrying short writes; the DOS error otherwise.
int WriteAll(int fd, const uint8_t* p, size_t n, size_t* done = nullptr) {
    size_t total = 0;
    int err = kDosOk;
    while (total < n) {
        ssize_t w = write(fd, p + total, n - total);
        if (w < 0) {
            if (errno == EINTR) continue;
            err = DosErrorFromErrno(errno);
            break;
        }
        if (w == 0) {
            lastFailure = "no space left on device";
            err = kDosWriteFault;
            break;
        }
        total += static_cast<size_t>(w);
    }
    if (done) *done = total;
    return err;
}

// Reads up to `n` bytes, retrying short reads until the end of the file.
int ReadAll(int fd, uint8_t* p, size_t n, size_t* done) {
    size_t total = 0;
    while (total < n) {
        ssize_t r = read(fd, p + total, n - total);
        if (r < 0) {
            if (errno == EINTR) continue;
            *done = total;
            return kDosReadFault;
        }
        if (r == 0) break;
        total += static_cast<size_t>(r);
    }
    *done = total;
    return kDosOk;
}

int FlushText(DosFile& f) {
    if (!f.isText || !f.writable || f.bufferLen == 0) return kDosOk;
    int err = WriteAll(f.fd, f.buffer, f.bufferLen);
    f.bufferLen = 0;
    return err;
}

}  // namespace

// Opens an existing record file with the access and sharing of `mode`
// (read/write, compatibility unless the caller says otherwise). A device
// opens too (the NUL of a sysop's "/dev/null"); pipes, sockets and
// directories do not.
int FileOpen(DosFile& f, const Str& path, uint32_t recordSize, uint8_t mode) {
    int err = OpenFile(f, path, mode & 0x07, mode, false);
    f.recordSize = recordSize ? recordSize : 1;
    return err;
}

// As FileOpen, for a file read to its end: only a regular file opens (a
// device never ends, a terminal would wait for someone to type).
int FileOpenRegular(DosFile& f, const Str& path, uint32_t recordSize, uint8_t mode) {
    int err = OpenFile(f, path, mode & 0x07, mode, false, 0, true);
    f.recordSize = recordSize ? recordSize : 1;
    return err;
}

// Creates a record file, or empties an existing one, for reading and
// writing, with the sharing bits of `sharing`. An existing file is only
// emptied once the sharing locks are held: a refused create leaves it
// untouched.
int FileCreate(DosFile& f, const Str& path, uint32_t recordSize, uint8_t sharing) {
    int err = OpenFile(f, path, 2, sharing, true);
    f.recordSize = recordSize ? recordSize : 1;
    return err;
}

// Reads up to `records` whole records. With `recordsRead` the count read is
// reported and a short read is no error; without it, reading fewer records
// than asked is error 100. A partial final record is not read: the position
// stays at its start.
int FileRead(DosFile& f, void* buffer, uint32_t records, uint32_t* recordsRead) {
    if (recordsRead) *recordsRead = 0;
    if (f.fd < 0) return kDosNotOpen;
    uint64_t want = uint64_t(records) * f.recordSize;
    size_t got = 0;
    int err = ReadAll(f.fd, static_cast<uint8_t*>(buffer), want, &got);
    uint32_t whole = static_cast<uint32_t>(got / f.recordSize);
    size_t extra = got - size_t(whole) * f.recordSize;
    if (extra > 0) lseek(f.fd, -static_cast<off_t>(extra), SEEK_CUR);
    if (recordsRead) *recordsRead = whole;
    if (err != kDosOk) return err;
    if (!recordsRead && whole < records) return kDosReadFault;
    return kDosOk;
}

// Writes `records` records. With `recordsWritten` a full disk shows as a
// smaller count; without it, as error 101.
int FileWrite(DosFile& f, const void* buffer, uint32_t records, uint32_t* recordsWritten) {
    lastFailure.clear();
    if (recordsWritten) *recordsWritten = 0;
    if (f.fd < 0) return kDosNotOpen;
    if (!f.writable) return kDosAccessDenied;
    size_t done = 0;
    int err = WriteAll(f.fd, static_cast<const uint8_t*>(buffer), size_t(uint64_t(records) * f.recordSize), &done);
    uint32_t whole = static_cast<uint32_t>(done / f.recordSize);
    if (recordsWritten) {
        *recordsWritten = whole;
        return err == kDosWriteFault ? kDosOk : err;
    }
    return err;
}

// Moves to record `record` (0-based); beyond the end is allowed, as in DOS.
int FileSeek(DosFile& f, uint32_t record) {
    if (f.fd < 0) return kDosNotOpen;
    if (lseek(f.fd, static_cast<off_t>(uint64_t(record) * f.recordSize), SEEK_SET) < 0) return kDosReadFault;
    return kDosOk;
}

// The number of whole records in the file.
int FileSizeRecords(DosFile& f, uint32_t* records) {
    uint64_t bytes = 0;
    int err = FileSizeBytes(f, &bytes);
    uint64_t n = bytes / f.recordSize;
    *records = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
    return err;
}

int FileSizeBytes(DosFile& f, uint64_t* bytes) {
    *bytes = 0;
    if (f.fd < 0) return kDosNotOpen;
    struct stat st;
    if (fstat(f.fd, &st) != 0) return kDosReadFault;
    *bytes = static_cast<uint64_t>(st.st_size);
    if (f.isText && f.writable) *bytes += f.bufferLen;
    return kDosOk;
}

// Writes what a text file still holds, closes the file and gives up its
// locks. Closing a file that is not open is error 103.
int FileClose(DosFile& f) {
    if (f.fd < 0) return kDosNotOpen;
    lastFailure.clear();
    int err = FlushText(f);
    ForgetSharingLock(LockDescription(f));
    int lockFd = f.lockFd;
    f.lockFd = -1;
    if (lockFd >= 0) close(lockFd);
    if (close(f.fd) != 0 && err == kDosOk && errno != EINTR) err = DosErrorFromErrno(errno);
    f.fd = -1;
    f.bufferPos = f.bufferLen = 0;
    f.textEnded = false;
    return err;
}

// ---------------------------------------------------------------------------
// Text files

// Opens an existing text file for reading with the sharing bits of
// `sharing`. Only a regular file is read as text: a device or a pipe fails
// like a file the door may not open.
int TextOpenRead(DosFile& f, const Str& path, uint8_t sharing) {
    int err = OpenFile(f, path, 0, sharing, false, 0, true);
    f.isText = true;
    f.recordSize = 1;
    return err;
}

// Creates (or empties) a text file for writing with the sharing bits of
// `sharing`.
int TextCreate(DosFile& f, const Str& path, uint8_t sharing) {
    int err = OpenFile(f, path, 1, sharing, true);
    f.isText = true;
    f.recordSize = 1;
    return err;
}

// Opens an existing text file for writing at its end. A Ctrl-Z in the
// file's last 128 bytes is cut off with what follows it, as DOS's Append
// does. Every write goes to the end of the file as it is then, so that nodes
// appending to one log never overwrite each other's lines. The file must
// exist; its sharing is that of `sharing`.
int TextAppend(DosFile& f, const Str& path, uint8_t sharing) {
    int err = OpenFile(f, path, 1, sharing, false, O_APPEND);
    f.isText = true;
    f.recordSize = 1;
    if (err != kDosOk) return err;
    off_t end = lseek(f.fd, 0, SEEK_END);
    if (end < 0) {
        FileClose(f);
        return kDosReadFault;
    }
    // Look back over the last block for the first Ctrl-Z in it.
    if (end > 0) {
        off_t from = end > 128 ? end - 128 : 0;
        uint8_t tail[128];
        ssize_t n = pread(f.fd, tail, static_cast<size_t>(end - from), from);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (tail[i] == 0x1A) {
                    off_t at = from + i;
                    if (ftruncate(f.fd, at) == 0) lseek(f.fd, at, SEEK_SET);
                    break;
                }
            }
        }
    }
    return kDosOk;
}

namespace {

// The next character of a text file being read, or -1 at its end (the
// physical end or a Ctrl-Z, which is not consumed).
int PeekText(DosFile& f) {
    if (f.textEnded) return -1;
    if (f.bufferPos >= f.bufferLen) {
        size_t got = 0;
        f.bufferPos = f.bufferLen = 0;
        if (ReadAll(f.fd, f.buffer, sizeof f.buffer, &got) != kDosOk || got == 0) {
            f.textEnded = true;
            return -1;
        }
        f.bufferLen = static_cast<uint32_t>(got);
    }
    uint8_t c = f.buffer[f.bufferPos];
    if (c == 0x1A) {
        f.textEnded = true;
        return -1;
    }
    return c;
}

}  // namespace

// Reads one line, keeping at most `maxLength` characters; the rest of a
// longer line is skipped, up to a bound: a line that goes on past it ends
// the file there. CR LF, LF or a lone CR end a line; Ctrl-Z or the physical
// end end the last one. At the end of the file the line is empty.
int TextReadLine(DosFile& f, Str& line, uint8_t maxLength) {
    line.Clear();
    if (f.fd < 0) return kDosNotOpen;
    if (!f.isText || f.writable) return kDosAccessDenied;
    uint32_t skipped = 0;
    for (;;) {
        int c = PeekText(f);
        if (c < 0) return kDosOk;
        ++f.bufferPos;
        if (c == '\n') return kDosOk;
        if (c == '\r') {
            if (PeekText(f) == '\n') ++f.bufferPos;
            return kDosOk;
        }
        if (line.size() < maxLength) {
            line += static_cast<uint8_t>(c);
        } else if (++skipped > kLongLineSkipLimit) {
            f.textEnded = true;
            return kDosOk;
        }
    }
}

// True when no character is left before the physical end or a Ctrl-Z. A
// file not open for reading counts as ended.
bool TextEof(DosFile& f) {
    if (f.fd < 0 || !f.isText || f.writable) return true;
    return PeekText(f) < 0;
}

// Adds `text` to a text file open for writing; written out when the buffer
// fills and at FileClose.
int TextWrite(DosFile& f, const Str& text) {
    if (f.fd < 0) return kDosNotOpen;
    if (!f.isText || !f.writable) return kDosAccessDenied;
    size_t n = text.size();
    const uint8_t* p = text.data();
    while (n > 0) {
        if (f.bufferLen == sizeof f.buffer) {
            int err = FlushText(f);
            if (err != kDosOk) return err;
        }
        size_t room = sizeof f.buffer - f.bufferLen;
        size_t k = n < room ? n : room;
        std::memcpy(f.buffer + f.bufferLen, p, k);
        f.bufferLen += static_cast<uint32_t>(k);
        p += k;
        n -= k;
    }
    return kDosOk;
}

// Adds `text` and a CR LF line end.
int TextWriteLine(DosFile& f, const Str& text) {
    int err = TextWrite(f, text);
    if (err != kDosOk) return err;
    return TextWrite(f, "\r\n");
}

// ---------------------------------------------------------------------------
// Names in directories

int FileErase(const Str& path) {
    lastFailure.clear();
    std::string host;
    int err = HostPath(path, false, host);
    if (err != kDosOk) return err;
    if (IsDirectory(host)) return kDosAccessDenied;
    if (unlink(host.c_str()) != 0) return DosErrorFromErrno(errno);
    return kDosOk;
}

// Renames `from` (a file or a directory) to `to`, replacing an existing
// file `to` in one step, so that a reader sees the old file or the new one
// and never neither.
int FileRename(const Str& from, const Str& to) {
    lastFailure.clear();
    std::string hostFrom, hostTo;
    int err = HostPath(from, false, hostFrom);
    if (err != kDosOk) return err;
    err = HostPath(to, true, hostTo);
    if (err != kDosOk) return err;
    // Only a file is replaced: never a directory, and never a device or a
    // pipe that a path happens to name (renaming over "/dev/null" would
    // remove the device for everyone).
    struct stat st;
    if ((lstat(hostTo.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) || IsDirectory(hostTo)) {
        lastFailure = IsDirectory(hostTo) ? "is a directory" : "not a regular file";
        return kDosAccessDenied;
    }
    if (rename(hostFrom.c_str(), hostTo.c_str()) != 0) return DosErrorFromErrno(errno);
    return kDosOk;
}

// Whether `path` names an existing file (not a directory).
bool FileExists(const Str& path) {
    std::string host;
    if (HostPath(path, false, host) != kDosOk) return false;
    struct stat st;
    return stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

// DOS wildcard match without regard to ASCII case: "*" any run of
// characters, "?" one character; "*.*" matches every name, and a pattern
// ending in "." matches only names without an extension.
bool MatchGlob(std::string_view pat, std::string_view name) {
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pat.size() &&
                   (pat[p] == '?' || FoldAscii(static_cast<uint8_t>(pat[p])) == FoldAscii(static_cast<uint8_t>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

bool MatchDosPattern(std::string_view pat, std::string_view name) {
    if (pat == "*.*") return true;
    if (pat.size() > 1 && pat.back() == '.') {
        if (name.find('.') != std::string_view::npos) return false;
        pat.remove_suffix(1);
    }
    return MatchGlob(pat, name);
}

}  // namespace

// Finds a file or directory matching `pattern`; wildcards are allowed in the
// last component only. Of several matches the lowest name in byte order is
// reported, so the result does not depend on the directory's order.
bool FindFirst(const Str& pattern, Str& found) {
    found.Clear();
    size_t cut = 0;  // start of the name part
    for (size_t i = 0; i < pattern.size(); ++i)
        if (IsSeparator(pattern[i]) || (i == 1 && pattern[i] == ':')) cut = i + 1;
    Str dirPart = pattern.Sub(0, cut);
    Str namePart = pattern.Sub(cut);
    if (namePart.empty() || namePart == "." || namePart == "..") return false;
    std::string name = namePart.str();
    if (name.find_first_of("*?") == std::string::npos) {
        std::string host;
        if (HostPath(pattern, false, host) != kDosOk) return false;
        found = Str(std::string_view(host).substr(host.rfind('/') + 1));
        return true;
    }
    std::string dir;
    if (dirPart.empty()) {
        if (!CurrentDirText(dir)) return false;
    } else if (HostPath(dirPart, false, dir) != kDosOk) {
        return false;
    }
    if (dirPart.Find('*') >= 0 || dirPart.Find('?') >= 0) return false;
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    std::string best;
    bool any = false;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == ".." || n.size() > 255) continue;
        if (!MatchDosPattern(name, n)) continue;
        if (!any || n < best) best = std::string(n);
        any = true;
    }
    closedir(d);
    if (any) found = Str(std::string_view(best));
    return any;
}

// ---------------------------------------------------------------------------
// Environment, program path and directories

// The value of an environment variable, cut to 255 characters; empty when
// the variable is not set.
Str GetEnv(const char* name) {
    const char* v = name ? std::getenv(name) : nullptr;
    return v ? Str(v) : Str();
}

// Sets an environment variable for the rest of the run and for every program
// the door starts.
void SetEnv(const char* name, const Str& value) { setenv(name, value.str().c_str(), 1); }

namespace {

std::string programPath;

std::string ExecutableFromProc() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

// `text` made absolute against the current directory, "." and ".." taken
// as text; symbolic links stay as they are.
std::string AbsoluteText(const std::string& text) {
    HostPathParts parts;
    if (text.empty() || text[0] != '/') {
        std::string cwd;
        if (!CurrentDirText(cwd)) return text;
        AppendHostText(parts, cwd);
    }
    AppendHostText(parts, text);
    return parts.Text();
}

bool IsExecutableFile(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

// Notes the program's first command-line word and works out the program
// file's path from it at once (the current directory may change later): a
// word with a "/" is taken against the current directory, a bare name is
// looked up through PATH; symbolic links are not followed, so a program
// linked into a door directory finds its files there. When neither works,
// the kernel's name of the executable is used.
void SetProgramArgument(const char* argv0) {
    programPath.clear();
    std::string word = argv0 ? argv0 : "";
    if (word.find('/') != std::string::npos) {
        programPath = AbsoluteText(word);
    } else if (!word.empty()) {
        const char* path = std::getenv("PATH");
        std::string list = path ? path : "";
        size_t start = 0;
        for (;;) {
            size_t colon = list.find(':', start);
            std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + word;
            if (IsExecutableFile(candidate)) {
                programPath = AbsoluteText(candidate);
                break;
            }
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    if (programPath.empty() || !IsExecutableFile(programPath)) programPath = ExecutableFromProc();
}

// The program file's full host path (see SetProgramArgument), cut to 255.
Str ProgramPath() {
    if (programPath.empty()) programPath = ExecutableFromProc();
    return Str(std::string_view(programPath));
}

// The current directory as a host path, without a trailing "/" except for
// the root. A directory longer than 255 characters is error 3.
int GetCurrentDir(Str& dir) {
    dir.Clear();
    std::string cwd;
    if (!CurrentDirText(cwd)) return kDosPathNotFound;
    if (cwd.size() > 255) return kDosPathNotFound;
    dir = Str(std::string_view(cwd));
    return kDosOk;
}

// Changes the current directory; a drive prefix selects the drive's mapped
// directory ("X:" alone is its root).
int ChangeDir(const Str& dir) {
    if (dir.empty()) return kDosPathNotFound;
    std::string host;
    int err = HostPath(dir, false, host);
    if (err != kDosOk) return kDosPathNotFound;
    if (chdir(host.c_str()) != 0) return DosErrorFromErrno(errno, true);
    return kDosOk;
}

// The full host path of a DOS path: separators made "/", the drive mapped,
// existing names in their case on disk, missing names as given.
Str ExpandPath(const Str& path) {
    std::string host;
    HostPath(path, false, host);
    if (host.empty()) {
        // Only an unmapped drive or a NUL byte leaves no translation.
        return path;
    }
    return Str(std::string_view(host));
}

// Cuts the file at the current position (DOS: a write of no bytes).
int FileTruncate(DosFile& f) {
    if (f.fd < 0) return kDosNotOpen;
    lastFailure.clear();
    int err = FlushText(f);
    if (err != kDosOk) return err;
    off_t at = lseek(f.fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(f.fd, at) != 0) return DosErrorFromErrno(errno);
    return kDosOk;
}

int FileSync(DosFile& f) {
    if (f.fd < 0) return kDosNotOpen;
    lastFailure.clear();
    int err = FlushText(f);
    if (err != kDosOk) return err;
    if (fsync(f.fd) == 0) return kDosOk;
    int e = errno;
    if (e == EINVAL || e == EROFS) return kDosOk;  // a device, or nothing to keep
    err = DosErrorFromErrno(e);
    return e == EIO ? kDosWriteFault : err;
}

int SyncDirectoryOf(const Str& path) {
    std::string host;
    int err = HostPath(path, false, host);
    if (err != kDosOk) return err;
    size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : host.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno, true);
    err = fsync(fd) == 0 || errno == EINVAL ? kDosOk : DosErrorFromErrno(errno);
    close(fd);
    return err;
}

int FileTakeModeOf(DosFile& f, const Str& path) {
    if (f.fd < 0) return kDosNotOpen;
    std::string host;
    int err = HostPath(path, false, host);
    if (err != kDosOk) return err;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
    // Only root may give a file away; its owner may still give it a group
    // he belongs to.
    if (fchown(f.fd, st.st_uid, st.st_gid) != 0 && fchown(f.fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // The file stays the door's own; its permissions are still kept.
    }
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(f.fd, st.st_mode & 07777) != 0) return DosErrorFromErrno(errno);
    return kDosOk;
}

// Follows symbolic links at the end of `path` (a link to a link too, up to
// the host's own limit), so that a file shared through a link is replaced
// where it lives. A link that points nowhere yet gives the path it names. The
// result is a full host path; error 3 when it does not fit a path text or the
// links go round in a circle.
int ResolveLinks(const Str& path, Str& resolved) {
    resolved.Clear();
    std::string host;
    int err = HostPath(path, true, host);
    if (err != kDosOk) return err;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops >= 40) {
            lastFailure = "too many levels of symbolic links";
            return kDosPathNotFound;
        }
        char buf[4096];
        ssize_t n = readlink(host.c_str(), buf, sizeof buf - 1);
        if (n <= 0) break;
        std::string target(buf, static_cast<size_t>(n));
        if (target[0] != '/') target = host.substr(0, host.rfind('/') + 1) + target;
        HostPathParts parts;
        AppendHostText(parts, target);
        host = parts.Text();
    }
    if (host.size() > 255) {
        lastFailure = "path too long";
        return kDosPathNotFound;
    }
    resolved = Str(std::string_view(host));
    return kDosOk;
}

// What a path names, following links.
PathKind KindOfPath(const Str& path) {
    std::string host;
    if (HostPath(path, false, host) != kDosOk) return PathKind::kMissing;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return PathKind::kMissing;
    if (S_ISREG(st.st_mode)) return PathKind::kFile;
    if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
    return PathKind::kOther;
}

// The DOS error in words, with what the host said about the last failure
// when there is something to add: "access denied (Read-only file system)".
Str FileErrorText(int error) {
    std::string out;
    switch (error) {
        case kDosOk: out = "no error"; break;
        case kDosFileNotFound: out = "file not found"; break;
        case kDosPathNotFound: out = "path not found"; break;
        case kDosTooManyOpenFiles: out = "too many open files"; break;
        case kDosAccessDenied: out = "access denied"; break;
        case kDosInvalidHandle: out = "invalid file handle"; break;
        case kDosReadFault: out = "disk read error"; break;
        case kDosWriteFault: out = "disk write error"; break;
        case kDosNotOpen: out = "file not open"; break;
        default: out = "DOS error " + std::to_string(error); break;
    }
    if (error != kDosOk && !lastFailure.empty()) out += " (" + lastFailure + ")";
    return Str(std::string_view(out));
}

// ---------------------------------------------------------------------------
// Byte-range locks

// Locks `length` bytes at `offset` against every other description, without
// waiting. A conflict is DOS error 33. Length 0 locks nothing.
int LockRange(DosFile& f, uint64_t offset, uint64_t length) {
    if (f.fd < 0) return kDosInvalidHandle;
    if (length == 0) return kDosOk;
    if (offset >= uint64_t(kMarkBase) || length > uint64_t(kMarkBase) - offset) return kDosInvalidFunction;
    int fd = LockDescription(f);
    if (SetLock(fd, F_WRLCK, static_cast<off_t>(offset), static_cast<off_t>(length))) return kDosOk;
    if (errno == EBADF) {
        // A read-only description can hold only shared locks.
        if (SetLock(fd, F_RDLCK, static_cast<off_t>(offset), static_cast<off_t>(length))) return kDosOk;
    }
    return (errno == EAGAIN || errno == EACCES) ? kDosLockViolation : DosErrorFromErrno(errno);
}

// Unlocks a range locked with LockRange. The file's own sharing lock over
// that range is put back, so unlocking never opens the file to others.
int UnlockRange(DosFile& f, uint64_t offset, uint64_t length) {
    if (f.fd < 0) return kDosInvalidHandle;
    if (length == 0) return kDosOk;
    if (offset >= uint64_t(kMarkBase) || length > uint64_t(kMarkBase) - offset) return kDosInvalidFunction;
    int fd = LockDescription(f);
    off_t start = static_cast<off_t>(offset), len = static_cast<off_t>(length);
    if (!SetLock(fd, F_UNLCK, start, len)) return DosErrorFromErrno(errno);
    short sharing = SharingLockOf(fd);
    if (sharing != F_UNLCK) SetLock(fd, sharing, start, len);
    return kDosOk;
}

// SHARE's services are always there: the host's locks need no resident program.
bool ShareInstalled() { return true; }

// Raises a run-time error for a non-zero DOS error, reported at the caller.
__attribute__((noinline)) void IoCheck(int error) {
    if (error != 0) RunErrorAt(error, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}
