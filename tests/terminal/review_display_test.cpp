// A top-level display ended by the more-prompt's stop answer leaves no stop
// keys behind: later output is neither stopped by a stop key nor loses the
// keys typed meanwhile. A nested display's answer leaves the outer ones. A
// stop key pressed just before a prompt ends the display without the prompt.
#include <unistd.h>

#include <string>

#include "supervision/language.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "tests/terminal/codes_fixture.h"

namespace {

// The output transfer with the caller's answer typed once the more-prompt
// is out (typed earlier, the stop-key watch would take it as type-ahead).
// A stop key can also be pressed while the piece holding `stopAt` is sent.
// `answer` is set with assign(1, c): GCC 12 at -O3 warns of a false overlap
// when a literal is assigned to it, or added to a string, in these tests.
std::string answer, stopAt;
int AnswerThePrompt(TextDevice& device) {
    const std::string piece(reinterpret_cast<const char*>(device.buffer), device.count);
    const bool prompt = piece.find("Continue?") != std::string::npos;
    if (!stopAt.empty() && piece.find(stopAt) != std::string::npos) {
        ConsoleInjectKeys(reinterpret_cast<const uint8_t*>("s"), 1);
        stopAt.clear();
    }
    DoorDeviceTransfer(device);
    if (prompt && !answer.empty()) {
        ConsoleInjectKeys(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<int>(answer.size()));
        answer.clear();
    }
    return 0;
}

class ReviewDisplay : public Codes {
protected:
    CodesTempDir dir;
    void SetUp() override {
        Codes::SetUp();
        door.programDir = dir.Dir();
        door.exitInfo.screenLength() = 24;
        Fresh(Terminal::kPlain);
        std::string lines;
        for (int i = 0; i < 40; ++i) lines += "line\r\n";
        dir.Write("MANY.ASC", lines);
        devices.standardOutput.transfer = AnswerThePrompt;
        devices.standardOutput.flush = AnswerThePrompt;
    }
    void TearDown() override {
        answer.clear();
        stopAt.clear();
        Codes::TearDown();
    }

};

TEST_F(ReviewDisplay, StopAnswerAtTheMorePromptClearsTheStopKeys) {
    answer.assign(1, 'n');
    ASSERT_EQ(ShowTextFile(Str("MANY"), Str("sS"), 1), 2);
    EXPECT_TRUE(door.stopKeys.empty());
    EXPECT_FALSE(display.displayActive);
    Received();

    // Keys typed while later output runs stay for the program to read, and
    // a stop key among them no longer silences the output.
    TypeLocally("xs");
    Write("after the display");
    EXPECT_EQ(Received(), "after the display");
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_EQ(GetKey(), 's');
}

TEST_F(ReviewDisplay, AStopKeyInTheBlockBeforeThePromptEndsTheDisplay) {
    // Lines 1 to 23 come in one block; "s" is pressed while it is sent, so
    // the rest of it and the prompt are dropped. The display ends with the
    // stop key instead of waiting, unseen, for an answer to the prompt.
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += std::string("L").append(std::to_string(100 + i).substr(1)) + "\r\n";
    dir.Write("SHORT.ASC", lines);
    stopAt = "L20";
    answer.assign(1, 'n');  // what the prompt would otherwise take
    EXPECT_EQ(ShowTextFile(Str("SHORT"), Str("sS"), 1), 's');
    EXPECT_EQ(Received().find("Continue?"), std::string::npos);
    EXPECT_TRUE(door.stopKeys.empty());
}

TEST_F(ReviewDisplay, ANestedStopAnswerKeepsTheOuterStopKeys) {
    door.stopKeys = Str("sS");
    display.displayActive = true;  // as inside an outer display
    answer.assign(1, 'n');
    EXPECT_EQ(ShowTextFile(Str("MANY"), Str(), 1), 2);
    EXPECT_EQ(door.stopKeys, Str("sS"));
    EXPECT_TRUE(display.displayActive);
}

}  // namespace
