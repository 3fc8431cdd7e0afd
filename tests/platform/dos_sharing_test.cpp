// Sharing modes and byte-range locks between processes: a child process
// holds a file open in one mode while the test opens it in another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "tests/support/process.h"

namespace {

constexpr uint8_t kReadDenyWrite = kAccessRead | kShareDenyWrite;
constexpr uint8_t kReadDenyNone = kAccessRead | kShareDenyNone;
constexpr uint8_t kReadDenyAll = kAccessRead | kShareDenyAll;
constexpr uint8_t kReadCompat = kAccessRead | kShareCompat;
constexpr uint8_t kRwDenyAll = kAccessReadWrite | kShareDenyAll;
constexpr uint8_t kRwDenyNone = kAccessReadWrite | kShareDenyNone;
constexpr uint8_t kRwDenyWrite = kAccessReadWrite | kShareDenyWrite;
constexpr uint8_t kRwCompat = kAccessReadWrite | kShareCompat;
constexpr uint8_t kWriteDenyNone = kAccessWrite | kShareDenyNone;

// What the child does after opening, on the parent's command.
enum : char { kCmdClose = 'c', kCmdLock = 'l', kCmdUnlock = 'u' };

// A child process that does `start` and sends back its one-byte result,
// then answers each command byte with `answer`'s, until told to close.
struct Child {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
    int started = -1;  // what `start` gave; -1 when the child could not be had

