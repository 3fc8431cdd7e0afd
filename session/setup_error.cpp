// Set-up errors recorded where the sysop looks. The message on the local
// screen alone is often seen by nobody: a board starts its doors without a
// console, and a door that ends at once looks to the caller like a board
// that ignored the menu choice. So the reason also goes to the board's
// activity log (or, before a board is known, to a file beside the program)
// and to standard error, where a board or a shell shows it, unless standard
// error is the caller's line: text there would land in the caller's stream.
// When none of those takes the line, the system log gets it: a door whose
// directory its user may not write must not fail in silence.
#include "session/setup_error.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/hostport.h"
#include "session/session.h"
#include "sysop/node_files.h"
#include "text/text.h"

namespace {

// The message as a log line shows it: without the leading blanks and "\xFE "
// marks of the screen form, bells and line ends.
std::string PlainText(const std::string& text) {
    auto noise = [](unsigned char c) { return c == ' ' || c == 0xFE || c == '\a' || c == '\r' || c == '\n'; };
    size_t start = 0, end = text.size();
    while (start < end && noise(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && noise(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

bool SameOpenFile(int a, int b) {
    struct stat x, y;
    return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// The program file's name without its directory: "muralis".
std::string ProgramName() {
    std::string path = ProgramPath().str();
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? std::string("door") : name;
}

Str TwoDigits(int value) { return PadLeft(LongToStr(value), 2, '0'); }

// The file whose presence makes the program's directory a door directory
// (nullptr: every directory is one).
const char* doorDirectoryFile = nullptr;

bool InDoorDirectory() {
    return doorDirectoryFile == nullptr ||
           KindOfPath(Str(door.programDir) + doorDirectoryFile) != PathKind::kMissing;
}

// What a sysop who started the program outside a door directory (through
// PATH, say) is told to do instead.
std::string DoorDirectoryHint() {
    return " (" + Str(door.programDir).str() + " is no door directory, it has no " + doorDirectoryFile +
           ": start the door by its path in a door directory, a copy of the sample door with the program linked" +
           " into it; see " + ProgramName() + "(1))";
}

void SystemLogWriter(const std::string& text) {
    std::string ident = ProgramName();
    openlog(ident.c_str(), LOG_PID, LOG_USER);
    syslog(LOG_ERR, "%s", Utf8OfCp437(text).c_str());
    closelog();
}

void (*systemLogWriter)(const std::string&) = SystemLogWriter;

// Standard error that nobody reads: /dev/null.
bool StandardErrorDiscarded() {
    struct stat st;
    return fstat(2, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}

// "<PROGRAM>.ERR" beside the program: one dated line per error, appended
// (several nodes may share the door's directory), created when missing.
// False when the line could not be written.
bool AppendToErrorFile(const std::string& text) {
    Str name = UpperCase(Str(std::string_view(ProgramName()))) + ".ERR";
    Str path = Str(door.programDir) + name;
    DosDateTime now = CurrentDateTime();
    std::string line = LongToStr(now.year).str() + "-" + TwoDigits(now.month).str() + "-" + TwoDigits(now.day).str() +
                       " " + TwoDigits(now.hour).str() + ":" + TwoDigits(now.minute).str() + ":" +
                       TwoDigits(now.second).str() + " " + text + " (in " + Str(door.startDir).str() + ")";
    DosFile f;
    if (TextAppend(f, path) != kDosOk && TextCreate(f, path) != kDosOk) return false;
    // Written in pieces that a text holds: a long path must not cost the
    // record its end (the line number, where the door was started).
    int err = kDosOk;
    for (size_t at = 0; at < line.size() && err == kDosOk; at += Str::capacity)
        err = TextWrite(f, Str(std::string_view(line).substr(at, Str::capacity)));
    if (err == kDosOk) err = TextWriteLine(f, Str());
    int closeErr = FileClose(f);
    return err == kDosOk && closeErr == kDosOk;
}

// True when the whole line was written.
bool WriteToStandardError(const std::string& text) {
    std::string out = ProgramName() + ": " + Utf8OfCp437(text) + "\n";
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = write(2, out.data() + done, out.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// True when standard error is closed, or is the same open file as standard
// input or output, or as the descriptor TOLK_COM<comPort> names: a write
// there could land in the caller's stream.
bool StandardErrorMayBeCallerLine() {
    struct stat st;
    // A closed standard error is no place to write to.
    if (fstat(2, &st) != 0) return true;
    if (SameOpenFile(2, 0) || SameOpenFile(2, 1)) return true;
    if (door.comPort == 0) return false;
    int fd = HostPortNamedDescriptor(static_cast<uint16_t>(door.comPort - 1));
    return fd >= 0 && SameOpenFile(2, fd);
}

// Records one set-up error; the caller has already written its own message
// to the door output (the local screen before the session opens) and ends
// the program afterwards (or, for a problem found at start that the door
// survives, goes on). The text goes, without its "\xFE " mark, bells and
// outer blanks (a text of nothing else records nothing):
//   - to the board's activity log once a board has been detected, else to
//     <PROGRAM>.ERR beside the program (MURALIS.ERR for the wall), with the
//     date and time; nothing is written into a program directory that is no
//     door directory (see SetDoorDirectoryFile), and the text then says how
//     to start the door from one;
//   - to standard error, as UTF-8 after the program's name, unless standard
//     error is, or may be, the caller's line;
//   - to the system log under the program's name, when none of those took
//     it (standard error that is /dev/null takes nothing anyone reads), and
//     always when the program is not in a door directory.
void ReportSetupError(const std::string& text) {
    std::string plain = PlainText(text);
    if (plain.empty()) return;
    const bool doorDirectory = InDoorDirectory();
    if (!doorDirectory) plain += DoorDirectoryHint();
    bool told = false;
    if (door.boardKind != kBoardNone)
        told = AppendActivityLog(Str(std::string_view(plain)));
    else if (doorDirectory)
        told = AppendToErrorFile(plain);
    if (!StandardErrorMayBeCallerLine() && WriteToStandardError(plain) && !StandardErrorDiscarded()) told = true;
    if (!told || !doorDirectory) systemLogWriter(plain);
}

void SetDoorDirectoryFile(const char* name) { doorDirectoryFile = name; }

// "user NAME" for the user the program runs as ("user 1001" without a name).
std::string DoorUserName() {
    uid_t uid = geteuid();
    struct passwd* entry = getpwuid(uid);
    return "user " + (entry && entry->pw_name ? std::string(entry->pw_name) : std::to_string(uid));
}

void SetSystemLogWriter(void (*writer)(const std::string& text)) {
    systemLogWriter = writer ? writer : SystemLogWriter;
}
