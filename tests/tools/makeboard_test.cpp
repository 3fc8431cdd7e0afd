// The board-file maker as sysops and tests run it: every flag and the field
// it sets in the file it belongs in, the help text listing them all, the
// mistakes it refuses before it writes anything, and how it reads numbers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "boards/images.h"
#include "boards/proboard.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/process.h"
#include "tools/lib/boardfiles.h"
#include "tools/lib/language_files.h"
#include "tools/lib/proboard_files.h"

namespace {

// One run of the tool: its exit code and what it wrote to standard output
// and standard error.
struct ToolRun {
    // Stays apart from any code the tool returns, so a run that was never completed matches no
    // expected result.
    int exitCode = -1;
    std::string out, err;
};

ToolRun RunTool(const TempDir& tmp, const std::vector<std::string>& args) {
    // The first word is the program's own path, under the directory the build passes in as
    // TOOLS_BINARY_DIR.
    std::vector<std::string> argv = {std::string(TOOLS_BINARY_DIR) + "/makeboard"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildOptions options;
    // The output goes to files beside the node directory, not in it, so that tests can still check
    // that the node directory was never made. O_TRUNC matters because some tests run the tool
    // several times with the same temporary directory.
    options.stdoutFd = open(tmp.File("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    options.stderrFd = open(tmp.File("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ChildResult r = RunChild(argv, options);
    // The parent's copies are closed after each run; otherwise every run would leave two
    // descriptors open, and the flag table alone makes dozens of runs.
    close(options.stdoutFd);
    close(options.stderrFd);
    // A child that did not exit by itself has no exit code, so it is reported as -1. The files are
    // read only now, when the child has finished writing them.
    return {r.exited ? r.exitCode : -1, ReadFileBytes(tmp.File("out.txt")), ReadFileBytes(tmp.File("err.txt"))};
}

// Whether two files' bytes are the same; where they part when not.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    // The search stops at the end of the shorter text, so "abc" against "abcd" is reported as
    // differing at offset 3.
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes instead of " << expected.size()
                                         << ", the first difference at offset " << at;
}

std::string In(const std::string& dir, const std::string& name) { return ReadFileBytes(dir + "/" + name); }

// The files of a node made without flags, with one change each.
ConfigRaValues ConfigIn(const std::string& systemDir) {
    // These two fields depend on where the board is made, so fixed defaults cannot cover them. The
    // path ends in a separator and the log file lies in the same directory.
    ConfigRaValues c;
    c.systemPath = systemDir + "/";
    c.logFileName = systemDir + "/RA.LOG";
    return c;
}
// Starts from the default values, applies the one change and compares the complete file. A flag
// that sets the right field but also disturbs another one therefore fails as well.
void ExpectExitInfo(const std::string& dir, const std::function<void(ExitInfoValues&)>& change) {
    ExitInfoValues v;
    change(v);
    EXPECT_TRUE(SameBytes(In(dir, "EXITINFO.BBS"), ImageBytes(BuildExitInfo(v))));
}
// Works like ExpectExitInfo, but the defaults first get the paths of `dir`. That directory must be
// the one holding CONFIG.RA, which is the system directory when one is given.
void ExpectConfig(const std::string& dir, const std::function<void(ConfigRaValues&)>& change) {
    ConfigRaValues c = ConfigIn(dir);
    change(c);
    EXPECT_TRUE(SameBytes(In(dir, "CONFIG.RA"), ImageBytes(BuildConfigRa(c))));
}
// The file must hold this one record and nothing more. The record is given in full, so callers
// repeat the defaults they do not change, such as the name "Test Caller" and node 1.
void ExpectUserOn(const std::string& dir, const UserOnValues& record) {
    EXPECT_TRUE(SameBytes(In(dir, "USERON.BBS"), BuildUserOnFile({record})));
}
// The expected LANGUAGE.RA is the raw records one after another in the order of the entries, with
// no header or separator between them.
std::string LanguageRaOf(const std::vector<LanguageRaEntry>& entries) {
    std::string bytes;
    for (const LanguageRaEntry& e : entries) {
        LanguageRecord r = MakeLanguageRecord(e);
        bytes.append(reinterpret_cast<const char*>(r.raw), sizeof r.raw);
    }
    return bytes;
}

// One command line and the check of the files it makes. A flag may have several cases, since the
// tests go through the list and never look a case up by its flag.
struct FlagCase {
    const char* flag;                // the flag the case is about
    std::vector<std::string> words;  // after DIR ("SYS" is the system directory)
    std::function<void(const std::string& dir, const std::string& sys)> expect;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid for both tests that use it.
const std::vector<FlagCase>& FlagCases() {
    static const std::vector<FlagCase> cases = {
        {"demo",
         {"--demo"},
         [](const std::string& d, const std::string&) {
             ExpectExitInfo(d, [](ExitInfoValues& v) {
                 v.userName = "Demo Caller";
                 v.userLocation = "Local";
             });
             ExpectConfig(d, [](ConfigRaValues& c) {
                 // All seven days get the same hours; a day left out would keep its default and
                 // the comparison would fail.
                 for (int day = 0; day < 7; ++day) {
                     c.pageStart[day] = "08:00";
                     c.pageEnd[day] = "22:00";
                 }
             });
             std::vector<LimitsValues> limits = {{10, 30, {}}, {100, 90, {}}, {200, 180, {}}};
             // Both loops go by reference, as copies would leave the table unchanged. The limit is
             // ten times the security level, so levels 10, 100 and 200 get 100, 1000 and 2000 KB.
             for (LimitsValues& l : limits)
                 for (uint16_t& kb : l.downloadLimits) kb = static_cast<uint16_t>(l.security * 10);
             EXPECT_TRUE(SameBytes(In(d, "LIMITS.RA"), BuildLimitsFile(limits)));
             EXPECT_EQ(In(d, "PageStat.RA"), BuildPageStat(1));
         }},
        {"demo",
         {"--name", "Later Flag", "--demo"},  // applied first, whatever its place
         [](const std::string& d, const std::string&) {
             // The name given on the command line wins although --demo comes after it, while the
             // location, which was not given, still comes from --demo.
             ExpectExitInfo(d, [](ExitInfoValues& v) {
                 v.userName = "Later Flag";
                 v.userLocation = "Local";
             });
         }},
        {"name",
         {"--name", "Ann Other"},
         [](const std::string& d, const std::string&) {
             // The name goes into three files: whole into EXITINFO.BBS and USERON.BBS, while the
             // seventh line of DORINFO1.DEF holds only the first name.
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.userName = "Ann Other"; });
             ExpectUserOn(d, {"Ann Other", "", 1, "", 0});
             EXPECT_EQ(SplitCrLf(In(d, "DORINFO1.DEF")).at(6), "Ann");
         }},
        {"handle",
         {"--handle", "Annie"},
         [](const std::string& d, const std::string&) {
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.userHandle = "Annie"; });
             ExpectUserOn(d, {"Test Caller", "Annie", 1, "", 0});
         }},
        {"location",
         {"--location", "Springfield"},
         [](const std::string& d, const std::string&) {
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.userLocation = "Springfield"; });
             ExpectUserOn(d, {"Test Caller", "", 1, "Springfield", 0});
         }},
        {"baud",
         {"--baud", "2400"},
         [](const std::string& d, const std::string&) {
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.baud = 2400; });
             EXPECT_EQ(SplitCrLf(In(d, "DORINFO1.DEF")).at(3), "COM1");  // a remote caller's port
         }},
        {"ansi",
         {"--no-ansi", "--ansi"},
         [](const std::string& d, const std::string&) { ExpectExitInfo(d, [](ExitInfoValues&) {}); }},
        {"no-ansi",
         {"--no-ansi"},
         [](const std::string& d, const std::string&) {
             // The caller has ANSI by default, as the --ansi case shows by expecting an unchanged
             // file, so turning it off is what makes a difference.
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.ansi = false; });
         }},
        {"avatar",
         {"--avatar"},
         [](const std::string& d, const std::string&) {
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.avatar = true; });
         }},
        {"rip",
         {"--rip"},
         [](const std::string& d, const std::string&) { ExpectExitInfo(d, [](ExitInfoValues& v) { v.rip = true; }); }},
        {"time-left",
         {"--time-left", "5"},
         [](const std::string& d, const std::string&) {
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.timeLeft = 5; });
         }},
        {"minutes-used",
         {"--minutes-used", "-3"},
         [](const std::string& d, const std::string&) {
             // A word that starts with a minus is still taken as the flag's value, and the field
             // keeps its sign.
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.minutesUsedToday = -3; });
         }},
        {"security",
         {"--security", "250"},
         [](const std::string& d, const std::string&) {
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.security = 250; });
         }},
        {"date-format",
         {"--date-format", "3"},
         [](const std::string& d, const std::string&) {
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.dateFormat = 3; });
         }},
        {"language",
         {"--language", "2"},
         [](const std::string& d, const std::string&) {
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.languageNumber = 2; });
         }},
        {"status-page",
         {"--status-page", "4"},
         [](const std::string& d, const std::string&) {
             ExpectExitInfo(d, [](ExitInfoValues& v) { v.statusLinePage = 4; });
         }},
        {"node",
         {"--node", "3"},
         [](const std::string& d, const std::string&) {
             // The node number is stored in USERON.BBS; the other fields of the record keep their
             // defaults.
             ExpectUserOn(d, {"Test Caller", "", 3, "", 0});
         }},
        {"no-useron",
         {"--no-useron"},
         [](const std::string& d, const std::string&) {
             // Only this file is left out. The check for EXITINFO.BBS shows that the rest of the
             // node was still made.
             EXPECT_FALSE(PathExists(d + "/USERON.BBS"));
             EXPECT_TRUE(PathExists(d + "/EXITINFO.BBS"));
         }},
        {"system-dir",
         {"--system-dir", "SYS"},
         [](const std::string& d, const std::string& sys) {
             // The expected paths inside CONFIG.RA are those of the system directory too, not of
             // the node.
             ExpectConfig(sys, [](ConfigRaValues&) {});
             ExpectExitInfo(sys, [](ExitInfoValues&) {});  // a single-line board keeps them together
             EXPECT_TRUE(PathExists(sys + "/LANGUAGE.RA"));
             // The node's directory must not get copies, or a program could read the wrong one of
             // two files.
             EXPECT_FALSE(PathExists(d + "/CONFIG.RA"));
             EXPECT_FALSE(PathExists(d + "/EXITINFO.BBS"));
         }},
        {"system-path",
         {"--system-path", "C:\\RA\\"},
         [](const std::string& d, const std::string&) {
             // Only the stored path changes. The expected log name still lies in the real
             // directory, so the tool must not derive it from this flag.
             ExpectConfig(d, [](ConfigRaValues& c) { c.systemPath = "C:\\RA\\"; });
         }},
        {"multiline",
         {"--multiline", "--system-dir", "SYS"},
         [](const std::string& d, const std::string& sys) {
             // CONFIG.RA stays in the system directory, and its paths still point there; only the
             // drop files move to the node.
             ExpectConfig(sys, [](ConfigRaValues& c) { c.multiLine = true; });
             ExpectExitInfo(d, [](ExitInfoValues&) {});  // the drop files in the node's directory
             EXPECT_TRUE(PathExists(d + "/DORINFO1.DEF"));
             EXPECT_FALSE(PathExists(sys + "/EXITINFO.BBS"));
         }},
        {"version",
         {"--version", "0x0110"},
         [](const std::string& d, const std::string&) {
             ExpectConfig(d, [](ConfigRaValues& c) { c.versionId = 0x0110; });
         }},
        {"sysop",
         {"--sysop", "Sy Sop"},
         [](const std::string& d, const std::string&) {
             ExpectConfig(d, [](ConfigRaValues& c) { c.sysopName = "Sy Sop"; });
         }},
        {"log",
         {"--log", "C:\\RA\\RA*N.LOG"},
         [](const std::string& d, const std::string&) {
             // The name is stored exactly as typed: "*N" is not replaced when the file is made.
             ExpectConfig(d, [](ConfigRaValues& c) { c.logFileName = "C:\\RA\\RA*N.LOG"; });
         }},
        {"log-style",
         {"--log-style", "1"},
         [](const std::string& d, const std::string&) { ExpectConfig(d, [](ConfigRaValues& c) { c.logStyle = 1; }); }},
        {"semaphore-dir",
         {"--semaphore-dir", "C:\\SEM"},
         [](const std::string& d, const std::string&) {
             // No separator is added at the end, in contrast to the default system path.
             ExpectConfig(d, [](ConfigRaValues& c) { c.semaphorePath = "C:\\SEM"; });
         }},
        {"text-path",
         {"--text-path", "C:\\TXT"},
         [](const std::string& d, const std::string&) {
             ExpectConfig(d, [](ConfigRaValues& c) { c.textPath = "C:\\TXT"; });
         }},
        {"page-hours",
         {"--page-hours", "09:00-17:30"},
         [](const std::string& d, const std::string&) {
             ExpectConfig(d, [](ConfigRaValues& c) {
                 // The flag takes one range, which must be stored for each of the seven days.
                 for (int day = 0; day < 7; ++day) {
                     c.pageStart[day] = "09:00";
                     c.pageEnd[day] = "17:30";
                 }
             });
         }},
        {"com",
         {"--com", "3"},
         [](const std::string& d, const std::string&) { EXPECT_EQ(SplitCrLf(In(d, "DORINFO1.DEF")).at(3), "COM3"); }},
        {"error-free",
         {"--error-free", "ARQ"},
         [](const std::string& d, const std::string&) {
             ModemRaValues m;
             m.errorFreeText = "ARQ";
             EXPECT_TRUE(SameBytes(In(d, "MODEM.RA"), ImageBytes(BuildModemRa(m))));
         }},
        {"limits",
         {"--limits", "10:20:30,50:60"},
         [](const std::string& d, const std::string&) {
             // "10:20:30" is security 10, 20 minutes and 30 KB. The second item gives no KB, so
             // its download limits keep their defaults.
             std::vector<LimitsValues> limits = {{10, 20, {}}, {50, 60, {}}};
             // The one KB figure fills every download limit of the record, not just the first.
             for (uint16_t& kb : limits[0].downloadLimits) kb = 30;
             EXPECT_TRUE(SameBytes(In(d, "LIMITS.RA"), BuildLimitsFile(limits)));
         }},
        {"page-status",
         {"--page-status", "2"},
         [](const std::string& d, const std::string&) { EXPECT_EQ(In(d, "PageStat.RA"), BuildPageStat(2)); }},
        {"language-ra",
         {"--language-ra", "Norsk,NORSK.RAL,C:\\TXT", "--language-ra", "Dansk,DANSK.RAL"},
         [](const std::string& d, const std::string&) {
             // Repeating the flag adds records in the order given, and a text directory that is
             // left out is stored as an empty one.
             EXPECT_TRUE(SameBytes(In(d, "LANGUAGE.RA"),
                                   LanguageRaOf({{"Norsk", "NORSK.RAL", "C:\\TXT"}, {"Dansk", "DANSK.RAL", ""}})));
             EXPECT_FALSE(PathExists(d + "/ENGLISH.RAL"));  // in place of the built-in language
         }},
        {"ral",
         {"--ral", "MINE.RAL", "--ral-text", "2:14=Hei\\x41"},
         [](const std::string& d, const std::string&) {
             std::vector<uint8_t> image;
             // The position in the list is the text's number, counted from 1. Setting only text 2
             // therefore needs an empty text 1 before it. In "2:14=Hei\\x41" the 14 is the colour,
             // and the tool itself turns \x41 into "A".
             ASSERT_TRUE(BuildRalImage({{0, ""}, {14, "HeiA"}}, image));
             EXPECT_TRUE(SameBytes(In(d, "MINE.RAL"), std::string(image.begin(), image.end())));
             EXPECT_TRUE(PathExists(d + "/ENGLISH.RAL"));  // the built-in language stays
         }},
        {"ral-text",
         {"--ral", "MINE.RAL", "--ral-text", "1=one", "--ral-text", "1:7=won"},
         [](const std::string& d, const std::string&) {
             std::vector<uint8_t> image;
             // Both values are for text 1, so the second replaces the first, colour included, and
             // the file holds one text instead of two.
             ASSERT_TRUE(BuildRalImage({{7, "won"}}, image));  // the last value of a text counts
             EXPECT_TRUE(SameBytes(In(d, "MINE.RAL"), std::string(image.begin(), image.end())));
         }},
        {"no-language",
         {"--no-language"},
         [](const std::string& d, const std::string&) {
             // Both the list of languages and the language file go, while CONFIG.RA shows that the
             // board itself was still made.
             EXPECT_FALSE(PathExists(d + "/LANGUAGE.RA"));
             EXPECT_FALSE(PathExists(d + "/ENGLISH.RAL"));
             EXPECT_TRUE(PathExists(d + "/CONFIG.RA"));
         }},
        {"proboard",
         {"--proboard", "--system-dir", "SYS", "--node", "2"},
         [](const std::string& d, const std::string& sys) {
             // The ProBoard files go to the system directory while the drop files stay with the
             // node, and no CONFIG.RA may appear beside them.
             EXPECT_EQ(In(sys, "CONFIG.PRO"), BuildConfigPro({}));
             EXPECT_EQ(In(sys, "MODEM.PRO"), BuildModemPro());
             EXPECT_EQ(In(sys, "ONLINE.PRO"), BuildOnlinePro({"", "Test Caller"}));
             // Only the size is compared here. Without --exitinfo-size, a ProBoard node gets the
             // older, differently sized record; the next case asks for the other size.
             EXPECT_EQ(In(d, "EXITINFO.BBS").size(), kProOldExitInfoSize);
             EXPECT_TRUE(PathExists(d + "/DORINFO1.DEF"));
             EXPECT_FALSE(PathExists(sys + "/CONFIG.RA"));
         }},
        {"exitinfo-size",
         {"--proboard", "--exitinfo-size", "2363"},
         [](const std::string& d, const std::string&) { ExpectExitInfo(d, [](ExitInfoValues&) {}); }},
        {"door32",
         {"--door32", "--baud", "19200"},
         [](const std::string& d, const std::string&) {
             std::vector<std::string> lines = SplitCrLf(In(d, "DOOR32.SYS"));
             // Checked before the lines are indexed, since reading past the end of the vector is
             // undefined. A failed ASSERT leaves only this lambda, so the cases after it still
             // run.
             ASSERT_GE(lines.size(), 3u);
             EXPECT_EQ(lines[0], "1");  // a serial caller
             EXPECT_EQ(lines[1], "1");  // on COM1
             EXPECT_EQ(lines[2], "19200");
             // Asking for this drop file alone means that no board files are made around it.
             EXPECT_FALSE(PathExists(d + "/CONFIG.RA"));
             EXPECT_FALSE(PathExists(d + "/EXITINFO.BBS"));
         }},
        {"socket",
         {"--door32", "--socket", "7"},
         [](const std::string& d, const std::string&) {
             std::vector<std::string> lines = SplitCrLf(In(d, "DOOR32.SYS"));
             ASSERT_GE(lines.size(), 2u);
             EXPECT_EQ(lines[0], "2");  // a telnet caller
             // For a telnet caller the second line carries the socket number where a serial caller
             // has the port number.
             EXPECT_EQ(lines[1], "7");
         }},
        {"doorsys",
         {"--doorsys", "--door32"},
         [](const std::string& d, const std::string&) {
             // The number of lines is fixed, and programs find the fields by their line, so one
             // line too many or too few would shift all that follow.
             EXPECT_EQ(SplitCrLf(In(d, "DOOR.SYS")).size(), 52u);
             EXPECT_TRUE(PathExists(d + "/DOOR32.SYS"));  // the flags combine
             // Naming a drop file replaces the default set, so DORINFO1.DEF is not made unless it
             // is asked for.
             EXPECT_FALSE(PathExists(d + "/DORINFO1.DEF"));
         }},
        {"dorinfo",
         {"--dorinfo", "--node", "2"},
         [](const std::string& d, const std::string&) {
             // The node number is part of the file name: node 2 gets DORINFO2.DEF. The seventh
             // line is the first word of the default name "Test Caller".
             EXPECT_EQ(SplitCrLf(In(d, "DORINFO2.DEF")).at(6), "Test");
             EXPECT_FALSE(PathExists(d + "/DORINFO1.DEF"));
             EXPECT_FALSE(PathExists(d + "/CONFIG.RA"));
         }},
    };
    return cases;
}

