// The wall's web page. The page is never laid out by hand: the ANSI export's
// bytes are drawn on a model of the PC's text screen, and the cells that
// model ends with are written out as HTML, so the page shows what a PC shows
// for the export and the two cannot drift apart.
#include "wall/wall_page.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/screen.h"
#include "terminal/emulation.h"
#include "terminal/output.h"

namespace {

struct PageCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
};

// The PC's 80 x 25 text screen as the door's local screen draws ANSI text
// (and as the caller's terminal shows it): glyphs in the current attribute,
// wrapping at once after column 80 and scrolling at the bottom; CR, LF, BS
// and BEL as controls, TAB to the next tab stop; the ANSI codes that screen
// follows, with the same parameter rules, moves stopping at the screen's
// edge, and the terminal set-up sequences (a private marker or an
// intermediate byte) read to their end and left without effect.
struct PcPage {
    PageCell cells[kScreenRows][kScreenColumns];
    int x = 1, y = 1;
    uint8_t attr = 0x07;
    uint8_t lastSetAttr = 0x07;  // the attribute the last "m" left
    int savedX = 0, savedY = 0;  // 0: nothing saved, a place off the screen

    bool inEscape = false;
    bool bracket = false;    // the sequence's "[" has come
    bool setUp = false;      // a set-up sequence, read to its end for nothing
    int paramCount = 0;      // the parameter being read; past the slots only counted
    uint8_t params[kAnsiParamSlots + 1] = {};

    static int Clamp(int v, int most) { return v < 1 ? 1 : (v > most ? most : v); }

    void Blank(int row, int from, int to) {
        for (int col = from; col <= to; ++col) cells[row - 1][col - 1] = PageCell{' ', attr};
    }
    void ScrollUp(int top) {
        for (int row = top; row < kScreenRows; ++row)
            for (int col = 0; col < kScreenColumns; ++col) cells[row - 1][col] = cells[row][col];
        Blank(kScreenRows, 1, kScreenColumns);
    }
    void ScrollDown(int top) {
        for (int row = kScreenRows; row > top; --row)
            for (int col = 0; col < kScreenColumns; ++col) cells[row - 1][col] = cells[row - 2][col];
        Blank(top, 1, kScreenColumns);
    }
    void LineFeed() {
        if (y < kScreenRows) ++y;
        else ScrollUp(1);
    }

    void Show(uint8_t c) {
        switch (c) {
            case '\r': x = 1; return;
            case '\n': LineFeed(); return;
            case '\b':
                if (x > 1) --x;
                return;
            case '\a': return;
            case '\t': x = Clamp(((x - 1) / 8 + 1) * 8 + 1, kScreenColumns); return;
            default: break;
        }
        cells[y - 1][x - 1] = PageCell{c, attr};
        if (x < kScreenColumns) {
            ++x;
        } else {
            x = 1;
            LineFeed();
        }
    }

    void SetAttribute(uint8_t p, uint8_t before) {
        uint8_t background = attr & 0x70;
        if (p == 0 || p == 27) attr = 0x07;
        else if (p == 1) attr |= 0x08;
        else if (p == 2 || p == 22) attr &= static_cast<uint8_t>(~0x08);
        else if (p == 4) attr = background | 0x01;
        else if (p == 5) attr |= 0x80;
        else if (p == 7) attr = 0x70;
        else if (p == 8) attr = 0x00;
        else if (p == 24) attr = background | 0x07;
        else if (p == 25) attr = background | (before & 0x0F);
        else if (p >= 30 && p <= 37) attr = static_cast<uint8_t>((attr & 0xF8) | ColourOrder[p - 30]);
        else if (p >= 40 && p <= 47) attr = static_cast<uint8_t>((attr & 0x8F) | (ColourOrder[p - 40] << 4));
    }

    void Perform(uint8_t final) {
        int p1 = params[1], p2 = params[2];
        int n = paramCount == 0 ? 1 : p1;
        switch (final) {
            case 'H':
            case 'f':
                x = Clamp(p2, kScreenColumns);
                y = Clamp(p1, kScreenRows);
                break;
            case 'A': y = Clamp(y - n, kScreenRows); break;
            case 'B': y = Clamp(y + n, kScreenRows); break;
            case 'C': x = Clamp(x + n, kScreenColumns); break;
            case 'D': x = Clamp(x - n, kScreenColumns); break;
            case 'J':
                if (p1 == 2) {
                    for (int row = 1; row <= kScreenRows; ++row) Blank(row, 1, kScreenColumns);
                    x = y = 1;
                }
                break;
            case 'K': Blank(y, x, kScreenColumns); break;
            case 'L':
                for (int i = 0; i < n; ++i) ScrollDown(y);
                break;
            case 'M':
                for (int i = 0; i < n; ++i) ScrollUp(y);
                break;
            case 'm': {
                uint8_t before = lastSetAttr;
                if (paramCount == 0) SetAttribute(0, before);
                for (int i = 1; i <= paramCount && i <= kAnsiParamSlots; ++i) SetAttribute(params[i], before);
                lastSetAttr = attr;
                break;
            }
            case 's':
                savedX = x;
                savedY = y;
                break;
            case 'u':
                // Nothing saved yet is a place off the screen: no move.
                if (savedX >= 1 && savedY >= 1) {
                    x = savedX;
                    y = savedY;
                }
                break;
            default: break;
        }
    }

