// The sysop's console: which terminal it is (TOLK_CONSOLE, or standard
// input's terminal when that is not the caller's line), opened through
// ncursesw and held back until the caller's line is known, handed to a
// child program and taken back, and given back when the door ends with the
// screen's text left on it. Drawing is in console_draw.cpp, keys in
// console_keys.cpp. Without a terminal the console is headless: nothing is
// drawn and keys come only from ConsoleInjectKeys.
#include "platform/console.h"

#include "platform/console_internal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/screen.h"

#undef lines  // term.h defines these as macros
#undef columns

namespace console_internal {

Console con;  // the one console of the process

}  // namespace console_internal

using namespace console_internal;

namespace {

// Makes the character type UTF-8 so that ncursesw can show the glyphs: the
// user's locale when it is UTF-8, otherwise C.UTF-8 if the user's locale is
// the plain C one.
void ChooseUtf8Locale() {
    if (!setlocale(LC_CTYPE, "")) setlocale(LC_CTYPE, "C");
    const char* cs = nl_langinfo(CODESET);
    if (cs && (strcmp(cs, "UTF-8") == 0 || strcmp(cs, "utf8") == 0)) return;
    if (cs && strcmp(cs, "ANSI_X3.4-1968") != 0 && strcmp(cs, "ASCII") != 0) return;
    if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "C.utf8");
}

// Whether the terminal type has a description (asked apart from newterm,
// which keeps memory behind when it fails).
bool TerminalKnown(const char* term, int fd) {
    int err = 0;
    TERMINAL* saved = cur_term;
    if (setupterm(term, fd, &err) != OK) return false;
    del_curterm(cur_term);
    set_curterm(saved);
    return true;
}

bool SameTerminal(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
           S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

bool StdinIsControllingTerminal() {
    if (!isatty(0)) return false;
    pid_t sid = tcgetsid(0);
    return sid >= 0 && sid == getsid(0);
}

// The console's part of every wait, before it blocks: a sysop attaching or
// typing from afar taken in, the keys read, the screen drawn and what was
// drawn sent on to an attached sysop.
void ConsoleBeforeWait() {
    ServeAttach();
    if (con.active && !con.suspended) {
        // Keys taken here are not on the descriptor any more: the wait must
        // not sleep on them.
        if (ReadTerminalKeys(true)) LimitNextWait(0);
        ConsoleRefresh(false);
    }
    RelayConsoleOutput();
}

}  // namespace

namespace console_internal {

// Ends curses and closes the terminal; with `show`, first prints the screen
// buffer's rows up to the cursor row as plain text.
void Shutdown(bool show) {
    if (!con.active) return;
    con.active = false;
    RemoveWaitSource(con.fd);
    set_term(con.screen);
    endwin();
    if (show) {
        if (con.out) fflush(con.out);
        WriteScreenText(con.fd);
    }
    delscreen(con.screen);
    con.screen = nullptr;
    if (con.out) fclose(con.out);  // closes con.fd
    if (con.in) fclose(con.in);
    con.out = con.in = nullptr;
    con.fd = -1;
    con.suspended = false;
    con.isStdin = false;
    con.onAttachPty = false;
}

// The before-wait hook, put in place once a run (by the first console or
// attach point).
void RegisterConsoleHook() {
    if (con.hookRegistered) return;
    AddBeforeWaitHook(ConsoleBeforeWait);
    con.hookRegistered = true;
}

// Starts curses on terminal `fd` (taken over: closed when this fails or the
// console shuts down) as a terminal of type `term`; false when that type
// has no description or curses cannot start there.
bool StartCurses(int fd, const char* term, bool isStdin) {
    int inFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE* out = fdopen(fd, "w");
    FILE* in = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
    if (!out || !in) {
        if (out) fclose(out); else close(fd);
        if (in) fclose(in); else if (inFd >= 0) close(inFd);
        return false;
    }
    ChooseUtf8Locale();
    // ncurses puts its own handlers on SIGINT and SIGTERM when they are at
    // their defaults; those would end the process behind the program's back.
    struct sigaction ign = {}, oldInt, oldTerm;
    ign.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ign, &oldInt);
    sigaction(SIGTERM, &ign, &oldTerm);
    SCREEN* screen = nullptr;
    if (term && *term && TerminalKnown(term, fd)) screen = newterm(term, out, in);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (!screen) {
        fclose(out);
        fclose(in);
        return false;
    }
    set_term(screen);
    con.screen = screen;
    con.out = out;
    con.in = in;
    con.fd = fd;
    con.isStdin = isStdin;
    con.suspended = false;
    snprintf(con.term, sizeof con.term, "%s", term);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    StartReadingKeys();
    StartDrawing();
    con.active = true;
    AddWaitSource(WaitSource{fd, POLLIN, ConsoleWanted});
    RegisterConsoleHook();
    ConsoleRefresh(true);
    return true;
}

}  // namespace console_internal