TEST(Makeboard, EveryFlagSetsItsFieldAndNothingElse) {
    for (const FlagCase& c : FlagCases()) {
        // Each case gets a new directory. Files left by an earlier flag could otherwise satisfy a
        // check that a file exists, or break one that it does not.
        TempDir tmp;
        std::string dir = tmp.File("node"), sys = tmp.File("sys");
        std::vector<std::string> args = {dir};
        // The path of the system directory is known only now, so the table holds "SYS" in its
        // place. Only a whole word is replaced, not a part of one.
        for (const std::string& w : c.words) args.push_back(w == "SYS" ? sys : w);
        std::string shown;
        for (const std::string& w : c.words) shown += " " + w;
        // The checks sit in lambdas and shared helpers, whose positions do not say which case
        // failed; the trace adds the command line to each failure.
        SCOPED_TRACE("makeboard DIR" + shown);
        ToolRun run = RunTool(tmp, args);
        // Without a successful run there are no files to compare. A failure here ends the whole
        // test, so the flags after it are not tried.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        c.expect(dir, sys);
    }
}

// The help text lists every flag the tool takes, and each of them is in the
// table above: a new flag comes with its case.
TEST(Makeboard, HelpListsEveryFlagAndEachIsTested) {
    TempDir tmp;
    // The last form has a directory and a valid flag before --help, which shows that help wins
    // over the work already asked for. The first list names its type so that the others can be
    // written as plain braces.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--help"}, {"-h"}, {tmp.File("node"), "--name", "x", "--help"}}) {
        ToolRun run = RunTool(tmp, words);
        EXPECT_EQ(run.exitCode, 0);
        // A search backwards from position 0 can match only at the start, so this asks whether the
        // text begins with the usage line. Help goes to standard output, while the usage shown
        // after a mistake goes to standard error.
        EXPECT_EQ(run.out.rfind("usage: makeboard DIR [options]\n", 0), 0u) << run.out;
        EXPECT_FALSE(PathExists(tmp.File("node")));  // help touches nothing
    }
    std::set<std::string> listed;
    std::string help = RunTool(tmp, {"--help"}).out;
    // Only a line that starts with two spaces and "--" counts, so a flag mentioned inside a
    // description is not taken for an entry. The five characters searched for are skipped and the
    // name runs to the next space or line end: "\n  --demo " gives "demo".
    for (size_t at = help.find("\n  --"); at != std::string::npos; at = help.find("\n  --", at + 1))
        listed.insert(help.substr(at + 5, help.find_first_of(" \n", at + 5) - at - 5));
    // --help makes no files and so has no case in the table; the runs above are its test.
    std::set<std::string> tested = {"help"};
    for (const FlagCase& c : FlagCases()) tested.insert(c.flag);
    // Equal sets work in both directions: a flag in the help without a case fails, and so does a
    // case whose flag the help no longer lists. A flag with two cases, such as "demo", counts
    // once.
    EXPECT_EQ(listed, tested);
}

