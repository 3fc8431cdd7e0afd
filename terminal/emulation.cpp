// The local ANSI and AVATAR emulation. AvatarFilter collects AVATAR commands
// from everything written, performs each complete one on the local screen
// and forwards it to the caller unchanged; LocalEmulate shows characters on
// the local screen, following ANSI escape sequences. Both keep their state
// across characters and writes, so a code may be split anywhere.
//
// The area commands write straight into the screen buffer at absolute
// positions, clamped to the rows the door's window may use (1-23 while the
// status line is shown, else 1-25).
#include "terminal/emulation.h"

#include <array>
#include <cstring>
#include <iterator>

#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "supervision/status_line.h"
#include "terminal/fossil.h"
#include "terminal/output.h"
#include "text/control_chars.h"
#include "text/scope.h"

EmulationState emulation;

namespace {

// A pattern repeat is at most 255 bytes as a whole (Ctrl-V, Ctrl-Y, the
// length, the pattern and the count); a longer one is passed on as it came.
constexpr uint8_t kLongestPattern = 255 - 4;

int LastDoorRow() { return StatusLineShown() ? kDoorRowsWithStatus : kScreenRows; }

uint8_t* Cell(int column, int row) {
    return &screenBuffer[((row - 1) * kScreenColumns + (column - 1)) * 2];
}

// The cursor in absolute screen coordinates.
int AbsoluteX() { return WindowLeft() + CursorX() - 1; }
int AbsoluteY() { return WindowTop() + CursorY() - 1; }

// Opens a blank cell at the cursor: the cells from the cursor to column 79
// move one right and column 80 drops off. The cell under the cursor keeps
// its content until the character is written over it.
void InsertCell() {
    uint8_t* at = Cell(AbsoluteX(), AbsoluteY());
    size_t cells = static_cast<size_t>(kScreenColumns - AbsoluteX());
    std::memmove(at + 2, at, cells * 2);
    screenDirty = true;
}

// Removes the cell under the cursor: the cells to its right move one left
// and column 80 becomes a blank in the caller's attribute.
void DeleteCell() {
    uint8_t* at = Cell(AbsoluteX(), AbsoluteY());
    size_t cells = static_cast<size_t>(kScreenColumns - AbsoluteX());
    std::memmove(at, at + 2, cells * 2);
    uint8_t* last = Cell(kScreenColumns, AbsoluteY());
    last[0] = ' ';
    last[1] = door.remoteAttr;
    screenDirty = true;
}

// Scrolls a rectangle (absolute rows top-bottom, columns left-right) up or
// down by `lines`; 0 lines clears it. A rectangle the screen service does
// not accept leaves the current window to act on. Window and cursor are put
// back afterwards.
void ScrollArea(uint8_t lines, int top, int left, int bottom, int right, bool up) {
    auto fix = [](int v, int most) { return v == 0 ? 1 : (v > most ? most : v); };
    top = fix(top, LastDoorRow());
    bottom = fix(bottom, LastDoorRow());
    left = fix(left, kScreenColumns);
    right = fix(right, kScreenColumns);

    const int oldLeft = WindowLeft(), oldTop = WindowTop();
    const int oldRight = WindowRight(), oldBottom = WindowBottom();
    const int oldX = CursorX(), oldY = CursorY();
    ScreenWindow(left, top, right, bottom);
    if (lines == 0) ScreenClear();
    if (up) {
        ScreenGotoXY(1, WindowBottom() - WindowTop() + 1);
        for (int i = 0; i < lines; ++i) ScreenWriteChar('\n');
    } else {
        ScreenGotoXY(1, 1);
        for (int i = 0; i < lines; ++i) ScreenInsertLine();
    }
    ScreenWindow(oldLeft, oldTop, oldRight, oldBottom);
    ScreenGotoXY(oldX, oldY);
}

// Fills rows x columns cells from the cursor with ch in attr, which becomes
// the attribute of both sides; the cursor stays.
void FillArea(uint8_t attr, uint8_t ch, int rows, int columns) {
    localAttr = attr;
    door.remoteAttr = attr;
    const int x = AbsoluteX(), y = AbsoluteY();
    if (x + columns > kScreenColumns + 1) columns = kScreenColumns + 1 - x;
    if (y + rows > LastDoorRow() + 1) rows = LastDoorRow() + 1 - y;
    for (int row = y; row < y + rows; ++row) {
        for (int column = x; column < x + columns; ++column) {
            uint8_t* cell = Cell(column, row);
            cell[0] = ch;
            cell[1] = attr;
        }
    }
    if (rows > 0 && columns > 0) screenDirty = true;
}

void ClearArea(uint8_t attr, int rows, int columns) {
    FillArea(static_cast<uint8_t>(attr & 0x7F), ' ', rows, columns);
}

// The Ctrl-V commands that have parameters, in the order of their states
// from AvatarState::Attribute on, with how many parameters complete each (a
// pattern repeat's length byte adds the pattern to its two).
struct ParameterForm {
    AvatarCommand command;
    uint8_t count;
};
constexpr ParameterForm kParameterForms[] = {
    {kAvtSetAttribute, 1}, {kAvtGotoXY, 2},   {kAvtScrollUp, 5},      {kAvtScrollDown, 5},
    {kAvtClearArea, 3},    {kAvtFillArea, 4}, {kAvtRepeatPattern, 2},
};
constexpr size_t kFirstParameterState = static_cast<size_t>(AvatarState::Attribute);
static_assert(std::size(kParameterForms) == static_cast<size_t>(AvatarState::Pattern) - kFirstParameterState + 1);
static_assert(kParameterForms[static_cast<size_t>(AvatarState::Pattern) - kFirstParameterState].command ==
              kAvtRepeatPattern);
// The most parameters a command other than the pattern repeat has.
constexpr size_t kMostParameters = 5;

const ParameterForm& FormOf(AvatarState state) {
    return kParameterForms[static_cast<size_t>(state) - kFirstParameterState];
}

// The state that reads the parameters of each command byte after Ctrl-V;
// Ground for a byte that has none.
constexpr std::array<AvatarState, 256> kParameterStateOf = [] {
    std::array<AvatarState, 256> state{};
    for (size_t i = 0; i < std::size(kParameterForms); ++i)
        state[kParameterForms[i].command] = static_cast<AvatarState>(kFirstParameterState + i);
    return state;
}();

// Ends the command being read. The reader is at rest again before the
// command is sent on and carried out: while its bytes wait for room on the
// line, the supervision and the sysop's hot keys may write through it.
void EndCommand() {
    emulation.avatar = AvatarState::Ground;
    emulation.avatarParams.Clear();
}

// Ctrl-L: the caller's terminal gets attribute 3 before the form feed, so
// both sides clear in the same colour.
void ClearBothScreens() {
    SendText(AvatarAttributeCode(3));
    SendText(Str::Char(kAvtClearScreen));
    localAttr = 3;
    door.remoteAttr = 3;
    ScreenClear();
    emulation.avatarInsert = false;
}

// Ctrl-V Ctrl-Y len pattern n: the pattern is written n times to the door
// output, each time as one write, so it passes the whole output path again
// and the caller gets the expanded text, not the command.
void RepeatPattern(const Str& parameters) {
    if (emulation.repeatDepth > 0) return;
    const uint8_t len = parameters[0];
    const uint8_t times = parameters[1 + len];
    Restored<int> depth(emulation.repeatDepth, emulation.repeatDepth + 1);
    for (int i = 0; i < times && len > 0; ++i) DeviceWrite(devices.standardOutput, parameters.data() + 1, len);
}

// Performs a complete Ctrl-V command other than the pattern repeat on the
// local screen: Ctrl-V, the command byte and its parameters.
void PerformCtrlV(const uint8_t* code) {
    const uint8_t command = code[1];
    const uint8_t* p = code + 2;
    // The caller's terminal ends insert mode on any other command.
    if (command != kAvtInsertOn) emulation.avatarInsert = false;
    switch (command) {
    case kAvtSetAttribute:
        // The attribute without blink, on both sides.
        localAttr = static_cast<uint8_t>(p[0] & 0x7F);
        door.remoteAttr = localAttr;
        break;
    case kAvtBlinkOn:
        // Blink added to the attribute of both sides.
        localAttr = static_cast<uint8_t>(localAttr | 0x80);
        door.remoteAttr = localAttr;
        break;
    case kAvtCursorUp:
        // One row up; at the window's top edge the cursor stays.
        ScreenGotoXY(CursorX(), CursorY() - 1);
        break;
    case kAvtCursorDown:
        // One row down; at the bottom edge the cursor stays.
        ScreenGotoXY(CursorX(), CursorY() + 1);
        break;
    case kAvtCursorLeft:
        // One column left; at the left edge the cursor stays.
        ScreenGotoXY(CursorX() - 1, CursorY());
        break;
    case kAvtCursorRight:
        // One column right; at the right edge the cursor stays.
        ScreenGotoXY(CursorX() + 1, CursorY());
        break;
    case kAvtClearToEol:
        // The rest of the row, in the current attribute.
        ScreenClearToEol();
        break;
    case kAvtGotoXY:
        // The row comes first, then the column; outside the window, ignored.
        ScreenGotoXY(p[1], p[0]);
        break;
    case kAvtInsertOn:
        // Each character shown opens a cell first, until the next command.
        emulation.avatarInsert = true;
        break;
    case kAvtScrollUp:
    case kAvtScrollDown:
        // A rectangle scrolled by a number of lines; 0 lines clears it.
        ScrollArea(p[0], p[1], p[2], p[3], p[4], command == kAvtScrollUp);
        break;
    case kAvtClearArea:
        // Rows by columns of blanks from the cursor.
        ClearArea(p[0], p[1], p[2]);
        break;
    case kAvtFillArea:
        // Rows by columns of one character from the cursor.
        FillArea(p[0], p[1], p[2], p[3]);
        break;
    case kAvtDeleteChar:
        // The cell under the cursor goes; the rest of the row closes up.
        DeleteCell();
        break;
    default: break;
    }
}

// The byte after Ctrl-V. A command with parameters goes on to read them; one
// without is sent on and performed; a byte that starts no command comes back
// in `shown` after the Ctrl-V, and both are shown.
void CommandByte(uint8_t ch, CountedString<2>& shown) {
    emulation.avatar = kParameterStateOf[ch];
    if (emulation.avatar != AvatarState::Ground) return;
    switch (ch) {
    case kAvtBlinkOn: case kAvtCursorUp: case kAvtCursorDown: case kAvtCursorLeft: case kAvtCursorRight:
    case kAvtClearToEol: case kAvtInsertOn: case kAvtDeleteChar: {
        const uint8_t code[2] = {kAvtCommand, ch};
        SendBytes(code, sizeof code);
        PerformCtrlV(code);
        return;
    }
    default:
        shown.ch[0] = kAvtCommand;
        shown.ch[1] = ch;
        shown.len = 2;
        return;
    }
}

// One parameter of the command being read; the command is sent on as it
// came, and then carried out, once its last parameter is in. In that order
// whatever is written while it waits for room lands before it on both
// sides.
void ParameterByte(uint8_t ch) {
    const AvatarState state = emulation.avatar;
    Str& p = emulation.avatarParams;
    p += ch;
    if (state == AvatarState::RepeatChar) {
        // Ctrl-Y ch n: ch shown n times.
        if (p.size() < 2) return;
        const uint8_t code[3] = {kAvtRepeatChar, p[0], p[1]};
        EndCommand();
        SendBytes(code, sizeof code);
        for (int i = 0; i < code[2]; ++i) ScreenWriteChar(code[1]);
        return;
    }
    const ParameterForm& form = FormOf(state);
    if (state == AvatarState::Pattern) {
        if (p[0] > kLongestPattern) {
            // Such a pattern would be too long to be taken: it goes to the
            // caller as it came and the local screen ignores it, rather than
            // swallowing what follows.
            const uint8_t code[3] = {kAvtCommand, kAvtRepeatPattern, p[0]};
            EndCommand();
            SendBytes(code, sizeof code);
            return;
        }
        if (p.size() < form.count + p[0]) return;
        const Str parameters = p;
        EndCommand();
        RepeatPattern(parameters);
        return;
    }
    if (p.size() < form.count) return;
    uint8_t code[2 + kMostParameters] = {kAvtCommand, form.command};
    std::memcpy(code + 2, p.data(), kMostParameters);
    EndCommand();
    SendBytes(code, 2 + form.count);
    PerformCtrlV(code);
}

}  // namespace

