// The wall's settings file: keys in any case, values cut to their fields,
// and the report for a key the wall does not know, however long.
#include <gtest/gtest.h>

#include <string>

#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/session.h"
#include "tests/support/captured_output.h"
#include "tests/support/process.h"
#include "tests/support/screen_text.h"
#include "tests/wall/wall_fixture.h"
#include "wall/wall_config.h"
#include "wall/wall_session.h"

namespace {

class WallConfigTest : public WallTest {};

// Without its settings the wall would wait with no question and no answer
// key: the door says so and ends instead.
TEST_F(WallConfigTest, MissingFileIsReportedAndEndsTheProgram) {
    try {
        ReadWallConfig();
        FAIL() << "the program should have ended";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(ScreenRow(1), "\xFE Error opening " + dir.path + "/muralis.cfg!");
    EXPECT_TRUE(wall.config.bbsName.empty());
}

TEST_F(WallConfigTest, ReadsEveryKeyCutToItsField) {
    std::string longText(100, 'x');
    WriteFileBytes(dir.File("muralis.cfg"),
                   "bbsname = The Board\r\n"
                   "AnsiFilePath=/tmp/wall.ans\r\n"
                   "ASCIIFILEPATH=/tmp/wall.asc\r\n"
                   "HtmlFilePath=/srv/www/wall.html\r\n"
                   "ASKFORINPUTSTRING=Add a line? (Y/N)\r\n"
                   "ENTERSTRING=" + longText + "\r\n"
                   "YESSTRING=Yes\r\n"
                   "NOSTRING=no\r\n"
                   "SAVESTRING=Save it?\r\n"
                   "BOARDNUMBERS=4\r\n"
                   "NUMBERS=n\r\n"
                   "BBSNAME=Second Name\r\n");
    ReadWallConfig();
    EXPECT_EQ(wall.config.bbsName, "Second Name");  // a key given twice keeps its last value
    EXPECT_EQ(wall.config.ansiFilePath, "/tmp/wall.ans");
    EXPECT_EQ(wall.config.asciiFilePath, "/tmp/wall.asc");
    EXPECT_EQ(wall.config.htmlFilePath, "/srv/www/wall.html");
    EXPECT_EQ(wall.config.askForInputString, "Add a line? (Y/N)");
    EXPECT_EQ(wall.config.enterString.str(), longText.substr(0, 79));
    EXPECT_EQ(wall.config.yesString, "Y");
    EXPECT_EQ(wall.config.noString, "n");
    EXPECT_EQ(wall.config.saveString, "Save it?");
    EXPECT_EQ(wall.config.boardNumbers, "4");
    EXPECT_EQ(wall.config.numbers, "n");
}

TEST_F(WallConfigTest, UnknownKeyIsReportedWithItsLineAndEndsTheProgram) {
    WriteFileBytes(dir.File("muralis.cfg"), "BBSNAME=x\r\n; comment\r\n\r\nColour=red\r\nNOSTRING=N\r\n");
    try {
        ReadWallConfig();
        FAIL() << "the program should have ended";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(ScreenRow(1), "MURALIS.CFG READ Error !!");
    EXPECT_EQ(ScreenRow(2), "evtl. Verzeichnis \x81" "berpr\x81" "fen!");
    EXPECT_EQ(ScreenRow(3), "... oder Fehler beim Einlesen der Variablen : COLOUR in Zeile :4");
    EXPECT_EQ(wall.config.bbsName, "x");
    EXPECT_TRUE(wall.config.noString.empty());  // nothing after the bad key is read
}

// The report keeps the line number after a key too long for a screen row.
TEST_F(WallConfigTest, UnknownLongKeyIsReportedWithItsLineNumber) {
    std::string key(240, 'Q');
    WriteFileBytes(dir.File("muralis.cfg"), "BBSNAME=Here\r\n" + key + "=1\r\n");
    {
        CapturedOutput output;
        EXPECT_THROW(ReadWallConfig(), ProgramEnd);
    }
    EXPECT_NE(CapturedOutput::Text().find("... oder Fehler beim Einlesen der Variablen : " + key + " in Zeile :2\r\n"),
              std::string::npos)
        << CapturedOutput::Text();
}

}  // namespace
