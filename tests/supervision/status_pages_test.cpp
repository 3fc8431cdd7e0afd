// The status pages cell by cell: for a caller record made by the board-file
// writers, every text at its column, every cell in the status attribute (the
// chat request blinking in its own), the paging mark from PageStat.RA, the
// line number, the terminal marks, the age rule, and the blank and help
// pages.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/screen.h"
#include "session/session.h"
#include "supervision/language.h"
#include "supervision/status_line.h"
#include "tests/supervision/time_session.h"
#include "tests/support/process.h"
#include "tools/lib/boardfiles.h"

namespace {

// The attribute byte holds the background in the high four bits and the foreground in the low
// four. SetUp gives background 1 and foreground 15, so 1 * 16 + 15 = 0x1F. A change to those
// colours has to be made here too.
constexpr uint8_t kStatusAttr = 0x1F;   // bright white on blue, from CONFIG.RA
// Built from the window colours in SetUp: background 4 and foreground 14 give 0x4E, and the blink
// bit 0x80 makes it 0xCE.
constexpr uint8_t kChatAttr = 0xCE;     // (red background, yellow) | blink

using Items = std::vector<std::pair<int, std::string>>;

// An 80-column row with each text placed at its 1-based column.
std::string Layout(const Items& items) {
    // Starting from 80 blanks makes each comparison cover the gaps as well, so a stray character
    // between two fields fails the test. Text that would run past column 80 is dropped, and a
    // later item overwrites an earlier one where they overlap.
    std::string row(80, ' ');
    for (const auto& [column, text] : items)
        for (size_t i = 0; i < text.size() && column - 1 + i < 80; ++i) row[column - 1 + i] = text[i];
    return row;
}

// Each cell takes two bytes, character first and attribute second. Row 24, column 1 is therefore
// byte (23 * 80 + 0) * 2 = 3680, with its attribute at 3681.
std::string ScreenLine(int row) {
    std::string s;
    for (int column = 1; column <= 80; ++column) s += static_cast<char>(screenBuffer[((row - 1) * 80 + column - 1) * 2]);
    return s;
}

uint8_t Attr(int column, int row) { return screenBuffer[((row - 1) * 80 + column - 1) * 2 + 1]; }

// Every cell of rows 24 and 25 in the status attribute, except columns
// first..last of row 25 in `other`.
void ExpectAttributes(uint8_t status, int first = 0, int last = -1, uint8_t other = 0) {
    // The default range 0 to -1 is empty, so without the extra arguments both rows must be in
    // `status` throughout. A failed ASSERT here leaves only this helper and the calling test goes
    // on, which is why the table tests name their row with SCOPED_TRACE.
    for (int row = 24; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            bool special = row == 25 && column >= first && column <= last;
            ASSERT_EQ(Attr(column, row), special ? other : status) << "column " << column << " row " << row;
        }
}

class StatusPages : public ::testing::Test {
protected:
    // Holds the PageStat.RA that SetPaging writes; door.boardSystemDir points here, so a test
    // changes the paging mark by writing the file again.
    TempDir dir;
    ExitInfoValues caller;
    ConfigRaValues config;
    ModemRaValues modem;
    // Runs on the finished record inside Show, for fields that are set on the record and not
    // through ExitInfoValues. It may stay empty.
    std::function<void(ExitInfoRecord&)> extra;

