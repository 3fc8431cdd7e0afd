// The door's end of `muralis --attach`: a headless door listens on a
// Unix-domain socket of its node, and a sysop who attaches gets the console
// drawn on a pseudo-terminal of the door's own (curses on its slave side),
// whose master side is relayed to the sysop's terminal as dtach and tmux
// relay theirs. Only the door's user and root get in (the socket's directory
// and mode, and the peer's credentials checked at every connection). A
// second sysop takes over from the first, who is told. When the sysop goes,
// the console goes with the terminal, as a console that hung up; a child
// program running on the pseudo-terminal keeps it until it ends, and a
// sysop may attach again meanwhile. While nobody is attached nothing is
// drawn: the door only has the listening socket among its waits.
#include "platform/console.h"

#include "platform/attach_protocol.h"
#include "platform/console_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

using namespace console_internal;

namespace {

// Connections that have not said yet what they want, kept without waiting
// for them (a client says it at once; one that keeps silent holds only its
// place, which the next connection takes from the oldest).
constexpr int kPendingMax = kConsoleRelayFds - 3;
// At most this many packets or reads are taken per look, so that a busy
// sysop or child never holds the door.
constexpr int kRoundsPerLook = 64;

struct AttachPoint {
    bool offered = false;
    int dirFd = -1;          // the socket's directory, checked when opened
    std::string name;        // the socket's name in it
    ino_t inode = 0;         // the socket this door made (removed only if still it)
    int listenFd = -1;
    int node = 0;
    void (*describe)(std::string&) = nullptr;
    int clientFd = -1;       // the attached sysop
    bool clientLost = false; // the relay found the sysop gone: detached at the next look
    bool redrawOwed = false; // output was dropped while the sysop's socket was full
    int master = -1, slave = -1;  // the pseudo-terminal, while anyone uses it
    int pending[kPendingMax] = {};  // connections not heard yet, oldest first
    int pendingCount = 0;
    char term[64] = "";      // the attached sysop's terminal type
};

AttachPoint point;

void SendPacket(int fd, char kind, const char* data, size_t size) {
    char packet[kAttachPacketMax];
    if (size > kAttachPacketMax - 1) size = kAttachPacketMax - 1;
    packet[0] = kind;
    std::memcpy(packet + 1, data, size);
    ssize_t r = send(fd, packet, size + 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)r;
}

// Tells the sysop on `fd` why, and closes the connection. What he sent and
// the door did not read is read first: a socket closed with it unread would
// reset the connection and lose the line.
void Refuse(int fd, const std::string& line) {
    SendPacket(fd, kAttachNotice, line.data(), line.size());
    char packet[kAttachPacketMax];
    for (int round = 0; round < kRoundsPerLook && recv(fd, packet, sizeof packet, MSG_DONTWAIT) > 0; ++round) {
    }
    close(fd);
}

int Read16(const char* p) {
    return (static_cast<uint8_t>(p[0]) << 8) | static_cast<uint8_t>(p[1]);
}

// The rows and columns at `p` as a client gives them, no larger than the
// door draws for.
void ReadSize(const char* p, int& rows, int& columns) {
    rows = std::min(Read16(p), kAttachMaxRows);
    columns = std::min(Read16(p + 2), kAttachMaxColumns);
}

// A terminal type as a name, nothing a description lookup could take for a
// path.
bool PlainTermName(const char* term) {
    if (!*term || *term == '.') return false;
    for (const char* p = term; *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
              *p == '+' || *p == '.' || *p == '_'))
            return false;
    return true;
}

void SetPtySize(int rows, int columns) {
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ioctl(point.master, TIOCSWINSZ, &ws);
}

bool OpenPty() {
    if (point.master >= 0) return true;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0) return false;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return false;
    }
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        close(master);
        return false;
    }
    point.master = master;
    point.slave = slave;
    AddWaitSource(WaitSource{master, POLLIN, nullptr});
    return true;
}

// The console on the pseudo-terminal ends (with nothing shown) and the
// pseudo-terminal closes: the door is headless again.
void ClosePty() {
    if (con.onAttachPty) Shutdown(false);
    if (point.master < 0) return;
    RemoveWaitSource(point.master);
    close(point.slave);
    close(point.master);
    point.master = point.slave = -1;
    point.redrawOwed = false;
}

