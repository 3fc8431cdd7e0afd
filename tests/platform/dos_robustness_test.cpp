// Hostile input for the DOS services: random path texts and random text
// files never crash, never hang and keep every result within its bounds.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/types.h>

#include <random>
#include <string>

#include "platform/dos.h"
#include "tests/support/process.h"

namespace {

TEST(DosRobustness, RandomTextFilesReadWithinBounds) {
    TempDir tmp;
    std::mt19937 rng(4711);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\x1A', '\0', '\xFF', ' '};
    for (int round = 0; round < 200; ++round) {
        std::string content(rng() % 2000, ' ');
        for (auto& c : content) c = rng() % 3 ? alphabet[rng() % sizeof alphabet] : static_cast<char>(rng());
        std::string path = tmp.File("r.txt");
        WriteFileBytes(path, content);
        uint8_t maxLength = static_cast<uint8_t>(rng() % 256);
        DosFile f;
        ASSERT_EQ(TextOpenRead(f, Str(path)), 0);
        size_t ctrlZ = content.find('\x1A');
        size_t usable = ctrlZ == std::string::npos ? content.size() : ctrlZ;
        size_t lines = 0, chars = 0;
        while (!TextEof(f)) {
            Str line;
            ASSERT_EQ(TextReadLine(f, line, maxLength), 0);
            ASSERT_LE(line.size(), maxLength);
            chars += line.size();
            ASSERT_LE(++lines, usable);  // every line consumes at least one byte
        }
        EXPECT_LE(chars, usable);
        EXPECT_EQ(FileClose(f), 0);
    }
}

// Only a regular file is a text to read: a device that never ends, a pipe
// nobody writes to and a directory all fail like a file the door may not
// open, at once.
TEST(DosRobustness, OnlyRegularFilesAreReadAsText) {
    TempDir tmp;
    ASSERT_EQ(mkfifo(tmp.File("fifo").c_str(), 0644), 0);
    mkdir(tmp.File("dir").c_str(), 0755);
    ASSERT_EQ(symlink("/dev/zero", tmp.File("zero").c_str()), 0);
    for (const std::string& path : {std::string("/dev/zero"), tmp.File("zero"), tmp.File("fifo"), tmp.File("dir")}) {
        DosFile f;
        EXPECT_EQ(TextOpenRead(f, Str(path.c_str())), kDosAccessDenied) << path;
        EXPECT_TRUE(TextEof(f)) << path;
    }
    // Record files and writes may still name a device, as DOS's NUL.
    DosFile nul;
    EXPECT_EQ(FileOpen(nul, Str("/dev/null"), 1, kAccessRead | kShareDenyNone), 0);
    FileClose(nul);
}

// A file without line ends is read as lines up to a bound: a sparse file of
// gigabytes gives its first line at once and then counts as ended.
TEST(DosRobustness, ALongLineIsSkippedOnlyUpToABound) {
    TempDir tmp;
    const struct {
        size_t lineLength;
        bool secondLineRead;
    } cases[] = {{300, true}, {60 * 1024, true}, {70 * 1024, false}};
    for (const auto& c : cases) {
        WriteFileBytes(tmp.File("long.txt"), std::string(c.lineLength, 'x') + "\r\nsecond\r\n");
        DosFile f;
        ASSERT_EQ(TextOpenRead(f, Str(tmp.File("long.txt").c_str())), 0);
        Str line;
        ASSERT_EQ(TextReadLine(f, line, 73), 0);
        EXPECT_EQ(line.size(), 73u);
        EXPECT_EQ(TextEof(f), !c.secondLineRead) << c.lineLength;
        ASSERT_EQ(TextReadLine(f, line, 73), 0);
        EXPECT_EQ(line == "second", c.secondLineRead) << c.lineLength;
        FileClose(f);
    }
    int fd = open(tmp.File("huge.txt").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(4) << 30), 0);
    close(fd);
    DosFile f;
    ASSERT_EQ(TextOpenRead(f, Str(tmp.File("huge.txt").c_str())), 0);
    int lines = 0;
    while (!TextEof(f) && lines < 100) {
        Str line;
        ASSERT_EQ(TextReadLine(f, line, 73), 0);
        ++lines;
    }
    EXPECT_EQ(lines, 1);
    FileClose(f);
}

TEST(DosRobustness, RandomPathTextsNeverEscapeOrCrash) {
    TempDir tmp;
    char real[PATH_MAX];
    ASSERT_NE(realpath(tmp.path.c_str(), real), nullptr);
    std::string root = real;
    mkdir((root + "/Sub").c_str(), 0755);
    WriteFileBytes(root + "/Sub/File.Txt", "x");
    setenv("TOLK_DRIVE_Z", root.c_str(), 1);
    std::mt19937 rng(1234);
    const char* pieces[] = {"\\", "/", "..", ".", "sub", "FILE.TXT", "*", "?", ":", "Z:", "\0", "\x81", "a"};
    for (int round = 0; round < 2000; ++round) {
        Str dos = "Z:";
        size_t n = rng() % 12;
        for (size_t i = 0; i < n; ++i) {
            const char* p = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            if (*p == 0) dos += uint8_t{0};
            else dos += p;
        }
        std::string host;
        int err = HostPath(dos, rng() % 2, host);
        EXPECT_TRUE(err == 0 || err == kDosFileNotFound || err == kDosPathNotFound) << err;
        if (!host.empty()) {
            // The mapped drive's root is never climbed out of.
            EXPECT_EQ(host.compare(0, root.size(), root), 0) << dos.str();
        }
        Str found;
        if (FindFirst(dos, found)) {
            EXPECT_FALSE(found.empty());
            EXPECT_LT(found.Find('/'), 0);
        }
        Str expanded = ExpandPath(dos);
        EXPECT_LE(expanded.size(), 255u);
        EXPECT_EQ(FileExists(dos), err == 0 && host == root + "/Sub/File.Txt");
    }
    unsetenv("TOLK_DRIVE_Z");
}

}  // namespace
