// makedemo [--sample] DIR: writes the wall's own files for a door
// directory: muralis.cfg, three background pictures (board1..3, ANSI and
// plain variants) and an empty wall. A file that is already there is kept:
// a sysop's edited settings and pictures and the wall of earlier runs stay.
// The board files of the demo node come from makeboard --demo.
//
// Without --sample the settings are the demo's (the wall's exports on the
// demo's drive C:); with it they are the installed sample's, whose exports
// the sysop points at the board's bulletin directory.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>


namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Writes the file unless something of that name is there already.
bool WriteIfMissing(const std::string& path, const std::string& bytes) {
    if (Exists(path)) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The pictures are 21 rows of 79 columns, so that no row wraps on an
// 80-column screen and rows 22 to 25 stay free for the question, the banner
// and the status line. Each picture comes as ANSI art and as plain text.
constexpr int kRows = 21;
constexpr int kColumns = 79;

std::string Sgr(const char* params) { return std::string("\x1b[") + params + "m"; }

// A brick wall: courses of bricks, each course shifted by half a brick.
void BrickWall(std::string& ansi, std::string& plain) {
    ansi = Sgr("0") + "\x1b[2J";
    for (int row = 0; row < kRows; ++row) {
        bool mortar = row % 2 == 1;
        int shift = (row / 2) % 2 == 0 ? 0 : 5;
        ansi += mortar ? Sgr("0;37;40") : Sgr("0;31;41");
        for (int col = 0; col < kColumns; ++col) {
            bool joint = (col + shift) % 10 == 9;
            if (mortar) {
                ansi += '\xC4';
                plain += '-';
            } else if (joint) {
                ansi += Sgr("37;40") + "\xB3" + Sgr("31;41");
                plain += '|';
            } else {
                ansi += '\xB1';
                plain += '#';
            }
        }
        ansi += Sgr("0") + "\r\n";
        plain += "\r\n";
    }
}

// A night sky over a row of roofs.
void NightSky(std::string& ansi, std::string& plain) {
    ansi = Sgr("0;44") + "\x1b[2J";
    unsigned seed = 7;
    for (int row = 0; row < kRows; ++row) {
        ansi += Sgr("0;1;37;44");
        for (int col = 0; col < kColumns; ++col) {
            seed = seed * 1103515245u + 12345u;
            bool roof = row >= kRows - 3 && ((col / 6) % 3 != 1 || row == kRows - 1);
            bool moon = (row - 3) * (row - 3) * 4 + (col - 64) * (col - 64) < 20;
            if (roof) {
                ansi += Sgr("0;30;40") + " " + Sgr("0;1;37;44");
                plain += '=';
            } else if (moon) {
                ansi += Sgr("1;33;44") + "\xDB" + Sgr("0;1;37;44");
                plain += 'O';
            } else if ((seed >> 16) % 23 == 0) {
                ansi += (seed >> 8) % 2 ? "*" : "\xFA";
                plain += (seed >> 8) % 2 ? '*' : '.';
            } else {
                ansi += ' ';
                plain += ' ';
            }
        }
        ansi += Sgr("0") + "\r\n";
        plain += "\r\n";
    }
}

// A dry-stone wall of grey stones of different sizes.
void StoneWall(std::string& ansi, std::string& plain) {
    ansi = Sgr("0") + "\x1b[2J";
    static const char* shades[3] = {"\xB0", "\xB1", "\xB2"};
    for (int row = 0; row < kRows; ++row) {
        int course = row / 3;
        bool seam = row % 3 == 2;
        for (int col = 0; col < kColumns; ++col) {
            int width = 7 + (course * 3 + col / 11) % 5;
            int stone = (col + course * 4) / width;
            bool joint = (col + course * 4) % width == 0;
            if (seam || joint) {
                ansi += Sgr("0;30;40") + " ";
                plain += seam ? '_' : '|';
            } else {
                ansi += Sgr((stone + course) % 2 ? "0;37;40" : "0;1;30;47") + shades[(stone + course) % 3];
                plain += (stone + course) % 2 ? 'o' : '%';
            }
        }
        ansi += Sgr("0") + "\r\n";
        plain += "\r\n";
    }
}

// The texts fit the 80 columns of the caller's screen: the question with
// the farewell after it, and the save question with " saving new muralis"
// and the dot for each of the 2 x 19 exported lines after it.
const char kTexts[] =
    "ASKFORINPUTSTRING=Write on the wall? Y = yes, N = leave, other key = look again \r\n"
    "ENTERSTRING=Type your line (up to 73 characters) and press Enter:\r\n"
    "YESSTRING=Y\r\n"
    "NOSTRING=N\r\n"
    "SAVESTRING=Save your line? (Y/N) \r\n"
    "BOARDNUMBERS=3\r\n"
    "NUMBERS=Y\r\n";

const char kDemoConfig[] =
    "; The wall's settings. NAME=VALUE, one per line; ';' starts a comment.\r\n"
    "BBSNAME=The Demo Board\r\n"
    "; Where the copies of the wall go that the board can show to everyone\r\n"
    "; (C: is the demo directory, through TOLK_DRIVE_C).\r\n"
    "ANSIFILEPATH=C:\\MURALIS.ANS\r\n"
    "ASCIIFILEPATH=C:\\MURALIS.ASC\r\n"
    "; The wall as a web page for the board's web server (no script, nothing\r\n"
    "; fetched from elsewhere); name the file to switch it on:\r\n"
    ";HTMLFILEPATH=C:\\muralis.html\r\n";

const char kSampleConfig[] =
    "; The wall's settings. NAME=VALUE, one per line; ';' starts a comment.\r\n"
    "; The texts may carry colour codes such as `a14: (see muralis(1)).\r\n"
    "BBSNAME=Your Board\r\n"
    "; After each new line the wall is written as ANSI and as plain text, for\r\n"
    "; the board to show as a bulletin. Name the files to switch that on:\r\n"
    ";ANSIFILEPATH=/srv/bbs/text/MURALIS.ANS\r\n"
    ";ASCIIFILEPATH=/srv/bbs/text/MURALIS.ASC\r\n"
    "; The wall as a web page, for the board's web server to serve as it stands\r\n"
    "; (in a directory the door's user may make files in):\r\n"
    ";HTMLFILEPATH=/var/www/html/muralis/index.html\r\n";

const char kUsage[] =
    "usage: makedemo [--sample] DIR\n"
    "Writes the wall's own files into the door directory DIR (made when missing):\n"
    "muralis.cfg, the pictures board1..3 (.ANS and .ASC) and an empty wall\n"
    "(muralis.txt). Files already there are kept.\n"
    "\n"
    "  --sample   the settings of the installed sample: no demo drive, the wall's\n"
    "             exports left for the sysop to name\n"
    "  --help     this text\n";

}  // namespace

int main(int argc, char** argv) {
    bool sample = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (word == "--sample") {
            sample = true;
        } else if (word.rfind("-", 0) == 0 || !dir.empty()) {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            dir = word;
        }
    }
    if (dir.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    mkdir(dir.c_str(), 0755);

    bool ok = WriteIfMissing(dir + "/muralis.cfg", std::string(sample ? kSampleConfig : kDemoConfig) + kTexts);
    void (*pictures[3])(std::string&, std::string&) = {BrickWall, NightSky, StoneWall};
    for (int i = 0; i < 3; ++i) {
        std::string ansi, plain;
        pictures[i](ansi, plain);
        std::string base = dir + "/board" + std::to_string(i + 1);
        ok = ok && WriteIfMissing(base + ".ANS", ansi) && WriteIfMissing(base + ".ASC", plain);
    }
    std::string empty;
    for (int i = 0; i < 19; ++i) empty += "\r\n";
    ok = ok && WriteIfMissing(dir + "/muralis.txt", empty);

    if (!ok) {
        std::fprintf(stderr, "makedemo: cannot write the door files in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