// Curses on the pseudo-terminal for the attached sysop's terminal type.
bool StartOnPty() {
    int fd = fcntl(point.slave, F_DUPFD_CLOEXEC, 0);
    // Known before the first drawing, which must be relayed as it goes.
    con.onAttachPty = true;
    if (fd >= 0 && StartCurses(fd, point.term, false)) return true;
    con.onAttachPty = false;
    return false;
}

// The sysop is gone (detached, hung up or taken over). Unless a child
// program is running on it, the console goes with him.
void DropClient() {
    if (point.clientFd < 0) return;
    RemoveWaitSource(point.clientFd);
    close(point.clientFd);
    point.clientFd = -1;
    point.clientLost = false;
    if (!con.suspended) ClosePty();
}

void Attach(int fd, const char* hello, size_t size) {
    if (size < 5) return Refuse(fd, "The attach request was not understood.");
    int rows, columns;
    ReadSize(hello + 1, rows, columns);
    char term[sizeof point.term];
    size_t termSize = size - 5 < sizeof term - 1 ? size - 5 : sizeof term - 1;
    std::memcpy(term, hello + 5, termSize);
    term[termSize] = 0;
    if (columns < kAttachMinColumns || rows < kAttachMinRows)
        return Refuse(fd, "The terminal is " + std::to_string(columns) + " x " + std::to_string(rows) +
                              "; attaching needs at least 80 x 25.");
    if (!PlainTermName(term)) return Refuse(fd, "The terminal type (TERM) is not set or not a name.");
    if (con.active && !con.onAttachPty) return Refuse(fd, "The door has a console terminal of its own.");
    if (point.clientFd >= 0) {
        std::string line = "Another sysop attached to node " + std::to_string(point.node) + "; you are detached.";
        SendPacket(point.clientFd, kAttachNotice, line.data(), line.size());
        DropClient();
    }
    if (!OpenPty()) return Refuse(fd, std::string("No pseudo-terminal for the console: ") + strerror(errno));
    SetPtySize(rows, columns);
    std::memcpy(point.term, term, sizeof term);
    // The sysop is there before the first drawing, which is relayed as it
    // goes.
    point.clientFd = fd;
    point.clientLost = false;
    AddWaitSource(WaitSource{fd, POLLIN, nullptr});
    // A child program has the terminal: it learns the new size by itself
    // (SIGWINCH), and the console is drawn for the new type once it ends.
    if (!con.suspended && !StartOnPty()) {
        RemoveWaitSource(fd);
        point.clientFd = -1;
        ClosePty();
        return Refuse(fd, std::string("The door has no description of the terminal type ") + term + ".");
    }
}

// The first packet of a connection: what it asks for done (`got`, recv's
// result: 0 or less, the connection ended without asking).
void Hear(int fd, const char* hello, ssize_t got) {
    if (got <= 0) {
        close(fd);
        return;
    }
    if (hello[0] == kAttachList) {
        std::string line;
        if (point.describe) point.describe(line);
        SendPacket(fd, kAttachInfo, line.data(), line.size());
        close(fd);
        return;
    }
    if (hello[0] == kAttachConsole) return Attach(fd, hello, static_cast<size_t>(got));
    Refuse(fd, "The attach request was not understood.");
}

// Connection `i` of those not heard yet taken out of the list and the waits.
int TakePending(int i) {
    int fd = point.pending[i];
    RemoveWaitSource(fd);
    std::memmove(point.pending + i, point.pending + i + 1, sizeof point.pending[0] * (point.pendingCount - i - 1));
    --point.pendingCount;
    return fd;
}

// A connection to the listening socket: who it is, then what it wants, if
// it has said so yet; the door never waits for it.
void TakeConnection(int fd) {
    struct ucred peer = {};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || (peer.uid != geteuid() && peer.uid != 0))
        return Refuse(fd, "Only the door's user or root may attach to node " + std::to_string(point.node) + ".");
    char hello[kAttachPacketMax];
    ssize_t got = recv(fd, hello, sizeof hello, MSG_DONTWAIT);
    if (got >= 0 || (errno != EAGAIN && errno != EINTR)) return Hear(fd, hello, got);
    if (point.pendingCount == kPendingMax) Refuse(TakePending(0), "Nothing asked.");
    point.pending[point.pendingCount++] = fd;
    AddWaitSource(WaitSource{fd, POLLIN, nullptr});
}

