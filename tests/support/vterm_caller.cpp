// The caller's terminal on libvterm. libvterm runs in UTF-8 mode and every
// byte of 80h and above is handed to it as one private letter (U+0100 plus
// the byte), so code page 437 glyphs stay single cells and can be read back
// as the bytes they were.
#include "tests/support/vterm_caller.h"

#include <poll.h>
#include <unistd.h>
#include <vterm.h>

#include <vector>

#include "platform/console.h"
#include "tests/support/screen_cells.h"

// Indexed by the ANSI colour (red is 1, blue is 4), it gives the PC colour (red is 4, blue is 1).
// The two orders differ only in bits 0 and 2 being swapped, so the same table would also map PC
// back to ANSI.
static const uint8_t kColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A negative index stands for the terminal's default: 7 as foreground, 0 as background. Bold
// yellow on blue, indices 3 and 4, becomes 6 and 1, then 6 | 8 | 10h = 1Eh.
uint8_t PcAttributeFromAnsi(int fgIndex, int bgIndex, bool bold, bool blink, bool reverse) {
    int fg = fgIndex < 0 ? 7 : kColourOrder[fgIndex & 7];
    int bg = bgIndex < 0 ? 0 : kColourOrder[bgIndex & 7];
    // Taken before the swap and put into the foreground bits after it, so brightness does not move
    // with the colour: bold default text in reverse reads 78h.
    bool bright = bold || fgIndex >= 8;
    if (reverse) {
        int t = fg;
        fg = bg;
        bg = t;
    }
    return static_cast<uint8_t>(fg | (bright ? 0x08 : 0) | (bg << 4) | (blink ? 0x80 : 0));
}

struct VtermCallerImpl {
    VTerm* vt = nullptr;
    // Belongs to `vt` and is freed with it.
    VTermScreen* screen = nullptr;
    // "ESC [ s" and "ESC [ u" save and restore the cursor position on a BBS
    // terminal (as ANSI.SYS does); libvterm reads them otherwise, so they
    // are done here. `held` is how much of "ESC [" has been seen.
    int held = 0;
    // Counted from 0, so a restore with no save before it goes to the top left corner.
    VTermPos saved{0, 0};
    std::string answers;  // what the terminal sent back
};

namespace {

constexpr uint32_t kGlyphBase = 0x100;

// The default flag is tested first because a default colour also carries a concrete value. An RGB
// colour has no index and reads as the default too.
int ColourIndex(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -1;
}

// Turns the 1-based column and row into libvterm's 0-based position, row first. On false, `cell`
// must not be used.
bool GetCell(const VtermCallerImpl* impl, int column, int row, VTermScreenCell& cell) {
    VTermPos pos{row - 1, column - 1};
    return vterm_screen_get_cell(impl->screen, pos, &cell) != 0;
}

}  // namespace

VtermCaller::VtermCaller(int rows_, int columns_, bool utf8Console_)
    : rows(rows_), columns(columns_), utf8Console(utf8Console_), impl(new VtermCallerImpl) {
    impl->vt = vterm_new(rows, columns);
    vterm_set_utf8(impl->vt, 1);
    impl->screen = vterm_obtain_screen(impl->vt);
    // libvterm needs a reset before the screen is first used.
    vterm_screen_reset(impl->screen, 1);
    // `impl` is on the heap, so the pointer libvterm keeps stays good for as long as the terminal
    // lives.
    vterm_output_set_callback(
        impl->vt, [](const char* bytes, size_t len, void* user) {
            static_cast<VtermCallerImpl*>(user)->answers.append(bytes, len);
        },
        impl);
}

// The swap leaves the store empty, so each answer is handed out once.
std::string VtermCaller::TakeAnswers() {
    std::string a;
    a.swap(impl->answers);
    return a;
}

VtermCaller::~VtermCaller() {
    vterm_free(impl->vt);
    delete impl;
}

