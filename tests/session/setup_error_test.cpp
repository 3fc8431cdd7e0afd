// Set-up errors are recorded where the sysop looks: the board's activity
// log once a board is known, else a file beside the program; and standard
// error unless that may be the caller's line.
#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "session/setup_error.h"
#include "tests/session/error_records.h"
#include "tests/boards/ra_fixture.h"
#include "tests/support/socket_peer.h"

namespace {

class SetupErrors : public BoardFilesTest {
protected:
    std::string doorDir;
    int savedStderr = -1;
    int pipeFds[2] = {-1, -1};

    void SetUp() override {
        BoardFilesTest::SetUp();
        doorDir = Dir("door");
        door.programDir = doorDir.c_str();
    }
    void TearDown() override {
        RestoreStderr();
        BoardFilesTest::TearDown();
    }
    // Standard error becomes a pipe the test reads.
    void CaptureStderr() {
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
        savedStderr = dup(2);
        dup2(pipeFds[1], 2);
    }
    std::string Captured() {
        std::string out;
        char buf[512];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }
    void RestoreStderr() {
        if (savedStderr < 0) return;
        dup2(savedStderr, 2);
        close(savedStderr);
        close(pipeFds[0]);
        close(pipeFds[1]);
        savedStderr = -1;
    }
    // The .ERR file beside the program (named after the test program).
    std::string ErrorFile() { return ErrorRecordsIn(doorDir); }
};

TEST_F(SetupErrors, BeforeABoardIsKnownTheyGoBesideTheProgram) {
    ReportSetupError(" \xFE No BBS system detected, halting !");
    ReportSetupError("\xFE Error opening CONFIG.PRO! (READ)\a\a\a");
    std::string start = door.startDir.str();
    std::regex line("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ([^\r]*) \\(in ([^)]*)\\)\r\n");
    std::string file = ErrorFile();
    std::vector<std::string> texts;
    for (std::sregex_iterator i(file.begin(), file.end(), line), end; i != end; ++i) {
        texts.push_back((*i)[1]);
        EXPECT_EQ((*i)[2], start);
    }
    std::vector<std::string> expected = {"No BBS system detected, halting !", "Error opening CONFIG.PRO! (READ)"};
    EXPECT_EQ(texts, expected) << file;
}

TEST_F(SetupErrors, OnceABoardIsKnownTheyGoToItsActivityLog) {
    door.boardKind = kBoardRemoteAccess;
    door.boardConfig.logFileName() = (tmp.path + "/RA.LOG").c_str();
    ReportSetupError("Unable to initialize fossil driver!! (COM1, TOLK_COM1=fd:99)");
    std::string log = ReadFileBytes(tmp.File("RA.LOG"));
    EXPECT_NE(log.find(" RA01 Unable to initialize fossil driver!! (COM1, TOLK_COM1=fd:99)\r\n"), std::string::npos)
        << log;
    EXPECT_EQ(ErrorFile(), "");
}

TEST_F(SetupErrors, StandardErrorGetsThemUnlessItIsTheCallersLine) {
    CaptureStderr();
    ReportSetupError("evtl. Verzeichnis \x81" "berpr\x81" "fen!");
    std::string out = Captured();
    EXPECT_NE(out.find(": evtl. Verzeichnis \xC3\xBC" "berpr\xC3\xBC" "fen!\n"), std::string::npos) << out;

    // The same pipe named as the caller's line on COM1.
    door.comPort = 1;
    ScopedEnv com("TOLK_COM1", ("telnet:fd:" + std::to_string(pipeFds[1])).c_str());
    EXPECT_TRUE(StandardErrorMayBeCallerLine());
    ReportSetupError("No BBS system detected, halting !");
    EXPECT_EQ(Captured(), "");
    // Another line on COM1: standard error is free again.
    SocketPair other;
    setenv("TOLK_COM1", ("fd:" + std::to_string(other.door)).c_str(), 1);
    EXPECT_FALSE(StandardErrorMayBeCallerLine());
    // A drop file's COM port beyond the driver's lines, its variable naming
    // the same pipe: still the caller's line as the board sees it.
    door.comPort = 70;
    ScopedEnv beyond("TOLK_COM70", ("fd:" + std::to_string(pipeFds[1])).c_str());
    EXPECT_TRUE(StandardErrorMayBeCallerLine());
}

}  // namespace

namespace {

std::vector<std::string> systemLogged;
void RecordSystemLog(const std::string& text) { systemLogged.push_back(text); }

// Where the activity log or standard error take the line, the system log
// is left alone; where neither does (a log that cannot be written, standard
// error that is /dev/null), it gets the line.
TEST_F(SetupErrors, TheSystemLogGetsWhatNoOtherPlaceTook) {
    struct Case {
        const char* what;
        bool logWritable;
        bool stderrNull;
        bool systemLog;
    };
    const Case cases[] = {
        {"log written", true, true, false},
        {"only standard error", false, false, false},
        {"neither", false, true, true},
    };
    SetSystemLogWriter(RecordSystemLog);
    door.boardKind = kBoardRemoteAccess;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        systemLogged.clear();
        std::string log = c.logWritable ? tmp.File("RA.LOG") : tmp.File("no-such-dir/RA.LOG");
        door.boardConfig.logFileName() = log.c_str();
        CaptureStderr();
        if (c.stderrNull) {
            int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
            dup2(null, 2);
            close(null);
        }
        ReportSetupError("Comments cannot be saved: a test");
        RestoreStderr();
        EXPECT_EQ(systemLogged, c.systemLog ? std::vector<std::string>{"Comments cannot be saved: a test"}
                                            : std::vector<std::string>{});
    }
    SetSystemLogWriter(nullptr);
}

// A program directory without the door's settings file is no door
// directory: no .ERR file is made there; the system log and standard error
// get the line and how to start the door instead.
TEST_F(SetupErrors, NothingIsWrittenIntoAProgramDirectoryThatIsNoDoorDirectory) {
    SetSystemLogWriter(RecordSystemLog);
    SetDoorDirectoryFile("muralis.cfg");
    systemLogged.clear();
    CaptureStderr();
    ReportSetupError("\xFE Error opening muralis.cfg!");
    std::string out = Captured();
    RestoreStderr();
    SetDoorDirectoryFile(nullptr);
    SetSystemLogWriter(nullptr);
    EXPECT_EQ(ErrorFile(), "");
    ASSERT_EQ(systemLogged.size(), 1u);
    EXPECT_EQ(systemLogged[0].rfind("Error opening muralis.cfg! (" + doorDir + " is no door directory, it has no "
                                    "muralis.cfg: start the door by its path in a door directory",
                                    0),
              0u)
        << systemLogged[0];
    EXPECT_NE(out.find(systemLogged[0]), std::string::npos) << out;
}

}  // namespace
