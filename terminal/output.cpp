// The door output: the routines behind the door text devices (the output
// path every written character takes to the caller and the local screen, and
// the line input of the door input device) and the screen primitives a door
// calls instead of the local screen's own. Each primitive changes the local
// screen and sends the caller the shortest form its terminal understands:
// AVATAR (which wins when both flags are set), ANSI, or plain characters.
#include "terminal/output.h"

#include "platform/hostport.h"

#include <array>
#include <cstring>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "session/session.h"
#include "supervision/status_line.h"
#include "terminal/avatar.h"
#include "terminal/codes.h"
#include "terminal/emulation.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "text/control_chars.h"
#include "text/scope.h"
#include "text/text.h"

const uint8_t ColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
OutputState output;
CallerFixups callerFixups;

namespace {

constexpr size_t kLineLimit = kDeviceBufferSize - 2;  // room for CR LF

int DoNothing(TextDevice&) { return 0; }

bool AvatarCaller() { return door.avatarOn; }
bool AnsiCaller() { return door.ansiOn && !door.avatarOn; }

// Appends a number in decimal without leading zeros.
void AppendNumber(Str& s, unsigned n) {
    char digits[4];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && len < 4);
    while (len > 0) s += static_cast<uint8_t>(digits[--len]);
}

void WriteOut(const uint8_t* chars, size_t count) { DeviceWrite(devices.standardOutput, chars, count); }

// Writes `count` copies of one character as one write statement.
void WriteRepeated(uint8_t ch, size_t count) {
    uint8_t run[kScreenColumns * 2];
    std::memset(run, ch, sizeof run);
    while (count > 0) {
        size_t n = count < sizeof run ? count : sizeof run;
        WriteOut(run, n);
        count -= n;
    }
}

// What each byte would start while nothing is being collected, one bit per
// family, so that finding where a run of ordinary characters ends costs one
// look-up per byte.
constexpr uint8_t kStartsAvatar = 1, kStartsBackquote = 2, kStartsText = 4;
constexpr std::array<uint8_t, 256> kStarts = [] {
    std::array<uint8_t, 256> starts{};
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<uint8_t>(c);
        starts[c] = static_cast<uint8_t>((StartsAvatarCommand(b) ? kStartsAvatar : 0) |
                                         (StartsBackquoteCode(b) ? kStartsBackquote : 0) |
                                         (StartsTextCode(b) ? kStartsText : 0));
    }
    return starts;
}();

// Characters of one written piece that left the AVATAR layer: each goes
// through the control-code interpreter, and the text that stands for it is
// sent to the caller and then shown on the local screen. The text is sent
// character by character of `t` rather than gathered first: a code may write
// to the door output itself (a clear screen, a language text with its
// colour), and what stood before it has to be out by then.
void ShowOnBothSides(const uint8_t* t, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = t[i];
        Str s = InterpretCode(c);
        if (s.empty()) continue;
        SendAndShow(s.data(), s.size());
    }
}

// Whether a piece begins with the centring code (backquote, C, colon); with
// the backquote codes switched off it is ordinary text.
bool BeginsWithCentring(const uint8_t* piece, size_t n) {
    return codes.backquoteCodesOn && n >= 3 && piece[0] == 0x60 && (piece[1] == 'C' || piece[1] == 'c') &&
           piece[2] == ':';
}

// Stop keys are set and output has not been stopped.
bool StopKeysWatched() { return !door.stopKeys.empty() && door.stopKeys[0] != 0; }

// A key waits: in one of the key buffers, or already read from the console
// or the caller's line and not yet taken (what a poll would take without
// asking the system). Keys still in the system are looked for once per
// block, by the poll.
bool KeyWaiting() {
    return !door.localKeyBuffer.empty() || !door.remoteKeyBuffer.empty() || ConsoleKeyQueued() ||
           (!door.localMode && HostPortInputBuffered(door.portIndex));
}

// The stop-key watch of a running display: a poll, then a key that is a
// stop key marks the output stopped (a 0 in front of the stop keys) and
// goes back to the front of the buffer it came from, so the display can
// read it; any other key is discarded.
void WatchStopKeys() {
    if (!PollInput()) return;
    uint8_t key = GetKey();
    if (key == 0) {
        GetKey();
        return;
    }
    if (!door.stopKeys.Contains(key)) return;
    const uint8_t stopped = 0;
    door.stopKeys.Insert(0, &stopped, 1);
    Str& from = door.lastKeyLocal ? door.localKeyBuffer : door.remoteKeyBuffer;
    from.Insert(0, &key, 1);
}

