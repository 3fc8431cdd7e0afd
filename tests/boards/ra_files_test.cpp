// RemoteAccess's files read into the images and EXITINFO.BBS written back:
// where each file is looked for, what each field turns into, the messages,
// and bad files (empty, short, oversized, garbage, a directory, an endless
// device) that must neither crash the door nor change the board's file.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>

#include "boards/ra_files.h"
#include "platform/clock.h"
#include "tests/boards/ra_fixture.h"
#include "tests/support/garbage.h"
#include "tests/support/local_time.h"

namespace {

// A literal with its embedded zero bytes.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N counts the literal's closing zero too, so N - 1 leaves that one out and keeps the zeros
    // inside. The usual constructor from a char pointer would stop at the first zero and lose the
    // rest.
    return std::string(literal, N - 1);
}

// These must match to the last character: several tests compare the whole screen with one of them,
// which also proves that nothing else was printed. The space after \xFE ends the hex escape.
constexpr char kConfigMessage[] = "\xFE Error opening CONFIG.RA!";
constexpr char kModemMessage[] = "\xFE Error opening MODEM.RA";
constexpr char kExitInfoMessage[] = "\xFE Error opening EXITINFO.BBS! (READ)";

// Gives each test two places where CONFIG.RA and MODEM.RA can lie: the node directory
// (door.startDir) and sys, which the default config names as its system path. A test shows which
// copy was read by giving the two different contents.
class RaConfig : public BoardFilesTest {
protected:
    // PutConfig writes the values as they are at that moment, so change a field before the call
    // that should store it; later changes do not reach a file already written.
    ConfigRaValues config;
    std::string sys;

    void SetUp() override {
        BoardFilesTest::SetUp();
        sys = Dir("sys");
        // The reader has to put the separator back: the tests expect door.boardSystemDir to equal
        // sys, and the exit record path to be sys + "EXITINFO.BBS".
        config.systemPath = sys.substr(0, sys.size() - 1);   // stored without the separator
        config.logFileName = "C:\\RA\\RA.LOG";
    }
    // The file name is appended directly, so dir must end in a separator. The same holds for
    // PutModem.
    void PutConfig(const std::string& dir) { Put(dir + "CONFIG.RA", ImageBytes(BuildConfigRa(config))); }
    void PutModem(const std::string& dir, const char* text) {
        ModemRaValues m;
        m.errorFreeText = text;
        m.sendBreak = true;
        Put(dir + "MODEM.RA", ImageBytes(BuildModemRa(m)));
    }
};

TEST_F(RaConfig, ReadsTheNodeDirectoryFirstAndTakesTheSystemPath) {
    PutConfig(door.startDir.str());
    // The node's copy is already on disk with sys as its system path; only the second copy gets
    // "/elsewhere". If the copy in sys were read, door.boardSystemDir would no longer equal sys
    // below.
    config.systemPath = "/elsewhere";
    PutConfig(sys);                      // must not be the one read
    PutModem(door.startDir.str(), "/ARQ");
    door.boardSystemDir = sys.c_str();
    door.boardKind = kBoardRemoteAccess;

    // RunDoorCode reports an end of the program as an Outcome instead of ending the test, so the
    // checks after it still run.
    Outcome o = RunDoorCode(ReadBoardConfig);
    EXPECT_FALSE(o.ended);
    EXPECT_TRUE(door.boardConfigRead);
    EXPECT_EQ(door.boardKind, kBoardRemoteAccess);
    EXPECT_EQ(door.boardSystemDir.str(), sys);
    EXPECT_EQ(door.boardConfig.logFileName().get().str(), "C:\\RA\\RA.LOG");
    EXPECT_EQ(door.modemConfig.errorFreeText().get().str(), "/ARQ");
    EXPECT_TRUE(door.modemConfig.sendBreak());
    EXPECT_EQ(Screen(), "");
}

TEST_F(RaConfig, FallsBackToTheSystemDirectoryForBothFiles) {
    // The node directory stays empty, so both lookups miss there first. The empty screen at the
    // end shows that a miss in the first place is not reported while the second still has the
    // file.
    PutConfig(sys);
    PutModem(sys, "/V42");
    door.boardSystemDir = sys.c_str();
    door.boardKind = kBoardRemoteAccess;
    EXPECT_FALSE(RunDoorCode(ReadBoardConfig).ended);
    EXPECT_TRUE(door.boardConfigRead);
    EXPECT_EQ(door.modemConfig.errorFreeText().get().str(), "/V42");
    EXPECT_EQ(Screen(), "");
}

TEST_F(RaConfig, MissingConfigLeavesTheImageAndCountsAsTooOld) {
    door.boardKind = kBoardRemoteAccess;
    // A value set beforehand shows that a failed open leaves the image as it was, while the board
    // kind and the system directory are cleared.
    door.boardConfig.logFileName() = "TOLK.LOG";
    door.boardSystemDir = sys.c_str();
    Outcome o = RunDoorCode(ReadBoardConfig);
    EXPECT_FALSE(o.ended);
    EXPECT_FALSE(door.boardConfigRead);
    EXPECT_EQ(door.boardKind, kBoardNone);
    EXPECT_EQ(door.boardSystemDir.str(), "");
    EXPECT_EQ(door.boardConfig.logFileName().get().str(), "TOLK.LOG");
    EXPECT_EQ(Screen(), kConfigMessage);   // MODEM.RA is not tried
}

