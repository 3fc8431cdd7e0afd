// DOS path texts on the host: translation (separators, drive mapping, case),
// directories, expansion, the search for files by pattern, the program's own
// path and the environment.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/process.h"

namespace {

// Resolves symbolic links, and hands back p unchanged when realpath fails, as it does for a path
// that does not exist. SetUp needs the resolved form because getcwd reports directories without
// links, so a linked temporary directory would make the comparisons with root fail.
std::string RealPath(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// Gives the bare names exactly as stored on disk, so a lookup in the set is case-sensitive, unlike
// the path functions under test.
std::set<std::string> DirNames(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A directory mapped as drive Q:, the current directory restored after.
class DosPaths : public ::testing::Test {
protected:
    TempDir tmp;
    std::string root;
    std::string savedCwd;

    void SetUp() override {
        root = RealPath(tmp.path);
        char buf[PATH_MAX];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        savedCwd = buf;
        mkdir((root + "/Sub").c_str(), 0755);
        WriteFileBytes(root + "/CONFIG.RA", "c");
        WriteFileBytes(root + "/Sub/Inner.txt", "i");
        WriteFileBytes(root + "/lower.bbs", "old");
        // These two names differ only in case, so the fixture needs a case-sensitive file system;
        // on another the second write would replace the first file.
        WriteFileBytes(root + "/Dup.txt", "1");
        WriteFileBytes(root + "/DUP.TXT", "2");
        // The literal is split because a hex escape takes every hex digit that follows it, and the
        // b and e of "ber" would be read as part of the number.
        WriteFileBytes(root + "/\x81" "ber.txt", "u");  // CP437 u-umlaut
        // The mapping lives in the process environment. R is cleared as well, so that it counts as
        // unmapped whatever the caller's environment holds.
        setenv("TOLK_DRIVE_Q", root.c_str(), 1);
        unsetenv("TOLK_DRIVE_R");
    }
    // Runs even after a failed ASSERT in the test body, and before tmp is destroyed, so a test may
    // change into the mapped directory and simply leave it to this step to go back.
    void TearDown() override {
        unsetenv("TOLK_DRIVE_Q");
        if (chdir(savedCwd.c_str()) != 0) ADD_FAILURE() << "cannot restore the directory";
    }
};

struct PathCase {
    const char* dos;
    bool forCreate;
    const char* host;  // below the mapped directory
    int error;
};

TEST_F(DosPaths, TranslatesSeparatorsDrivesAndCase) {
    // With forCreate a missing last name is no error, but a missing directory still is. Case
    // folding covers ASCII letters only: 0x81 and 0x9A are the two cases of one CP437 letter and
    // still do not match. For "dup.TXT" neither file matches exactly, so DUP.TXT wins, as U (0x55)
    // sorts before u (0x75).
    const PathCase cases[] = {
        {"Q:\\CONFIG.RA", false, "/CONFIG.RA", 0},
        {"Q:\\config.ra", false, "/CONFIG.RA", 0},
        {"q:/Config.Ra", false, "/CONFIG.RA", 0},
        {"Q:CONFIG.RA", false, "/CONFIG.RA", 0},
        {"Q:\\SUB\\inner.TXT", false, "/Sub/Inner.txt", 0},
        {"Q:/sub/INNER.txt", false, "/Sub/Inner.txt", 0},
        {"Q:\\\\sub\\\\inner.txt", false, "/Sub/Inner.txt", 0},
        {"Q:\\SUB\\", false, "/Sub", 0},
        {"Q:", false, "", 0},
        {"Q:\\Sub\\.\\..\\CONFIG.RA", false, "/CONFIG.RA", 0},
        {"Q:\\..\\..\\config.ra", false, "/CONFIG.RA", 0},  // never above the drive's root
        {"Q:\\Dup.txt", false, "/Dup.txt", 0},              // an exact match wins
        {"Q:\\dup.TXT", false, "/DUP.TXT", 0},              // of several, the lowest name
        {"Q:\\\x81" "BER.TXT", false, "/\x81" "ber.txt", 0},
        {"Q:\\\x9A" "BER.TXT", false, "/\x9A" "BER.TXT", kDosFileNotFound},  // bytes above 127 exactly
        {"Q:\\missing.txt", false, "/missing.txt", kDosFileNotFound},
        {"Q:\\Missing.Txt", true, "/Missing.Txt", 0},
        {"Q:\\LOWER.BBS", true, "/lower.bbs", 0},
        {"Q:\\nodir\\x.txt", true, "/nodir/x.txt", kDosPathNotFound},
        {"Q:\\nodir\\x.txt", false, "/nodir/x.txt", kDosPathNotFound},
        {"Q:\\CONFIG.RA\\x", true, "/CONFIG.RA/x", kDosPathNotFound},
    };
    // The host path is compared for failing cases too: a failed lookup still yields the translated
    // path, with the parts that were not found spelled as given.
    for (const auto& c : cases) {
        std::string host;
        int err = HostPath(Str(c.dos), c.forCreate, host);
        EXPECT_EQ(err, c.error) << c.dos;
        std::string want = root + c.host;
        EXPECT_EQ(host, want) << c.dos;
    }
}

TEST_F(DosPaths, UnmappedDriveAndBadTextFailAsMissingFile) {
    std::string host;
    EXPECT_EQ(HostPath(Str("R:\\CONFIG.RA"), false, host), kDosFileNotFound);
    EXPECT_EQ(HostPath(Str("R:\\CONFIG.RA"), true, host), kDosFileNotFound);
    setenv("TOLK_DRIVE_R", "", 1);
    EXPECT_EQ(HostPath(Str("r:CONFIG.RA"), false, host), kDosFileNotFound);
    unsetenv("TOLK_DRIVE_R");
    // The length is passed explicitly because the NUL sits inside the text. Host calls end a path
    // at the first NUL and would see only the name "C", so such a text has to fail as a whole.
    const uint8_t withNul[] = {'Q', ':', 'C', 0, 'X'};
    EXPECT_EQ(HostPath(Str(withNul, sizeof withNul), false, host), kDosFileNotFound);
}

TEST_F(DosPaths, RelativePathsAndHostAbsolutePaths) {
    ASSERT_EQ(chdir((root + "/Sub").c_str()), 0);
    std::string host;
    EXPECT_EQ(HostPath(Str("INNER.TXT"), false, host), 0);
    EXPECT_EQ(host, root + "/Sub/Inner.txt");
    EXPECT_EQ(HostPath(Str("..\\config.ra"), false, host), 0);
    EXPECT_EQ(host, root + "/CONFIG.RA");
    // A path without a drive letter that starts at the host's root gets the same case matching:
    // "sub/inner.txt" finds Sub/Inner.txt.
    EXPECT_EQ(HostPath(Str(root + "/sub/inner.txt"), false, host), 0);
    EXPECT_EQ(host, root + "/Sub/Inner.txt");
}

TEST_F(DosPaths, CreateKeepsGivenCaseOrReusesTheExistingFile) {
    DosFile f;
    ASSERT_EQ(FileCreate(f, "Q:\\NewFile.Dat", 1), 0);
    ASSERT_EQ(FileClose(f), 0);
    ASSERT_EQ(FileCreate(f, "Q:\\LOWER.BBS", 1), 0);
    ASSERT_EQ(FileClose(f), 0);
    std::set<std::string> names = DirNames(root);
    EXPECT_TRUE(names.count("NewFile.Dat"));
    EXPECT_FALSE(names.count("LOWER.BBS"));
    EXPECT_EQ(ReadFileBytes(root + "/lower.bbs"), "");  // truncated
}

TEST_F(DosPaths, CurrentDirectoryAndChangeDir) {
    Str dir;
    ASSERT_EQ(ChangeDir("Q:\\sub"), 0);
    ASSERT_EQ(GetCurrentDir(dir), 0);
    EXPECT_EQ(dir.str(), root + "/Sub");
    // A bare drive letter leads to the mapped directory itself, even though Sub below it is
    // current at this point.
    ASSERT_EQ(ChangeDir("Q:"), 0);  // the drive's mapped directory
    ASSERT_EQ(GetCurrentDir(dir), 0);
    EXPECT_EQ(dir.str(), root);
    ASSERT_EQ(ChangeDir("SUB\\"), 0);
    ASSERT_EQ(GetCurrentDir(dir), 0);
    EXPECT_EQ(dir.str(), root + "/Sub");

    // A missing directory, an unmapped drive and a plain file all give the path error here,
    // whereas HostPath reports an unmapped drive as a missing file.
    EXPECT_EQ(ChangeDir("Q:\\nothere"), kDosPathNotFound);
    EXPECT_EQ(ChangeDir("R:\\"), kDosPathNotFound);
    EXPECT_EQ(ChangeDir("Q:\\CONFIG.RA"), kDosPathNotFound);
    ASSERT_EQ(GetCurrentDir(dir), 0);
    EXPECT_EQ(dir.str(), root + "/Sub");  // unchanged by the failures

    ASSERT_EQ(ChangeDir("/"), 0);
    ASSERT_EQ(GetCurrentDir(dir), 0);
    EXPECT_EQ(dir.str(), "/");
}

// Expansion returns no error: names that do not exist keep their given spelling, existing parts
// take the spelling on disk, and a trailing separator is dropped.
TEST_F(DosPaths, ExpandPathGivesFullHostPaths) {
    ASSERT_EQ(chdir((root + "/Sub").c_str()), 0);
    struct {
        const char* dos;
        std::string full;
    } cases[] = {
        {"Q:\\sub\\inner.txt", root + "/Sub/Inner.txt"},
        {"Q:\\sub\\NoSuch.Txt", root + "/Sub/NoSuch.Txt"},
        {"inner.txt", root + "/Sub/Inner.txt"},
        {"..\\New.Log", root + "/New.Log"},
        {".\\", root + "/Sub"},
        {"Q:\\nodir\\Name.X", root + "/nodir/Name.X"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandPath(Str(c.dos)).str(), c.full) << c.dos;
}

TEST_F(DosPaths, FindFirstMatchesDosWildcards) {
    for (const char* n : {"BOARD1.ANS", "board2.ans", "BOARD1.ASC", "readme", "notes.txt"})
        WriteFileBytes(root + "/Sub/" + n, "x");
    // Of several matches the lowest name by byte value is expected, so upper case comes first:
    // "*e*.t?t" fits Inner.txt and notes.txt and gives Inner.txt. "*." fits only names without an
    // extension, and "board?" finds nothing because it does not imply one.
    struct {
        const char* pattern;
        const char* found;  // nullptr: nothing found
    } cases[] = {
        {"Q:\\sub\\board?.ans", "BOARD1.ANS"},
        {"Q:\\sub\\BOARD2.*", "board2.ans"},
        {"Q:\\sub\\*.asc", "BOARD1.ASC"},
        {"Q:\\sub\\*.*", "BOARD1.ANS"},
        {"Q:\\sub\\*.", "readme"},
        {"Q:\\sub\\*e*.t?t", "Inner.txt"},
        {"Q:\\sub\\README", "readme"},
        {"Q:\\sub\\nothing*", nullptr},
        {"Q:\\sub\\board?", nullptr},
        {"Q:\\sub\\missing.txt", nullptr},
        {"Q:\\nodir\\*.*", nullptr},
        {"Q:\\sub\\", nullptr},
        {"R:\\*.*", nullptr},
    };
    for (const auto& c : cases) {
        Str found = "stale";
        bool ok = FindFirst(Str(c.pattern), found);
        EXPECT_EQ(ok, c.found != nullptr) << c.pattern;
        if (c.found) {
            EXPECT_EQ(found.str(), c.found) << c.pattern;
        }
    }
    ASSERT_EQ(chdir((root + "/Sub").c_str()), 0);
    Str found;
    // A bare pattern searches the current directory, and the result is a name without any
    // directory.
    ASSERT_TRUE(FindFirst("*.TXT", found));
    EXPECT_EQ(found.str(), "Inner.txt");
}

TEST_F(DosPaths, ProgramPathKeepsSymbolicLinks) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminator, which is why one byte of the buffer was held back above.
    self[n] = 0;
    ASSERT_EQ(symlink(self, (root + "/door").c_str()), 0);
    ASSERT_EQ(chdir((root + "/Sub").c_str()), 0);

    // An argument with a slash is resolved against the current directory, but the link itself is
    // not followed; otherwise the result would be self instead of root + "/door".
    SetProgramArgument("../door");
    EXPECT_EQ(ProgramPath().str(), root + "/door");
    SetProgramArgument((root + "/./door").c_str());
    EXPECT_EQ(ProgramPath().str(), root + "/door");

    const char* oldPath = getenv("PATH");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    std::string saved = oldPath ? oldPath : "";
    setenv("PATH", ("/nonexistent:" + root).c_str(), 1);
    SetProgramArgument("door");
    EXPECT_EQ(ProgramPath().str(), root + "/door");
    // A name that no PATH directory holds falls back to the running executable, as does a null
    // argument further down.
    SetProgramArgument("no-such-program-here");
    EXPECT_EQ(ProgramPath().str(), std::string(self));
    setenv("PATH", saved.c_str(), 1);

    SetProgramArgument(nullptr);
    EXPECT_EQ(ProgramPath().str(), std::string(self));
}

TEST(DosEnvironment, GetEnvCutsAndDefaultsToEmpty) {
    std::string longValue(300, 'v');
    setenv("TOLK_TEST_LONG", longValue.c_str(), 1);
    // Values are cut to their first 255 bytes, so the last 45 of these 300 are dropped.
    EXPECT_EQ(GetEnv("TOLK_TEST_LONG").str(), longValue.substr(0, 255));
    unsetenv("TOLK_TEST_LONG");
    EXPECT_TRUE(GetEnv("TOLK_TEST_LONG").empty());
    setenv("TOLK_TEST_SHORT", "C:\\RA", 1);
    // The value comes back as it was set, with its drive letter and backslash untranslated.
    EXPECT_EQ(GetEnv("TOLK_TEST_SHORT").str(), "C:\\RA");
    unsetenv("TOLK_TEST_SHORT");
}

}  // namespace
