// The wall's web page: parsed cell by cell and held against what a PC
// screen shows for the ANSI export of the same save; its escaping; that it
// is self-contained; that a page that cannot be written never stops the
// save; and that a real browser draws the frame in its colours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/screen.h"
#include "session/session.h"
#include "terminal/emulation.h"
#include "tests/support/pc_screen.h"
#include "tests/support/png_image.h"
#include "tests/support/process.h"
#include "tests/support/tmux_pane.h"
#include "tests/wall/wall_fixture.h"
#include "wall/wall_config.h"
#include "wall/wall_store.h"
#include "wall/wall_session.h"

namespace {

const std::string kClosing = "\x1b[D\x01 \x1b[D\x0c";

// One cell of the page as a browser reads it.
struct PageCell {
    uint32_t glyph = 0;
    std::string fg, bg;  // "#rrggbb"
    bool blink = false;
};

struct ParsedPage {
    std::vector<std::vector<PageCell>> rows;
    std::string title;               // as UTF-8
    std::vector<std::string> tags;   // every element's name, in order
    std::string error;               // empty when the page could be read
};

uint32_t NextCodePoint(const std::string& s, size_t& at) {
    uint8_t c = static_cast<uint8_t>(s[at++]);
    int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t u = more == 0 ? c : c & (0x3F >> more);
    for (int i = 0; i < more && at < s.size(); ++i) u = u << 6 | (static_cast<uint8_t>(s[at++]) & 0x3F);
    return u;
}

// The character a text position stands for: an entity or one UTF-8
// character. 0 for an entity the page should not hold.
uint32_t TextCharacter(const std::string& s, size_t& at) {
    if (s[at] != '&') return NextCodePoint(s, at);
    static const std::map<std::string, uint32_t> entities = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    for (const auto& [name, u] : entities)
        if (s.compare(at, name.size(), name) == 0) {
            at += name.size();
            return u;
        }
    ++at;
    return 0;
}

std::string Utf8Of(uint32_t u) {
    char out[4];
    return std::string(out, EncodeUtf8(u, out));
}

std::string Between(const std::string& s, const std::string& from, const std::string& to) {
    size_t a = s.find(from);
    if (a == std::string::npos) return "";
    a += from.size();
    size_t b = s.find(to, a);
    return b == std::string::npos ? "" : s.substr(a, b - a);
}

// Reads the page as a browser lays it out: the colours its style gives each
// class, and the <pre>'s spans, cell after cell, a row per line.
ParsedPage ParsePage(const std::string& page) {
    ParsedPage parsed;
    std::regex tag("<\\s*/?\\s*([!A-Za-z][A-Za-z0-9]*)");
    for (std::sregex_iterator it(page.begin(), page.end(), tag), end; it != end; ++it) {
        std::string name = (*it)[1].str();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (it->str().find('/') == std::string::npos) parsed.tags.push_back(name);
    }
    std::map<std::string, std::pair<std::string, std::string>> classes;  // name: property, colour
    std::set<std::string> blinking;
    std::string style = Between(page, "<style>", "</style>");
    std::regex rule("\\.([A-Za-z0-9_-]+)\\{([^}]*)\\}");
    std::regex colour("^(color|background):(#[0-9a-f]{6})$");
    for (std::sregex_iterator it(style.begin(), style.end(), rule), end; it != end; ++it) {
        std::smatch m;
        std::string body = (*it)[2].str();
        if (std::regex_match(body, m, colour)) classes[(*it)[1].str()] = {m[1].str(), m[2].str()};
        else if (body.find("animation") != std::string::npos) blinking.insert((*it)[1].str());
    }
    std::string title = Between(page, "<title>", "</title>");
    for (size_t at = 0; at < title.size();) parsed.title += Utf8Of(TextCharacter(title, at));

    std::string pre = Between(page, "<pre>", "</pre>");
    parsed.rows.emplace_back();
    bool inSpan = false;
    PageCell current;
    for (size_t at = 0; at < pre.size();) {
        if (pre.compare(at, 13, "<span class=\"") == 0) {
            size_t close = pre.find("\">", at);
            if (close == std::string::npos) return parsed.error = "unclosed span", parsed;
            std::string names = pre.substr(at + 13, close - at - 13);
            current = PageCell{};
            std::istringstream words(names);
            for (std::string name; words >> name;) {
                if (blinking.count(name)) {
                    current.blink = true;
                } else if (!classes.count(name)) {
                    return parsed.error = "class without a colour: " + name, parsed;
                } else {
                    (classes[name].first == "color" ? current.fg : current.bg) = classes[name].second;
                }
            }
            inSpan = true;
            at = close + 2;
        } else if (pre.compare(at, 7, "</span>") == 0) {
            inSpan = false;
            at += 7;
        } else if (pre[at] == '<') {
            return parsed.error = "markup in the screen: " + pre.substr(at, 20), parsed;
        } else if (pre[at] == '\n') {
            parsed.rows.emplace_back();
            ++at;
        } else {
            if (!inSpan) return parsed.error = "text outside a coloured span", parsed;
            current.glyph = TextCharacter(pre, at);
            if (current.glyph == 0) return parsed.error = "an unknown entity", parsed;
            parsed.rows.back().push_back(current);
        }
    }
    if (parsed.rows.back().empty()) parsed.rows.pop_back();
    return parsed;
}

std::string RowText(const std::vector<PageCell>& row) {
    std::string text;
    for (const PageCell& cell : row) text += Utf8Of(cell.glyph);
    return text;
}

// Nothing runs and nothing is fetched: no script, no handler, no link, no
// outside picture or style.
void ExpectSelfContained(const std::string& page) {
    std::string lower = page;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"<script", "javascript:", "onerror", "onload", "http:", "https:", "//", "url(",
                             "@import", "src=", "href="})
        EXPECT_EQ(lower.find(word), std::string::npos) << word;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
}