// What a caller's terminal is owed after LocalEmulateUntilOwed stopped: its
// cursor at the start of the next row after column 80 (CR LF: a terminal that
// defers the wrap drops it, a wider one leaves column 81; at the bottom of the
// rows 1-25 both scroll as the PC does); on one of xterm's kind, the cursor
// home after a clear screen, the PC's colours after a reset or reverse video
// (the PC's reverse is black on grey, not swapped colours), and a row that
// scrolled in painted in the current background (tmux scrolls in its
// default one, and keeps no colour for cells it clears; the PC, xterm and
// libvterm the current one): written over with blanks, as its 80 cells
// leave a terminal that defers the wrap in its last column, then the cursor
// back to its column.
void SendOwed() {
    if (ScreenTakeColumn80() && callerFixups.wrapAfterColumn80) SendText(Str("\r\n"));
    const bool cleared = emulation.screenCleared, reset = emulation.colourReset, reverse = emulation.colourReverse;
    emulation.screenCleared = emulation.colourReset = emulation.colourReverse = false;
    const bool scrolled = ScreenTakeCallerScroll();
    if (!callerFixups.pcColoursAfterReset) return;
    if (cleared) SendText(Str("\x1b[H"));
    if (reset) {
        Str code = reverse ? "\x1b[27;3" : "\x1b[3";
        code += static_cast<uint8_t>('0' + ColourOrder[localAttr & 0x07]);
        code += ";4";
        code += static_cast<uint8_t>('0' + ColourOrder[(localAttr >> 4) & 0x07]);
        code += 'm';
        SendText(code);
    }
    if (scrolled && callerFixups.wrapAfterColumn80 && (localAttr & 0x70) != 0) {
        const int column = WindowLeft() + CursorX() - 1;
        Str paint = Str("\r") + CharString(' ', kScreenColumns) + "\r";
        if (column > 1) {
            paint += "\x1b[";
            AppendNumber(paint, static_cast<unsigned>(column - 1));
            paint += 'C';
        }
        SendText(paint);
    }
}

}  // namespace

// A stop key stopped the output of the running display.
bool OutputStopped() { return !door.stopKeys.empty() && door.stopKeys[0] == 0; }

// Sends characters both screens show, then shows them locally. A PC-like
// terminal gets them in one piece; one with fix-ups (CallerFixups) gets
// them up to each place that owes it one, then the fix-up, and so on.
void SendAndShow(const uint8_t* chars, size_t count) {
    if (!callerFixups.wrapAfterColumn80 && !callerFixups.pcColoursAfterReset) {
        SendShown(chars, count);
        LocalEmulateRun(chars, count);
        return;
    }
    // Only what this output writes counts.
    ScreenTakeColumn80();
    ScreenTakeCallerScroll();
    emulation.colourReset = emulation.colourReverse = emulation.screenCleared = false;
    while (count > 0) {
        size_t used = LocalEmulateUntilOwed(chars, count);
        SendShown(chars, used);
        SendOwed();
        chars += used;
        count -= used;
    }
}

// Gives the caller's terminal back its whole screen to scroll, the cursor
// where it stands (the door is ending).
void RestoreCallerTerminal() {
    if (!door.sessionOpen || !callerFixups.scrollRegion) return;
    FlushOutput();
    SendText(Str("\x1b" "7\x1b[r\x1b" "8"));
    callerFixups.scrollRegion = false;
}

// The work of every round while the door waits for the caller to take
// output: the supervision, the keys and the sysop's hot keys go on as in any
// wait (PollInput may be entered again here; hot keys are off while a
// handler runs). A stop key of a running display stops it at once and throws
// away what the caller has not taken, as taking the stop key would, so that
// a caller who stopped reading a picture can still stop it.
void SuperviseWhileWaitingForRoom() {
    if (!door.sessionOpen) return;
    if (StopKeysWatched()) {
        WatchStopKeys();
        if (door.stopKeys[0] == 0 && !door.localMode) HostPortPurge(door.portIndex);
    } else {
        PollInput();
    }
    NoteStalledLine();
}

namespace {

// Set while a node message is shown, so that the clear screen which ends
// it does not show the message again when it could not be erased.
bool showingNodeMessage = false;

}  // namespace

