// Embedded control codes: the interpreter that the door output path runs on
// every character after the AVATAR layer, and the centring of a write that
// begins with the centring code.
//
// Two families share one entry point. Backquote codes ("\x60" letter numbers
// ":") are collected in `pendingCode` until the colon; a character no code
// allows makes the collected text appear as it was. Text-file control
// characters are one-shot flags (Ctrl-F, Ctrl-K: the next character is an
// information letter) or collections started by Ctrl-K !, Ctrl-X, Ctrl-K [
// and Ctrl-K ], each holding a marker character in front so that "active"
// is simply "not empty". Every collection is emptied before its code acts:
// the action may write to the door output, which runs this interpreter
// again.
#include "terminal/codes.h"

#include <cstdint>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "supervision/language.h"
#include "supervision/screen_region.h"
#include "sysop/node_files.h"
#include "sysop/shell.h"
#include "terminal/display.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "text/control_chars.h"
#include "text/scope.h"
#include "text/text.h"

CodeState codes;

namespace {

// The deepest nesting of displays named by Ctrl-K ! and of language texts
// delivered with their codes.
constexpr int kMaxNestedDisplays = 8;
constexpr int kMaxNestedTexts = 4;

bool IsCommandLetter(uint8_t up) {
    return (up >= 'A' && up <= 'H') || up == 'L' || up == 'S' || up == 'X' || up == 'Y';
}
bool IsArgumentChar(uint8_t c) { return c == '+' || c == ',' || c == '-' || (c >= '0' && c <= '9') || c == ':'; }
// Characters that may follow the backquote while a code is collected.
bool IsCodeChar(uint8_t up) { return IsArgumentChar(up) || IsCommandLetter(up) || up == kBackquote; }

// A number of a code: invalid text reads as 0, only the low 16 bits count.
int16_t CodeNumber(const Str& text) { return static_cast<int16_t>(static_cast<uint16_t>(StrToLong(text))); }
bool Signed(const Str& text) { return text[0] == '+' || text[0] == '-'; }

// A position after a relative move: below 1 is 1, and a sum beyond what a
// byte holds stays at the far edge instead of wrapping round to the left.
uint8_t RelativePosition(int current, int16_t delta) {
    int p = current + delta;
    if (p < 1) p = 1;
    if (p > 255) p = 255;
    return static_cast<uint8_t>(p);
}

// One argument of X, Y or G against the current column or row.
uint8_t Coordinate(const Str& arg, int current) {
    int16_t n = CodeNumber(arg);
    if (Signed(arg)) return RelativePosition(current, n);
    return static_cast<uint8_t>(n);
}

// Splits "a,b" at its first comma; without a comma the second is empty
// (and reads as 0).
void SplitPair(const Str& args, Str& first, Str& second) {
    int comma = args.Find(',');
    if (comma < 0) {
        first = args;
        second.Clear();
        return;
    }
    first = args.Sub(0, static_cast<size_t>(comma));
    second = args.Sub(static_cast<size_t>(comma) + 1);
}

// Performs a complete backquote code: its command letter (upper case) and
// the text between the letter and the colon.
void ActOnBackquoteCode(uint8_t command, const Str& args) {
    switch (command) {
    case 'A':
        if (CallerTerminal()) localAttr = static_cast<uint8_t>(CodeNumber(args));
        SendAttribute();
        break;
    case 'B': DoorSetBackground(static_cast<uint8_t>(CodeNumber(args))); break;
    case 'F': DoorSetForeground(static_cast<uint8_t>(CodeNumber(args))); break;
    case 'H': DoorHighVideo(); break;
    case 'L': DoorLowVideo(); break;
    case 'E': DoorClearToEol(); break;
    case 'S': DoorClearScreen(); break;
    case 'C': break;  // centring happens before the write is interpreted
    case 'X': DoorGotoXY(Coordinate(args, CursorX()), static_cast<uint8_t>(CursorY())); break;
    case 'Y': DoorGotoXY(static_cast<uint8_t>(CursorX()), Coordinate(args, CursorY())); break;
    case 'G': {
        Str x, y;
        SplitPair(args, x, y);
        uint8_t column = Coordinate(x, CursorX());
        uint8_t row = Coordinate(y, CursorY());
        DoorGotoXY(column, row);
        break;
    }
    case 'D': {
        Str k, n;
        SplitPair(args, k, n);
        DoorRepeatChar(static_cast<uint8_t>(CodeNumber(k)), static_cast<uint8_t>(CodeNumber(n)));
        break;
    }
    default: break;
    }
}

// Step 1 of the interpreter, for a character that starts or continues a
// backquote code. Returns the text to show in its place.
Str BackquoteStage(uint8_t ch) {
    Str result;
    if (!IsCodeChar(UpCase437(ch))) {
        result = codes.pendingCode;
        result += ch;
        codes.pendingCode.Clear();
        return result;
    }
    codes.pendingCode += ch;
    const size_t length = codes.pendingCode.size();
    if (length == 2 && !IsCommandLetter(UpCase437(codes.pendingCode[1]))) {
        if (codes.pendingCode[1] == kBackquote)
            result = Str::Char(kBackquote);
        else
            result = codes.pendingCode;
        codes.pendingCode.Clear();
        return result;
    }
    if (length > 2 && !IsArgumentChar(codes.pendingCode[length - 1])) {
        result = codes.pendingCode;
        codes.pendingCode.Clear();
        return result;
    }
    if (ch != ':') return result;

    // Complete: without the backquote and the last character (the colon, or
    // the tenth character of a code too long to keep).
    const uint8_t command = UpCase437(codes.pendingCode[1]);
    Str args = codes.pendingCode.Sub(2, length - 3);
    codes.pendingCode.Clear();
    ActOnBackquoteCode(command, args);
    return result;
}

// An information result: the text and whether it may hold backquote codes
// that are meant to act (a language text carries its colour as one). The
// caller's own data never does: a name with a backquote in it is shown as
// it is and cannot change the screen.
struct InfoText {
    Str text;
    bool hasCodes = false;
};

InfoText Plain(const Str& s) { return InfoText{s, false}; }
InfoText Coded(const Str& s) { return InfoText{s, true}; }
InfoText Number(int32_t n) { return Plain(LongToStr(n)); }

Str OnOff(bool on) { return GetLanguageText(on ? 117 : 118); }

// The first `count` characters of a text that are shown, with the codes
// among them kept whole (a weekday name with its colour in front).
Str VisibleHead(const Str& text, size_t count) {
    Str out;
    size_t shown = 0;
    size_t i = 0;
    while (i < text.size() && shown < count) {
        if (text[i] == kBackquote && text[i + 1] != kBackquote && IsCommandLetter(UpCase437(text[i + 1]))) {
            size_t j = i + 2;
            while (j < text.size() && IsArgumentChar(text[j]) && text[j] != ':') ++j;
            if (text[j] == ':') {
                out += text.Sub(i, j + 1 - i);
                i = j + 1;
                continue;
            }
        }
        out += text[i];
        ++shown;
        ++i;
    }
    return out;
}

// The first word of 16 bits of MsgInfo.Bbs at `word` (0 lowest, 1 highest,
// 2 total), as a text; "0" when the file cannot be opened or is too short
// to hold its one record.
Str MessageInfoWord(int word) {
    DosFile file;
    Str path = AddBackslash(Str(door.boardConfig.messageBasePath().get())) + "MsgInfo.Bbs";
    int err = FileOpenRegular(file, path, 6, kAccessRead | kShareDenyWrite);
    if (err != 0) return Str("0");
    uint8_t record[6] = {};
    uint32_t got = 0;
    err = FileRead(file, record, 1, &got);
    FileClose(file);
    IoCheck(err);
    if (got < 1) return Str("0");
    return LongToStr(record[word * 2] | (record[word * 2 + 1] << 8));
}

// The number of 1016-byte user records in Users.Bbs; "0" when it cannot
// be opened.
Str UserCount() {
    DosFile file;
    Str path = AddBackslash(Str(door.boardConfig.messageBasePath().get())) + "Users.Bbs";
    int err = FileOpenRegular(file, path, 1016, kAccessRead | kShareDenyWrite);
    if (err != 0) return Str("0");
    uint32_t records = 0;
    err = FileSizeRecords(file, &records);
    FileClose(file);
    IoCheck(err);
    return LongToStr(records > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(records));
}

// Name of group `number` from FGROUPS.RA or MGROUPS.RA (153-byte records,
// a counted string at offset 2), looked for in the start directory and then
// the board's system directory; empty when there is no such record.
Str GroupName(const char* fileName, uint16_t number) {
    constexpr uint32_t kGroupRecord = 153;
    constexpr size_t kNameOffset = 2;
    DosFile file;
    constexpr uint8_t kMode = kAccessRead | kShareDenyWrite;
    int err = FileOpenRegular(file, Str(door.startDir) + fileName, kGroupRecord, kMode);
    if (err != 0) err = FileOpenRegular(file, Str(door.boardSystemDir) + fileName, kGroupRecord, kMode);
    if (err != 0) return Str();
    const uint16_t index = static_cast<uint16_t>(number - 1);
    uint8_t record[kGroupRecord];
    uint32_t got = 0;
    bool ok = FileSeek(file, index) == 0 && FileRead(file, record, 1, &got) == 0 && got == 1;
    FileClose(file);
    if (!ok) return Str();
    // A damaged length never reaches past the record.
    size_t length = record[kNameOffset];
    if (length > kGroupRecord - kNameOffset - 1) length = kGroupRecord - kNameOffset - 1;
    return Str(record + kNameOffset + 1, length);
}

// Ctrl-K letters that only give information (the actions are elsewhere).
InfoText SystemInfo(uint8_t letter) {
    ExitInfoRecord& e = door.exitInfo;
    switch (letter) {
    case '1': return Number(e.messageArea());
    case '2': return Number(e.fileArea());
    case 'A': return Number(e.systemCalls());
    case 'B': return Plain(e.lastCaller().get());
    case 'C': return Plain(MessageInfoWord(2));
    case 'D': return Plain(MessageInfoWord(0));
    case 'E': return Plain(MessageInfoWord(1));
    case 'F': return Number(e.pageCount());
    case 'G': return Coded(GetLanguageText(static_cast<uint16_t>(251 + CurrentDateTime().dayOfWeek % 7)));
    case 'S':
        return Coded(VisibleHead(GetLanguageText(static_cast<uint16_t>(251 + CurrentDateTime().dayOfWeek % 7)), 3));
    case 'H': return Plain(UserCount());
    case 'I': return Plain(TimeText(false, false));
    case 'J': return Coded(FormatDate(DateText(), 0));
    case 'M': return Number(e.minutesUsedToday());
    case 'N': return Plain(Str("00"));
    case 'O': return Number(e.timeLeft());
    case 'P': return Plain(Str("00"));
    case 'R': return Number(e.baud());
    case 'V': return Plain(e.eventStartTime().get());
    case 'W': return Plain(PadLeft(LongToStr(door.nodeNumber), 2, '0'));
    default: return Plain(Str());
    }
}

// a div (b + 1) in 32-bit signed arithmetic; a divisor that wraps to 0
// (b = -1 in a damaged record) gives 0 instead of a division fault.
int32_t Ratio(int32_t a, int32_t b) {
    const int32_t divisor = static_cast<int32_t>(static_cast<uint32_t>(b) + 1u);
    if (divisor == 0) return 0;
    const int64_t q = static_cast<int64_t>(a) / divisor;
    return q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
}

// Ctrl-F letters: information about the caller.
InfoText UserInfo(uint8_t letter) {
    ExitInfoRecord& e = door.exitInfo;
    const uint8_t a1 = e.attributes(), a2 = e.attributes2();
    switch (letter) {
    case 'A': return Plain(e.userName().get());
    case 'B': return Plain(e.userLocation().get());
    case 'C': return Plain(Str("Unknown"));
    case 'D': return Plain(e.dataPhone().get());
    case 'E': return Plain(e.voicePhone().get());
    case 'F': return Coded(FormatDate(e.lastCallDate().get(), 0));
    case 'G': return Plain(e.lastCallTime().get());
    case 'H': return Plain(FlagText(e.flags()[0]));
    case 'I': return Plain(FlagText(e.flags()[1]));
    case 'J': return Plain(FlagText(e.flags()[2]));
    case 'K': return Plain(FlagText(e.flags()[3]));
    case 'L': return Number(e.netmailCredit());
    case 'M': return Number(e.messagesPosted());
    case 'N': return Number(e.highestRead());
    case 'O': return Number(e.security());
    case 'P': return Number(e.timesCalled());
    case 'Q': return Number(e.uploads());
    case 'R': return Number(e.uploadKb());
    case 'S': return Number(e.downloads());
    case 'T': return Number(e.downloadKb());
    case 'U': return Number(e.minutesUsedToday());
    case 'V': return Number(e.screenLength());
    case 'W': {
        Str name = e.userName().get();
        int blank = name.Find(' ');
        return Plain(blank < 0 ? name : name.Sub(0, static_cast<size_t>(blank)));
    }
    case 'X': return Coded(OnOff(a1 & 0x08));
    case 'Y': return Coded(OnOff(a1 & 0x04));
    case 'Z': return Coded(OnOff(a1 & 0x02));
    case '0': return Coded(OnOff(a1 & 0x40));
    case '1': return Coded(OnOff(a1 & 0x80));
    case '2': return Coded(OnOff(a2 & 0x01));
    case '8': return Coded(OnOff(a2 & 0x02));
    case ';': return Coded(OnOff(a2 & 0x04));
    case '(': return Coded(OnOff(a2 & 0x80));
    case '3': return Plain(e.userHandle().get());
    case '4': return Coded(FormatDate(e.firstCallDate().get(), 0));
    case '5': return Coded(FormatDate(e.birthDate().get(), 0));
    case '6': return Coded(FormatDate(e.subscriptionDate().get(), 0));
    case '<': return Coded(GetLanguageText(static_cast<uint16_t>(476 + e.dateFormat())));
    case '=': return Coded(OnOff(e.forwardTo().length() > 0));
    case '>': return e.forwardTo().length() > 0 ? Plain(e.forwardTo().get()) : Coded(GetLanguageText(kTextNobody));
    case '?': return Number(Ratio(e.downloads(), e.uploads()));
    case '@': return Number(Ratio(e.downloadKb(), e.uploadKb()));
    case '[': return Number(e.downloadLimit());
    case '\\': return Plain(language.languageRecord.languageName().get());
    case ']': return Plain(e.userComment().get());
    case '$': return Plain(e.address1().get());
    case '%': return Plain(e.address2().get());
    case '&': return Plain(e.address3().get());
    case '\'': return Coded(GetLanguageText(static_cast<uint16_t>(651 + e.sex())));
    case '!': return Plain(Str::Char(e.defaultProtocol()));
    case '#': return Plain(GroupName("FGROUPS.RA", e.fileGroup()));
    case ')': return Plain(GroupName("MGROUPS.RA", e.messageGroup()));
    case '*': return Number(e.fileGroup());
    case '+': return Number(e.messageGroup());
    default: return Plain(Str());
    }
}

// What an information result becomes in the output. A text that may carry
// codes is written to the door output again, so that its colour acts on
// both screens in its place (and is dropped for a plain caller) instead of
// reaching the caller as characters; the write runs before this character's
// (empty) result is sent, which keeps the order.
Str Deliver(const InfoText& info) {
    if (!info.hasCodes || !info.text.Contains(kBackquote) || codes.nestedTexts >= kMaxNestedTexts) return info.text;
    Restored<int> depth(codes.nestedTexts, codes.nestedTexts + 1);
    Out(info.text);
    return Str();
}

// Shows the file named after Ctrl-K !: with the default stop keys outside a
// display, as a nested display (keeping the outer stop keys) inside one.
void ShowNamedFile(const Str& name) {
    if (codes.nestedDisplays >= kMaxNestedDisplays) return;
    Restored<int> depth(codes.nestedDisplays, codes.nestedDisplays + 1);
    if (!display.displayActive)
        ShowTextFile(name, codes.defaultStopKeys, display.defaultDisplayPause);
    else
        ShowTextFile(name, Str(), display.displayPause);
}

// A command collected after Ctrl-X: the screen is saved and cleared around
// the place where it runs, and restored afterwards. An end of the program
// while it runs frees the save block.
void RunTextFileCommand(const Str& command) {
    HeldRegion saved;
    SaveScreenRegion(saved.block, 1, 1, kScreenColumns, kScreenRows);
    ScreenClear();
    RunExternal(command);
    RestoreScreenRegion(saved.block);
}

// Adds a character to the open colour or text number; once it holds
// `count`, they are handed out in `digits` and the code is closed.
bool TakeDigit(uint8_t ch, size_t count, Str& digits) {
    codes.pendingDigits += UpCase437(ch);
    if (codes.pendingDigits.size() < count) return false;
    digits = codes.pendingDigits;
    codes.pendingDigits.Clear();
    codes.stage = CodeStage::Ground;
    return true;
}

// Step 3: the open text code takes the character (any stage but Ground,
// SystemLetter and UserLetter). Each code is closed before it acts, so that
// what it shows or runs finds the interpreter at Ground.
Str CollectionStage(uint8_t ch) {
    Str result, digits;
    switch (codes.stage) {
    case CodeStage::FileName:
        if (ch == '|') {
            Str name = codes.pendingName;
            codes.pendingName.Clear();
            codes.stage = CodeStage::Ground;
            ShowNamedFile(name);
        } else {
            codes.pendingName += ch;
        }
        break;
    case CodeStage::Command:
    case CodeStage::CommandTooLong:
        if (ch == '|') {
            bool whole = codes.stage == CodeStage::Command;
            Str command = codes.pendingName;
            codes.pendingName.Clear();
            codes.stage = CodeStage::Ground;
            if (whole)
                RunTextFileCommand(command);
            else
                AppendActivityLog(Str("Command after Ctrl-X longer than 80 characters, not run: ") + command);
        } else if (codes.pendingName.size() < codes.pendingName.capacity) {
            codes.pendingName += ch;
        } else {
            codes.stage = CodeStage::CommandTooLong;
        }
        break;
    case CodeStage::Colour:
        if (TakeDigit(ch, 2, digits)) {
            localAttr = HexToByte(digits);
            SendAttribute();
        }
        break;
    case CodeStage::TextNumber:
        if (TakeDigit(ch, 3, digits))
            result = Deliver(Coded(GetLanguageText(static_cast<uint16_t>(StrToLong(digits)))));
        break;
    default: break;
    }
    return result;
}

// Opens the collecting stage `stage` with nothing collected yet.
void Open(CodeStage stage) {
    codes.stage = stage;
    codes.pendingName.Clear();
    codes.pendingDigits.Clear();
}

// The Ctrl-K letter after Ctrl-K: actions and collections here, the rest
// from the information table.
Str SystemCode(uint8_t letter) {
    switch (letter) {
    case '!': Open(CodeStage::FileName); return Str();
    case '[': Open(CodeStage::Colour); return Str();
    case ']': Open(CodeStage::TextNumber); return Str();
    case '\\': DoorClearToEol(); return Str();
    case 'X':
        if (!door.localMode) SetDtr(false);
        return Str();
    default: return Deliver(SystemInfo(letter));
    }
}

}  // namespace