// A mistake on the command line is refused before anything is made.
TEST(Makeboard, MistakesAreRefusedBeforeAnythingIsWritten) {
    // Several cases sit just past a limit: 65536 is one more than the largest security level, and
    // 61 letters are one more than a text path may have. Others put a valid flag before the
    // mistake, so a tool that wrote files as it read its arguments would be caught.
    struct Case {
        std::vector<std::string> words;  // after DIR
        std::string said;                // in the message on standard error
    } cases[] = {
        {{"--security"}, "makeboard: --security wants a value"},
        {{"--security", "ten"}, "--security wants a number from 0 to 65535, not \"ten\""},
        {{"--security", "65536"}, "--security wants a number from 0 to 65535"},
        {{"--minutes-used", "-40000"}, "--minutes-used wants a number from -32768 to 32767"},
        {{"--bogus"}, "unknown option --bogus (see --help)"},
        // A flag's first letters are no flag, with or without a value.
        {{"--sec", "5"}, "unknown option --sec (see --help)"},
        {{"--na=Ann"}, "unknown option --na=Ann (see --help)"},
        {{"--no-use"}, "unknown option --no-use (see --help)"},
        {{"--de"}, "unknown option --de (see --help)"},
        {{"-x"}, "unknown option -x (see --help)"},
        {{"--ansi=yes"}, "--ansi takes no value"},
        {{"--name", "Ann", "stray"}, "unknown option stray (see --help)"},
        {{"--", "stray"}, "unknown option stray (see --help)"},
        {{"--exitinfo-size", "2000"}, "--exitinfo-size is 1493 or 2363"},
        {{"--page-hours", "9-17"}, "--page-hours wants HH:MM-HH:MM, not \"9-17\""},
        {{"--limits", "10"}, "--limits wants SEC:MIN[:KB] items, not \"10\""},
        {{"--language-ra", "Norsk"}, "--language-ra wants NAME,RAL[,TEXTDIR]"},
        {{"--ral-text", "1=x"}, "--ral-text needs a --ral FILE before it"},
        {{"--ral", "A.RAL", "--ral-text", "one"}, "--ral-text wants N[:COLOUR]=TEXT, not \"one\""},
        {{"--sysop", "x", "--text-path", std::string(61, 't')}, "the text path is longer than 60 characters"},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        std::vector<std::string> args = {tmp.File("node")};
        args.insert(args.end(), c.words.begin(), c.words.end());
        ToolRun run = RunTool(tmp, args);
        // Exit code 2 stands for a refused command line, as opposed to 0 for success.
        EXPECT_EQ(run.exitCode, 2) << c.said;
        // Only a part of the message has to match, so most cases can leave out the "makeboard: "
        // in front and any words that follow.
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // Not even the empty directory may be left behind, so all checks must come before the
        // first one is made.
        EXPECT_FALSE(PathExists(tmp.File("node"))) << c.said;
    }
    // Without a directory first, the usage is shown instead.
    TempDir tmp;
    // The first word has to be the directory. In the second list a flag stands there, and "Ann"
    // after it must not be taken for the directory.
    for (const std::vector<std::string>& words : {std::vector<std::string>{}, {"--name", "Ann"}}) {
        ToolRun run = RunTool(tmp, words);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.rfind("usage: makeboard DIR [options]\n", 0), 0u) << run.err;
    }
}

