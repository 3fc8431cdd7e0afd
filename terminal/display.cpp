// Showing display files.
#include "terminal/display.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "session/devices.h"
#include "session/session.h"
#include "supervision/language.h"
#include "supervision/supervision.h"
#include "sysop/node_files.h"
#include "terminal/codes.h"
#include "terminal/display_parts.h"
#include "terminal/emulation.h"
#include "terminal/fossil.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "text/control_chars.h"
#include "text/scope.h"
#include "text/text.h"

DisplayState display;

namespace {

// The first DOS end-of-text mark (Ctrl-Z) in block[from, fill), or fill.
uint32_t EndOfTextMark(const uint8_t* block, uint32_t from, uint32_t fill) {
    if (from >= fill) return from;
    const void* mark = std::memchr(block + from, kEndOfText, fill - from);
    return mark ? static_cast<uint32_t>(static_cast<const uint8_t*>(mark) - block) : fill;
}

// Where a picture with a SAUCE record ends: the record is the file's last
// 128 bytes and begins "SAUCE00"; a comment block ("COMNT" and as many lines
// of 64 bytes as the record's byte 104 says) may stand before it. True when
// the file carries a record; `start` is then the size of what comes before
// both. The file is read from its start afterwards.
bool SauceStart(DosFile& file, uint64_t& start) {
    constexpr uint64_t kRecord = 128, kCommentLine = 64, kCommentId = 5;
    uint64_t size = 0;
    if (FileSizeBytes(file, &size) != 0 || size < kRecord || size > UINT32_MAX) return false;
    uint8_t record[kRecord];
    uint32_t got = 0;
    bool found = FileSeek(file, static_cast<uint32_t>(size - kRecord)) == 0 &&
                 FileRead(file, record, kRecord, &got) == 0 && got == kRecord &&
                 std::memcmp(record, "SAUCE00", 7) == 0;
    start = size - kRecord;
    const uint64_t comments = found ? record[104] : 0;
    const uint64_t block = kCommentId + comments * kCommentLine;
    if (comments > 0 && start >= block) {
        uint8_t id[kCommentId];
        if (FileSeek(file, static_cast<uint32_t>(start - block)) == 0 && FileRead(file, id, kCommentId, &got) == 0 &&
            got == kCommentId && std::memcmp(id, "COMNT", kCommentId) == 0)
            start -= block;
    }
    FileSeek(file, 0);
    return found;
}

// Puts a key back at the front of the buffer it came from.
void PushKeyBack(uint8_t key) {
    Str& buffer = door.lastKeyLocal ? door.localKeyBuffer : door.remoteKeyBuffer;
    buffer.Insert(0, &key, 1);
}

// Opens one candidate. A candidate that opens replaces (and closes) the
// file of an earlier attempt; one that does not leaves the display without
// a file until a later attempt succeeds, so the file shown is always the
// one the last attempt made found. Returns whether it opened. A device or
// a pipe under a display file's name is no file to show and counts as
// missing: shown, it would never end or would wait for ever.
bool Attempt(DosFile& file, bool& haveFile, const Str& candidate) {
    DosFile next;
    int err = FileOpenRegular(next, candidate, 1, kAccessRead | kShareDenyWrite);
    if (haveFile) FileClose(file);
    haveFile = err == 0;
    if (err != 0) return false;
    file = std::move(next);
    return true;
}

// Finds the display file by the search order over the language's text
// directory, the program directory, the current directory and the board's
// text directory, in the caller's terminal flavour.
bool FindDisplayFile(const Str& name, DosFile& file) {
    bool have = false;
    if (name.Contains('\\') || name.Contains('/') || name.Contains('.')) return Attempt(file, have, name);

    bool rip = door.exitInfo.ripMode();
    bool ansi = door.ansiOn, avatar = door.avatarOn;
    Str d1 = AddBackslash(Str(language.languageRecord.languageTextPath()));
    Str d4 = AddBackslash(Str(door.boardConfig.textPath().get()));
    Str pd(door.programDir);
    bool open = false;  // whether the most recent attempt succeeded

    open = Attempt(file, have, d1 + name + ".TLK");
    if (rip) open = Attempt(file, have, d1 + name + ".RIP");
    if (avatar && !open) open = Attempt(file, have, d1 + name + ".AVT");
    if (ansi && !open) open = Attempt(file, have, d1 + name + ".ANS");
    if ((!ansi && !avatar) || !open) open = Attempt(file, have, d1 + name + ".ASC");

    const Str dirs[3] = {pd, Str(), d4};
    for (const Str& dir : dirs) {
        if (!open) open = Attempt(file, have, dir + name + ".TLK");
        if (avatar && !open) open = Attempt(file, have, dir + name + ".AVT");
        if (ansi && !open) open = Attempt(file, have, dir + name + ".ANS");
        if (!open) open = Attempt(file, have, dir + name + ".ASC");
    }
    if (!open) open = Attempt(file, have, name);
    return have;
}

// An end-of-text mark reached in the middle of an AVATAR command is one of
// its parameters (a colour, a count of 26); an artwork shown as the PC shows
// it has no commands.
bool MarkIsParameter() { return !output.artwork && AvatarWantsParameter(); }

}  // namespace

