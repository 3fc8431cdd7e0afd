// makeboard DIR [options]: writes the board files of one RemoteAccess 2.x
// node around the door, for sysops trying the door and for tests.
//
//   CONFIG.RA, MODEM.RA, USERON.BBS, LIMITS.RA, PageStat.RA   system directory
//   EXITINFO.BBS, DORINFO1.DEF     the node directory DIR on a multi-line
//                                  board, else the system directory
//
//   LANGUAGE.RA, ENGLISH.RAL       system directory: language 1 with the
//                                  door's own English texts, or the
//                                  languages and .RAL files given by
//                                  --language-ra, --ral and --ral-text
//
// The system directory is DIR unless --system-dir names another one; the
// door then finds CONFIG.RA through the environment variable RA. With
// --proboard the node is a ProBoard one instead: CONFIG.PRO, MODEM.PRO and
// ONLINE.PRO in the system directory (found through PROBOARD), EXITINFO.BBS
// and DORINFO1.DEF in DIR. With --door32, --doorsys or --dorinfo it is a
// node of a board of today: only that drop file (or those) in DIR.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "supervision/language.h"
#include "tools/lib/boardfiles.h"
#include "tools/lib/language_files.h"
#include "tools/lib/proboard_files.h"

namespace {

const char kUsage[] =
    "usage: makeboard DIR [options]\n"
    "Writes the RemoteAccess 2.x board files of one node, for a caller that the\n"
    "door is then started for in DIR.\n"
    "\n"
    "  --demo                a demo node for a caller at the local keyboard\n"
    "                        (paging hours, limits, page status; flags override)\n"
    "caller (EXITINFO.BBS, USERON.BBS):\n"
    "  --name \"First Last\"   caller's name (default \"Test Caller\")\n"
    "  --handle TEXT         caller's alias\n"
    "  --location TEXT       caller's location\n"
    "  --baud N              connect speed; 0 = local caller (default 0)\n"
    "  --ansi | --no-ansi    ANSI terminal (default on)\n"
    "  --avatar              AVATAR terminal\n"
    "  --rip                 RIP graphics\n"
    "  --time-left N         minutes left (default 60)\n"
    "  --minutes-used N      minutes used today (default 0)\n"
    "  --security N          security level (default 100)\n"
    "  --date-format N       1 DD-MM-YY, 2 MM-DD-YY, 3 YY-MM-DD, 4 DD-Mon-YY\n"
    "  --language N          language number (default 1)\n"
    "  --status-page N       status-line page (default 1)\n"
    "  --node N              the caller's line in USERON.BBS (default 1)\n"
    "  --no-useron           write no USERON.BBS\n"
    "board (CONFIG.RA, MODEM.RA, DORINFO1.DEF):\n"
    "  --system-dir DIR      the board's system directory (default DIR)\n"
    "  --system-path TEXT    system path as stored in CONFIG.RA (default: the\n"
    "                        system directory's full path)\n"
    "  --multiline           a multi-line board (drop files in DIR)\n"
    "  --version N           CONFIG.RA version, e.g. 0x01FF (default 0x0200)\n"
    "  --sysop NAME          sysop's name (default \"Sysop\")\n"
    "  --log FILE            activity log; \"*N\" is the node number\n"
    "                        (default: RA.LOG in the system directory)\n"
    "  --log-style N         0 RemoteAccess style (default), else short lines\n"
    "  --semaphore-dir DIR   directory of the node status files\n"
    "  --text-path DIR       directory of the board's display files\n"
    "  --page-hours HH:MM-HH:MM   paging hours on every day\n"
    "  --com N               COM port in DORINFO1.DEF (default 0 local, else 1)\n"
    "  --error-free TEXT     MODEM.RA text for error-corrected connections\n"
    "other files:\n"
    "  --limits SEC:MIN[:KB][,...]  LIMITS.RA records: level, daily minutes,\n"
    "                        download limit at every speed\n"
    "  --page-status N       PageStat.RA with mode N (1 hours, 2 off, 3 on)\n"
    "  --language-ra NAME,RAL[,TEXTDIR]  one LANGUAGE.RA record: the language's\n"
    "                        name, .RAL file and display-file directory; repeat\n"
    "                        for languages 2, 3, ...\n"
    "  --ral FILE            a .RAL file (a relative name is in DIR), holding the\n"
    "                        --ral-text values that follow it\n"
    "  --ral-text N[:COLOUR]=TEXT  text N of that file, with its colour byte\n"
    "                        (default 0); \\xNN in TEXT is the byte NN\n"
    "  --no-language         write no LANGUAGE.RA and ENGLISH.RAL\n"
    "ProBoard instead of RemoteAccess:\n"
    "  --proboard            CONFIG.PRO, MODEM.PRO, ONLINE.PRO in the system\n"
    "                        directory; EXITINFO.BBS and DORINFO1.DEF in DIR\n"
    "  --exitinfo-size N     1493 (ProBoard 1.3x layout, default) or 2363\n"
    "a board of today instead (only its drop file, in DIR; the flags combine):\n"
    "  --door32              DOOR32.SYS: a telnet caller with --socket, a serial\n"
    "                        one with --baud (on --com, default 1), else local\n"
    "  --socket N            DOOR32.SYS: the handle of the caller's socket\n"
    "  --doorsys             DOOR.SYS (the port from --com, COM0 when local)\n"
    "  --dorinfo             DORINFO1.DEF, or DORINFOn.DEF for --node n\n"
    "  --help                this text\n";

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "makeboard: %s\n", message.c_str());
    std::exit(2);
}

