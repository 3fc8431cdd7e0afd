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
//
// The flags are one table (kFlags): getopt_long reads the command line from
// it and --help lists it.
#include <getopt.h>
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

const char kUsageIntro[] =
    "usage: makeboard DIR [options]\n"
    "Writes the RemoteAccess 2.x board files of one node, for a caller that the\n"
    "door is then started for in DIR.\n"
    "\n";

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

// Everything the flags set before the files are written.
struct Board {
    ConfigRaValues config;
    ModemRaValues modem;
    ExitInfoValues exitInfo;
    UserOnValues userOn;
    bool writeUserOn = true;
    std::string systemDir, systemPath, logFile;
    bool systemPathGiven = false, logGiven = false;
    int comPort = -1;  // -1: 0 for a local caller, else 1
    std::vector<LimitsValues> limits;
    int pageStatus = -1;  // -1: no PageStat.RA
    std::vector<LanguageRaEntry> languages;
    std::vector<RalFile> ralFiles;
    bool writeLanguage = true;
    bool proBoard = false;
    int exitInfoSize = 1493;
    bool writeDoor32 = false, writeDoorSys = false, writeDorInfo = false;
    int socket = -1;
};

uint16_t Word(const std::string& flag, const char* value) {
    return static_cast<uint16_t>(Number(flag, value, 0, 65535));
}
uint8_t Byte(const std::string& flag, const char* value) { return static_cast<uint8_t>(Number(flag, value, 0, 255)); }

// A demo node for a caller at the local keyboard. Applied before every other
// flag, so that those can change what it sets.
void SetDemo(Board& b) {
    b.exitInfo.userName = "Demo Caller";
    b.exitInfo.userLocation = "Local";
    for (int day = 0; day < 7; ++day) {
        b.config.pageStart[day] = "08:00";
        b.config.pageEnd[day] = "22:00";
    }
    b.limits = {{10, 30, {}}, {100, 90, {}}, {200, 180, {}}};
    for (LimitsValues& l : b.limits)
        for (uint16_t& kb : l.downloadLimits) kb = static_cast<uint16_t>(l.security * 10);
    b.pageStatus = 1;
}

void SetPageHours(Board& b, const std::string& hours) {
    std::string start = hours.substr(0, 5), end = hours.size() > 6 ? hours.substr(6) : "";
    if (hours.size() != 11 || hours[5] != '-' || !ValidTime(start) || !ValidTime(end))
        Fail("--page-hours wants HH:MM-HH:MM, not \"" + hours + "\"");
    for (int day = 0; day < 7; ++day) {
        b.config.pageStart[day] = start;
        b.config.pageEnd[day] = end;
    }
}

void AddLanguage(Board& b, const std::string& value) {
    std::vector<std::string> parts = SplitCommas(value);
    if (parts.size() < 2 || parts.size() > 3 || parts[1].empty()) Fail("--language-ra wants NAME,RAL[,TEXTDIR]");
    if (parts[0].size() > 20) Fail("a language name holds at most 20 characters: " + parts[0]);
    b.languages.push_back({parts[0], Field60("the .RAL file name", parts[1]),
                           parts.size() == 3 ? Field60("the display-file directory", parts[2]) : ""});
}

void AddRalText(Board& b, const std::string& flag, const std::string& item) {
    if (b.ralFiles.empty()) Fail("--ral-text needs a --ral FILE before it");
    size_t equals = item.find('=');
    if (equals == std::string::npos) Fail("--ral-text wants N[:COLOUR]=TEXT, not \"" + item + "\"");
    std::string key = item.substr(0, equals);
    size_t colon = key.find(':');
    long number = Number(flag, key.substr(0, colon), 1, 65535);
    long colour = colon == std::string::npos ? 0 : Number(flag, key.substr(colon + 1), 0, 255);
    std::vector<RalEntry>& texts = b.ralFiles.back().texts;
    if (texts.size() < static_cast<size_t>(number)) texts.resize(static_cast<size_t>(number));
    texts[static_cast<size_t>(number) - 1] = {static_cast<uint8_t>(colour), Unescape(item.substr(equals + 1))};
}