// The text that stands for `ch` in the output: ch itself, the collected
// characters of an abandoned code, an information text, or nothing (a code
// being collected, or one that acted). Called once per character in output
// order by the output path and by CentreLine.
Str InterpretCode(uint8_t ch) {
    if (codes.backquoteCodesOn && (ch == kBackquote || !codes.pendingCode.empty())) return BackquoteStage(ch);
    if (!codes.textCodesOn) return Str::Char(ch);

    switch (codes.stage) {
    case CodeStage::Ground: break;
    case CodeStage::SystemLetter: codes.stage = CodeStage::Ground; return SystemCode(UpCase437(ch));
    case CodeStage::UserLetter: codes.stage = CodeStage::Ground; return Deliver(UserInfo(UpCase437(ch)));
    default: return CollectionStage(ch);
    }
    switch (ch) {
    case kCtrlA: GetKeyFrom(Str("\r")); return Str();
    case kCtrlF: codes.stage = CodeStage::UserLetter; return Str();
    case kCtrlG: SendByte(7); return Str();
    case kCtrlK: codes.stage = CodeStage::SystemLetter; return Str();
    case kCtrlW: DoorDelay(1000); return Str();
    case kCtrlX:
        if (door.boardConfig.textFileCommands()) Open(CodeStage::Command);
        return Str();
    case kCtrlZ: return Str();
    default: return Str::Char(ch);
    }
}