// Numbers with a leading zero are decimal; "0x" still gives hexadecimal.
TEST(Makeboard, NumbersWithLeadingZerosAreDecimal) {
    TempDir tmp;
    std::string node = tmp.File("node");
    // This calls the tool's code directly, without a child process, so the arguments begin with
    // the directory instead of a program name. Read as octal, "010" would be 8 and "08" would not
    // be a number at all.
    ASSERT_EQ(0, RunMakeBoard({node, "--security", "010", "--time-left", "08", "--version", "0x01FF", "--limits",
                               "010:09", "--no-language"}));
    std::string exitInfo = ReadFileBytes(node + "/EXITINFO.BBS");
    // The size must be right before the copy below, which writes as many bytes as the file has and
    // would run past the record if there were more.
    ASSERT_EQ(exitInfo.size(), kExitInfoSize);
    ExitInfoRecord e{};
    std::copy(exitInfo.begin(), exitInfo.end(), e.raw);
    EXPECT_EQ(e.security(), 10);
    EXPECT_EQ(e.timeLeft(), 8);
    std::string config = ReadFileBytes(node + "/CONFIG.RA");
    ASSERT_EQ(config.size(), kConfigRaSize);
    ConfigRaRecord c{};
    std::copy(config.begin(), config.end(), c.raw);
    // The prefix still counts: 0x01FF is 511, and its letters could not be read as decimal.
    EXPECT_EQ(c.versionId(), 0x01FF);
    std::string limits = ReadFileBytes(node + "/LIMITS.RA");
    // Guards the two offsets read below; the file has this size although only one limit was given.
    ASSERT_EQ(limits.size(), 80u);
    // The security level starts at offset 0 and the minutes at offset 2, low byte first, so one
    // byte is enough for values this small. The cast keeps char's sign out of the comparison.
    EXPECT_EQ(static_cast<uint8_t>(limits[0]), 10);
    EXPECT_EQ(static_cast<uint8_t>(limits[2]), 9);
}

// Chosen languages take the place of the built-in one, so a system directory
// too deep for the built-in one's file name does not stop the tool.
TEST(Makeboard, ChosenLanguagesIgnoreTheBuiltInFileName) {
    TempDir tmp;
    std::string node = tmp.File("node");
    // The 70 letters come on top of the temporary directory's own path, which makes any file name
    // below it too long for the built-in language's record.
    std::string deep = tmp.File(std::string(70, 's'));
    // The path and the log name would by default be built from the deep directory as well. Giving
    // short ones leaves the language's file name as the only thing that could be too long.
    EXPECT_EQ(0, RunMakeBoard({node, "--system-dir", deep, "--system-path", "S:\\", "--log", "S:\\RA.LOG",
                               "--language-ra", "English,ENGLISH.RAL"}));
    // The file is really made in the deep directory: the length limits what a record can store,
    // not where the tool can write.
    EXPECT_TRUE(PathExists(deep + "/LANGUAGE.RA"));
    // Without chosen languages the built-in one's name is still checked.
    EXPECT_EQ(2,
              RunMakeBoard({tmp.File("node2"), "--system-dir", deep, "--system-path", "S:\\", "--log", "S:\\RA.LOG"}));
}

}  // namespace