TEST_F(RaConfig, VersionDecidesWhetherRemoteAccessIsPresent) {
    // The limit is 0x0200: 0x01FF, one below it, is refused, and 0x0200 itself is accepted. A
    // refused version still counts as a configuration that was read, so boardConfigRead is true in
    // all four cases; it is the board kind that tells them apart.
    struct Case { uint16_t version; uint8_t kind; bool modemRead; };
    for (Case c : {Case{0x01FF, kBoardNone, false}, Case{0x0200, kBoardRemoteAccess, true},
                   Case{0x0250, kBoardRemoteAccess, true}, Case{0x0000, kBoardNone, false}}) {
        // Every round needs a fresh state. The last case, 0x0000, expects an empty modem text
        // right after two rounds that read "X", which would fail if the old modem image were kept.
        // The reset also means startDir and boardKind must be set again.
        ResetToolkit();

        door.startDir = (tmp.path + "/").c_str();
        door.boardKind = kBoardRemoteAccess;
        config.versionId = c.version;
        PutConfig(door.startDir.str());
        PutModem(door.startDir.str(), "X");
        EXPECT_FALSE(RunDoorCode(ReadBoardConfig).ended);
        EXPECT_TRUE(door.boardConfigRead);
        EXPECT_EQ(door.boardKind, c.kind) << std::hex << c.version;
        EXPECT_EQ(door.modemConfig.errorFreeText().get().str(), c.modemRead ? "X" : "") << std::hex << c.version;
    }
}

TEST_F(RaConfig, MissingModemIsReportedAndTheImageStaysZero) {
    PutConfig(door.startDir.str());
    door.boardKind = kBoardRemoteAccess;
    EXPECT_FALSE(RunDoorCode(ReadBoardConfig).ended);
    EXPECT_EQ(door.boardKind, kBoardRemoteAccess);
    EXPECT_EQ(Screen(), kModemMessage);
    // Comparing the raw bytes covers the whole record, including fields that have no check of
    // their own. The board itself stays RemoteAccess: only the modem settings are missing.
    ModemRaRecord zero{};
    EXPECT_EQ(0, std::memcmp(zero.raw, door.modemConfig.raw, sizeof zero.raw));
}

TEST_F(RaConfig, MultiLineKeepsTheNodeDirectoryForExitInfo) {
    for (bool multi : {false, true}) {
        ResetToolkit();

        door.startDir = (tmp.path + "/").c_str();
        // Each round starts from the node's path, so the single-line round shows the path being
        // moved to the system directory and the multi-line round shows it being left alone.
        door.exitInfoPath = (tmp.path + "/EXITINFO.BBS").c_str();
        config.multiLine = multi;
        PutConfig(door.startDir.str());
        PutModem(door.startDir.str(), "");
        RunDoorCode(ReadBoardConfig);
        EXPECT_EQ(door.exitInfoPath.str(), multi ? tmp.path + "/EXITINFO.BBS" : sys + "EXITINFO.BBS") << multi;
    }
}

// A rejected configuration hands the call on (to ProBoard, say), which
// expects the exit record where the door was started.
TEST_F(RaConfig, ATooOldConfigurationLeavesTheExitInfoPath) {
    // 0x0110 is below the 0x0200 limit, so the file is read but the board is refused.
    config.versionId = 0x0110;
    PutConfig(door.startDir.str());
    door.exitInfoPath = (tmp.path + "/EXITINFO.BBS").c_str();
    door.boardKind = kBoardRemoteAccess;
    RunDoorCode(ReadBoardConfig);
    EXPECT_EQ(door.boardKind, kBoardNone);
    EXPECT_EQ(door.exitInfoPath.str(), tmp.path + "/EXITINFO.BBS");
}

// Other nodes have the same files open: readers share, a writer that keeps
// everyone out makes the open fail like a missing file.
TEST_F(RaConfig, SharingWithOtherNodes) {
    PutConfig(door.startDir.str());
    PutModem(door.startDir.str(), "M");
    // A reader that denies writing, or denies nothing, does not disturb the door, which only wants
    // to read. A writer that denies everything does, and that must look just like a missing file:
    // message shown, nothing read.
    struct Case { uint8_t otherMode; bool readable; };
    for (Case c : {Case{kAccessRead | kShareDenyWrite, true}, Case{kAccessRead | kShareDenyNone, true},
                   Case{kAccessReadWrite | kShareDenyAll, false}}) {
        SCOPED_TRACE(int(c.otherMode));
        DosFile other;
        // The other node is played by a second open in the same process, so the sharing rules have
        // to hold between two opens of one process too.
        ASSERT_EQ(FileOpen(other, Str((door.startDir.str() + "CONFIG.RA").c_str()), 1, c.otherMode), kDosOk);
        // The flag, the board kind and the screen carry over from the round before. Without these
        // resets a success in round two could hide a failure in round three.
        door.boardConfigRead = false;
        door.boardKind = kBoardRemoteAccess;
        ScreenClear();
        Outcome o = RunDoorCode(ReadBoardConfig);
        // Closed before the checks, so that the handle never outlives its round and blocks the
        // next one.
        FileClose(other);
        EXPECT_FALSE(o.ended);
        EXPECT_EQ(door.boardConfigRead, c.readable);
        EXPECT_EQ(Screen().find(kConfigMessage) != std::string::npos, !c.readable) << Screen();
    }
}