void PrintUsage(FILE* out);

// One flag of the command line: what --help says of it and what it does to
// the board. A row without a name is a heading of the help text.
struct Flag {
    const char* name;   // without the leading "--"
    const char* value;  // the value's name in the help text; nullptr: the flag takes none
    const char* help;   // "\n" starts another line
    void (*apply)(Board& b, const std::string& flag, const char* value);
    bool early = false;  // applied before all the others
};

const Flag kFlags[] = {
    {"demo", nullptr,
     "a demo node for a caller at the local keyboard\n(paging hours, limits, page status; flags override)",
     [](Board& b, const std::string&, const char*) { SetDemo(b); }, true},
    {nullptr, nullptr, "caller (EXITINFO.BBS, USERON.BBS):", nullptr},
    {"name", "\"First Last\"", "caller's name (default \"Test Caller\")",
     [](Board& b, const std::string&, const char* v) { b.exitInfo.userName = v; }},
    {"handle", "TEXT", "caller's alias",
     [](Board& b, const std::string&, const char* v) { b.exitInfo.userHandle = v; }},
    {"location", "TEXT", "caller's location",
     [](Board& b, const std::string&, const char* v) { b.exitInfo.userLocation = v; }},
    {"baud", "N", "connect speed; 0 = local caller (default 0)",
     [](Board& b, const std::string& f, const char* v) { b.exitInfo.baud = Word(f, v); }},
    {"ansi", nullptr, "ANSI terminal (the default)",
     [](Board& b, const std::string&, const char*) { b.exitInfo.ansi = true; }},
    {"no-ansi", nullptr, "no ANSI terminal",
     [](Board& b, const std::string&, const char*) { b.exitInfo.ansi = false; }},
    {"avatar", nullptr, "AVATAR terminal", [](Board& b, const std::string&, const char*) { b.exitInfo.avatar = true; }},
    {"rip", nullptr, "RIP graphics", [](Board& b, const std::string&, const char*) { b.exitInfo.rip = true; }},
    {"time-left", "N", "minutes left (default 60)",
     [](Board& b, const std::string& f, const char* v) { b.exitInfo.timeLeft = Word(f, v); }},
    {"minutes-used", "N", "minutes used today (default 0)",
     [](Board& b, const std::string& f, const char* v) {
         b.exitInfo.minutesUsedToday = static_cast<int16_t>(Number(f, v, -32768, 32767));
     }},
    {"security", "N", "security level (default 100)",
     [](Board& b, const std::string& f, const char* v) { b.exitInfo.security = Word(f, v); }},
    {"date-format", "N", "1 DD-MM-YY, 2 MM-DD-YY, 3 YY-MM-DD, 4 DD-Mon-YY",
     [](Board& b, const std::string& f, const char* v) { b.exitInfo.dateFormat = Byte(f, v); }},
    {"language", "N", "language number (default 1)",
     [](Board& b, const std::string& f, const char* v) { b.exitInfo.languageNumber = Byte(f, v); }},
    {"status-page", "N", "status-line page (default 1)",
     [](Board& b, const std::string& f, const char* v) { b.exitInfo.statusLinePage = Byte(f, v); }},
    {"node", "N", "the caller's line in USERON.BBS (default 1)",
     [](Board& b, const std::string& f, const char* v) { b.userOn.line = Byte(f, v); }},
    {"no-useron", nullptr, "write no USERON.BBS",
     [](Board& b, const std::string&, const char*) { b.writeUserOn = false; }},
    {nullptr, nullptr, "board (CONFIG.RA, MODEM.RA, DORINFO1.DEF):", nullptr},
    {"system-dir", "DIR", "the board's system directory (default DIR)",
     [](Board& b, const std::string&, const char* v) { b.systemDir = FullPath(v); }},
    {"system-path", "TEXT", "system path as stored in CONFIG.RA (default: the\nsystem directory's full path)",
     [](Board& b, const std::string&, const char* v) {
         b.systemPath = v;
         b.systemPathGiven = true;
     }},
    {"multiline", nullptr, "a multi-line board (drop files in DIR)",
     [](Board& b, const std::string&, const char*) { b.config.multiLine = true; }},
    {"version", "N", "CONFIG.RA version, e.g. 0x01FF (default 0x0200)",
     [](Board& b, const std::string& f, const char* v) { b.config.versionId = Word(f, v); }},
    {"sysop", "NAME", "sysop's name (default \"Sysop\")",
     [](Board& b, const std::string&, const char* v) { b.config.sysopName = v; }},
    {"log", "FILE", "activity log; \"*N\" is the node number\n(default: RA.LOG in the system directory)",
     [](Board& b, const std::string&, const char* v) {
         b.logFile = v;
         b.logGiven = true;
     }},
    {"log-style", "N", "0 RemoteAccess style (default), else short lines",
     [](Board& b, const std::string& f, const char* v) { b.config.logStyle = Byte(f, v); }},
    {"semaphore-dir", "DIR", "directory of the node status files",
     [](Board& b, const std::string&, const char* v) {
         b.config.semaphorePath = Field60("the semaphore directory", v);
     }},
    {"text-path", "DIR", "directory of the board's display files",
     [](Board& b, const std::string&, const char* v) { b.config.textPath = Field60("the text path", v); }},
    {"page-hours", "HH:MM-HH:MM", "paging hours on every day",
     [](Board& b, const std::string&, const char* v) { SetPageHours(b, v); }},
    {"com", "N", "COM port in DORINFO1.DEF (default 0 local, else 1)",
     [](Board& b, const std::string& f, const char* v) { b.comPort = static_cast<int>(Number(f, v, 0, 9)); }},
    {"error-free", "TEXT", "MODEM.RA text for error-corrected connections",
     [](Board& b, const std::string&, const char* v) { b.modem.errorFreeText = v; }},
    {nullptr, nullptr, "other files:", nullptr},
    {"limits", "SEC:MIN[:KB][,...]", "LIMITS.RA records: level, daily minutes,\ndownload limit at every speed",
     [](Board& b, const std::string&, const char* v) { b.limits = ParseLimits(v); }},
    {"page-status", "N", "PageStat.RA with mode N (1 hours, 2 off, 3 on)",
     [](Board& b, const std::string& f, const char* v) { b.pageStatus = static_cast<int>(Number(f, v, 0, 255)); }},
    {"language-ra", "NAME,RAL[,TEXTDIR]",
     "one LANGUAGE.RA record: the language's\n"
     "name, .RAL file and display-file directory; repeat\n"
     "for languages 2, 3, ...",
     [](Board& b, const std::string&, const char* v) { AddLanguage(b, v); }},
    {"ral", "FILE", "a .RAL file (a relative name is in DIR), holding the\n--ral-text values that follow it",
     [](Board& b, const std::string&, const char* v) {
         b.ralFiles.push_back({v, {}});
     }},
    {"ral-text", "N[:COLOUR]=TEXT",
     "text N of that file, with its colour byte\n(default 0); \\xNN in TEXT is the byte NN",
     [](Board& b, const std::string& f, const char* v) { AddRalText(b, f, v); }},
    {"no-language", nullptr, "write no LANGUAGE.RA and ENGLISH.RAL",
     [](Board& b, const std::string&, const char*) { b.writeLanguage = false; }},
    {nullptr, nullptr, "ProBoard instead of RemoteAccess:", nullptr},
    {"proboard", nullptr,
     "CONFIG.PRO, MODEM.PRO, ONLINE.PRO in the system\ndirectory; EXITINFO.BBS and DORINFO1.DEF in DIR",
     [](Board& b, const std::string&, const char*) { b.proBoard = true; }},
    {"exitinfo-size", "N", "1493 (ProBoard 1.3x layout, default) or 2363",
     [](Board& b, const std::string& f, const char* v) {
         b.exitInfoSize = static_cast<int>(Number(f, v, 1493, 2363));
         if (b.exitInfoSize != 1493 && b.exitInfoSize != 2363) Fail("--exitinfo-size is 1493 or 2363");
     }},
    {nullptr, nullptr, "a board of today instead (only its drop file, in DIR; the flags combine):", nullptr},
    {"door32", nullptr,
     "DOOR32.SYS: a telnet caller with --socket, a serial\none with --baud (on --com, default 1), else local",
     [](Board& b, const std::string&, const char*) { b.writeDoor32 = true; }},
    {"socket", "N", "DOOR32.SYS: the handle of the caller's socket",
     [](Board& b, const std::string& f, const char* v) { b.socket = static_cast<int>(Number(f, v, 0, 65535)); }},
    {"doorsys", nullptr, "DOOR.SYS (the port from --com, COM0 when local)",
     [](Board& b, const std::string&, const char*) { b.writeDoorSys = true; }},
    {"dorinfo", nullptr, "DORINFO1.DEF, or DORINFOn.DEF for --node n",
     [](Board& b, const std::string&, const char*) { b.writeDorInfo = true; }},
    {"help", nullptr, "this text",
     [](Board&, const std::string&, const char*) {
         PrintUsage(stdout);
         std::exit(0);
     }},
};

