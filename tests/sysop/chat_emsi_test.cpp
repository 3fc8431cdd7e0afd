// The EMSI chat: the handshake's three attempts about ten seconds apart on
// the tick clock (midnight included), the caller's ACK and NAK, and the EMSI
// split screen, where the caller's terminal program shows its own text and
// the sysop's screen shows both.
#include "tests/sysop/chat_fixture.h"

namespace {

const std::string kStart = "**EMSI_CHTF5D4\r";
const std::string kEnd = "**EMSI_TCH3C60\r";
const std::string kAck = "**EMSI_ACKA490\r";
const std::string kNak = "**EMSI_NAKEEC3\r";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Plays the caller's terminal program: each chat start or end it is sent
// gets the next answer ("" for none), and the time it came is kept.
class EmsiChatTest : public ChatTest {
protected:
    std::vector<std::string> answers;
    std::vector<int64_t> sentAt;   // virtual time of each sequence seen
    // Set once the first answer is out: the turns of the script begin.
    bool startTurnsAfterAnswer = false;

    void SetUp() override {
        ChatTest::SetUp();
        door.exitInfo.emsiSession() = true;
        door.exitInfo.emsiCapabilities() = "ZAP,CHT";
        onWait = [this] { Answer(); };
    }
    void Answer() {
        size_t seen = Count(received, kStart) + Count(received, kEnd);
        while (sentAt.size() < seen) {
            size_t i = sentAt.size();
            sentAt.push_back(NowMicros());
            if (i < answers.size() && !answers[i].empty()) {
                WriteAll(peerFd, answers[i]);
                if (startTurnsAfterAnswer) feeding = true;
            }
        }
    }
};

TEST_F(EmsiChatTest, TheHandshake) {
    struct HandshakeCase {
        const char* what;
        std::vector<std::string> answers;
        bool accepted;
        size_t sent;            // chat starts sent
        double seconds;         // virtual time the handshake took, about
        int64_t start;          // the clock at the start
    };
    const int64_t noon = LocalMicros(2025, 12, 24, 12, 0);
    const HandshakeCase cases[] = {
        {"ACK at once", {kAck}, true, 1, 0, noon},
        {"NAK, then ACK", {kNak, kAck}, true, 2, 0, noon},
        {"an answer in lower case", {"**emsi_acka490\r"}, true, 1, 0, noon},
        {"other text around the answer", {"hello\r*" + kAck + "more"}, true, 1, 0, noon},
        {"line noise of stars before the answer", {std::string(40, '*') + kAck}, true, 1, 0, noon},
        {"NAK three times", {kNak, kNak, kNak}, false, 3, 0, noon},
        {"no answer: three tries ten seconds apart", {}, false, 3, 30.2, noon},
        {"no answer across midnight: the first try ends there", {}, false, 3, 25.1,
         LocalMicros(2025, 12, 24, 23, 59, 55)},
        {"an answer in the third try", {"", "", kAck}, true, 3, 20.1, noon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseVirtualClock(c.start);
        answers = c.answers;
        sentAt.clear();
        received.clear();
        bool accepted = !c.accepted;
        int64_t before = NowMicros();
        EXPECT_EQ(Play({}, [&] { accepted = EmsiChatHandshake(true); }), -1);
        double took = static_cast<double>(NowMicros() - before) / 1e6;
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(Count(received, kStart), c.sent);
        EXPECT_EQ(received.rfind(":\b \b", 0), 0u);
        EXPECT_NEAR(took, c.seconds, 0.3);
        if (c.seconds > 20 && c.start == noon) {
            ASSERT_EQ(sentAt.size(), c.sent);
            for (size_t i = 1; i < sentAt.size(); ++i)
                EXPECT_NEAR(static_cast<double>(sentAt[i] - sentAt[i - 1]) / 1e6, 10.05, 0.1);
        }
    }
}

TEST_F(EmsiChatTest, TheChatEndIsSentTheSameWay) {
    answers = {kNak, kAck};
    bool accepted = false;
    EXPECT_EQ(Play({}, [&] { accepted = EmsiChatHandshake(false); }), -1);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(Count(received, kEnd), 2u);
    EXPECT_EQ(Count(received, kStart), 0u);
}

TEST_F(EmsiChatTest, TheSplitScreenOfTheCallersProgram) {
    answers = {kAck, kAck};
    feeding = false;
    startTurnsAfterAnswer = true;
    uint8_t result = 255;
    EXPECT_EQ(Play({Sysop("hello, abc\b"), Caller("howdy"), Sysop("\rsecond"),
                    Caller(std::string("\r").append(75, 'c').append(" wxyz\b")), Look([&] {
                        EXPECT_EQ(Row(1), "Sam Sysop");
                        EXPECT_EQ(AttrAt(1, 1), 0x70);
                        EXPECT_EQ(AttrAt(80, 1), 0x70);
                        EXPECT_EQ(Row(12), "Jane Caller");
                        EXPECT_EQ(AttrAt(80, 12), 0x70);
                        EXPECT_EQ(Row(2), "hello, ab");
                        EXPECT_EQ(AttrAt(1, 2), 3);
                        EXPECT_EQ(Row(3), "second");
                        EXPECT_EQ(Row(13), "howdy");
                        EXPECT_EQ(AttrAt(1, 13), 3);
                        // The caller's long line wraps on the sysop's screen.
                        EXPECT_EQ(Row(14), std::string(75, 'c'));
                        EXPECT_EQ(Row(15), "wxy");
                    }),
                    Sysop("\x1b")},
                   [&] { result = EmsiSplitChat(); }),
              -1);
    EXPECT_EQ(result, 0);
    size_t start = received.find(kStart);
    ASSERT_NE(start, std::string::npos);
    std::string chat = received.substr(start + kStart.size());
    // The sysop's keys reach the caller as typed; nothing of the caller's
    // own text or of the name bars comes back to it.
    EXPECT_NE(chat.find("hello, abc\b"), std::string::npos);
    EXPECT_NE(chat.find("\r\nsecond"), std::string::npos);
    EXPECT_EQ(chat.find("howdy"), std::string::npos);
    EXPECT_EQ(chat.find("Sam Sysop"), std::string::npos);
    EXPECT_EQ(chat.find("ccccc"), std::string::npos);
    // The end of the chat is announced, and both screens are cleared.
    EXPECT_EQ(Count(chat, kEnd), 1u);
    EXPECT_EQ(Row(2), "");
    EXPECT_EQ(Row(13), "");
}

TEST_F(EmsiChatTest, ARefusedChatGivesTwo) {
    answers = {kNak, kNak, kNak};
    uint8_t result = 255;
    EXPECT_EQ(Play({}, [&] { result = EmsiSplitChat(); }), -1);
    EXPECT_EQ(result, 2);
}

}  // namespace
