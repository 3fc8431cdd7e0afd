// Other programs run from inside the door. Around each one the door hands
// over what the child may use or change (EXITINFO.BBS, the caller's
// USERON.BBS record, the caller's line, the console) and takes it back
// afterwards, with the caller's clock stopped for the child's run.
//
// A command is never given to a shell. It is split into words here, and a
// star macro's value (the caller's name among them) is inserted as literal
// text inside the word it stands in: whatever a name holds, it cannot add
// an argument, redirect or chain a command.
#include "sysop/shell.h"

#include <algorithm>

#include "boards/proboard.h"
#include "boards/ra_files.h"
#include "platform/exec.h"
#include "platform/hostport.h"
#include "platform/program_end.h"
#include "session/session.h"
#include "supervision/hotkeys.h"
#include "supervision/status_line.h"
#include "supervision/supervision.h"
#include "sysop/node_files.h"
#include "terminal/fossil.h"
#include "text/text.h"

ShellState shell;

namespace {

// A macro's value is cut to this (but for the command interpreter's path,
// which cut would name another file); the whole command, macros expanded,
// to a counted string's capacity.
constexpr size_t kMacroValueMax = 40;
constexpr size_t kCommandMax = 255;

// Whether a POSIX shell gives `c` a meaning of its own: quoting,
// expansion, globbing, redirection, chaining, grouping, comments, history,
// word and command ends. DOS's own three ("<", ">", "|") are among them.
bool ShellSpecial(uint8_t c) {
    switch (c) {
    case '$': case '`': case '\\': case '"': case '\'': case ';': case '&': case '(': case ')':
    case '<': case '>': case '|': case '*': case '?': case '[': case ']': case '{': case '}':
    case '~': case '#': case '!': case '\n': case '\t':
        return true;
    default:
        return false;
    }
}

// The caller's first name (up to the first space) or last name (after it);
// a one-word name is both. The door runs a command without a shell, but a
// sysop's entry may hand the name to one (/bin/sh -c "echo *F *L >> x"):
// every character a shell treats specially is left out, so "O'Brien" is
// "OBrien" and no name can run, expand or redirect anything there.
Str NamePart(bool first) {
    Str name = door.exitInfo.userName().get();
    int space = name.Find(' ');
    Str part = space < 0 ? name : first ? name.Sub(0, static_cast<size_t>(space)) : name.Sub(space + 1);
    Str kept;
    for (uint8_t c : part)
        if (!ShellSpecial(c)) kept += c;
    return kept;
}

// COMSPEC names the command interpreter; on this host the user's shell or
// /bin/sh stand in when it is not set.
Str CommandInterpreter() {
    Str s = GetEnv("COMSPEC");
    if (s.empty()) s = GetEnv("SHELL");
    if (s.empty()) s = "/bin/sh";
    return s;
}

// Whether `c` (either case) after a "*" is a macro letter. A macro with a
// value sets `value` and `hasValue`; the others note their effect.
bool TakeMacro(uint8_t c, ExternalCommand& cmd, Str& value, bool& hasValue) {
    hasValue = true;
    switch (UpCase437(c)) {
    case 'B': value = LongToStr(door.exitInfo.baud()); return true;
    case 'C': value = CommandInterpreter(); return true;
    case 'F': value = NamePart(true); return true;
    case 'L': value = NamePart(false); return true;
    case 'G': value = door.ansiOn ? "1" : "0"; return true;
    case 'N': value = LongToStr(door.nodeNumber); return true;
    case 'P': value = LongToStr(door.comPort); return true;
    case 'R': value = LongToStr(door.exitInfo.userRecord()); return true;
    case 'T': value = LongToStr(door.exitInfo.timeLeft()); return true;
    default: break;
    }
    hasValue = false;
    switch (UpCase437(c)) {
    case 'H': cmd.keepPort = true; return true;
    case '#': cmd.clearChat = true; return true;
    case 'M': case 'A': case 'D': case '!': case '0': case '1': return true;
    default: return false;
    }
}

// EXITINFO.BBS for the child, in the form the board reads: through the
// detected driver's own writer (ProBoard keeps its layout), else the
// RemoteAccess record.
void HandOverExitInfo() {
    if (door.driverIndex > 0)
        door.drivers[door.driverIndex].finish();
    else
        WriteExitInfo();
}

// Takes over what the child left in EXITINFO.BBS. ProBoard's reader starts a
// session on status page 1; here the page the sysop had before the child
// (`page`) stays.
void TakeBackExitInfo(uint8_t page) {
    if (door.driverIndex == 0) {
        ReadExitInfo();
    } else if (door.drivers[door.driverIndex].detect == DetectProBoard) {
        ReadProBoardExitInfo();
        door.exitInfo.statusLinePage() = page;
    }
}

// A directory change the door cannot do ends it with a run-time error. No
// directory (a start directory too long for the record, a current one the
// host cannot name) is no change: the door stays where it is.
void ChangeDirOrFail(const Str& dir) {
    if (!dir.empty()) IoCheck(ChangeDir(dir));
}

}  // namespace

