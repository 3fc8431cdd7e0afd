// The board's text-file control characters as a caller receives them: the
// caller and system information after Ctrl-F and Ctrl-K (from the exit
// information, the clock, the message base and group files), the colour,
// language text, display and command collections, the one-character
// actions, and what damaged files and unfinished codes do.
#include <unistd.h>
#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/program_end.h"
#include "supervision/language.h"
#include "supervision/status_line.h"
#include "terminal/display.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "tests/support/external_probe.h"
#include "tests/support/non_file.h"
#include "tests/support/local_time.h"
#include "tests/support/socket_peer.h"
#include "tests/terminal/codes_fixture.h"
#include "tools/lib/language_files.h"

namespace {

class TextCodes : public Codes {
protected:
    void SetUp() override {
        Codes::SetUp();
        Fresh(Terminal::kPlain);
    }
    void TearDown() override {
        UseRealClock();
        CloseLanguageFile();
        language.languageRecord = LanguageRecord{};
        Codes::TearDown();
    }
    // What the caller receives for one write.
    std::string Caller(const std::string& text) {
        Write(text);
        return Received();
    }
};

struct InfoCase {
    char letter;
    std::string expected;
};

TEST_F(TextCodes, CallerInformationAfterCtrlF) {
    ExitInfoRecord& e = door.exitInfo;
    e.userLocation() = "Oslo";
    e.dataPhone() = "555-0100";
    e.voicePhone() = "555-0199";
    e.lastCallDate() = "12-21-26";
    e.lastCallTime() = "23:59";
    e.flags()[0] = 0x05;
    e.flags()[3] = 0x80;
    e.netmailCredit() = -5;
    e.messagesPosted() = 65535;
    e.highestRead() = 123456;
    e.security() = 100;
    e.timesCalled() = 42;
    e.uploads() = 3;
    e.uploadKb() = 300;
    e.downloads() = 10;
    e.downloadKb() = 1000;
    e.minutesUsedToday() = -3;
    e.screenLength() = 24;
    e.attributes() = 0x08 | 0x80;
    e.attributes2() = 0x02;
    e.userHandle() = "Tester";
    e.firstCallDate() = "01-02-03";
    e.birthDate() = "13-01-80";  // no such month
    e.dateFormat() = 1;
    e.downloadLimit() = 500;
    e.userComment() = "a comment";
    e.address1() = "Street 1";
    e.address2() = "Town";
    e.address3() = "Land";
    e.sex() = 1;
    e.defaultProtocol() = 'Z';
    e.fileGroup() = 2;
    e.messageGroup() = 1;
    const InfoCase cases[] = {
        {'A', "Test Caller"}, {'a', "Test Caller"}, {'B', "Oslo"}, {'C', "Unknown"}, {'D', "555-0100"},
        {'E', "555-0199"}, {'F', "21-12-26 "}, {'G', "23:59"}, {'H', "X-X-----"}, {'I', "--------"},
        {'K', "-------X"}, {'L', "0"}, {'M', "65535"}, {'N', "123456"}, {'O', "100"}, {'P', "42"},
        {'Q', "3"}, {'R', "300"}, {'S', "10"}, {'T', "1000"}, {'U', "0"}, {'V', "24"}, {'W', "Test"},
        {'X', "ON "}, {'Y', "OFF"}, {'Z', "OFF"}, {'0', "OFF"}, {'1', "ON "}, {'2', "OFF"}, {'8', "ON "},
        {';', "OFF"}, {'(', "OFF"}, {'3', "Tester"}, {'4', "02-01-03 "}, {'5', "Invalid  "},
        {'6', "Invalid  "}, {'<', "DD-MM-YY"}, {'=', "OFF"}, {'>', "Nobody"}, {'?', "2"}, {'@', "3"},
        {'[', "500"}, {']', "a comment"}, {'$', "Street 1"}, {'%', "Town"}, {'&', "Land"}, {'\'', "Male"},
        {'!', "Z"}, {'*', "2"}, {'+', "1"}, {'^', ""}, {'\\', ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(Caller(std::string("\x06") + c.letter)), Shown(c.expected)) << c.letter;
        EXPECT_TRUE(codes.stage == CodeStage::Ground);
    }
    e.forwardTo() = "Someone Else";
    EXPECT_EQ(Caller("\x06=\x06>"), "ON Someone Else");
    e.userName() = "Single";
    EXPECT_EQ(Caller("\x06W"), "Single");
}

TEST_F(TextCodes, RatiosOfDamagedCountsNeverFault) {
    struct RatioCase {
        int32_t downloads, uploads;
        std::string expected;
    };
    const RatioCase cases[] = {
        {7, -1, "0"},                   // the divisor wraps to 0
        {INT32_MIN, -2, "2147483647"},  // the quotient does not fit
        {-50, 4, "0"},                  // negative shows as 0
        {100, INT32_MAX, "0"},          // uploads + 1 wraps negative
    };
    for (const auto& c : cases) {
        door.exitInfo.downloads() = c.downloads;
        door.exitInfo.uploads() = c.uploads;
        door.exitInfo.downloadKb() = c.downloads;
        door.exitInfo.uploadKb() = c.uploads;
        EXPECT_EQ(Caller("\x06?"), c.expected) << c.downloads << "/" << c.uploads;
        EXPECT_EQ(Caller("\x06@"), c.expected) << c.downloads << "/" << c.uploads;
    }
}

TEST_F(TextCodes, SystemInformationAfterCtrlK) {
    ExitInfoRecord& e = door.exitInfo;
    e.messageArea() = 12;
    e.fileArea() = 65000;
    e.systemCalls() = 1000;
    e.lastCaller() = "Previous One";
    e.pageCount() = 2;
    e.minutesUsedToday() = 15;
    e.baud() = 57600;
    e.eventStartTime() = "01:30";
    e.dateFormat() = 2;
    door.nodeNumber = 3;
    // Tuesday 22 December 2026, 13:45.
    UseVirtualClock(LocalMicros(2026, 12, 22, 13, 45));
    const InfoCase cases[] = {
        {'1', "12"}, {'2', "65000"}, {'A', "1000"}, {'B', "Previous One"}, {'F', "2"}, {'G', "Tuesday"},
        {'g', "Tuesday"}, {'S', "Tue"}, {'I', "13:45"}, {'J', "12-22-26 "}, {'M', "15"}, {'N', "00"},
        {'O', "120"}, {'P', "00"}, {'R', "57600"}, {'V', "01:30"}, {'W', "03"}, {'Q', ""}, {'~', ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(Caller(std::string("\x0b") + c.letter)), Shown(c.expected)) << c.letter;
        EXPECT_TRUE(codes.stage == CodeStage::Ground);
    }
    door.nodeNumber = 123;
    EXPECT_EQ(Caller("\x0bW"), "123");
}

TEST_F(TextCodes, MessageBaseCountsFromItsFiles) {
    CodesTempDir dir;
    door.boardConfig.messageBasePath() = Str(dir.path);  // no trailing separator
    struct FileCase {
        const char* what;
        bool msgInfo, users;
        std::string msgInfoBytes, usersBytes;
        std::string total, lowest, highest, userCount;
    };
    const std::string counts("\x05\x00\xff\xff\x50\x00", 6);  // lowest 5, highest 65535, total 80
    const FileCase cases[] = {
        {"both files", true, true, counts + std::string(400, '\x01'), std::string(3 * 1016 + 500, 'u'), "80", "5",
         "65535", "3"},
        {"neither file", false, false, "", "", "0", "0", "0", "0"},
        {"files too short for one record", true, true, std::string("\x05\x00\x07", 3), std::string(1015, 'u'), "0",
         "0", "0", "0"},
        {"empty files", true, true, "", "", "0", "0", "0", "0"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir.File("MsgInfo.Bbs"));
        std::filesystem::remove(dir.File("USERS.BBS"));
        if (c.msgInfo) dir.Write("MsgInfo.Bbs", c.msgInfoBytes);
        if (c.users) dir.Write("USERS.BBS", c.usersBytes);
        EXPECT_EQ(Caller("\x0b" "C"), c.total) << c.what;
        EXPECT_EQ(Caller("\x0b" "D"), c.lowest) << c.what;
        EXPECT_EQ(Caller("\x0b" "E"), c.highest) << c.what;
        EXPECT_EQ(Caller("\x0b" "H"), c.userCount) << c.what;
    }
    // A terminal or a pipe under both names counts as neither file, and is
    // never waited on.
    for (NonFile kind : kNonFiles) {
        std::filesystem::remove(dir.File("MsgInfo.Bbs"));
        std::filesystem::remove(dir.File("USERS.BBS"));
        QuietTerminal terminal;
        ASSERT_TRUE(PlaceNonFile(kind, dir.File("MsgInfo.Bbs"), terminal));
        ASSERT_TRUE(PlaceNonFile(kind, dir.File("USERS.BBS"), terminal));
        alarm(20);
        EXPECT_EQ(Caller("\x0b" "C"), "0") << NonFileName(kind);
        EXPECT_EQ(Caller("\x0b" "D"), "0") << NonFileName(kind);
        EXPECT_EQ(Caller("\x0b" "H"), "0") << NonFileName(kind);
        alarm(0);
    }
}

std::string GroupRecord(const std::string& name, uint8_t lengthByte) {
    std::string r(153, '\0');
    r[0] = 1;
    r[2] = static_cast<char>(lengthByte);
    r.replace(3, name.size(), name);
    return r;
}

TEST_F(TextCodes, GroupNamesFromTheStartOrTheSystemDirectory) {
    CodesTempDir start, system;
    door.startDir = start.Dir();
    door.boardSystemDir = system.Dir();
    // Record 2 claims 255 characters: only what the record holds is read.
    std::string hostile = GroupRecord(std::string(150, 'h'), 255);
    start.Write("FGROUPS.RA", GroupRecord("Files A", 7) + hostile + std::string(100, 'p'));
    system.Write("FGROUPS.RA", GroupRecord("not this one", 12));
    system.Write("MGROUPS.RA", GroupRecord("Messages", 8));
    struct GroupCase {
        uint16_t fileGroup, messageGroup;
        std::string files, messages;
    };
    const GroupCase cases[] = {
        {1, 1, "Files A", "Messages"},
        {2, 2, std::string(150, 'h'), ""},  // no record 2 in MGROUPS.RA
        {3, 0, "", ""},                     // a cut record; group 0 is record 65535
        {65535, 65535, "", ""},
    };
    for (const auto& c : cases) {
        door.exitInfo.fileGroup() = c.fileGroup;
        door.exitInfo.messageGroup() = c.messageGroup;
        EXPECT_EQ(Caller("\x06#"), c.files) << c.fileGroup;
        EXPECT_EQ(Caller("\x06)"), c.messages) << c.messageGroup;
    }
    door.startDir = Str("/nonexistent/");
    door.exitInfo.fileGroup() = 1;
    EXPECT_EQ(Caller("\x06#"), "not this one");
    // A terminal or a pipe in the start directory is no group file: the
    // system directory's counts.
    door.startDir = start.Dir();
    for (NonFile kind : kNonFiles) {
        std::filesystem::remove(start.File("FGROUPS.RA"));
        QuietTerminal terminal;
        ASSERT_TRUE(PlaceNonFile(kind, start.File("FGROUPS.RA"), terminal));
        alarm(20);
        EXPECT_EQ(Caller("\x06#"), "not this one") << NonFileName(kind);
        alarm(0);
    }
}

TEST_F(TextCodes, ColourCollectionSetsTheAttribute) {
    Fresh(Terminal::kAnsi);
    EXPECT_EQ(Shown(Caller("\x0b[1F" "x")), Shown("\x1b[1;44mx"));
    EXPECT_EQ(AttrAt(1, 1), 0x1F);
    // Split over writes, lower-case digits.
    Write("\x0b");
    Write("[");
    Write("4");
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(Shown(Caller("e")), Shown("\x1b[33;41m"));
    EXPECT_EQ(localAttr, 0x4E);
    // A plain caller: the local colour changes, the caller gets nothing.
    Fresh(Terminal::kPlain);
    EXPECT_EQ(Caller("\x0b[70y"), "y");
    EXPECT_EQ(AttrAt(1, 1), 0x70);
    EXPECT_EQ(door.remoteAttr, 0x07);
}

TEST_F(TextCodes, LanguageTextByNumber) {
    EXPECT_EQ(Caller("\x0b]068"), "YN= Continue? [Yes/no/=]");
    EXPECT_EQ(Caller("\x0b]999"), "");
    EXPECT_EQ(Caller("\x0b]12x!"), "!");  // not a number: text 0, which is empty
    // Split over writes.
    Write("\x0b]0");
    Write("4");
    EXPECT_EQ(Caller("0"), "minutes");
}

TEST_F(TextCodes, OneCharacterActions) {
    Fresh(Terminal::kAnsi);
    // Ctrl-G beeps the caller only; Ctrl-Z does nothing at all.
    EXPECT_EQ(Shown(Caller("a\x07" "b\x1a" "c")), Shown("a\x07" "bc"));
    EXPECT_EQ(Row(1), "abc");
    // Ctrl-K \ clears to the end of the line.
    EXPECT_EQ(Shown(Caller("\x0b\\")), Shown("\x1b[K"));
    // Ctrl-A waits for Enter: other keys are passed over.
    TypeLocally("x\r");
    EXPECT_EQ(Caller("\x01" "d"), "d");
    EXPECT_FALSE(PollInput());
    EXPECT_TRUE(door.localKeyBuffer.empty());
}

TEST_F(TextCodes, CtrlWPausesOneSecond) {
    UseVirtualClock(LocalMicros(2026, 12, 22, 10, 0));
    int64_t before = NowMicros();
    EXPECT_EQ(Caller("a\x17" "b"), "ab");
    // A second, as the timer ticks count it.
    int64_t waited = NowMicros() - before;
    EXPECT_GE(waited, 900000);
    EXPECT_LE(waited, 1100000);
}

TEST_F(TextCodes, CtrlKXHangsUpARemoteCaller) {
    // A caller at the local keyboard has no line to hang up.
    door.localMode = true;
    Write("\x0bX");
    door.localMode = false;
    EXPECT_EQ(Caller("still here"), "still here");
    // The polls after the write may see the carrier gone and end the door.
    try {
        Write("\x0bX");
    } catch (const ProgramEnd&) {
    }
    HostPortFlush();
    pollfd p{peerFd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    char byte;
    EXPECT_EQ(read(peerFd, &byte, 1), 0);
}

TEST_F(TextCodes, SwitchedOffTheyPassAsTheyAre) {
    codes.textCodesOn = false;
    EXPECT_EQ(Caller("\x0bW\x06" "A\x0b[1F\x1a"), "\x0bW\x06" "A\x0b[1F\x1a");
    EXPECT_EQ(localAttr, 0x07);
}

TEST_F(TextCodes, DisplayFileByName) {
    CodesTempDir dir;
    door.programDir = dir.Dir();
    door.nodeNumber = 3;
    // The file itself holds codes: they act inside it.
    dir.Write("NEWS.ASC", "news of node \x0bW!");
    EXPECT_EQ(Caller("<\x0b!NEWS|>"), "<news of node 03!>");
    EXPECT_FALSE(display.displayActive);
    EXPECT_TRUE(door.stopKeys.empty());
    // A missing file shows nothing; a name too long to keep finds nothing.
    EXPECT_EQ(Caller("<\x0b!NOSUCH|>"), "<>");
    EXPECT_EQ(Caller("<\x0b!" + std::string(120, 'N') + "|>"), "<>");
    // The name may come in pieces; it is kept until the bar.
    Write("[\x0b!NE");
    EXPECT_EQ(Received(), "[");
    EXPECT_EQ(Caller("WS|]"), "news of node 03!]");
}

TEST_F(TextCodes, CommandsInTextFilesOnlyWhereTheBoardAllowsThem) {
    // The command runs as a board's external command does: the exit record
    // handed over and read back, the caller's line named to it.
    CodesTempDir dir;
    dir.Write("EXITINFO.BBS", std::string(kExitInfoSize, '\0'));
    door.exitInfoPath = Str(dir.File("EXITINFO.BBS"));
    door.exitInfoRead = true;
    door.returnDir = Str(dir.path);
    door.comPort = 1;
    std::string report = dir.File("probe.txt");
    ScopedEnv path("PATH", PathWithProbe().c_str()), out("PROBE_OUT", report.c_str());

    Fresh(Terminal::kAnsi);
    door.boardConfig.textFileCommands() = false;
    EXPECT_EQ(Caller(std::string("\x18").append(kExternalProbe).append("|after")), std::string(kExternalProbe) + "|after");
    EXPECT_TRUE(ReadProbeRuns(report).empty());

    // Allowed: the command is collected and the screen is saved, cleared and
    // put back around it; the caller sees nothing of it, and the status line
    // is drawn again.
    door.boardConfig.textFileCommands() = true;
    Fresh(Terminal::kAnsi);
    door.exitInfo.attributes() = kAttrAnsi;  // what the record read back says
    ShowStatusLine();
    ShowStatusPage(11);
    Write("kept text");
    Received();
    std::vector<uint8_t> before(screenBuffer, screenBuffer + sizeof screenBuffer);
    screenBuffer[23 * 160] ^= 0x20;  // scribbled over: the redraw mends it
    Write(std::string("\x18").append(kExternalProbe).append(" run "));
    Write("this|");
    EXPECT_EQ(Received(), "");
    EXPECT_TRUE(codes.stage == CodeStage::Ground);
    EXPECT_EQ(std::vector<uint8_t>(screenBuffer, screenBuffer + sizeof screenBuffer), before);
    EXPECT_EQ(CursorX(), 10);
    EXPECT_EQ(Caller("!"), "!");
    EXPECT_EQ(Row(1), "kept text!");

    std::vector<ProbeRun> runs = ReadProbeRuns(report);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{kExternalProbe, "run", "this"}));
    EXPECT_EQ(runs[0]["line"], "fd:" + runs[0]["line"].substr(3));
    EXPECT_EQ(runs[0]["line-open"], "1");
    EXPECT_EQ(runs[0]["exitinfo-size"], std::to_string(kExitInfoSize));
    EXPECT_EQ(runs[0]["cwd"], dir.path);
}

