// Running another program on the host, the way DOS's load-and-execute ran
// it from inside the door: fork, exec the program directly, wait for it.
//
// The terminal. The child gets the sysop's console as its terminal: when
// the console is not the door's own controlling terminal the child starts
// a session of its own with the console as its controlling terminal (a
// shell then has job control, and Ctrl-C reaches the shell, not the door);
// when it is (the door was started by hand), the child gets a process group
// of its own in the foreground, which is given back afterwards. Without a
// console the child's standard files are /dev/null: nothing it writes may
// land in the caller's stream.
//
// The wait. SIGCHLD is caught into a pipe for the child's run and the door
// sleeps in poll() on that pipe and on the program's signal pipe, so it
// costs nothing while the child runs. A SIGTERM or SIGHUP that arrives
// meanwhile is passed on to the child's process group; a child still there
// after kChildGraceMillis is killed. The request itself stays pending, so the
// door ends at its next wait once it has taken the console back.
#include "platform/exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/program_end.h"

extern char** environ;

namespace {

int childPipe[2] = {-1, -1};

void OnChildSignal(int) {
    int saved = errno;
    char b = 1;
    ssize_t r = write(childPipe[1], &b, 1);
    (void)r;
    errno = saved;
}

void Drain(int fd) {
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

bool HasDirectoryPart(const std::string& name) {
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return true;
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// The host path of the program a command names, or false with the reason.
bool ResolveProgram(const std::string& name, std::string& path, std::string& failure) {
    if (name.empty()) {
        failure = "no program named";
        return false;
    }
    int error = ENOENT;
    if (HasDirectoryPart(name)) {
        if (HostPath(Str(std::string_view(name)), false, path) == kDosOk) error = ProgramFileError(path);
    } else {
        const char* search = getenv("PATH");
        error = FindInPathList(search && *search ? search : "/usr/local/bin:/usr/bin:/bin", name, path);
    }
    if (error == 0) return true;
    failure = strerror(error);
    return false;
}

// The door's environment with the line's variable set to name `lineFd`.
std::vector<std::string> ChildEnvironment(const ChildLine* line, int lineFd) {
    std::vector<std::string> env;
    std::string prefix = line ? line->variable + "=" : std::string();
    for (char** e = environ; *e; ++e) {
        if (line && std::strncmp(*e, prefix.c_str(), prefix.size()) == 0) continue;
        env.emplace_back(*e);
    }
    if (line) env.push_back(prefix + line->prefix + std::to_string(lineFd));
    // The console of an attached sysop is his kind of terminal, not the
    // door's.
    if (const char* term = ConsoleChildTerm()) {
        std::erase_if(env, [](const std::string& e) { return e.starts_with("TERM="); });
        env.push_back(std::string("TERM=") + term);
    }
    return env;
}

// Runs `body` with SIGTTOU held back, so that a door outside the terminal's
// foreground may still change it.
template <typename Body>
void WithoutTtou(Body body) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    body();
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Sends `sig` to the child's process group (or to the child alone while it
// has not made its group yet).
void Signal(pid_t pid, int sig) {
    if (kill(-pid, sig) != 0) kill(pid, sig);
}

// In the child, between fork and exec (only async-signal-safe calls).
[[noreturn]] void StartChild(const char* path, char* const* argv, char* const* envp, int terminal, bool sameSession,
                             int lineFd, int errorFd) {
    if (sameSession)
        setpgid(0, 0);
    else
        setsid();
    int in = terminal;
    if (in < 0) in = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (terminal >= 0) {
        if (sameSession) {
            sigset_t block;
            sigemptyset(&block);
            sigaddset(&block, SIGTTOU);
            sigprocmask(SIG_BLOCK, &block, nullptr);
            tcsetpgrp(terminal, getpid());
        } else {
            ioctl(terminal, TIOCSCTTY, 0);
        }
    }
    if (in >= 0) {
        dup2(in, 0);
        dup2(in, 1);
        dup2(in, 2);
    }
    // The child gets no descriptor of the door's but its standard files and
    // the line named to it: not the one the board handed the door, nor any
    // the door opened without closing on exec.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // A kernel before 5.11 has no close_range: each descriptor the
        // process may hold is marked one by one (only such kernels pay this).
        long most = sysconf(_SC_OPEN_MAX);
        if (most < 0 || most > 65536) most = 65536;
        for (int fd = 3; fd < most; ++fd) {
            int flags = fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
    if (lineFd >= 0) fcntl(lineFd, F_SETFD, 0);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(path, argv, envp);
    int e = errno;
    ssize_t r = write(errorFd, &e, sizeof e);
    (void)r;
    _exit(127);
}

// Waits for the child to end. A stopped child is continued: no job control
// of the sysop's could ever continue it, and the door would wait for ever.
// A hang-up from before the child was started (a local call lives on after
// one) is not the child's business; only a new one is passed on.
void AwaitChild(pid_t pid, int terminal, bool sameSession, bool hungUpBefore) {
    bool passedOn = false, killed = false;
    int64_t deadline = 0;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (r == pid) {
            if (!WIFSTOPPED(status)) return;
            if (terminal >= 0 && sameSession) WithoutTtou([&] { tcsetpgrp(terminal, pid); });
            Signal(pid, SIGCONT);
            continue;
        }
        if (r < 0 && errno != EINTR) return;  // not our child any more
        bool hungUp = HangupRequested() && !hungUpBefore;
        if (!passedOn && (TerminationRequested() || hungUp)) {
            Signal(pid, TerminationRequested() ? SIGTERM : SIGHUP);
            Signal(pid, SIGCONT);
            passedOn = true;
            deadline = RealMonotonicMicros() + int64_t{kChildGraceMillis} * 1000;
        }
        int timeout = -1;
        if (passedOn && !killed) {
            int64_t left = deadline - RealMonotonicMicros();
            if (left <= 0) {
                Signal(pid, SIGKILL);
                killed = true;
            } else {
                timeout = static_cast<int>((left + 999) / 1000);
            }
        }
        // A sysop attaching, typing or watching from afar is served all
        // through the child's run.
        int relay[kConsoleRelayFds];
        int relayCount = ConsoleRelayFds(relay);
        struct pollfd fds[2 + kConsoleRelayFds] = {{childPipe[0], POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
        int n = 2;  // poll passes over a missing signal pipe (-1)
        for (int i = 0; i < relayCount; ++i) fds[n++] = {relay[i], POLLIN, 0};
        if (poll(fds, static_cast<nfds_t>(n), timeout) > 0) {
            if (fds[0].revents) Drain(childPipe[0]);
            // The request stays noted; the pipe is only the wake-up.
            if (fds[1].fd >= 0 && fds[1].revents) Drain(fds[1].fd);
            if (relayCount > 0) ConsoleRelayServe();
        }
    }
}

}  // namespace

// Runs words[0] with the words as its arguments and waits for it to end,
// without spinning. A name with a directory part ("/", "\" or a drive) is
// a DOS path (drives mapped, names matched without regard to case); a bare
// name is looked up in PATH. The child's standard input, output and error
// are the console's terminal (its controlling terminal, the child in the
// foreground), or /dev/null without a console; the console is suspended
// meanwhile and afterwards drawn again, its terminal as the door had it.
// With `line`, the child inherits that descriptor, blocking, and finds it
// named in line->variable; the door gets it back as it had it.
//
// Returns true when the program ran (whatever its exit code); false with
// `failure` saying why when it could not be started.
bool ExecuteProgram(const std::vector<std::string>& words, const ChildLine* line, std::string& failure) {
    failure.clear();
    std::string path;
    if (words.empty() || !ResolveProgram(words[0], path, failure)) return false;

    if (pipe2(childPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        failure = strerror(errno);
        return false;
    }
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        failure = strerror(errno);
        close(childPipe[0]);
        close(childPipe[1]);
        childPipe[0] = childPipe[1] = -1;
        return false;
    }
    // The child's copy of the line: a number of its own, open in the child
    // only (it is made inheritable there).
    int lineFd = line && line->fd >= 0 ? fcntl(line->fd, F_DUPFD_CLOEXEC, 3) : -1;
    // The copy shares the door's status flags. A program expects its line
    // blocking, as boards hand it over, while the door may keep its own
    // non-blocking; and whatever the child leaves on it, the door's flags
    // come back afterwards.
    int lineFlags = lineFd >= 0 ? fcntl(lineFd, F_GETFL) : -1;
    if (lineFlags >= 0 && (lineFlags & O_NONBLOCK)) fcntl(lineFd, F_SETFL, lineFlags & ~O_NONBLOCK);
    std::vector<std::string> env = ChildEnvironment(lineFd >= 0 ? line : nullptr, lineFd);
    std::vector<char*> argv, envp;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    struct sigaction onChild {}, oldChild;
    onChild.sa_handler = OnChildSignal;
    onChild.sa_flags = SA_RESTART;
    sigemptyset(&onChild.sa_mask);
    sigaction(SIGCHLD, &onChild, &oldChild);

    int terminal = ConsoleTerminalFd();
    // The child's standard files share the console's status flags; a
    // program that leaves them non-blocking would make the console's
    // drawing lose what a busy terminal cannot take at once.
    int terminalFlags = terminal >= 0 ? fcntl(terminal, F_GETFL) : -1;
    bool sameSession = terminal >= 0 && tcgetsid(terminal) == getsid(0);
    pid_t foreground = sameSession ? tcgetpgrp(terminal) : -1;
    ConsoleSuspend();

    // Noted before the child exists: a hang-up that comes while the door
    // still waits to learn that the exec worked is the child's business.
    bool hungUpBefore = HangupRequested();
    pid_t pid = fork();
    if (pid == 0) StartChild(path.c_str(), argv.data(), envp.data(), terminal, sameSession, lineFd, errorPipe[1]);
    int forkError = errno;
    close(errorPipe[1]);

    bool started = pid > 0;
    if (!started) {
        failure = strerror(forkError);
    } else {
        if (sameSession) {
            setpgid(pid, pid);
            WithoutTtou([&] { tcsetpgrp(terminal, pid); });
        }
        // The error pipe closes at a successful exec; otherwise it brings
        // the exec's errno.
        int e = 0;
        ssize_t got;
        do got = read(errorPipe[0], &e, sizeof e);
        while (got < 0 && errno == EINTR);
        if (got == sizeof e) {
            started = false;
            failure = strerror(e);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        } else {
            AwaitChild(pid, terminal, sameSession, hungUpBefore);
        }
        if (sameSession && foreground > 0) WithoutTtou([&] { tcsetpgrp(terminal, foreground); });
    }
    close(errorPipe[0]);
    if (lineFd >= 0) {
        if (lineFlags >= 0) fcntl(lineFd, F_SETFL, lineFlags);
        close(lineFd);
    }
    if (terminalFlags >= 0) fcntl(terminal, F_SETFL, terminalFlags);

    sigaction(SIGCHLD, &oldChild, nullptr);
    close(childPipe[0]);
    close(childPipe[1]);
    childPipe[0] = childPipe[1] = -1;
    ConsoleResume();
    return started;
}