// Expands the macros from left to right (a value is never scanned again)
// and splits the result into words in the same pass: blanks and quotes of
// the command text itself separate and group; the characters of a value
// are a word's content, whatever they are, and a macro with a value makes
// a word even when its value is empty (so "*F *L" always gives two).
ExternalCommand ExpandCommand(const Str& command) {
    ExternalCommand cmd;
    std::string word;
    bool inWord = false;
    uint8_t quote = 0;
    size_t length = 0;  // of the command with its macros expanded
    auto endWord = [&] {
        if (inWord) cmd.words.push_back(word);
        word.clear();
        inWord = false;
    };
    for (size_t i = 0; i < command.size() && length < kCommandMax; ++i) {
        uint8_t c = command[i];
        Str value;
        bool hasValue = false;
        if (c == '*' && i + 1 < command.size() && TakeMacro(command[i + 1], cmd, value, hasValue)) {
            ++i;
            bool isPath = UpCase437(command[i]) == 'C';
            value.Truncate(std::min(isPath ? kCommandMax : kMacroValueMax, kCommandMax - length));
            length += value.size();
            if (hasValue) {
                word.append(value.view());
                inWord = true;
            }
            continue;
        }
        ++length;
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word += static_cast<char>(c);
            continue;
        }
        if (c == ' ' || c == '\t') {
            endWord();
            continue;
        }
        inWord = true;
        if (c == '"' || c == '\'')
            quote = c;
        else
            word += static_cast<char>(c);
    }
    endWord();
    return cmd;
}

// Runs a command text with its star macros (*B, *C, *F, *L, *G, *N, *P,
// *R, *T with values; *H, *# and *M, *A, *D, *!, *0, *1 without). The
// caller's time stands still and the status line is off while it runs;
// EXITINFO.BBS and the caller's USERON.BBS record are written for it, and
// afterwards EXITINFO.BBS is read back, so whatever the program changed in
// it counts; the idle count starts again. A program that cannot be started
// is logged, nothing else. The child starts in the start directory, as the
// board would start it, and finds the caller's line named in its
// environment whether or not *H kept the port open: on this host a released
// port is still the one connection, and the name is how the child finds it.
void RunExternal(const Str& command) {
    // A termination asked for already ends the door now, before anything is
    // handed over, rather than after a child it would only have to stop.
    CheckPendingSignals();
    ExternalCommand cmd = ExpandCommand(command);

    bool clockWasStopped = door.clockStopped;
    door.clockStopped = true;
    HandOverExitInfo();
    uint8_t page = door.exitInfo.statusLinePage();
    ShowStatusPage(kStatusPageOff);

    Str here;
    if (GetCurrentDir(here) != kDosOk) here.Clear();
    ChangeDirOrFail(door.returnDir);

    WriteUserOnRecord();
    bool lineOpen = !door.localMode && door.portIndex != 255;
    if (!cmd.keepPort) ClosePort();

    ChildLine line;
    bool named = lineOpen && HostPortChildLine(door.portIndex, line);
    std::string failure;
    Str notStarted;
    if (!cmd.words.empty() && !ExecuteProgram(cmd.words, named ? &line : nullptr, failure)) {
        notStarted = Str("Could not start ") + Str(std::string_view(cmd.words[0])) + ": " + Str(std::string_view(failure));
        AppendActivityLog(notStarted);
    }
    // From here on an end of the program gives the board the sysop's page,
    // not the "off" of the child's run.
    door.exitInfo.statusLinePage() = page;

    OpenSessionPort();
    // The child's ticks go by now, with the clock still stopped: they are
    // charged neither as the caller's time nor as inactivity.
    AdvanceClocks();
    door.idleTicks = 0;
    door.idleMark = 0;

    ChangeDirOrFail(here);
    TakeBackExitInfo(page);
    if (cmd.clearChat) door.exitInfo.wantsChat() = false;
    RedrawStatusPage();
    // The sysop who pressed the key learns why nothing ran, there and then.
    if (!notStarted.empty()) TellSysop(notStarted);
    door.clockStopped = clockWasStopped;
    WriteUserOnRecord();
}

// Rewrites the caller's own record in USERON.BBS (found at start) with the
// caller's name, handle and location, in place (record userOnIndex) and with
// no access denied to the board's other nodes. Nothing when there is no
// such record or the file cannot be opened; write errors are lost with it.
void WriteUserOnRecord() {
    if (!door.userOnFound) return;
    door.userOnRecord.userOnName() = door.exitInfo.userName().get();
    door.userOnRecord.userOnHandle() = door.exitInfo.userHandle().get();
    door.userOnRecord.userOnCity() = door.exitInfo.userLocation().get();

    DosFile f;
    int error = FileOpen(f, Str(door.boardSystemDir) + "UserOn.BBS", kUserOnSize, kAccessReadWrite | kShareDenyNone);
    if (error != kDosOk) return;
    uint32_t written = 0;
    if (FileSeek(f, door.userOnIndex) == kDosOk) FileWrite(f, door.userOnRecord.raw, 1, &written);
    FileClose(f);
}

// Whether file sharing and locking work. The host's locks need no resident
// sharing program: the installation check answers, and no file is opened
// to find out.
bool CheckShareAvailable() { return ShareInstalled(); }

// Locks `count` records from record `first` of an open file (nothing while
// shareAvailable is false); the DOS answer (0 = done) is kept for
// TakeLockResult.
void LockRegion(DosFile& f, uint32_t first, uint32_t count) {
    if (!door.shareAvailable) return;
    uint64_t size = f.recordSize;
    shell.lastLockResult = static_cast<uint8_t>(LockRange(f, first * size, count * size) & 0xFF);
}

// Unlocks them again, the answer kept in the same way.
void UnlockRegion(DosFile& f, uint32_t first, uint32_t count) {
    if (!door.shareAvailable) return;
    uint64_t size = f.recordSize;
    shell.lastLockResult = static_cast<uint8_t>(UnlockRange(f, first * size, count * size) & 0xFF);
}

uint8_t TakeLockResult() {
    uint8_t result = shell.lastLockResult;
    shell.lastLockResult = 0;
    return result;
}
