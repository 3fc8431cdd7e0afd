#!/usr/bin/env python3
"""Writes the project's own test artworks (drawn for these tests, nothing
copied). Run from this directory; the files are kept in the repository, so
nothing runs at build or test time.

  sunrise.ans  SAUCE with COMNT; control glyphs (two 01h in a row, 16h just
               before CR LF, 0Eh, 0Fh, 1Fh, 7Fh), lines of exactly 80
               columns followed by CR LF, ESC [ 0 m over a black background,
               a backquote code and Ctrl-A, Ctrl-F, Ctrl-K as drawn bytes.
  tower.ans    SAUCE without COMNT; 31 rows, lines of exactly 80 columns
               without CR LF, colours reset mid-row, a last line with its
               line end (the banner then stood on row 25).
  plain.ans    no SAUCE: ANSI art a sysop would draw, without control glyphs.
  waves.ans    SAUCE with COMNT; 26 rows of 80 columns without CR LF, AVATAR
               command bytes (16h 01h) and form feeds drawn as glyphs.
"""
import struct

ESC = b"\x1b["


def sauce(size, comments, title, rows):
    tail = b"\x1a"
    if comments:
        tail += b"COMNT" + b"".join(c.ljust(64)[:64].encode() for c in comments)
    rec = b"SAUCE00"
    rec += title.ljust(35)[:35].encode()
    rec += b"Muralis Tests".ljust(20)
    rec += b"Wall Art".ljust(20)
    rec += b"20270102"
    rec += struct.pack("<I", size)
    rec += bytes([1, 1])
    rec += struct.pack("<HHHH", 80, rows, 0x1601, 0)
    rec += bytes([len(comments), 1])
    rec += b"IBM VGA".ljust(22, b"\0")
    assert len(rec) == 128
    return tail + rec


def sunrise():
    a = ESC + b"0m" + ESC + b"2J" + ESC + b"H"
    a += ESC + b"1;33;44m" + b"\x01\x01 SUNRISE \x01\x01" + ESC + b"0m" + b" over the wall " + b"\x16\r\n"
    # Exactly 80 columns, then CR LF: a blank row follows on the PC.
    a += ESC + b"0;34;40m" + (b"\xdc" * 80) + b"\r\n"
    a += ESC + b"1;37;41m" + b"\x03 hearts \x03" + ESC + b"0m" + b"   \x0e\x0f\x1f\x7f `a14: \x06A \x0bB" + b"\x16\r\n"
    for i in range(6):
        line = ESC + b"0;3%dm" % (i + 1) + (b"\xb0\xb1\xb2\xdb" * 5)
        line += ESC + b"0m" + (b" " * (20 - i))
        line += ESC + b"1;3%d;4%dm" % (7 - i, i) + b"\x02\x04\x05\x06" * 2
        line += ESC + b"0m" + b"\x16\r\n"
        a += line
    a += ESC + b"1;32m" + (b"\x18\x19\x1a"[:2] * 40) + b"\r\n"  # 80 columns of arrows
    a += ESC + b"0;36m" + b"\xc9" + (b"\xcd" * 78) + b"\xbb" + b"\r\n"
    for i in range(5):
        a += ESC + b"0;36m" + b"\xba" + ESC + b"0m" + b" row %d " % i + ESC + b"0;44m" + b" " * 10 + ESC + b"0m"
        a += ESC + b"%dC" % (60 - len(b" row %d " % i)) + ESC + b"0;36m" + b"\xba\r\n"
    a += ESC + b"0;36m" + b"\xc8" + (b"\xcd" * 78) + b"\xbc" + ESC + b"0m\r\n"
    a += b"\x10 the end \x11" + b"\x16\r\n"
    return a + sauce(len(a), ["Drawn for the wall's tests", "COMMENT-TWO `a12:"], "Sunrise", 24)


def tower():
    a = ESC + b"0m" + ESC + b"2J" + ESC + b"H"
    for r in range(31):
        colour = 31 + r % 7
        row = ESC + b"0;%d;40m" % colour + b"%02d" % r + b"\xdb" * 30
        row += ESC + b"0m" + b" " * 10
        row += ESC + b"1;%d;4%dm" % (colour, (r + 1) % 8) + b"\xb2" * 38
        a += row  # 80 columns, no line end: the PC wraps at once
    a += ESC + b"0m" + b"top of the tower\r\n"
    return a + sauce(len(a), [], "Tower", 32)


def plain():
    a = ESC + b"0m" + ESC + b"2J" + ESC + b"H"
    a += ESC + b"1;36m" + b"\xc9" + b"\xcd" * 40 + b"\xbb\r\n"
    a += b"\xba" + ESC + b"33m" + b" \xdb\xdb\xb2\xb2\xb1\xb1\xb0\xb0 PLAIN ART " + b" " * 15 + ESC + b"36m" + b"  \xba\r\n"
    a += b"\xc8" + b"\xcd" * 40 + b"\xbc" + ESC + b"0m\r\n"
    for i in range(10):
        a += ESC + b"4%dm" % (i % 8) + b" " * (8 * (i % 5)) + ESC + b"0m" + b"line %d\r\n" % i
    return a


def waves():
    a = ESC + b"0m" + ESC + b"2J" + ESC + b"H"
    for r in range(26):
        row = b""
        for c in range(10):
            row += ESC + b"%d;3%d;4%dm" % (c % 2, (r + c) % 8, (r + c + 3) % 8) + b"~\x16\x01\xdb\x0c\x1e\x1d~"
        a += row
    a += ESC + b"0m" + b"\x0c\x16\x01\x0e\x19\xc4\x05 waves end here"
    return a + sauce(len(a), ["One comment line"], "Waves", 27)


for name, data in [("sunrise.ans", sunrise()), ("tower.ans", tower()), ("plain.ans", plain()),
                   ("waves.ans", waves())]:
    with open(name, "wb") as f:
        f.write(data)
