// The sysop's end of `muralis --attach`: the door directory's running nodes
// found (one socket directory per user that runs doors there), asked for
// their callers, and one of them attached: this terminal in raw mode, its
// type and size passed on (again at every resize), its keys sent, the
// door's drawing shown, until Ctrl-\ detaches, another sysop takes over or
// the door ends. The terminal is given back as it was on every way out.
#include "platform/attach_client.h"

#include "platform/attach_protocol.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"

#undef lines  // term.h defines these as macros
#undef columns

namespace {

constexpr char kDetachKey = 0x1C;  // Ctrl-backslash
constexpr int kAnswerWaitMs = 1000;

// One user's socket directory in the door directory.
struct SocketDir {
    uid_t uid;
    int fd;         // opened for reaching its sockets (O_PATH)
    bool listable;  // its entries can be read (it is ours, or we are root)
};

struct Node {
    int number;
    const SocketDir* dir;
    std::string caller;  // UTF-8
    std::string minutes;
    bool wantsChat = false;
    std::string notice;  // the door's refusal, if it gave one
};

std::string doorDir;

void Say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

bool AllDigits(const std::string& s) {
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The socket directories of the door directory: ".muralis-<uid>", each a
// directory of that user that no one else may write in (others are not
// trusted and passed over).
std::vector<SocketDir> FindSocketDirs() {
    std::vector<SocketDir> dirs;
    DIR* d = opendir(doorDir.c_str());
    if (!d) return dirs;
    const std::string prefix = ".muralis-";
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !AllDigits(name.substr(prefix.size()))) continue;
        uid_t uid = static_cast<uid_t>(std::stoul(name.substr(prefix.size())));
        int fd = openat(dirfd(d), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_uid != uid || (st.st_mode & 022) != 0) {
            close(fd);
            continue;
        }
        int list = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dirs.push_back(SocketDir{uid, fd, list >= 0});
        if (list >= 0) close(list);
    }
    closedir(d);
    std::sort(dirs.begin(), dirs.end(), [](const SocketDir& a, const SocketDir& b) { return a.uid < b.uid; });
    return dirs;
}

// The node numbers with a socket in a directory we may read.
std::vector<int> NodesIn(const SocketDir& dir) {
    std::vector<int> nodes;
    int list = openat(dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = list >= 0 ? fdopendir(list) : nullptr;
    if (!d) {
        if (list >= 0) close(list);
        return nodes;
    }
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, 4, "node") != 0 || !AllDigits(name.substr(4))) continue;
        int n = std::stoi(name.substr(4));
        if (n >= 1 && n <= 255) nodes.push_back(n);
    }
    closedir(d);
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// Connects to node `node` of `dir`: the descriptor, or -1 with errno (a
// socket that answers for someone else than the directory's user is not
// taken: EPERM).
int Connect(const SocketDir& dir, int node) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string path = AttachPathIn(dir.fd, AttachSocketName(node));
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    struct ucred peer = {};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != dir.uid) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// One packet within the answer time; its size, or -1.
ssize_t Answer(int fd, char* packet) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, kAnswerWaitMs) <= 0) return -1;
    return recv(fd, packet, kAttachPacketMax, 0);
}

// Asks a node for its listing line; false when no door answers there.
bool AskNode(Node& node) {
    int fd = Connect(*node.dir, node.number);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            node.notice = "Node " + std::to_string(node.number) + " runs as another user: only that user or root may attach.";
            return true;
        }
        return false;
    }
    char request = kAttachList;
    send(fd, &request, 1, MSG_NOSIGNAL);
    char packet[kAttachPacketMax];
    ssize_t got = Answer(fd, packet);
    close(fd);
    if (got < 1) return false;
    std::string text(packet + 1, static_cast<size_t>(got - 1));
    if (packet[0] == kAttachNotice) {
        node.notice = text;
        return true;
    }
    if (packet[0] != kAttachInfo) return false;
    size_t a = text.find(kAttachFieldSeparator), b = text.find(kAttachFieldSeparator, a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    node.caller = Utf8OfCp437(text.substr(0, a));
    node.minutes = text.substr(a + 1, b - a - 1);
    node.wantsChat = text.substr(b + 1) == "1";
    return true;
}