// Every unusable shape of CONFIG.RA: the door goes on (or reports), reads
// no more than the record, and the board's file is as it was.
TEST_F(RaConfig, BadConfigFilesAreReadSafelyAndLeftAlone) {
    std::string good = ImageBytes(BuildConfigRa(config));
    // read is the expected boardConfigRead and kind the expected board. An empty file opens, so it
    // counts as read, but its version stays 0 and no board is found. Two bytes are enough to carry
    // the version, so "version only" is accepted.
    struct Shape { const char* name; std::string bytes; bool directory; bool read; uint8_t kind; };
    std::vector<Shape> shapes = {
        {"empty", "", false, true, kBoardNone},
        {"truncated", good.substr(0, 1200), false, true, kBoardRemoteAccess},
        {"version only", good.substr(0, 2), false, true, kBoardRemoteAccess},
        {"oversized", good + Garbage(5000, 1), false, true, kBoardRemoteAccess},
        {"garbage", Garbage(kConfigRaSize, 2), false, true, kBoardNone},
        {"directory", "", true, false, kBoardNone},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        // A new directory for each shape, removed at the end of the round, so no CONFIG.RA or
        // MODEM.RA is left from the shape before.
        TempDir node;
        ResetToolkit();

        ScreenClear();
        door.startDir = (node.path + "/").c_str();
        door.boardKind = kBoardRemoteAccess;
        // An earlier value beyond a short file's end must survive.
        door.boardConfig.logFileName() = "KEPT.LOG";
        std::string path = node.File("CONFIG.RA");
        if (s.directory) mkdir(path.c_str(), 0755);
        else Put(path, s.bytes);
        // An empty MODEM.RA opens without a message, so the shapes that pass the version check do
        // not stop at a missing modem file.
        Put(node.File("MODEM.RA"), "");
        std::string garbageVersionCheck = s.bytes.size() >= 2 ? s.bytes.substr(0, 2) : "";

        Outcome o = RunDoorCode(ReadBoardConfig);
        EXPECT_FALSE(o.ended);
        EXPECT_EQ(door.boardConfigRead, s.read);
        uint8_t expectedKind = s.kind;
        // The version in the garbage depends on the generator, so the expected kind is worked out
        // from the version that was read. That version is itself covered by the byte comparison
        // with the file further down.
        if (std::string(s.name) == "garbage")
            expectedKind = door.boardConfig.versionId() >= 0x0200 ? kBoardRemoteAccess : kBoardNone;
        EXPECT_EQ(door.boardKind, expectedKind);
        // The log file name ends at byte 1472, so a shorter file cannot replace all of it. The
        // short shapes here have 0, 2 and 1200 bytes and end before the field begins at 1411,
        // which leaves the earlier value whole.
        if (s.bytes.size() < 1411 + 61) { EXPECT_EQ(door.boardConfig.logFileName().get().str(), "KEPT.LOG"); }
        if (!s.read) { EXPECT_NE(Screen().find(kConfigMessage), std::string::npos) << Screen(); }
        if (!s.directory) { EXPECT_EQ(ReadFileBytes(path), s.bytes); }
        // For the oversized file this shows that the image holds exactly the first kConfigRaSize
        // bytes and that the garbage behind them is ignored.
        if (s.bytes.size() >= kConfigRaSize) {
            EXPECT_EQ(0, std::memcmp(door.boardConfig.raw, s.bytes.data(), kConfigRaSize));
        }
    }
}

TEST_F(RaConfig, BadModemFilesAreReadSafely) {
    PutConfig(door.startDir.str());
    struct Shape { const char* name; std::string bytes; bool directory; };
    for (const Shape& s : {Shape{"empty", "", false}, Shape{"short", "\x01\x02\x03", false},
                           Shape{"oversized", Garbage(3000, 3), false}, Shape{"directory", "", true}}) {
        SCOPED_TRACE(s.name);
        std::string path = door.startDir.str() + "MODEM.RA";
        // Clears whatever the round before left under this name, file or directory. A call that
        // finds nothing to remove simply fails, and its result is not needed.
        std::remove(path.c_str());
        rmdir(path.c_str());
        if (s.directory) mkdir(path.c_str(), 0755);
        else Put(path, s.bytes);
        door.modemConfig = ModemRaRecord{};
        door.boardKind = kBoardRemoteAccess;
        ScreenClear();
        EXPECT_FALSE(RunDoorCode(ReadBoardConfig).ended);
        EXPECT_EQ(door.boardKind, kBoardRemoteAccess);
        // Only the bytes the file has and the record can hold are compared: 3 for the short file,
        // kModemRaSize for the oversized one. For the empty file and the directory n is 0, so the
        // screen and board checks carry those cases.
        size_t n = std::min(s.bytes.size(), kModemRaSize);
        EXPECT_EQ(0, std::memcmp(door.modemConfig.raw, s.bytes.data(), n));
        // Only the directory fails to open and is reported. An empty or short file opens, and
        // reading fewer bytes than a record is not an error for MODEM.RA.
        EXPECT_EQ(Screen().find(kModemMessage) != std::string::npos, s.directory) << Screen();
        if (!s.directory) { EXPECT_EQ(ReadFileBytes(path), s.bytes); }
    }
}

