// The control-file parser: settings, comments, blanks, and the reports for
// malformed lines with the file name and the line number (however long the
// name in the line).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/control_file.h"
#include "session/session.h"
#include "tests/session/error_records.h"
#include "tests/support/captured_output.h"
#include "tests/support/process.h"
#include "tests/support/screen_text.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// While it lives, the program directory is `dir`: what the door records
// beside the program stays in the test's own directory.
struct ProgramDirIn {
    Str saved = Str(door.programDir);
    explicit ProgramDirIn(const TempDir& dir) { door.programDir = (dir.path + "/").c_str(); }
    ~ProgramDirIn() { door.programDir = saved; }
};

// Reads every setting of a file with the given content.
Settings ReadAll(const std::string& content, std::vector<int>* lines = nullptr) {
    TempDir dir;
    WriteFileBytes(dir.File("door.ctl"), content);
    ControlFile control;
    EXPECT_EQ(OpenControlFile(control, dir.File("door.ctl").c_str()), 0);
    Settings out;
    uint16_t line = 0;
    Str name, value;
    while (!ReadControlEntry(control, line, name, value)) {
        out.emplace_back(name.str(), value.str());
        if (lines) lines->push_back(line);
    }
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(value.empty());
    CloseControlFile(control);
    return out;
}

// Reading is bounded by what the format can hold: a device or a pipe is no
// control file, and no more lines are read than the line count can number.
TEST(ControlFile, ReadsOnlyRegularFilesAndNoMoreLinesThanItCounts) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("fifo.ctl").c_str(), 0644), 0);
    for (const std::string& path : {std::string("/dev/zero"), dir.File("fifo.ctl")}) {
        ControlFile control;
        EXPECT_NE(OpenControlFile(control, path.c_str()), 0) << path;
    }
    std::string many;
    for (int i = 1; i < 65535; ++i) many += ";\r\n";
    std::vector<int> lines;
    Settings s = ReadAll(many + "LAST=counted\r\nBEYOND=never read\r\n", &lines);
    EXPECT_EQ(s, (Settings{{"LAST", "counted"}}));
    EXPECT_EQ(lines, (std::vector<int>{65535}));
}

TEST(ControlFile, ReadsSettingsAndSkipsCommentsAndBlanks) {
    std::vector<int> lines;
    Settings s = ReadAll(
        "; a comment line\r\n"
        "\r\n"
        "   \t  \r\n"
        "  BbsName =  My  Board  ; the name\r\n"
        "path=C:\\A=B\r\n"
        "last=value without line end",
        &lines);
    Settings expected = {{"BBSNAME", "My  Board"}, {"PATH", "C:\\A=B"}, {"LAST", "value without line end"}};
    EXPECT_EQ(s, expected);
    EXPECT_EQ(lines, (std::vector<int>{4, 5, 6}));
}

TEST(ControlFile, EmptyAndCommentOnlyFilesYieldNothing) {
    EXPECT_TRUE(ReadAll("").empty());
    EXPECT_TRUE(ReadAll(";only\r\n; comments\r\n").empty());
    // Ctrl-Z ends the file like its physical end.
    EXPECT_EQ(ReadAll("A=1\r\n\x1a" "B=2\r\n"), (Settings{{"A", "1"}}));
}

TEST(ControlFile, LineNumbersGoPast255) {
    std::string content;
    for (int i = 0; i < 299; ++i) content += ";\r\n";
    content += "KEY=v\r\n";
    std::vector<int> lines;
    ReadAll(content, &lines);
    EXPECT_EQ(lines, (std::vector<int>{300}));
}

// A report that passes 255 characters only with the name in it still
// names the line.
TEST(ControlFile, MissingValueAfterALongNameStillNamesTheLine) {
    TempDir dir;
    std::string name(250, 'k');
    WriteFileBytes(dir.File("door.ctl"), ";\r\n" + name + "=\r\n");
    ProgramDirIn programDir(dir);
    ControlFile control;
    ASSERT_EQ(OpenControlFile(control, dir.File("door.ctl").c_str()), 0);
    {
        CapturedOutput output;
        uint16_t line = 0;
        Str n, v;
        EXPECT_THROW(ReadControlEntry(control, line, n, v), ProgramEnd);
    }
    CloseControlFile(control);
    std::string expected = "\xFE Missing value for '" + std::string(250, 'K') + "' in line 2\r\n";
    EXPECT_NE(CapturedOutput::Text().find(expected), std::string::npos) << CapturedOutput::Text();
    EXPECT_EQ(CapturedOutput::Text().find("\xFE Error reading CTL file " + dir.File("door.ctl") + "\r\n"), 0u);
    // The record beside the program is one line, kept whole to its end
    // after the date and time ("2026-03-05 14:07:00 ").
    std::string record = ErrorRecordsIn(dir.path + "/");
    ASSERT_GT(record.size(), 20u) << record;
    EXPECT_EQ(record.substr(20), "Error reading CTL file " + dir.File("door.ctl") + ": Missing value for '" +
                                     std::string(250, 'K') + "' in line 2 (in " + Str(door.startDir).str() + ")\r\n");
}

struct Malformed {
    const char* name;
    const char* content;
    const char* report;
    friend void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }
};

class ControlFileMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(ControlFileMalformed, ReportsFileAndLineAndEnds) {
    TempDir dir;
    std::string path = dir.File("door.ctl");
    WriteFileBytes(path, GetParam().content);
    ResetToolkit();
    ProgramDirIn programDir(dir);
    ScreenClear();
    ControlFile control;
    ASSERT_EQ(OpenControlFile(control, path.c_str()), 0);
    uint16_t line = 0;
    Str name, value;
    try {
        while (!ReadControlEntry(control, line, name, value)) {
        }
        FAIL() << "the program should have ended";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_EQ(end.errorNumber, 0);
    }
    CloseControlFile(control);
    EXPECT_EQ(ScreenRow(1), "\xFE Error reading CTL file " + path);
    EXPECT_EQ(ScreenRow(2), GetParam().report);
    EXPECT_EQ(ScreenRow(3), "\xFE Please correct and run again!");
    // Recorded beside the program too, for a sysop who saw no screen.
    std::string reported = "Error reading CTL file " + path + ": " + std::string(GetParam().report).substr(2);
    EXPECT_NE(ErrorRecordsIn(dir.path + "/").find(reported), std::string::npos) << ErrorRecordsIn(dir.path + "/");
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ControlFileMalformed,
    ::testing::Values(Malformed{"MissingValue", "A=1\r\nB=2\r\n\r\n;\r\nC=3\r\nD=4\r\nname =   ; nothing\r\n",
                                "\xFE Missing value for 'NAME' in line 7"},
                      Malformed{"MissingName", "=value\r\n", "\xFE Missing identifier before '=' in line 1"},
                      Malformed{"MissingEquals", "A=1\r\njust some words\r\n", "\xFE Missing '=' in line 2"}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

}  // namespace