// Decimal, or hexadecimal after "0x" (a version such as 0x01FF); a leading
// zero is just a zero, never an octal number ("--security 010" is 10).
long Number(const std::string& flag, const std::string& text, long low, long high) {
    errno = 0;
    char* end = nullptr;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    long v = std::strtol(text.c_str(), &end, hex ? 16 : 10);
    if (text.empty() || errno != 0 || *end != '\0' || v < low || v > high)
        Fail(flag + " wants a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" +
             text + "\"");
    return v;
}

std::string FullPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) Fail("cannot find the current directory");
    return std::string(cwd) + "/" + path;
}

// A CONFIG.RA text field holds at most 60 characters; a longer value would
// silently point the door somewhere else.
std::string Field60(const std::string& what, const std::string& value) {
    if (value.size() > 60) Fail(what + " is longer than 60 characters: " + value);
    return value;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeDirectory(const std::string& path) {
    if (IsDirectory(path)) return;
    if (mkdir(path.c_str(), 0755) != 0) Fail("cannot make the directory " + path + ": " + std::strerror(errno));
}

bool ValidTime(const std::string& t) {
    return t.size() == 5 && t[2] == ':' && std::isdigit(static_cast<unsigned char>(t[0])) &&
           std::isdigit(static_cast<unsigned char>(t[1])) && std::isdigit(static_cast<unsigned char>(t[3])) &&
           std::isdigit(static_cast<unsigned char>(t[4]));
}

std::vector<LimitsValues> ParseLimits(const std::string& text) {
    std::vector<LimitsValues> records;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::vector<std::string> parts;
        size_t p = 0;
        for (;;) {
            size_t colon = item.find(':', p);
            parts.push_back(item.substr(p, colon == std::string::npos ? std::string::npos : colon - p));
            if (colon == std::string::npos) break;
            p = colon + 1;
        }
        if (parts.size() < 2 || parts.size() > 3) Fail("--limits wants SEC:MIN[:KB] items, not \"" + item + "\"");
        LimitsValues v;
        v.security = static_cast<uint16_t>(Number("--limits", parts[0], 0, 65535));
        v.dailyMinutes = static_cast<uint16_t>(Number("--limits", parts[1], 0, 65535));
        uint16_t kb = parts.size() == 3 ? static_cast<uint16_t>(Number("--limits", parts[2], 0, 65535)) : 0;
        for (uint16_t& limit : v.downloadLimits) limit = kb;
        records.push_back(v);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return records;
}

// "\\xNN" is the byte NN, "\\\\" a backslash; everything else as written.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        size_t comma = text.find(',', pos);
        parts.push_back(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) return parts;
        pos = comma + 1;
    }
}