// The page's elements are its frame and the coloured spans: text of the
// wall never adds one.
void ExpectOnlyThePagesOwnElements(const ParsedPage& parsed) {
    std::vector<std::string> frame;
    for (const std::string& t : parsed.tags)
        if (t != "span") frame.push_back(t);
    EXPECT_EQ(frame, (std::vector<std::string>{"!doctype", "html", "head", "meta", "meta", "title", "style", "body",
                                               "pre"}));
}

class WallPage : public WallTest {
protected:
    void SetUp() override {
        WallTest::SetUp();
        wall.config.ansiFilePath = dir.File("wall.ans").c_str();
        wall.config.htmlFilePath = dir.File("wall.html").c_str();
    }
    void WriteWall(const std::vector<std::string>& lines) {
        std::string content;
        for (int i = 0; i < kWallLines; ++i) content += (i < static_cast<int>(lines.size()) ? lines[i] : "") + "\r\n";
        WriteFileBytes(dir.File("muralis.txt"), content);
    }
};

// The page shows, cell for cell, what a PC screen shows for the ANSI export
// written by the same save: glyph, foreground, background and blink; the
// rows below the page are blank there.
TEST_F(WallPage, EveryCellIsWhatAPcShowsForTheAnsiExport) {
    struct Case {
        const char* name;
        std::string bbsName;
        std::vector<std::string> lines;
        size_t rows;  // the page's rows
    };
    const Case cases[] = {
        {"everyday wall",
         "Ten Chars!",
         {std::string(73, 'A'), "", "short", "M\x81nchen \x84 \x94 \xE1 \xB0\xB1\xB2\xDB \x01\x02\x03 \x7F \x9B",
          "<script>alert(1)</script>", "here & \"quotes\" 'too'", std::string(72, '\xC4')},
         21},
        {"long name wraps the header",
         std::string(40, 'N') + "<b>&amp;</b>" + std::string(30, 'n'),
         {"one", "two"},
         22},
        {"empty wall, no name", "", {}, 21},
        {"codes inside comments",
         "Codes",
         {"\x1b[5;31mblinks\x1b[0m on", "\x1b[7mreverse", "\x1b[10;5Hjumps", "\x1b[s\x1b[3Aup\x1b[u",
          "\x1b[999Cdigits", "\x1b[2Kcleared", "back\b\b\bspace", "a\ttab", "\x1b[?25lset-up \x1b(Bcharset\x1b(0 too"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wall.config.bbsName = c.bbsName.c_str();
        WriteWall(c.lines);
        ExportWall();
        std::string ansi = ReadFileBytes(dir.File("wall.ans"));
        ASSERT_GE(ansi.size(), kClosing.size());
        ASSERT_EQ(ansi.substr(ansi.size() - kClosing.size()), kClosing);
        // The board stops at the closing codes' Ctrl-A: the screen as it
        // stands there is the one the page shows.
        PcScreen pc;
        pc.Feed(ansi.substr(0, ansi.size() - kClosing.size()));

        std::string page = ReadFileBytes(dir.File("wall.html"));
        ExpectSelfContained(page);
        ParsedPage parsed = ParsePage(page);
        ASSERT_EQ(parsed.error, "");
        ExpectOnlyThePagesOwnElements(parsed);
        if (c.rows) {
            EXPECT_EQ(parsed.rows.size(), c.rows);
        }
        ASSERT_LE(parsed.rows.size(), static_cast<size_t>(PcScreen::kRows));
        for (int row = 1; row <= PcScreen::kRows; ++row) {
            SCOPED_TRACE(row);
            if (row > static_cast<int>(parsed.rows.size())) {
                for (int col = 1; col <= PcScreen::kColumns; ++col) {
                    uint8_t ch = pc.CharAt(col, row);
                    EXPECT_TRUE((ch == ' ' || ch == 0 || ch == 0xFF) && (pc.AttrAt(col, row) & 0x70) == 0) << col;
                }
                continue;
            }
            const std::vector<PageCell>& cells = parsed.rows[row - 1];
            ASSERT_EQ(cells.size(), static_cast<size_t>(PcScreen::kColumns));
            for (int col = 1; col <= PcScreen::kColumns; ++col) {
                const PageCell& cell = cells[col - 1];
                uint8_t attr = pc.AttrAt(col, row);
                EXPECT_EQ(cell.glyph, Cp437ToUnicode(pc.CharAt(col, row))) << col;
                EXPECT_EQ(cell.fg, PcColourHex(attr & 0x0F)) << col;
                EXPECT_EQ(cell.bg, PcColourHex((attr >> 4) & 0x07)) << col;
                EXPECT_EQ(cell.blink, (attr & 0x80) != 0) << col;
            }
        }
    }
}

// The reference screen the page is held against draws what the door's own
// local screen draws for the same bytes: the ANSI exports of several walls,
// and the codes' corner cases (defaults, refused moves, a parameter past
// 255, the wrap at column 80, scrolling, lines put in and taken out).
TEST_F(WallPage, TheReferenceScreenDrawsWhatTheDoorsLocalScreenDraws) {
    std::vector<std::string> streams = {
        "\x1b[1;33mX\x1b[44mY\x1b[0mZ\x1b[7mR\x1b[8mH\x1b[4mU\x1b[24mu\x1b[27mn\x1b[1;2;22mb\x1b[5;31mk\x1b[25ml",
        "\x1b[3;1H\x1b[5Aa\x1b[2Ab\x1b[255Dc\x1b[300Cd\x1b[0Ae\x1b[Hf\x1b[0;0Hg\x1b[10;5fh",
        "\x1b[5;5Hs\x1b[s\x1b[20;70Hmoved\x1b[ut\x1b[uu\x1b[2;2H\x1b[Kcut\x1b[5K",
        std::string(80, 'w') + "x" + std::string(79, 'y') + "\b\bz\rq\a",
        "top\r\n" + std::string(30, '\n') + "\x1b[44mbottom\x1b[2L\x1b[Mline\x1b[3M\x1b[L",
        "\x1b[1;32mgreen\x1bHhome\x1b[;5Hfive\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;"
        "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;"
        "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mmany\x1b[2J\x1b[41mafter clear\x1b[99Bdown",
        "a\tb\tc" + std::string(60, '.') + "\t\td\x1b[?25le\x1b(Bf\x1b(0g\x1b[=5h\x1b[>ch\x1b[ qi\x1b[m\x1b" "Aj",
        "\x1b[u not saved yet\x1b[30;100H\x1b[40;40Hedge\x1b[0mA\x1b[1;36mB\x1b[1;25mC\x1b[5;25mD",
    };
    for (const auto& lines : {std::vector<std::string>{std::string(73, 'A'), "", "\x81\xB0\xDB\x01"},
                              std::vector<std::string>{"\x1b[5;31mblinks", "\x1b[10;5Hjumps", "\x1b[2Kcut"}}) {
        wall.config.bbsName = "Ref";
        WriteWall(lines);
        ExportWall();
        std::string ansi = ReadFileBytes(dir.File("wall.ans"));
        streams.push_back(ansi.substr(0, ansi.size() - kClosing.size()));
    }
    wall.config.bbsName = std::string(200, 'L').c_str();
    ExportWall();
    std::string ansi = ReadFileBytes(dir.File("wall.ans"));
    streams.push_back(ansi.substr(0, ansi.size() - kClosing.size()));

    for (const std::string& bytes : streams) {
        SCOPED_TRACE(bytes.substr(0, 60));
        ScreenReset();
        ScreenWindow(1, 1, kScreenColumns, kScreenRows);
        localAttr = 0x07;
        door.remoteAttr = 0x07;
        ScreenClear();
        emulation = EmulationState{};
        for (unsigned char c : bytes) LocalEmulate(c);
        PcScreen pc;
        pc.Feed(bytes);
        for (int row = 1; row <= kScreenRows; ++row)
            for (int col = 1; col <= kScreenColumns; ++col) {
                const uint8_t* cell = &screenBuffer[((row - 1) * kScreenColumns + col - 1) * 2];
                ASSERT_EQ(pc.CharAt(col, row), cell[0]) << col << "," << row;
                ASSERT_EQ(pc.AttrAt(col, row), cell[1]) << col << "," << row;
            }
        EXPECT_EQ(pc.column, CursorX());
        EXPECT_EQ(pc.row, CursorY());
        EXPECT_EQ(pc.attribute, localAttr);
    }
}

// The frame as the PC draws it, cell by cell on the page: the glyphs as
// their Unicode characters in the frame's colours, the board's name in
// green, the product name in its letters' colours; a comment's characters
// as theirs.
TEST_F(WallPage, TheFrameInItsGlyphsAndColours) {
    wall.config.bbsName = "Ten Chars!";
    WriteWall({"M\x81nchen \xB0\xB1\xB2 \x01 \xE1"});
    ExportWall();
    ParsedPage parsed = ParsePage(ReadFileBytes(dir.File("wall.html")));
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.rows.size(), 21u);
    EXPECT_EQ(parsed.title, "Ten Chars! - MURALIS");
    struct Expect {
        int row, col;
        uint32_t glyph;
        const char *fg, *bg;
    };
    const Expect cells[] = {
        {1, 1, 0x2590, "#000000", "#0000aa"},  {1, 2, 0x258C, "#555555", "#aaaaaa"},
        {1, 3, 0x258C, "#ffffff", "#0000aa"},  {1, 4, 0x2500, "#ffffff", "#0000aa"},
        {1, 67, 'T', "#55ff55", "#0000aa"},    {1, 78, 0x258C, "#ffffff", "#aaaaaa"},
        {1, 79, 0x258C, "#555555", "#000000"}, {1, 80, ' ', "#555555", "#0000aa"},
        {10, 1, 0x2590, "#000000", "#0000aa"}, {10, 78, 0x258C, "#ffffff", "#aaaaaa"},
        {21, 4, 'M', "#55ff55", "#0000aa"},    {21, 6, 'U', "#ff5555", "#0000aa"},
        {21, 21, 0x2500, "#ffffff", "#0000aa"},
    };
    // A comment's CP437 characters as their Unicode ones.
    EXPECT_NE(RowText(parsed.rows[1]).find("M\u00FCnchen \u2591\u2592\u2593 \u263A \u00DF"), std::string::npos)
        << RowText(parsed.rows[1]);
    for (const Expect& e : cells) {
        SCOPED_TRACE(std::to_string(e.row) + "," + std::to_string(e.col));
        const PageCell& cell = parsed.rows[e.row - 1][e.col - 1];
        EXPECT_EQ(cell.glyph, e.glyph);
        EXPECT_EQ(cell.fg, e.fg);
        EXPECT_EQ(cell.bg, e.bg);
    }
}

// A comment and a board's name that look like markup show as written and
// add no element, in the screen and in the title.
TEST_F(WallPage, MarkupInACommentOrTheNameShowsAsWritten) {
    struct Case {
        std::string text, escaped;
    };
    const Case cases[] = {
        {"<", "&lt;"},
        {">", "&gt;"},
        {"&", "&amp;"},
        {"\"", "&quot;"},
        {"'", "&#39;"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"&<>", "&quot;&amp;&lt;&gt;"},
        {"</pre><img src=x onerror=alert(1)><pre>", "&lt;/pre&gt;&lt;img src=x onerror=alert(1)&gt;&lt;pre&gt;"},
        {"&lt; is not <", "&amp;lt; is not &lt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        wall.config.bbsName = c.text.c_str();
        wall.newComment = c.text.c_str();
        ASSERT_TRUE(SaveComment());
        std::string page = ReadFileBytes(dir.File("wall.html"));
        EXPECT_EQ(page.find("<script"), std::string::npos);
        ParsedPage parsed = ParsePage(page);
        ASSERT_EQ(parsed.error, "");
        ExpectOnlyThePagesOwnElements(parsed);
        EXPECT_EQ(parsed.title, c.text + " - MURALIS");
        EXPECT_NE(page.find("<title>" + c.escaped + " - MURALIS</title>"), std::string::npos);
        // The newest comment is on row 20, the name on row 1.
        ASSERT_EQ(parsed.rows.size(), 21u);
        EXPECT_NE(RowText(parsed.rows[19]).find(c.text), std::string::npos) << RowText(parsed.rows[19]);
        EXPECT_NE(RowText(parsed.rows[0]).find(" " + c.text + " "), std::string::npos) << RowText(parsed.rows[0]);
    }
}

// Without the setting there is no page; with it alone there is one.
TEST_F(WallPage, WrittenOnlyWhenNamed) {
    wall.config.htmlFilePath = "";
    wall.config.asciiFilePath = dir.File("wall.asc").c_str();
    wall.newComment = "no page";
    ASSERT_TRUE(SaveComment());
    EXPECT_TRUE(PathExists(dir.File("wall.ans")));
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(ReadFileBytes(e.path().string()).find("<!DOCTYPE html>"), std::string::npos) << e.path();

    wall.config.ansiFilePath = "";
    wall.config.asciiFilePath = "";
    wall.config.htmlFilePath = dir.File("only.html").c_str();
    wall.newComment = "page alone";
    ASSERT_TRUE(SaveComment());
    ParsedPage parsed = ParsePage(ReadFileBytes(dir.File("only.html")));
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.rows.size(), 21u);
    EXPECT_NE(RowText(parsed.rows[19]).find("page alone"), std::string::npos);
    EXPECT_NE(RowText(parsed.rows[18]).find("no page"), std::string::npos);
}

// A page that cannot be written is told in the activity log; the comment is
// saved and the other exports are written all the same, and no temporary
// file stays.
TEST_F(WallPage, AFailedPageIsLoggedAndTheSaveGoesOn) {
    std::filesystem::create_directory(dir.File("a-directory"));
    struct Case {
        std::string path, why;
    };
    const Case cases[] = {
        {dir.File("no/such/dir/wall.html"), "path not found"},
        {dir.File("a-directory"), "is a directory"},
    };
    wall.config.asciiFilePath = dir.File("wall.asc").c_str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove(dir.File("wall.ans"));
        std::filesystem::remove(dir.File("wall.asc"));
        wall.config.htmlFilePath = c.path.c_str();
        wall.newComment = ("saved despite " + c.why).c_str();
        EXPECT_TRUE(SaveComment());
        EXPECT_NE(Wall().find("saved despite " + c.why + "\r\n"), std::string::npos);
        EXPECT_NE(ReadFileBytes(dir.File("MURALIS.LOG")).find("Comment : saved despite " + c.why), std::string::npos);
        EXPECT_NE(ReadFileBytes(dir.File("wall.ans")).find("saved despite " + c.why), std::string::npos);
        EXPECT_NE(ReadFileBytes(dir.File("wall.asc")).find("saved despite " + c.why), std::string::npos);
        std::string log = ReadFileBytes(dir.File("RA.LOG"));
        EXPECT_NE(log.find("Wall export not written: " + c.path + ": " + c.why), std::string::npos) << log;
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path))
        EXPECT_FALSE(std::regex_search(e.path().filename().string(), std::regex("\\.t[0-9]+$"))) << e.path();
}