// One written character through the AVATAR layer. Ordinary characters come
// back unchanged. A command is read until complete, performed locally and
// sent on to the caller (nothing comes back); a Ctrl-V followed by a byte
// that starts no command comes back as the two characters.
CountedString<2> AvatarFilter(uint8_t ch) {
    CountedString<2> shown;
    switch (emulation.avatar) {
    case AvatarState::Ground:
        if (ch == kAvtCommand) {
            emulation.avatar = AvatarState::Command;
        } else if (ch == kAvtRepeatChar) {
            emulation.avatar = AvatarState::RepeatChar;
        } else if (ch == kAvtClearScreen) {
            ClearBothScreens();
        } else {
            shown.ch[0] = ch;
            shown.len = 1;
        }
        break;
    case AvatarState::Command: CommandByte(ch, shown); break;
    default: ParameterByte(ch); break;
    }
    return shown;
}

namespace {

// The attribute parameters of ESC [ ... m, one at a time.
void ApplyAttributeParameter(uint8_t p) {
    uint8_t a = localAttr;
    switch (p) {
    case 0: a = 0x07; break;
    case 1: a |= 0x08; break;
    case 2: case 22: a &= static_cast<uint8_t>(~0x08); break;
    case 4: a = static_cast<uint8_t>((a & 0x70) | 0x01); break;
    case 5: a |= 0x80; break;
    case 7: a = 0x70; break;
    case 8: a = 0x00; break;
    case 24: a = static_cast<uint8_t>((a & 0x70) | 0x07); break;
    case 25: a = static_cast<uint8_t>((a & 0x70) | (door.remoteAttr & 0x0F)); break;
    case 27: a = 0x07; break;
    default:
        if (p >= 30 && p <= 37)
            a = static_cast<uint8_t>((a & 0xF8) | ColourOrder[p - 30]);
        else if (p >= 40 && p <= 47)
            a = static_cast<uint8_t>((a & 0x8F) | (ColourOrder[p - 40] << 4));
        break;
    }
    localAttr = a;
}

int Clamp(int v, int most) { return v < 1 ? 1 : (v > most ? most : v); }

// Performs the escape sequence ended by `final` with the parameters read.
// Positions and moves beyond the window stop at its edge, as the caller's
// terminal stops at the edge of its screen.
void PerformAnsi(uint8_t final) {
    const uint8_t p1 = emulation.ansiParams[1];
    const uint8_t p2 = emulation.ansiParams[2];
    const bool given = emulation.ansiParamCount > 0;
    const int x = CursorX(), y = CursorY();
    const int n = given ? p1 : 1;
    auto width = [] { return WindowRight() - WindowLeft() + 1; };
    auto height = [] { return WindowBottom() - WindowTop() + 1; };
    switch (final) {
    // The caller's row follows on its 25 rows (see ScreenCallerRow).
    case 'H':
    case 'f':
        ScreenGotoXY(Clamp(p2, width()), Clamp(p1, height()));
        ScreenSetCallerRow(p1);
        break;
    case 'A':
        ScreenGotoXY(x, Clamp(y - n, height()));
        ScreenSetCallerRow(ScreenCallerRow() - n);
        break;
    case 'B':
        ScreenGotoXY(x, Clamp(y + n, height()));
        ScreenSetCallerRow(ScreenCallerRow() + n);
        break;
    case 'C': ScreenGotoXY(Clamp(x + n, width()), y); break;
    case 'D': ScreenGotoXY(Clamp(x - n, width()), y); break;
    case 'J':
        if (p1 == 2) {
            ScreenClear();
            ScreenSetCallerRow(1);
            emulation.screenCleared = true;
        }
        break;
    case 'K': ScreenClearToEol(); break;
    case 'L':
        for (int i = 0; i < n; ++i) ScreenInsertLine();
        break;
    case 'M':
        for (int i = 0; i < n; ++i) ScreenDeleteLine();
        break;
    case 'm':
        if (!given) {
            ApplyAttributeParameter(0);
            emulation.colourReset = true;
        } else {
            int last = emulation.ansiParamCount > kAnsiParamSlots ? kAnsiParamSlots : emulation.ansiParamCount;
            for (int i = 1; i <= last; ++i) {
                ApplyAttributeParameter(emulation.ansiParams[i]);
                if (emulation.ansiParams[i] == 0) emulation.colourReset = true;
                if (emulation.ansiParams[i] == 7) emulation.colourReset = emulation.colourReverse = true;
            }
        }
        door.remoteAttr = localAttr;
        break;
    case 's':
        emulation.savedCursorX = static_cast<uint8_t>(x);
        emulation.savedCursorY = static_cast<uint8_t>(y);
        emulation.savedCallerRow = static_cast<uint8_t>(ScreenCallerRow());
        break;
    case 'u':
        ScreenGotoXY(emulation.savedCursorX, emulation.savedCursorY);
        ScreenSetCallerRow(emulation.savedCallerRow);
        break;
    default: break;
    }
}

// A TAB moves to the next tab stop (every eighth column, the last column at
// the end of the row), as on the caller's terminal; it writes nothing.
void Tab() {
    int column = WindowLeft() + CursorX() - 1;
    int stop = ((column - 1) / 8 + 1) * 8 + 1;
    if (stop > WindowRight()) stop = WindowRight();
    ScreenGotoXY(stop - WindowLeft() + 1, CursorY());
}

// One character of the escape sequence being read (not ESC, which starts
// one afresh): "[" clears the parameters, digits and ";" collect them, and
// anything else is the final character, which performs the sequence. A
// sequence with a private marker or an intermediate byte (ESC [ ? 25 l,
// ESC ( B) is read to its end and does nothing here: it sets up the
// caller's terminal, and the local screen has nothing to show for it.
inline void SequenceChar(uint8_t ch) {
    if (emulation.ansi >= AnsiState::EscapeIgnored) {
        // ESC ( B and the like end with the byte after the intermediates;
        // ESC [ ? ... with its final. Nothing of them is kept.
        const uint8_t last = emulation.ansi == AnsiState::CsiIgnored ? 0x3F : 0x2F;
        if (ch < 0x20 || ch > last) emulation.ansi = AnsiState::Ground;
        return;
    }
    if (ch == '[') {
        // Only the parameters the last sequence reached can be set: the
        // rest are still 0 (they start cleared).
        int used = emulation.ansiParamCount > kAnsiParamSlots ? kAnsiParamSlots : emulation.ansiParamCount;
        std::memset(emulation.ansiParams + 1, 0, static_cast<size_t>(used));
        emulation.ansiParamCount = 0;
        emulation.ansi = AnsiState::Csi;
        return;
    }
    if (ch >= '0' && ch <= '9') {
        if (emulation.ansiParamCount == 0) emulation.ansiParamCount = 1;
        // Parameters past the last slot have no place; their digits are
        // dropped.
        if (emulation.ansiParamCount > kAnsiParamSlots) return;
        uint8_t& p = emulation.ansiParams[emulation.ansiParamCount];
        const uint8_t digit = static_cast<uint8_t>(ch - '0');
        if (p < 25 || (p == 25 && digit < 6))
            p = static_cast<uint8_t>(p * 10 + digit);
        else
            emulation.ansi = AnsiState::Ground;  // above 255: the sequence ends, the digit is lost
        return;
    }
    if (ch == ';') {
        if (emulation.ansiParamCount == 0) emulation.ansiParamCount = 1;
        // Separators keep counting past the last slot, up to one beyond it.
        if (emulation.ansiParamCount <= kAnsiParamSlots) ++emulation.ansiParamCount;
        return;
    }
    if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3C && ch <= 0x3F)) {
        emulation.ansi = emulation.ansi == AnsiState::Csi ? AnsiState::CsiIgnored : AnsiState::EscapeIgnored;
        return;
    }
    PerformAnsi(ch);
    emulation.ansi = AnsiState::Ground;
}

}  // namespace

