// The drop-file drivers: what DOOR32.SYS, DOOR.SYS and DORINFOn.DEF put into
// the images, where each file is looked for, the order in which the boards
// are asked, and files that are empty, short, garbage, huge or no files at
// all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "boards/drop_files.h"
#include "boards/proboard.h"
#include "session/registry.h"
#include "sysop/node_files.h"
#include "tests/boards/ra_fixture.h"
#include "tests/support/garbage.h"
#include "tests/support/non_file.h"
#include "tests/support/socket_peer.h"
#include "tools/lib/proboard_files.h"

namespace {

// Writes drop files into the fixture's directory, runs a driver's detection on them and compares
// the global door state with what each file should give. Most tests call DetectDoor32,
// DetectDoorSys or DetectDorInfo directly; the test of the detection order registers the boards
// and goes through DetectBoard instead. The files must be in place before the detection runs, and
// the start directory and the program directory must be set before that. The loops run case after
// case on the same door and the same file names, so a driver has to overwrite what the previous
// call left in the images, even where the new value is empty.
class DropFiles : public BoardFilesTest {
protected:
    // The drivers look here when the command line names no file, so most tests put their drop
    // files under this path.
    std::string node;      // the start directory, with "/"
    std::string doorDir;   // programDir, with "/"
    ScopedEnv com1{"TOLK_COM1", nullptr};

    // The base fixture goes first, because tmp.path and Dir() are used right after it. The program
    // directory is kept apart from the start directory, so a drop file in the one is not mistaken
    // for a file in the other.
    void SetUp() override {
        BoardFilesTest::SetUp();
        node = tmp.path + "/";
        doorDir = Dir("door");
        door.programDir = doorDir.c_str();
    }
    // The drivers in the order the door registers them.
    void RegisterBoards() {
        // The order of these two calls matters: ProBoard has to be registered ahead of the
        // drop-file drivers to win over a DOOR32.SYS in the same node directory, which the end of
        // DetectionOrder checks.
        ProBoardModuleInit();
        DropFileModuleInit();
    }
    // Means something only after DetectBoard has chosen a driver. RemoteAccess is reported through
    // boardKind instead, so tests check that value where RemoteAccess is a possible answer.
    std::string DetectedName() { return door.drivers[door.driverIndex].name.str(); }
};

// The line end follows the last line too. A case that needs a file without a final line end
// therefore spells out its text by hand.
std::string Lines(std::initializer_list<const char*> lines, const char* end = "\r\n") {
    std::string text;
    for (const char* line : lines) text += std::string(line) + end;
    return text;
}

// What one file should put into the images.
struct Expected {
    // The speed as the record can hold it, in 16 bits: 57600 fits and stays, while 115200 is
    // beyond 65535 and is expected as 38400.
    uint16_t baud;
    // 0 stands for a local call, and the speed is then expected to be 0 as well, whatever the file
    // says.
    uint8_t comPort;
    uint8_t node;
    const char* name;
    const char* alias;
    const char* location;
    uint16_t security;
    // Minutes. A call that arrives with 0 minutes is expected to have 1.
    uint16_t timeLeft;
    // 24 wherever the file has no usable screen length.
    uint16_t screenLength;
    // AVATAR and RIP callers are expected to have ANSI on too, so the last two flags do not occur
    // without the first.
    bool ansi, avatar, rip;
    const char* sysop;
};

// Reads the global door, so it must follow a successful detection; otherwise it would judge what
// an earlier call left there. The text comparisons also require that nothing trails the expected
// value.
void ExpectImages(const Expected& e) {
    ExitInfoRecord& info = door.exitInfo;
    EXPECT_EQ(info.baud(), e.baud);
    EXPECT_EQ(door.comPort, e.comPort);
    EXPECT_EQ(door.nodeNumber, e.node);
    EXPECT_EQ(info.userName().get().str(), e.name);
    EXPECT_EQ(info.userHandle().get().str(), e.alias);
    EXPECT_EQ(info.userLocation().get().str(), e.location);
    EXPECT_EQ(info.security(), e.security);
    EXPECT_EQ(info.timeLeft(), e.timeLeft);
    EXPECT_EQ(info.screenLength(), e.screenLength);
    // Graphics are kept twice, as a bit in the record and as a live flag in door. Both are
    // compared with the same value, so a driver that sets just one of them fails here.
    EXPECT_EQ((info.attributes() & kAttrAnsi) != 0, e.ansi);
    EXPECT_EQ(door.ansiOn, e.ansi);
    EXPECT_EQ((info.attributes2() & kAttr2Avatar) != 0, e.avatar);
    EXPECT_EQ(door.avatarOn, e.avatar);
    EXPECT_EQ(static_cast<bool>(info.ripMode()), e.rip);
    EXPECT_EQ(door.boardConfig.sysopName().get().str(), e.sysop);
    // The rest is the same for every one of these boards.
    EXPECT_TRUE(door.exitInfoRead);
    // Both bits have to be set. Comparing with the full mask, not with zero, keeps one bit from
    // passing for two.
    EXPECT_EQ(info.attributes() & (kAttrClearScreen | kAttrPagePause), kAttrClearScreen | kAttrPagePause);
    EXPECT_EQ(info.statusLinePage(), 1);
    EXPECT_FALSE(door.boardConfig.multiLine());
    EXPECT_EQ(door.boardConfig.statusBackground(), 7);
    // Detection also decides where log lines go: after it, the writer has to be the one the
    // drop-file drivers share.
    EXPECT_EQ(door.boardLogWriter, &WriteDropFileLogLine);
}

// One round of a table test: the name shown when it fails, the bytes of the file and the images
// they should give.
struct FileCase {
    const char* what;
    std::string content;
    Expected expected;
};

// Each case's content, written as the drop file `path` and read by
// `detect`, fills the images as the case expects.
template <size_t N>
void ExpectEachFills(const std::string& path, bool (*detect)(), const FileCase (&cases)[N]) {
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteBoardFile(path, c.content)) << path;
        ASSERT_TRUE(detect());
        ExpectImages(c.expected);
    }
}

