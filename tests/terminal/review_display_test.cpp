// A top-level display ended by the more-prompt's stop answer leaves no stop
// keys behind: later output is neither stopped by a stop key nor loses the
// keys typed meanwhile. A nested display's answer leaves the outer ones.
#include <unistd.h>

#include <string>

#include "supervision/language.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "tests/terminal/codes_fixture.h"

namespace {

// The output transfer with the caller's answer typed once the more-prompt
// is out (typed earlier, the stop-key watch would take it as type-ahead).
std::string answer;
int AnswerThePrompt(TextDevice& device) {
    const bool prompt = std::string(reinterpret_cast<const char*>(device.buffer), device.count).find("Continue?") !=
                        std::string::npos;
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
        standardOutput.transfer = AnswerThePrompt;
        standardOutput.flush = AnswerThePrompt;
    }
    void TearDown() override {
        standardOutput.transfer = DoorDeviceTransfer;
        standardOutput.flush = DoorDeviceTransfer;
        answer.clear();
        languageRecord = LanguageRecord{};
        displayActive = false;
        door.stopKeys.Clear();
        Codes::TearDown();
    }
};

TEST_F(ReviewDisplay, StopAnswerAtTheMorePromptClearsTheStopKeys) {
    answer = "n";
    ASSERT_EQ(ShowTextFile(Str("MANY"), Str("sS"), 1), 2);
    EXPECT_TRUE(door.stopKeys.empty());
    EXPECT_FALSE(displayActive);
    Received();

    // Keys typed while later output runs stay for the program to read, and
    // a stop key among them no longer silences the output.
    TypeLocally("xs");
    Write("after the display");
    EXPECT_EQ(Received(), "after the display");
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_EQ(GetKey(), 's');
}

TEST_F(ReviewDisplay, ANestedStopAnswerKeepsTheOuterStopKeys) {
    door.stopKeys = Str("sS");
    displayActive = true;  // as inside an outer display
    answer = "n";
    EXPECT_EQ(ShowTextFile(Str("MANY"), Str(), 1), 2);
    EXPECT_EQ(door.stopKeys, Str("sS"));
    EXPECT_TRUE(displayActive);
}

}  // namespace
