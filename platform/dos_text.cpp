// Text files in the run-time library's manner: read through a buffer,
// lines ending at CR LF, LF or a lone CR, Ctrl-Z ending the file, a long
// line cut and the rest of it skipped up to a bound; lines written end in
// CR LF and are buffered until the buffer fills or the file is closed.
#include "platform/dos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos_internal.h"

using namespace dos_internal;

namespace {

// A long text line is skipped up to this many characters beyond what is
// kept; a "line" longer than that (a huge file without line ends) ends the
// file there, so no text file costs more than a bounded read.
constexpr uint32_t kLongLineSkipLimit = 64 * 1024;

}  // namespace

namespace dos_internal {

// Writes out what a text file open for writing holds in its buffer.
int FlushText(DosFile& f) {
    if (!f.isText || !f.writable || f.bufferLen == 0) return kDosOk;
    int err = WriteAll(f.fd, f.buffer, f.bufferLen);
    f.bufferLen = 0;
    return err;
}

}  // namespace dos_internal

// Opens an existing text file for reading with the sharing bits of
// `sharing`. Only a regular file is read as text: a device or a pipe fails
// like a file the door may not open.
int TextOpenRead(DosFile& f, const Str& path, uint8_t sharing) {
    int err = OpenFile(f, path, 0, sharing, false, 0, true);
    f.isText = true;
    f.recordSize = 1;
    return err;
}

// Creates (or empties) a text file for writing with the sharing bits of
// `sharing`.
int TextCreate(DosFile& f, const Str& path, uint8_t sharing) {
    int err = OpenFile(f, path, 1, sharing, true);
    f.isText = true;
    f.recordSize = 1;
    return err;
}

// Opens an existing text file for writing at its end. A Ctrl-Z in the
// file's last 128 bytes is cut off with what follows it, as DOS's Append
// does. Every write goes to the end of the file as it is then, so that nodes
// appending to one log never overwrite each other's lines. The file must
// exist; its sharing is that of `sharing`.
int TextAppend(DosFile& f, const Str& path, uint8_t sharing) {
    int err = OpenFile(f, path, 1, sharing, false, O_APPEND);
    f.isText = true;
    f.recordSize = 1;
    if (err != kDosOk) return err;
    off_t end = lseek(f.fd, 0, SEEK_END);
    if (end < 0) {
        FileClose(f);
        return kDosReadFault;
    }
    // Look back over the last block for the first Ctrl-Z in it.
    if (end > 0) {
        off_t from = end > 128 ? end - 128 : 0;
        uint8_t tail[128];
        ssize_t n = pread(f.fd, tail, static_cast<size_t>(end - from), from);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (tail[i] == 0x1A) {
                    off_t at = from + i;
                    if (ftruncate(f.fd, at) == 0) lseek(f.fd, at, SEEK_SET);
                    break;
                }
            }
        }
    }
    return kDosOk;
}

namespace {

// The next character of a text file being read, or -1 at its end (the
// physical end or a Ctrl-Z, which is not consumed).
int PeekText(DosFile& f) {
    if (f.textEnded) return -1;
    if (f.bufferPos >= f.bufferLen) {
        size_t got = 0;
        f.bufferPos = f.bufferLen = 0;
        if (ReadAll(f.fd, f.buffer, sizeof f.buffer, &got) != kDosOk || got == 0) {
            f.textEnded = true;
            return -1;
        }
        f.bufferLen = static_cast<uint32_t>(got);
    }
    uint8_t c = f.buffer[f.bufferPos];
    if (c == 0x1A) {
        f.textEnded = true;
        return -1;
    }
    return c;
}

}  // namespace

// Reads one line, keeping at most `maxLength` characters; the rest of a
// longer line is skipped, up to a bound: a line that goes on past it ends
// the file there. CR LF, LF or a lone CR end a line; Ctrl-Z or the physical
// end end the last one. At the end of the file the line is empty.
int TextReadLine(DosFile& f, Str& line, uint8_t maxLength) {
    line.Clear();
    if (f.fd < 0) return kDosNotOpen;
    if (!f.isText || f.writable) return kDosAccessDenied;
    uint32_t skipped = 0;
    for (;;) {
        int c = PeekText(f);
        if (c < 0) return kDosOk;
        ++f.bufferPos;
        if (c == '\n') return kDosOk;
        if (c == '\r') {
            if (PeekText(f) == '\n') ++f.bufferPos;
            return kDosOk;
        }
        if (line.size() < maxLength) {
            line += static_cast<uint8_t>(c);
        } else if (++skipped > kLongLineSkipLimit) {
            f.textEnded = true;
            return kDosOk;
        }
    }
}

// True when no character is left before the physical end or a Ctrl-Z. A
// file not open for reading counts as ended.
bool TextEof(DosFile& f) {
    if (f.fd < 0 || !f.isText || f.writable) return true;
    return PeekText(f) < 0;
}

// Adds `text` to a text file open for writing; written out when the buffer
// fills and at FileClose.
int TextWrite(DosFile& f, const Str& text) {
    if (f.fd < 0) return kDosNotOpen;
    if (!f.isText || !f.writable) return kDosAccessDenied;
    size_t n = text.size();
    const uint8_t* p = text.data();
    while (n > 0) {
        if (f.bufferLen == sizeof f.buffer) {
            int err = FlushText(f);
            if (err != kDosOk) return err;
        }
        size_t room = sizeof f.buffer - f.bufferLen;
        size_t k = n < room ? n : room;
        std::memcpy(f.buffer + f.bufferLen, p, k);
        f.bufferLen += static_cast<uint32_t>(k);
        p += k;
        n -= k;
    }
    return kDosOk;
}

// Adds `text` and a CR LF line end.
int TextWriteLine(DosFile& f, const Str& text) {
    int err = TextWrite(f, text);
    if (err != kDosOk) return err;
    return TextWrite(f, "\r\n");
}
