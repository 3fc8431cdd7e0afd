// The environment and the program's own path: variables read and set for
// the door and the programs it starts, and the program file found from its
// first command-line word as a shell would find it, links not followed.
#include "platform/dos.h"

#include <sys/stat.h>
#include <unistd.h>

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

bool IsExecutableFile(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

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
        std::string list = path ? path : "";
        size_t start = 0;
        for (;;) {
            size_t colon = list.find(':', start);
            std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + word;
            if (IsExecutableFile(candidate)) {
                programPath = AbsoluteText(candidate);
                break;
            }
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    if (programPath.empty() || !IsExecutableFile(programPath)) programPath = ExecutableFromProc();
}

// The program file's full host path (see SetProgramArgument), cut to 255.
Str ProgramPath() {
    if (programPath.empty()) programPath = ExecutableFromProc();
    return Str(std::string_view(programPath));
}