TEST_F(DropFiles, Door32SysFillsTheImages) {
    const FileCase cases[] = {
        {"telnet ANSI caller",
         Lines({"2", "7", "38400", "Mystic BBS 1.12", "12", "Jane Doe", "JD", "50", "42", "1", "3"}),
         {38400, 1, 3, "Jane Doe", "JD", "", 50, 42, 24, true, false, false, "Sysop"}},
        {"local plain caller, LF line ends",
         Lines({"0", "0", "0", "Board", "1", "Sysop Local", "", "255", "120", "0", "1"}, "\n"),
         {0, 0, 1, "Sysop Local", "", "", 255, 120, 24, false, false, false, "Sysop"}},
        {"serial AVATAR caller faster than the record holds",
         Lines({"1", "2", "115200", "Board", "1", "Al Modem", "", "10", "5", "2", "9"}),
         {38400, 2, 9, "Al Modem", "", "", 10, 5, 24, true, true, false, "Sysop"}},
        {"RIP caller, alias only, no time left",
         Lines({"2", "4", "57600", "Board", "3", "", "Ripper", "20", "0", "3", "2"}),
         {57600, 1, 2, "Ripper", "Ripper", "", 20, 1, 24, true, false, true, "Sysop"}},
        {"maximum graphics, CR-only line ends, no final line end",
         std::string("2\r5\r0\rBoard\r1\rMax Graphics\r\r30\r15\r4\r1"),
         {38400, 1, 1, "Max Graphics", "", "", 30, 15, 24, true, false, false, "Sysop"}},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectEachFills(node + "DOOR32.SYS", DetectDoor32, cases));
}