// Makes `keys` the stop keys (empty: none), once a remote caller's line
// has taken what was sent before.
void SetStopKeys(const Str& keys) {
    door.stopKeys = keys;
    if (!door.localMode) WaitUntilSent();
}

// True when a stop key was typed or output was stopped (a first character
// 0); polls the keyboards once. A stop key is pushed back for TakeStopKey;
// another key is taken and dropped. Without stop keys it only tells
// whether a key is waiting.
bool StopRequested() {
    if (door.stopKeys.empty()) return PollInput();
    if (door.stopKeys[0] == 0) return true;
    if (!PollInput()) return false;
    uint8_t key = GetKey();
    if (key == 0) {
        GetKey();
        return false;
    }
    if (door.stopKeys.Contains(key)) {
        PushKeyBack(key);
        return true;
    }
    return false;
}

// Waits for a stop key, takes it, purges what the caller has not received
// yet and clears the stop keys. Returns the key.
uint8_t TakeStopKey() {
    while (!StopRequested()) WaitForNextDue();
    uint8_t key = GetKey();
    if (!door.localMode) PurgeOutput();
    door.stopKeys.Clear();
    return key;
}

uint32_t DisplayBlocks::Reader::Read(uint8_t* block, uint32_t size) {
    uint32_t got = 0;
    while (got < size) {
        if (pos == len) {
            if (atEnd) break;
            uint32_t read = 0;
            IoCheck(FileRead(file, ahead, sizeof ahead, &read));
            pos = 0;
            len = read;
            atEnd = read < sizeof ahead;
            if (len == 0) break;
        }
        uint32_t n = std::min(size - got, len - pos);
        std::memcpy(block + got, ahead + pos, n);
        pos += n;
        got += n;
    }
    return got;
}

void DisplayBlocks::PassMark() { len_ = EndOfTextMark(block_, len_ + 1, fill_); }

bool DisplayBlocks::Finished() {
    // The DOS end-of-text mark ends the file: what follows it (the SAUCE
    // record of nearly every ANSI artwork, with its comment lines) is data
    // about the file, not for the screen.
    if (AtMark()) {
        fill_ = len_;
        atEnd_ = true;
    }
    return atEnd_ && pos_ >= len_;
}

std::span<const uint8_t> DisplayBlocks::Next() {
    if (pos_ >= len_) {
        uint32_t want = sizeof block_;
        if (sauce_ && unread_ < want) want = static_cast<uint32_t>(unread_);
        uint32_t got = reader_.Read(block_, want);
        if (sauce_) unread_ -= got;
        if (got > kDisplayBound - readSoFar_) {
            got = kDisplayBound - readSoFar_;
            AppendActivityLog(Str("Display file ") + reader_.file.name + " cut at " + LongToStr(kDisplayBound) +
                              " bytes");
        }
        readSoFar_ += got;
        fill_ = got;
        pos_ = 0;
        if (got < sizeof block_) atEnd_ = true;
        len_ = EndOfTextMark(block_, 0, got);
    }
    return {block_ + pos_, len_ - pos_};
}

uint32_t ScreenLines::Fit(const uint8_t* bytes, uint32_t count) {
    int line = line_, column = column_;
    uint32_t i = 0;
    for (; i < count && line < screenLength_; ++i) {
        switch (bytes[i]) {
        case 7: break;
        case 8: if (column > 1) --column; break;
        case 10: ++line; break;
        case 12: line = 0; column = 0; break;
        case 13: column = 1; break;
        default:
            if (column >= 80) {
                ++line;
                column = 1;
            } else {
                ++column;
            }
            break;
        }
    }
    line_ = line;
    column_ = column;
    return i;
}

MoreAnswer AskMore(const Str& prompt) {
    if (prompt.size() < 4) return MoreAnswer::GoOn;
    const uint8_t first = UpCase437(prompt[0]), second = UpCase437(prompt[1]), third = UpCase437(prompt[2]);
    CodesAside prompting;
    Restored<bool> promptText(output.artwork, false);
    const uint8_t attr = localAttr;
    Out(Str("\x60" "A7:") + prompt.Sub(4));
    uint8_t key;
    do {
        key = UpCase437(GetKey());
        if (key == 0) GetKey();
        if (key == 13) key = first;
    } while (key != first && key != second && key != third);
    Str erase = Str("\x60" "A") + LongToStr(attr) + ":";
    for (size_t i = 4; i < prompt.size(); ++i) erase += "\b \b";
    Out(erase);
    // A key that is more than one of the three does the most it can.
    if (key == second) return MoreAnswer::Stop;
    if (key == third) return MoreAnswer::NoMorePrompts;
    return MoreAnswer::GoOn;
}