// The connections not heard yet that have spoken (or gone) now.
void HearPending() {
    for (int i = 0; i < point.pendingCount;) {
        int fd = point.pending[i];
        char hello[kAttachPacketMax];
        ssize_t got = recv(fd, hello, sizeof hello, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            ++i;
            continue;
        }
        Hear(TakePending(i), hello, got);
    }
}

// The attached sysop's packets: keys to the terminal, a new size; an end of
// the connection is a detach.
void ReadClient() {
    for (int round = 0; round < kRoundsPerLook && point.clientFd >= 0; ++round) {
        char packet[kAttachPacketMax];
        ssize_t got = recv(point.clientFd, packet, sizeof packet, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (got <= 0) return DropClient();
        if (packet[0] == kAttachKeys && got > 1 && point.master >= 0) {
            // A full terminal input queue drops keys, as a full keyboard
            // buffer does.
            ssize_t w = write(point.master, packet + 1, static_cast<size_t>(got - 1));
            (void)w;
        } else if (packet[0] == kAttachSize && got >= 5 && point.master >= 0) {
            int rows, columns;
            ReadSize(packet + 1, rows, columns);
            SetPtySize(rows, columns);
            if (con.onAttachPty && !con.suspended) {
                set_term(con.screen);
                resize_term(rows, columns);
                clearok(curscr, TRUE);
                con.shadowValid = false;
            }
        }
    }
}

}  // namespace

namespace console_internal {

// Takes in sysops who connect, and the attached sysop's keys.
void ServeAttach() {
    if (!point.offered) return;
    HearPending();
    for (int round = 0; round < kRoundsPerLook; ++round) {
        int fd = accept4(point.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        TakeConnection(fd);
    }
    if (point.clientLost) DropClient();
    ReadClient();
    if (point.redrawOwed && point.clientFd >= 0 && con.onAttachPty && !con.suspended) {
        struct pollfd p = {point.clientFd, POLLOUT, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & POLLOUT)) {
            point.redrawOwed = false;
            set_term(con.screen);
            clearok(curscr, TRUE);
            con.shadowValid = false;
            ConsoleRefresh(true);
        }
    }
}

// Sends what the pseudo-terminal's programs (curses, a child) wrote to the
// attached sysop; with nobody attached it is read and dropped, so that a
// child never blocks on a full terminal. What the sysop's socket cannot
// take is dropped too, and the whole screen drawn again once it can.
void RelayConsoleOutput() {
    if (point.master < 0) return;
    for (int round = 0; round < kRoundsPerLook; ++round) {
        char buf[kAttachPacketMax];
        ssize_t got = read(point.master, buf + 1, sizeof buf - 1);
        if (got <= 0) return;
        if (point.clientFd < 0 || point.clientLost) continue;
        buf[0] = kAttachOutput;
        if (send(point.clientFd, buf, static_cast<size_t>(got) + 1, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) continue;
        if (errno == EAGAIN || errno == ENOBUFS)
            point.redrawOwed = true;
        else
            point.clientLost = true;  // dropped at the next look, outside any drawing
    }
}

// The child program has ended: the console stays on the pseudo-terminal only
// for an attached sysop, drawn for his terminal type.
bool ResumeOnAttachPty() {
    if (point.clientFd < 0 || point.clientLost) {
        point.clientLost = false;
        if (point.clientFd >= 0) {
            RemoveWaitSource(point.clientFd);
            close(point.clientFd);
            point.clientFd = -1;
        }
        ClosePty();
        return false;
    }
    if (std::strcmp(con.term, point.term) == 0) return true;
    Shutdown(false);
    if (StartOnPty()) return false;  // drawn whole already
    ClosePty();
    return false;
}

// The door ends: what is left on the pseudo-terminal goes to the sysop, the
// connections close, and the socket is removed (only if it is still this
// door's own).
void WithdrawAttach() {
    if (!point.offered) return;
    RelayConsoleOutput();
    if (point.clientFd >= 0) {
        RemoveWaitSource(point.clientFd);
        close(point.clientFd);
        point.clientFd = -1;
    }
    ClosePty();
    while (point.pendingCount > 0) close(TakePending(0));
    RemoveWaitSource(point.listenFd);
    close(point.listenFd);
    point.listenFd = -1;
    struct stat st;
    if (fstatat(point.dirFd, point.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == point.inode)
        unlinkat(point.dirFd, point.name.c_str(), 0);
    close(point.dirFd);
    point.dirFd = -1;
    point.offered = false;
}

}  // namespace console_internal

namespace {

// The socket directory of this user in the door directory: made when
// missing; it must be a directory of the door's user that no one else may
// write in (one only open to others for searching is closed again).
int OpenAttachDirectory(const std::string& dir, std::string& why) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = dir + ": " + strerror(errno);
        return -1;
    }
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = dir + ": " + strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        why = dir + " belongs to another user";
        close(fd);
        return -1;
    }
    if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        why = dir + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// A socket left by a door of this node that died (nobody listens on it any
// more) is removed. Anything else in its place is kept, and false says why:
// a door that still answers there, or something that is no socket at all
// (`shown`: the socket's path as the log shows it).
bool ClearStaleSocket(int dirFd, const std::string& name, const std::string& shown, int node, std::string& why) {
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (!S_ISSOCK(st.st_mode)) {
        why = shown + " is not a socket";
        return false;
    }
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        why = shown + ": " + strerror(errno);
        return false;
    }
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string path = AttachPathIn(dirFd, name);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int answered = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int error = errno;
    close(probe);
    if (answered == 0 || error == EAGAIN) {
        why = "another door of node " + std::to_string(node) + " is running";
        return false;
    }
    if (error != ECONNREFUSED) {
        why = shown + ": " + strerror(error);
        return false;
    }
    if (unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    why = shown + ": " + strerror(errno);
    return false;
}

}  // namespace