    void SetUp() override {
        ResetToolkit();
        // The date is one day before the caller's birthday of 20 May, so page 2 must show age 34
        // and not 35. The time is what page 4 prints as 14:07.
        UseVirtualClock(LocalMicros(1995, 5, 19, 14, 7, 30));
        config.statusForeground = 15;
        config.statusBackground = 1;
        config.windowForeground = 14;
        config.windowBackground = 4;
        caller.userName = "Jane Caller";
        caller.userLocation = "Springfield";
        caller.baud = 14400;
        caller.security = 250;
        caller.timeLeft = 42;
        caller.timesCalled = 17;
        caller.lastCallTime = "21:15";
        caller.lastCallDate = "12-25-94";
        caller.firstCallDate = "01-02-93";
        caller.lastCaller = "John Doe";
        caller.systemCalls = 4321;
        caller.userHandle = "JC";
        // The flag sets print lowest bit first: 0x05 has bits 0 and 2 set and shows as X-X-----,
        // while 0x80 has only bit 7 and shows as -------X.
        caller.flags[0] = 0x05;
        caller.flags[1] = 0x80;
        caller.flags[2] = 0xFF;
        caller.flags[3] = 0x00;
        door.boardSystemDir = (dir.path + "/").c_str();
        door.nodeNumber = 7;
        door.ansiOn = true;
        door.avatarOn = false;
        SetPaging(3);
    }
    void TearDown() override {
        // The clock is shared by the whole test program, so a virtual time left in place would
        // carry over into later tests.
        UseRealClock();
        ResetToolkit();

    }

    void SetPaging(int mode) { WriteBoardFile(dir.File("PageStat.RA"), BuildPageStat(mode)); }

