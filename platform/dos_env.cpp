// The environment and the program's own path: variables read and set for
// the door and the programs it starts, and the program file found from its
// first command-line word as a shell would find it, links not followed.
#include "platform/dos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos_internal.h"

using namespace dos_internal;

// The value of an environment variable, cut to 255 characters; empty when
// the variable is not set.
Str GetEnv(const char* name) {
    const char* v = name ? std::getenv(name) : nullptr;
    return v ? Str(v) : Str();
}

// Sets an environment variable for the rest of the run and for every program
// the door starts.
void SetEnv(const char* name, const Str& value) { setenv(name, value.str().c_str(), 1); }

namespace {

std::string programPath;

std::string ExecutableFromProc() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

// `text` made absolute against the current directory, "." and ".." taken
// as text; symbolic links stay as they are.
std::string AbsoluteText(const std::string& text) {
    HostPathParts parts;
    if (text.empty() || text[0] != '/') {
        std::string cwd;
        if (!CurrentDirText(cwd)) return text;
        AppendHostText(parts, cwd);
    }
    AppendHostText(parts, text);
    return parts.Text();
}

}  // namespace

// 0 when the host file at `path` is a program that may be run (a regular
// file with execute permission), else the errno that says why not.
int ProgramFileError(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EACCES;
    return access(path.c_str(), X_OK) == 0 ? 0 : errno;
}

// Looks `name` up as a shell would in `dirs`, a PATH list (an empty entry is
// the current directory): 0 and the first runnable candidate in `found`, else
// the errno that says why there is none. A file that is there but may not be
// run says more than one that is missing further down the list.
int FindInPathList(const std::string& dirs, const std::string& name, std::string& found) {
    int error = ENOENT;
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        int e = ProgramFileError(candidate);
        if (e == 0) {
            found = candidate;
            return 0;
        }
        if (e != ENOENT && e != ENOTDIR) error = e;
        if (end == std::string::npos) return error;
        start = end + 1;
    }
}

// Notes the program's first command-line word and works out the program
// file's path from it at once (the current directory may change later): a
// word with a "/" is taken against the current directory, a bare name is
// looked up through PATH; symbolic links are not followed, so a program
// linked into a door directory finds its files there. When neither works,
// the kernel's name of the executable is used.
void SetProgramArgument(const char* argv0) {
    programPath.clear();
    std::string word = argv0 ? argv0 : "";
    if (word.find('/') != std::string::npos) {
        programPath = AbsoluteText(word);
    } else if (!word.empty()) {
        const char* path = std::getenv("PATH");
        std::string found;
        if (FindInPathList(path ? path : "", word, found) == 0) programPath = AbsoluteText(found);
    }
    if (programPath.empty() || ProgramFileError(programPath) != 0) programPath = ExecutableFromProc();
}

// The program file's full host path (see SetProgramArgument), cut to 255.
Str ProgramPath() {
    if (programPath.empty()) programPath = ExecutableFromProc();
    return Str(std::string_view(programPath));
}
