// Child processes and temporary directories for tests.
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

// Merges the environment before the fork, then sets up directory, descriptors, signals and program
// in the child. Only the parent returns from here; the child ends in execve or _exit.
int StartChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string key = entry.substr(0, entry.find('='));
        // An inherited variable that `env` also names is dropped, so the new value is its only
        // entry.
        bool drop = options.env.count(key) > 0;
        for (const auto& u : options.unsetEnv) drop = drop || u == key;
        if (!drop) envStrings.push_back(entry);
    }
    for (const auto& [k, v] : options.env) envStrings.push_back(k + "=" + v);

    pid_t pid = fork();
    // The parent leaves here with the pid, or with -1 when fork failed.
    if (pid != 0) return pid;

    // Child.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    int devnull = open("/dev/null", O_RDWR);
    // Must come before the closing loop below, which would otherwise close the descriptors being
    // copied.
    dup2(options.stdinFd >= 0 ? options.stdinFd : devnull, 0);
    dup2(options.stdoutFd >= 0 ? options.stdoutFd : devnull, 1);
    dup2(options.stderrFd >= 0 ? options.stderrFd : devnull, 2);
    if (options.stdinControlling) {
        // A new session whose controlling terminal is standard input, as a
        // board runs a door on the caller's pty.
        setsid();
        // TIOCSCTTY works only for a session leader that has no controlling terminal yet, so
        // setsid comes first.
        ioctl(0, TIOCSCTTY, 0);
    }
    // Descriptors of the test must not leak into the child: a copy of the caller's end held there
    // would keep the line from ever reporting its end.
    for (int fd = 3; fd < 1024; ++fd) {
        bool keep = false;
        for (int k : options.keepFds) keep = keep || k == fd;
        if (keep) {
            int flags = fcntl(fd, F_GETFD);
            // Without close-on-exec the descriptor survives execve under the same number. A number
            // that is not open gives -1 and is passed over.
            if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        } else {
            close(fd);
        }
    }
    // The test process may block signals in its own threads; a door starts
    // with a clean mask, except when a test asks for a pending break.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.sigintPendingAtStart) {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        sigprocmask(SIG_BLOCK, &block, nullptr);
        // Blocked first, so the signal stays pending instead of ending the child here. Both the
        // mask and pending signals survive execve, and the new program finds SIGINT waiting.
        kill(getpid(), SIGINT);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    // Reached only when execve failed. Exit code 127 stands for that, 126 for a failed chdir.
    // argv[0] must be a path, since execve does not search PATH.
    _exit(127);
}

// Polls with WNOHANG so that the deadline and the callback get their turn. A negative pid returns
// a result with neither `exited` nor `timedOut` set.
ChildResult WaitChild(int pid, int timeoutMs, const std::function<void()>& whileWaiting) {
    ChildResult result;
    if (pid < 0) return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that no zombie stays. The status is not passed on:
            // exitCode remains -1 and signal 0.
            waitpid(pid, &status, 0);
            result.timedOut = true;
            return result;
        }
        // The callback sets the pace of the loop, so it should wait a little itself, as the 20 ms
        // read in DoorRun::Finish does.
        if (whileWaiting)
            whileWaiting();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    return WaitChild(StartChild(argv, options), options.timeoutMs);
}

int RunMakeBoard(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(TOOLS_BINARY_DIR) + "/makeboard"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildOptions options;
    options.timeoutMs = 20000;
    ChildResult r = RunChild(argv, options);
    // Exit codes run from 0 to 255, so -1 cannot be mistaken for one.
    return r.exited ? r.exitCode : -1;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tolk-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string; on failure `path` stays
    // empty.
    char* made = mkdtemp(tmpl.data());
    path = made ? made : "";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened gives "", the same as an empty one.
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool WaitForFile(const std::string& path, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