    // Loads the records and shows the page from "status line off".
    void Show(uint8_t page) {
        door.boardConfig = BuildConfigRa(config);
        door.modemConfig = BuildModemRa(modem);
        // This replaces the whole record, so everything set directly on it has to follow: first
        // the phones and birth date, then `extra`, which can override them. Changes a test makes
        // to door.exitInfo before calling Show are lost; they belong in `caller` or `extra`.
        door.exitInfo = BuildExitInfo(caller);
        door.exitInfo.voicePhone() = "555-0100";
        door.exitInfo.dataPhone() = "555-0199";
        door.exitInfo.birthDate() = "05-20-60";
        if (extra) extra(door.exitInfo);
        // Set last, so that neither the built record nor `extra` decides it. A page that already
        // counts as shown is not drawn again, so without this a second Show of the same page would
        // leave the old rows standing.
        door.exitInfo.statusLinePage() = 10;
        ShowStatusPage(page);
        ASSERT_EQ(door.exitInfo.statusLinePage(), page);
    }
};

struct CallerCase {
    const char* what;
    std::function<void(ExitInfoValues&)> values;   // fields the writer takes
    std::function<void(ExitInfoRecord&)> record;   // fields set on the record
    const char* errorFreeText;
    int paging;
    uint8_t node;
    bool ansi, avatar;
    Items row24, row25;
    // When true, columns 57 to 68 of row 25 must be in the chat attribute; the text itself still
    // has to be listed in row25.
    bool chatMark;
};

// Stand in where a row changes nothing. The loops call these members without testing them, and
// calling an empty std::function would throw.
void NoValues(ExitInfoValues&) {}
void NoRecord(ExitInfoRecord&) {}

TEST_F(StatusPages, CallerPageLaysOutEveryField) {
    const std::string longName = "Bartholomew Fitzgerald-Worthington";   // 34
    const std::string longPlace = "Saint-Jean-sur-Richelieu";            // 24
    // 34 + 4 + 24 + 13 = 75 characters, long enough to be cut with or without the EMSI mark. Cut
    // at 57 it leaves column 58 blank before the paging mark at 59; cut at 50 it leaves 51 blank
    // before [EMSI] at 52.
    const std::string longLine = longName + " of " + longPlace + " at 14400 bps";
    auto longCaller = [&](ExitInfoValues& v) {
        v.userName = longName;
        v.userLocation = longPlace;
    };
    const std::vector<CallerCase> table = {
        {"plain fields", NoValues, NoRecord, "", 3, 7, true, false,
         {{1, "Jane Caller of Springfield at 14400 bps"}, {59, "[PAGE ON]"}, {70, "[Line: 7]"}},
         {{1, "Security: 250   Time: 42 mins"}, {44, "[ANSI]"}, {70, "[F9]=Help"}}, false},
        {"error-free text gets its slash", NoValues, [](ExitInfoRecord& r) { r.errorFreeConnect() = true; },
         "ARQ/V42BIS", 2, 12, false, false,
         {{1, "Jane Caller of Springfield at 14400/ARQ/V42BIS bps"}, {59, "[PAGE OFF]"}, {70, "[Line:12]"}},
         {{1, "Security: 250   Time: 42 mins"}, {70, "[F9]=Help"}}, false},
        {"error-free text with its own slash", NoValues,
         [](ExitInfoRecord& r) {
             r.errorFreeConnect() = true;
             r.sysopNext() = true;
         },
         "/MNP5", 3, 7, true, true,
         {{1, "Jane Caller of Springfield at 14400/MNP5 bps"}, {59, "[PAGE ON]"}, {70, "[Line: 7]"}},
         {{1, "Security: 250   Time: 42 mins"}, {39, "[SN]"}, {44, "[ANSI]"}, {51, "[AVT]"}, {70, "[F9]=Help"}},
         false},
        {"error-free text unused without an error-free connection", NoValues, NoRecord, "V42", 3, 7, false, true,
         {{1, "Jane Caller of Springfield at 14400 bps"}, {59, "[PAGE ON]"}, {70, "[Line: 7]"}},
         {{1, "Security: 250   Time: 42 mins"}, {51, "[AVT]"}, {70, "[F9]=Help"}}, false},
        {"RIP hides the other marks", [](ExitInfoValues& v) { v.rip = true; }, NoRecord, "", 3, 7, true, true,
         {{1, "Jane Caller of Springfield at 14400 bps"}, {59, "[PAGE ON]"}, {70, "[Line: 7]"}},
         {{1, "Security: 250   Time: 42 mins"}, {44, "[RIP]"}, {70, "[F9]=Help"}}, false},
        {"EMSI cuts a long line at 50", longCaller, [](ExitInfoRecord& r) { r.emsiSession() = true; }, "", 3, 99,
         true, false, {{1, longLine.substr(0, 50)}, {52, "[EMSI]"}, {59, "[PAGE ON]"}, {70, "[Line:99]"}},
         {{1, "Security: 250   Time: 42 mins"}, {44, "[ANSI]"}, {70, "[F9]=Help"}}, false},
        {"a long line is cut at 57",
         [&](ExitInfoValues& v) {
             longCaller(v);
             // The largest 16-bit value fills all five columns of the security number (11 to 15),
             // so "Time:" must still start at column 17, as it does after a three-digit level.
             v.security = 65535;
             v.timeLeft = 1000;
         },
         NoRecord, "", 3, 1, true, false, {{1, longLine.substr(0, 57)}, {59, "[PAGE ON]"}, {70, "[Line: 1]"}},
         {{1, "Security: 65535 Time: 1000 mins"}, {44, "[ANSI]"}, {70, "[F9]=Help"}}, false},
        {"chat request", NoValues, [](ExitInfoRecord& r) { r.wantsChat() = true; }, "", 3, 7, true, true,
         {{1, "Jane Caller of Springfield at 14400 bps"}, {59, "[PAGE ON]"}, {70, "[Line: 7]"}},
         {{1, "Security: 250   Time: 42 mins"}, {44, "[ANSI]"}, {51, "[AVT]"}, {57, "[WANTS CHAT]"},
          {70, "[F9]=Help"}},
         true},
    };
    // Rows alter `caller` in place, so each one starts from this copy; otherwise the long name of
    // one row would show up in the next.
    const ExitInfoValues base = caller;
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        caller = base;
        c.values(caller);
        // Must come before Show, which applies it. The modem text, the paging file and the door
        // fields below are likewise read while the page is drawn.
        extra = c.record;
        modem.errorFreeText = c.errorFreeText;
        SetPaging(c.paging);
        door.nodeNumber = c.node;
        door.ansiOn = c.ansi;
        door.avatarOn = c.avatar;
        ScreenReset();
        Show(1);
        EXPECT_EQ(ScreenLine(24), Layout(c.row24));
        EXPECT_EQ(ScreenLine(25), Layout(c.row25));
        if (c.chatMark)
            ExpectAttributes(kStatusAttr, 57, 68, kChatAttr);
        else
            ExpectAttributes(kStatusAttr);
    }
}