// Chooses and opens the console: TOLK_CONSOLE=none: none; TOLK_CONSOLE set:
// that terminal; unset: the controlling terminal, but only when standard
// input is that terminal (started by hand). A terminal that cannot be opened
// or has no usable description leaves the console headless. A console on
// standard input's terminal is held back unless `stdinAllowed` (the caller's
// line is known to be elsewhere): until then not even curses' start-up
// sequences may reach that terminal.
static void OpenConsole(bool stdinAllowed) {
    if (con.active) return;
    const char* named = getenv("TOLK_CONSOLE");
    if (named && strcmp(named, "none") == 0) return;
    int fd;
    bool isStdin;
    if (named && *named) {
        fd = open(named, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return;
        if (!isatty(fd)) {
            close(fd);
            return;
        }
        isStdin = isatty(0) && SameTerminal(fd, 0);
        int ctty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ctty >= 0) {
            // The name may be /dev/tty itself, which says little by its device.
            if (SameTerminal(fd, ctty)) isStdin = StdinIsControllingTerminal();
            close(ctty);
        }
    } else {
        if (!StdinIsControllingTerminal()) return;
        fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return;
        isStdin = true;
    }
    if (isStdin && !stdinAllowed) {
        close(fd);
        con.heldBack = true;
        snprintf(con.heldName, sizeof con.heldName, "%s", named && *named ? named : "/dev/tty");
        return;
    }
    StartCurses(fd, getenv("TERM"), isStdin);
}

// Opens the console if there is one (safe to call more than once). A
// console that would be on standard input's terminal is held back until
// ConsoleCallerLineIs tells where the caller's line is: nothing may reach
// that terminal if it turns out to be the caller's line.
void ConsoleOpen() { OpenConsole(false); }

// The caller's line is known: descriptor `fd` (-1: not a terminal the
// console could be on, or no line at all). A held-back console opens now
// unless the line is that very terminal; then it never opens. Only the
// first call after ConsoleOpen decides.
void ConsoleCallerLineIs(int fd) {
    if (!con.heldBack) return;
    con.heldBack = false;
    bool onConsoleTerminal = fd == 0 || (fd > 0 && isatty(0) && SameTerminal(fd, 0));
    if (!onConsoleTerminal) OpenConsole(true);
}

// Ends curses, restores the terminal and leaves the screen's text on it, as
// a DOS screen stays after a program ends; also after a fatal error. Does
// nothing when no console is open (so the exit path may call it again).
// A console still held back never learnt of a caller (the door ended before
// its session opened): its terminal gets the screen's text, which is then
// only the door's own words about why it ended.
void ConsoleClose() {
    if (con.heldBack) {
        con.heldBack = false;
        int fd = open(con.heldName, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            WriteScreenText(fd);
            close(fd);
        }
        return;
    }
    Shutdown(true);
    WithdrawAttach();
}

// Gives the terminal back without showing anything; the door goes on
// headless. For a caller who turns out to be on that same terminal.
void ConsoleRelease() { Shutdown(false); }

// Whether the open console is the terminal on standard input.
bool ConsoleIsStdin() { return con.active && con.isStdin; }

// Whether a console is open (a terminal drawn on and read).
bool ConsoleActive() { return con.active; }

// Hands the terminal over to a child program (the screen is not watched or
// drawn until ConsoleResume). What the door drew last (the local clear before
// a shell) is on the terminal first: the child starts on it, not on the
// picture before it.
void ConsoleSuspend() {
    if (!con.active || con.suspended) return;
    ConsoleRefresh(true);
    set_term(con.screen);
    def_prog_mode();
    endwin();
    con.suspended = true;
}

// Takes the terminal back and draws the whole screen again. An attached
// sysop who left while the child ran leaves the door headless now; one who
// came back on another kind of terminal gets the screen drawn for that one.
void ConsoleResume() {
    if (!con.active || !con.suspended) return;
    if (con.onAttachPty && !ResumeOnAttachPty()) return;
    set_term(con.screen);
    reset_prog_mode();
    con.suspended = false;
    clearok(curscr, TRUE);
    con.shadowValid = false;
    ConsoleRefresh(true);
}

// The console's terminal descriptor, for a child program's standard input,
// output and error; -1 when there is no console.
int ConsoleTerminalFd() { return con.active ? con.fd : -1; }