// The self-pipe the client's signals write to.
int signalPipe[2] = {-1, -1};

void OnSignal(int sig) {
    int saved = errno;
    char b = static_cast<char>(sig);
    ssize_t r = write(signalPipe[1], &b, 1);
    (void)r;
    errno = saved;
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t w = write(fd, data, size);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

void SendSize(int fd, char kind, const struct winsize& ws, const std::string& term) {
    std::string packet(1, kind);
    packet += static_cast<char>(ws.ws_row >> 8);
    packet += static_cast<char>(ws.ws_row & 0xFF);
    packet += static_cast<char>(ws.ws_col >> 8);
    packet += static_cast<char>(ws.ws_col & 0xFF);
    packet += term;
    send(fd, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Puts the terminal back into the state its own programs expect, after the
// door's drawing was cut off (`leftInside`: still in the door's full-screen
// mode, which a door that ended has left by itself).
void ResetTerminal(const std::string& term, bool leftInside) {
    int err = 0;
    if (setupterm(term.c_str(), 1, &err) != OK) return;
    std::string out;
    for (const char* cap : {"sgr0", "cnorm", "rmkx", leftInside ? "rmcup" : nullptr}) {
        if (!cap) continue;
        char* s = tigetstr(const_cast<char*>(cap));
        if (s && s != reinterpret_cast<char*>(-1)) out += s;
    }
    SendAll(1, out.data(), out.size());
    del_curterm(cur_term);
}

// The terminal attached to the node until the end; returns the exit code.
int AttachTo(const Node& node) {
    if (!isatty(0) || !isatty(1)) {
        Say("muralis --attach needs a terminal to show the node on.");
        return 1;
    }
    struct winsize ws = {};
    ioctl(1, TIOCGWINSZ, &ws);
    const char* termEnv = getenv("TERM");
    std::string term = termEnv ? termEnv : "";
    int fd = Connect(*node.dir, node.number);
    if (fd < 0) {
        Say("Node " + std::to_string(node.number) + " cannot be reached: " + strerror(errno) + ".");
        return 1;
    }
    SendSize(fd, kAttachConsole, ws, term);

    // The signals are caught before the terminal is raw, so that none finds
    // it raw with nobody left to give it back.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) signalPipe[0] = signalPipe[1] = -1;
    struct sigaction on = {};
    on.sa_handler = OnSignal;
    sigemptyset(&on.sa_mask);
    for (int sig : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(sig, &on, nullptr);
    signal(SIGPIPE, SIG_IGN);
    struct termios saved;
    bool haveSaved = tcgetattr(0, &saved) == 0;
    if (haveSaved) {
        struct termios raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSADRAIN, &raw);
    }

    std::string n = std::to_string(node.number);
    std::string end;
    bool drawn = false, refused = false, doorEnded = false;
    while (end.empty()) {
        struct pollfd p[3] = {{0, POLLIN, 0}, {fd, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        if (poll(p, 3, -1) < 0) {
            if (errno == EINTR) continue;
            end = std::string("The connection failed: ") + strerror(errno) + ".";
            break;
        }
        if (p[2].revents & POLLIN) {
            char sig = 0;
            while (read(signalPipe[0], &sig, 1) == 1) {
                if (sig == SIGWINCH) {
                    ioctl(1, TIOCGWINSZ, &ws);
                    SendSize(fd, kAttachSize, ws, "");
                } else {
                    end = "Detached from node " + n + "; the call goes on.";
                }
            }
        }
        if (p[1].revents) {
            char packet[kAttachPacketMax];
            ssize_t got = recv(fd, packet, sizeof packet, 0);
            if (got <= 0) {
                doorEnded = true;
                end = "The door on node " + n + " has ended.";
            } else if (packet[0] == kAttachOutput) {
                drawn = true;
                if (!SendAll(1, packet + 1, static_cast<size_t>(got - 1))) end = "The terminal went away.";
            } else if (packet[0] == kAttachNotice) {
                refused = !drawn;
                end.assign(packet + 1, static_cast<size_t>(got - 1));
            }
        }
        if (end.empty() && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char keys[1024];
            ssize_t got = read(0, keys + 1, sizeof keys - 1);
            if (got <= 0) {
                end = "Detached from node " + n + "; the call goes on.";
                break;
            }
            char* stop = static_cast<char*>(std::memchr(keys + 1, kDetachKey, static_cast<size_t>(got)));
            size_t count = stop ? static_cast<size_t>(stop - (keys + 1)) : static_cast<size_t>(got);
            keys[0] = kAttachKeys;
            // Keys a door cannot take now (busy, stopped) are dropped, as
            // a full keyboard buffer drops them: waiting for it would hold
            // this terminal raw, deaf to Ctrl-\ and to signals.
            if (count > 0) send(fd, keys, count + 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (stop) end = "Detached from node " + n + "; the call goes on.";
        }
    }
    close(fd);
    if (haveSaved) tcsetattr(0, TCSADRAIN, &saved);
    if (drawn) ResetTerminal(term, !doorEnded);
    for (int sig : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(sig, SIG_DFL);
    Say(end);
    return refused ? 1 : 0;
}

int NodeWord(const char* word) {
    std::string w = word;
    if (!AllDigits(w) || std::stoi(w) < 1 || std::stoi(w) > 255) return -1;
    return std::stoi(w);
}

}  // namespace

int AttachMain(int argc, char** argv) {
    if (argc > 3) {
        Say("usage: muralis --attach [NODE]");
        return 1;
    }
    int wanted = 0;
    if (argc == 3 && (wanted = NodeWord(argv[2])) < 0) {
        Say(std::string("The node must be a number from 1 to 255, not \"") + std::string(argv[2]).substr(0, 20) +
            "\".");
        return 1;
    }
    SetProgramArgument(argc > 0 ? argv[0] : "");
    std::string program(ProgramPath().view());
    doorDir = program.substr(0, program.rfind('/') + 1);

    std::vector<SocketDir> dirs = FindSocketDirs();
    std::vector<Node> nodes;
    bool othersHidden = false;  // doors of users whose nodes we may not even see
    for (const SocketDir& dir : dirs) {
        std::vector<int> numbers;
        if (dir.listable)
            numbers = NodesIn(dir);
        else if (wanted > 0)
            numbers.push_back(wanted);  // not listable, but the node asked for may be there
        else
            othersHidden = true;
        for (int number : numbers) {
            if (wanted > 0 && number != wanted) continue;
            Node node{number, &dir, "", "", false, ""};
            if (AskNode(node)) nodes.push_back(node);
        }
    }
    if (wanted > 0) {
        auto it = std::find_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.notice.empty(); });
        if (it != nodes.end()) return AttachTo(*it);
        if (!nodes.empty()) {
            Say(nodes.front().notice);
            return 1;
        }
        Say("No node " + std::to_string(wanted) + " is running from " + doorDir + ".");
        return 1;
    }
    std::vector<Node> open;
    for (const Node& node : nodes)
        if (node.notice.empty()) open.push_back(node);
    if (open.size() == 1 && nodes.size() == 1) return AttachTo(open.front());
    if (nodes.empty()) {
        Say(othersHidden ? "No node of yours is running from " + doorDir +
                               "; the doors of other users there are only for their user and root."
                         : "No node is running from " + doorDir + ".");
        return 1;
    }
    std::printf("Node  Caller                                Time left  Chat\n");
    for (const Node& node : nodes) {
        if (!node.notice.empty()) {
            std::printf("%4d  %s\n", node.number, node.notice.c_str());
            continue;
        }
        std::string caller = node.caller;
        std::printf("%4d  %-36s  %4s mins  %s\n", node.number, caller.c_str(), node.minutes.c_str(),
                    node.wantsChat ? "wants a chat" : "-");
    }
    if (othersHidden) std::printf("Doors of other users run here too; only their user and root see them.\n");
    std::printf("Attach one with: muralis --attach NODE\n");
    return 0;
}