// At the end of display file `name`: a command or file name of the file
// still without its "|" is dropped, not completed by later output, and the
// activity log says so.
void EndDisplayCodes(const Str& name) {
    switch (codes.stage) {
    case CodeStage::Command:
    case CodeStage::CommandTooLong:
        AppendActivityLog(Str("Display file ") + name + " ended inside a command after Ctrl-X, not run");
        break;
    case CodeStage::FileName:
        AppendActivityLog(Str("Display file ") + name + " ended inside a file name after Ctrl-K !, not shown");
        break;
    default: return;
    }
    codes.pendingName.Clear();
    codes.stage = CodeStage::Ground;
}

namespace {

// Removes the backquote codes of a text the way centring counts them: each
// backquote, the code characters after it, and a closing colon.
Str WithoutBackquoteCodes(const Str& text) {
    Str out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != kBackquote) {
            out += text[i++];
            continue;
        }
        ++i;
        while (i < text.size()) {
            uint8_t up = UpCase437(text[i]);
            if (up == ':' || !(IsArgumentChar(up) || IsCommandLetter(up))) break;
            ++i;
        }
        if (i < text.size() && text[i] == ':') ++i;
    }
    return out;
}

// Replaces each `lead` character and the one after it by the information
// it stands for. Codes that act (hang-up, clearing, the collections) count
// as the nothing they show and act only when the write is interpreted.
Str WithInformation(const Str& text, uint8_t lead) {
    Str out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != lead) {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size()) break;
        uint8_t letter = UpCase437(text[++i]);
        InfoText info = lead == kCtrlF ? UserInfo(letter) : SystemInfo(letter);
        out += info.hasCodes ? WithoutBackquoteCodes(info.text) : info.text;
    }
    return out;
}

}  // namespace

// Moves the cursor, in its row, to where the first line of `text` (the
// characters of a write, not yet interpreted) stands centred on 80 columns;
// a line of more than 80 visible characters starts in column 1.
void CentreLine(const Str& text) {
    Str visible = codes.backquoteCodesOn ? WithoutBackquoteCodes(text) : text;
    if (codes.textCodesOn) {
        visible = WithInformation(visible, kCtrlF);
        visible = WithInformation(visible, kCtrlK);
    }
    int lf = visible.Find('\n');
    if (lf >= 0) visible.Truncate(static_cast<size_t>(lf));
    int cr = visible.Find('\r');
    if (cr >= 0) visible.Truncate(static_cast<size_t>(cr));
    int column = visible.size() > 80 ? 1 : 41 - static_cast<int>(visible.size() / 2);
    DoorGotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(CursorY()));
}
