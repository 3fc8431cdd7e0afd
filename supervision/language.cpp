// Language texts: choosing the caller's language from LANGUAGE.RA, keeping
// its .RAL file open, fetching text n from it, and the built-in English
// texts that stand in for missing or empty entries.
//
// A .RAL file starts with the count N of its texts (16-bit, little-endian),
// then N stored position words; text k's entry starts at v - (v div 256) for
// its stored word v and holds a colour byte and the characters up to the next
// entry (the last entry runs to the end of the file). The file comes from the
// board and is read defensively: any position may point anywhere, and a
// lookup that cannot be read gives the empty text.
#include "supervision/language.h"

#include "platform/clock.h"

#include <iterator>

#include "session/devices.h"
#include "session/session.h"
#include "sysop/node_files.h"
#include "terminal/input.h"
#include "text/text.h"

LanguageState language;

namespace {

struct BuiltInText {
    uint16_t number;
    const char* text;
};

// Ascending by number. Blanks inside and at the ends belong to the texts.
const BuiltInText kBuiltInTexts[] = {
    {1, "Y Yes"},
    {2, "N No"},
    {kTextAccessSuspended, "Sorry, but your access to this system has been suspended by the sysop."},
    {kTextMinutes, "minutes"},
    {kTextTimeLimitExceeded, "Sorry, daily time limit exceeded -- call back tomorrow."},
    {kTextTimeWarning, "WARNING -- Time remaining:"},
    {kTextInactivityTimeout, "* User Inactivity Timeout, Disconnecting *"},
    {kTextInactivityWarning, "You are about to be disconnected for inactivity!"},
    {kTextMorePrompt, "YN= Continue? [Yes/no/=]"},
    {kTextChatBegin, "Sysop breaking in for a chat:"},
    {kTextChatEnd, "Sysop chat mode ended"},
    {98, "Choose a user (enter the line number): "},
    {99, "Sorry, there isn't anyone on that line"},
    {100, "doesn't wish to be disturbed."},
    {102, "Message to"},
    {104, "Aborted."},
    {105, "Processing..."},
    {106, "Message sent"},
    {117, "ON "},
    {118, "OFF"},
    {168, "Callers On-Line to"},
    {169, "Name                         Line   BaudRate   Status     Location"},
    {170, "Browsing"},
    {171, "File Xfer"},
    {172, "Messages"},
    {173, "Door"},
    {174, "Sysop Chat"},
    {175, "Quest'naire"},
    {251, "Sunday"},
    {252, "Monday"},
    {253, "Tuesday"},
    {254, "Wednesday"},
    {255, "Thursday"},
    {256, "Friday"},
    {257, "Saturday"},
    {258, "Press (Enter) to continue:"},
    {272, "There is no message text!"},
    {273, "Delete starting at line #"},
    {274, "Delete ending   at line #"},
    {275, "Enter line # to edit"},
    {276, "Maximum length exceeded!"},
    {283, "Begin your message now. Words are wrapped automaticaly."},
    {284, "Maximum of"},
    {285, "lines"},
    {286, "characters per line"},
    {287, "Functions available:"},
    {288, "lines in text"},
    {289, "D Delete"},
    {290, "E Edit line"},
    {291, "R Replace"},
    {292, "I Insert"},
    {293, "H Help"},
    {294, "C Continue"},
    {295, "L List text"},
    {296, "S Save"},
    {297, "Q Quit"},
    {298, "Select:"},
    {299, "Are you sure"},
    {301, "Saving message to disk ..."},
    {302, "Subject :"},
    {303, "Enter the name to use :"},
    {304, "Verifying user ..."},
    {305, "You can't use another user's name!"},
    {306, "You can't use that name, try another"},
    {307, "To      :"},
    {322, "From    :"},
    {332, "Private"},
    {384, "Jan"},
    {385, "Feb"},
    {386, "Mar"},
    {387, "Apr"},
    {388, "May"},
    {389, "Jun"},
    {390, "Jul"},
    {391, "Aug"},
    {392, "Sep"},
    {393, "Oct"},
    {394, "Nov"},
    {395, "Dec"},
    {477, "DD-MM-YY"},
    {478, "MM-DD-YY"},
    {479, "YY-MM-DD"},
    {480, "DD-Mmm-YY"},
    {kTextNobody, "Nobody"},
    {651, "Unknown"},
    {652, "Male"},
    {653, "Female"},
};

constexpr uint8_t kReadDenyWrite = kAccessRead | kShareDenyWrite;

// The pause after a warning, so the sysop can read it. A plain wait: the
// language is chosen while the session is half open (the caller's line is
// not open yet), so nothing may poll the line or run the supervision here,
// which would take the missing line for a lost carrier.
void WarningPause() { PlainDelay(1000); }

// Opens a file read-only with writers locked out; only a regular file opens
// (a device under a language file's name counts as missing). Returns the
// DOS error.
int OpenDenyWrite(DosFile& f, const Str& path, uint32_t recordSize) {
    return FileOpenRegular(f, path, recordSize, kReadDenyWrite);
}

// Whether the .RAL file can be opened at all (it is closed again at once).
bool CanOpenLanguageFile(const Str& path) {
    if (path.empty()) return false;
    DosFile probe;
    if (OpenDenyWrite(probe, path, 1) != kDosOk) return false;
    FileClose(probe);
    return true;
}

// Reads exactly `count` bytes at byte position `position` of the language
// file; false on any failure, a short read included.
bool ReadLanguageBytes(uint32_t position, uint8_t* buffer, uint32_t count) {
    if (FileSeek(language.languageFile, position) != kDosOk) return false;
    uint32_t got = 0;
    if (FileRead(language.languageFile, buffer, count, &got) != kDosOk) return false;
    return got == count;
}

// The file position of the entry whose stored position word is at `at`.
bool ReadEntryPosition(uint32_t at, uint32_t& position) {
    uint8_t word[2];
    if (!ReadLanguageBytes(at, word, 2)) return false;
    auto v = static_cast<uint16_t>(word[0] | (word[1] << 8));
    position = static_cast<uint16_t>(v - v / 256);
    return true;
}

// Text n from the open file. False when any read of the lookup failed.
bool ReadLanguageText(uint16_t n, Str& text) {
    uint32_t start = 0;
    if (!ReadEntryPosition(2u * n, start)) return false;
    uint64_t end = 0;
    if (n == language.languageTextCount) {
        // The last entry runs to the end of the file; the word after the
        // table is not needed (it need not even exist in a small file).
        if (FileSizeBytes(language.languageFile, &end) != kDosOk) return false;
    } else {
        uint32_t next = 0;
        if (!ReadEntryPosition(2u * n + 2, next)) return false;
        end = next;
    }
    auto length = static_cast<uint32_t>((end - start - 1) & 0xFF);

    uint8_t entry[256];
    if (!ReadLanguageBytes(start, entry, 1 + length)) return false;
    uint8_t colour = entry[0];
    text.Assign(entry + 1, length);

    bool hasFF = text.Contains(0xFF);
    while (!text.empty() && (LastChar(text) == 0x00 || LastChar(text) == 0xFF)) text.Truncate(text.size() - 1);

    if (colour != 0) {
        Str code = Str("\x60" "A") + LongToStr(colour) + ":";
        size_t at = 0;
        if (hasFF) {
            int blank = text.Find(' ');
            if (blank >= 0) at = static_cast<size_t>(blank) + 1;
        }
        text.Insert(at, code.data(), code.size());
    }
    return true;
}

}  // namespace

