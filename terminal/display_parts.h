// The parts ShowTextFile joins, each to be read and tested alone: the file's
// bytes as pieces that may be written, the count of the caller's lines that
// says when the screen is full, and the more-prompt.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dos.h"
#include "text/counted_string.h"

// No picture or text a board shows comes near this; a file that does (a
// sparse file of gigabytes, a runaway log named as a display file) is cut
// here rather than streamed to the caller for the whole call.
constexpr uint32_t kDisplayBound = 1 << 20;

// A display file's bytes, read in blocks of 128, up to its end: the end of
// the file, the start of its SAUCE record (`unread` bytes from the start),
// kDisplayBound (the cut is logged) or a DOS end-of-text mark (Ctrl-Z) that
// the writer has reached and not passed. A mark inside a block stops the
// piece before it; whether it ends the file is only known once what stands
// before it has been written (in an AVATAR command it is a parameter).
class DisplayBlocks {
public:
    // `sauce`: the file carries a SAUCE record, and only `unread` bytes of it
    // are shown.
    DisplayBlocks(DosFile& file, bool sauce, uint64_t unread) : reader_(file), sauce_(sauce), unread_(unread) {}

    // True when everything before an end-of-text mark has been written and
    // the mark is still ahead: the caller says whether it is a parameter
    // (PassMark) or the end.
    bool AtMark() const { return pos_ >= len_ && len_ < fill_; }
    // The mark is data: the next piece begins with it and runs to the next
    // mark in the block or the block's end.
    void PassMark();
    // True when nothing more is to be written; a mark reached and not passed
    // ends the file here.
    bool Finished();
    // What may be written next: the rest of the piece, or (when it is all
    // written) the next block up to its first mark. Empty when that block
    // begins with a mark or the file has ended; ask AtMark and Finished again.
    std::span<const uint8_t> Next();
    // `count` bytes of the piece have been written.
    void Written(uint32_t count) { pos_ += count; }

private:
    // The blocks, read from the file in larger pieces: a read of the system
    // per 128-byte block cost more than showing the block. A block is short
    // only at the end of the file.
    struct Reader {
        DosFile& file;
        uint8_t ahead[4096];
        uint32_t pos = 0, len = 0;
        bool atEnd = false;

        explicit Reader(DosFile& f) : file(f) {}
        uint32_t Read(uint8_t* block, uint32_t size);
    };

    Reader reader_;
    // The block read holds `fill_` bytes; those before `len_` (an end-of-text
    // mark, or the fill) may be written, and those before `pos_` have been.
    uint8_t block_[128];
    uint32_t len_ = 0, pos_ = 0, fill_ = 0;
    uint32_t readSoFar_ = 0;  // bytes of the file taken into blocks
    bool atEnd_ = false;      // no block follows the one read
    bool sauce_;
    uint64_t unread_;         // with a SAUCE record: bytes before it not yet read
};

// The caller's lines and columns while a display pauses after each
// screenful. Only a character written in column 80 wraps (the PC screen at
// once, a terminal of today at the next one): a line of 79 characters and
// its line end are one line. A form feed starts the count again.
class ScreenLines {
public:
    // A screen of fewer than two lines would never let a character through;
    // a display does not pause on one.
    explicit ScreenLines(int screenLength) : screenLength_(screenLength) {}
    bool Pauses() const { return screenLength_ >= 2; }
    // How many of the `count` bytes go on the screen before it is full (all
    // of them, unless it fills); counts them.
    uint32_t Fit(const uint8_t* bytes, uint32_t count);
    // The screen is full: the more-prompt is due.
    bool Full() const { return line_ == screenLength_; }
    // The caller has seen the screenful: counting starts on a new screen.
    void NextScreen() { line_ = 1; }

private:
    int screenLength_;
    int line_ = 1, column_ = 1;
};

// What the caller answered at the more-prompt.
enum class MoreAnswer : uint8_t {
    GoOn,          // its first key, or Enter: the next screenful
    NoMorePrompts, // its third key: the rest of the file without asking
    Stop,          // its second key: the display ends
};
// Asks the more-prompt: `prompt` is language text 68, whose first three
// characters are its keys (in either case) and whose text from the fifth on
// is shown, in grey, then erased in the colour that was set. Codes left open
// stand aside while it is shown, and an artwork's mark is off. A prompt too
// short to hold its keys asks nothing: the display goes on.
MoreAnswer AskMore(const Str& prompt);