// Shows one character on the local screen. ESC starts a sequence, which is
// read up to its final character and performed, never shown (see
// SequenceChar); a TAB moves to the next tab stop; everything else is
// written in localAttr (in insert mode after opening a cell).
void LocalEmulate(uint8_t ch) {
    if (ch == kEsc) {
        emulation.ansi = AnsiState::Escape;
        return;
    }
    if (emulation.ansi == AnsiState::Ground) {
        if (ch == 9) {
            Tab();
            return;
        }
        if (emulation.avatarInsert && ch != 7 && ch != 8 && ch != 10 && ch != 13) InsertCell();
        ScreenWriteChar(ch);
        return;
    }
    SequenceChar(ch);
}

// Only a character that LocalEmulate would hand to ScreenWriteChar as a
// glyph, outside a sequence and insert mode, joins a run; everything else
// (ESC, TAB, the four controls, a sequence's characters) takes the
// one-by-one path, so the screen ends up exactly the same.
constexpr std::array<bool, 256> kGlyph = [] {
    std::array<bool, 256> glyph{};
    for (int c = 0; c < 256; ++c) glyph[c] = c != kEsc && c != 13 && c != 10 && c != 9 && c != 8 && c != 7;
    return glyph;
}();

// LocalEmulate for each of `count` characters, with the runs of plain
// glyphs between escape sequences written to the screen a row at a time.
void LocalEmulateRun(const uint8_t* chars, size_t count) {
    size_t i = 0;
    while (i < count) {
        if (emulation.ansi != AnsiState::Ground && chars[i] != kEsc) {
            SequenceChar(chars[i++]);
            continue;
        }
        if (emulation.ansi == AnsiState::Ground && !emulation.avatarInsert) {
            size_t end = i;
            // Eight at a time while none of them is below 20h (every
            // character that ends a run is). The word test is the usual one
            // for "some byte below n": it can misplace the byte, never miss
            // or invent one, and the look one at a time finds it.
            for (uint64_t word; end + 8 <= count; end += 8) {
                std::memcpy(&word, chars + end, 8);
                if ((word - 0x2020202020202020ULL) & ~word & 0x8080808080808080ULL) break;
            }
            while (end < count && kGlyph[chars[end]]) ++end;
            if (end > i) {
                ScreenWriteGlyphs(chars + i, end - i);
                i = end;
                continue;
            }
        }
        LocalEmulate(chars[i++]);
    }
}