// The built-in text for n, or the empty text for a number without one.
Str BuiltInLanguageText(uint16_t n) {
    size_t lo = 0, hi = std::size(kBuiltInTexts);
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (kBuiltInTexts[mid].number < n)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < std::size(kBuiltInTexts) && kBuiltInTexts[lo].number == n) return Str(kBuiltInTexts[lo].text);
    return Str();
}

size_t BuiltInLanguageTextCount() { return std::size(kBuiltInTexts); }

// The number of the i-th built-in text in ascending order; 0 past the end.
uint16_t BuiltInLanguageTextNumber(size_t i) {
    return i < std::size(kBuiltInTexts) ? kBuiltInTexts[i].number : 0;
}

// Looks up record k of LANGUAGE.RA (in the start directory, else in the
// board's system directory) into `languageRecord` and tells whether its
// .RAL file can be opened. Record k stays in `languageRecord` even when its
// file cannot be opened. Record 0 does not exist.
bool TryLanguage(uint8_t k) {
    DosFile list;
    if (OpenDenyWrite(list, Str(door.startDir) + "Language.Ra", kLanguageRecordSize) != kDosOk &&
        OpenDenyWrite(list, Str(door.boardSystemDir) + "Language.Ra", kLanguageRecordSize) != kDosOk)
        return false;

    uint32_t records = 0;
    bool have = k >= 1 && FileSizeRecords(list, &records) == kDosOk && records >= k;
    if (have) {
        LanguageRecord record;
        uint32_t got = 0;
        have = FileSeek(list, k - 1u) == kDosOk && FileRead(list, record.raw, 1, &got) == kDosOk && got == 1;
        if (have) language.languageRecord = record;
    }
    FileClose(list);
    if (!have) return false;

    return CanOpenLanguageFile(Str(language.languageRecord.languageDefFile()));
}

