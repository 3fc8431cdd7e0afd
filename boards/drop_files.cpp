// The drop-file drivers: DOOR32.SYS, DOOR.SYS and DORINFOn.DEF, the files
// the boards of today (Linux and Windows boards, and the DOS boards that
// write the common formats) leave for a door. Each holds one value a line;
// none is ever read back by its board, so nothing is written at the end.
//
// A driver looks for its file where the board's command line says (the
// file itself or its directory), else in the start directory, without
// regard to case. A file that names no caller is not a call: the next
// driver is asked. Every other line that is missing, short or garbled gets
// a default a sysop would expect, and the file is read only up to a fixed
// size, whatever it holds or is (a directory, a device, a huge file).
#include "boards/drop_files.h"

#include <cstring>

#include "platform/dos.h"
#include "session/registry.h"
#include "session/session.h"
#include "sysop/node_files.h"
#include "text/text.h"

DropFileDriver dropFiles;

namespace {

// Where to look: the directory (with a separator) and, when the command
// line named a file, that file's name.
struct Place {
    Str dir;
    Str file;
};

// Where the file name begins in `path`: after its last separator.
size_t NameStart(const Str& path) {
    size_t cut = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '/' || path[i] == '\\') cut = i + 1;
    return cut;
}

Place WhereToLook() {
    Place place;
    Str named = door.boardArgument;
    if (named.empty()) {
        place.dir = door.startDir;
        return place;
    }
    // Something that exists and is not a file is a directory.
    std::string host;
    if (HostPath(named, false, host) == kDosOk && !FileExists(named)) {
        place.dir = AddBackslash(named);
        return place;
    }
    size_t cut = NameStart(named);
    place.dir = cut > 0 ? named.Sub(0, cut) : Str(door.startDir);
    place.file = named.Sub(cut);
    return place;
}

// The path of the drop file `name` (upper case), when it is there.
bool FindDropFile(const char* name, Str& path) {
    Place place = WhereToLook();
    if (!place.file.empty()) {
        if (!(UpperCase(place.file) == name)) return false;
        path = place.dir + place.file;
        return true;
    }
    Str found;
    if (!FindFirst(place.dir + name, found)) return false;
    path = place.dir + found;
    return true;
}

// A node number, 1 to 255; 0 for anything else.
uint8_t NodeFrom(const Str& text) {
    int32_t node = 0;
    return ParseLong(text, node) && node >= 1 && node <= 255 ? static_cast<uint8_t>(node) : 0;
}

bool IsDorInfoName(const Str& name) {
    Str upper = UpperCase(name);
    return upper.size() >= 11 && upper.Sub(0, 7) == "DORINFO" && upper.Sub(upper.size() - 4) == ".DEF";
}

// The node in "DORINFOn.DEF"; 0 when the name holds no number.
uint8_t DorInfoNode(const Str& name) { return NodeFrom(name.Sub(7, name.size() - 11)); }

// The node's DORINFO file: the one the command line names, else the one of
// the node the command line gives, DORINFO1.DEF, or the first there is.
bool FindDorInfo(Str& path, uint8_t& node) {
    Place place = WhereToLook();
    Str found;
    if (!place.file.empty()) {
        if (!IsDorInfoName(place.file)) return false;
        found = place.file;
    } else if (!(door.boardNodeArgument > 0 &&
                 FindFirst(place.dir + "DORINFO" + LongToStr(door.boardNodeArgument) + ".DEF", found)) &&
               !FindFirst(place.dir + "DORINFO1.DEF", found) && !FindFirst(place.dir + "DORINFO*.DEF", found)) {
        return false;
    }
    path = place.dir + found;
    node = DorInfoNode(found);
    return true;
}

// A whole number in the line, held to [low, high]; `fallback` when the line
// holds none.
int32_t Number(const Str& line, int32_t low, int32_t high, int32_t fallback) {
    int32_t value = 0;
    if (!ParseLong(line, value)) return fallback;
    return value < low ? low : value > high ? high : value;
}

