// Choosing the language as the session opens: the caller's language from
// LANGUAGE.RA (start directory, then the board's system directory), the
// fall-back to language 1 and then to ENGLISH.RAL, the warnings, waits and
// log line, and the language file kept open for the run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "supervision/language.h"
#include "tests/support/process.h"
#include "tests/support/screen_text.h"
#include "tools/lib/language_files.h"

namespace {

// Runs SelectLanguage against language lists and .RAL files laid out in two temporary directories,
// then compares the language number, record, texts, screen, log and time spent waiting. The
// fixture makes one directory both the current and the start directory and the other the board's
// system directory. Log lines reach the shared vector through the writer set in SetUp, which has
// to come after ResetToolkit. The table test walks the fall-back order row by row; the later tests
// take single points, such as TryLanguage alone, a cut list, the open file's sharing and a file
// too short for its count.
std::vector<std::string> logged;
void CaptureLog(const Str& text) { logged.push_back(text.str()); }

const char* kTryOne = "Unable to use requested .RAL file. Trying language 1.";
const char* kTryEnglish = "Unable to use language 1. Trying ENGLISH.RAL";
const char* kNoFile = "WARNING: Unable to open any .RAL file. Some text may be suppressed!";

// The total includes "." and ".." and the descriptor opendir itself uses. These are the same on
// each call, so only the difference between two calls means anything.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

class LanguageSelectTest : public ::testing::Test {
protected:
    TempDir start;   // the node directory, also the current directory
    TempDir system;  // the board's system directory
    std::string savedCwd;

    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedCwd = cwd;
        ASSERT_EQ(chdir(start.path.c_str()), 0);
        ResetToolkit();
        door.startDir = (start.path + "/").c_str();
        door.boardSystemDir = (system.path + "/").c_str();
        door.boardLogWriter = CaptureLog;
        logged.clear();
        ScreenClear();

        // Waits run on virtual time, so the pauses after warnings take no real seconds and can be
        // measured with NowMicros.
        UseVirtualClock(int64_t{1772719620} * 1000000);
    }
    void TearDown() override {
        ResetToolkit();
        UseRealClock();

        // Leaves the temporary directory before the TempDir members are destroyed, which happens
        // after TearDown.
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
    }

    // Two languages: 1 in LANG1.RAL, 2 in DEUTSCH.RAL.
    void WriteLanguageList(const std::string& inDir) {
        ASSERT_TRUE(WriteLanguageRa(inDir + "/LANGUAGE.RA", {{"First", "LANG1.RAL", "C:\\TXT1"},
                                                             {"Deutsch", "DEUTSCH.RAL", "C:\\TXT2"}}));
    }
    // Two texts go into each file, which is where the expected count of 2 comes from; the first
    // one tells the files apart.
    void WriteRal(const std::string& name, const std::string& first) {
        ASSERT_TRUE(WriteRalFile(start.File(name), {{0, first}, {0, "second"}}));
    }
    static std::string Screen(const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        // A blank screen is expected as a single newline, not as an empty string.
        return s.empty() ? "\n" : s;
    }
};

enum ListAt { kNoList, kListInStart, kListInSystem };

struct Scenario {
    const char* what;
    // Put in exitInfo before the call; numberAfter is what must be there when it returns.
    uint8_t requested;
    ListAt list;
    bool lang1, lang2, english;
    bool warnings;
    uint8_t numberAfter;
    const char* nameAfter;
    // What text 1 reads afterwards. It shows which file was really opened, or "Y Yes" when none
    // was.
    const char* text1;
    std::vector<std::string> screen;
    bool logs;
    // Pauses of about a second each. They do not match the messages one for one: three messages
    // come with two waits, two with one.
    int waits;
};