TEST_F(TextCodes, UnfinishedCodesWaitForTheirEnd) {
    CodesTempDir dir;
    door.programDir = dir.Dir();
    dir.Write("PART2.ASC", "second part");
    // Each unfinished collection takes the next output, as far as its end.
    Write("\x0b!PART");
    EXPECT_EQ(Caller("2|after"), "second partafter");
    Write("\x0b]06");
    EXPECT_EQ(Caller("8."), "YN= Continue? [Yes/no/=].");
    Write("\x06");
    EXPECT_EQ(Caller("W."), "Test.");
    EXPECT_TRUE(codes.stage == CodeStage::Ground);
}

TEST_F(TextCodes, ADisplayStandsAsideFromTheCodesOpenAroundIt) {
    CodesTempDir dir;
    door.programDir = dir.Dir();
    // The file starts with what would finish the colour left open before it,
    // and leaves a colour of its own open.
    dir.Write("INSIDE.ASC", "1E shown\x0b[");
    Write("\x0b[");
    EXPECT_EQ(ShowTextFile(Str(dir.File("INSIDE.ASC")), Str(), 0), 0);
    EXPECT_EQ(Received(), "1E shown");
    EXPECT_TRUE(codes.stage == CodeStage::Colour);
    // Afterwards the colour from before takes the next output; the file's own
    // open code went with the file.
    EXPECT_EQ(Caller("70y"), "y");
    EXPECT_EQ(localAttr, 0x70);
    EXPECT_TRUE(codes.stage == CodeStage::Ground);
}