// Sets the path and the board kind that ReadExitInfo depends on. Under RemoteAccess the record is
// required and its absence ends the program; under another board it is skipped unless the door
// wrote it itself. The write-back tests build on the same setup.
class RaExitInfo : public BoardFilesTest {
protected:
    ExitInfoValues values;
    std::string path;
    void SetUp() override {
        BoardFilesTest::SetUp();
        path = tmp.File("EXITINFO.BBS");
        door.exitInfoPath = path.c_str();
        door.boardKind = kBoardRemoteAccess;
    }
    void PutExitInfo() { Put(path, ImageBytes(BuildExitInfo(values))); }
    // Reading ends the program in order (a message, no run-time error) and
    // takes nothing in.
    void ExpectReadingEnds() {
        // Callers compare the whole screen with a single message and call this in loops, so the
        // text of the round before must go first. They must also have door.exitInfoRead false
        // beforehand.
        ScreenClear();
        Outcome o = RunDoorCode(ReadExitInfo);
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(o.errorNumber, 0);
        EXPECT_FALSE(door.exitInfoRead);
    }
};

TEST_F(RaExitInfo, TimeLeftZeroBecomesOneMinute) {
    // 0 is the only value that is changed. 65535, the largest the 16-bit field holds, must come
    // through as it is and not be taken for a negative time.
    for (uint16_t left : {0, 1, 5, 65535}) {
        values.timeLeft = left;
        PutExitInfo();
        door.exitInfoRead = false;
        EXPECT_FALSE(RunDoorCode(ReadExitInfo).ended);
        EXPECT_TRUE(door.exitInfoRead);
        EXPECT_EQ(door.exitInfo.timeLeft(), left == 0 ? 1 : left);
    }
}

TEST_F(RaExitInfo, AttributeBitsChooseTheTerminal) {
    // ANSI is bit 0x08 of the first byte and AVATAR bit 0x02 of the second. 0xF7 and 0xFD set
    // every bit except those two and must switch both off. The values before are the opposite of
    // the expected ones in each case, so reading has to clear a flag as well as set it.
    struct Case { uint8_t attributes, attributes2; bool ansi, avatar; bool ansiBefore, avatarBefore; };
    for (Case c : {Case{0x08, 0x02, true, true, false, false}, Case{0x00, 0x00, false, false, true, true},
                   Case{0xF7, 0xFD, false, false, true, true}, Case{0x08, 0x00, true, false, false, true},
                   Case{0x00, 0x02, false, true, true, false}}) {
        ExitInfoRecord r = BuildExitInfo(values);
        r.attributes() = c.attributes;
        r.attributes2() = c.attributes2;
        Put(path, ImageBytes(r));
        door.ansiOn = c.ansiBefore;
        door.avatarOn = c.avatarBefore;
        RunDoorCode(ReadExitInfo);
        EXPECT_EQ(door.ansiOn, c.ansi) << int(c.attributes);
        EXPECT_EQ(door.avatarOn, c.avatar) << int(c.attributes2);
    }
}

TEST_F(RaExitInfo, MissingOrDirectoryEndsTheProgramWithTheMessage) {
    for (bool directory : {false, true}) {
        // The first round has no file at all; the second puts a directory under the same name.
        // Both count as a failed open and give the same message.
        if (directory) mkdir(path.c_str(), 0755);
        ExpectReadingEnds();
        EXPECT_EQ(Screen(), kExitInfoMessage);
    }
}

TEST_F(RaExitInfo, ARecordHeldByAWriterElsewhereCannotBeRead) {
    PutExitInfo();
    DosFile writer;
    ASSERT_EQ(FileOpen(writer, Str(path.c_str()), 1, kAccessReadWrite | kShareDenyAll), kDosOk);
    Outcome o = RunDoorCode(ReadExitInfo);
    FileClose(writer);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(Screen(), kExitInfoMessage);
}

TEST_F(RaExitInfo, UnderAnotherBoardOnlyARecordTheDoorWroteIsRead) {
    door.boardKind = kBoardDriver;
    values.timeLeft = 42;
    // No file and nothing written yet: nothing happens at all.
    std::string elsewhere = tmp.File("none.bbs");
    // Without RemoteAccess a missing record is no error: the program goes on and the screen stays
    // empty, unlike in the tests above.
    door.exitInfoPath = elsewhere.c_str();
    EXPECT_FALSE(RunDoorCode(ReadExitInfo).ended);
    EXPECT_FALSE(door.exitInfoRead);
    EXPECT_EQ(Screen(), "");

    door.exitInfoPath = path.c_str();
    PutExitInfo();
    // This flag alone lets the record be read under another board. It is normally set by a
    // successful WriteExitInfo; here it is set by hand.
    door.exitInfoWritten = true;
    EXPECT_FALSE(RunDoorCode(ReadExitInfo).ended);
    EXPECT_EQ(door.exitInfo.timeLeft(), 42);
}

TEST_F(RaExitInfo, WholeRecordsAreReadAndLongFilesOnlyForTheRecord) {
    std::string image = Garbage(kExitInfoSize + 700, 9);
    for (size_t size : {kExitInfoSize, kExitInfoSize + 700}) {
        SCOPED_TRACE(size);
        std::string bytes = image.substr(0, size);
        Put(path, bytes);
        // A fill pattern makes a short read visible: a byte that was not taken from the file would
        // still be 0xAA and differ from the garbage.
        std::memset(door.exitInfo.raw, 0xAA, kExitInfoSize);
        Outcome o = RunDoorCode(ReadExitInfo);
        EXPECT_FALSE(o.ended);
        EXPECT_TRUE(door.exitInfoRead);
        for (size_t i = 0; i < kExitInfoSize; ++i) {
            // These are the two bytes of the 16-bit time left.
            if (i == 1293 || i == 1294) continue;   // timeLeft may have been raised from 0
            ASSERT_EQ(door.exitInfo.raw[i], static_cast<uint8_t>(bytes[i])) << "offset " << i;
        }
        // The time left is raised only in the image; reading must not change the file.
        EXPECT_EQ(ReadFileBytes(path), bytes);
    }
}

