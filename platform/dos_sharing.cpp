// DOS sharing modes and byte-range locks on the host, both made of
// open-file-description locks (F_OFD_SETLK), so that they hold between the
// door's own nodes and any board that locks the same way.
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

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_internal.h"

using namespace dos_internal;

namespace {

// Marks and probe point, all beyond the 32-bit offsets DOS can address.
constexpr off_t kMarkBase = off_t(1) << 62;
constexpr off_t kProbePoint = kMarkBase;       // inside every sharing lock
constexpr off_t kReaderMark = kMarkBase + 1;   // held by opens without a sharing lock
constexpr off_t kWriterSlots = kMarkBase + 2;  // one byte held by each open with write access
constexpr off_t kWriterSlotCount = 4096;       // more writers of one file than any board has nodes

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
// cannot read its own locks. Never destroyed: a file that closes itself as
// the program's own records go away at exit still forgets its lock here.
std::vector<std::pair<int, short>>& sharingLocks = *new std::vector<std::pair<int, short>>;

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

}  // namespace

namespace dos_internal {

// Opens a description of the file; never blocks (a pipe or a device opens at
// once), never passes into a program the door starts, and never makes a
// terminal that a path names the door's controlling terminal.
int OpenDescription(const std::string& host, int flags) {
    int fd = open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd >= 0) ForgetSharingLock(fd);  // a number reused after a file left open by mistake
    return fd;
}

// Takes the locks for the sharing bits of `mode` and checks the DOS
// conflicts, on a file just opened. `readable`/`writeAccess` are the access
// of f.fd.
int TakeSharingLocks(DosFile& f, const std::string& host, uint8_t mode, bool readable, bool writeAccess) {
    Sharing sharing = SharingOf(mode);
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

// Gives up the sharing locks of an open file: its lock description is
// forgotten and an extra one closed; f.fd itself stays open.
void ReleaseSharingLocks(DosFile& f) {
    ForgetSharingLock(LockDescription(f));
    if (f.lockFd >= 0) close(f.lockFd);
    f.lockFd = -1;
}

}  // namespace dos_internal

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

namespace {

// The signal that ends a lock wait that has waited long enough. A real-time
// signal of its own, so no handler of the door's (or a test's alarm) is
// disturbed; its handler does nothing but interrupt the wait.
int WaitTimerSignal() { return SIGRTMIN + 2; }

void OnWaitTimer(int) {}

// The one timer of the process's lock waits, made on first use.
bool WaitTimer(timer_t& timer) {
    static bool made = false;
    static timer_t id;
    if (!made) {
        struct sigaction sa = {};
        sa.sa_handler = OnWaitTimer;  // no SA_RESTART: the wait must end
        sigemptyset(&sa.sa_mask);
        if (sigaction(WaitTimerSignal(), &sa, nullptr) != 0) return false;
        struct sigevent ev = {};
        ev.sigev_notify = SIGEV_SIGNAL;
        ev.sigev_signo = WaitTimerSignal();
        if (timer_create(CLOCK_MONOTONIC, &ev, &id) != 0) return false;
        made = true;
    }
    timer = id;
    return true;
}

}  // namespace

// Waits in fcntl(F_OFD_SETLKW) until the lock is had, woken by the wait
// timer after `timeoutMs`. The timer repeats: one that fired just before
// the wait began still ends it one period later. Another signal (SIGTERM,
// SIGHUP) ends the wait at once.
int LockRangeWaiting(DosFile& f, uint64_t offset, uint64_t length, bool shared, int timeoutMs) {
    if (f.fd < 0) return kDosInvalidHandle;
    if (length == 0) return kDosOk;
    if (offset >= uint64_t(kMarkBase) || length > uint64_t(kMarkBase) - offset) return kDosInvalidFunction;
    int fd = LockDescription(f);
    struct flock fl = {};
    fl.l_type = shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return kDosOk;
    if (errno != EAGAIN && errno != EACCES) return DosErrorFromErrno(errno);
    timer_t timer;
    if (!WaitTimer(timer)) return kDosLockViolation;
    struct itimerspec period = {};
    period.it_value.tv_sec = timeoutMs / 1000;
    period.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (timeoutMs <= 0) period.it_value.tv_nsec = 1000000L;
    period.it_interval = period.it_value;
    timer_settime(timer, 0, &period, nullptr);
    int result = fcntl(fd, F_OFD_SETLKW, &fl) == 0 ? kDosOk : errno;
    struct itimerspec off = {};
    timer_settime(timer, 0, &off, nullptr);
    if (result == kDosOk) return kDosOk;
    return result == EINTR ? kDosLockViolation : DosErrorFromErrno(result);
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