// --- Door device routines --------------------------------------------------
// Each reports 0: the door devices never fail, so no write can end the
// program through an I/O error.

// Opening a device for input makes its flush do nothing; an output device
// keeps DoorDeviceTransfer as its flush.
int DoorDeviceOpen(TextDevice& device) {
    if (device.forInput) device.flush = DoNothing;
    return 0;
}

// Input: reads one line into the device. Output: sends what is buffered
// through the output path. Either way the keyboard, the port and the
// supervision are served afterwards.
int DoorDeviceTransfer(TextDevice& device) {
    if (device.forInput) {
        DoorReadLine(device);
    } else {
        // The device is emptied before the path runs, so that writes made
        // on the way collect afresh instead of being sent twice; the path
        // copies the piece before anything on the way can write.
        size_t n = device.count > kDeviceBufferSize ? kDeviceBufferSize : device.count;
        device.count = 0;
        DoorWriteBuffer(device.buffer, n);
        // The transfer's bytes are queued for the caller; the port writes them
        // in one call with whatever follows before the next wait (or once they
        // have waited a little), never a call per byte.
        HostPortMarkTransfer();
    }
    PollInput();
    return 0;
}

int DoorDeviceClose(TextDevice&) { return 0; }

// Makes `device` a door device for input or output, as the open session
// has its standard input and output, and opens it: whatever it was before
// is dropped. Returns what opening it gave (0; it is open then).
int MakeDoorDevice(TextDevice& device, bool forInput) {
    device = TextDevice{.forInput = forInput,
                        .open = DoorDeviceOpen,
                        .transfer = DoorDeviceTransfer,
                        .flush = DoorDeviceTransfer,
                        .close = DoorDeviceClose};
    int error = device.open(device);
    device.isOpen = error == 0;
    return error;
}

// The output path for one piece of written text: a piece that begins with
// the centring code is centred first; then each character passes the
// stop-key watch, the AVATAR layer and the control codes, goes to the caller
// and then to the local screen. The piece is copied first and the output
// device emptied, so that anything on the way may write to the door output
// again (a pattern repeat, a control code, a hot key run by the polls).
// Text longer than a device buffer is taken in pieces of that size; a piece
// is copied before any of it runs, so `chars` may be the device's own buffer.
//
// The stop keys are looked for (a poll) before the first character of each
// piece and, while a key waits (see KeyWaiting), before each further one;
// once output is stopped the rest is dropped.
void DoorWriteBuffer(const uint8_t* chars, size_t count) {
    while (count > 0) {
        uint8_t piece[kDeviceBufferSize];
        size_t n = count < sizeof piece ? count : sizeof piece;
        std::memcpy(piece, chars, n);
        chars += n;
        count -= n;

        const bool artwork = output.artwork;
        if (!artwork && BeginsWithCentring(piece, n)) CentreLine(Str(piece, n));
        for (size_t i = 0; i < n; ++i) {
            if (!door.stopKeys.empty()) {
                if (OutputStopped()) break;
                if (i == 0 || KeyWaiting()) WatchStopKeys();
            }
            // Most characters are part of no AVATAR command and no control
            // code: a run of them goes to the caller in one piece and then to
            // the local screen, without the filters' calls, which would hand
            // each back unchanged. (While a key waits, one at a time.)
            // An artwork's characters are all shown as they are.
            if (artwork || (AvatarPassesThrough(piece[i]) && CodePassesThrough(piece[i]))) {
                size_t end = i + 1;
                if (door.stopKeys.empty() || !KeyWaiting()) {
                    if (artwork) {
                        end = n;
                    } else {
                        // Nothing runs before the run is sent, so both layers
                        // stay idle and only the bytes decide where it ends.
                        const uint8_t starting = kStartsAvatar | (codes.backquoteCodesOn ? kStartsBackquote : 0) |
                                                 (codes.textCodesOn ? kStartsText : 0);
                        while (end < n && !(kStarts[piece[end]] & starting)) ++end;
                    }
                }
                SendAndShow(piece + i, end - i);
                i = end - 1;
                continue;
            }
            if (AvatarPassesThrough(piece[i])) {
                ShowOnBothSides(&piece[i], 1);
                continue;
            }
            CountedString<2> t = AvatarFilter(piece[i]);
            ShowOnBothSides(t.data(), t.size());
        }
    }
}