namespace {

// After a top-level display: the caller's output drains (supervised: time,
// inactivity and the sysop's keys still work), a stop key typed is taken,
// the stop keys are cleared and type-ahead is thrown away. Returns the
// display's result: kDisplayShown or the stop key taken (with no stop keys,
// any key that was waiting).
uint8_t DrainAfterDisplay(const Str& keys) {
    uint8_t result = kDisplayShown;
    if (!keys.empty() && StopRequested()) result = TakeStopKey();
    while (CarrierPresent() && !(PortStatus() & kStatusOutputEmpty)) {
        // A caller who stops reading must not stop the door: time,
        // inactivity and the sysop's keys still work while the line drains
        // (keys typed meanwhile stay for the step below). The wait ends when
        // the line takes more or something is due.
        if (keys.empty())
            PollInput();
        else if (StopRequested())
            break;
        WaitForNextDue();
    }
    if (StopRequested()) result = TakeStopKey();
    SetStopKeys(Str());
    FlushInput();
    return result;
}

}  // namespace

// Shows display file `name` to the caller and the sysop, found in the
// caller's terminal flavour (see FindDisplayFile), up to its end-of-text
// mark. A top-level display makes `keys` the stop keys; with `pause` set and
// a screen length of two lines or more the more-prompt (language text 68)
// asks after each screenful (AskMore). Afterwards a top-level display drains
// (DrainAfterDisplay); a display started inside another (from a control
// code) leaves the stop keys and that final wait to the outer one. Returns
// kDisplayShown when shown to the end (or a nested display ended),
// kDisplayNoFile when no file could be opened, kDisplayMoreStopped when the
// caller answered the more-prompt with its stop key, and otherwise the stop
// key that ended the display.
uint8_t ShowTextFile(const Str& name, const Str& keys, uint8_t pause) {
    // The file's codes are its own: none left open by the output before it
    // takes the file's characters, and one the file leaves open ends with it
    // instead of taking what the door writes next.
    CodesAside before;
    bool outer = display.displayActive;
    display.displayActive = true;
    display.displayPause = pause;
    auto leave = [&](uint8_t result) {
        EndDisplayCodes(name);
        if (!outer) display.displayActive = false;
        return result;
    };

    DosFile file;
    if (!FindDisplayFile(name, file)) return leave(kDisplayNoFile);
    // A picture with a SAUCE record is an artwork: it ends before the record
    // and at its end-of-text mark, whatever state the codes are in, and an
    // ANSI caller sees it as the PC shows it (codes would take the artist's
    // glyphs for commands). The mark is put back however the display ends.
    uint64_t unread = 0;
    const bool sauce = SauceStart(file, unread);
    Restored<bool> artwork(output.artwork, sauce ? door.ansiOn && !door.avatarOn : output.artwork);

    Str prompt = GetLanguageText(kTextMorePrompt).Sub(0, 80);
    if (!outer) SetStopKeys(keys);

    DisplayBlocks blocks(file, sauce, unread);
    ScreenLines lines(door.exitInfo.screenLength());
    bool pausing = pause != 0 && lines.Pauses();
    for (;;) {
        // The block's polls (the stop check, the output device's) share one
        // reading of the clock, its own even when this display is nested in
        // a block of another (else the clock would stand still for the whole
        // inner display: no look at the line, no key, no minute).
        PollReading blockReading(PollReading::kFresh);
        if (blocks.AtMark() && MarkIsParameter()) blocks.PassMark();
        if (blocks.Finished()) break;
        if (!keys.empty() && StopRequested()) break;
        std::span<const uint8_t> piece = blocks.Next();
        if (piece.empty()) continue;
        const uint32_t count = pausing ? lines.Fit(piece.data(), static_cast<uint32_t>(piece.size()))
                                       : static_cast<uint32_t>(piece.size());
        DeviceWrite(devices.standardOutput, piece.data(), count);
        blocks.Written(count);
        if (!pausing || !lines.Full()) continue;
        // Output stopped within this block: the prompt would not be seen and
        // would take the stop key as its answer; the stop ends the display
        // instead.
        if (OutputStopped()) break;
        const MoreAnswer answer = AskMore(prompt);
        if (answer == MoreAnswer::Stop) {
            FileClose(file);
            // The display is over: stop keys left behind would keep
            // discarding type-ahead, and a later "s" would silence all
            // output until the next display.
            if (!outer) door.stopKeys.Clear();
            return leave(kDisplayMoreStopped);
        }
        if (answer == MoreAnswer::NoMorePrompts)
            pausing = false;
        else
            lines.NextScreen();
    }
    FileClose(file);
    EndDisplayCodes(name);
    // The caller's terminal may have scrolled or wrapped otherwise than the
    // door's window: the next position goes absolute.
    ScreenCursorsApart();
    if (outer) return kDisplayShown;
    const uint8_t result = DrainAfterDisplay(keys);
    display.displayActive = false;
    return result;
}