// A .RAL file to write: its path and texts by number (1-based).
struct RalFile {
    std::string path;
    std::vector<RalEntry> texts;
};

void Write(const std::string& path, const std::string& bytes) {
    if (!WriteBoardFile(path, bytes)) Fail("cannot write " + path);
    std::printf("  %s\n", path.c_str());
}

DorInfoValues DorInfoFor(const ExitInfoValues& exitInfo, const std::string& sysop, int comPort) {
    DorInfoValues d;
    size_t blank = exitInfo.userName.find(' ');
    d.userFirst = exitInfo.userName.substr(0, blank);
    d.userLast = blank == std::string::npos ? "" : exitInfo.userName.substr(blank + 1);
    d.location = exitInfo.userLocation;
    d.comPort = comPort;
    d.baud = exitInfo.baud;
    d.graphics = exitInfo.avatar ? 2 : exitInfo.ansi ? 1 : 0;
    d.security = exitInfo.security;
    d.timeLeft = exitInfo.timeLeft;
    d.sysopFirst = sysop;
    d.sysopLast = "";
    return d;
}

// Language 1 with the door's built-in English texts, so that the door
// finds a language file as it would on a real board (and leaves the
// caller's language number as it was).
void WriteLanguage(const std::string& dir, const std::string& systemDir) {
    std::vector<RalEntry> entries;
    for (size_t i = 0; i < BuiltInLanguageTextCount(); ++i) {
        uint16_t n = BuiltInLanguageTextNumber(i);
        if (entries.size() < n) entries.resize(n);
        entries[n - 1].text = BuiltInLanguageText(n).str();
    }
    std::string ral = systemDir + "/ENGLISH.RAL";
    // The name is used as given, relative to the node directory.
    std::string stored = systemDir == dir ? "ENGLISH.RAL" : Field60("the language file name", ral);
    if (!WriteRalFile(ral, entries)) Fail("cannot write " + ral);
    std::printf("  %s\n", ral.c_str());
    std::string languageRa = systemDir + "/LANGUAGE.RA";
    if (!WriteLanguageRa(languageRa, {{"English", stored, ""}})) Fail("cannot write " + languageRa);
    std::printf("  %s\n", languageRa.c_str());
}

// A ProBoard node: the configuration files in the system directory, the
// caller's drop files in the node directory.
int WriteProBoardNode(const std::string& dir, const std::string& systemDir, const ConfigRaValues& config,
                      const ExitInfoValues& exitInfo, uint8_t node, int comPort, int exitInfoSize) {
    ConfigProValues pro;
    pro.sysopName = config.sysopName;
    pro.textPath = config.textPath;
    pro.multiLine = config.multiLine;
    Write(systemDir + "/CONFIG.PRO", BuildConfigPro(pro));
    Write(systemDir + "/MODEM.PRO", BuildModemPro());
    std::vector<std::string> online(node > 0 ? node : 1);
    if (node > 0) online[node - 1] = exitInfo.userName;
    Write(systemDir + "/ONLINE.PRO", BuildOnlinePro(online));
    if (exitInfoSize == 2363) {
        Write(dir + "/EXITINFO.BBS", ImageBytes(BuildExitInfo(exitInfo)));
    } else {
        ProExitInfoValues e;
        e.baud = exitInfo.baud;
        e.userName = exitInfo.userName;
        e.userHandle = exitInfo.userHandle;
        e.userLocation = exitInfo.userLocation;
        e.attributes = static_cast<uint8_t>((exitInfo.clearScreen ? kAttrClearScreen : 0) |
                                            (exitInfo.pagePause ? kAttrPagePause : 0) | (exitInfo.ansi ? kAttrAnsi : 0));
        e.attributes2 = exitInfo.avatar ? kAttr2Avatar : 0;
        e.security = exitInfo.security;
        e.timeLeft = exitInfo.timeLeft;
        e.minutesUsedToday = exitInfo.minutesUsedToday;
        e.screenLength = exitInfo.screenLength;
        e.languageNumber = exitInfo.languageNumber;
        e.dateFormat = exitInfo.dateFormat;
        e.downloadLimit = exitInfo.downloadLimit;
        Write(dir + "/EXITINFO.BBS", BuildProExitInfo(e));
    }
    // ProBoard's DORINFO?.DEF has the same lines as RemoteAccess's.
    Write(dir + "/DORINFO1.DEF", BuildDorInfo(DorInfoFor(exitInfo, config.sysopName, comPort)));
    std::printf("Start the door in %s with PROBOARD=%s TASK=%d\n", dir.c_str(), systemDir.c_str(), node);
    return 0;
}