// Reads one line from the keyboards into the input device, echoing it
// through the door output; the device then holds the line and CR LF. Lines
// are kept to what fits the device buffer: further characters are ignored.
void DoorReadLine(TextDevice& device) {
    // A backquote is doubled so that the control codes show one. Each key's
    // echo is one write, so that the poll after it comes between keys.
    auto echo = [](const Str& text) {
        Str shown;
        for (uint8_t c : text) {
            shown += c;
            if (c == kBackquote) shown += c;
        }
        Out(shown);
    };
    Str line = ReadEchoedLine(GetKey, echo, kLineLimit, false);
    size_t length = line.size();
    std::memcpy(device.buffer, line.data(), length);
    device.buffer[length] = '\r';
    device.buffer[length + 1] = '\n';
    device.position = 0;
    device.count = static_cast<uint16_t>(length + 2);
}

// --- Colours -----------------------------------------------------------------

// Foreground c: a value with any of bits 4-7 set means foreground c and 0Fh
// with blink on, otherwise c with blink off; the background stays.
void DoorSetForeground(uint8_t colour) {
    if (colour & 0xF0)
        localAttr = static_cast<uint8_t>((localAttr & 0x70) | (colour & 0x0F) | 0x80);
    else
        localAttr = static_cast<uint8_t>((localAttr & 0x70) | colour);
    if (door.sessionOpen && CallerTerminal()) SendAttribute();
}

// Background c and 7; foreground, bright and blink stay.
void DoorSetBackground(uint8_t colour) {
    localAttr = static_cast<uint8_t>((localAttr & 0x8F) | ((colour & 7) << 4));
    if (door.sessionOpen && CallerTerminal()) SendAttribute();
}

// Bright off; sent to an ANSI or AVATAR caller.
void DoorLowVideo() {
    localAttr = static_cast<uint8_t>(localAttr & ~0x08);
    if (door.sessionOpen && CallerTerminal()) SendAttribute();
}

// Bright on; sent to an ANSI or AVATAR caller.
void DoorHighVideo() {
    localAttr = static_cast<uint8_t>(localAttr | 0x08);
    if (door.sessionOpen && CallerTerminal()) SendAttribute();
}

// Sends localAttr to the caller when it differs from what the caller's
// terminal has, with the fewest parameters the change allows; a plain
// caller gets nothing and remoteAttr stays.
void SendAttribute() {
    const uint8_t a = localAttr;
    const uint8_t r = door.remoteAttr;
    if (a == r) return;
    Str code;
    const bool blink = (a & 0x80) != 0;
    if (AvatarCaller()) {
        emulation.avatarInsert = false;
        if ((a & 0x7F) == (r & 0x7F) && blink) {
            AppendAvatarCode(code, kAvtBlinkOn);
        } else {
            AppendAvatarCode(code, kAvtSetAttribute);
            code += static_cast<uint8_t>(a & 0x7F);
            if (blink) AppendAvatarCode(code, kAvtBlinkOn);
        }
    } else if (door.ansiOn) {
        bool fgChanged = (a & 0x07) != (r & 0x07);
        bool bgChanged = (a & 0x70) != (r & 0x70);
        const bool bold = (a & 0x08) != 0;
        bool boldChanged = ((a ^ r) & 0x08) != 0;
        bool blinkChanged = ((a ^ r) & 0x80) != 0;
        const uint8_t f = ColourOrder[a & 0x07];
        const uint8_t b = ColourOrder[(a >> 4) & 0x07];
        code = "\x1b[";
        // ANSI can switch bright or blink off only by a reset, after which
        // everything that is not the default has to be set again.
        if ((boldChanged && !bold) || (blinkChanged && !blink)) {
            code += "0;";
            // A terminal of today resets to its own colours, not the PC's.
            fgChanged = f != 7 || callerFixups.pcColoursAfterReset;
            bgChanged = b != 0 || callerFixups.pcColoursAfterReset;
            boldChanged = bold;
            blinkChanged = blink;
        }
        if (boldChanged && bold) code += "1;";
        if (blinkChanged && blink) code += "5;";
        if (fgChanged) {
            code += '3';
            code += static_cast<uint8_t>('0' + f);
            code += ';';
        }
        if (bgChanged) {
            code += '4';
            code += static_cast<uint8_t>('0' + b);
            code += ';';
        }
        if (code[code.size() - 1] == ';') code.Truncate(code.size() - 1);
        code += 'm';
    } else {
        return;
    }
    SendText(code);
    door.remoteAttr = a;
}

