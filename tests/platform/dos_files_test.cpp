// Text and record files, erasing, renaming and the I/O check, on files the
// tests make themselves.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/program_end.h"
#include "tests/support/process.h"

namespace {

// Collects the lines of a file through the text reader, so a case can compare them as a list. A
// failed open is recorded as a test failure and gives an empty list. The cap of 100 lines ends the
// loop even if TextEof never turns true.
std::vector<std::string> ReadAllLines(const std::string& path, uint8_t maxLength) {
    std::vector<std::string> lines;
    DosFile f;
    int err = TextOpenRead(f, Str(path), kShareDenyNone);
    EXPECT_EQ(err, 0) << path;
    if (err != 0) return lines;
    while (!TextEof(f) && lines.size() < 100) {
        Str line;
        EXPECT_EQ(TextReadLine(f, line, maxLength), 0);
        lines.push_back(line.str());
    }
    // The preset text shows that a read at the end really clears the string; one that left it
    // untouched would otherwise pass unseen.
    Str after = "stale";
    EXPECT_EQ(TextReadLine(f, after, maxLength), 0);  // at the end: an empty line
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(FileClose(f), 0);
    return lines;
}

TEST(DosTextFiles, ReadsLinesInEveryLineEndStyle) {
    TempDir tmp;
    // 300 is longer than the 255 that the uint8_t limit can express, so the reader must cut this
    // line whatever limit it is given.
    const std::string x300(300, 'x');
    // 511 bytes put the CR at offset 511 and the LF at 512, so a reader working in blocks of 512
    // bytes meets them in different blocks.
    const std::string y511(511, 'y');
    // Each case gives the raw bytes, the line limit and the lines expected. What exceeds the limit
    // is dropped and not carried over: 300 x's with limit 10 give ten x's, then "next". Ctrl-Z
    // (0x1A) ends the text, so nothing after it appears. A final line end starts no further line,
    // yet a lone CR LF is one empty line.
    struct {
        std::string content;
        uint8_t maxLength;
        std::vector<std::string> lines;
    } cases[] = {
        {"alpha\r\nbeta\r\n", 255, {"alpha", "beta"}},
        {"alpha\nbeta\n", 255, {"alpha", "beta"}},
        {"alpha\rbeta", 255, {"alpha", "beta"}},
        {"a\r\n\r\nb", 255, {"a", "", "b"}},
        {"a\n\nb\n", 255, {"a", "", "b"}},
        {"last line", 255, {"last line"}},
        {"a\r\nb\x1A" "c\r\nd\r\n", 255, {"a", "b"}},
        {"a\r\n\x1A", 255, {"a"}},
        {"\x1A" "abc", 255, {}},
        {"", 255, {}},
        {"\r\n", 255, {""}},
        {x300 + "\r\nnext", 10, {"xxxxxxxxxx", "next"}},
        {x300 + "\nnext\n", 255, {x300.substr(0, 255), "next"}},
        // A CR LF split over two reads of the file is still one line end.
        {y511 + "\r\nz", 255, {y511.substr(0, 255), "z"}},
        {std::string(1023, 'w') + "\r\n\r\n", 3, {"www", ""}},
        {std::string("caf\x82\r\n\xDB\xB2\r\n", 9), 255, {"caf\x82", "\xDB\xB2"}},
    };
    int k = 0;
    for (const auto& c : cases) {
        // Appended, not "t" + ...: GCC 12 at -O3 warns of a false overlap there.
        std::string path = tmp.File(std::string("t").append(std::to_string(k++)).append(".txt"));
        WriteFileBytes(path, c.content);
        // Naming the file has already moved k on, so k - 1 is the number of this case: the first
        // uses t0.txt and reports case 0.
        EXPECT_EQ(ReadAllLines(path, c.maxLength), c.lines) << "case " << k - 1;
    }
}

TEST(DosTextFiles, WritesCrLfLinesAndAppendsAfterCtrlZ) {
    TempDir tmp;
    Str path(tmp.File("out.txt"));
    DosFile f;
    ASSERT_EQ(TextCreate(f, path), 0);
    std::string expected;
    // TextWrite adds no line end, so this and the next write together make the single line "abcd".
    EXPECT_EQ(TextWrite(f, "ab"), 0);
    EXPECT_EQ(TextWriteLine(f, "cd"), 0);
    expected += "abcd\r\n";
    // Each line is 60 letters plus CR LF, so the loop adds 40 * 62 = 2480 bytes. The letter
    // changes from line to line, which makes a lost or repeated block show up in the comparison.
    for (int i = 0; i < 40; ++i) {  // more than one buffer's worth
        Str line(std::string(60, static_cast<char>('A' + i % 26)));
        EXPECT_EQ(TextWriteLine(f, line), 0);
        expected += line.str() + "\r\n";
    }
    EXPECT_EQ(TextWriteLine(f, ""), 0);
    expected += "\r\n";
    ASSERT_EQ(FileClose(f), 0);
    EXPECT_EQ(ReadFileBytes(path.str()), expected);

    // The old Ctrl-Z must be overwritten by the append. Left in place, it would hide the new line
    // from a text reader, which stops there. The upper-case name must also find the lower-case
    // file.
    WriteFileBytes(tmp.File("log.txt"), "old\r\n\x1A");
    ASSERT_EQ(TextAppend(f, Str(tmp.File("LOG.TXT"))), 0);
    EXPECT_EQ(TextWriteLine(f, "new"), 0);
    ASSERT_EQ(FileClose(f), 0);
    EXPECT_EQ(ReadFileBytes(tmp.File("log.txt")), "old\r\nnew\r\n");

    // Appending needs an existing file: it creates none, and it tells a missing file from a
    // missing directory.
    EXPECT_EQ(TextAppend(f, Str(tmp.File("missing.txt"))), kDosFileNotFound);
    EXPECT_FALSE(PathExists(tmp.File("missing.txt")));
    EXPECT_EQ(TextAppend(f, Str(tmp.File("nodir/missing.txt"))), kDosPathNotFound);
}

TEST(DosTextFiles, TwoAppendersNeverOverwriteEachOther) {
    TempDir tmp;
    Str path(tmp.File("shared.log"));
    WriteFileBytes(path.str(), "");
    DosFile a, b;
    ASSERT_EQ(TextAppend(a, path), 0);
    ASSERT_EQ(TextAppend(b, path), 0);  // both positioned at the same end
    // Writer a finishes and closes before b writes, which fixes the expected order. If b still
    // wrote at the position it had when opened, offset 0, it would destroy "from a".
    EXPECT_EQ(TextWriteLine(a, "from a"), 0);
    ASSERT_EQ(FileClose(a), 0);
    EXPECT_EQ(TextWriteLine(b, "from b"), 0);
    ASSERT_EQ(FileClose(b), 0);
    EXPECT_EQ(ReadFileBytes(path.str()), "from a\r\nfrom b\r\n");
}

TEST(DosRecordFiles, ReadWriteSeekAndSize) {
    TempDir tmp;
    Str path(tmp.File("records.dat"));
    DosFile f;
    // The record size of 10 given here is the unit for the counts, positions and sizes below, so
    // the three records of recs take 30 bytes.
    ASSERT_EQ(FileCreate(f, path, 10), 0);
    const char recs[] = "record0000record1111record2222";
    uint32_t n = 0;
    ASSERT_EQ(FileWrite(f, recs, 3, &n), 0);
    EXPECT_EQ(n, 3u);
    // A count of zero succeeds and writes nothing, so the size below stays at three records.
    ASSERT_EQ(FileWrite(f, "tail5", 0, nullptr), 0);
    uint32_t records = 0;
    ASSERT_EQ(FileSizeRecords(f, &records), 0);
    EXPECT_EQ(records, 3u);
    ASSERT_EQ(FileSeek(f, 1), 0);
    char buf[31] = {};
    ASSERT_EQ(FileRead(f, buf, 1, &n), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(std::string(buf, 10), "record1111");
    // The read moved the position on to record 2, so the overwrite has to seek back to record 1,
    // which is bytes 10 to 19.
    ASSERT_EQ(FileSeek(f, 1), 0);
    ASSERT_EQ(FileWrite(f, "RECORD-ONE", 1, nullptr), 0);
    ASSERT_EQ(FileClose(f), 0);
    EXPECT_EQ(ReadFileBytes(path.str()), "record0000RECORD-ONErecord2222");

    // A partial final record is not a record.
    WriteFileBytes(path.str(), std::string("record0000record1111recor", 25));
    // 25 bytes at 10 per record are two whole records and 5 bytes over. When a count is asked for,
    // reading three succeeds and reports 2, and the next read succeeds with 0.
    ASSERT_EQ(FileOpen(f, path, 10, kAccessRead | kShareDenyWrite), 0);
    uint64_t bytes = 0;
    ASSERT_EQ(FileSizeBytes(f, &bytes), 0);
    EXPECT_EQ(bytes, 25u);
    ASSERT_EQ(FileSizeRecords(f, &records), 0);
    EXPECT_EQ(records, 2u);
    ASSERT_EQ(FileRead(f, buf, 3, &n), 0);
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(FileRead(f, buf, 1, &n), 0);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(FileSeek(f, 0), 0);
    EXPECT_EQ(FileRead(f, buf, 3, nullptr), kDosReadFault);  // no count asked: short is an error
    ASSERT_EQ(FileSeek(f, 0), 0);
    EXPECT_EQ(FileRead(f, buf, 2, nullptr), 0);
    EXPECT_EQ(FileWrite(f, recs, 1, &n), kDosAccessDenied);  // opened for reading only
    ASSERT_EQ(FileClose(f), 0);
    // Closing frees the handle for good: a second close or a read reports that it is not open.
    EXPECT_EQ(FileClose(f), kDosNotOpen);
    EXPECT_EQ(FileRead(f, buf, 1, &n), kDosNotOpen);
}

TEST(DosRecordFiles, OpenFailuresGiveDosErrors) {
    TempDir tmp;
    mkdir(tmp.File("dir").c_str(), 0755);
    WriteFileBytes(tmp.File("file"), "x");
    DosFile f;
    EXPECT_EQ(FileOpen(f, Str(tmp.File("missing")), 1), kDosFileNotFound);
    // The backslash works as a directory separator. A missing directory gives a different error
    // from a missing file in a directory that exists.
    EXPECT_EQ(FileOpen(f, Str(tmp.File("nodir\\missing")), 1), kDosPathNotFound);
    EXPECT_EQ(FileOpen(f, Str(tmp.File("dir")), 1), kDosAccessDenied);
    EXPECT_EQ(FileCreate(f, Str(tmp.File("dir")), 1), kDosAccessDenied);
    EXPECT_EQ(FileCreate(f, Str(tmp.File("nodir\\new")), 1), kDosPathNotFound);
    EXPECT_EQ(FileOpen(f, Str(""), 1), kDosFileNotFound);
    EXPECT_EQ(TextOpenRead(f, Str(tmp.File("dir"))), kDosAccessDenied);
    // After this run of refused opens the handle is still marked as closed.
    EXPECT_EQ(f.fd, -1);
    ASSERT_EQ(mkfifo(tmp.File("fifo").c_str(), 0644), 0);
    EXPECT_EQ(TextOpenRead(f, Str(tmp.File("fifo"))), kDosAccessDenied);  // never blocks on a pipe
    // Root is not bound by permission bits, so this check would fail for it. The open names no
    // mode and so asks for writing too, which 0444 refuses to other users.
    if (geteuid() != 0) {
        chmod(tmp.File("file").c_str(), 0444);
        EXPECT_EQ(FileOpen(f, Str(tmp.File("file")), 1), kDosAccessDenied);
    }
}

TEST(DosNames, EraseRenameAndExists) {
    TempDir tmp;
    mkdir(tmp.File("dir").c_str(), 0755);
    WriteFileBytes(tmp.File("Old.Txt"), "old content");
    WriteFileBytes(tmp.File("target.txt"), "target content");

    EXPECT_TRUE(FileExists(Str(tmp.File("OLD.TXT"))));
    // A directory does not count as a file, although the name exists.
    EXPECT_FALSE(FileExists(Str(tmp.File("dir"))));
    EXPECT_FALSE(FileExists(Str(tmp.File("nothing"))));

    // Renaming onto an existing file replaces its content. Both names are matched without regard
    // to case, and the target keeps the spelling it had on disk, "target.txt".
    ASSERT_EQ(FileRename(Str(tmp.File("old.txt")), Str(tmp.File("TARGET.TXT"))), 0);
    EXPECT_FALSE(PathExists(tmp.File("Old.Txt")));
    EXPECT_FALSE(PathExists(tmp.File("TARGET.TXT")));
    EXPECT_EQ(ReadFileBytes(tmp.File("target.txt")), "old content");
    EXPECT_EQ(FileRename(Str(tmp.File("old.txt")), Str(tmp.File("x"))), kDosFileNotFound);
    EXPECT_EQ(FileRename(Str(tmp.File("target.txt")), Str(tmp.File("nodir\\x"))), kDosPathNotFound);
    // With no existing file to match, the new name is created exactly as spelled.
    ASSERT_EQ(FileRename(Str(tmp.File("target.txt")), Str(tmp.File("Fresh.Name"))), 0);
    EXPECT_EQ(ReadFileBytes(tmp.File("Fresh.Name")), "old content");

    ASSERT_EQ(FileErase(Str(tmp.File("FRESH.NAME"))), 0);
    EXPECT_FALSE(PathExists(tmp.File("Fresh.Name")));
    EXPECT_EQ(FileErase(Str(tmp.File("fresh.name"))), kDosFileNotFound);
    EXPECT_EQ(FileErase(Str(tmp.File("dir"))), kDosAccessDenied);
    EXPECT_TRUE(PathExists(tmp.File("dir")));
}

TEST(DosNames, RenameNeverReplacesDevicesPipesOrDirectories) {
    TempDir tmp;
    WriteFileBytes(tmp.File("temp.t1"), "export");
    mkdir(tmp.File("dir").c_str(), 0755);
    ASSERT_EQ(mkfifo(tmp.File("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", tmp.File("null").c_str()), 0);
    EXPECT_EQ(FileRename(Str(tmp.File("temp.t1")), Str(tmp.File("dir"))), kDosAccessDenied);
    EXPECT_EQ(FileRename(Str(tmp.File("temp.t1")), Str(tmp.File("pipe"))), kDosAccessDenied);
    EXPECT_EQ(FileRename(Str(tmp.File("temp.t1")), Str("/dev/null")), kDosAccessDenied);
    // A rename that got through would have put a plain file in place of the system's null device,
    // so the test checks that it is still a character device.
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // The refused renames must leave the source file where it was, with its content.
    EXPECT_EQ(ReadFileBytes(tmp.File("temp.t1")), "export");
}

TEST(DosNames, DevicesOpenWithoutSharingLocks) {
    // Two writers of the NUL device, each denying all, as two nodes writing
    // an export the sysop sent to /dev/null.
    DosFile a, b;
    // On an ordinary file, deny-all would shut the second writer out. Both handles stay open
    // together here, so the second create really meets the first.
    ASSERT_EQ(TextCreate(a, "/dev/null", kShareDenyAll), 0);
    EXPECT_EQ(TextCreate(b, "/dev/null", kShareDenyAll), 0);
    EXPECT_EQ(TextWriteLine(a, "line"), 0);
    EXPECT_EQ(FileClose(a), 0);
    EXPECT_EQ(FileClose(b), 0);
}

TEST(DosIoCheck, RaisesRunTimeErrorForNonZero) {
    EXPECT_NO_THROW(IoCheck(0));
    // The error number must come back both as the error and as the exit code. The exception is
    // caught by hand so that its fields can be checked.
    for (int err : {2, 5, 100, 101}) {
        try {
            IoCheck(err);
            // Without this line, an IoCheck that simply returned would let the test pass.
            ADD_FAILURE() << "no run-time error for " << err;
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.errorNumber, err);
            EXPECT_EQ(end.exitCode, err);
            EXPECT_TRUE(end.hasErrorAddress);
        }
    }
}

// An open that names no mode is read/write in compatibility mode: it may
// write, another such open comes in beside it, and an open that keeps
// writers out or denies all is refused. A text read that names no sharing
// lets a reader that keeps writers out beside it, but not one denying all.
TEST(DosFileMode, OpensWithoutAModeAreReadWriteCompatibility) {
    TempDir tmp;
    Str path(tmp.File("DEFAULT.DAT").c_str());
    WriteFileBytes(path.str(), "x");
    DosFile f, other;
    ASSERT_EQ(FileOpen(f, path, 1), 0);
    EXPECT_EQ(FileWrite(f, "y", 1, nullptr), 0);
    EXPECT_EQ(FileOpen(other, path, 1), 0);
    // With this handle closed, f alone is the cause of the two refusals that follow.
    EXPECT_EQ(FileClose(other), 0);
    EXPECT_EQ(FileOpen(other, path, 1, kAccessRead | kShareDenyWrite), kDosAccessDenied);
    EXPECT_EQ(FileOpen(other, path, 1, kAccessRead | kShareDenyAll), kDosAccessDenied);
    EXPECT_EQ(FileClose(f), 0);

    // Now f only reads, so an open that denies writers has nothing to object to, while one that
    // denies all still conflicts with f as a reader.
    ASSERT_EQ(TextOpenRead(f, path), 0);
    EXPECT_EQ(FileOpen(other, path, 1, kAccessRead | kShareDenyWrite), 0);
    EXPECT_EQ(FileClose(other), 0);
    EXPECT_EQ(FileOpen(other, path, 1, kAccessRead | kShareDenyAll), kDosAccessDenied);
    EXPECT_EQ(FileClose(f), 0);
}

// A file is owned by one DosFile at a time: copies do not compile, a move
// hands the descriptor over and leaves the source closed (closing it again
// is "not open", dropping it touches nothing), a move onto an open file
// closes that file first, and a file going out of scope writes out what
// its text buffer holds and gives its sharing locks up.
static_assert(!std::is_copy_constructible_v<DosFile> && !std::is_copy_assignable_v<DosFile>);
static_assert(std::is_nothrow_move_constructible_v<DosFile> && std::is_nothrow_move_assignable_v<DosFile>);

bool DescriptorOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

TEST(DosFileHandle, MovesHandTheFileOverAndScopeClosesIt) {
    TempDir tmp;
    const Str first(tmp.File("first.txt").c_str()), second(tmp.File("second.txt").c_str());
    int fd = -1;
    {
        DosFile held;
        ASSERT_EQ(TextCreate(held, first, kShareDenyAll), 0);
        ASSERT_EQ(TextWrite(held, "kept"), 0);
        fd = held.fd;
        {
            DosFile moved(std::move(held));
            EXPECT_EQ(held.fd, -1);
            EXPECT_EQ(held.lockFd, -1);
            EXPECT_EQ(FileClose(held), kDosNotOpen);
            EXPECT_EQ(moved.fd, fd);
            held = std::move(moved);
            EXPECT_EQ(moved.fd, -1);
        }
        // The inert source went out of scope: the file is still open in `held`.
        EXPECT_TRUE(DescriptorOpen(fd));
        DosFile other;
        EXPECT_NE(TextCreate(other, first, kShareDenyAll), 0);  // deny all still held
        ASSERT_EQ(TextCreate(other, second, kShareDenyNone), 0);
        int otherFd = other.fd;
        other = std::move(held);  // the second file is closed as the first moves in
        EXPECT_FALSE(DescriptorOpen(otherFd));
        EXPECT_EQ(other.fd, fd);
        EXPECT_EQ(ReadFileBytes(tmp.File("first.txt")), "");  // still in the text buffer
    }
    EXPECT_FALSE(DescriptorOpen(fd));
    EXPECT_EQ(ReadFileBytes(tmp.File("first.txt")), "kept");
    DosFile again;
    EXPECT_EQ(TextCreate(again, first, kShareDenyAll), 0);  // its locks went with it
}

}  // namespace