void VtermCaller::Feed(const uint8_t* bytes, size_t count) {
    if (utf8Console) {
        vterm_input_write(impl->vt, reinterpret_cast<const char*>(bytes), count);
        return;
    }
    std::string translated;
    translated.reserve(count * 2);
    // Hands over what is pending, so that libvterm's cursor is up to date before it is read or
    // moved.
    auto pass = [&] {
        vterm_input_write(impl->vt, translated.data(), translated.size());
        translated.clear();
    };
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        // Only an "s" or "u" right after "ESC [" counts; in "ESC[5s" the 5 has already ended the
        // hold.
        if (impl->held == 2 && (b == 's' || b == 'u')) {
            impl->held = 0;
            pass();
            VTermState* state = vterm_obtain_state(impl->vt);
            if (b == 's') {
                vterm_state_get_cursorpos(state, &impl->saved);
            } else {
                // The sequence counts from 1: a saved row 4, column 9 is sent as "ESC[5;10H".
                std::string move = "\x1b[" + std::to_string(impl->saved.row + 1) + ";" +
                                   std::to_string(impl->saved.col + 1) + "H";
                vterm_input_write(impl->vt, move.data(), move.size());
            }
            continue;
        }
        if (impl->held == 1 && b == '[') {
            impl->held = 2;
            continue;
        }
        // The held bytes began some other sequence, so they are put back ahead of this byte: "ESC
        // [" whole, or ESC alone when only that was held. The byte itself is then handled as
        // usual, so a second ESC starts a new hold.
        if (impl->held > 0) {
            translated += "\x1b[";
            translated.resize(translated.size() - (impl->held == 1 ? 1 : 0));
            impl->held = 0;
        }
        if (b == 27) {
            impl->held = 1;
            continue;
        }
        if (b < 0x80) {
            translated += static_cast<char>(b);
            continue;
        }
        // For example DBh becomes U+01DB, sent as C7h 9Bh.
        uint32_t u = kGlyphBase + b;  // two bytes of UTF-8
        translated += static_cast<char>(0xC0 | (u >> 6));
        translated += static_cast<char>(0x80 | (u & 0x3F));
    }
    // A trailing ESC or "ESC [" is not sent here; `held` carries it into the next call, so a
    // sequence split between two reads still works.
    pass();
}

void VtermCaller::Feed(const std::string& bytes) {
    Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string VtermCaller::FeedFrom(int fd, int quietMs) {
    std::string all;
    std::vector<char> chunk(65536);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The quiet time starts anew after each chunk, so a sender that never pauses keeps the
        // loop going.
        if (poll(&p, 1, quietMs) <= 0) break;
        ssize_t n = read(fd, chunk.data(), chunk.size());
        // Zero is the other end closed, a negative value an error; what was read before is still
        // returned.
        if (n <= 0) break;
        all.append(chunk.data(), static_cast<size_t>(n));
        Feed(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<size_t>(n));
    }
    return all;
}

uint8_t VtermCaller::CharAt(int column, int row) const {
    VTermScreenCell cell;
    if (!GetCell(impl, column, row, cell)) return ' ';
    uint32_t u = cell.chars[0];
    if (u == 0) return ' ';
    if (utf8Console) {
        int c = Cp437OfShown(u);
        return c < 0 ? '?' : static_cast<uint8_t>(c);
    }
    // Undoes the shift made in Feed: U+01DB reads back as DBh.
    if (u >= kGlyphBase + 0x80 && u <= kGlyphBase + 0xFF) return static_cast<uint8_t>(u - kGlyphBase);
    if (u < 0x80) return static_cast<uint8_t>(u);
    return '?';
}

uint8_t VtermCaller::AttrAt(int column, int row) const {
    VTermScreenCell cell;
    // Outside the screen a cell reads as grey on black, matching the blank CharAt gives there.
    if (!GetCell(impl, column, row, cell)) return 7;
    return PcAttributeFromAnsi(ColourIndex(cell.fg, true), ColourIndex(cell.bg, false), cell.attrs.bold,
                               cell.attrs.blink, cell.attrs.reverse);
}

std::string VtermCaller::Row(int row) const {
    std::string s;
    for (int x = 1; x <= columns; ++x) s += static_cast<char>(CharAt(x, row));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Rows are searched one at a time and already trimmed, so text running over a row's end, or ending
// in blanks that close the row, is not found.
int VtermCaller::RowWith(const std::string& text) const {
    for (int row = 1; row <= rows; ++row)
        if (Row(row).find(text) != std::string::npos) return row;
    return 0;
}

std::string VtermCaller::Screen() const {
    std::string all;
    for (int row = 1; row <= rows; ++row) all += Row(row) + "\n";
    return all;
}

int VtermCaller::CursorColumn() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(impl->vt), &pos);
    return pos.col + 1;
}

// Reads the pen from the terminal state rather than from a cell, through the same mapping as
// AttrAt, so the two values can be compared.
uint8_t VtermCaller::PenAttr() const {
    VTermState* state = vterm_obtain_state(impl->vt);
    VTermValue fg, bg, bold, blink, reverse;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
    return PcAttributeFromAnsi(ColourIndex(fg.color, true), ColourIndex(bg.color, false), bold.boolean, blink.boolean,
                               reverse.boolean);
}

int VtermCaller::CursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(impl->vt), &pos);
    return pos.row + 1;
}