// The number the line starts with ("19200 BAUD,N,8,1"); 0 when none. A
// longer run of digits stays above every speed and port rather than wrap
// round to a small one.
uint32_t LeadingNumber(const Str& line) {
    uint32_t value = 0;
    for (size_t i = 0; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        if (value >= 100000000u) return value;
        value = value * 10 + (line[i] - '0');
    }
    return value;
}

// "COMn" or "COMn:" (a bare number is taken too): port 0 is the local
// keyboard. A port that cannot be read is COM1, the caller's usual line.
void TakePort(const Str& line, DropCall& call) {
    Str text = UpperCase(line);
    if (text.Sub(0, 3) == "COM") text = text.Sub(3);
    if (text.empty() || text[0] < '0' || text[0] > '9') return;
    uint32_t port = LeadingNumber(text);
    if (port == 0) call.local = true;
    else if (port <= 64) call.comPort = static_cast<uint8_t>(port);
}

// 0 plain, 1 ANSI, 2 AVATAR, 3 RIP; anything else (DOOR32.SYS's 4,
// "maximum graphics", or a garbled line) ANSI, which every terminal of
// today shows.
Emulation EmulationFrom(const Str& line) {
    switch (Number(line, -1, 9, -1)) {
        case 0: return Emulation::kPlain;
        case 2: return Emulation::kAvatar;
        case 3: return Emulation::kRip;
        default: return Emulation::kAnsi;
    }
}

Str JoinName(const Str& first, const Str& last) {
    if (first.empty()) return last;
    if (last.empty()) return first;
    return first + " " + last;
}

// Reads the file and, when it names a caller, fills the images from it.
bool Claim(const Str& path, DropCall (*parse)(const DropLines&), uint8_t nodeFromName = 0) {
    static DropLines lines;
    if (!ReadDropLines(path, lines)) return false;
    DropCall call = parse(lines);
    if (call.name.empty()) return false;
    if (call.node == 0) call.node = nodeFromName;
    ApplyDropCall(call, path.Sub(0, NameStart(path)));
    return true;
}

// A node with RemoteAccess's configuration stays RemoteAccess's, even when
// the configuration is too old or cannot be read: its DORINFO1.DEF is that
// board's, and the sysop is told what is wrong rather than given a door
// that ignores the board and gives it nothing back.
bool RemoteAccessConfigured() { return door.boardConfigRead || FindBoardFile("Config.RA", "RA"); }

}  // namespace

Str DropLines::operator[](size_t number) const {
    return number >= 1 && number <= count ? Trim(lines[number - 1]) : Str();
}

// Reads the first kDropFileLines lines of the file at `path` (no more than
// kDropFileBytes of it). Lines end at CR LF, LF or a lone CR; Ctrl-Z ends
// the file. A longer line keeps its first 255 characters. Only a regular
// file is read: a device or a pipe under the file's name is no file. False
// when it cannot be opened or read (missing, no regular file, a file
// another program holds, ...).
bool ReadDropLines(const Str& path, DropLines& lines) {
    lines.count = 0;
    DosFile f;
    int error = FileOpenRegular(f, path, 1, kAccessRead | kShareDenyNone);
    if (error != kDosOk) return false;
    static uint8_t bytes[kDropFileBytes];
    uint64_t size = 0;
    uint32_t got = 0;
    if (FileSizeBytes(f, &size) == kDosOk && size > 0)
        error = FileRead(f, bytes, size < kDropFileBytes ? static_cast<uint32_t>(size) : kDropFileBytes, &got);
    int closeError = FileClose(f);
    if (error != kDosOk || closeError != kDosOk) return false;

    Str line;
    bool open = false;   // a line has begun and not yet ended
    for (uint32_t i = 0; i < got && bytes[i] != 0x1A && lines.count < kDropFileLines; ++i) {
        uint8_t c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < got && bytes[i + 1] == '\n') ++i;
            lines.lines[lines.count++] = line;
            line.Clear();
            open = false;
        } else {
            line += c;
            open = true;
        }
    }
    if (open && lines.count < kDropFileLines) lines.lines[lines.count++] = line;
    return true;
}