// A node of a board that leaves only a text drop file: each file asked for,
// in DIR.
int WriteDropFileNode(const std::string& dir, const ExitInfoValues& caller, const std::string& sysop, uint8_t node,
                      int comPort, int socket, bool door32, bool doorSys, bool dorInfo) {
    DropFileValues v;
    v.baud = caller.baud;
    v.port = comPort;
    v.node = node;
    v.userName = caller.userName;
    v.alias = caller.userHandle;
    v.location = caller.userLocation;
    v.security = caller.security;
    v.timeLeft = caller.timeLeft;
    v.emulation = caller.rip ? 3 : caller.avatar ? 2 : caller.ansi ? 1 : 0;
    v.screenLength = caller.screenLength;
    v.sysopName = sysop;
    if (door32) {
        DropFileValues d = v;
        d.commType = socket >= 0 ? 2 : caller.baud == 0 ? 0 : 1;
        d.port = socket >= 0 ? socket : comPort;
        Write(dir + "/DOOR32.SYS", BuildDoor32Sys(d));
    }
    if (doorSys) Write(dir + "/DOOR.SYS", BuildDoorSys(v));
    if (dorInfo) {
        std::string name = "DORINFO" + std::to_string(node > 1 ? node : 1) + ".DEF";
        Write(dir + "/" + name, BuildDorInfo(DorInfoFor(caller, sysop, comPort)));
    }
    std::printf("Start the door in %s\n", dir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::string dir = FullPath(args[0]);
    ConfigRaValues config;
    ModemRaValues modem;
    ExitInfoValues exitInfo;
    UserOnValues userOn;
    bool writeUserOn = true;
    std::string systemDir, systemPath, logFile;
    bool systemPathGiven = false, logGiven = false;
    int comPort = -1;
    std::vector<LimitsValues> limits;
    int pageStatus = -1;
    std::vector<LanguageRaEntry> languages;
    std::vector<RalFile> ralFiles;
    bool writeLanguage = true;
    bool proBoard = false;
    int exitInfoSize = 1493;
    bool writeDoor32 = false, writeDoorSys = false, writeDorInfo = false;
    int socket = -1;

    // --demo first, so that every other flag can change what it sets.
    for (const std::string& a : args)
        if (a == "--demo") {
            exitInfo.userName = "Demo Caller";
            exitInfo.userLocation = "Local";
            for (int day = 0; day < 7; ++day) {
                config.pageStart[day] = "08:00";
                config.pageEnd[day] = "22:00";
            }
            limits = {{10, 30, {}}, {100, 90, {}}, {200, 180, {}}};
            for (LimitsValues& l : limits)
                for (uint16_t& kb : l.downloadLimits) kb = static_cast<uint16_t>(l.security * 10);
            pageStatus = 1;
        }

    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& flag = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) Fail(flag + " wants a value");
            return args[++i];
        };
        if (flag == "--demo") {
        } else if (flag == "--name") {
            exitInfo.userName = value();
        } else if (flag == "--handle") {
            exitInfo.userHandle = value();
        } else if (flag == "--location") {
            exitInfo.userLocation = value();
        } else if (flag == "--baud") {
            exitInfo.baud = static_cast<uint16_t>(Number(flag, value(), 0, 65535));
        } else if (flag == "--ansi") {
            exitInfo.ansi = true;
        } else if (flag == "--no-ansi") {
            exitInfo.ansi = false;
        } else if (flag == "--avatar") {
            exitInfo.avatar = true;
        } else if (flag == "--rip") {
            exitInfo.rip = true;
        } else if (flag == "--time-left") {
            exitInfo.timeLeft = static_cast<uint16_t>(Number(flag, value(), 0, 65535));
        } else if (flag == "--minutes-used") {
            exitInfo.minutesUsedToday = static_cast<int16_t>(Number(flag, value(), -32768, 32767));
        } else if (flag == "--security") {
            exitInfo.security = static_cast<uint16_t>(Number(flag, value(), 0, 65535));
        } else if (flag == "--date-format") {
            exitInfo.dateFormat = static_cast<uint8_t>(Number(flag, value(), 0, 255));
        } else if (flag == "--language") {
            exitInfo.languageNumber = static_cast<uint8_t>(Number(flag, value(), 0, 255));
        } else if (flag == "--status-page") {
            exitInfo.statusLinePage = static_cast<uint8_t>(Number(flag, value(), 0, 255));
        } else if (flag == "--node") {
            userOn.line = static_cast<uint8_t>(Number(flag, value(), 0, 255));
        } else if (flag == "--no-useron") {
            writeUserOn = false;
        } else if (flag == "--system-dir") {
            systemDir = FullPath(value());
        } else if (flag == "--system-path") {
            systemPath = value();
            systemPathGiven = true;
        } else if (flag == "--multiline") {
            config.multiLine = true;
        } else if (flag == "--version") {
            config.versionId = static_cast<uint16_t>(Number(flag, value(), 0, 65535));
        } else if (flag == "--sysop") {
            config.sysopName = value();
        } else if (flag == "--log") {
            logFile = value();
            logGiven = true;
        } else if (flag == "--log-style") {
            config.logStyle = static_cast<uint8_t>(Number(flag, value(), 0, 255));
        } else if (flag == "--semaphore-dir") {
            config.semaphorePath = Field60("the semaphore directory", value());
        } else if (flag == "--text-path") {
            config.textPath = Field60("the text path", value());
        } else if (flag == "--page-hours") {
            std::string hours = value();
            std::string start = hours.substr(0, 5), end = hours.size() > 6 ? hours.substr(6) : "";
            if (hours.size() != 11 || hours[5] != '-' || !ValidTime(start) || !ValidTime(end))
                Fail("--page-hours wants HH:MM-HH:MM, not \"" + hours + "\"");
            for (int day = 0; day < 7; ++day) {
                config.pageStart[day] = start;
                config.pageEnd[day] = end;
            }
        } else if (flag == "--com") {
            comPort = static_cast<int>(Number(flag, value(), 0, 9));
        } else if (flag == "--error-free") {
            modem.errorFreeText = value();
        } else if (flag == "--limits") {
            limits = ParseLimits(value());
        } else if (flag == "--no-language") {
            writeLanguage = false;
        } else if (flag == "--proboard") {
            proBoard = true;
        } else if (flag == "--exitinfo-size") {
            exitInfoSize = static_cast<int>(Number(flag, value(), 1493, 2363));
            if (exitInfoSize != 1493 && exitInfoSize != 2363) Fail("--exitinfo-size is 1493 or 2363");
        } else if (flag == "--door32") {
            writeDoor32 = true;
        } else if (flag == "--doorsys") {
            writeDoorSys = true;
        } else if (flag == "--dorinfo") {
            writeDorInfo = true;
        } else if (flag == "--socket") {
            socket = static_cast<int>(Number(flag, value(), 0, 65535));
        } else if (flag == "--page-status") {
            pageStatus = static_cast<int>(Number(flag, value(), 0, 255));
        } else if (flag == "--language-ra") {
            std::vector<std::string> parts = SplitCommas(value());
            if (parts.size() < 2 || parts.size() > 3 || parts[1].empty())
                Fail("--language-ra wants NAME,RAL[,TEXTDIR]");
            if (parts[0].size() > 20) Fail("a language name holds at most 20 characters: " + parts[0]);
            languages.push_back({parts[0], Field60("the .RAL file name", parts[1]),
                                 parts.size() == 3 ? Field60("the display-file directory", parts[2]) : ""});
        } else if (flag == "--ral") {
            ralFiles.push_back({value(), {}});
        } else if (flag == "--ral-text") {
            if (ralFiles.empty()) Fail("--ral-text needs a --ral FILE before it");
            std::string item = value();
            size_t equals = item.find('=');
            if (equals == std::string::npos) Fail("--ral-text wants N[:COLOUR]=TEXT, not \"" + item + "\"");
            std::string key = item.substr(0, equals);
            size_t colon = key.find(':');
            long number = Number(flag, key.substr(0, colon), 1, 65535);
            long colour = colon == std::string::npos ? 0 : Number(flag, key.substr(colon + 1), 0, 255);
            std::vector<RalEntry>& texts = ralFiles.back().texts;
            if (texts.size() < static_cast<size_t>(number)) texts.resize(static_cast<size_t>(number));
            texts[static_cast<size_t>(number) - 1] = {static_cast<uint8_t>(colour), Unescape(item.substr(equals + 1))};
        } else {
            Fail("unknown option " + flag + " (see --help)");
        }
    }

    if (systemDir.empty()) systemDir = dir;
    if (comPort < 0) comPort = exitInfo.baud == 0 ? 0 : 1;
    if (!proBoard) {
        // Checked before anything is made, so a refused value leaves nothing behind.
        if (!systemPathGiven) systemPath = systemDir + "/";
        config.systemPath = Field60("the system path", systemPath);
        config.logFileName = Field60("the log file name", logGiven ? logFile : systemDir + "/RA.LOG");
        if (writeLanguage && languages.empty() && systemDir != dir)
            Field60("the language file name", systemDir + "/ENGLISH.RAL");
    }
    MakeDirectory(dir);
    MakeDirectory(systemDir);
    std::printf("makeboard: writing\n");
    if (writeDoor32 || writeDoorSys || writeDorInfo)
        return WriteDropFileNode(dir, exitInfo, config.sysopName, userOn.line, comPort, socket, writeDoor32,
                                 writeDoorSys, writeDorInfo);
    if (proBoard) return WriteProBoardNode(dir, systemDir, config, exitInfo, userOn.line, comPort, exitInfoSize);

    std::string dropDir = config.multiLine ? dir : systemDir;
    Write(systemDir + "/CONFIG.RA", ImageBytes(BuildConfigRa(config)));
    Write(systemDir + "/MODEM.RA", ImageBytes(BuildModemRa(modem)));
    Write(dropDir + "/EXITINFO.BBS", ImageBytes(BuildExitInfo(exitInfo)));

    DorInfoValues dorInfo = DorInfoFor(exitInfo, config.sysopName, comPort);
    Write(dropDir + "/DORINFO1.DEF", BuildDorInfo(dorInfo));

    if (writeUserOn) {
        userOn.name = exitInfo.userName;
        userOn.handle = exitInfo.userHandle;
        userOn.city = exitInfo.userLocation;
        Write(systemDir + "/USERON.BBS", BuildUserOnFile({userOn}));
    }
    if (!limits.empty()) Write(systemDir + "/LIMITS.RA", BuildLimitsFile(limits));
    if (pageStatus >= 0) Write(systemDir + "/PageStat.RA", BuildPageStat(pageStatus));
    // Languages named on the command line take the place of language 1.
    if (!languages.empty()) {
        std::string path = systemDir + "/LANGUAGE.RA";
        if (!WriteLanguageRa(path, languages)) Fail("cannot write " + path);
        std::printf("  %s\n", path.c_str());
        writeLanguage = false;
    }
    for (const RalFile& ral : ralFiles) {
        std::string path = !ral.path.empty() && ral.path[0] == '/' ? ral.path : dir + "/" + ral.path;
        if (!WriteRalFile(path, ral.texts)) Fail("cannot write " + path + " (are the texts too long for a .RAL file?)");
        std::printf("  %s\n", path.c_str());
    }
    if (writeLanguage) WriteLanguage(dir, systemDir);

    if (systemDir != dir) std::printf("Start the door in %s with RA=%s\n", dir.c_str(), systemDir.c_str());
    else std::printf("Start the door in %s\n", dir.c_str());
    return 0;
}
