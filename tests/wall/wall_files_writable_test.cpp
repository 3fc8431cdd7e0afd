// The start-up check of the files a save writes, as the board's ordinary
// user meets it (root may write anything, so a test run as root checks as
// "nobody"): each of the wall, its lock and the log that a save could not
// write is named once in the activity log, and none that it can.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "session/session.h"
#include "tests/support/occurrences.h"
#include "tests/wall/wall_fixture.h"
#include "wall/wall_store.h"

namespace {

class WallFilesWritable : public WallTest {
protected:
    TempDir logDir;
    uid_t uid = getuid();
    gid_t gid = getgid();

    void SetUp() override {
        WallTest::SetUp();
        if (geteuid() == 0) {
            struct passwd* nobody = getpwnam("nobody");
            if (nobody == nullptr) GTEST_SKIP() << "no user nobody to check without root's rights";
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
        door.boardKind = kBoardRemoteAccess;
        door.boardConfig.logFileName() = logDir.File("RA.LOG").c_str();
        chmod(logDir.path.c_str(), 0777);
    }
    void TearDown() override {
        chmod(dir.path.c_str(), 0755);
        WallTest::TearDown();
    }

    // The check in a child process with the rights of `uid`; its standard
    // error is /dev/null, so only the activity log can take the lines.
    void CheckAsTheDoorsUser() {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 2) < 0) _exit(3);
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                                   setresuid(uid, uid, uid) != 0))
                _exit(2);
            CheckWallFilesWritable();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
};

TEST_F(WallFilesWritable, EachFileASaveCouldNotWriteIsNamedAtStart) {
    struct Case {
        const char* what;
        mode_t dirMode;
        mode_t wallMode;
        int lockMode;  // -1: no lock file yet
        int logMode;   // -1: no log yet
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"all writable", 0755, 0644, -1, -1, {}},
        {"the wall read-only, replaced through its directory", 0755, 0444, 0644, 0644, {}},
        {"the lock and the log read-only", 0755, 0644, 0444, 0444, {"muralis.lck", "MURALIS.LOG"}},
        {"the directory read-only, the wall written in place", 0555, 0644, -1, -1, {"muralis.lck", "MURALIS.LOG"}},
        {"the directory and every file read-only", 0555, 0444, 0444, 0444,
         {"muralis.txt", "muralis.lck", "MURALIS.LOG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chmod(dir.path.c_str(), 0755);
        unlink(logDir.File("RA.LOG").c_str());
        const std::pair<const char*, int> files[] = {
            {"muralis.txt", static_cast<int>(c.wallMode)}, {"muralis.lck", c.lockMode}, {"MURALIS.LOG", c.logMode}};
        for (const auto& [name, mode] : files) {
            unlink(dir.File(name).c_str());
            if (mode < 0) continue;
            WriteFileBytes(dir.File(name), "");
            ASSERT_EQ(chown(dir.File(name).c_str(), uid, gid), 0);
            chmod(dir.File(name).c_str(), static_cast<mode_t>(mode));
        }
        ASSERT_EQ(chown(dir.path.c_str(), uid, gid), 0);
        chmod(dir.path.c_str(), c.dirMode);

        CheckAsTheDoorsUser();
        if (HasFatalFailure()) return;
        std::string log = ReadFileBytes(logDir.File("RA.LOG"));
        EXPECT_EQ(Occurrences(log, "Comments cannot be saved: "), c.named.size()) << log;
        for (const std::string& name : c.named) {
            std::string start = "Comments cannot be saved: " + dir.File(name) + " cannot be written by user ";
            size_t at = log.find(start);
            ASSERT_NE(at, std::string::npos) << start << "\n" << log;
            std::string line = log.substr(at, log.find("\r\n", at) - at);
            EXPECT_EQ(line.substr(line.size() - 19), "(Permission denied)") << line;
        }
    }
}

}  // namespace