// Number 0 is taken as 1 and stored so. Falling back to language 1 keeps the number asked for, so
// 3 stays 3 while the record is "First"; falling back to ENGLISH.RAL sets 0 and the name
// "Default", even if that file is missing too. With warnings off the order is the same, but
// messages, waits and the log line all go.
TEST_F(LanguageSelectTest, FallBackOrderMessagesAndWaits) {
    const Scenario scenarios[] = {
        {"requested language", 2, kListInStart, true, true, true, true, 2, "Deutsch", "J Ja", {}, false, 0},
        {"language 0 is 1", 0, kListInStart, true, true, true, true, 1, "First", "1 One", {}, false, 0},
        {"list in system dir", 2, kListInSystem, true, true, true, true, 2, "Deutsch", "J Ja", {}, false, 0},
        {"no such record", 3, kListInStart, true, true, true, true, 3, "First", "1 One", {kTryOne}, false, 1},
        {"file of language missing", 2, kListInStart, true, false, true, true, 2, "First", "1 One", {kTryOne}, false, 1},
        {"no list, ENGLISH.RAL", 2, kNoList, true, true, true, true, 0, "Default", "E En", {kTryOne, kTryEnglish}, false, 1},
        {"no usable file in list", 1, kListInStart, false, false, true, true, 0, "Default", "E En", {kTryOne, kTryEnglish}, false, 1},
        {"no file at all", 2, kListInStart, false, false, false, true, 0, "Default", "Y Yes",
         {kTryOne, kTryEnglish, kNoFile}, true, 2},
        {"no file at all, quiet", 2, kListInStart, false, false, false, false, 0, "Default", "Y Yes", {}, false, 0},
        {"no such record, quiet", 3, kListInStart, true, true, true, false, 3, "First", "1 One", {}, false, 0},
        {"no list, quiet", 0, kNoList, true, true, true, false, 0, "Default", "E En", {}, false, 0},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.what);
        // Files of the previous row must go from both directories, or a row without a list could
        // still find one.
        for (const char* name : {"LANGUAGE.RA", "LANG1.RAL", "DEUTSCH.RAL", "ENGLISH.RAL"}) {
            unlink(start.File(name).c_str());
            unlink(system.File(name).c_str());
        }
        if (s.list == kListInStart) WriteLanguageList(start.path);
        if (s.list == kListInSystem) WriteLanguageList(system.path);
        if (s.lang1) WriteRal("LANG1.RAL", "1 One");
        if (s.lang2) WriteRal("DEUTSCH.RAL", "J Ja");
        if (s.english) WriteRal("ENGLISH.RAL", "E En");

        // The open file and the record would otherwise carry over from the row before and hide a
        // selection that did nothing.
        CloseLanguageFile();
        language.languageRecord = LanguageRecord{};
        door.exitInfo.languageNumber() = s.requested;
        door.languageWarnings = s.warnings;
        logged.clear();
        ScreenClear();
        int64_t before = NowMicros();

        SelectLanguage();

        int64_t waited = NowMicros() - before;
        EXPECT_GE(waited, s.waits * int64_t{900000});
        // The ranges for 0, 1 and 2 waits are below 0.5 s, 0.9 to 1.5 s and 1.8 to 2.5 s. They do
        // not overlap, so the time fixes the number of waits.
        EXPECT_LT(waited, s.waits * int64_t{1000000} + 500000);
        EXPECT_EQ(door.exitInfo.languageNumber(), s.numberAfter);
        EXPECT_EQ(language.languageRecord.languageName().get().str(), s.nameAfter);
        EXPECT_EQ(GetLanguageText(1).str(), s.text1);
        EXPECT_EQ(ScreenText(), Screen(s.screen));
        EXPECT_EQ(logged, s.logs ? std::vector<std::string>{kNoFile} : std::vector<std::string>{});
        // Holds only because each row that writes a .RAL file can also reach one. A new row with
        // LANG1.RAL but neither a list nor ENGLISH.RAL would open nothing and need a count of 0.
        bool haveFile = s.english || s.lang1 || s.lang2;
        EXPECT_EQ(language.languageTextCount, haveFile ? 2 : 0);
        if (std::string(s.nameAfter) == "Default") {
            EXPECT_EQ(language.languageRecord.languageDefFile().get().str(), "ENGLISH.RAL");
        }
    }
}

// Number 0 fails here, so reading 0 as language 1 is SelectLanguage's work. A record that is found
// replaces the current one even if its file is missing, while a number past the list leaves the
// record alone: after 3 it is still "Deutsch".
TEST_F(LanguageSelectTest, TryLanguageKeepsTheRecordEvenWhenItsFileIsMissing) {
    WriteLanguageList(start.path);
    WriteRal("LANG1.RAL", "1 One");
    EXPECT_FALSE(TryLanguage(0));
    EXPECT_TRUE(TryLanguage(1));
    EXPECT_EQ(language.languageRecord.languageName().get().str(), "First");
    EXPECT_EQ(language.languageRecord.languageTextPath().get().str(), "C:\\TXT1");
    EXPECT_FALSE(TryLanguage(2));  // DEUTSCH.RAL is missing
    EXPECT_EQ(language.languageRecord.languageName().get().str(), "Deutsch");
    EXPECT_FALSE(TryLanguage(3));
    EXPECT_EQ(language.languageRecord.languageName().get().str(), "Deutsch");
    // TryLanguage only looks: no file stays open.
    EXPECT_LT(language.languageFile.fd, 0);
}