TEST_F(DropFiles, Door32SysSocketHandleBecomesTheTelnetLineUnlessTheSysopNamedOne) {
    Put(node + "DOOR32.SYS", Lines({"2", "7", "38400", "Board", "12", "Jane Doe", "", "50", "42", "1", "3"}));
    ASSERT_TRUE(DetectDoor32());
    EXPECT_EQ(GetEnv("TOLK_COM1").str(), "telnet:fd:7");
    // The file counts user records from 1, so its "12" becomes 11.
    EXPECT_EQ(door.exitInfo.userRecord(), 11);   // kept 0-based, as RemoteAccess does

    // A line that is already named must survive the detection, although the file still offers
    // handle 7.
    setenv("TOLK_COM1", "tty:/dev/ttyS0", 1);
    ASSERT_TRUE(DetectDoor32());
    EXPECT_EQ(GetEnv("TOLK_COM1").str(), "tty:/dev/ttyS0");

    // A serial or local call, or a handle that is no number, names no line.
    for (const char* lines : {"1\r\n7\r\n", "0\r\n7\r\n", "2\r\nsocket\r\n"}) {
        SCOPED_TRACE(lines);
        // The value has to go before each round. Left in place, it would count as a line named
        // beforehand and be kept, and the check for an empty variable could not succeed.
        unsetenv("TOLK_COM1");
        Put(node + "DOOR32.SYS", std::string(lines) + "0\r\nBoard\r\n1\r\nJane Doe\r\n");
        // The call itself is still accepted in all three rounds, even with the word "socket" for a
        // handle; it is only the line that stays unnamed.
        ASSERT_TRUE(DetectDoor32());
        EXPECT_TRUE(GetEnv("TOLK_COM1").empty());
    }
}

// The 52 lines of DOOR.SYS, with the lines the door reads numbered.
std::string DoorSys(const char* port, const char* graphics, const char* rows) {
    return Lines({port, "19200", "8", "4", "19200", "Y", "N", "Y", "Y",
                  "Bob Caller",                                        // 10
                  "Springfield, USA", "555-1234", "555-9876", "SECRET",
                  "110",                                               // 15
                  "17", "03-05-94", "2520", "42", graphics,            // 16-20
                  rows, "N", "ABC", "1", "12/31/99", "7", "Z", "0", "0", "0", "9999",
                  "07-04-70",                                          // 32
                  "C:\\BBS\\", "C:\\BBS\\GEN\\", "Sam Sysop", "Bobby",  // 33-36
                  "00:00", "Y", "N", "Y", "7", "0", "03-05-94", "10:00", "09:00",
                  "9999", "0", "0", "0", "Nice guy", "0", "0"});
}

TEST_F(DropFiles, DoorSysFillsTheImages) {
    const FileCase cases[] = {
        {"remote ANSI caller", DoorSys("COM1:", "GR", "50"),
         {19200, 1, 4, "Bob Caller", "Bobby", "Springfield, USA", 110, 42, 50, true, false, false, "Sam Sysop"}},
        {"local plain caller", DoorSys("COM0:", "NG", "23"),
         {0, 0, 4, "Bob Caller", "Bobby", "Springfield, USA", 110, 42, 23, false, false, false, "Sam Sysop"}},
        {"seven-bit caller on COM2, no screen length", DoorSys("com2", "7E", ""),
         {19200, 2, 4, "Bob Caller", "Bobby", "Springfield, USA", 110, 42, 24, false, false, false, "Sam Sysop"}},
        {"the short form of 20 lines",
         Lines({"COM1:", "2400", "8", "2", "2400", "Y", "N", "Y", "Y", "Old Timer", "Here", "", "", "", "5", "1",
                "01-01-94", "600", "10", "GR"}),
         {2400, 1, 2, "Old Timer", "", "Here", 5, 10, 24, true, false, false, "Sysop"}},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectEachFills(node + "DOOR.SYS", DetectDoorSys, cases));
    Put(node + "DOOR.SYS", DoorSys("COM1:", "GR", "24"));
    ASSERT_TRUE(DetectDoorSys());
    ExitInfoRecord& info = door.exitInfo;
    EXPECT_EQ(info.voicePhone().get().str(), "555-1234");
    EXPECT_EQ(info.dataPhone().get().str(), "555-9876");
    EXPECT_EQ(info.timesCalled(), 17);
    EXPECT_EQ(info.lastCallDate().get().str(), "03-05-94");
    EXPECT_EQ(info.birthDate().get().str(), "07-04-70");
    EXPECT_EQ(info.userRecord(), 6);
    // The password line is never taken anywhere.
    std::string image(reinterpret_cast<const char*>(info.raw), sizeof info.raw);
    EXPECT_EQ(image.find("SECRET"), std::string::npos);
}