bool ConsoleOfferAttach(const char* programDir, int node, void (*describe)(std::string&), std::string& why) {
    why.clear();
    const char* named = getenv("TOLK_CONSOLE");
    if ((named && std::strcmp(named, "none") == 0) || con.active || point.offered) return true;
    int dirFd = OpenAttachDirectory(AttachDirectory(programDir, geteuid()), why);
    if (dirFd < 0) return false;
    std::string name = AttachSocketName(node);
    std::string path = AttachPathIn(dirFd, name);
    std::string shown = AttachDirectory(programDir, geteuid()) + "/" + name;
    if (!ClearStaleSocket(dirFd, name, shown, node, why)) {
        close(dirFd);
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    mode_t oldMask = umask(077);
    bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    umask(oldMask);
    struct stat st;
    if (!bound || fchmodat(dirFd, name.c_str(), 0600, 0) != 0 || listen(fd, 4) != 0 ||
        fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        why = shown + ": " + strerror(errno);
        if (bound) unlinkat(dirFd, name.c_str(), 0);
        if (fd >= 0) close(fd);
        close(dirFd);
        return false;
    }
    point.offered = true;
    point.dirFd = dirFd;
    point.name = name;
    point.inode = st.st_ino;
    point.listenFd = fd;
    point.node = node;
    point.describe = describe;
    AddWaitSource(WaitSource{fd, POLLIN, nullptr});
    RegisterConsoleHook();
    return true;
}

bool ConsoleAttachOffered() { return point.offered; }

const char* ConsoleChildTerm() { return con.active && con.onAttachPty ? point.term : nullptr; }

int ConsoleRelayFds(int* fds) {
    int n = 0;
    for (int fd : {point.listenFd, point.clientFd, point.master})
        if (fd >= 0) fds[n++] = fd;
    for (int i = 0; i < point.pendingCount; ++i) fds[n++] = point.pending[i];
    return n;
}

void ConsoleRelayServe() {
    ServeAttach();
    RelayConsoleOutput();
}
