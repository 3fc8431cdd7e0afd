// Files on the host as DOS opens them: the one open that every record and
// text file passes through (path translated, only files and devices, the
// sharing locks taken), record files read and written in whole records,
// closing, cutting and making durable, erasing and renaming, and the DOS
// errors with the host's reason for a sysop.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dos_internal.h"
#include "platform/program_end.h"

using namespace dos_internal;

namespace {

constexpr int kDosInvalidAccess = 12;   // DOS: invalid access code in the file mode

DurableStepRecorder durableStepRecorder = nullptr;

void Record(DurableStep step, const Str& path, const Str& to = Str()) {
    if (durableStepRecorder) durableStepRecorder(step, path, to);
}

}  // namespace

namespace dos_internal {

std::string& lastFailure = *new std::string;

// The DOS error for a failed host call. `missingIsPath` makes a missing
// name error 3 (path not found) instead of 2, for directories.
int DosErrorFromErrno(int e, bool missingIsPath) {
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

// Opens `path` with access 0 (read), 1 (write) or 2 (read/write) and the
// sharing bits of `mode`. With `create` a missing file is made and an
// existing one emptied once the locks are held. `extraFlags` are added to
// the host open (O_APPEND). With `regularOnly` a device fails as well.
int OpenFile(DosFile& f, const Str& path, int access, uint8_t mode, bool create, int extraFlags, bool regularOnly) {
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
    err = S_ISREG(st.st_mode) ? TakeSharingLocks(f, host, mode, readable, writeAccess) : kDosOk;
    if (err == kDosOk && create && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) err = DosErrorFromErrno(errno);
    if (err != kDosOk) {
        ReleaseSharingLocks(f);
        close(f.fd);
        f.fd = -1;
        return err;
    }
    return kDosOk;
}

// Writes all of `n` bytes, retrying short writes; the DOS error otherwise.
int WriteAll(int fd, const uint8_t* p, size_t n, size_t* done) {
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

}  // namespace dos_internal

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

// The file's size in bytes; a text file being written counts what its
// buffer still holds.
int FileSizeBytes(DosFile& f, uint64_t* bytes) {
    *bytes = 0;
    if (f.fd < 0) return kDosNotOpen;
    struct stat st;
    if (fstat(f.fd, &st) != 0) return kDosReadFault;
    *bytes = static_cast<uint64_t>(st.st_size);
    if (f.isText && f.writable) *bytes += f.bufferLen;
    return kDosOk;
}

DosFile::DosFile(DosFile&& other) noexcept { *this = std::move(other); }

// Takes over `other`'s open file, closing the one this held.
DosFile& DosFile::operator=(DosFile&& other) noexcept {
    if (this == &other) return *this;
    if (fd >= 0) FileClose(*this);
    fd = other.fd;
    lockFd = other.lockFd;
    recordSize = other.recordSize;
    isText = other.isText;
    writable = other.writable;
    std::memcpy(buffer, other.buffer, sizeof buffer);
    bufferPos = other.bufferPos;
    bufferLen = other.bufferLen;
    textEnded = other.textEnded;
    name = other.name;
    other.fd = -1;
    other.lockFd = -1;
    other.bufferPos = other.bufferLen = 0;
    return *this;
}

// A file still open as it goes away is closed as FileClose closes it. The
// reason of a failure the door is about to report is kept: closing here is
// no failure of its own.
DosFile::~DosFile() {
    if (fd < 0) return;
    std::string failure = lastFailure;
    FileClose(*this);
    lastFailure = failure;
}

// Writes what a text file still holds, closes the file and gives up its
// locks. Closing a file that is not open is error 103.
int FileClose(DosFile& f) {
    if (f.fd < 0) return kDosNotOpen;
    lastFailure.clear();
    int err = FlushText(f);
    ReleaseSharingLocks(f);
    if (close(f.fd) != 0 && err == kDosOk && errno != EINTR) err = DosErrorFromErrno(errno);
    f.fd = -1;
    f.bufferPos = f.bufferLen = 0;
    f.textEnded = false;
    return err;
}

namespace {

// The file as written so far, for an operation on the file itself: error
// 103 when it is not open, else what writing out a text file's buffer gives.
int WrittenOut(DosFile& f) {
    if (f.fd < 0) return kDosNotOpen;
    lastFailure.clear();
    return FlushText(f);
}

}  // namespace

// Cuts the file at the current position (DOS: a write of no bytes).
int FileTruncate(DosFile& f) {
    int err = WrittenOut(f);
    if (err != kDosOk) return err;
    off_t at = lseek(f.fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(f.fd, at) != 0) return DosErrorFromErrno(errno);
    return kDosOk;
}

// Makes what was written to the file durable (on the disk, not only in the
// host's cache), so that a crash or a power cut after it cannot take it
// back; a full disk that the host reports only now is error 101. A device,
// or a file system with nothing to keep, has nothing to sync: no error.
int FileSync(DosFile& f) {
    int err = WrittenOut(f);
    if (err != kDosOk) return err;
    if (fsync(f.fd) == 0) {
        Record(DurableStep::kSync, f.name);
        return kDosOk;
    }
    int e = errno;
    if (e == EINVAL || e == EROFS) return kDosOk;  // a device, or nothing to keep
    err = DosErrorFromErrno(e);
    return e == EIO ? kDosWriteFault : err;
}

// Makes the names in the directory that holds `path` durable (a file just
// renamed there), as FileSync does for a file's contents.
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
    if (err == kDosOk) Record(DurableStep::kSyncDirectory, path);
    return err;
}

// Gives an open file the permissions of the file at `path` (and its owner
// and group, as far as the host lets the door give them), so that a file
// replaced by renaming another over it keeps them. Returns the DOS error.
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

// ---------------------------------------------------------------------------
// Names in directories

// Erases a file; a directory is access denied.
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
    Record(DurableStep::kRename, from, to);
    return kDosOk;
}

// Whether `path` names an existing file (not a directory).
bool FileExists(const Str& path) {
    std::string host;
    if (HostPath(path, false, host) != kDosOk) return false;
    struct stat st;
    return stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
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

void SetDurableStepRecorder(DurableStepRecorder recorder) { durableStepRecorder = recorder; }

// Raises a run-time error for a non-zero DOS error, reported at the caller.
__attribute__((noinline)) void IoCheck(int error) {
    if (error != 0) RunErrorAt(error, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}
