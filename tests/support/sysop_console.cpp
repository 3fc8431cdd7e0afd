/*
 * Holds both ends of a pseudo-terminal and keeps a thread reading the master end. What arrives is
 * appended to a raw log and, with libvterm compiled in, fed to an emulated screen. The thread and
 * the reading methods share log and screen under one mutex, while typed bytes go straight to the
 * master without it. The waiting methods look at the emulated rows again and again until the text
 * shows or the time is over. TerminfoKey stands apart and uses only the terminfo library.
 */
#include "tests/support/sysop_console.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#ifdef TOLK_HAVE_VTERM
#include <vterm.h>
#endif

// After vterm.h: term.h's capability macros (bell, ...) would break it.
#include <curses.h>
#include <term.h>

#undef lines  // term.h defines these as macros
#undef columns

struct SysopConsoleImpl {
    int master = -1;
    int slave = -1;   // held open, so that the master never reads as hung up
    mutable std::mutex lock;
    std::string drawn;
    std::atomic<bool> stop{false};
    std::thread reader;
#ifdef TOLK_HAVE_VTERM
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
#endif
};

SysopConsole::SysopConsole() : impl(new SysopConsoleImpl) {
    impl->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A failure here or at the open of the slave returns with slaveName still empty, which is what
    // Ready() tests, and with no thread started.
    if (impl->master < 0 || grantpt(impl->master) != 0 || unlockpt(impl->master) != 0) return;
    std::string name = ptsname(impl->master);
    impl->slave = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (impl->slave < 0) return;
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    // The size is set before the name is published at the end, so a program that opens the device
    // by that name finds 80 x 25 from the start.
    ioctl(impl->slave, TIOCSWINSZ, &ws);
#ifdef TOLK_HAVE_VTERM
    impl->vt = vterm_new(25, 80);
    vterm_set_utf8(impl->vt, 1);
    impl->screen = vterm_obtain_screen(impl->vt);
    vterm_screen_reset(impl->screen, 1);
#endif
    SysopConsoleImpl* p = impl;
    impl->reader = std::thread([p] {
        char buf[4096];
        while (!p->stop) {
            struct pollfd fd = {p->master, POLLIN, 0};
            // The 20 ms limit brings the loop back to `stop` even when nothing is drawn, so the
            // join in the destructor is not left waiting for output.
            if (poll(&fd, 1, 20) <= 0) continue;
            ssize_t n = read(p->master, buf, sizeof buf);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> g(p->lock);
            p->drawn.append(buf, static_cast<size_t>(n));
#ifdef TOLK_HAVE_VTERM
            vterm_input_write(p->vt, buf, static_cast<size_t>(n));
#endif
        }
    });
    slaveName = name;
}

SysopConsole::~SysopConsole() {
    impl->stop = true;
    // The thread uses both the emulator and the master, so it must have ended before either is
    // released. It is not joinable when the constructor gave up early.
    if (impl->reader.joinable()) impl->reader.join();
#ifdef TOLK_HAVE_VTERM
    if (impl->vt) vterm_free(impl->vt);
#endif
    if (impl->slave >= 0) close(impl->slave);
    if (impl->master >= 0) close(impl->master);
    delete impl;
}

void SysopConsole::Type(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(impl->master, bytes.data() + done, bytes.size() - done);
        // A write may take only part of the bytes, hence the loop; an error ends it with the rest
        // unsent.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

std::string SysopConsole::Row(int row) const {
    std::string s;
#ifdef TOLK_HAVE_VTERM
    std::lock_guard<std::mutex> g(impl->lock);
    for (int col = 0; col < 80; ++col) {
        VTermScreenCell cell;
        if (!vterm_screen_get_cell(impl->screen, VTermPos{row - 1, col}, &cell)) continue;
        // A cell nothing was written to holds 0 and counts as a blank. Only the first code point
        // of a cell is used, so combining marks are left out.
        uint32_t u = cell.chars[0] ? cell.chars[0] : ' ';
        char b[4];
        size_t n = 0;
        if (u < 0x80) {
            b[n++] = static_cast<char>(u);
        } else if (u < 0x800) {
            b[n++] = static_cast<char>(0xC0 | (u >> 6));
            b[n++] = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // For example U+2500, a horizontal line, becomes E2 94 80.
            b[n++] = static_cast<char>(0xE0 | (u >> 12));
            b[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            b[n++] = static_cast<char>(0x80 | (u & 0x3F));
        }
        s.append(b, n);
    }
#else
    (void)row;
#endif
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool SysopConsole::WaitForRow(int row, const std::string& text, int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Row(row).find(text) != std::string::npos) return true;
        // The clock is checked after the row, so even a timeout of 0 gets one look.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool SysopConsole::WaitForText(const std::string& text, int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Text is sought within single rows, so a phrase that wraps onto the next row is not
        // found.
        for (int row = 1; row <= 25; ++row)
            if (Row(row).find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string SysopConsole::Screen() const {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += Row(row) + "\n";
    return all;
}

std::string SysopConsole::Drawn() const {
    std::lock_guard<std::mutex> g(impl->lock);
    return impl->drawn;
}

std::string TerminfoKey(const char* term, const char* capability) {
    int err = 0;
    TERMINAL* saved = cur_term;
    int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    std::string key;
    if (setupterm(const_cast<char*>(term), fd, &err) == OK) {
        char* s = tigetstr(const_cast<char*>(capability));
        // tigetstr gives -1 for a name that is no string capability and null for one the
        // description lacks. The string is copied before del_curterm frees the memory behind it.
        if (s && s != reinterpret_cast<char*>(-1)) key = s;
        del_curterm(cur_term);
    }
    set_curterm(saved);
    if (fd >= 0) close(fd);
    return key;
}