// A record that is not whole is no caller: it is reported on the screen and
// in the activity log, nothing of it is taken, and the program ends (code 0)
// with nothing to write back.
TEST_F(RaExitInfo, BrokenRecordsAreReportedAndNeverTakenForACaller) {
    std::string image = Garbage(kExitInfoSize, 9);
    std::string log = tmp.File("RA.LOG");
    // The reason appears both on the screen and in the log, so one text serves both checks. The
    // sizes run up to 2362, one byte short of a whole record of 2363. The last case is longer than
    // a record but has nothing except zeros, so length alone does not make a record usable.
    const struct {
        std::string bytes;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {image.substr(0, 1), "1 of 2363 bytes"},
        {image.substr(0, 1293), "1293 of 2363 bytes"},
        {image.substr(0, 2362), "2362 of 2363 bytes"},
        {std::string(kExitInfoSize, '\0'), "zero bytes only"},
        {std::string(kExitInfoSize + 10, '\0'), "zero bytes only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Put(path, c.bytes);
        // With the old log gone, the entry found below can only come from this round.
        unlink(log.c_str());
        door.boardConfig.logFileName() = log.c_str();
        door.exitInfoRead = false;
        // The first and last bytes are checked after the failed read: had even part of the file
        // been copied into the image, the pattern would be broken at the start.
        std::memset(door.exitInfo.raw, 0xAA, kExitInfoSize);
        ExpectReadingEnds();
        EXPECT_EQ(door.exitInfo.raw[0], 0xAA);
        EXPECT_EQ(door.exitInfo.raw[kExitInfoSize - 1], 0xAA);
        EXPECT_EQ(Screen(), std::string("\xFE Error reading EXITINFO.BBS! (") + c.why + ")");
        EXPECT_NE(ReadFileBytes(log).find(std::string("Unusable exit information (") + c.why +
                                          "), not written back: " + path),
                  std::string::npos)
            << ReadFileBytes(log);
        // Nothing goes back to the board.
        EXPECT_TRUE(RunDoorCode(WriteExitInfo).ended);
        EXPECT_EQ(ReadFileBytes(path), c.bytes);
    }
}

class RaDorInfo : public BoardSystemDirTest {
protected:
    void SetUp() override {
        BoardSystemDirTest::SetUp();
        // ReadDorInfo also looks up the caller in USERON.BBS by this name, so it must be set
        // before the call.
        door.exitInfo.userName() = "Test Caller";
    }
    void PutDorInfo(const std::string& dir, int port) {
        DorInfoValues v;
        v.comPort = port;
        Put(dir + "DORINFO1.DEF", BuildDorInfo(v));
    }
};

TEST_F(RaDorInfo, MultiLineChoosesTheDirectory) {
    PutDorInfo(door.startDir.str(), 2);
    PutDorInfo(sys, 3);
    for (bool multi : {false, true}) {
        door.boardConfig.multiLine() = multi;
        // Cleared each round so that a port left from the round before cannot pass for one that
        // was read.
        door.comPort = 0;
        EXPECT_FALSE(RunDoorCode(ReadDorInfo).ended);
        EXPECT_EQ(door.comPort, multi ? 2 : 3);
    }
}

TEST_F(RaDorInfo, PortLine) {
    // The port is the fourth character of the fourth line, and the three before it are not
    // compared with "COM". In the first binary case the lines are three zeros, FF FE, an empty
    // line, and 01 02 03 4 5, so the port is 4. That literal is split before "45" because the hex
    // escape would otherwise swallow both digits.
    struct Case { std::string text; uint8_t port; };
    std::vector<Case> cases = {
        {"BBS\r\nSys\r\nOp\r\nCOM2\r\n", 2},
        {"BBS\r\nSys\r\nOp\r\nCOM0\r\n19200 BAUD,N,8,1\r\n", 0},
        {"BBS\nSys\nOp\nCOM9\n", 9},
        {"BBS\r\nSys\r\nOp\r\nCOM4 and more\r\n", 4},
        {"BBS\r\nSys\r\nOp\r\nCOM1", 1},           // no line end at the end of the file
        {"BBS\r\nSys\r\nOp\r\nCOM\r\n", 0},        // too short for a digit
        {"BBS\r\nSys\r\nOp\r\n\r\n", 0},
        {"BBS\r\nSys\r\nOp\r\nCOMX\r\n", 0},       // not a digit
        {"BBS\r\nSys\r\nOp\r\nCOM\xFF\r\n", 0},
        {"BBS\r\nSys\r\n", 0},                     // fewer than four lines
        {"", 0},
        {"BBS\r\nSys\r\nOp\x1A\r\nCOM2\r\n", 0},   // Ctrl-Z ends the file before line 4
        {std::string(300, 'x') + "\r\nSys\r\nOp\r\nCOM5\r\n", 5},
        {Bytes("\0\0\0\r\n\xFF\xFE\n\n\x01\x02\x03" "45\r\n"), 4},     // binary bytes around the digit
        {Bytes("\0\0\0\r\n\xFF\xFE\n\n\x01\x02\x03\0\r\n"), 0},
        {"a\rb\rc\rCOM3\r", 3},                     // bare CRs end lines too
    };
    for (const Case& c : cases) {
        Put(sys + "DORINFO1.DEF", c.text);
        // No case expects 7, so an expected 0 proves that the port was set to 0 and not just left
        // alone.
        door.comPort = 7;
        EXPECT_FALSE(RunDoorCode(ReadDorInfo).ended) << c.text;
        EXPECT_EQ(door.comPort, c.port) << c.text;
        EXPECT_EQ(ReadFileBytes(sys + "DORINFO1.DEF"), c.text);
    }
}

TEST_F(RaDorInfo, MissingOrDirectoryLeavesThePort) {
    door.comPort = 0;
    EXPECT_FALSE(RunDoorCode(ReadDorInfo).ended);
    EXPECT_EQ(door.comPort, 0);
    // A directory is treated like a missing file: no message, and the door goes on.
    mkdir((sys + "DORINFO1.DEF").c_str(), 0755);
    EXPECT_FALSE(RunDoorCode(ReadDorInfo).ended);
    EXPECT_EQ(door.comPort, 0);
    EXPECT_EQ(Screen(), "");
}

TEST_F(RaDorInfo, TheLastRecordWithTheCallersExactNameWins) {
    std::vector<UserOnValues> records(9);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].name = "Someone " + std::to_string(i);
        // Lines start at 10 so that the record's index and its line number cannot be mixed up: the
        // match at index 7 must give node 17.
        records[i].line = static_cast<uint8_t>(10 + i);
    }
    records[3].name = "Test Caller";
    records[5].name = "test caller";       // case counts
    records[6].name = "Test Caller ";      // length counts
    records[7].name = "Test Caller";
    records[7].city = "Seventh";
    // The text at the end is shorter than a record and must not be counted or compared as one.
    Put(sys + "USERON.BBS", BuildUserOnFile(records) + "partial record");

    EXPECT_FALSE(RunDoorCode(ReadDorInfo).ended);
    EXPECT_TRUE(door.userOnFound);
    EXPECT_EQ(door.userOnIndex, 7u);
    EXPECT_EQ(door.nodeNumber, 17);
    EXPECT_EQ(door.userOnRecord.userOnCity().get().str(), "Seventh");
    // The whole matching record is kept, not only the name and line.
    UserOnRecord seventh = BuildUserOn(records[7]);
    EXPECT_EQ(0, std::memcmp(seventh.raw, door.userOnRecord.raw, kUserOnSize));
}

