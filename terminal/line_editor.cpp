// The line editor: one line of text typed or edited inside a fixed-width
// field that starts at the cursor. Keys come from the supervised key stream
// (GetKey), every change is echoed at once through the door output, so the
// caller and the local screen show the same field; the local screen's cursor
// is the reference for every cursor move.
#include "terminal/line_editor.h"

#include "platform/scan_codes.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "terminal/codes.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "text/control_chars.h"

namespace {

struct Editor {
    Str& text;
    uint8_t maxLength;
    uint8_t fillChar;
    uint8_t pos = 0;            // 0-based: the cursor stands before text[pos]
    bool insertMode = true;
    bool clearOnFirstKey = true;
};

// Moves the cursor `delta` columns along the current row, on both sides.
void MoveCursor(int delta) {
    if (delta == 0) return;
    int x = CursorX() + delta;
    if (x < 1) x = 1;
    if (x > 255) x = 255;
    DoorGotoXY(static_cast<uint8_t>(x), static_cast<uint8_t>(CursorY()));
}

// Moves the cursor right from `pos` over `count` characters of the text. A
// plain terminal can only move right by printing, and the blanks it would
// print would wipe out the text on both screens; printing the characters
// themselves moves the cursor just the same and leaves the field intact.
void MoveRightOverText(const Editor& e, int count) {
    if (count <= 0) return;
    if (door.sessionOpen && !CallerTerminal())
        Out(e.text.Sub(e.pos, static_cast<size_t>(count)));
    else
        MoveCursor(count);
}

// Writes the text from 0-based position `from` to its end.
void WriteTail(const Editor& e, uint8_t from) { Out(e.text.Sub(from)); }

// Ctrl-Y: to the end of the text, then rubs it out character by character.
void EraseLine(Editor& e) {
    MoveRightOverText(e, e.text.size() - e.pos);
    while (!e.text.empty()) {
        uint8_t rub[3] = {kBackspace, e.fillChar, kBackspace};
        Out(Str(rub, 3));
        e.text.Truncate(e.text.size() - 1);
    }
    e.pos = 0;
}

// After a character was taken out at the cursor: the rest of the text
// again, one fill character over its old last place, and the cursor back.
void RedrawAfterDelete(const Editor& e) {
    Str tail = e.text.Sub(e.pos);
    tail += e.fillChar;
    Out(tail);
    MoveCursor(-static_cast<int>(tail.size()));
}

// Del: removes the character after the cursor and redraws the rest.
void DeleteAtCursor(Editor& e) {
    if (e.pos >= e.text.size()) return;
    e.text.Erase(e.pos, 1);
    RedrawAfterDelete(e);
}

// Backspace: removes the character before the cursor and redraws the rest.
void DeleteBeforeCursor(Editor& e) {
    if (e.pos == 0) return;
    e.text.Erase(e.pos - 1, 1);
    --e.pos;
    OutChar(kBackspace);
    RedrawAfterDelete(e);
}

void WordLeft(Editor& e) {
    if (e.pos == 0) return;
    int p = e.pos - 1;
    while (p > 0 && e.text[p] == ' ') --p;
    while (p > 0 && e.text[p - 1] != ' ') --p;
    MoveCursor(p - e.pos);
    e.pos = static_cast<uint8_t>(p);
}

void WordRight(Editor& e) {
    int length = e.text.size();
    if (e.pos >= length) return;
    int p = e.pos + 1;
    while (p < length && e.text[p] != ' ') ++p;
    while (p < length && e.text[p] == ' ') ++p;
    MoveRightOverText(e, p - e.pos);
    e.pos = static_cast<uint8_t>(p);
}

// An extended key (after its 0); returns the editor code for it.
uint8_t ExtendedKey(Editor& e, uint8_t scan) {
    uint8_t code = scan;
    int length = e.text.size();
    switch (scan) {
        case kScanHome:
            MoveCursor(-e.pos);
            e.pos = 0;
            break;
        case kScanEnd:
            MoveRightOverText(e, length - e.pos);
            e.pos = static_cast<uint8_t>(length);
            break;
        case kScanLeft:
            if (e.pos > 0) {
                MoveCursor(-1);
                --e.pos;
            } else {
                code = kEditLeftAtStart;
            }
            break;
        case kScanRight:
            if (e.pos < length) {
                MoveRightOverText(e, 1);
                ++e.pos;
            } else {
                code = kEditRightAtEnd;
            }
            break;
        case kScanUp: code = kEditUp; break;
        case kScanDown: code = kEditDown; break;
        case kScanShiftTab: code = kEditShiftTab; break;
        case kScanIns: e.insertMode = !e.insertMode; break;
        case kScanDel:
            // The caller's DEL may be a Backspace: at the end of the text,
            // where Del has nothing to delete, it erases backwards.
            if (LastKeyWasDelByte() && e.pos == length)
                DeleteBeforeCursor(e);
            else
                DeleteAtCursor(e);
            break;
        case kScanCtrlLeft: WordLeft(e); break;
        case kScanCtrlRight: WordRight(e); break;
        default: break;
    }
    if (code < kEditUp || code > kEditRightAtEnd) code = kEditExtendedKey;
    return code;
}

// Types character `c` into the text (it was accepted).
uint8_t TypeCharacter(Editor& e, uint8_t c) {
    if (e.clearOnFirstKey) EraseLine(e);
    if (e.insertMode) {
        e.text.Insert(e.pos, &c, 1);
        ++e.pos;
        WriteTail(e, static_cast<uint8_t>(e.pos - 1));
        MoveCursor(-static_cast<int>(e.text.size() - e.pos));
    } else {
        if (e.pos == e.text.size()) e.text += c;
        e.text.at(e.pos) = c;
        ++e.pos;
        OutChar(c);
    }
    return e.pos == e.maxLength ? static_cast<uint8_t>(kEditFieldFull) : c;
}

}  // namespace