// 1 comm type (0 local, 1 serial, 2 telnet), 2 port or socket handle,
// 3 baud, 4 board, 5 user record (1-based), 6 real name, 7 alias,
// 8 security, 9 minutes left, 10 emulation, 11 node.
DropCall ParseDoor32(const DropLines& lines) {
    DropCall call;
    int32_t handle = Number(lines[2], -1, 0x7FFFFFFF, -1);
    switch (Number(lines[1], -1, 9, -1)) {
        case 0: call.local = true; break;
        case 1: if (handle >= 1 && handle <= 64) call.comPort = static_cast<uint8_t>(handle); break;
        case 2: call.telnetHandle = handle; break;
        default: break;   // unknown: the caller's usual line
    }
    call.baud = LeadingNumber(lines[3]);
    call.userRecord = static_cast<int16_t>(Number(lines[5], 1, 32768, 1) - 1);
    call.name = lines[6];
    call.alias = lines[7];
    if (call.name.empty()) call.name = call.alias;
    call.security = static_cast<uint16_t>(Number(lines[8], 0, 65535, 0));
    call.timeLeft = static_cast<uint16_t>(Number(lines[9], 0, 65535, 60));
    call.emulation = EmulationFrom(lines[10]);
    call.node = NodeFrom(lines[11]);
    return call;
}

// 1 port ("COM0:" local), 2 baud, 4 node, 10 name, 11 location, 12 home
// phone, 13 data phone, 15 security, 16 times on, 17 last call (MM-DD-YY),
// 19 minutes left, 20 graphics ("GR" ANSI, "NG" or "7E" plain), 21 screen
// length, 26 user record (1-based), 32 birth date, 35 sysop, 36 alias.
DropCall ParseDoorSys(const DropLines& lines) {
    DropCall call;
    TakePort(lines[1], call);
    call.baud = LeadingNumber(lines[2]);
    call.node = NodeFrom(lines[4]);
    call.name = lines[10];
    call.location = lines[11];
    call.voicePhone = lines[12];
    call.dataPhone = lines[13];
    call.security = static_cast<uint16_t>(Number(lines[15], 0, 65535, 0));
    call.timesCalled = Number(lines[16], 0, 0x7FFFFFFF, 0);
    call.lastCallDate = lines[17];
    call.timeLeft = static_cast<uint16_t>(Number(lines[19], 0, 65535, 60));
    Str graphics = UpperCase(lines[20]);
    call.emulation = graphics == "NG" || graphics == "7E" ? Emulation::kPlain : Emulation::kAnsi;
    int32_t rows = Number(lines[21], 0, 255, 0);
    call.screenLength = static_cast<uint16_t>(rows >= 2 ? rows : 24);
    call.userRecord = static_cast<int16_t>(Number(lines[26], 1, 32768, 1) - 1);
    call.birthDate = lines[32];
    call.sysopName = lines[35];
    call.alias = lines[36];
    if (call.name.empty()) call.name = call.alias;
    return call;
}

// 1 board, 2 and 3 the sysop's first and last name, 4 port ("COM0" local),
// 5 baud ("19200 BAUD,N,8,1"), 6 networked, 7 and 8 the caller's first and
// last name, 9 location, 10 graphics (0 plain, 1 ANSI, 2 AVATAR),
// 11 security, 12 minutes left, 13 FOSSIL.
DropCall ParseDorInfo(const DropLines& lines) {
    DropCall call;
    call.sysopName = JoinName(lines[2], lines[3]);
    TakePort(lines[4], call);
    call.baud = LeadingNumber(lines[5]);
    call.name = JoinName(lines[7], lines[8]);
    call.location = lines[9];
    call.emulation = EmulationFrom(lines[10]);
    call.security = static_cast<uint16_t>(Number(lines[11], 0, 65535, 0));
    call.timeLeft = static_cast<uint16_t>(Number(lines[12], 0, 65535, 60));
    return call;
}