// The help text: the flags as the table lists them, each description in
// one column.
void PrintUsage(FILE* out) {
    constexpr size_t kColumn = 24;
    std::fputs(kUsageIntro, out);
    for (const Flag& f : kFlags) {
        if (!f.name) {
            std::fprintf(out, "%s\n", f.help);
            continue;
        }
        std::string left = std::string("  --") + f.name + (f.value ? std::string(" ") + f.value : "");
        left += left.size() + 2 <= kColumn ? std::string(kColumn - left.size(), ' ') : "  ";
        std::string help = f.help;
        for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
            help.insert(at + 1, kColumn, ' ');
        std::fprintf(out, "%s%s\n", left.c_str(), help.c_str());
    }
}

// Applies the flags in `words` (the command line without DIR, the program's
// name first) to the board: in the early pass only the early flags, in the
// other pass all the others, failing on anything that is not a flag.
void ApplyFlags(Board& b, std::vector<std::string> words, bool early) {
    constexpr int kFirstFlag = 256;  // option values above every character
    std::vector<option> options;
    for (const Flag& f : kFlags)
        if (f.name)
            options.push_back({f.name, f.value ? required_argument : no_argument, nullptr,
                               kFirstFlag + static_cast<int>(&f - kFlags)});
    options.push_back({nullptr, 0, nullptr, 0});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    opterr = 0;
    optind = 0;  // start afresh
    // "-": words that are not flags come back in order, as value 1;
    // ":": a missing value is told apart from an unknown flag.
    for (int c;
         (c = getopt_long(static_cast<int>(argv.size()) - 1, argv.data(), "-:", options.data(), nullptr)) != -1;) {
        if (c >= kFirstFlag) {
            const Flag& f = kFlags[c - kFirstFlag];
            // getopt_long also takes a flag's first letters for the flag; a
            // mistyped or shortened name is refused instead, as the name of
            // no flag, so that none is set that the sysop did not write.
            const char* word = f.value && optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
            std::string name(word, std::strcspn(word, "="));
            if (name == std::string("--") + f.name) {
                if (f.early == early) f.apply(b, name, optarg);
                continue;
            }
            if (early) continue;
            Fail(std::string("unknown option ") + word + " (see --help)");
        }
        if (early) continue;  // mistakes are reported by the other pass
        std::string word = c == 1 ? optarg : argv[optind - 1];
        if (c == ':' && optopt >= kFirstFlag)
            Fail(std::string("--") + kFlags[optopt - kFirstFlag].name + " wants a value");
        if (c == '?' && optopt >= kFirstFlag)
            Fail(std::string("--") + kFlags[optopt - kFirstFlag].name + " takes no value");
        if (c == '?' && optopt > 0) word = std::string("-") + static_cast<char>(optopt);
        Fail("unknown option " + word + " (see --help)");
    }
    if (!early && optind < static_cast<int>(argv.size()) - 1)
        Fail(std::string("unknown option ") + argv[optind] + " (see --help)");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            PrintUsage(stdout);
            return 0;
        }
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        PrintUsage(stderr);
        return 2;
    }

    std::string dir = FullPath(args[0]);
    Board b;
    std::vector<std::string> words = {"makeboard"};
    words.insert(words.end(), args.begin() + 1, args.end());
    ApplyFlags(b, words, true);
    ApplyFlags(b, words, false);

    if (b.systemDir.empty()) b.systemDir = dir;
    if (b.comPort < 0) b.comPort = b.exitInfo.baud == 0 ? 0 : 1;
    const std::string& systemDir = b.systemDir;
    if (!b.proBoard) {
        // Checked before anything is made, so a refused value leaves nothing behind.
        if (!b.systemPathGiven) b.systemPath = systemDir + "/";
        b.config.systemPath = Field60("the system path", b.systemPath);
        b.config.logFileName = Field60("the log file name", b.logGiven ? b.logFile : systemDir + "/RA.LOG");
        if (b.writeLanguage && b.languages.empty() && systemDir != dir)
            Field60("the language file name", systemDir + "/ENGLISH.RAL");
    }
    MakeDirectory(dir);
    MakeDirectory(systemDir);
    std::printf("makeboard: writing\n");
    if (b.writeDoor32 || b.writeDoorSys || b.writeDorInfo)
        return WriteDropFileNode(dir, b.exitInfo, b.config.sysopName, b.userOn.line, b.comPort, b.socket, b.writeDoor32,
                                 b.writeDoorSys, b.writeDorInfo);
    if (b.proBoard)
        return WriteProBoardNode(dir, systemDir, b.config, b.exitInfo, b.userOn.line, b.comPort, b.exitInfoSize);

    std::string dropDir = b.config.multiLine ? dir : systemDir;
    Write(systemDir + "/CONFIG.RA", ImageBytes(BuildConfigRa(b.config)));
    Write(systemDir + "/MODEM.RA", ImageBytes(BuildModemRa(b.modem)));
    Write(dropDir + "/EXITINFO.BBS", ImageBytes(BuildExitInfo(b.exitInfo)));

    DorInfoValues dorInfo = DorInfoFor(b.exitInfo, b.config.sysopName, b.comPort);
    Write(dropDir + "/DORINFO1.DEF", BuildDorInfo(dorInfo));

    if (b.writeUserOn) {
        b.userOn.name = b.exitInfo.userName;
        b.userOn.handle = b.exitInfo.userHandle;
        b.userOn.city = b.exitInfo.userLocation;
        Write(systemDir + "/USERON.BBS", BuildUserOnFile({b.userOn}));
    }
    if (!b.limits.empty()) Write(systemDir + "/LIMITS.RA", BuildLimitsFile(b.limits));
    if (b.pageStatus >= 0) Write(systemDir + "/PageStat.RA", BuildPageStat(b.pageStatus));
    // Languages named on the command line take the place of language 1.
    if (!b.languages.empty()) {
        std::string path = systemDir + "/LANGUAGE.RA";
        if (!WriteLanguageRa(path, b.languages)) Fail("cannot write " + path);
        std::printf("  %s\n", path.c_str());
        b.writeLanguage = false;
    }
    for (const RalFile& ral : b.ralFiles) {
        std::string path = !ral.path.empty() && ral.path[0] == '/' ? ral.path : dir + "/" + ral.path;
        if (!WriteRalFile(path, ral.texts)) Fail("cannot write " + path + " (are the texts too long for a .RAL file?)");
        std::printf("  %s\n", path.c_str());
    }
    if (b.writeLanguage) WriteLanguage(dir, systemDir);

    if (systemDir != dir) std::printf("Start the door in %s with RA=%s\n", dir.c_str(), systemDir.c_str());
    else std::printf("Start the door in %s\n", dir.c_str());
    return 0;
}