TEST_F(DropFiles, DorInfoFillsTheImages) {
    const FileCase cases[] = {
        {"remote AVATAR caller",
         Lines({"The Board", "Sam", "Sysop", "COM1", "19200 BAUD,N,8,1", "0", "JOHN", "DOE", "Paris", "2", "30",
                "25", "-1"}),
         {19200, 1, 1, "JOHN DOE", "", "Paris", 30, 25, 24, true, true, false, "Sam Sysop"}},
        {"local plain caller with one name",
         Lines({"The Board", "Sam", "", "COM0", "0 BAUD,N,8,1", "0", "SYSOP", "", "Home", "0", "255", "999",
                "-1"}),
         {0, 0, 1, "SYSOP", "", "Home", 255, 999, 24, false, false, false, "Sam"}},
        {"COM3, a speed without the rest of the line",
         Lines({"B", "S", "T", "COM3", "2400", "0", "A", "B", "", "1", "1", "1", "-1"}),
         {2400, 3, 1, "A B", "", "", 1, 1, 24, true, false, false, "S T"}},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectEachFills(node + "DORINFO1.DEF", DetectDorInfo, cases));
}

// What a sysop finds when the board wrote something the door cannot use:
// never a crash, and a file without a caller is no call.
TEST_F(DropFiles, BadFilesAreNoCallAndNeverCrash) {
    const std::string garbage = Garbage(4000, 13);
    std::string huge(5 * 1024 * 1024, 'x');
    struct Bad {
        const char* what;
        std::string content;
    };
    const Bad cases[] = {
        {"empty", ""},
        {"blank lines", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
        {"cut before the name", "2\r\n7\r\n38400\r\nBoard\r\n"},
        {"a Ctrl-Z before the name", "2\r\n7\r\n38400\r\nBoard\r\n1\r\n\x1aJane\r\n"},
        {"one huge line", huge},
        {"garbage", garbage},
    };
    bool (*detects[])() = {DetectDoor32, DetectDoorSys, DetectDorInfo};
    const char* names[] = {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"};
    for (int d = 0; d < 3; ++d) {
        for (const Bad& c : cases) {
            SCOPED_TRACE(std::string(names[d]) + ": " + c.what);
            Put(node + names[d], c.content);
            bool claimed = true;
            Outcome o = RunDoorCode([&] { claimed = detects[d](); });
            EXPECT_FALSE(o.ended);
            if (std::string(c.what) != "garbage") {
                EXPECT_FALSE(claimed);
            }
            if (claimed) {
                EXPECT_LE(door.exitInfo.userName().length(), 35);
            }
        }
        unlink((node + names[d]).c_str());
    }

    // Not files at all: a directory and a device under the file's name.
    mkdir((node + "DOOR32.SYS").c_str(), 0755);
    ASSERT_EQ(symlink("/dev/zero", (node + "DOOR.SYS").c_str()), 0);
    EXPECT_FALSE(DetectDoor32());
    EXPECT_FALSE(DetectDoorSys());
    rmdir((node + "DOOR32.SYS").c_str());
    unlink((node + "DOOR.SYS").c_str());
    // Nor a terminal that never sends a byte, nor a pipe: neither is read.
    for (NonFile kind : kNonFiles) {
        SCOPED_TRACE(NonFileName(kind));
        QuietTerminal terminal;
        ASSERT_TRUE(PlaceNonFile(kind, node + "DOOR32.SYS", terminal));
        ASSERT_TRUE(PlaceNonFile(kind, node + "DOOR.SYS", terminal));
        alarm(20);
        EXPECT_FALSE(DetectDoor32());
        EXPECT_FALSE(DetectDoorSys());
        alarm(0);
        unlink((node + "DOOR32.SYS").c_str());
        unlink((node + "DOOR.SYS").c_str());
    }
}

TEST_F(DropFiles, ShortAndGarbledLinesGetDefaults) {
    // Every line but the name is unusable in its own way. 300 letters are cut to 35, the oversized
    // security becomes 0, -5 minutes become 1, and "wide" leaves the caller with ANSI. "node"
    // gives node 1.
    Put(node + "DOOR32.SYS",
        Lines({"9", "x", "fast", "", "none", std::string(300, 'N').c_str(), "", "99999999999999", "-5", "wide",
               "node"}));
    ASSERT_TRUE(DetectDoor32());
    // An unknown kind of line is the caller's usual line, COM1, at 38400.
    ExpectImages({38400, 1, 1, std::string(35, 'N').c_str(), "", "", 0, 1, 24, true, false, false, "Sysop"});
    // "none" is no number, so the record is 0; taking one off for the count from 0 must not wrap
    // it to 65535.
    EXPECT_EQ(door.exitInfo.userRecord(), 0);

    // Only the name: every other value is its default.
    Put(node + "DOOR.SYS", Lines({"", "", "", "", "", "", "", "", "", "Only Name"}));
    // A time that is absent gives 60 minutes, unlike the -5 above, which was given and is raised
    // to 1.
    ASSERT_TRUE(DetectDoorSys());
    ExpectImages({38400, 1, 1, "Only Name", "", "", 0, 60, 24, true, false, false, "Sysop"});

    // Numbers too big for any port or speed are no port and no speed, not
    // what is left of them after an overflow (2^32 + 2 and 2^32 + 4).
    struct Huge {
        const char* file;
        std::string content;
        bool (*detect)();
    };
    // Cut to 32 bits, these numbers would look like COM2 and a speed of 4. The expected values are
    // the defaults, COM1 and 38400. DOOR.SYS has a colon after the port and DORINFO1.DEF has text
    // after the speed, so both ways of writing them are covered.
    const Huge huge[] = {
        {"DOOR.SYS", Lines({"COM4294967298:", "4294967300", "", "", "", "", "", "", "", "Huge Numbers"}), DetectDoorSys},
        {"DORINFO1.DEF",
         Lines({"B", "S", "", "COM4294967298", "4294967300 BAUD,N,8,1", "0", "HUGE", "NUMBERS", "", "1", "1", "10"}),
         DetectDorInfo},
    };
    for (const Huge& h : huge) {
        SCOPED_TRACE(h.file);
        Put(node + h.file, h.content);
        ASSERT_TRUE(h.detect());
        EXPECT_EQ(door.comPort, 1);
        EXPECT_EQ(door.exitInfo.baud(), 38400);
    }
}

// Without arguments each file is looked for in the start directory; the
// command line may name the file (any case) or its directory instead, and
// the node; a file it names is the only one its driver reads, and the
// other drivers step aside.
TEST_F(DropFiles, TheCommandLineSaysWhereTheFileIs) {
    std::string drop = Dir("drop");
    // The name is in lower case on purpose, as the drivers and the command line ask for it in
    // capitals.
    Put(drop + "door32.sys", Lines({"0", "0", "0", "B", "1", "From Drop Dir", "", "1", "10", "1", "5"}));
    Put(drop + "DOOR.SYS", Lines({"COM0:", "0", "8", "6", "0", "Y", "N", "Y", "Y", "Door Sys Caller"}));
    Put(node + "DOOR32.SYS", Lines({"0", "0", "0", "B", "1", "From Start Dir", "", "1", "10", "1", "2"}));

    struct Case {
        std::string argument;
        // 0 means that no node was given, and the one in the file counts. In the third case 7 is
        // given and wins over the file's 5.
        uint8_t nodeArgument;
        // Which drivers should accept the argument. A directory can satisfy both, as the two files
        // lie side by side there; a file name satisfies one at most.
        bool door32, doorSys;
        const char* name;
        uint8_t node;
    };
    const Case cases[] = {
        {"", 0, true, false, "From Start Dir", 2},
        {drop, 0, true, true, "From Drop Dir", 5},
        {drop.substr(0, drop.size() - 1), 7, true, true, "From Drop Dir", 7},
        {drop + "DOOR32.SYS", 0, true, false, "From Drop Dir", 5},   // found without regard to case
        {drop + "door.sys", 0, false, true, "Door Sys Caller", 6},
        {"drop/DOOR.SYS", 0, false, true, "Door Sys Caller", 6},     // relative to the start directory
        {drop + "MISSING.SYS", 0, false, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        door.boardArgument = c.argument.c_str();
        door.boardNodeArgument = c.nodeArgument;
        // Emptied so that the name of the previous case cannot pass for an answer of this one;
        // several cases expect the same caller.
        door.exitInfo.userName() = "";
        EXPECT_EQ(DetectDoor32(), c.door32);
        if (c.door32) {
            EXPECT_EQ(door.exitInfo.userName().get().str(), c.name);
            EXPECT_EQ(door.nodeNumber, c.node);
        }
        // Kept in a variable because detecting again would write the images again. It runs after
        // DetectDoor32 on the same images, and where both accept, the table's name is the
        // DOOR32.SYS caller, so the name is compared here only if the first driver stepped aside.
        bool doorSys = DetectDoorSys();
        EXPECT_EQ(doorSys, c.doorSys);
        if (doorSys && !c.door32) {
            EXPECT_EQ(door.exitInfo.userName().get().str(), c.name);
            EXPECT_EQ(door.nodeNumber, c.node);
        }
        // Holds for each case: there is no DORINFO file in either directory, and a named file of
        // another kind must not be read as one.
        EXPECT_FALSE(DetectDorInfo());
    }
    // The directory the file was found in is the board's system directory.
    door.boardArgument = drop.c_str();
    ASSERT_TRUE(DetectDoor32());
    // The directory is kept with its closing "/", as it was given.
    EXPECT_EQ(door.boardSystemDir.str(), drop);
}

TEST_F(DropFiles, DorInfoOfTheNode) {
    std::string lines = Lines({"B", "S", "", "COM1", "2400 BAUD,N,8,1", "0", "NODE", "", "", "1", "1", "10", "-1"});
    auto put = [&](const char* name, const char* caller) {
        std::string text = lines;
        // The files differ only in the first name, so the name found tells which file was read.
        // The text is a fresh copy each time, which leaves "NODE" in place for the next call.
        text.replace(text.find("NODE"), 4, caller);
        Put(node + name, text);
    };
    put("DORINFO1.DEF", "ONE");
    // Lower case among capitals: both the node number and the full path further down have to find
    // it all the same.
    put("dorinfo3.def", "THREE");
    put("DORINFO12.DEF", "TWELVE");

    struct Case {
        std::string argument;
        uint8_t nodeArgument;
        const char* name;
        uint8_t node;
    };
    // With no node given, the number in the file's name supplies it, 12 from DORINFO12.DEF. A
    // given node picks the file first and stays the node even when that file does not exist, as
    // with 5.
    const Case cases[] = {
        {"", 0, "ONE", 1},
        {"", 3, "THREE", 3},
        {"", 12, "TWELVE", 12},
        {"", 5, "ONE", 5},   // no file of node 5: DORINFO1.DEF, on the node given
        {node + "DORINFO3.DEF", 0, "THREE", 3},
        {node + "DORINFO12.DEF", 0, "TWELVE", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument + " node " + std::to_string(c.nodeArgument));
        door.boardArgument = c.argument.c_str();
        door.boardNodeArgument = c.nodeArgument;
        ASSERT_TRUE(DetectDorInfo());
        EXPECT_EQ(door.exitInfo.userName().get().str(), c.name);
        EXPECT_EQ(door.nodeNumber, c.node);
    }
    // Without DORINFO1.DEF the first of the others is taken.
    unlink((node + "DORINFO1.DEF").c_str());
    // The last case named DORINFO12.DEF, which would settle the answer by itself, so the argument
    // has to go.
    door.boardArgument.Clear();
    door.boardNodeArgument = 0;
    ASSERT_TRUE(DetectDorInfo());
    // Node 12 is taken before node 3, so "first" does not mean the lowest number: compared as
    // names, 12 sorts ahead of 3.
    EXPECT_EQ(door.nodeNumber, 12);
}

TEST_F(DropFiles, DetectionOrder) {
    std::string door32 = Lines({"0", "0", "0", "B", "1", "Door32 Caller", "", "1", "10", "1", "1"});
    std::string doorSys = Lines({"COM0:", "0", "8", "1", "0", "Y", "N", "Y", "Y", "DoorSys Caller"});
    std::string dorInfo = Lines({"B", "S", "", "COM0", "0", "0", "DORINFO", "CALLER", "", "1", "1", "10"});
    struct Case {
        const char* what;
        // The second flag writes a DOOR32.SYS with nothing in it, to show that a file without a
        // caller passes the turn to the next driver instead of ending the search.
        bool door32, emptyDoor32, doorSys, dorInfo;
        const char* driver;
    };
    const Case cases[] = {
        {"all three", true, false, true, true, "DOOR32.SYS"},
        {"DOOR.SYS and DORINFO1.DEF", false, false, true, true, "DOOR.SYS"},
        {"DORINFO1.DEF alone", false, false, false, true, "DORINFO"},
        {"a DOOR32.SYS without a caller", false, true, true, true, "DOOR.SYS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round needs this sequence: reset, directories, registering the boards, then
        // detection. A driver chosen in the round before must not carry over.
        ResetToolkit();

        door.startDir = node.c_str();
        door.programDir = doorDir.c_str();
        RegisterBoards();
        // Files of the round before are removed ahead of the new ones; a DOOR32.SYS left behind
        // would win each later round.
        for (const char* f : {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"}) unlink((node + f).c_str());
        if (c.door32) Put(node + "DOOR32.SYS", door32);
        if (c.emptyDoor32) Put(node + "DOOR32.SYS", "");
        if (c.doorSys) Put(node + "DOOR.SYS", doorSys);
        if (c.dorInfo) Put(node + "DORINFO1.DEF", dorInfo);
        // Runs under RunDoorCode because DetectBoard can halt the program when it finds no board.
        // The outcome then says so, and the test itself goes on.
        Outcome o = RunDoorCode(DetectBoard);
        ASSERT_FALSE(o.ended) << Screen();
        EXPECT_EQ(door.boardKind, kBoardDriver);
        EXPECT_EQ(DetectedName(), c.driver);
    }

    // RemoteAccess and ProBoard are asked first and still win.
    Put(node + "DOOR32.SYS", door32);
    ResetToolkit();

    door.startDir = node.c_str();
    RegisterBoards();
    ConfigRaValues config;
    // Points the configuration back at the node directory, where the other two RemoteAccess files
    // are put as well.
    config.systemPath = node;
    Put(node + "CONFIG.RA", ImageBytes(BuildConfigRa(config)));
    Put(node + "MODEM.RA", ImageBytes(BuildModemRa({})));
    Put(node + "EXITINFO.BBS", ImageBytes(BuildExitInfo({})));
    ASSERT_FALSE(RunDoorCode(DetectBoard).ended);
    EXPECT_EQ(door.boardKind, kBoardRemoteAccess);

    // A Config.RA that cannot be read (here a directory of that name) still
    // makes this RemoteAccess's node: its DORINFO1.DEF (and any other drop
    // file) is not a call of another board that would give nothing back.
    unlink((node + "CONFIG.RA").c_str());
    // The file had to be unlinked first, since a directory cannot be made under a name in use.
    ASSERT_EQ(mkdir((node + "CONFIG.RA").c_str(), 0755), 0);
    Put(node + "DORINFO1.DEF", dorInfo);
    ResetToolkit();

    door.startDir = node.c_str();
    RegisterBoards();
    Outcome unreadable = RunDoorCode(DetectBoard);
    // The program must halt here, although usable drop files lie in the same directory: they may
    // not stand in for the RemoteAccess setup. The exit code is still 0, so the messages on the
    // screen are what tells of the failure.
    EXPECT_TRUE(unreadable.ended);
    EXPECT_EQ(unreadable.exitCode, 0);
    EXPECT_NE(Screen().find("Error opening CONFIG.RA!"), std::string::npos) << Screen();
    EXPECT_NE(Screen().find("No BBS system detected, halting !"), std::string::npos) << Screen();
    // Has to be gone before ProBoard is tried, because an unreadable CONFIG.RA ends the detection,
    // as just shown.
    rmdir((node + "CONFIG.RA").c_str());
    unlink((node + "DORINFO1.DEF").c_str());

    unlink((node + "CONFIG.RA").c_str());
    std::string pb = Dir("pb");
    Put(pb + "CONFIG.PRO", BuildConfigPro({}));
    Put(pb + "MODEM.PRO", BuildModemPro());
    // The ProBoard files lie in a directory of their own, and this variable is what leads there.
    // The node directory holds just the call's EXITINFO.BBS, written for the RemoteAccess part
    // above.
    setenv("PROBOARD", pb.c_str(), 1);
    ResetToolkit();

    door.startDir = node.c_str();
    door.exitInfoPath = (node + "EXITINFO.BBS").c_str();
    RegisterBoards();
    ASSERT_FALSE(RunDoorCode(DetectBoard).ended) << Screen();
    // The DOOR32.SYS with a caller is still in the node directory, so this also shows ProBoard
    // being asked ahead of the drop-file drivers.
    EXPECT_EQ(DetectedName(), "ProBoard");
}

TEST_F(DropFiles, BoardLogLinesGoToTolkLogBesideTheProgram) {
    // A door directory deeper than the 60 characters the configuration
    // holds still gets its log where it belongs.
    std::string deep = tmp.path + "/" + std::string(70, 'd');
    mkdir(deep.c_str(), 0755);
    door.programDir = (deep + "/").c_str();
    Put(node + "DORINFO1.DEF", Lines({"B", "S", "", "COM0", "0", "0", "LOG", "CALLER", "", "1", "1", "10"}));
    // Has to come before the log line, as detection is what installs the drop-file log writer.
    ASSERT_TRUE(DetectDorInfo());
    AppendActivityLog("Keyboard inactivity timeout. User disconnected.");
    std::string log = ReadFileBytes(deep + "/TOLK.LOG");
    // The search starts at the space before RA01, so whatever precedes it is left open, while the
    // CR LF at the end of the line is required.
    EXPECT_NE(log.find(" RA01 Keyboard inactivity timeout. User disconnected.\r\n"), std::string::npos) << log;
}

}  // namespace