// `settings` runs before Show and so can change `caller`, the clock or the language record;
// `record` runs inside Show, once the record is built.
struct PageCase {
    const char* what;
    uint8_t page;
    std::function<void()> settings;                // what the page reads beyond the fixture's
    std::function<void(ExitInfoRecord&)> record;   // fields set on the record
    Items row24, row25;
};

TEST_F(StatusPages, PagesTwoToNineLayOutTheirFields) {
    const PageCase table[] = {
        {"calls: phones, dates and age", 2, [] {}, NoRecord,
         {{1, "Voice#: 555-0100"}, {23, "Last Call    : 21:15 on 25-Dec-94"}, {56, "  First Call : 02-Jan-93"}},
         {{1, "Data #: 555-0199"}, {23, "Times Called : 17"}, {48, "Age : 34"}, {59, "Birthdate : 20-May-60"}}},
        {"calls: long phones and bad dates", 2, [&] { caller.lastCallDate = "99-99-99"; },
         [](ExitInfoRecord& r) {
             // The label takes 8 columns and the number 15, so they end at column 23 and the next
             // field starts at 24 instead of 23. Row 25 has an empty number and keeps its field at
             // 23.
             r.voicePhone() = "+1-555-010-0001";   // 15: the column moves on by one
             r.dataPhone() = "";
             // Eight characters like a real date, but not one: the page prints Invalid and the age
             // falls to 0.
             r.birthDate() = "garbage!";
         },
         {{1, "Voice#: +1-555-010-0001"}, {24, "Last Call    : 21:15 on Invalid  "}, {57, "  First Call : 02-Jan-93"}},
         {{1, "Data #:"}, {23, "Times Called : 17"}, {48, "Age : 0"}, {59, "Birthdate : Invalid"}}},
        {"transfers: counts and flag sets", 3, [] {},
         [](ExitInfoRecord& r) {
             r.uploads() = 12;
             r.uploadKb() = 345;
             r.downloads() = 67;
             r.downloadKb() = 8901;
         },
         {{1, "UpLoads: 345k, 12 files"}, {33, "Downloads: 8901k, 67 files"}},
         {{1, "Flags: (A):X-X-----  (B):-------X  (C):XXXXXXXX  (D):--------"}}},
        {"system: an event and a comment", 4, [] {},
         [](ExitInfoRecord& r) {
             r.eventStatus() = 1;
             r.eventStartTime() = "03:00";
             r.eventErrorLevel() = 99;
             // Blanks and the tab around the comment are trimmed. In the next row a comment of
             // blanks alone trims to nothing, and its "Com:" label goes too.
             r.userComment() = "  likes walls \t";
         },
         {{1, "Last Caller: John Doe    Total System Calls : 4321"}, {68, "[Time:14:07]"}},
         {{1, "Next Event: 03:00, errlvl: 99, Com: likes walls"}}},
        {"system: no event and no comment", 4, [] { UseVirtualClock(LocalMicros(1995, 5, 19, 0, 5, 0)); },
         [](ExitInfoRecord& r) {
             // With status 2 the event counts as none, and its start time and error level must not
             // appear although both are filled in.
             r.eventStatus() = 2;
             r.eventStartTime() = "03:00";
             r.eventErrorLevel() = 99;
             r.userComment() = "    ";
         },
         {{1, "Last Caller: John Doe    Total System Calls : 4321"}, {68, "[Time:00:05]"}},
         {{1, "Next Event: none, errlvl: 0"}}},
        {"messages: the language ends at column 65", 5,
         [] { language.languageRecord.languageName() = "English"; },
         [](ExitInfoRecord& r) {
             r.messagesPosted() = 77;
             r.highestRead() = 1234;
             r.userGroup() = 3;
             r.netmailCredit() = 50;
         },
         {{1, "Msgs posted    : 77"}, {30, "Highread : 1234"}, {59, "English"}, {68, "Group : 3"}},
         {{1, "Netmail credit : 50"}, {30, "Handle   : JC"}}},
        {"EMSI without a session", 7, [] {}, NoRecord, {{1, "EMSI: no session"}}, {}},
        {"EMSI moves the last word of the software down", 7, [] {},
         [](ExitInfoRecord& r) {
             r.emsiSession() = true;
             // The last word drops to column 16 of row 25, right below the start of the name,
             // since "EMSI software: " is 15 characters long. The requests are set flush to column
             // 79: 11 characters start at 69, and the three of "NRQ" in the next row at 77.
             r.emsiSoftware() = "FrontDoor Mailer 2.12";
             r.emsiRequests() = "ZAP,ZMO,HFR";
         },
         {{1, "EMSI software: FrontDoor Mailer"}}, {{16, "2.12"}, {69, "ZAP,ZMO,HFR"}}},
        {"EMSI with a software name of one word", 7, [] {},
         [](ExitInfoRecord& r) {
             r.emsiSession() = true;
             r.emsiSoftware() = "Mystic";
             r.emsiRequests() = "NRQ";
         },
         {{1, "EMSI software: Mystic"}}, {{77, "NRQ"}}},
        {"blank", 8, [] {}, NoRecord, {}, {}},
        {"help", 9, [] {}, NoRecord,
         {{1, "ALT: [C]hat [E]dit [J]Dos shell [H]angup [L]ockOut [N]extOn [Q]uit to BBS"}},
         {{1, "     [S]ecurity [O]verride Paging  \x18-Inc Time \x19-Dec Time  [F1]-[F7]=Extra Stats"}}},
    };
    // Each row from the fixture's state, as a test of its own would start.
    const ExitInfoValues base = caller;
    const int64_t start = NowMicros();
    // The language record is global and not rebuilt by Show, so its name has to be saved and put
    // back by hand, as does the clock that one row moves to 00:05.
    const CountedString<20> languageName = language.languageRecord.languageName();
    for (const PageCase& c : table) {
        SCOPED_TRACE(c.what);
        caller = base;
        UseVirtualClock(start);
        language.languageRecord.languageName() = languageName;
        // Runs after the three resets above, which would otherwise undo what the row sets.
        c.settings();
        extra = c.record;
        Show(c.page);
        EXPECT_EQ(ScreenLine(24), Layout(c.row24));
        EXPECT_EQ(ScreenLine(25), Layout(c.row25));
        ExpectAttributes(kStatusAttr);
    }
}