TEST_F(LanguageSelectTest, PartialRecordDoesNotCount) {
    WriteLanguageList(start.path);
    std::string bytes = ReadFileBytes(start.File("LANGUAGE.RA"));
    // Leaves record 1 whole and only 100 bytes of record 2. DEUTSCH.RAL is written as well, so
    // TryLanguage(2) can fail only because of the cut record.
    WriteFileBytes(start.File("LANGUAGE.RA"), bytes.substr(0, kLanguageRecordSize + 100));
    WriteRal("LANG1.RAL", "1 One");
    WriteRal("DEUTSCH.RAL", "J Ja");
    EXPECT_TRUE(TryLanguage(1));
    EXPECT_FALSE(TryLanguage(2));
}

TEST_F(LanguageSelectTest, OnlyTheLanguageFileStaysOpenForTheRun) {
    WriteLanguageList(start.path);
    WriteRal("LANG1.RAL", "1 One");
    door.exitInfo.languageNumber() = 1;
    int before = OpenDescriptors();
    SelectLanguage();
    EXPECT_EQ(OpenDescriptors(), before + 1);
    EXPECT_GE(language.languageFile.fd, 0);
    // Writers are locked out while the door holds the file; readers are not.
    {
        Str path(start.File("LANG1.RAL").c_str());
        DosFile other;
        // Both opens ask for kShareDenyNone, so the refusal comes from the share mode the language
        // file is held with.
        EXPECT_EQ(FileOpen(other, path, 1, kAccessReadWrite | kShareDenyNone), kDosAccessDenied);
        EXPECT_EQ(FileOpen(other, path, 1, kAccessRead | kShareDenyNone), kDosOk);
        // Must be closed again, or the descriptor count at the end would be one too high.
        FileClose(other);
    }
    // Texts are read from the open file even after it is removed.
    unlink(start.File("LANG1.RAL").c_str());
    EXPECT_EQ(GetLanguageText(1).str(), "1 One");
    EXPECT_EQ(GetLanguageText(2).str(), "second");
    CloseLanguageFile();
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(language.languageTextCount, 0);
    EXPECT_EQ(GetLanguageText(1).str(), "Y Yes");
}

TEST_F(LanguageSelectTest, AbsoluteFileNameIsUsedAsGiven) {
    std::string ral = system.File("ABS.RAL");
    // The record holds at most 60 characters of the file name. A longer temporary path would be
    // cut, and the test would fail for the wrong reason.
    ASSERT_LE(ral.size(), 60u);
    ASSERT_TRUE(WriteLanguageRa(start.File("LANGUAGE.RA"), {{"Abs", ral, ""}}));
    ASSERT_TRUE(WriteRalFile(ral, {{10, "Continue?"}}));
    door.exitInfo.languageNumber() = 1;
    SelectLanguage();
    // The literal is split because "A10" are hex digits too and would be read as part of the \x60
    // escape.
    EXPECT_EQ(GetLanguageText(1).str(), "\x60" "A10:Continue?");
}

// A missing file leads to the next fall-back, but one that opens and holds a single byte of its
// two-byte count ends the program with a disk read error. The file must not be left open and the
// count must stay 0.
TEST_F(LanguageSelectTest, LanguageFileWithoutItsCountIsARunTimeError) {
    WriteLanguageList(start.path);
    WriteFileBytes(start.File("LANG1.RAL"), "\x01");
    door.exitInfo.languageNumber() = 1;
    // Starts at 0 so that a SelectLanguage that returns normally fails the comparison below.
    int errorNumber = 0;
    try {
        SelectLanguage();
    } catch (const ProgramEnd& end) {
        errorNumber = end.errorNumber;
    }
    EXPECT_EQ(errorNumber, kErrDiskRead);
    EXPECT_EQ(language.languageTextCount, 0);
    EXPECT_LT(language.languageFile.fd, 0);
}

}  // namespace
