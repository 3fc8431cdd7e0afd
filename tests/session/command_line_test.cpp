// The board's command line: which words are the drop file or its
// directory and which the node, and the words that stop the door.
#include <sys/stat.h>

#include <vector>

#include "session/command_line.h"
#include "tests/boards/ra_fixture.h"

namespace {

// Read passes words through the same global arguments the program entry sets and runs
// ReadBoardArguments under RunDoorCode. The Outcome tells whether the door ended; accepted values
// are then found in door, and a refusal as text on the screen.
class BoardArguments : public BoardFilesTest {
protected:
    void TearDown() override {
        // The arguments are global, so they are emptied to keep one test's words from reaching the
        // next.
        SetBoardArguments(0, nullptr);
        BoardFilesTest::TearDown();
    }
    // Runs ReadBoardArguments on the words as the program entry hands them.
    Outcome Read(std::vector<std::string> words) {
        // Slot 0 is the program name, so the board's words begin at index 1. The pointers lead
        // into this call's own copy of words, which must outlive the run; hence the loop takes
        // each string by reference.
        std::vector<char*> argv = {const_cast<char*>("muralis")};
        for (std::string& w : words) argv.push_back(w.data());
        SetBoardArguments(static_cast<int>(argv.size()), argv.data());
        // Leaves only this run's message for Screen() to return.
        ScreenClear();
        return RunDoorCode(ReadBoardArguments);
    }
};

TEST_F(BoardArguments, PathAndNode) {
    mkdir(tmp.File("7").c_str(), 0755);   // a node directory named like a number
    struct Case {
        std::vector<std::string> words;
        const char* path;
        uint8_t node;
    };
    // A lone number is a path if something of that name exists, otherwise a node: "7" finds the
    // directory made above, "3" finds nothing. An empty first word still holds its place, so the 4
    // after it is the node.
    const Case cases[] = {
        {{}, "", 0},
        {{"/bbs/node3/DOOR32.SYS"}, "/bbs/node3/DOOR32.SYS", 0},
        {{"/bbs/node3"}, "/bbs/node3", 0},
        {{"3"}, "", 3},
        {{"7"}, "7", 0},
        {{"/bbs/node3", "3"}, "/bbs/node3", 3},
        {{"/bbs/node3/DORINFO1.DEF", "255"}, "/bbs/node3/DORINFO1.DEF", 255},
        {{"", "4"}, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? std::string("(none)") : c.words[0]);
        Outcome o = Read(c.words);
        EXPECT_FALSE(o.ended) << Screen();
        EXPECT_EQ(door.boardArgument.str(), c.path);
        EXPECT_EQ(door.boardNodeArgument, c.node);
    }
}

TEST_F(BoardArguments, WordsTheDoorDoesNotUnderstandStopIt) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
    };
    const Case cases[] = {
        {{"-x"}, "\xFE Unknown option -x (--help shows the usage)"},
        {{"/bbs/node3", "--node=3"}, "\xFE Unknown option --node=3 (--help shows the usage)"},
        {{"/bbs", "3", "extra"},
         "\xFE Too many arguments: at most a drop file and a node are given (--help shows the usage)"},
        {{"/bbs", "0"}, "\xFE The node must be a number from 1 to 255, not \"0\" (--help shows the usage)"},
        {{"/bbs", "256"}, "\xFE The node must be a number from 1 to 255, not \"256\" (--help shows the usage)"},
        {{"/bbs", "two"}, "\xFE The node must be a number from 1 to 255, not \"two\" (--help shows the usage)"},
        {{std::string(300, 'p')}, "\xFE The drop file's path is longer than 255 characters (--help shows the usage)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        Outcome o = Read(c.words);
        EXPECT_TRUE(o.ended);
        // A refused command line still ends with code 0, so only o.ended tells it from an accepted
        // one.
        EXPECT_EQ(o.exitCode, 0);
        std::string screen = Screen();
        // The screen is 80 columns wide, so a longer message comes back with line breaks in it;
        // they are removed to compare it as one string.
        for (size_t at; (at = screen.find('\n')) != std::string::npos;) screen.erase(at, 1);  // long lines wrap
        EXPECT_EQ(screen, c.message);
    }
}

}  // namespace
