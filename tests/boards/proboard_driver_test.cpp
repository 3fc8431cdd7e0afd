// The ProBoard driver against files on disk: detection, the node number from
// TASK and ONLINE.PRO, EXITINFO.BBS in both layouts and written back in the
// layout read, CONFIG.PRO and MODEM.PRO, DORINFO?.DEF, and the messages for
// files the node lacks or cannot use.
#include <fcntl.h>
#include <sys/file.h>

#include <cstring>
#include <set>

#include "boards/proboard.h"
#include "tests/boards/proboard_fixture.h"
#include "text/text.h"

namespace {

// A 2363-byte record with every byte set from a pattern, a caller's name
// and the given time left.
ExitInfoRecord PatternedRecord(uint16_t timeLeft) {
    // The pattern goes in first, since it covers the whole record and would overwrite the fields
    // set after it.
    ExitInfoRecord r;
    // Because 7 is odd, any 256 bytes in a row hold 256 different values, so a byte that lands at
    // a neighbouring offset shows up in a comparison.
    for (size_t i = 0; i < sizeof r.raw; ++i) r.raw[i] = static_cast<uint8_t>(i * 7 + 3);
    r.userName() = "Test Caller";
    r.timeLeft() = timeLeft;
    r.attributes() = kAttrAnsi;
    r.attributes2() = 0;
    return r;
}

// Takes an explicit length because the records hold zero bytes, at which a plain C string would
// end.
std::string Bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Holds a deny-all lock on a file, as another node writing it would.
struct HeldLock {
    // Negative when the open or the lock failed. A test has to check this first, or it would run
    // against a file nobody holds.
    int fd;
    explicit HeldLock(const std::string& path) : fd(open(path.c_str(), O_RDWR)) {
        // Zeroed start and length, counted from SEEK_SET, make the lock cover the whole file
        // however long it grows. An open file description lock also requires l_pid to be 0.
        struct flock l = {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        // The lock belongs to the open file description and not to the process, so it conflicts
        // with the driver's own open of the same file in this process. An ordinary F_SETLK lock
        // would not, and the tests could not play a second node.
        if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &l) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~HeldLock() {
        // Closing the only descriptor of this description releases the lock.
        if (fd >= 0) close(fd);
    }
};

}  // namespace

// --- Detection ----------------------------------------------------------

TEST_F(ProBoardTest, DetectsThroughProboardWithOrWithoutTrailingSeparator) {
    // The fixture's system path ends in "/", so the second value is the same path without it. Both
    // must leave boardSystemDir with the separator, because file names are appended to it
    // directly.
    for (std::string value : {system, system.substr(0, system.size() - 1)}) {
        SCOPED_TRACE(value);
        // The second pass starts from a fresh session, so a value left by the first cannot satisfy
        // the checks. The paths are given again after the reset.
        ResetToolkit();
        door.startDir = node.c_str();
        door.exitInfoPath = (node + "EXITINFO.BBS").c_str();
        ConfigProValues config;
        config.sysopName = "Pro Sysop";
        MakeBoard(config);
        // Has to follow MakeBoard, which sets PROBOARD itself to the form with the separator.
        setenv("PROBOARD", value.c_str(), 1);

        PbOutcome o = RunPb([] { EXPECT_TRUE(DetectProBoard()); });
        ASSERT_FALSE(o.ended) << Screen();
        EXPECT_EQ(Str(door.boardSystemDir), Str(system.c_str()));
        EXPECT_EQ(door.boardConfig.sysopName().get(), "Pro Sysop");
        EXPECT_EQ(door.boardLogWriter, &WriteProBoardLogLine);
        EXPECT_FALSE(door.languageWarnings);
        EXPECT_FALSE(door.exitInfoRead);   // no EXITINFO.BBS in the node
        // With neither TASK nor ONLINE.PRO to go by, the node number is 1.
        EXPECT_EQ(door.nodeNumber, 1);
    }
}

TEST_F(ProBoardTest, UnsetOrEmptyProboardIsNotProBoard) {
    // The board files are complete, so the variable alone decides the result.
    MakeBoard();
    // A marker value: a detection that fails must leave the session's directory as it found it.
    door.boardSystemDir = "keep/";
    for (bool set : {false, true}) {
        // MakeBoard has already set PROBOARD, so the first pass must remove it and not merely
        // leave it alone.
        if (set) setenv("PROBOARD", "", 1);
        else unsetenv("PROBOARD");
        EXPECT_FALSE(DetectProBoard());
        EXPECT_EQ(door.boardSystemDir, "keep/");
        EXPECT_EQ(door.boardLogWriter, nullptr);
        EXPECT_TRUE(door.languageWarnings);
    }
}

TEST_F(ProBoardTest, RegistersAsProBoard) {
    ProBoardModuleInit();
    // Guards the array access below: without a registered driver the index would point at no
    // entry.
    ASSERT_GE(door.driverCount, 1);
    // Drivers are counted from 1, so the entry added last sits at index driverCount itself.
    const BbsDriver& d = door.drivers[door.driverCount];
    EXPECT_EQ(d.name, "ProBoard");
    EXPECT_EQ(d.detect, &DetectProBoard);
    EXPECT_EQ(d.finish, &FinishProBoard);
}

// --- Node number --------------------------------------------------------

TEST_F(ProBoardTest, NodeNumberFromTaskAndOnlinePro) {
    struct Case {
        const char* name;
        const char* task;              // nullptr: unset
        bool online;                   // ONLINE.PRO present
        std::vector<std::string> records;
        std::string caller;            // empty: no EXITINFO.BBS
        int expected;
    };
    // TASK is the starting value and ONLINE.PRO, when present, overrules it. Records count from 1
    // and names match in any case; a later match replaces an earlier one, so callers in records 1
    // and 3 give 3. A named caller found in no record gives 0 even though TASK says 3, and so does
    // a TASK that is not a usable number.
    const Case cases[] = {
        {"no TASK, no ONLINE.PRO", nullptr, false, {}, "Test Caller", 1},
        {"TASK only", "3", false, {}, "Test Caller", 3},
        {"TASK not a number", "abc", false, {}, "Test Caller", 0},
        {"TASK past any node", "300", false, {}, "Test Caller", 0},
        {"caller in record 3, other case", "3", true, {"Some One", "Other", "test CALLER"}, "Test Caller", 3},
        {"last match wins", "1", true, {"Test Caller", "x", "TEST CALLER", "y"}, "Test Caller", 3},
        {"caller not there", "3", true, {"Some One", "Other", "Third"}, "Test Caller", 0},
        {"empty ONLINE.PRO", "4", true, {}, "Test Caller", 0},
        {"nameless caller keeps TASK", "4", true, {"", "", "Test Caller"}, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset does not cover files on disk, so what the previous case left there is removed
        // by hand below.
        ResetToolkit();
        door.startDir = node.c_str();
        door.exitInfoPath = (node + "EXITINFO.BBS").c_str();
        unlink((node + "EXITINFO.BBS").c_str());
        unlink((system + "ONLINE.PRO").c_str());
        MakeBoard();
        if (c.task) setenv("TASK", c.task, 1);
        else unsetenv("TASK");
        if (c.online) Put(system + "ONLINE.PRO", BuildOnlinePro(c.records));
        // Without EXITINFO.BBS the caller's name stays empty. It must not be matched with the
        // blank names in the records, which would give 2 in place of TASK's 4.
        if (!c.caller.empty()) {
            ExitInfoRecord r = PatternedRecord(30);
            r.userName() = Str(c.caller.c_str());
            Put(node + "EXITINFO.BBS", Bytes(r.raw, sizeof r.raw));
        }
        PbOutcome o = RunPb([] { DetectProBoard(); });
        ASSERT_FALSE(o.ended) << Screen();
        EXPECT_EQ(door.nodeNumber, c.expected);
    }
}

TEST_F(ProBoardTest, TornLastOnlineRecordIsIgnored) {
    MakeBoard();
    // Differs from the expected 1, so the result can only have come from ONLINE.PRO.
    setenv("TASK", "2", 1);
    ExitInfoRecord r = PatternedRecord(30);
    Put(node + "EXITINFO.BBS", Bytes(r.raw, sizeof r.raw));
    std::string online = BuildOnlinePro({"Test Caller", "Other"});
    // The length is given to keep the final zero: 11 characters and the terminator. The fragment
    // names the caller, so counting it as a record would make the last match 3 and not 1.
    online += std::string("Test Caller\0", 12);   // a third record cut short
    Put(system + "ONLINE.PRO", online);
    ASSERT_FALSE(RunPb([] { DetectProBoard(); }).ended);
    EXPECT_EQ(door.nodeNumber, 1);
}

// --- EXITINFO.BBS reading -----------------------------------------------

TEST_F(ProBoardTest, RaLayoutIsTakenWholeAndZeroTimeBecomesOne) {
    // 0 is the value that gets changed, 1 its replacement, and 45 stands for a time that must pass
    // through unaltered.
    for (uint16_t timeLeft : {0, 1, 45}) {
        SCOPED_TRACE(timeLeft);
        ResetToolkit();
        door.exitInfoPath = (node + "EXITINFO.BBS").c_str();
        ExitInfoRecord r = PatternedRecord(timeLeft);
        // ANSI and AVATAR are flagged in different attribute bytes, and both must reach the
        // session's own switches.
        r.attributes() = kAttrAnsi;
        r.attributes2() = kAttr2Avatar;
        Put(node + "EXITINFO.BBS", Bytes(r.raw, sizeof r.raw));
        ASSERT_FALSE(RunPb([] { ReadProBoardExitInfo(); }).ended);

        EXPECT_EQ(proBoard.exitInfoLayout, kProLayoutRa);
        EXPECT_TRUE(door.exitInfoRead);
        // Only this layout raises 0 to 1; the older layout keeps its 0, as the conversion test
        // checks.
        EXPECT_EQ(door.exitInfo.timeLeft(), timeLeft == 0 ? 1 : timeLeft);
        EXPECT_EQ(door.exitInfo.statusLinePage(), 1);
        EXPECT_TRUE(door.ansiOn);
        EXPECT_TRUE(door.avatarOn);
        for (size_t i = 0; i < kExitInfoSize; ++i) {
            // The bytes left out belong to the two fields that reading may set: the 16-bit time
            // left and the status line page. The rest must equal the file byte for byte.
            if (i == 1293 || i == 1294 || i == 2263) continue;
            ASSERT_EQ(door.exitInfo.raw[i], r.raw[i]) << "offset " << i;
        }
    }
}

TEST_F(ProBoardTest, OldLayoutIsConvertedFieldByField) {
    ProExitInfoValues v;
    // A nonzero fill makes bytes the builder has no value for visible if they stray into a
    // converted field.
    v.fill = 0x5A;
    v.baud = 9600;
    v.systemCalls = 123456;
    v.lastCaller = "Previous One";
    v.userName = "Old Caller";
    v.userLocation = "Somewhere";
    v.dataPhone = "555-1234";
    v.voicePhone = "555-9876";
    v.lastCallTime = "12:34";
    v.lastCallDate = "02-28-94";
    // The two attribute bytes are set to opposite extremes, so that swapping them would turn ANSI
    // on and AVATAR off.
    v.attributes = 0x00;
    v.attributes2 = 0xFF;
    v.flags[0] = 0x81;
    v.flags[3] = 0x7E;
    // The highest 16-bit value, as for timesCalled below: it must widen to 65535 and not to -1.
    v.netmailCredit = 0xFFFF;
    v.messagesPosted = 12;
    v.highestRead = 40000;
    v.security = 250;
    v.timesCalled = 65535;
    v.uploads = 3;
    v.downloads = 4;
    v.uploadKb = 500;
    v.downloadKb = 600;
    // Negative in 16 bits here and 32 bits in the converted record, so the sign has to be
    // extended.
    v.kbToday = -2;
    v.minutesUsedToday = -5;
    v.screenLength = 50;
    v.userGroup = 200;
    v.eventStatus = 1;
    v.eventStartTime = "03:00";
    v.eventErrorLevel = 99;
    v.timeLeft = 0;
    // Four different bytes, so that a change of order or a shift by one shows. Stored low byte
    // first, they read 04 03 02 01 in the file.
    v.at437 = 0x01020304;
    v.downloadLimit = 1024;
    v.wantsChat = true;
    v.userHandle = "Oldie";
    v.userComment = "A comment";
    v.firstCallDate = "01-01-90";
    v.birthDate = "05-05-60";
    v.at1098 = 0x42;
    v.fileArea = 230;
    v.languageNumber = 2;
    v.dateFormat = 3;
    v.errorFreeConnect = true;
    v.sysopNext = true;
    v.emsiSession = true;
    std::string file = BuildProExitInfo(v);
    // A length byte of 5 and five characters, placed one byte into the 201-byte block that starts
    // at 1184.
    std::memcpy(&file[1185], "\x05" "ZAP,Z", 6);   // something in the EMSI block
    file[476] = 0x12;                              // not carried over
    file[477] = 0x34;
    Put(node + "EXITINFO.BBS", file);

    ASSERT_FALSE(RunPb([] { ReadProBoardExitInfo(); }).ended) << Screen();
    // Fatal on purpose: if the layout was judged wrongly, the field checks below would say nothing
    // useful.
    ASSERT_EQ(proBoard.exitInfoLayout, kProLayoutOld);
    ExitInfoRecord& e = door.exitInfo;
    EXPECT_EQ(e.baud(), 9600);
    EXPECT_EQ(e.systemCalls(), 123456);
    EXPECT_EQ(e.lastCaller().get(), "Previous One");
    EXPECT_EQ(e.userName().get(), "Old Caller");
    EXPECT_EQ(e.userLocation().get(), "Somewhere");
    EXPECT_EQ(e.dataPhone().get(), "555-1234");
    EXPECT_EQ(e.voicePhone().get(), "555-9876");
    // The number takes a length byte and 8 characters, 628 to 636. The rest of the field, 637 to
    // 643, must be cleared and not hold the file's fill bytes.
    for (size_t i = 628 + 9; i < 644; ++i) EXPECT_EQ(e.raw[i], 0) << "after dataPhone, offset " << i;
    EXPECT_EQ(e.lastCallTime().get(), "12:34");
    EXPECT_EQ(e.lastCallDate().get(), "02-28-94");
    EXPECT_EQ(e.attributes(), 0);
    // Only the low four bits are taken over, so 0xFF becomes 0x0F.
    EXPECT_EQ(e.attributes2(), 0x0F);
    EXPECT_EQ(e.flags()[0], 0x81);
    EXPECT_EQ(e.flags()[3], 0x7E);
    EXPECT_EQ(e.netmailCredit(), 65535);
    EXPECT_EQ(e.messagesPosted(), 12);
    EXPECT_EQ(e.highestRead(), 40000);
    EXPECT_EQ(e.security(), 250);
    EXPECT_EQ(e.timesCalled(), 65535);
    EXPECT_EQ(e.uploads(), 3);
    EXPECT_EQ(e.downloads(), 4);
    EXPECT_EQ(e.uploadKb(), 500);
    EXPECT_EQ(e.downloadKb(), 600);
    // Read straight from the image as a signed 32-bit value, which proves that -2 was
    // sign-extended and did not become 65534.
    EXPECT_EQ(static_cast<int32_t>(I32Ref{e.raw + 717}), -2);
    EXPECT_EQ(e.minutesUsedToday(), -5);
    EXPECT_EQ(e.screenLength(), 50);
    EXPECT_EQ(e.userGroup(), 200);
    EXPECT_EQ(e.eventStatus(), 1);
    EXPECT_EQ(e.eventStartTime().get(), "03:00");
    EXPECT_EQ(e.eventErrorLevel(), 99);
    EXPECT_EQ(e.timeLeft(), 0) << "the older layout keeps a time of 0";
    EXPECT_EQ(Bytes(e.raw + 1295, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(e.downloadLimit(), 1024);
    EXPECT_TRUE(e.wantsChat());
    // The file holds 0x12 and 0x34 at 476 and 477; these two bytes of the record stay zero.
    EXPECT_EQ(e.raw[1318], 0);
    EXPECT_EQ(e.raw[1319], 0);
    EXPECT_EQ(e.userHandle().get(), "Oldie");
    EXPECT_EQ(e.userComment().get(), "A comment");
    EXPECT_EQ(e.firstCallDate().get(), "01-01-90");
    EXPECT_EQ(e.birthDate().get(), "05-05-60");
    EXPECT_EQ(e.raw[1155], 0x42);
    EXPECT_EQ(e.fileArea(), 230);
    EXPECT_EQ(e.languageNumber(), 2);
    EXPECT_EQ(e.dateFormat(), 3);
    EXPECT_TRUE(e.errorFreeConnect());
    EXPECT_TRUE(e.sysopNext());
    EXPECT_TRUE(e.emsiSession());
    // The block moves as a whole from 1184 to 1973, including the length byte and text put into it
    // above.
    EXPECT_EQ(Bytes(e.raw + 1973, 201), file.substr(1184, 201));
    EXPECT_EQ(e.statusLinePage(), 1);
    EXPECT_FALSE(door.ansiOn);
    EXPECT_TRUE(door.avatarOn);   // bit 1 of the low four bits
    EXPECT_TRUE(door.exitInfoRead);
    // Fields the older layout lacks stay as they were (zero).
    EXPECT_EQ(e.address1().length(), 0);
    EXPECT_EQ(e.ripMode(), false);
}

TEST_F(ProBoardTest, OldLayoutStringsWithDamagedLengthsStayInTheirFields) {
    ProExitInfoValues v;
    std::string file = BuildProExitInfo(v);
    // A length byte is one byte, so 255 is the worst it can claim. Copying by it would run through
    // the fields that follow; the length has to be cut to the 35 characters the field holds.
    file[241] = static_cast<char>(0xFF);   // userName claims 255 characters
    file[319] = static_cast<char>(0xFF);   // dataPhone too
    Put(node + "EXITINFO.BBS", file);
    ASSERT_FALSE(RunPb([] { ReadProBoardExitInfo(); }).ended);
    EXPECT_EQ(door.exitInfo.userName().length(), 35);
    // The length byte of dataPhone in the converted record, cut from 255 to the field's 12.
    EXPECT_EQ(door.exitInfo.raw[628], 12);
}

TEST_F(ProBoardTest, ExitInfoOfAnyOtherSizeStopsTheDoor) {
    // Includes the sizes one byte below and above 1493 and 2363. The layout is told by the exact
    // file size, so near misses must be refused and not read in part.
    for (size_t size : {0u, 100u, 1492u, 1494u, 2362u, 2364u, 5000u}) {
        SCOPED_TRACE(size);
        // Driver state and screen are cleared for each size, so neither a layout nor a message
        // from the pass before can make the checks succeed.
        proBoard = ProBoardDriver{};
        ScreenClear();

        door.exitInfoRead = false;
        Put(node + "EXITINFO.BBS", std::string(size, 'x'));
        PbOutcome o = RunPb([] { ReadProBoardExitInfo(); });
        EXPECT_TRUE(o.ended);
        // The door ends in an orderly way, with exit code 0 and no error number, although the file
        // was refused.
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(o.errorNumber, 0);
        EXPECT_NE(Screen().find("\xFE Error on EXITINFO.BBS! (WRONG VERSION)"), std::string::npos) << Screen();
        EXPECT_FALSE(door.exitInfoRead);
        // Refusing the file must leave it as the board wrote it.
        EXPECT_EQ(ReadFileBytes(node + "EXITINFO.BBS"), std::string(size, 'x')) << "the file was touched";
    }
}

TEST_F(ProBoardTest, UnreadableExitInfoStopsTheDoor) {
    ExitInfoRecord r = PatternedRecord(30);
    // A record of the right size, so the lock is what makes the read fail and the message is the
    // one for opening, not for a wrong version.
    Put(node + "EXITINFO.BBS", Bytes(r.raw, sizeof r.raw));
    // Taken after the file is written and held to the end of the test, so it covers the whole read
    // attempt.
    HeldLock lock(node + "EXITINFO.BBS");
    ASSERT_GE(lock.fd, 0);
    PbOutcome o = RunPb([] { ReadProBoardExitInfo(); });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_NE(Screen().find("\xFE Error opening EXITINFO.BBS! (READ)"), std::string::npos) << Screen();
    EXPECT_FALSE(door.exitInfoRead);
}

TEST_F(ProBoardTest, MissingExitInfoOrADirectoryLoadsNothing) {
    // The order matters: the first pass needs the name to be free, and the second puts a directory
    // there.
    for (bool directory : {false, true}) {
        SCOPED_TRACE(directory);
        if (directory) mkdir((node + "EXITINFO.BBS").c_str(), 0755);
        // Unlike a file of the wrong size or a locked one, no file at all is not an error: the
        // door goes on with an empty record.
        ASSERT_FALSE(RunPb([] { ReadProBoardExitInfo(); }).ended) << Screen();
        EXPECT_FALSE(door.exitInfoRead);
        EXPECT_EQ(proBoard.exitInfoLayout, kProLayoutUnknown);
        EXPECT_EQ(door.exitInfo.userName().length(), 0);
    }
}

// --- EXITINFO.BBS written back -------------------------------------------

TEST_F(ProBoardTest, RaLayoutIsWrittenBackAsTheImageStands) {
    ExitInfoRecord r = PatternedRecord(30);
    Put(node + "EXITINFO.BBS", Bytes(r.raw, sizeof r.raw));
    ASSERT_FALSE(RunPb([] { ReadProBoardExitInfo(); }).ended);
    // Changed after the read, so the file can only match if the current image is written and not a
    // copy kept from reading.
    door.exitInfo.timeLeft() = 7;
    door.exitInfo.security() = 5;
    ASSERT_FALSE(RunPb([] { FinishProBoard(); }).ended) << Screen();
    // Compared with the image and not with the record put on disk, since reading itself sets the
    // status line page to 1.
    EXPECT_EQ(ReadFileBytes(node + "EXITINFO.BBS"), Bytes(door.exitInfo.raw, kExitInfoSize));
    // The write goes through a temporary file of this name, which must not stay behind.
    EXPECT_FALSE(PathExists(node + "EXITINFO.BBS.$$$"));
}

TEST_F(ProBoardTest, OldLayoutUnchangedDiffersOnlyInCreationTimeAndOffset476) {
    ProExitInfoValues v;
    v.fill = 0xA5;
    // Differs from the clock set below, so a creation time left unwritten would be noticed.
    v.timeOfCreation = "01:02";
    std::string original = BuildProExitInfo(v);
    // Nonzero, so the check can tell bytes set to zero from bytes left alone.
    original[476] = 0x33;
    original[477] = 0x44;
    Put(node + "EXITINFO.BBS", original);
    ASSERT_FALSE(RunPb([] { ReadProBoardExitInfo(); }).ended);
    // The creation time is taken from the clock when the door finishes, so the clock is set before
    // that call. 14:05:09 becomes "14:05"; the seconds are dropped.
    UseVirtualClock(LocalMicros(1994, 3, 7, 14, 5, 9));
    ASSERT_FALSE(RunPb([] { FinishProBoard(); }).ended) << Screen();

    std::string written = ReadFileBytes(node + "EXITINFO.BBS");
    ASSERT_EQ(written.size(), kProExitInfoBytes);
    // The literal is split because a hex escape takes in the digits that follow it: joined,
    // "\x0514" would be read as one number. A length byte and five characters fill 453 to 458.
    EXPECT_EQ(written.substr(453, 6), "\x05" "14:05");
    EXPECT_EQ(written[476], 0);
    EXPECT_EQ(written[477], 0);
    for (size_t i = 0; i < written.size(); ++i) {
        if ((i >= 453 && i < 459) || i == 476 || i == 477) continue;
        // Covers the fill bytes too: parts of the file that the conversion has no use for must
        // survive the round trip.
        ASSERT_EQ(written[i], original[i]) << "offset " << i;
    }
}

TEST_F(ProBoardTest, OldLayoutWritesBackTheValuesOfTheCall) {
    ProExitInfoValues v;
    v.fill = 0xC3;
    std::string original = BuildProExitInfo(v);
    Put(node + "EXITINFO.BBS", original);
    ASSERT_FALSE(RunPb([] { ReadProBoardExitInfo(); }).ended);

    ExitInfoRecord& e = door.exitInfo;
    // From here on, each changed field gets a value of its own, so one written to another's offset
    // is caught.
    e.flags()[1] = 0x10;
    e.security() = 321;
    e.downloads() = 0x12345;     // only the low 16 bits fit
    e.uploadKb() = 77;
    // Needs 17 bits; the low 16 leave 0x0002.
    e.downloadKb() = 0x10002;
    // The record keeps 32 bits here but the file 16: -9 comes out as 0xFFF7, which still reads as
    // -9 there.
    I32Ref{e.raw + 717} = -9;
    e.minutesUsedToday() = 44;
    e.timeLeft() = 12;
    std::memcpy(e.raw + 1295, "\x0A\x0B\x0C\x0D", 4);
    e.downloadLimit() = 999;
    e.wantsChat() = true;
    e.sysopNext() = true;
    // A change the door makes to such a field stays in the image; the file keeps the board's own
    // value.
    e.userName() = "Changed Name";   // not a written-back field
    e.uploads() = 55;                // nor this
    ASSERT_FALSE(RunPb([] { FinishProBoard(); }).ended) << Screen();

    std::string w = ReadFileBytes(node + "EXITINFO.BBS");
    ASSERT_EQ(w.size(), kProExitInfoBytes);
    // Reads a value stored low byte first. The casts are needed because char may be signed: a byte
    // such as 0xF7 would otherwise widen to a negative number and spoil the high bits.
    auto u16 = [&](size_t at) { return static_cast<uint8_t>(w[at]) | (static_cast<uint8_t>(w[at + 1]) << 8); };
    // The second of four flag bytes, which lie at 361 to 364.
    EXPECT_EQ(static_cast<uint8_t>(w[362]), 0x10);
    EXPECT_EQ(u16(373), 321);
    EXPECT_EQ(u16(379), 0x2345);
    EXPECT_EQ(u16(381), 77);
    EXPECT_EQ(u16(383), 0x0002);
    EXPECT_EQ(u16(385), 0xFFF7);
    EXPECT_EQ(u16(387), 44);
    EXPECT_EQ(u16(435), 12);
    EXPECT_EQ(w.substr(437, 4), "\x0A\x0B\x0C\x0D");
    EXPECT_EQ(u16(451), 999);
    EXPECT_EQ(w[475], 1);
    EXPECT_EQ(w[1183], 1);
    // Everything else is what was read.
    const std::set<size_t> backFields = {361, 362, 363, 364, 373, 374, 379, 380, 381, 382, 383, 384,
                                         385, 386, 387, 388, 435, 436, 437, 438, 439, 440, 451, 452,
                                         453, 454, 455, 456, 457, 458, 475, 476, 477, 1183};
    // The list also holds the offsets that change without the door's doing: the creation time at
    // 453 to 458 and the cleared 476 and 477.
    for (size_t i = 0; i < w.size(); ++i) {
        if (!backFields.count(i)) {
            ASSERT_EQ(w[i], original[i]) << "offset " << i;
        }
    }
}

TEST_F(ProBoardTest, NoExitInfoGivenMeansNoneWrittenBack) {
    ASSERT_FALSE(RunPb([] { ReadProBoardExitInfo(); }).ended);
    // A changed image alone must not cause a write. What counts is that no file was read, so no
    // layout is known to write it in.
    door.exitInfo.timeLeft() = 10;
    PbOutcome o = RunPb([] { FinishProBoard(); });
    EXPECT_FALSE(o.ended);
    EXPECT_FALSE(PathExists(node + "EXITINFO.BBS"));
}

TEST_F(ProBoardTest, ExitInfoThatCannotBeCreatedStopsTheDoorWithTheMessage) {
    ExitInfoRecord r = PatternedRecord(30);
    Put(node + "EXITINFO.BBS", Bytes(r.raw, sizeof r.raw));
    ASSERT_FALSE(RunPb([] { ReadProBoardExitInfo(); }).ended);
    // Redirected only after a good read, so the layout is known and finishing really tries to
    // write. The directory "gone" does not exist.
    door.exitInfoPath = (node + "gone/EXITINFO.BBS").c_str();
    // Static so that the lambda below can use it without a capture; with a capture it would not
    // convert to a plain function pointer.
    static std::string logged;
    // A static keeps its text when the test is repeated in the same process.
    logged.clear();
    door.boardLogWriter = [](const Str& text) { logged += text.str() + "\n"; };
    PbOutcome o = RunPb([] { FinishProBoard(); });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.exitCode, 0);
    std::string screen = Screen();
    // The screen names the full path, since the directory is what is wrong here and not the file
    // name.
    EXPECT_NE(screen.find("Error while opening: " + node + "gone/EXITINFO.BBS (Write)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Please check this out and run again."), std::string::npos);
    // The activity log says it too, with the reason.
    EXPECT_EQ(logged, "Exit information not written back: " + node + "gone/EXITINFO.BBS: path not found\n");
}

// --- CONFIG.PRO and MODEM.PRO --------------------------------------------

TEST_F(ProBoardTest, ConfigProFillsTheBoardConfiguration) {
    ConfigProValues c;
    c.sysopName = "The Sysop";
    c.textPath = "C:\\PB\\TXT\\";
    c.messageBasePath = "C:\\PB\\MSG\\";
    c.directWrite = true;
    c.multiLine = true;
    // The two images are overwritten only after this, and are filled from the files when the
    // configuration is read.
    MakeBoard(c);
    door.boardSystemDir = system.c_str();
    // Whatever was in the images before is gone.
    std::memset(door.boardConfig.raw, 0x77, sizeof door.boardConfig.raw);
    // A nonzero filler makes a field that reading skips show up as 0x77 bytes instead of passing
    // for an empty one.
    std::memset(door.modemConfig.raw, 0x77, sizeof door.modemConfig.raw);
    ASSERT_FALSE(RunPb([] { ReadProBoardConfig(); }).ended) << Screen();

    ConfigRaRecord& b = door.boardConfig;
    EXPECT_EQ(b.sysopName().get(), "The Sysop");
    EXPECT_EQ(b.textPath().get(), "C:\\PB\\TXT\\");
    EXPECT_EQ(b.messageBasePath().get(), "C:\\PB\\MSG\\");
    EXPECT_TRUE(b.directWrite());
    EXPECT_FALSE(b.snowCheck());
    EXPECT_TRUE(b.multiLine());
    EXPECT_TRUE(b.textFileCommands());
    EXPECT_EQ(b.logStyle(), 0);
    EXPECT_EQ(b.statusForeground(), 0);
    EXPECT_EQ(b.statusBackground(), 7);
    EXPECT_EQ(b.windowForeground(), 7);
    EXPECT_EQ(b.windowBackground(), 0);
    // The log goes to the node directory and not to the system directory.
    EXPECT_EQ(b.logFileName().get(), Str((node + "PROBOARD.LOG").c_str()));
    EXPECT_EQ(b.functionKeys()[0].length(), 0);
    EXPECT_EQ(b.externalChat().length(), 0);
    EXPECT_FALSE(b.swapForShell());
    EXPECT_EQ(b.semaphorePath().length(), 0);
    EXPECT_EQ(b.versionId(), 0);
    EXPECT_EQ(door.modemConfig.errorFreeText().get(), "ARQ");
    EXPECT_FALSE(door.modemConfig.sendBreak());
    // The first byte would still be 0x77 if the modem image had not been cleared before being
    // filled.
    EXPECT_EQ(door.modemConfig.raw[0], 0);
}

TEST_F(ProBoardTest, ConfigProStringsWithoutTerminatorAreCutToTheirFields) {
    std::string config = BuildConfigPro({});
    // Overwrites the name and path fields, terminators included, up to the last byte before the
    // paging times at 470.
    for (size_t i = 81; i < 470; ++i) config[i] = 'x';
    Put(system + "CONFIG.PRO", config);
    // MODEM.PRO has to exist as well, or the door would end before the strings could be checked.
    Put(system + "MODEM.PRO", BuildModemPro());
    door.boardSystemDir = system.c_str();
    ASSERT_FALSE(RunPb([] { ReadProBoardConfig(); }).ended);
    // Each string stops at the capacity of its target, 35 characters for the name and 60 for a
    // path, although the run of x goes on far beyond.
    EXPECT_EQ(door.boardConfig.sysopName().get(), Str(std::string(35, 'x')));
    EXPECT_EQ(door.boardConfig.textPath().get(), Str(std::string(60, 'x')));
    EXPECT_EQ(door.boardConfig.messageBasePath().get(), Str(std::string(60, 'x')));
}

TEST_F(ProBoardTest, ShortConfigProIsReadAsFarAsItGoes) {
    // 200 bytes still hold the sysop's name but end long before the paging times.
    std::string config = BuildConfigPro({}).substr(0, 200);
    Put(system + "CONFIG.PRO", config);
    // An empty MODEM.PRO is accepted too: the file must exist, but need not be complete.
    Put(system + "MODEM.PRO", "");
    door.boardSystemDir = system.c_str();
    ASSERT_FALSE(RunPb([] { ReadProBoardConfig(); }).ended) << Screen();
    EXPECT_EQ(door.boardConfig.sysopName().get(), "Sysop");
    EXPECT_FALSE(door.boardConfig.multiLine());
    // Bytes past the end of the file count as zero, so hour 0 and minute 0 give "00:00".
    EXPECT_EQ(door.boardConfig.pageStart()[3].get(), "00:00");
    EXPECT_EQ(door.boardConfig.pageEnd()[3].get(), "00:00");
}

TEST_F(ProBoardTest, OlderLayoutPagingTimesComeFromOffsets470And473) {
    ConfigProValues c;
    // An hour followed by a minute, at 470 for the start and 473 for the end. 8 and 5 must come
    // out padded as "08:05".
    c.oldPageStart[0] = 8;
    c.oldPageStart[1] = 5;
    c.oldPageEnd[0] = 22;
    c.oldPageEnd[1] = 30;
    // At the fixture's 10:40, empty bitmaps would give 09:30 to 09:31, so using them by mistake
    // cannot go unnoticed.
    for (auto& day : c.pagingBitmaps) std::memset(day, 0, 6);   // would give other times
    // A node without EXITINFO.BBS has no known layout and is treated like the older one.
    for (int layout : {kProLayoutUnknown, kProLayoutOld}) {
        SCOPED_TRACE(layout);
        MakeBoard(c);
        door.boardSystemDir = system.c_str();
        // Must be set before the configuration is read, since it decides where the paging times
        // come from.
        proBoard.exitInfoLayout = static_cast<uint8_t>(layout);
        ASSERT_FALSE(RunPb([] { ReadProBoardConfig(); }).ended);
        // The file has one pair of times, which is copied to each of the seven days.
        for (int day = 0; day < 7; ++day) {
            EXPECT_EQ(door.boardConfig.pageStart()[day].get(), "08:05") << day;
            EXPECT_EQ(door.boardConfig.pageEnd()[day].get(), "22:30") << day;
        }
    }
}

TEST_F(ProBoardTest, RaLayoutPagingTimesComeFromTheWeekdayBitmaps) {
    // At 10:40: Monday allows 10:00-11:29, Saturday 10:30-23:59, Sunday
    // nothing; the other days everything.
    ConfigProValues c;
    // Half-hours count from midnight: 20 starts at 10:00, and three of them end at 11:29. The
    // bitmaps begin with Monday, so index 0 is Monday and 6 is Sunday.
    SetPagingHalfHours(c.pagingBitmaps[0], 20, 3);
    // 21 plus 27 is 48, so the run reaches exactly to the end of the day.
    SetPagingHalfHours(c.pagingBitmaps[5], 21, 27);
    SetPagingHalfHours(c.pagingBitmaps[6], 0, 0);
    MakeBoard(c);
    door.boardSystemDir = system.c_str();
    proBoard.exitInfoLayout = kProLayoutRa;
    ASSERT_FALSE(RunPb([] { ReadProBoardConfig(); }).ended);
    // The configuration's days begin with Sunday, so bitmap 6 supplies entry 0 and bitmap 0 entry
    // 1. A window opens at the current half-hour, which at 10:40 is 10:30, even on Monday where
    // the run began at 10:00. Sunday allows nothing and gets the one-minute window at 09:30.
    const char* starts[7] = {"09:30", "10:30", "10:30", "10:30", "10:30", "10:30", "10:30"};
    const char* ends[7] = {"09:31", "11:29", "23:59", "23:59", "23:59", "23:59", "23:59"};
    for (int day = 0; day < 7; ++day) {
        EXPECT_EQ(door.boardConfig.pageStart()[day].get(), starts[day]) << "weekday " << day;
        EXPECT_EQ(door.boardConfig.pageEnd()[day].get(), ends[day]) << "weekday " << day;
    }
}

TEST_F(ProBoardTest, MissingConfigProStopsTheDoor) {
    for (bool directory : {false, true}) {
        SCOPED_TRACE(directory);
        ScreenClear();
        // One of these two calls removes whatever is there, a file or an empty directory. The
        // other fails, and its result does not matter.
        unlink((system + "CONFIG.PRO").c_str());
        rmdir((system + "CONFIG.PRO").c_str());
        if (directory) mkdir((system + "CONFIG.PRO").c_str(), 0755);
        // With MODEM.PRO in place, CONFIG.PRO is the only thing that can end the door.
        Put(system + "MODEM.PRO", BuildModemPro());
        door.boardSystemDir = system.c_str();
        PbOutcome o = RunPb([] { ReadProBoardConfig(); });
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(o.errorNumber, 0);
        EXPECT_NE(Screen().find("\xFE Error opening CONFIG.PRO! (READ)"), std::string::npos) << Screen();
    }
}

TEST_F(ProBoardTest, ModemProIsLookedForInTheNodeThenTheSystemDirectory) {
    Put(system + "CONFIG.PRO", BuildConfigPro({}));
    door.boardSystemDir = system.c_str();
    struct Case {
        // ok means that the configuration is read to the end; otherwise the door ends with the
        // message.
        bool inNode, inSystem, ok;
    };
    for (Case c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.inNode << c.inSystem);
        ScreenClear();
        // Both places are emptied for each case, since a file left from the case before would be
        // found.
        unlink((node + "MODEM.PRO").c_str());
        unlink((system + "MODEM.PRO").c_str());
        if (c.inNode) Put(node + "MODEM.PRO", BuildModemPro());
        if (c.inSystem) Put(system + "MODEM.PRO", BuildModemPro());
        PbOutcome o = RunPb([] { ReadProBoardConfig(); });
        EXPECT_EQ(o.ended, !c.ok);
        // -1 is what RunPb reports for code that returned normally, so it also proves that the
        // door was not ended.
        EXPECT_EQ(o.exitCode, c.ok ? -1 : 0);
        EXPECT_EQ(Screen().find("\xFE Error opening MODEM.PRO! (READ)") != std::string::npos, !c.ok) << Screen();
    }
}

// --- DORINFO?.DEF --------------------------------------------------------

TEST_F(ProBoardTest, ComPortFromTheFirstDorInfoFound) {
    struct Case {
        const char* name;
        std::string inNode, inSystem;   // file name or empty
        std::string portLine;
        int expected;
    };
    // The port is the digit after "COM" in the fourth line. A line too short to have one, or with
    // a letter in its place, gives 0, the same as a local caller.
    const Case cases[] = {
        {"node directory", "DORINFO3.DEF", "", "COM2", 2},
        {"system directory", "", "DORINFO1.DEF", "COM4", 4},
        {"node wins", "DORINFO2.DEF", "DORINFO1.DEF", "COM1", 1},
        {"local caller", "DORINFO1.DEF", "", "COM0", 0},
        {"short port line", "DORINFO1.DEF", "", "CO", 0},
        {"garbage port line", "DORINFO1.DEF", "", "COMX", 0},
        {"none", "", "", "COM2", 9},
    };
    door.boardSystemDir = system.c_str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the three names used by the cases from both directories, so a case sees only its
        // own files.
        for (const std::string& dir : {node, system})
            for (const char* n : {"DORINFO1.DEF", "DORINFO2.DEF", "DORINFO3.DEF"}) unlink((dir + n).c_str());
        std::string text = "BBS\r\nSysop\r\n\r\n" + c.portLine + "\r\n2400 BAUD,N,8,1\r\n";
        std::string other = "BBS\r\nSysop\r\n\r\nCOM7\r\n";
        if (!c.inNode.empty()) Put(node + c.inNode, text);
        // When the node has a file of its own, the one in the system directory says COM7. No case
        // expects 7, so reading the wrong one is caught.
        if (!c.inSystem.empty()) Put(system + c.inSystem, c.inNode.empty() ? text : other);
        // A port that no file here names: with no DORINFO file at all it must still be 9
        // afterwards.
        door.comPort = 9;
        ASSERT_FALSE(RunPb([] { ReadProBoardDorInfo(); }).ended);
        EXPECT_EQ(door.comPort, c.expected);
    }
}

TEST_F(ProBoardTest, DorInfoWrittenByTheBuilderGivesItsPort) {
    ProDorInfoValues v;
    v.comPort = 3;
    // The case table above uses hand-written text; this checks that the builder's full file puts
    // the port where the driver reads it.
    Put(node + "DORINFO1.DEF", BuildProDorInfo(v));
    ASSERT_FALSE(RunPb([] { ReadProBoardDorInfo(); }).ended);
    EXPECT_EQ(door.comPort, 3);
}

// --- The whole detection -------------------------------------------------

TEST_F(ProBoardTest, DetectionReadsTheExitInfoBeforeTheConfigurationThatDependsOnIt) {
    // A 2363-byte EXITINFO.BBS makes the weekday bitmaps count; the older
    // pair of times would give 08:05-22:30.
    ConfigProValues c;
    // Only the older pair is set. The bitmaps keep the builder's defaults, which allow the whole
    // day.
    c.oldPageStart[0] = 8;
    c.oldPageStart[1] = 5;
    c.oldPageEnd[0] = 22;
    c.oldPageEnd[1] = 30;
    MakeBoard(c);
    // A time of 0 also shows that the record went through the RA reading, which turns it into 1.
    ExitInfoRecord r = PatternedRecord(0);
    Put(node + "EXITINFO.BBS", Bytes(r.raw, sizeof r.raw));
    ProDorInfoValues d;
    d.comPort = 2;
    Put(node + "DORINFO1.DEF", BuildProDorInfo(d));
    // There is no ONLINE.PRO to overrule it, so the node number stays 6.
    setenv("TASK", "6", 1);

    ASSERT_FALSE(RunPb([] { ASSERT_TRUE(DetectProBoard()); }).ended) << Screen();
    EXPECT_EQ(door.comPort, 2);
    EXPECT_TRUE(door.exitInfoRead);
    EXPECT_EQ(door.exitInfo.timeLeft(), 1);
    EXPECT_EQ(door.exitInfo.userName().get(), "Test Caller");
    EXPECT_EQ(door.nodeNumber, 6);
    // At 10:40 with the whole day allowed, the window runs from the current half-hour to 23:59. If
    // the configuration were read first, the layout would still be unknown and this would be
    // 08:05.
    EXPECT_EQ(door.boardConfig.pageStart()[2].get(), "10:30");
    EXPECT_EQ(door.boardConfig.pageEnd()[2].get(), "23:59");
}

TEST_F(ProBoardTest, WriteBackWithoutATemporaryFileStillReplacesTheRecord) {
    ExitInfoRecord r = PatternedRecord(30);
    Put(node + "EXITINFO.BBS", Bytes(r.raw, sizeof r.raw));
    ASSERT_FALSE(RunPb([] { ReadProBoardExitInfo(); }).ended);
    // A directory takes the temporary file's name, so that file cannot be created, while
    // EXITINFO.BBS itself can still be written.
    mkdir((node + "EXITINFO.BBS.$$$").c_str(), 0755);   // no temporary file can be made
    door.exitInfo.timeLeft() = 3;
    ASSERT_FALSE(RunPb([] { FinishProBoard(); }).ended) << Screen();
    // The caller's record must reach the board even so, which leaves writing the file directly.
    EXPECT_EQ(ReadFileBytes(node + "EXITINFO.BBS"), Bytes(door.exitInfo.raw, kExitInfoSize));
}
