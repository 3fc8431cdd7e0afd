// Starting the door (or a probe) as a child process, the way a board does:
// in a node directory, with a chosen environment, no terminal and no
// standard input unless a test gives one.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct ChildResult {
    bool exited = false;     // ended by exit() (else by a signal or the time-out)
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;
};

struct ChildOptions {
    std::string directory;                        // working directory
    std::map<std::string, std::string> env;       // added to (or replacing) the environment
    std::vector<std::string> unsetEnv;            // removed from the environment
    int stdinFd = -1;                             // -1: /dev/null
    int stdoutFd = -1;                            // -1: /dev/null
    int stderrFd = -1;                            // -1: /dev/null
    std::vector<int> keepFds;                     // descriptors inherited as they are
    bool sigintPendingAtStart = false;            // SIGINT blocked and pending across exec
    bool stdinControlling = false;                // standard input (a terminal) becomes the controlling terminal
    int timeoutMs = 30000;
};

// Starts argv[0] with the options and returns its pid (or -1).
int StartChild(const std::vector<std::string>& argv, const ChildOptions& options);
// Waits for a started child (killing it after the time-out). `whileWaiting`,
// when given, runs between looks (for example to read what the child sends,
// so that it never blocks on a full line).
ChildResult WaitChild(int pid, int timeoutMs, const std::function<void()>& whileWaiting = {});
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options);

// Runs build/makeboard with the arguments; its exit code (-1 when it did
// not exit).
int RunMakeBoard(const std::vector<std::string>& args);

// A fresh temporary directory, removed with everything in it by the
// destructor.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return path + "/" + name; }
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// Waits (at most `timeoutMs`) until the file at `path` is there and not
// empty, as one a child writes shows that the child got that far.
bool WaitForFile(const std::string& path, int timeoutMs = 10000);