// Edits `text` in a field of `maxLength` columns starting at the cursor,
// the empty part shown as `fillChar`. Starts in insert mode with the cursor
// after the text; the first accepted character replaces the whole text.
// Characters outside `allowed` (and the backquote while control codes are
// on) ring the bell unless they end the edit. Returns the code that ended
// the edit, always one of `exitKeys`: a typed character, or an EditCode.
// The field must fit on the current screen line.
uint8_t EditLine(Str& text, uint8_t maxLength, CharSet allowed, const CharSet& exitKeys, uint8_t fillChar) {
    if (codes.backquoteCodesOn) allowed.Remove(kBackquote);

    text.Truncate(maxLength);
    Editor e{text, maxLength, fillChar};
    Out(text);
    if (maxLength > text.size()) DoorRepeatChar(fillChar, static_cast<uint8_t>(maxLength - text.size()));
    e.pos = static_cast<uint8_t>(text.size());
    MoveCursor(-static_cast<int>(maxLength - text.size()));

    for (;;) {
        uint8_t key = GetKey();
        uint8_t code;
        if (key == 0) {
            code = ExtendedKey(e, GetKey());
        } else if (key == kCtrlY) {
            code = key;
            EraseLine(e);
        } else if (key == kCtrlV) {
            code = key;
            e.insertMode = !e.insertMode;
        } else if (key == kBackspace) {
            code = key;
            DeleteBeforeCursor(e);
        } else {
            code = key;
            // A zero-width field takes nothing, not even the first key.
            bool room = e.pos < maxLength && (e.text.size() < maxLength || !e.insertMode);
            bool accepted = allowed.Has(key) && ((e.clearOnFirstKey && maxLength > 0) || room);
            if (accepted)
                code = TypeCharacter(e, key);
            else if (!exitKeys.Has(key))
                OutChar(kBell);
        }
        e.clearOnFirstKey = false;
        if (exitKeys.Has(code)) return code;
    }
}
