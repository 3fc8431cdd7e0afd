// The status line: the two bottom rows of the sysop's screen, written
// straight into the screen buffer (the caller never sees them). Pages 1 to 9
// describe the caller; page 10 is "off" and gives the door all 25 rows.
// This file holds the page contents (built from the exit information, the
// modem's error-free text, the paging state and the language name), the
// caller's age, the page selection, the drawing (the live fields that the
// supervision refreshes between redraws included, so that a page's layout
// is written down once) and the bookkeeping of the page shown (exitInfo's
// statusLinePage, so the board gets the choice back).
#include "supervision/status_line.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "session/session.h"
#include "supervision/language.h"
#include "sysop/node_files.h"
#include "text/text.h"

namespace {

// Where the live fields stand (0-based columns): page 1's minutes left and
// chat request on row 25, page 4's clock on row 24.
constexpr uint8_t kMinutesColumn = 22;
constexpr uint8_t kMinutesWidth = 10;
constexpr uint8_t kChatRequestColumn = 56;
constexpr const char* kChatRequestText = "[WANTS CHAT]";
constexpr uint8_t kClockColumn = 67;

// Appends spaces until `s` is `width` characters long; a longer text stays
// as it is, so the next item starts at column width + 1.
void PadTo(Str& s, size_t width) {
    while (s.size() < width && s.size() < Str::capacity) s += static_cast<uint8_t>(' ');
}

Str Number(int32_t value) { return LongToStr(value); }

// Dates on the status line read DD-Mon-YY, whatever the caller's format.
Str StatusDate(const Str& date) { return FormatDate(date, 4); }

// "[Time:HH:MM]", 24-hour, zero-padded.
Str ClockText() {
    DosDateTime now = CurrentDateTime();
    return Str("[Time:") + PadLeft(LongToStr(now.hour), 2, '0') + ":" + PadLeft(LongToStr(now.minute), 2, '0') + "]";
}

// Page 1's minutes left as its live field shows them.
Str MinutesText(int32_t minutes) { return Number(minutes) + " mins "; }

// Writes to the screen buffer in an attribute, leaving localAttr as it was.
void WriteAtIn(uint8_t attr, uint8_t column, uint8_t row, const Str& text) {
    uint8_t saved = localAttr;
    localAttr = attr;
    WriteAt(column, row, text);
    localAttr = saved;
}

// Texts of the credits page and labels of the EMSI page.
constexpr const char* kCreditLine1 = "MURALIS 1.00 -- a wall of one-line comments";
constexpr const char* kCreditLine2 = "Built on the TOLK door toolkit 3.00";
constexpr const char* kEmsiNone = "EMSI: no session";
constexpr const char* kEmsiSoftware = "EMSI software: ";
// Row 25 continues the software name right under it.
constexpr const char* kEmsiContinued = "               ";

// (40 - length div 2) blanks before the text.
Str Centred(const char* text) {
    Str s(text);
    return CharString(' ', static_cast<uint8_t>(40 - s.size() / 2)) + s;
}

// Page 1: who is on the line, how, paging, node; security, minutes, marks.
void BuildCallerPage(Str& l1, Str& l2) {
    ExitInfoRecord& info = door.exitInfo;
    l1 = Str(info.userName()) + " of " + Str(info.userLocation()) + " at " + Number(info.baud());
    if (info.errorFreeConnect()) {
        Str text = door.modemConfig.errorFreeText();
        if (text[0] != '/') l1 += "/";
        l1 += text;
    }
    l1 += " bps";
    if (info.emsiSession()) {
        l1.Truncate(50);
        PadTo(l1, 51);
        l1 += "[EMSI]";
    }
    l1.Truncate(57);
    PadTo(l1, 58);
    l1 += PagingAllowed() ? "[PAGE ON]" : "[PAGE OFF]";
    PadTo(l1, 69);
    l1 += Str("[Line:") + PadLeftSpaces(Number(door.nodeNumber), 2) + "]";

    l2 = Str("Security: ") + PadRightSpaces(Number(info.security()), 5) + " Time: ";
    PadTo(l2, kMinutesColumn);
    l2 += MinutesText(info.timeLeft());
    if (info.sysopNext()) {
        PadTo(l2, 38);
        l2 += "[SN]";
    }
    if (info.ripMode()) {
        PadTo(l2, 43);
        l2 += "[RIP]";
    } else {
        if (door.ansiOn) {
            PadTo(l2, 43);
            l2 += "[ANSI]";
        }
        if (door.avatarOn) {
            PadTo(l2, 50);
            l2 += "[AVT]";
        }
    }
    PadTo(l2, 69);
    l2 += "[F9]=Help";
}

// Page 2: telephone numbers, calls, age and birth date.
void BuildCallsPage(Str& l1, Str& l2) {
    ExitInfoRecord& info = door.exitInfo;
    l1 = PadRightSpaces(Str("Voice#: ") + Str(info.voicePhone()), 22).Sub(0, 29);
    l2 = PadRightSpaces(Str("Data #: ") + Str(info.dataPhone()), 22).Sub(0, 29);
    l1 += Str("Last Call    : ") + Str(info.lastCallTime()) + " on " + StatusDate(info.lastCallDate());
    l2 += Str("Times Called : ") + Number(info.timesCalled());
    l1 += Str("  First Call : ") + StatusDate(info.firstCallDate());
    PadTo(l2, 47);
    l2 += Str("Age : ") + Number(CallerAge());
    PadTo(l2, 58);
    l2 += Str("Birthdate : ") + StatusDate(info.birthDate());
}

// Page 3: uploads, downloads and the four flag sets.
void BuildTransferPage(Str& l1, Str& l2) {
    ExitInfoRecord& info = door.exitInfo;
    l1 = Str("UpLoads: ") + Number(info.uploadKb()) + "k, " + Number(info.uploads()) + " files";
    PadTo(l1, 32);
    l1 += Str("Downloads: ") + Number(info.downloadKb()) + "k, " + Number(info.downloads()) + " files";
    auto flags = info.flags();
    l2 = Str("Flags: (A):") + FlagText(flags[0]) + "  (B):" + FlagText(flags[1]) + "  (C):" + FlagText(flags[2]) +
         "  (D):" + FlagText(flags[3]);
}

// Page 4: the system's last caller and calls, the clock, the next event and
// the sysop's comment on the caller.
void BuildSystemPage(Str& l1, Str& l2) {
    ExitInfoRecord& info = door.exitInfo;
    l1 = Str("Last Caller: ") + Str(info.lastCaller()) + "    Total System Calls : " + Number(info.systemCalls());
    PadTo(l1, kClockColumn);
    l1 += ClockText();
    if (info.eventStatus() == 1)
        l2 = Str("Next Event: ") + Str(info.eventStartTime()) + ", " + "errlvl: " + Number(info.eventErrorLevel());
    else
        l2 = "Next Event: none, errlvl: 0";
    Str comment = Trim(info.userComment());
    if (!comment.empty()) l2 += Str(", Com: ") + comment;
}

// Page 5: messages, the language (ending at column 65), group, netmail, handle.
void BuildMessagePage(Str& l1, Str& l2) {
    ExitInfoRecord& info = door.exitInfo;
    l1 = Str("Msgs posted    : ") + Number(info.messagesPosted());
    PadTo(l1, 29);
    l1 += Str("Highread : ") + Number(info.highestRead());
    Str languageName = language.languageRecord.languageName();
    PadTo(l1, 65 - languageName.size());
    l1 += languageName;
    PadTo(l1, 67);
    l1 += Str("Group : ") + Number(info.userGroup());
    l2 = Str("Netmail credit : ") + Number(info.netmailCredit());
    PadTo(l2, 29);
    l2 += Str("Handle   : ") + Str(info.userHandle());
}

// Page 7: the caller's EMSI software (its last word on row 25) and requests
// (ending at column 79), or a note that there was no EMSI session.
void BuildEmsiPage(Str& l1, Str& l2) {
    ExitInfoRecord& info = door.exitInfo;
    l1 = kEmsiNone;
    l2.Clear();
    if (!info.emsiSession()) return;
    Str software = info.emsiSoftware();
    l1 = Str(kEmsiSoftware) + software;
    if (software.Contains(' ')) {
        size_t lastSpace = l1.size();
        while (lastSpace > 0 && l1[lastSpace - 1] != ' ') --lastSpace;
        l2 = l1.Sub(lastSpace);
        l1.Truncate(lastSpace);
    }
    l2 = Str(kEmsiContinued) + l2;
    Str requests = info.emsiRequests();
    PadTo(l2, 79 - requests.size());
    l2 += requests;
}

// The two texts of a page: `row1` for screen row 24, `row2` for row 25.
// Every page is built here and nowhere else; page 10 is always empty.
void BuildStatusPage(uint8_t page, Str& row1, Str& row2) {
    row1.Clear();
    row2.Clear();
    switch (page) {
    case 1: BuildCallerPage(row1, row2); break;
    case 2: BuildCallsPage(row1, row2); break;
    case 3: BuildTransferPage(row1, row2); break;
    case 4: BuildSystemPage(row1, row2); break;
    case 5: BuildMessagePage(row1, row2); break;
    case 6:
        row1 = Centred(kCreditLine1);
        row2 = Centred(kCreditLine2);
        break;
    case 7: BuildEmsiPage(row1, row2); break;
    case 9:
        row1 = "ALT: [C]hat [E]dit [J]Dos shell [H]angup [L]ockOut [N]extOn [Q]uit to BBS";
        // Only a sysop attached from afar can see the page: his way out is on it.
        row2 = ConsoleAttachOffered()
                   ? "     [S]ecurity [O]verride Paging  \x18-Inc Time \x19-Dec Time  [F1]-[F7]  ^\\=Detach"
                   : "     [S]ecurity [O]verride Paging  \x18-Inc Time \x19-Dec Time  [F1]-[F7]=Extra Stats";
        break;
    default: break;  // 8: blank; 10: the status line is off
    }
}

// Confines the door's local output to rows 1 to 23 (or gives it the whole
// screen for page 10), keeping the cursor where it was on the screen; a
// cursor on the status rows moves up to row 23 in its column.
void SetDoorWindow(uint8_t page) {
    int x = WindowLeft() + CursorX() - 1;
    int y = WindowTop() + CursorY() - 1;
    if (page == kStatusPageOff) {
        ScreenWindow(1, 1, kScreenColumns, kScreenRows);
    } else {
        if (y > kDoorRowsWithStatus) y = kDoorRowsWithStatus;
        ScreenWindow(1, 1, kScreenColumns, kDoorRowsWithStatus);
    }
    ScreenGotoXY(x, y);
}

}  // namespace