    template <typename Start, typename Answer>
    void Run(Start start, Answer answer) {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            char result = start();
            if (write(up[1], &result, 1) != 1) _exit(1);
            char cmd;
            while (read(down[0], &cmd, 1) == 1) {
                char reply = answer(cmd);
                if (write(up[1], &reply, 1) != 1) _exit(1);
                if (cmd == kCmdClose) break;
            }
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        toChild = down[1];
        fromChild = up[0];
        char result = -1;
        if (pid > 0 && read(fromChild, &result, 1) == 1) started = result;
    }
    int Command(char cmd) {
        char reply = -1;
        if (write(toChild, &cmd, 1) != 1 || read(fromChild, &reply, 1) != 1) return -1;
        return reply;
    }
    void Release() {
        if (pid <= 0) return;
        Command(kCmdClose);
        close(toChild);
        close(fromChild);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~Child() { Release(); }
};

// A child process holding `path` open with `mode` until told to close it.
struct Holder : Child {
    int openResult = -1;
    Holder(const std::string& path, uint8_t mode) {
        DosFile f;  // the child's
        Run(
            [&] { return static_cast<char>(FileOpen(f, Str(path), 1, mode)); },
            [&](char cmd) {
                if (cmd == kCmdLock) return static_cast<char>(LockRange(f, 0, 10));
                if (cmd == kCmdUnlock) return static_cast<char>(UnlockRange(f, 0, 10));
                if (cmd == kCmdClose) return static_cast<char>(FileClose(f));
                return char{0};
            });
        openResult = started;
    }
};

int TryOpen(const std::string& path, uint8_t mode) {
    DosFile f;
    int err = FileOpen(f, Str(path), 1, mode);
    if (err == 0) FileClose(f);
    return err;
}

int TryTextRead(const std::string& path, uint8_t mode) {
    DosFile f;
    int err = TextOpenRead(f, Str(path), mode);
    if (err == 0) FileClose(f);
    return err;
}

struct Contention {
    uint8_t held;
    uint8_t tried;
    int error;
};

TEST(DosSharing, SecondOpenFollowsDosSharingRules) {
    TempDir tmp;
    std::string path = tmp.File("EXITINFO.BBS");
    WriteFileBytes(path, "board record");
    const Contention cases[] = {
        // Deny write: more readers are welcome, writers are refused.
        {kReadDenyWrite, kReadDenyWrite, 0},
        {kReadDenyWrite, kReadDenyNone, 0},
        {kReadDenyWrite, kReadCompat, 0},
        {kReadDenyWrite, kRwDenyNone, kDosAccessDenied},
        {kReadDenyWrite, kRwCompat, kDosAccessDenied},
        {kReadDenyWrite, kWriteDenyNone, kDosAccessDenied},
        {kReadDenyWrite, kRwDenyWrite, kDosAccessDenied},
        {kReadDenyWrite, kRwDenyAll, kDosAccessDenied},
        // Deny all: every other open is refused.
        {kRwDenyAll, kReadDenyNone, kDosAccessDenied},
        {kRwDenyAll, kReadCompat, kDosAccessDenied},
        {kRwDenyAll, kReadDenyWrite, kDosAccessDenied},
        {kRwDenyAll, kRwDenyNone, kDosAccessDenied},
        {kRwDenyAll, kRwDenyAll, kDosAccessDenied},
        {kReadDenyAll, kReadDenyNone, kDosAccessDenied},
        {kReadDenyAll, kRwDenyNone, kDosAccessDenied},
        // Deny none: others may do anything but deny what is being done.
        {kRwDenyNone, kRwDenyNone, 0},
        {kRwDenyNone, kReadDenyNone, 0},
        {kRwDenyNone, kReadDenyWrite, kDosAccessDenied},
        {kRwDenyNone, kRwDenyAll, kDosAccessDenied},
        {kReadDenyNone, kReadDenyWrite, 0},
        {kReadDenyNone, kRwDenyNone, 0},
        {kReadDenyNone, kRwDenyAll, kDosAccessDenied},
        {kRwCompat, kRwCompat, 0},
    };
    for (const auto& c : cases) {
        Holder holder(path, c.held);
        ASSERT_EQ(holder.openResult, 0) << std::hex << int(c.held);
        EXPECT_EQ(TryOpen(path, c.tried), c.error) << "held " << std::hex << int(c.held) << " tried " << int(c.tried);
        holder.Release();
        EXPECT_EQ(TryOpen(path, kRwDenyAll), 0) << "not released after " << std::hex << int(c.held);
    }
    EXPECT_EQ(ReadFileBytes(path), "board record");
}

// A board that locks a file the plain POSIX way: one lock over the whole
// file, shared while it reads, exclusive while it writes, held by another
// process.
struct BoardLock : Child {
    BoardLock(const std::string& path, short type) {
        Run(
            [&] {
                int fd = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
                struct flock fl = {};
                fl.l_type = type;
                fl.l_whence = SEEK_SET;
                return static_cast<char>(fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 1 : 0);
            },
            [](char) { return char{0}; });
    }
    bool Locked() const { return started == 1; }
};

TEST(DosSharing, ABoardReadingWithASharedLockLetsReadersInAndKeepsWritersOut) {
    TempDir tmp;
    std::string path = tmp.File("CONFIG.RA");
    WriteFileBytes(path, "board configuration");
    const struct {
        short boardLock;
        uint8_t tried;
        int error;
    } cases[] = {
        // The board reads: so may the door, in every reading mode.
        {F_RDLCK, kReadDenyWrite, 0},
        {F_RDLCK, kReadDenyNone, 0},
        {F_RDLCK, kReadCompat, 0},
        // It denies writers, as a deny-write open does.
        {F_RDLCK, kRwDenyNone, kDosAccessDenied},
        {F_RDLCK, kWriteDenyNone, kDosAccessDenied},
        {F_RDLCK, kRwDenyAll, kDosAccessDenied},
        {F_RDLCK, kReadDenyAll, kDosAccessDenied},
        // The board writes and lets nobody read meanwhile.
        {F_WRLCK, kReadDenyWrite, kDosAccessDenied},
        {F_WRLCK, kReadDenyNone, kDosAccessDenied},
        {F_WRLCK, kRwDenyNone, kDosAccessDenied},
    };
    for (const auto& c : cases) {
        BoardLock board(path, c.boardLock);
        ASSERT_TRUE(board.Locked());
        EXPECT_EQ(TryOpen(path, c.tried), c.error) << "board " << c.boardLock << " tried " << std::hex << int(c.tried);
        EXPECT_EQ(TryTextRead(path, kReadDenyWrite), c.boardLock == F_RDLCK ? 0 : kDosAccessDenied)
            << "text read, board " << c.boardLock;
    }
    // Readers of the door still see each other's writers through the slots
    // while a board reads alongside.
    BoardLock board(path, F_RDLCK);
    Holder writer(path, kRwDenyNone);
    EXPECT_EQ(writer.openResult, kDosAccessDenied);
    writer.Release();
    EXPECT_EQ(ReadFileBytes(path), "board configuration");
}

TEST(DosSharing, WritersHoldSlotsOfTheirOwn) {
    TempDir tmp;
    std::string path = tmp.File("USERON.BBS");
    WriteFileBytes(path, "users");
    // Several writers that deny nobody share the file; a reader that denies
    // writers is refused while any of them is left, and let in after.
    Holder first(path, kRwDenyNone);
    Holder second(path, kWriteDenyNone);
    Holder third(path, kRwCompat);
    ASSERT_EQ(first.openResult, 0);
    ASSERT_EQ(second.openResult, 0);
    ASSERT_EQ(third.openResult, 0);
    EXPECT_EQ(TryOpen(path, kReadDenyWrite), kDosAccessDenied);
    first.Release();
    third.Release();
    EXPECT_EQ(TryOpen(path, kReadDenyWrite), kDosAccessDenied);
    second.Release();
    EXPECT_EQ(TryOpen(path, kReadDenyWrite), 0);
}

TEST(DosSharing, TextFilesAndCreatesObeyTheSameLocks) {
    TempDir tmp;
    std::string path = tmp.File("muralis.lck");
    WriteFileBytes(path, "keep");
    {
        Holder holder(path, kRwDenyAll);
        ASSERT_EQ(holder.openResult, 0);
        EXPECT_EQ(TryTextRead(path, kReadDenyNone), kDosAccessDenied);
        DosFile f;
        EXPECT_EQ(FileCreate(f, Str(path), 1, kRwDenyAll), kDosAccessDenied);
        EXPECT_EQ(TextCreate(f, Str(path)), kDosAccessDenied);
        EXPECT_EQ(TextAppend(f, Str(path)), kDosAccessDenied);
        EXPECT_EQ(ReadFileBytes(path), "keep");  // a refused create empties nothing
    }
    {
        Holder holder(path, kReadDenyWrite);
        ASSERT_EQ(holder.openResult, 0);
        EXPECT_EQ(TryTextRead(path, kReadDenyWrite), 0);
        DosFile f;
        EXPECT_EQ(TextAppend(f, Str(path)), kDosAccessDenied);
    }
    DosFile f;
    ASSERT_EQ(FileCreate(f, Str(path), 1, kRwDenyAll), 0);
    EXPECT_EQ(ReadFileBytes(path), "");
    Holder late(path, kReadDenyNone);
    EXPECT_EQ(late.openResult, kDosAccessDenied);
    late.Release();
    EXPECT_EQ(FileClose(f), 0);
    Holder after(path, kReadDenyNone);
    EXPECT_EQ(after.openResult, 0);
}

TEST(DosSharing, SameProcessDescriptionsConflictToo) {
    TempDir tmp;
    std::string path = tmp.File("file.dat");
    WriteFileBytes(path, "x");
    DosFile first;
    ASSERT_EQ(FileOpen(first, Str(path), 1, kRwDenyAll), 0);
    EXPECT_EQ(TryOpen(path, kReadDenyNone), kDosAccessDenied);
    ASSERT_EQ(FileClose(first), 0);
    EXPECT_EQ(TryOpen(path, kReadDenyNone), 0);
}

TEST(DosRangeLocks, LockedRangesExcludeOtherProcesses) {
    TempDir tmp;
    std::string path = tmp.File("USERON.BBS");
    WriteFileBytes(path, std::string(64, 'u'));
    Holder holder(path, kRwDenyNone);
    ASSERT_EQ(holder.openResult, 0);
    ASSERT_EQ(holder.Command(kCmdLock), 0);  // bytes 0..9

    DosFile f;
    ASSERT_EQ(FileOpen(f, Str(path), 1, kRwDenyNone), 0);  // a range lock does not stop opens
    const struct {
        uint64_t offset, length;
        int error;
    } cases[] = {{5, 10, 33}, {0, 1, 33}, {9, 1, 33}, {10, 5, 0}, {20, 40, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        int err = LockRange(f, c.offset, c.length);
        EXPECT_EQ(err, c.error) << c.offset << "+" << c.length;
        if (err == 0) {
            EXPECT_EQ(UnlockRange(f, c.offset, c.length), 0);
        }
    }
    EXPECT_EQ(holder.Command(kCmdUnlock), 0);
    EXPECT_EQ(LockRange(f, 5, 10), 0);
    EXPECT_EQ(holder.Command(kCmdLock), 33);  // now the child is refused
    EXPECT_EQ(UnlockRange(f, 5, 10), 0);
    EXPECT_EQ(holder.Command(kCmdLock), 0);
    EXPECT_EQ(FileClose(f), 0);
    EXPECT_TRUE(ShareInstalled());
}

TEST(DosRangeLocks, UnlockingKeepsTheSharingLock) {
    TempDir tmp;
    std::string path = tmp.File("locked.dat");
    WriteFileBytes(path, std::string(32, 'l'));
    for (uint8_t mode : {kRwDenyAll, kReadDenyWrite}) {
        DosFile f;
        ASSERT_EQ(FileOpen(f, Str(path), 1, mode), 0);
        ASSERT_EQ(LockRange(f, 0, 10), 0);
        ASSERT_EQ(UnlockRange(f, 0, 10), 0);
        // A board locking those bytes for writing is still kept out.
        int raw = open(path.c_str(), O_RDWR);
        ASSERT_GE(raw, 0);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 2;
        fl.l_len = 4;
        EXPECT_NE(fcntl(raw, F_OFD_SETLK, &fl), 0) << std::hex << int(mode);
        close(raw);
        EXPECT_EQ(FileClose(f), 0);
    }
}

TEST(DosRangeLocks, RefusesRangesBeyondDosOffsetsAndClosedFiles) {
    TempDir tmp;
    std::string path = tmp.File("f");
    WriteFileBytes(path, "f");
    DosFile f;
    EXPECT_EQ(LockRange(f, 0, 1), kDosInvalidHandle);
    ASSERT_EQ(FileOpen(f, Str(path), 1), 0);
    EXPECT_NE(LockRange(f, UINT64_MAX - 1, 10), 0);
    EXPECT_NE(LockRange(f, uint64_t(1) << 62, 1), 0);
    EXPECT_EQ(LockRange(f, 0xFFFFFFF0u, 16), 0);
    EXPECT_EQ(FileClose(f), 0);
}

}  // namespace