// LocalEmulateRun that stops right after a glyph written in column 80, a
// colour sequence with a reset, a clear screen or a line end that scrolled
// the caller's screen (the marks the caller's fix-ups look at). A run of
// glyphs is cut where it reaches column 80.
size_t LocalEmulateUntilOwed(const uint8_t* chars, size_t count) {
    size_t i = 0;
    while (i < count) {
        if (emulation.ansi == AnsiState::Ground && !emulation.avatarInsert && kGlyph[chars[i]]) {
            // The glyphs up to column 80, looked at eight at a time as in
            // LocalEmulateRun.
            const size_t room = static_cast<size_t>(kScreenColumns - (WindowLeft() + CursorX() - 1) + 1);
            const size_t limit = count - i < room ? count : i + room;
            size_t end = i;
            for (uint64_t word; end + 8 <= limit; end += 8) {
                std::memcpy(&word, chars + end, 8);
                if ((word - 0x2020202020202020ULL) & ~word & 0x8080808080808080ULL) break;
            }
            while (end < limit && kGlyph[chars[end]]) ++end;
            ScreenWriteGlyphs(chars + i, end - i);
            i = end;
        } else if (emulation.ansi != AnsiState::Ground && chars[i] != kEsc) {
            // A sequence's character moves no cursor past column 80 and
            // scrolls nothing.
            SequenceChar(chars[i++]);
            if (emulation.colourReset || emulation.screenCleared) break;
            continue;
        } else {
            LocalEmulate(chars[i++]);
        }
        if (emulation.colourReset || emulation.screenCleared || ScreenColumn80Written() || ScreenCallerScrolled())
            break;
    }
    return i;
}