TEST_F(TextCodes, ADisplayFileThatShowsItselfEnds) {
    CodesTempDir dir;
    door.programDir = dir.Dir();
    dir.Write("LOOP.ASC", "L\x0b!LOOP|");
    std::string got = Caller("\x0b!LOOP|end");
    // Each level shows its "L" and then the next; the nesting is bounded.
    EXPECT_GE(got.size(), 2u);
    EXPECT_LE(got.size(), 20u);
    EXPECT_EQ(got.substr(got.size() - 3), "end");
    EXPECT_EQ(got.find_first_not_of('L'), got.size() - 3);
    EXPECT_FALSE(display.displayActive);
}

// Languages made by the board-file maker: LANGUAGE.RA naming a .RAL file
// with coloured texts, one of them with its colour after the first word.
class LanguageCodes : public TextCodes {
protected:
    CodesTempDir dir;
    void MakeLanguage(const std::vector<std::string>& texts) {
        std::string cmd = std::string(TOOLS_BINARY_DIR) + "/makeboard '" + dir.path + "' --language-ra 'Norsk," +
                          dir.File("NORSK.RAL") + "," + dir.File("txt") + "' --ral NORSK.RAL";
        for (const std::string& t : texts) cmd += " --ral-text '" + t + "'";
        cmd += " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        door.startDir = dir.Dir();
        door.languageWarnings = false;
        door.exitInfo.languageNumber() = 1;
        SelectLanguage();
        ASSERT_GT(language.languageTextCount, 0);
    }
};