// Debian's Chromium, headless, loads the page and takes its screenshot;
// the frame is there in its colours at the places of its cells. The cell
// size is the browser's font's: it is measured from the picture (the
// frame's last column is blue on every one of its 21 rows, the page around
// it black).
TEST_F(WallPage, ChromiumShowsTheFrameInItsColours) {
    std::string chromium = ShellOutput("command -v chromium");
    while (!chromium.empty() && (chromium.back() == '\n' || chromium.back() == '\r')) chromium.pop_back();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";

    wall.config.bbsName = "Web Board";
    WriteWall({"first", std::string(73, 'X'), "<b>not bold</b>"});
    ExportWall();
    TempDir profile;
    std::string shot = dir.File("shot.png");
    ChildOptions options;
    options.env["HOME"] = profile.path;
    options.timeoutMs = 60000;
    ChildResult r = RunChild({chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                              "--force-device-scale-factor=1", "--no-first-run", "--user-data-dir=" + profile.path,
                              "--window-size=1000,500", "--screenshot=" + shot, "file://" + dir.File("wall.html")},
                             options);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    PngImage image;
    std::string why;
    ASSERT_TRUE(DecodePng(ReadFileBytes(shot), image, why)) << why;
    ASSERT_EQ(image.width, 1000);

    auto is = [&](int x, int y, int colour) {
        uint8_t r, g, b;
        PcColourRgb(colour, r, g, b);
        const uint8_t* p = image.At(x, y);
        return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
    };
    const int kBlack = 0, kBlue = 1, kLightGrey = 7, kDarkGrey = 8, kWhite = 15;
    // The frame's width: up to the end of the blue of column 80 of row 1.
    int width = 0;
    for (int x = 0; x < image.width; ++x)
        if (is(x, 4, kBlue)) width = x + 1;
    ASSERT_GT(width, 80 * 5);
    ASSERT_LT(width, image.width);
    EXPECT_TRUE(is(width, 4, kBlack));
    double cellWidth = width / 80.0;
    int lastColumnX = static_cast<int>(79.5 * cellWidth);
    int height = 0;
    for (int y = 0; y < image.height; ++y)
        if (is(lastColumnX, y, kBlue)) height = y + 1;
    ASSERT_LT(height, image.height);
    EXPECT_TRUE(is(lastColumnX, height, kBlack));
    double cellHeight = height / 21.0;
    ASSERT_GT(cellHeight, 8);

    // Each half of a frame cell: the glyph's colour on its side, the
    // background's on the other.
    auto at = [&](int row, int col, double across) {
        return std::pair<int, int>{static_cast<int>((col - 1 + across) * cellWidth),
                                   static_cast<int>((row - 0.5) * cellHeight)};
    };
    struct Half {
        int col;
        double across;
        int colour;
    };
    const Half halves[] = {
        {1, 0.2, kBlue},      {1, 0.8, kBlack},     {2, 0.2, kDarkGrey}, {2, 0.8, kLightGrey},
        {3, 0.2, kWhite},     {3, 0.8, kBlue},      {78, 0.2, kWhite},   {78, 0.8, kLightGrey},
        {79, 0.2, kDarkGrey}, {79, 0.8, kBlack},    {80, 0.5, kBlue},
    };
    for (int row : {1, 2, 11, 20, 21}) {
        for (const Half& h : halves) {
            auto [x, y] = at(row, h.col, h.across);
            const uint8_t* p = image.At(x, y);
            EXPECT_TRUE(is(x, y, h.colour)) << "row " << row << " column " << h.col << " at " << x << "," << y
                                            << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        }
    }
    // Below the frame the page is black.
    auto [x, y] = at(23, 40, 0.5);
    EXPECT_TRUE(is(x, y, kBlack));
}

}  // namespace