// Shows status page n (1 to 10) and records it as the page shown. The page
// already shown is not drawn again unless asked for as n + 10 (11 to 20);
// any other number does nothing. Page 10 blanks the rows in attribute 7 (not
// again when the line is already off) and hands the door the full screen.
void ShowStatusPage(uint8_t n) {
    if (n == door.exitInfo.statusLinePage()) return;
    if (n > kStatusPageOff) n = static_cast<uint8_t>(n - kStatusPageRedraw);
    if (n < 1 || n > kStatusPageOff) return;

    Str row1, row2;
    BuildStatusPage(n, row1, row2);

    uint8_t attr = n == kStatusPageOff ? 7 : StatusAttribute();
    if (!(n == kStatusPageOff && door.exitInfo.statusLinePage() == kStatusPageOff)) {
        WriteAtIn(attr, 0, kStatusRow1, PadRightSpaces(row1, kScreenColumns));
        WriteAtIn(attr, 0, kStatusRow2, PadRightSpaces(row2, kScreenColumns));
    }
    if (n == 1 && door.exitInfo.wantsChat()) DrawChatRequest(true);

    SetDoorWindow(n);
    door.exitInfo.statusLinePage() = n;
}

uint8_t ChatRequestAttribute() {
    return static_cast<uint8_t>((door.boardConfig.windowBackground() * 16 + door.boardConfig.windowForeground()) | 0x80);
}