TEST_F(LanguageCodes, TextsCarryTheirColourToBothScreens) {
    MakeLanguage({"68:10=JN= Fortsett?\\xff", "117:14=P\\x8f ", "118=AV ", "65=", "66:14=", "251:11=S\\x94ndag"});
    struct LanguageCase {
        const char* what;
        Terminal terminal;
        std::string text, caller;
    };
    const LanguageCase cases[] = {
        {"colour after the first word", Terminal::kAnsi, "\x0b]068", "JN= \x1b[1;32mFortsett?"},
        {"the same for a plain caller", Terminal::kPlain, "\x0b]068", "JN= Fortsett?"},
        {"AVATAR", Terminal::kAvatar, "\x0b]068", "JN= \x16\x01\x0a" "Fortsett?"},
        {"switch word in front of its colour", Terminal::kAnsi, "\x06X", "\x1b[1;33mP\x8f "},
        {"switch word without colour", Terminal::kAnsi, "\x06Y", "AV "},
        {"empty entry without colour: the built-in text", Terminal::kAnsi, "\x0b]065", "WARNING -- Time remaining:"},
        {"empty entry with a colour: the colour alone", Terminal::kAnsi, "\x0b]066", "\x1b[1;33m"},
        {"weekday name", Terminal::kAnsi, "\x0bG", "\x1b[1;36mS\x94ndag"},
        {"its first three characters", Terminal::kAnsi, "\x0bS", "\x1b[1;36mS\x94n"},
        {"a number beyond the file: built-in", Terminal::kAnsi, "\x06>", "Nobody"},
        {"the language's name", Terminal::kAnsi, "\x06\\", "Norsk"},
    };
    // Sunday 20 December 2026.
    UseVirtualClock(LocalMicros(2026, 12, 20, 9, 0));
    door.exitInfo.attributes() = 0x08;
    for (const auto& c : cases) {
        Fresh(c.terminal);
        EXPECT_EQ(Shown(Caller(c.text)), Shown(c.caller)) << c.what;
        EXPECT_TRUE(codes.pendingCode.empty()) << c.what;
    }
    // The local screen shows the text in its colours.
    Fresh(Terminal::kAnsi);
    Write("\x0b]068");
    EXPECT_EQ(Row(1), "JN= Fortsett?");
    EXPECT_EQ(AttrAt(1, 1), 0x07);
    EXPECT_EQ(AttrAt(5, 1), 0x0A);
}

TEST_F(LanguageCodes, DamagedLanguageFilesGiveShortTextsAndNoFault) {
    MakeLanguage({"1=x"});
    CloseLanguageFile();
    // Five texts, positions past the end, backwards and into the table.
    std::vector<uint8_t> bytes = {5, 0, 0x00, 0x40, 0x08, 0x00, 0x02, 0x00, 0xff, 0xff, 0x10, 0x00, 0x60, 'a'};
    ASSERT_TRUE(WriteBytes(dir.File("NORSK.RAL"), bytes));
    SelectLanguage();
    ASSERT_EQ(language.languageTextCount, 5);
    for (const char* n : {"000", "001", "002", "003", "004", "005", "006", "999"}) {
        std::string got = Caller(std::string("\x0b]") + n + "|");
        EXPECT_LE(got.size(), 256u) << n;
        EXPECT_EQ(got.back(), '|') << n;
    }
}

}  // namespace
