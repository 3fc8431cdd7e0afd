// Board detection: RemoteAccess through Config.RA here or in $RA, then the
// registered drivers in the order they registered, and the messages when no
// board answers or too many drivers register.
#include <sys/stat.h>

#include "boards/proboard.h"
#include "session/registry.h"
#include "tests/boards/ra_fixture.h"
#include "tools/lib/proboard_files.h"

namespace {

int calls[3];
bool answers[3];
bool DetectA() { ++calls[0]; return answers[0]; }
bool DetectB() { ++calls[1]; return answers[1]; }
bool DetectC() { ++calls[2]; return answers[2]; }
// The second callback a registration takes. It does nothing, since these tests look only at which
// driver is asked and chosen.
void Finish() {}

class Detection : public BoardFilesTest {
protected:
    // The system path written inside each CONFIG.RA. It differs from the directories the file is
    // put in, so finding it in door.boardSystemDir shows that it came from the file's content.
    std::string sys;
    void SetUp() override {
        BoardFilesTest::SetUp();
        for (int i = 0; i < 3; ++i) calls[i] = 0, answers[i] = false;
        sys = Dir("sys");
    }
    // The file names are appended directly, so `dir` must end in a separator.
    void PutBoard(const std::string& dir, uint16_t version) {
        ConfigRaValues c;
        c.versionId = version;
        c.systemPath = sys;
        Put(dir + "CONFIG.RA", ImageBytes(BuildConfigRa(c)));
        Put(dir + "MODEM.RA", ImageBytes(BuildModemRa({})));
    }
    void RegisterThree() {
        RegisterBbsDriver(DetectA, Finish, "Board A");
        RegisterBbsDriver(DetectB, Finish, "Board B");
        RegisterBbsDriver(DetectC, Finish, "Board C");
    }
};

constexpr char kNoBoard[] = " \xFE No BBS system detected, halting !";
constexpr char kTooOld[] = " \xFE Incompatible Remote Access version";

TEST_F(Detection, ConfigHereWinsOverRaAndEveryDriver) {
    PutBoard(door.startDir.str(), 0x0200);
    std::string other = Dir("other");
    // Both rivals are made tempting: RA names a second configuration, and drivers A and B would
    // answer. The call total of zero shows that no driver was even asked.
    PutBoard(other, 0x0100);
    setenv("RA", other.c_str(), 1);
    RegisterThree();
    answers[0] = answers[1] = true;

    Outcome o = RunDoorCode(DetectBoard);
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(door.boardKind, kBoardRemoteAccess);
    EXPECT_EQ(door.driverIndex, 0);
    EXPECT_TRUE(door.boardConfigRead);
    EXPECT_EQ(door.boardSystemDir.str(), sys);
    EXPECT_EQ(calls[0] + calls[1] + calls[2], 0);
    EXPECT_EQ(Screen(), "");
}

TEST_F(Detection, ThroughTheRaVariableWithAndWithoutSeparator) {
    std::string ra = Dir("ra");
    PutBoard(ra, 0x0200);
    // Three spellings of one directory: with its final separator, without it, and without it but
    // with blanks around. All must lead to the same CONFIG.RA.
    for (std::string value : {ra, ra.substr(0, ra.size() - 1), "  " + ra.substr(0, ra.size() - 1) + " "}) {
        SCOPED_TRACE(value);
        setenv("RA", value.c_str(), 1);
        // Cleared in each round, or the flag left by the round before would satisfy the check
        // below.
        door.boardConfigRead = false;
        Outcome o = RunDoorCode(DetectBoard);
        EXPECT_FALSE(o.ended);
        EXPECT_EQ(door.boardKind, kBoardRemoteAccess);
        EXPECT_TRUE(door.boardConfigRead);
        EXPECT_EQ(door.boardSystemDir.str(), sys);   // the configuration's own path
    }
}

TEST_F(Detection, NoBoardAnywhere) {
    // RA unset, RA empty and RA naming a directory without the file.
    for (const char* value : {static_cast<const char*>(nullptr), "", "/nonexistent/dir"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        // The null case leaves RA untouched, so it has to come first: the values set in later
        // rounds stay in the environment.
        if (value) setenv("RA", value, 1);
        ScreenClear();
        Outcome o = RunDoorCode(DetectBoard);
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(door.boardKind, kBoardNone);
        EXPECT_EQ(door.driverIndex, 0);
        EXPECT_EQ(Screen(), kNoBoard);
    }
}

TEST_F(Detection, EmptyRaSearchesTheCurrentDirectoryOnly) {
    std::string ra = Dir("ra");
    PutBoard(ra, 0x0200);
    setenv("RA", "", 1);
    // The board in `ra` exists but nothing points to it, so the first detection ends the program.
    // The second succeeds only because a configuration now lies in the start directory.
    EXPECT_TRUE(RunDoorCode(DetectBoard).ended);
    PutBoard(door.startDir.str(), 0x0200);
    EXPECT_FALSE(RunDoorCode(DetectBoard).ended);
    EXPECT_EQ(door.boardKind, kBoardRemoteAccess);
}

TEST_F(Detection, TooOldAVersionWithoutADriver) {
    struct Case { uint16_t version; bool detected; };
    // The two sides of the limit: 0x01FF is the last version refused and 0x0200 the first
    // accepted.
    for (Case c : {Case{0x01FF, false}, Case{0x0200, true}}) {
        PutBoard(door.startDir.str(), c.version);
        ScreenClear();
        Outcome o = RunDoorCode(DetectBoard);
        EXPECT_EQ(o.ended, !c.detected) << std::hex << c.version;
        if (!c.detected) {
            EXPECT_EQ(o.exitCode, 0);
            EXPECT_EQ(Screen(), kTooOld);
        } else {
            EXPECT_EQ(door.boardKind, kBoardRemoteAccess);
            EXPECT_EQ(Screen(), "");
        }
    }
}

TEST_F(Detection, TooOldAVersionGoesOnToTheDrivers) {
    PutBoard(door.startDir.str(), 0x0110);
    RegisterThree();
    answers[1] = true;
    Outcome o = RunDoorCode(DetectBoard);
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(door.boardKind, kBoardDriver);
    // Driver numbers start at 1, with 0 meaning none. A is asked and declines, B answers as number
    // 2, and C is not asked.
    EXPECT_EQ(door.driverIndex, 2);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(calls[2], 0);
}

// The one driver the door has: an old CONFIG.RA with PROBOARD set hands the
// call to ProBoard; without PROBOARD the version message ends the program.
TEST_F(Detection, AnOldRemoteAccessWithProBoardSetGoesToProBoard) {
    PutBoard(door.startDir.str(), 0x0110);
    std::string pb = Dir("pb");
    ASSERT_TRUE(WriteProBoardFile(pb + "CONFIG.PRO", BuildConfigPro({})));
    ASSERT_TRUE(WriteProBoardFile(pb + "MODEM.PRO", BuildModemPro()));
    ProExitInfoValues caller;
    caller.userName = "Pro Caller";
    ASSERT_TRUE(WriteProBoardFile(door.startDir.str() + "EXITINFO.BBS", BuildProExitInfo(caller)));
    door.exitInfoPath = (door.startDir.str() + "EXITINFO.BBS").c_str();
    ProBoardModuleInit();
    ASSERT_EQ(door.driverCount, 1);
    EXPECT_EQ(door.drivers[1].name.str(), "ProBoard");

    Outcome o = RunDoorCode(DetectBoard);
    EXPECT_TRUE(o.ended);
    // The registered driver declines without PROBOARD, and the message is then the one about the
    // version, not the one about no board.
    EXPECT_EQ(Screen(), kTooOld);

    // The final separator is stripped here, while the directory expected below has it: detection
    // must put it back.
    setenv("PROBOARD", pb.substr(0, pb.size() - 1).c_str(), 1);
    door.exitInfoPath = (door.startDir.str() + "EXITINFO.BBS").c_str();
    o = RunDoorCode(DetectBoard);
    EXPECT_FALSE(o.ended) << Screen();
    EXPECT_EQ(door.boardKind, kBoardDriver);
    EXPECT_EQ(door.driverIndex, 1);
    EXPECT_EQ(door.boardSystemDir.str(), pb);
    EXPECT_EQ(door.exitInfo.userName().get().str(), "Pro Caller");
}

TEST_F(Detection, TheFirstRegisteredDriverThatAnswersWins) {
    struct Case { bool a, b, c; int index; int callsMade; };
    // In the second case A declines and B answers, giving index 2 after 2 calls. In the last all
    // three are asked and the index stays 0.
    for (Case k : {Case{true, true, true, 1, 1}, Case{false, true, true, 2, 2}, Case{false, false, true, 3, 3},
                   Case{false, false, false, 0, 3}}) {
        // Each round needs an empty driver table; otherwise RegisterThree would add to the drivers
        // of the round before and spoil the index and the call count.
        ResetToolkit();

        door.startDir = (tmp.path + "/").c_str();
        RegisterThree();
        answers[0] = k.a, answers[1] = k.b, answers[2] = k.c;
        calls[0] = calls[1] = calls[2] = 0;
        ScreenClear();
        Outcome o = RunDoorCode(DetectBoard);
        EXPECT_EQ(door.driverIndex, k.index);
        EXPECT_EQ(calls[0] + calls[1] + calls[2], k.callsMade);
        EXPECT_EQ(o.ended, k.index == 0);
        EXPECT_EQ(door.boardKind, k.index == 0 ? kBoardNone : kBoardDriver);
        if (k.index == 0) { EXPECT_EQ(Screen(), kNoBoard); }
    }
}

TEST_F(Detection, AConfigThatCannotBeOpenedAsksTheDriversAndThenGivesUp) {
    mkdir((door.startDir.str() + "CONFIG.RA").c_str(), 0755);   // found, but no file
    Outcome o = RunDoorCode(DetectBoard);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_FALSE(door.boardConfigRead);
    // The failed opening is reported but does not end the program by itself. With no driver
    // registered, the search then runs out and the second message follows.
    EXPECT_EQ(Screen(), std::string("\xFE Error opening CONFIG.RA!\n") + kNoBoard);
}

TEST_F(Detection, TwentyDriversFitAndTheTwentyFirstEndsTheProgram) {
    for (int i = 1; i <= kMaxDrivers; ++i) {
        // Registration itself can end the program, so it runs inside RunDoorCode, which turns such
        // an end into an Outcome to check.
        Outcome o = RunDoorCode([&] { RegisterBbsDriver(DetectA, Finish, Str(("Driver " + std::to_string(i)).c_str())); });
        ASSERT_FALSE(o.ended) << i;
    }
    EXPECT_EQ(door.driverCount, kMaxDrivers);
    // Slots are numbered from 1, so the twentieth driver sits at index 20.
    EXPECT_EQ(door.drivers[20].name.str(), "Driver 20");

    const char* name = "A Board With A Very Long Name";
    Outcome o = RunDoorCode([&] { RegisterBbsDriver(DetectB, Finish, name); });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(door.driverCount, kMaxDrivers);
    // The refused name appears whole, all 29 characters, although a stored name is cut to 16.
    EXPECT_EQ(Screen(), std::string("Too many BBS systems!\n") + name + " will not be detected !!!");
}

TEST_F(Detection, RegisteredNamesAreCutToSixteen) {
    RegisterBbsDriver(DetectA, Finish, "ProBoard");
    // Of these 20 characters the first 16 are kept, up to "F". The cut must leave the callback
    // stored with the name intact.
    RegisterBbsDriver(DetectB, Finish, "0123456789ABCDEFGHIJ");
    EXPECT_EQ(door.drivers[1].name.str(), "ProBoard");
    EXPECT_EQ(door.drivers[2].name.str(), "0123456789ABCDEF");
    EXPECT_EQ(door.drivers[2].detect, &DetectB);
}

}  // namespace