TEST_F(RaDorInfo, UserOnIsReadWhileOtherNodesHaveItOpen) {
    Put(sys + "USERON.BBS", BuildUserOnFile({{"Other", "", 1, "", 0}, {"Test Caller", "", 2, "", 0}}));
    DosFile other;
    // The other node may write and denies nothing, as on a running board; the scan must open the
    // file in a way that gets along with that.
    ASSERT_EQ(FileOpen(other, Str((sys + "USERON.BBS").c_str()), kUserOnSize, kAccessReadWrite | kShareDenyNone),
              kDosOk);
    RunDoorCode(ReadDorInfo);
    FileClose(other);
    EXPECT_TRUE(door.userOnFound);
    EXPECT_EQ(door.nodeNumber, 2);
}

TEST_F(RaDorInfo, ManyRecordsAcrossReadChunks) {
    std::vector<UserOnValues> records(300);
    for (size_t i = 0; i < records.size(); ++i) {
        // Appended, not "U" + ...: GCC 12 at -O3 warns of a false overlap there.
        records[i].name = std::string("U").append(std::to_string(i));
        // The line is one byte, so it wraps from index 256 on. Only record 200 matters here, and
        // 200 still fits.
        records[i].line = static_cast<uint8_t>(i);
    }
    // Two matches far apart: the scan must not stop at 64, and its index must keep counting over
    // the whole file, not start again with each chunk.
    records[64].name = records[200].name = "Test Caller";
    Put(sys + "USERON.BBS", BuildUserOnFile(records));
    RunDoorCode(ReadDorInfo);
    EXPECT_EQ(door.userOnIndex, 200u);
    EXPECT_EQ(door.nodeNumber, 200);
}

// An endless device as USERON.BBS: the caller is simply not found (an alarm
// ends the test program should the scan never stop).
TEST_F(RaDorInfo, EndlessDeviceAsUserOnEndsTheScan) {
    if (access("/dev/zero", R_OK) != 0) GTEST_SKIP() << "no /dev/zero";
    ASSERT_EQ(0, symlink("/dev/zero", (sys + "USERON.BBS").c_str()));
    // SIGALRM is not handled here, so its default action ends the process after 20 seconds.
    // alarm(0) below cancels it once the scan has returned.
    alarm(20);
    Outcome o = RunDoorCode([] { ReadDorInfo(); });
    alarm(0);
    EXPECT_FALSE(o.ended);
    EXPECT_FALSE(door.userOnFound);
    EXPECT_EQ(door.nodeNumber, 1);
}