// Chooses the language once, as the session opens: the caller's language
// (0 in the exit information means 1), else language 1, else ENGLISH.RAL as
// language 0 "Default"; then keeps that .RAL file open. With no usable file
// every text comes from the built-in table. Warnings (when on) tell the
// caller and the board log which fall-back was taken.
void SelectLanguage() {
    CloseLanguageFile();

    U8Ref languageNumber = door.exitInfo.languageNumber();  // written back to the board
    if (languageNumber == 0) languageNumber = 1;

    bool haveFile = TryLanguage(languageNumber);
    if (!haveFile) {
        if (door.languageWarnings) {
            OutLn("Unable to use requested .RAL file. Trying language 1.");
            WarningPause();
        }
        haveFile = TryLanguage(1);
    }
    if (!haveFile) {
        if (door.languageWarnings) OutLn(Str("Unable to use language 1. Trying ") + "ENGLISH.RAL");
        languageNumber = 0;
        language.languageRecord.languageName() = "Default";
        language.languageRecord.languageDefFile() = Trim(Str("ENGLISH.RAL"));
        haveFile = CanOpenLanguageFile(Str(language.languageRecord.languageDefFile()));
        if (!haveFile && door.languageWarnings) {
            const char* warning = "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
            OutLn(warning);
            WarningPause();
            AppendActivityLog(Str(warning));
        }
    }

    Str path = language.languageRecord.languageDefFile();
    if (haveFile && !path.empty()) {
        // The file opened a moment ago; failing now is a disk fault, which
        // ends the program as an unchecked I/O error would.
        int error = OpenDenyWrite(language.languageFile, path, 1);
        IoCheck(error);
        uint8_t count[2];
        uint32_t got = 0;
        error = FileRead(language.languageFile, count, 2, &got);
        if (error == kDosOk && got != 2) error = kDosReadFault;
        if (error != kDosOk) {
            FileClose(language.languageFile);
            IoCheck(error);
        }
        language.languageTextCount = static_cast<uint16_t>(count[0] | (count[1] << 8));
    }
}

// Text n (1-based) of the language file with the colour of its entry as an
// attribute code, or the built-in text when the entry is missing or empty.
// A lookup whose reads fail gives the empty text; the next one starts afresh.
// Safe before SelectLanguage and without a language file.
Str GetLanguageText(uint16_t n) {
    Str text;
    if (n >= 1 && n <= language.languageTextCount && language.languageFile.fd >= 0) {
        if (!ReadLanguageText(n, text)) return Str();
    }
    if (text.empty()) text = BuiltInLanguageText(n);
    return text;
}

// Closes the language file if one is open; afterwards no text comes from a
// file.
void CloseLanguageFile() {
    if (language.languageFile.fd >= 0) FileClose(language.languageFile);
    language.languageTextCount = 0;
}