// The birth date is MM-DD-YY, and year, month and day are the day the age is asked for. With 96 in
// 1995 the year is above 95 and means 1896, giving 99 after the birthday and 98 before it; 95
// means 1995 and gives 0. Impossible or unreadable dates give 0 as well.
struct AgeCase {
    const char* birth;
    int year, month, day;
    int age;
};

TEST_F(StatusPages, CallerAgeFollowsTheTwoDigitYearRule) {
    const std::vector<AgeCase> table = {
        {"05-20-60", 1995, 5, 19, 34},  {"05-20-60", 1995, 5, 20, 35}, {"05-20-60", 1995, 6, 1, 35},
        {"05-20-60", 1995, 4, 30, 34},  {"12-31-00", 2026, 12, 30, 25}, {"01-01-00", 2026, 1, 1, 26},
        {"05-20-95", 1995, 6, 1, 0},    {"05-20-96", 1995, 6, 1, 99},   {"05-20-96", 1995, 5, 19, 98},
        // A birth year above this year's two digits was in the last century.
        {"05-20-60", 2026, 12, 22, 66}, {"05-20-60", 2026, 5, 19, 65},  {"12-31-27", 2026, 12, 31, 99},
        {"13-01-60", 1995, 6, 1, 0},    {"00-10-60", 1995, 6, 1, 0},    {"05-32-60", 1995, 6, 1, 0},
        {"05-00-60", 1995, 6, 1, 0},    {"ab-cd-ef", 1995, 6, 1, 0},    {"", 1995, 6, 1, 0},
        {"5-20-60", 1995, 6, 1, 0},     {"05/20/60", 1995, 6, 1, 35},
    };
    for (const auto& c : table) {
        // CallerAge takes today's date from the clock and the birth date from the record, so no
        // page has to be shown.
        UseVirtualClock(LocalMicros(c.year, c.month, c.day, 12, 0));
        door.exitInfo.birthDate() = c.birth;
        EXPECT_EQ(CallerAge(), c.age) << c.birth << " on " << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST_F(StatusPages, CreditsPageCentresBothLines) {
    Show(6);
    for (int row = 24; row <= 25; ++row) {
        std::string line = ScreenLine(row);
        size_t first = line.find_first_not_of(' ');
        size_t last = line.find_last_not_of(' ');
        ASSERT_NE(first, std::string::npos) << row;
        size_t length = last - first + 1;
        // `first` counts from 0 and the division rounds down. A line of 40 characters starts at
        // index 20 with 20 blanks on each side; one of 41 also starts at 20, leaving 20 blanks
        // before it and 19 after. The texts themselves are not checked.
        EXPECT_EQ(first, 40 - length / 2) << line;
    }
    ExpectAttributes(kStatusAttr);
}

TEST_F(StatusPages, PageTenBlanksOnceAndLeavesTheRowsAfterwards) {
    Show(1);
    ShowStatusPage(10);
    EXPECT_EQ(ScreenLine(24), Layout({}));
    EXPECT_EQ(ScreenLine(25), Layout({}));
    ExpectAttributes(0x07);
    // The door may now write on rows 24 and 25; switching off again keeps it.
    localAttr = 0x4A;
    // Row 25 can be reached only because page 10 gave the door the whole screen; under pages 1 to
    // 9 the window ends at row 23.
    ScreenGotoXY(1, 25);
    ScreenWrite(reinterpret_cast<const uint8_t*>("door text"), 9);
    // Adding 10 to a page number forces a redraw even if that page is current. Page 10 is the
    // exception tested here: once off, it must not blank the rows again.
    ShowStatusPage(20);
    EXPECT_EQ(ScreenLine(25), Layout({{1, "door text"}}));
    EXPECT_EQ(Attr(1, 25), 0x4A);
}

// Board files may hold anything: every page drawn from random records writes
// only the two status rows, and the age stays a plausible number.
TEST_F(StatusPages, RandomRecordsDrawOnlyTheStatusRows) {
    // The fixed seed gives the same records on every run, so the round number in a failure message
    // is enough to reproduce it.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        for (auto& b : door.exitInfo.raw) b = static_cast<uint8_t>(byte(random));
        for (auto& b : door.modemConfig.raw) b = static_cast<uint8_t>(byte(random));
        for (auto& b : door.boardConfig.raw) b = static_cast<uint8_t>(byte(random));
        for (auto& b : language.languageRecord.raw) b = static_cast<uint8_t>(byte(random));
        door.boardSystemDir = (dir.path + "/").c_str();
        door.nodeNumber = static_cast<uint8_t>(byte(random));
        door.ansiOn = byte(random) & 1;
        door.avatarOn = byte(random) & 1;
        // Fills the 1840 cells of rows 1 to 23 with a known mark; rows 24 and 25 are left out
        // because the pages may write there.
        for (int i = 0; i < 80 * 23; ++i) {
            screenBuffer[i * 2] = '#';
            screenBuffer[i * 2 + 1] = 0x5A;
        }
        // The random record may already name any page as current, so each number is sent with 10
        // added to force the drawing.
        for (uint8_t page = 1; page <= 10; ++page) ShowStatusPage(static_cast<uint8_t>(page + 10));
        for (int i = 0; i < 80 * 23; ++i) {
            // ASSERT ends the test at the first damaged cell, where EXPECT could report thousands
            // for a single stray write.
            ASSERT_EQ(screenBuffer[i * 2], '#') << round;
            ASSERT_EQ(screenBuffer[i * 2 + 1], 0x5A) << round;
        }
        EXPECT_LE(CallerAge(), 99) << round;
    }
}

}  // namespace