// A USERON.BBS of gigabytes (sparse: a damaged file, or one a fault made
// huge) costs nothing at start: the records of a board's lines are read,
// the caller found among them, and the activity log says the rest was left.
TEST_F(RaDorInfo, AHugeUserOnIsReadOnlyForTheBoardsLines) {
    std::vector<UserOnValues> records(3);
    for (size_t i = 0; i < records.size(); ++i) records[i].line = static_cast<uint8_t>(i + 1);
    records[2].name = "Test Caller";
    std::string path = sys + "USERON.BBS";
    std::string log = sys + "RA.LOG";
    door.boardConfig.logFileName() = log.c_str();
    Put(path, BuildUserOnFile(records));
    // The cast comes before the shift because 4 << 30 does not fit in an int. The file grows to
    // 4294967296 bytes without using that much disk, and the added part reads as zeros, which are
    // records without a name.
    ASSERT_EQ(truncate(path.c_str(), off_t(4) << 30), 0);
    // Far past the board's lines: never read, so never the caller's.
    std::string late = BuildUserOnFile({{"Test Caller", "", 99, "", 0}});
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Record 5000 lies beyond the 1024 that are read. As the last match wins, reading it would
    // give index 5000 and node 99 instead of 2 and 3.
    ASSERT_EQ(pwrite(fd, late.data(), late.size(), off_t(kUserOnSize) * 5000), static_cast<ssize_t>(late.size()));
    close(fd);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunDoorCode(ReadDorInfo).ended);
    // Uses the system's steady clock, not the door's virtual one. The limit is generous for 1024
    // records and is there to catch a scan of the whole file.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(door.userOnFound);
    EXPECT_EQ(door.userOnIndex, 2u);
    EXPECT_EQ(door.nodeNumber, 3);
    // 4294967296 bytes hold 20069940 whole records of 214 bytes, with 136 bytes left over that are
    // not counted.
    EXPECT_NE(ReadFileBytes(log).find("UserOn.BBS holds 20069940 records; only the first 1024 are read"),
              std::string::npos)
        << ReadFileBytes(log);
}

// The same file as a plain file is still read to its end, torn last record
// aside, across the scan's read chunks.
TEST_F(RaDorInfo, PlainUserOnIsStillReadToItsEnd) {
    std::vector<UserOnValues> records(150);
    for (size_t i = 0; i < records.size(); ++i) records[i].line = static_cast<uint8_t>(i + 1);
    records[70].name = "Test Caller";
    records[149].name = "Test Caller";
    Put(sys + "USERON.BBS", BuildUserOnFile(records) + std::string(100, 'x'));
    EXPECT_FALSE(RunDoorCode([] { ReadDorInfo(); }).ended);
    EXPECT_TRUE(door.userOnFound);
    EXPECT_EQ(door.userOnIndex, 149u);
    EXPECT_EQ(door.nodeNumber, 150);
}

TEST_F(RaDorInfo, CallerMissingFromUserOnIsMarkedAndKeepsNodeOne) {
    // The name also steers the test: "no file" is the one shape for which nothing is put in place.
    // In "short" the first byte, 0x0B, is the length 11 of "Test Caller", so the name would match
    // if a partial record were compared.
    struct Shape { const char* name; std::string bytes; bool directory; };
    std::vector<Shape> shapes = {
        {"no file", "", false},
        {"other callers", BuildUserOnFile({{"A", "", 3, "", 0}, {"B", "", 4, "", 0}}), false},
        {"empty", "", false},
        {"short", "\x0BTest Caller", false},   // a name, but not a whole record
        {"directory", "", true},
        {"garbage", Garbage(kUserOnSize * 5, 4), false},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        std::string path = sys + "USERON.BBS";
        std::remove(path.c_str());
        rmdir(path.c_str());
        if (s.directory) mkdir(path.c_str(), 0755);
        else if (std::string(s.name) != "no file") Put(path, s.bytes);
        door.nodeNumber = 1;
        // Set to true so that the check below proves the flag is cleared by a failed lookup, not
        // merely left at its default.
        door.userOnFound = true;
        EXPECT_FALSE(RunDoorCode(ReadDorInfo).ended);
        EXPECT_FALSE(door.userOnFound);
        EXPECT_EQ(door.nodeNumber, 1);
        if (!s.directory && std::string(s.name) != "no file") { EXPECT_EQ(ReadFileBytes(path), s.bytes); }
    }
}

TEST_F(RaDorInfo, ACallerWithoutANameClaimsNoUnusedLine) {
    // An unused line is all zeros, and so its name is empty too. A plain comparison would match
    // all three records, take the last one and set the node number to its line, 0.
    door.exitInfo.userName() = "";
    Put(sys + "USERON.BBS", std::string(kUserOnSize * 3, '\0'));
    RunDoorCode(ReadDorInfo);
    EXPECT_FALSE(door.userOnFound);
    EXPECT_EQ(door.nodeNumber, 1);
}

class RaWriteBack : public RaExitInfo {
protected:
    void TearDown() override {
        // Done here and not in the tests, because a failed ASSERT leaves the test body early and
        // the fixed time would then carry over to the tests that follow.
        UseRealClock();
        RaExitInfo::TearDown();
    }
};