// Puts the caller's terminal back to grey on black (the door is ending), so
// that the board's text after the door is not shown in the door's colours. A
// terminal of xterm's kind gets its own colours back (a reset), as it had
// them before the call.
void ResetCallerColour() {
    if (!door.sessionOpen) return;
    FlushOutput();
    localAttr = 7;
    if (callerFixups.pcColoursAfterReset && AnsiCaller()) {
        SendText(Str("\x1b[0m"));
        door.remoteAttr = 7;
        return;
    }
    if (CallerTerminal()) SendAttribute();
}

// --- Cursor and clearing -----------------------------------------------------

// Moves the cursor on both screens to column x, row y (1-based, clamped to
// the screen and, while the status line is shown, to row 23). A position
// of 0 is taken as 1, as the caller's terminal takes it.
//
// After output that ended in column 80 the local screen has wrapped to the
// next row, while the caller's terminal (xterm, tmux, PuTTY...) still stands
// in column 80 (and after a line end then, a row above the local cursor): a
// move relative to the local cursor would land a row and up to 79 columns
// off there. Such a move is sent as an absolute position (the shortest one),
// which both kinds of terminal agree on; so is a move to where the local
// cursor already is.
void DoorGotoXY(uint8_t x, uint8_t y) {
    if (!door.sessionOpen) {
        ScreenGotoXY(x, y);
        return;
    }
    int tx = x < 1 ? 1 : (x > kScreenColumns ? kScreenColumns : x);
    int ty = y < 1 ? 1 : (y > kScreenRows ? kScreenRows : y);
    if (StatusLineShown() && ty > kDoorRowsWithStatus) ty = kDoorRowsWithStatus;
    const int cx = CursorX();
    const int cy = CursorY();
    const bool relative = !ScreenCursorsMayDiffer() || (!AvatarCaller() && !AnsiCaller());
    if (tx == cx && ty == cy && relative) return;
    if (!relative) ScreenCursorsAgree();

    if (AvatarCaller()) {
        emulation.avatarInsert = false;
        Str code;
        if (relative && tx == cx && ty == cy + 1)
            AppendAvatarCode(code, kAvtCursorDown);
        else if (relative && tx == cx && ty == cy - 1)
            AppendAvatarCode(code, kAvtCursorUp);
        else if (relative && ty == cy && tx == cx + 1)
            AppendAvatarCode(code, kAvtCursorRight);
        else if (relative && ty == cy && tx == cx - 1)
            AppendAvatarCode(code, kAvtCursorLeft);
        else {
            AppendAvatarCode(code, kAvtGotoXY);
            code += static_cast<uint8_t>(ty);
            code += static_cast<uint8_t>(tx);
        }
        SendText(code);
        ScreenGotoXY(tx, ty);
        ScreenSetCallerRow(ty);
        return;
    }

    if (AnsiCaller()) {
        // Candidates in order of preference; the shortest wins, the first
        // among equals.
        Str best = "\x1b[";  // full position: always possible
        AppendNumber(best, ty);
        best += ';';
        AppendNumber(best, tx);
        best += 'H';
        auto consider = [&best](const Str& candidate) {
            if (candidate.size() < best.size()) best = candidate;
        };
        if (tx == 1) {  // row only: column 1 is the default
            Str c = "\x1b[";
            AppendNumber(c, ty);
            c += 'H';
            consider(c);
        }
        if (ty == 1) {  // column only: row 1 is the default
            Str c = "\x1b[;";
            AppendNumber(c, tx);
            c += 'H';
            consider(c);
        }
        if (tx == 1 && ty == 1) consider(Str("\x1b[H"));  // home
        if (tx == cx && relative) {  // straight up or down
            Str c = "\x1b[";
            AppendNumber(c, ty > cy ? ty - cy : cy - ty);
            c += ty > cy ? 'B' : 'A';
            consider(c);
        }
        if (ty == cy && relative) {  // straight right or left
            Str c = "\x1b[";
            AppendNumber(c, tx > cx ? tx - cx : cx - tx);
            c += tx > cx ? 'C' : 'D';
            consider(c);
        }
        SendText(best);
        ScreenGotoXY(tx, ty);
        ScreenSetCallerRow(ty);
        return;
    }

    // A plain terminal moves only by printing: line ends down, then blanks
    // or backspaces along the row; it can never go up. The counts are fixed
    // before writing, so output that does not move the cursor (a stopped
    // display, a window smaller than the screen) cannot keep this looping.
    if (cy < ty) {
        uint8_t lineEnds[2 * kScreenRows];
        size_t n = 0;
        for (int row = cy; row < ty; ++row) {
            lineEnds[n++] = '\r';
            lineEnds[n++] = '\n';
        }
        WriteOut(lineEnds, n);
    }
    const int col = CursorX();
    if (col < tx)
        WriteRepeated(' ', static_cast<size_t>(tx - col));
    else if (col > tx)
        WriteRepeated('\b', static_cast<size_t>(col - tx));
}

