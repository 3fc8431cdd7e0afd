// makedemo DIR: writes the wall's own files for the demo door directory:
// muralis.cfg, three background pictures (board1..3, ANSI and plain
// variants) and an empty wall. A wall left by an earlier demo run is kept.
// The board files of the demo node come from makeboard --demo.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>


namespace {

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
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

const char kConfig[] =
    "; The wall's settings. NAME=VALUE, one per line; ';' starts a comment.\r\n"
    "BBSNAME=The Demo Board\r\n"
    "; Where the copies of the wall go that the board can show to everyone\r\n"
    "; (C: is the demo directory, through TOLK_DRIVE_C).\r\n"
    "ANSIFILEPATH=C:\\MURALIS.ANS\r\n"
    "ASCIIFILEPATH=C:\\MURALIS.ASC\r\n"
    "ASKFORINPUTSTRING=Write on the wall? Y = yes, N = leave, any other key = look again \r\n"
    "ENTERSTRING=Type your line (up to 73 characters) and press Enter:\r\n"
    "YESSTRING=Y\r\n"
    "NOSTRING=N\r\n"
    "SAVESTRING=Put your line on the wall? (Y/N) \r\n"
    "BOARDNUMBERS=3\r\n"
    "NUMBERS=Y\r\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemo DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);

    bool ok = WriteBytes(dir + "/muralis.cfg", kConfig);
    void (*pictures[3])(std::string&, std::string&) = {BrickWall, NightSky, StoneWall};
    for (int i = 0; i < 3; ++i) {
        std::string ansi, plain;
        pictures[i](ansi, plain);
        std::string base = dir + "/board" + std::to_string(i + 1);
        ok = ok && WriteBytes(base + ".ANS", ansi) && WriteBytes(base + ".ASC", plain);
    }
    if (!Exists(dir + "/muralis.txt")) {
        std::string empty;
        for (int i = 0; i < 19; ++i) empty += "\r\n";
        ok = ok && WriteBytes(dir + "/muralis.txt", empty);
    }

    if (!ok) {
        std::fprintf(stderr, "makedemo: cannot write the demo in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
