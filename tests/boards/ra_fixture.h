// In-process fixture for the board-file tests: a fresh session record, an
// empty temporary node directory that is also the current directory, no
// board variables in the environment, and a cleared local screen (messages
// written before the session opens land there).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "session/session.h"
#include "tests/support/process.h"
#include "tests/support/screen_text.h"
#include "tools/lib/boardfiles.h"

// What running a piece of the door came to.
struct Outcome {
    bool ended = false;      // the program was ended (EndProgram / RunError)
    int exitCode = 0;
    int errorNumber = 0;     // > 0: a run-time error
};

template <typename F>
Outcome RunDoorCode(F f) {
    Outcome o;
    try {
        f();
    } catch (const ProgramEnd& e) {
        o.ended = true;
        o.exitCode = e.exitCode;
        o.errorNumber = e.errorNumber;
    }
    return o;
}

class BoardFilesTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string savedCwd;

    void SetUp() override {
        char buf[4096];
        savedCwd = getcwd(buf, sizeof buf) ? buf : "/";
        ASSERT_EQ(0, chdir(tmp.path.c_str()));
        for (const char* v : {"RA", "PROBOARD", "TASK"}) unsetenv(v);
        ResetToolkit();
        door.returnDir = tmp.path.c_str();
        door.startDir = (tmp.path + "/").c_str();
        ScreenClear();
    }

    void TearDown() override {
        if (chdir(savedCwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << savedCwd;
        for (const char* v : {"RA", "PROBOARD", "TASK"}) unsetenv(v);
        ResetToolkit();
    }

    // A subdirectory of the node directory (made), with a trailing "/".
    std::string Dir(const std::string& name) {
        std::string p = tmp.File(name);
        mkdir(p.c_str(), 0755);
        return p + "/";
    }
    void Put(const std::string& path, const std::string& bytes) { ASSERT_TRUE(WriteBoardFile(path, bytes)) << path; }
    // The local screen's text, without the empty rows after the last line.
    std::string Screen() {
        std::string s = ScreenText();
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
};

// The same with the board's system directory, "sys" below the node
// directory, where the door looks for the files the nodes share.
class BoardSystemDirTest : public BoardFilesTest {
protected:
    std::string sys;  // with a trailing "/"
    void SetUp() override {
        BoardFilesTest::SetUp();
        sys = Dir("sys");
        door.boardSystemDir = sys.c_str();
    }
};
