// The line chat: both sides on one stream in their own colours on both
// screens, the word wrap at 79 characters, the keys it ignores, when ^S
// switches, and the capture log with its prompts, notes and header.
#include "tests/sysop/chat_fixture.h"

#include <sys/stat.h>

#include "supervision/language.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/process.h"
#include "tools/lib/language_files.h"

namespace {

// Each test queues turns for the sysop and the caller, runs LineChat through Play, and then checks
// up to four results: the returned code, the sysop's screen, the emulated caller's screen and the
// raw bytes in `received`. Rows are found by searching for known text and counting from there,
// because the sysop's screen carries notes that the caller does not get. LineChat returns 0 when
// the sysop's ESC ends the chat and 1 when ^S asks for the split screen. The capture tests build
// on the same helpers and also read the log back from a temporary directory, once the chat has
// returned.
class LineChatTest : public ChatTest {
protected:
    int CallerRowWith(const std::string& text) const {
        for (int row = 1; row <= 25; ++row)
            if (callerScreen.Row(row).find(text) != std::string::npos) return row;
        return 0;
    }
    static int LocalRowWith(const std::string& text) {
        for (int row = 1; row <= 25; ++row)
            if (Row(row).find(text) != std::string::npos) return row;
        return 0;
    }
    // Play gives -1 when the chat function returns by itself. The starting 255 is neither of the
    // results the tests expect, so a chat that is cut short also fails the caller's comparison.
    uint8_t RunLineChat(std::vector<Turn> turns) {
        uint8_t result = 255;
        EXPECT_EQ(Play(std::move(turns), [&] { result = LineChat(); }), -1) << "the chat did not end";
        return result;
    }
};

TEST_F(LineChatTest, BothSidesInTheirColoursOnBothScreens) {
    for (Terminal t : {Terminal::kAnsi, Terminal::kAvatar}) {
        SCOPED_TRACE(t == Terminal::kAnsi ? "ANSI" : "AVATAR");
        Use(t);
        ScreenClear();
        EXPECT_EQ(RunLineChat({Sysop("Hello Jane\r"), Caller("Hi Sam\r"), Sysop("How are you?\r"), Sysop("\x1b")}), 0);

        // The sysop's screen: the begin text, a note of its own, the lines.
        int begin = LocalRowWith("Sysop breaking in for a chat:");
        // The lookup gives 0 when the text is missing, so this stops the test before the row
        // offsets below are counted from nowhere.
        ASSERT_GT(begin, 2);
        EXPECT_EQ(Row(begin + 1), "\xFE Press ^A for capture, or ^S for splitscreen chat.");
        EXPECT_EQ(Row(begin + 2), "Hello Jane");
        EXPECT_EQ(AttrAt(1, begin + 2), 12);
        EXPECT_EQ(Row(begin + 3), "Hi Sam");
        EXPECT_EQ(AttrAt(1, begin + 3), 3);
        EXPECT_EQ(Row(begin + 4), "How are you?");
        EXPECT_EQ(AttrAt(1, begin + 4), 12);
        // The last Enter has already moved to begin + 5, and the closing text comes one row
        // further down.
        EXPECT_EQ(Row(begin + 6), "Sysop chat mode ended");

        // The emulated caller screen is compared for ANSI only; the AVATAR pass rests on the
        // sysop's screen.
        if (t != Terminal::kAnsi) continue;
        // The caller's terminal: the same, without the sysop's note.
        int cbegin = CallerRowWith("Sysop breaking in for a chat:");
        ASSERT_GT(cbegin, 2);
        EXPECT_EQ(callerScreen.Row(cbegin + 1), "Hello Jane");
        EXPECT_EQ(callerScreen.AttrAt(1, cbegin + 1), 12);
        EXPECT_EQ(callerScreen.Row(cbegin + 2), "Hi Sam");
        EXPECT_EQ(callerScreen.AttrAt(1, cbegin + 2), 3);
        EXPECT_EQ(callerScreen.Row(cbegin + 3), "How are you?");
        EXPECT_EQ(callerScreen.AttrAt(1, cbegin + 3), 12);
        EXPECT_EQ(callerScreen.Row(cbegin + 5), "Sysop chat mode ended");
        EXPECT_EQ(received.find("Press ^A"), std::string::npos);
    }
}

TEST_F(LineChatTest, TheSeventyNinthCharacterWrapsTheLine) {
    struct WrapCase {
        const char* what;
        std::string typed;
        std::vector<std::string> rows;   // from the first chat row on
    };
    // Each text reaches column 79 in a different way. In the first, 70 letters, a blank and
    // "bcdefghi" make 79, so the word moves down and "jk" joins it there. With the hyphen, 60 + 1
    // + 18 is 79: the hyphen stays and the 18 letters move. The blank in column 79 is missing from
    // the expected row because Row() leaves out trailing blanks.
    const WrapCase cases[] = {
        {"the word being typed moves down", std::string(70, 'a') + " bcdefghi" + "jk",
         {std::string(70, 'a'), "bcdefghijk"}},
        {"a hyphen breaks too", std::string(60, 'a') + "-" + std::string(18, 'b') + "c",
         {std::string(60, 'a') + "-", std::string(18, 'b') + "c"}},
        {"no blank and no hyphen: the line simply ends", std::string(79, 'x') + "yz",
         {std::string(79, 'x'), "yz"}},
        {"a blank as the 79th: nothing moves", std::string(78, 'a') + " " + "c", {std::string(78, 'a'), "c"}},
        {"only a leading blank: the whole word moves", " " + std::string(78, 'x'), {"", std::string(78, 'x')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenClear();
        // The emulator keeps its picture between cases, and the row search takes the first match
        // from the top, so old text would be found in place of the new.
        callerScreen.Feed("\x1b[2J\x1b[H");
        EXPECT_EQ(RunLineChat({Sysop(c.typed), Sysop("\x1b")}), 0);
        // The first chat row differs by side: below the key note for the sysop, directly below the
        // begin text for the caller. A failed search gives 0 + 1, which the two checks for more
        // than 1 catch.
        int local = LocalRowWith("Press ^A") + 1, caller = CallerRowWith("breaking in") + 1;
        ASSERT_GT(local, 1);
        ASSERT_GT(caller, 1);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(Row(local + static_cast<int>(i)), c.rows[i]) << "local row " << i;
            EXPECT_EQ(callerScreen.Row(caller + static_cast<int>(i)), c.rows[i]) << "caller row " << i;
        }
    }
}

TEST_F(LineChatTest, KeysThatDoNothing) {
    // Backquotes from either side, the caller's ESC, ^S and DEL, control
    // keys: none shows, none ends the chat; Backspace takes back a character.
    EXPECT_EQ(RunLineChat({Sysop("a`b"), Caller("c`d"), Caller("\x13" "e"), Caller("\x1b"), Caller("\x7f" "f"),
                           Sysop("\x02\x0b" "g"), Sysop("xy\b\b"), Caller("h\x08i"), Sysop("\x1b")}),
              0);
    // In order the turns leave "ab", "cd", "e", nothing, "f", "g", nothing (both characters of
    // "xy" are taken back) and "i" (the "h" is erased first). All of it lands on one row because
    // nobody presses Enter, whichever side typed.
    int caller = CallerRowWith("breaking in") + 1;
    EXPECT_EQ(callerScreen.Row(caller), "abcdefgi");
    EXPECT_EQ(Row(LocalRowWith("Press ^A") + 1), "abcdefgi");
    EXPECT_EQ(received.find('`'), std::string::npos);
}

TEST_F(LineChatTest, ControlSSwitchesOnlyWhenASplitScreenIsPossible) {
    struct SwitchCase {
        const char* what;
        Terminal terminal;
        bool emsi;
        const char* capabilities;
        uint8_t result;
    };
    // The switch needs ANSI, AVATAR, or an EMSI session whose capability list names the chat.
    // "cht" in lower case counts, and an EMSI session with only "ZAP" does not.
    const SwitchCase cases[] = {
        {"plain caller", Terminal::kPlain, false, "", 0},
        {"ANSI caller", Terminal::kAnsi, false, "", 1},
        {"AVATAR caller", Terminal::kAvatar, false, "", 1},
        {"plain caller with EMSI chat", Terminal::kPlain, true, "ZAP,cht", 1},
        {"EMSI without chat", Terminal::kPlain, true, "ZAP", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.terminal);
        door.exitInfo.emsiSession() = c.emsi;
        door.exitInfo.emsiCapabilities() = c.capabilities;
        ScreenClear();
        // When ^S is accepted, LineChat returns at once and the "z" and ESC behind it can stay
        // queued. The loop at the end of the case empties the keyboard so that they do not leak
        // into the next chat.
        EXPECT_EQ(RunLineChat({Sysop("\x13"), Sysop("z"), Sysop("\x1b")}), c.result);
        // Ignored, the ^S leaves the chat running for the sysop's next key.
        EXPECT_EQ(LocalRowWith("z") != 0, c.result == 0);
        while (ConsoleKeyAvailable()) ConsoleReadKey();
    }
}

TEST_F(LineChatTest, BellReachesTheCallerOnly) {
    Use(Terminal::kAnsi);
    EXPECT_EQ(RunLineChat({Sysop("\a"), Sysop("\x1b")}), 0);
    EXPECT_NE(received.find('\a'), std::string::npos);
    // The bell must not be drawn as a character on the sysop's screen either.
    EXPECT_EQ(LocalRowWith("\a"), 0);
}

// --- The capture log

class CaptureLogTest : public LineChatTest {
protected:
    TempDir dir;
    std::string Log(const std::string& name) { return ReadFileBytes(dir.File(name)); }
};

TEST_F(CaptureLogTest, HoldsTheHeaderAndEveryLine) {
    std::string path = dir.File("chat.log");
    // The first ^A asks for a file name and the second closes the log. The 79 x's have no Enter,
    // so their line ends by the wrap alone and must still be logged as one line. "half a li" is
    // unfinished when the log closes and must be written out then, while "unlogged" comes too
    // late.
    EXPECT_EQ(RunLineChat({Sysop("\x01"), Sysop(path + "\r"), Sysop("Hello\r"), Caller("Hi there\r"),
                           Sysop(std::string(79, 'x')), Sysop("half a li"), Sysop("\x01"), Sysop("unlogged\r"),
                           Sysop("\x1b")}),
              0);
    std::vector<std::string> lines = SplitCrLf(Log("chat.log"));
    std::vector<std::string> expected = {
        "",
        "\xFE Logfile opened at 12:00:00 on 24-Dec-25",
        "\xFE Chatting with user: Jane Caller",
        std::string(79, '\xC4'),
        "Hello",
        "Hi there",
        std::string(79, 'x'),
        "half a li",
    };
    // The whole list is compared, so a stray blank line or anything typed after the close would
    // fail here.
    EXPECT_EQ(lines, expected);

    // The prompts and notes are the sysop's alone, each on its own line.
    int prompt = LocalRowWith("\xFE Logfilename: ");
    ASSERT_GT(prompt, 0);
    EXPECT_EQ(Row(prompt), "\xFE Logfilename: " + path);
    EXPECT_EQ(Row(prompt + 1), "\xFE Logfile created.");
    int closed = LocalRowWith("\xFE Logfile closed.");
    EXPECT_GT(closed, prompt);
    // The closing note starts on a fresh row, although the sysop was in the middle of a line.
    EXPECT_EQ(Row(closed - 1), "half a li");
    EXPECT_EQ(received.find("Logfile"), std::string::npos);
    EXPECT_EQ(received.find(path), std::string::npos);
    // The chat went on after the log closed.
    EXPECT_NE(received.find("unlogged"), std::string::npos);
}

TEST_F(CaptureLogTest, ChoosingTheFile) {
    WriteFileBytes(dir.File("old.log"), "earlier chat\r\n");
    mkdir(dir.File("sub").c_str(), 0755);
    struct FileCase {
        const char* what;
        std::string typed;           // the sysop's answer, Enter included
        const char* note;
        std::string file;            // the file that must hold the chat, "" for none
        const char* startsWith;
    };
    // An empty `file` marks the cases where no log is opened: a name of blanks only, ESC at the
    // prompt, and two paths that cannot be created as files. When appending, the old text stays
    // first and the new header follows after an empty line.
    const FileCase cases[] = {
        {"an existing file is appended to", dir.File("old.log") + "\r", "\xFE Appending to existing logfile.",
         "old.log", "earlier chat\r\n\r\n\xFE Logfile opened"},
        {"a new file is created", dir.File("new.log") + "\r", "\xFE Logfile created.", "new.log",
         "\r\n\xFE Logfile opened"},
        {"blanks around the name are dropped", "  " + dir.File("trim.log") + "  \r", "\xFE Logfile created.",
         "trim.log", "\r\n"},
        {"an empty name", "   \r", "\xFE CANCELED", "", ""},
        {"ESC instead of a name", "abc\x1b", "\xFE CANCELED", "", ""},
        {"a directory that does not exist", dir.File("none/x.log") + "\r", "\xFE Error creating file.", "", ""},
        {"a directory", dir.File("sub") + "\r", "\xFE Error creating file.", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenClear();
        // In the ESC case the first ESC is used up by the name prompt and only cancels it; the
        // last turn's ESC is the one that ends the chat.
        EXPECT_EQ(RunLineChat({Sysop("\x01"), Sysop(c.typed), Sysop("said\r"), Sysop("\x1b")}), 0);
        int note = LocalRowWith(c.note);
        EXPECT_GT(note, 0);
        // The chat goes on whatever became of the log.
        EXPECT_GT(LocalRowWith("said"), note);
        if (!c.file.empty()) {
            std::string log = Log(c.file);
            // rfind with position 0 can match only at the very start, so this is a test of how the
            // file begins.
            EXPECT_EQ(log.rfind(c.startsWith, 0), 0u) << log;
            EXPECT_NE(log.find("\r\nsaid\r\n"), std::string::npos) << log;
            // No second ^A is sent here, so the note shows that leaving the chat closes an open
            // log as well.
            EXPECT_NE(LocalRowWith("\xFE Logfile closed."), 0);
        } else {
            EXPECT_EQ(LocalRowWith("\xFE Logfile closed."), 0);
        }
    }
    // A failed open must not create the missing directory on the way.
    EXPECT_FALSE(PathExists(dir.File("none")));
}

TEST_F(CaptureLogTest, TheMonthNameComesFromTheLanguage) {
    // Index 394, the last of the 395 entries, supplies the December name that the header is
    // expected to show.
    std::vector<RalEntry> texts(395);
    texts[394].text = "Des";
    ASSERT_TRUE(WriteRalFile(dir.File("NORSK.RAL"), texts));
    ASSERT_TRUE(WriteLanguageRa(dir.File("LANGUAGE.RA"), {{"Norsk", dir.File("NORSK.RAL"), ""}}));
    door.startDir = Str(std::string_view(dir.path + "/"));
    door.languageWarnings = false;
    door.exitInfo.languageNumber() = 1;
    SelectLanguage();
    // Without loaded texts the header could not show the month from the file, so the test stops
    // here.
    ASSERT_GT(language.languageTextCount, 0);
    EXPECT_EQ(RunLineChat({Sysop("\x01"), Sysop(dir.File("n.log") + "\r"), Sysop("\x1b")}), 0);
    // The language file stays open until the chat is over, because the header is written while the
    // chat runs.
    CloseLanguageFile();
    EXPECT_NE(Log("n.log").find("\xFE Logfile opened at 12:00:00 on 24-Des-25\r\n"), std::string::npos);
}

}  // namespace