TEST_F(RaWriteBack, ChangesOnlyTheTimeOfCreationAndWhatTheSessionChanged) {
    UseVirtualClock(LocalMicros(2026, 12, 25, 9, 7, 33));
    std::string original = Garbage(kExitInfoSize, 5);
    // The garbage could by chance hold a time left of 0, which reading raises to 1. With the low
    // byte at 10 the value cannot be 0, whatever the high byte is.
    original[1293] = 10;   // timeLeft not 0, so reading keeps it
    Put(path, original);
    ASSERT_FALSE(RunDoorCode(ReadExitInfo).ended);

    // What other parts of the door change during a call.
    door.exitInfo.security() = 250;
    door.exitInfo.timeLeft() = 3;

    ASSERT_FALSE(RunDoorCode(WriteExitInfo).ended);
    EXPECT_TRUE(door.exitInfoWritten);
    std::string after = ReadFileBytes(path);
    ASSERT_EQ(after.size(), kExitInfoSize);
    ExitInfoRecord back{};
    std::memcpy(back.raw, after.data(), kExitInfoSize);
    EXPECT_EQ(back.timeOfCreation().get().str(), "09:07");
    EXPECT_EQ(back.security(), 250);
    EXPECT_EQ(back.timeLeft(), 3);
    for (size_t i = 0; i < kExitInfoSize; ++i) {
        // The bytes allowed to differ: 1307 to 1312 hold the time of creation, a length byte and
        // the five characters "09:07"; 691 and 692 hold the security level; 1293 and 1294 hold the
        // time left. Everything else must return exactly as the board wrote it.
        bool changed = (i >= 1307 && i < 1313) || i == 691 || i == 692 || i == 1293 || i == 1294;
        if (!changed) { ASSERT_EQ(after[i], original[i]) << "offset " << i; }
    }
}

TEST_F(RaWriteBack, LongerFilesKeepTheirTail) {
    UseVirtualClock(LocalMicros(2026, 1, 2, 23, 59, 59));
    for (size_t size : {kExitInfoSize, kExitInfoSize + 50}) {
        std::string original = Garbage(size, 6);
        Put(path, original);
        // Emptied so that the second round writes back what it read itself, not the image from the
        // first.
        door.exitInfo = ExitInfoRecord{};
        ASSERT_FALSE(RunDoorCode(ReadExitInfo).ended);
        ASSERT_FALSE(RunDoorCode(WriteExitInfo).ended);
        std::string after = ReadFileBytes(path);
        ASSERT_EQ(after.size(), std::max(size, kExitInfoSize));
        // Offset 1308 skips the length byte at 1307. The seconds are dropped, not rounded:
        // 23:59:59 gives "23:59".
        EXPECT_EQ(after.substr(1308, 5), "23:59");
        if (size > kExitInfoSize) { EXPECT_EQ(after.substr(kExitInfoSize), original.substr(kExitInfoSize)); }
    }
}

TEST_F(RaWriteBack, NothingReadMeansNothingWritten) {
    std::string original = ImageBytes(BuildExitInfo(values));
    Put(path, original);
    // Without a record that was read, WriteExitInfo ends the program before it opens the file.
    // This is a quiet, regular end: code 0 and no message.
    door.exitInfoRead = false;
    Outcome o = RunDoorCode(WriteExitInfo);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_FALSE(door.exitInfoWritten);
    EXPECT_EQ(Screen(), "");
}

TEST_F(RaWriteBack, AFileThatCannotBeOpenedIsReportedAndNeverCreated) {
    // Set by hand, since nothing was read here. Otherwise WriteExitInfo would end before it tried
    // to open the file, and the screen would stay empty.
    door.exitInfoRead = true;

    // Missing: not created.
    Outcome o = RunDoorCode(WriteExitInfo);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_FALSE(PathExists(path));
    std::string screen = Screen();
    EXPECT_NE(screen.find("Error while opening: " + path + " (Write)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Please check this out and run again."), std::string::npos) << screen;

    // Held open by another node that keeps writers out.
    std::string original = ImageBytes(BuildExitInfo(values));
    Put(path, original);
    DosFile other;
    // A reader that denies writing is enough to keep the door out, as it needs write access here.
    ASSERT_EQ(FileOpen(other, Str(path.c_str()), 1, kAccessRead | kShareDenyWrite), kDosOk);
    ScreenClear();
    o = RunDoorCode(WriteExitInfo);
    FileClose(other);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_NE(Screen().find(" (Write)"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_FALSE(door.exitInfoWritten);

    // A directory in its place.
    std::string dirPath = tmp.File("EXITDIR");
    // A separate name, because path is taken by the regular file from the step before.
    mkdir(dirPath.c_str(), 0755);
    door.exitInfoPath = dirPath.c_str();
    ScreenClear();
    o = RunDoorCode(WriteExitInfo);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_NE(Screen().find("Error while opening: " + dirPath + " (Write)"), std::string::npos);
}

TEST_F(RaWriteBack, AWriteThatFailsIsARunTimeError) {
    struct stat st;
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
    door.exitInfoRead = true;
    // This device can be opened for writing, but each write fails as if the disk were full, which
    // gets past the open and tests the write itself.
    door.exitInfoPath = "/dev/full";
    Outcome o = RunDoorCode(WriteExitInfo);
    EXPECT_TRUE(o.ended);
    if (o.errorNumber == 0) {
        // The host refused to open the device at all: then it is the open message.
        EXPECT_NE(Screen().find("(Write)"), std::string::npos);
    } else {
        EXPECT_EQ(o.errorNumber, kErrDiskWrite);
    }
    // The flag must stay false on either way out, because under another board it decides whether
    // ReadExitInfo reads the file.
    EXPECT_FALSE(door.exitInfoWritten);
}

}  // namespace