// Fills the images from a call found in directory `dir` (which becomes the
// board's system directory) and makes the board log go to TOLK.LOG in the
// door's directory.
void ApplyDropCall(const DropCall& call, const Str& dir) {
    ExitInfoRecord& info = door.exitInfo;
    std::memset(info.raw, 0, sizeof info.raw);
    // The record holds 16 bits and 0 means the local keyboard: a remote
    // caller without a usable speed is given 38400, the fastest speed the
    // board's records (LIMITS.RA) name.
    uint32_t baud = call.baud;
    if (baud == 0 || baud > 65535) baud = 38400;
    info.baud() = call.local ? 0 : static_cast<uint16_t>(baud);
    info.userName() = call.name;
    info.userHandle() = call.alias;
    info.userLocation() = call.location;
    info.voicePhone() = call.voicePhone;
    info.dataPhone() = call.dataPhone;
    info.lastCallDate() = call.lastCallDate;
    info.birthDate() = call.birthDate;
    info.security() = call.security;
    // As RemoteAccess does, no time left still gives the caller a minute.
    info.timeLeft() = call.timeLeft > 0 ? call.timeLeft : 1;
    info.screenLength() = call.screenLength;
    info.timesCalled() = call.timesCalled;
    info.userRecord() = call.userRecord;
    // Every terminal that shows AVATAR or RIP shows ANSI as well.
    bool ansi = call.emulation != Emulation::kPlain;
    info.attributes() = static_cast<uint8_t>(kAttrClearScreen | kAttrPagePause | (ansi ? kAttrAnsi : 0));
    info.attributes2() = call.emulation == Emulation::kAvatar ? kAttr2Avatar : 0;
    info.ripMode() = call.emulation == Emulation::kRip;
    info.statusLinePage() = 1;
    door.ansiOn = ansi;
    door.avatarOn = call.emulation == Emulation::kAvatar;
    door.exitInfoRead = true;

    door.boardSystemDir = dir;
    door.comPort = call.local ? 0 : call.comPort;
    door.nodeNumber = door.boardNodeArgument > 0 ? door.boardNodeArgument : call.node > 0 ? call.node : 1;
    // A socket handle is the caller's line unless the sysop named the port
    // himself; programs the door starts inherit the same setting.
    if (!call.local && call.telnetHandle >= 0) {
        const std::string variable = "TOLK_COM" + std::to_string(call.comPort);
        if (GetEnv(variable.c_str()).empty()) SetEnv(variable.c_str(), "telnet:fd:" + LongToStr(call.telnetHandle));
    }

    std::memset(door.boardConfig.raw, 0, sizeof door.boardConfig.raw);
    dropFiles.logPath = Str(door.programDir) + "TOLK.LOG";
    door.boardConfig.logFileName() = dropFiles.logPath;
    door.boardConfig.sysopName() = call.sysopName.empty() ? Str("Sysop") : call.sysopName;
    door.boardConfig.statusBackground() = 7;
    door.boardConfig.windowForeground() = 7;
    std::memset(door.modemConfig.raw, 0, sizeof door.modemConfig.raw);
    door.boardLogWriter = WriteDropFileLogLine;
}

bool DetectDoor32() {
    Str path;
    return !RemoteAccessConfigured() && FindDropFile("DOOR32.SYS", path) && Claim(path, ParseDoor32);
}

bool DetectDoorSys() {
    Str path;
    return !RemoteAccessConfigured() && FindDropFile("DOOR.SYS", path) && Claim(path, ParseDoorSys);
}

bool DetectDorInfo() {
    Str path;
    uint8_t node = 0;
    return !RemoteAccessConfigured() && FindDorInfo(path, node) && Claim(path, ParseDorInfo, node);
}

void FinishDropFile() {}

void WriteDropFileLogLine(const Str& text) { AppendRemoteAccessLogLine(dropFiles.logPath, text); }

void DropFileModuleInit() {
    RegisterBbsDriver(DetectDoor32, FinishDropFile, Str("DOOR32.SYS"));
    RegisterBbsDriver(DetectDoorSys, FinishDropFile, Str("DOOR.SYS"));
    RegisterBbsDriver(DetectDorInfo, FinishDropFile, Str("DORINFO"));
}