    // One byte of an escape sequence: "[" clears the parameters, digits and
    // ";" collect them, anything else is the final character.
    void Sequence(uint8_t c) {
        if (setUp) {
            bool more = bracket ? (c >= 0x20 && c <= 0x3F) : (c >= 0x20 && c <= 0x2F);
            if (!more) inEscape = setUp = false;
            return;
        }
        if (c == '[') {
            paramCount = 0;
            for (auto& p : params) p = 0;
            bracket = true;
        } else if (c >= '0' && c <= '9') {
            if (paramCount == 0) paramCount = 1;
            if (paramCount > kAnsiParamSlots) return;
            uint8_t& p = params[paramCount];
            int digit = c - '0';
            if (p < 25 || (p == 25 && digit < 6)) p = static_cast<uint8_t>(p * 10 + digit);
            else inEscape = false;  // past 255: the sequence ends, the digit is dropped
        } else if (c == ';') {
            if (paramCount == 0) paramCount = 1;
            // Bounded whatever the input: separators past the slots add nothing.
            if (paramCount <= kAnsiParamSlots) ++paramCount;
        } else if ((c >= 0x20 && c <= 0x2F) || (c >= 0x3C && c <= 0x3F)) {
            setUp = true;
        } else {
            Perform(c);
            inEscape = false;
        }
    }

    // One byte as the local screen takes it; the parameters of a sequence
    // stay until a "[" clears them.
    void Write(uint8_t c) {
        if (c == 0x1B) {
            inEscape = true;
            bracket = setUp = false;
        } else if (inEscape) {
            Sequence(c);
        } else {
            Show(c);
        }
    }

    // The rows down to the last one showing anything: a glyph, or a colour
    // other than the page's black.
    int RowsShown() const {
        for (int row = kScreenRows; row > 1; --row)
            for (const PageCell& cell : cells[row - 1])
                if ((cell.ch != ' ' && cell.ch != 0 && cell.ch != 0xFF) || (cell.attr & 0x70) != 0) return row;
        return 1;
    }
};

// The PC's 16 colours, in its own order (bit 3 bright).
const char* const kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                  "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                  "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// One CP437 character as page text: its glyph in UTF-8, the five characters
// that could be read as markup as entities.
void AppendText(std::string& out, uint8_t c) {
    uint16_t u = Cp437ToUnicode(c);
    switch (u) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '"': out += "&quot;"; return;
        case '\'': out += "&#39;"; return;
        default: break;
    }
    char utf8[4];
    out.append(utf8, EncodeUtf8(u, utf8));
}

void AppendStyle(std::string& out) {
    out +=
        "<style>\n"
        "html,body{margin:0;padding:0;background:#000}\n"
        "pre{margin:0;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,\"Courier New\","
        "monospace;font-size:16px;line-height:18px}\n"
        "pre span{display:inline-block;height:18px;vertical-align:top}\n";
    for (int i = 0; i < 16; ++i) out += ".f" + std::to_string(i) + "{color:" + kPalette[i] + "}\n";
    for (int i = 0; i < 8; ++i) out += ".b" + std::to_string(i) + "{background:" + kPalette[i] + "}\n";
    // The PC's blink: the glyph goes and comes back, its cell stays.
    out +=
        ".k{animation:k 1s step-end infinite}\n"
        "@keyframes k{50%{color:transparent}}\n"
        "</style>\n";
}

void AppendRow(std::string& out, const PageCell* row) {
    for (int col = 0; col < kScreenColumns;) {
        uint8_t attr = row[col].attr;
        out += "<span class=\"f" + std::to_string(attr & 0x0F) + " b" + std::to_string((attr >> 4) & 0x07) +
               ((attr & 0x80) ? " k" : "") + "\">";
        for (; col < kScreenColumns && row[col].attr == attr; ++col) AppendText(out, row[col].ch);
        out += "</span>";
    }
    out += '\n';
}

}  // namespace

std::string WallPage(const std::string& ansi, const Str& name) {
    PcPage page;
    for (char c : ansi) page.Write(static_cast<uint8_t>(c));

    std::string out =
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n"
        "<title>";
    for (size_t i = 0; i < name.size(); ++i) AppendText(out, name[i]);
    out += name.empty() ? "MURALIS" : " - MURALIS";
    out += "</title>\n";
    AppendStyle(out);
    out += "</head>\n<body>\n<pre>";
    int rows = page.RowsShown();
    for (int row = 0; row < rows; ++row) AppendRow(out, page.cells[row]);
    out += "</pre>\n</body>\n</html>\n";
    return out;
}