// Clears both screens in attribute 3 (when clearing is wanted), then shows
// the node's message, if one is waiting.
void DoorClearScreen() {
    if (!door.sessionOpen) {
        ScreenClear();
        return;
    }
    // Nothing still buffered may land after the clear.
    FlushOutput();
    if (output.clearAlways || (CallerTerminal() && (door.exitInfo.attributes() & kAttrClearScreen))) {
        Out(":\b \b");
        localAttr = 3;
        door.remoteAttr = 3;
        ScreenClear();
        ScreenSetCallerRow(1);
        if (AnsiCaller()) {
            // Cleared in cyan on black (a terminal of today clears in its own
            // background unless it is told black).
            SendText(Str(callerFixups.pcColoursAfterReset ? "\x1b[0;36;40m\x1b[2J\x1b[H" : "\x1b[0;36m\x1b[2J\x1b[H"));
        } else {
            // Attribute 3, then form feed: a plain terminal clears on the
            // form feed too.
            emulation.avatarInsert = false;
            SendText(AvatarAttributeCode(3) + kAvtClearScreen);
        }
    }
    ShowNodeMessage();
}

// Clears from the cursor to the end of the line on both screens. After
// output that ended in column 80 a terminal of today still stands there
// (see DoorGotoXY) and would clear that last character instead of the row
// the local cursor has wrapped to: it is sent to the local cursor first.
void DoorClearToEol() {
    if (door.sessionOpen && ScreenCursorsMayDiffer())
        DoorGotoXY(static_cast<uint8_t>(CursorX()), static_cast<uint8_t>(CursorY()));
    ScreenClearToEol();
    if (!door.sessionOpen) return;
    if (AvatarCaller()) {
        emulation.avatarInsert = false;
        SendText(AvatarCode(kAvtClearToEol));
    } else if (AnsiCaller()) {
        SendText(Str("\x1b[K"));
    } else {
        int col = CursorX();
        if (col < kScreenColumns) WriteRepeated(' ', static_cast<size_t>(kScreenColumns - col));
    }
}

// Writes ch n times to the door output: for an AVATAR caller as one repeat
// code from three characters on (the AVATAR layer repeats it locally).
void DoorRepeatChar(uint8_t ch, uint8_t count) {
    if (door.avatarOn && count >= 3) {
        const uint8_t code[3] = {25, ch, count};
        WriteOut(code, 3);
        return;
    }
    if (count > 0) WriteOut(CharString(ch, count).data(), count);
}

// Shows the message another node left for this one ("NODE<n>.RA" in the
// semaphore directory, else the system directory) on a multi-line board,
// pausing for Enter at each byte 1, then erases it and clears the screen.
void ShowNodeMessage() {
    if (showingNodeMessage) return;
    if (!door.boardConfig.multiLine()) return;
    Str name = Str("NODE") + LongToStr(door.nodeNumber) + ".RA";
    Str semaphore = door.boardConfig.semaphorePath();
    Str path = semaphore.empty() ? Str(door.boardSystemDir) + name : AddBackslash(semaphore) + name;

    DosFile file;
    if (TextOpenRead(file, path) != 0) return;
    // The mark is taken back and the file closed however the showing ends
    // (the program may end while it waits for Enter).
    Restored<bool> showing(showingNodeMessage, true);
    Str line;
    while (!TextEof(file)) {
        if (TextReadLine(file, line) != 0) break;
        size_t start = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != 1) continue;
            if (i > start) WriteOut(line.data() + start, i - start);
            GetKeyFrom(Str("\r"));
            start = i + 1;
        }
        if (line.size() > start) WriteOut(line.data() + start, line.size() - start);
        WriteOut(reinterpret_cast<const uint8_t*>("\r\n"), 2);
    }
    FileClose(file);
    FileErase(path);
    DoorClearScreen();
}
