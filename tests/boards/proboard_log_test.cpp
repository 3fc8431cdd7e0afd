// ProBoard's paging windows from the half-hour bitmaps and its board log:
// the line format, the cut to 255 characters, and what happens when the log
// or its directory is missing or another node holds the file.
#include <fcntl.h>

#include "boards/proboard.h"
#include "tests/boards/proboard_fixture.h"
#include "text/text.h"

namespace {

std::string Window(const uint8_t bitmap[6]) {
    // Five characters are exactly what "hh:mm" needs.
    CountedString<5> start, end;
    PagingWindow(bitmap, start, end);
    return std::string(start.view()) + "-" + std::string(end.view());
}

}  // namespace

TEST_F(ProBoardTest, PagingWindowFollowsTheRunOfAllowedHalfHours) {
    struct Case {
        int first, count;     // allowed half-hours
        int hour, minute;     // time of day
        const char* window;
    };
    // Half-hours count from midnight. 10:40 falls in number 21; with 20 to 22 allowed, the window
    // starts at 10:30 and ends with number 22, at 11:29. 9:10 falls in 18, which is not allowed,
    // so the window is one minute long, an hour back at 08:00.
    const Case cases[] = {
        {20, 3, 10, 40, "10:30-11:29"},   // inside a run: to its end
        {20, 3, 10, 0, "10:00-11:29"},
        {20, 3, 11, 29, "11:00-11:29"},
        {20, 3, 9, 10, "08:00-08:01"},    // not allowed: an hour back, one minute
        {20, 3, 11, 30, "10:30-10:31"},
        {0, 0, 1, 20, "23:00-23:01"},     // hours 0 and 1 both go back to 23
        {0, 0, 0, 10, "23:00-23:01"},
        {0, 0, 2, 45, "01:30-01:31"},
        {40, 8, 22, 0, "22:00-23:59"},    // a run to the end of the day
        {0, 48, 0, 0, "00:00-23:59"},
        {47, 1, 23, 45, "23:30-23:59"},
        {0, 1, 0, 15, "00:00-00:29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute);
        uint8_t bitmap[6];
        // Fills the array, which is not initialised before; a count of 0 gives a bitmap that
        // allows nothing.
        SetPagingHalfHours(bitmap, c.first, c.count);
        // PagingWindow is given no time and goes by the clock, so the clock is set before each
        // call.
        UseVirtualClock(LocalMicros(1994, 3, 7, c.hour, c.minute, 0));
        EXPECT_EQ(Window(bitmap), c.window);
    }
}

TEST_F(ProBoardTest, LogLineFormat) {
    struct Case {
        uint16_t year;
        uint8_t month, day, hour, minute, second;
        const char* begins;
    };
    const Case cases[] = {
        {1994, 3, 5, 14, 5, 9, "05-Mar-94 14:05:09 "},
        {1999, 12, 31, 23, 59, 59, "31-Dec-99 23:59:59 "},
        {2000, 1, 1, 0, 0, 0, "01-Jan-00 00:00:00 "},
        {2026, 7, 9, 8, 7, 6, "09-Jul-26 08:07:06 "},
        {2100, 2, 3, 4, 5, 6, "03-Feb-?? 04:05:06 "},   // no two digits for the year
        {1994, 3, 5, 100, 5, 9, "05-Mar-94 ??:05:09 "},
    };
    for (const Case& c : cases) {
        DosDateTime when{};
        when.year = c.year;
        when.month = c.month;
        when.day = c.day;
        when.hour = c.hour;
        when.minute = c.minute;
        when.second = c.second;
        Str line = ProBoardLogLine(when, "Hello there");
        EXPECT_EQ(std::string(line.view()), std::string(c.begins) + "Hello there\r\n");
    }
}

TEST_F(ProBoardTest, LogLinesAreAppendedToProboardLogAfterDetection) {
    MakeBoard();
    UseVirtualClock(LocalMicros(1994, 3, 5, 14, 5, 9));
    ASSERT_FALSE(RunPb([] { ASSERT_TRUE(DetectProBoard()); }).ended) << ScreenText();
    // Written after detection, so the log's content is fully known from here on, and it shows that
    // lines are added behind existing ones.
    Put(node + "PROBOARD.LOG", "earlier line\r\n");
    // Called through the session's pointer, which proves that detection installed the writer.
    door.boardLogWriter(Str("First"));
    // 61 seconds change both minute and second, 14:05:09 to 14:06:10, so a stamp kept from the
    // first line would show.
    AdvanceVirtualClock(61 * 1000000LL);
    door.boardLogWriter(Str("Second"));
    EXPECT_EQ(ReadFileBytes(node + "PROBOARD.LOG"),
              "earlier line\r\n05-Mar-94 14:05:09 First\r\n05-Mar-94 14:06:10 Second\r\n");
}

TEST_F(ProBoardTest, MissingLogIsCreated) {
    MakeBoard();
    ASSERT_FALSE(RunPb([] { DetectProBoard(); }).ended);
    WriteProBoardLogLine(Str("made"));
    std::string log = ReadFileBytes(node + "PROBOARD.LOG");
    // The stamp with its closing space is 19 characters: 9 for the date, 8 for the time and two
    // spaces.
    EXPECT_EQ(log.substr(19), "made\r\n");
}

TEST_F(ProBoardTest, LongLogLineIsCutTo255WithItsLineEnd) {
    MakeBoard();
    ASSERT_FALSE(RunPb([] { DetectProBoard(); }).ended);
    // With the stamp and line end this would be 276 characters. The text gives way, not the line
    // end: 255 less 19 and 2 leaves 234.
    Str text = CharString('a', 255);
    WriteProBoardLogLine(text);
    WriteProBoardLogLine(Str("next"));
    std::string log = ReadFileBytes(node + "PROBOARD.LOG");
    size_t first = log.find("\r\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(first + 2, 255u) << "the first line with its line end is 255 characters";
    // The next line starts directly behind the cut one, so the two have not run together.
    EXPECT_EQ(log.substr(first + 2 + 19), "next\r\n");
}

TEST_F(ProBoardTest, LogInAMissingDirectoryStopsLoggingForTheRun) {
    MakeBoard();
    ASSERT_FALSE(RunPb([] { DetectProBoard(); }).ended);
    std::string dir = node + "logs";
    // Replaced after detection, which sets the log path itself.
    proBoard.logPath = (dir + "/PROBOARD.LOG").c_str();
    WriteProBoardLogLine(Str("lost"));
    EXPECT_TRUE(proBoard.proLogDisabled);
    // The directory now exists, so the second line is lost only because logging was switched off.
    mkdir(dir.c_str(), 0755);
    WriteProBoardLogLine(Str("also lost"));
    EXPECT_FALSE(PathExists(dir + "/PROBOARD.LOG"));
}

TEST_F(ProBoardTest, LogHeldByAnotherNodeLosesOneLineAndIsNeverTruncated) {
    MakeBoard();
    ASSERT_FALSE(RunPb([] { DetectProBoard(); }).ended);
    Put(node + "PROBOARD.LOG", "other node's line\r\n");
    {
        int fd = open((node + "PROBOARD.LOG").c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        struct flock l = {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        // An open file description lock, so that it conflicts with the driver's open in this same
        // process.
        ASSERT_EQ(0, fcntl(fd, F_OFD_SETLK, &l));
        WriteProBoardLogLine(Str("while held"));
        close(fd);
    }
    // A held file is a passing condition, unlike a missing directory, so logging stays on for
    // later lines.
    EXPECT_FALSE(proBoard.proLogDisabled);
    // Shows that the failed attempt did not empty the file.
    EXPECT_EQ(ReadFileBytes(node + "PROBOARD.LOG"), "other node's line\r\n");
    WriteProBoardLogLine(Str("after"));
    std::string log = ReadFileBytes(node + "PROBOARD.LOG");
    EXPECT_EQ(log.substr(0, 19), "other node's line\r\n");
    // Skips the other node's 19 characters and then the 19 of the stamp.
    EXPECT_EQ(log.substr(19 + 19), "after\r\n");
}

TEST_F(ProBoardTest, NoLogFileNameWritesNothing) {
    // The driver's path and the configured name are both emptied, so there is nothing to take a
    // file name from.
    proBoard.logPath.Clear();
    door.boardConfig.logFileName() = "";
    WriteProBoardLogLine(Str("nowhere"));
    EXPECT_FALSE(proBoard.proLogDisabled);
    EXPECT_FALSE(PathExists(node + "PROBOARD.LOG"));
}