uint8_t StatusAttribute() {
    return static_cast<uint8_t>(door.boardConfig.statusBackground() * 16 + door.boardConfig.statusForeground());
}

// Draws the page recorded in the exit information again (statusLinePage +
// 10). A page number from the board above 10 draws nothing: adding 10 in a
// byte must not wrap it round into a real page.
void RedrawStatusPage() {
    uint8_t page = door.exitInfo.statusLinePage();
    if (page <= 255 - kStatusPageRedraw) ShowStatusPage(static_cast<uint8_t>(page + kStatusPageRedraw));
}

// The status line takes rows 24 and 25 while one of its pages is shown.
bool StatusLineShown() { return door.exitInfo.statusLinePage() < kStatusPageOff; }

// Page 1's minutes field, padded so that a shorter number leaves no digit
// of a longer one behind.
void DrawMinutesLeft(int32_t minutes) {
    WriteAtIn(StatusAttribute(), kMinutesColumn, kStatusRow2, PadRightSpaces(MinutesText(minutes), kMinutesWidth));
}

// Page 1's chat request, blinking in the window colours; withdrawn, its
// place is blank (page 1 has nothing else there).
void DrawChatRequest(bool shown) {
    Str text(kChatRequestText);
    if (shown)
        WriteAtIn(ChatRequestAttribute(), kChatRequestColumn, kStatusRow2, text);
    else
        WriteAtIn(StatusAttribute(), kChatRequestColumn, kStatusRow2, CharString(' ', static_cast<uint8_t>(text.size())));
}

// Page 4's clock.
void DrawClock() { WriteAtIn(StatusAttribute(), kClockColumn, kStatusRow1, ClockText()); }

// The caller's age in whole years from birthDate (MM-DD-YY) and today's
// date. Two-digit years only: a birth year above this year's two digits is
// in the last century (born 05-20-60 is 60-odd, not 0); one equal to them,
// or a date that does not read as one, gives 0.
uint8_t CallerAge() {
    Str birth = door.exitInfo.birthDate();
    int32_t month = StrToLong(birth.Sub(0, 2));
    int32_t day = StrToLong(birth.Sub(3, 2));
    int32_t year = StrToLong(birth.Sub(6, 2));
    DosDateTime today = CurrentDateTime();
    int32_t thisYear = today.year % 100;
    if (year < 0 || year > 99 || month < 1 || month > 12 || day < 1 || day > 31 || thisYear == year) return 0;
    int32_t years = thisYear > year ? thisYear - year : thisYear + 100 - year;
    int32_t age = years - 1;
    if (today.month > month || (today.month == month && today.day >= day)) ++age;
    return static_cast<uint8_t>(age);
}
