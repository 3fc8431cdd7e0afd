// DOS path texts on the host: a text as the board and the door build it
// ("C:\\RA\\CONFIG.RA", "Config.RA") translated to a host path, with the
// drive mapped through $TOLK_DRIVE_X and each name matched exactly and then
// without regard to case; the current directory, full paths, symbolic links
// followed and what a path names.
#include "platform/dos.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_internal.h"

using namespace dos_internal;

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(static_cast<uint8_t>(a[i])) != FoldAscii(static_cast<uint8_t>(b[i]))) return false;
    return true;
}

// The base directory of a DOS path: a mapped drive, the host root, or the
// current directory. Consumes the drive prefix and the leading separator.
int PathBase(const Str& dosPath, size_t& pos, HostPathParts& base) {
    pos = 0;
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        uint8_t letter = FoldAscii(dosPath[0]);
        if (letter < 'A' || letter > 'Z') return kDosPathNotFound;
        char var[] = "TOLK_DRIVE_X";
        var[sizeof var - 2] = static_cast<char>(letter);
        const char* dir = std::getenv(var);
        if (!dir || !*dir) return kDosFileNotFound;  // an unmapped drive is a missing file
        if (dir[0] != '/') {
            std::string cwd;
            if (!CurrentDirText(cwd)) return kDosPathNotFound;
            AppendHostText(base, cwd);
        }
        AppendHostText(base, dir);
        base.floor = base.parts.size();
        pos = 2;
        if (pos < dosPath.size() && IsSeparator(dosPath[pos])) ++pos;
        return kDosOk;
    }
    if (!dosPath.empty() && IsSeparator(dosPath[0])) {
        pos = 1;
        return kDosOk;
    }
    std::string cwd;
    if (!CurrentDirText(cwd)) return kDosPathNotFound;
    AppendHostText(base, cwd);
    return kDosOk;
}

bool PathExists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to ASCII case;
// the lowest in byte order when several do, so the choice never depends on
// the order the directory lists them in.
bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        if (!SameNameIgnoringCase(n, name)) continue;
        if (!any || n < found) found = std::string(n);
        any = true;
    }
    closedir(d);
    return any;
}

}  // namespace

namespace dos_internal {

// Splits an absolute host path into components, resolving "." and ".." as
// text (DOS has no symbolic links, so "a\link\.." means "a").
void AppendHostText(HostPathParts& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == '/') ++i;
        size_t start = i;
        while (i < text.size() && text[i] != '/') ++i;
        std::string_view part = text.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (out.parts.size() > out.floor) out.parts.pop_back();
            continue;
        }
        out.parts.emplace_back(part);
    }
}

bool CurrentDirText(std::string& out) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return false;
    out = buf;
    return true;
}

bool IsDirectory(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace dos_internal

// Translates a DOS path to a host path: "\" and "/" separate, "X:" maps to
// the directory in $TOLK_DRIVE_X (unmapped: error 2, as a missing file), and
// the components are looked up one by one: exactly first, then without
// regard to ASCII case. A missing directory on the way is error 3, a missing
// last component error 2; with `forCreate` the last component may be
// missing and keeps the case given (unless a file of another case exists,
// which is then used). On an error `hostPath` is still the best
// translation, with the missing names as given. A path naming a directory
// may end in a separator. Returns the DOS error.
int HostPath(const Str& dosPath, bool forCreate, std::string& hostPath) {
    hostPath.clear();
    if (dosPath.Find(uint8_t{0}) >= 0) return kDosFileNotFound;  // no host name holds NUL
    size_t pos = 0;
    HostPathParts path;
    int err = PathBase(dosPath, pos, path);
    if (err != kDosOk) return err;

    std::vector<std::string> names;
    for (size_t i = pos; i <= dosPath.size();) {
        size_t start = i;
        while (i < dosPath.size() && !IsSeparator(dosPath[i])) ++i;
        if (i > start)
            names.emplace_back(reinterpret_cast<const char*>(dosPath.data()) + start, i - start);
        ++i;
    }

    int result = kDosOk;
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        bool last = k + 1 == names.size();
        if (name == ".") continue;
        if (name == "..") {
            if (path.parts.size() > path.floor) path.parts.pop_back();
            continue;
        }
        std::string dir = path.Text();
        if (result == kDosOk) {
            std::string exact = (dir == "/" ? "" : dir) + "/" + name;
            std::string other;
            if (PathExists(exact)) {
                path.parts.push_back(name);
            } else if (FindIgnoringCase(dir, name, other)) {
                path.parts.push_back(other);
            } else {
                path.parts.push_back(name);
                if (!last) result = kDosPathNotFound;
                else if (!forCreate) result = kDosFileNotFound;
                continue;
            }
            if (!last && !IsDirectory(path.Text())) result = kDosPathNotFound;
        } else {
            path.parts.push_back(name);
        }
    }
    hostPath = path.Text();
    return result;
}

// The current directory as a host path, without a trailing "/" except for
// the root. A directory longer than 255 characters is error 3.
int GetCurrentDir(Str& dir) {
    dir.Clear();
    std::string cwd;
    if (!CurrentDirText(cwd)) return kDosPathNotFound;
    if (cwd.size() > 255) return kDosPathNotFound;
    dir = Str(std::string_view(cwd));
    return kDosOk;
}

// Changes the current directory; a drive prefix selects the drive's mapped
// directory ("X:" alone is its root).
int ChangeDir(const Str& dir) {
    if (dir.empty()) return kDosPathNotFound;
    std::string host;
    int err = HostPath(dir, false, host);
    if (err != kDosOk) return kDosPathNotFound;
    if (chdir(host.c_str()) != 0) return DosErrorFromErrno(errno, true);
    return kDosOk;
}

// The full host path of a DOS path: separators made "/", the drive mapped,
// existing names in their case on disk, missing names as given.
Str ExpandPath(const Str& path) {
    std::string host;
    HostPath(path, false, host);
    if (host.empty()) {
        // Only an unmapped drive or a NUL byte leaves no translation.
        return path;
    }
    return Str(std::string_view(host));
}

// Follows symbolic links at the end of `path` (a link to a link too, up to
// the host's own limit), so that a file shared through a link is replaced
// where it lives. A link that points nowhere yet gives the path it names. The
// result is a full host path; error 3 when it does not fit a path text or the
// links go round in a circle.
int ResolveLinks(const Str& path, Str& resolved) {
    resolved.Clear();
    std::string host;
    int err = HostPath(path, true, host);
    if (err != kDosOk) return err;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops >= 40) {
            lastFailure = "too many levels of symbolic links";
            return kDosPathNotFound;
        }
        char buf[4096];
        ssize_t n = readlink(host.c_str(), buf, sizeof buf - 1);
        if (n <= 0) break;
        std::string target(buf, static_cast<size_t>(n));
        if (target[0] != '/') target = host.substr(0, host.rfind('/') + 1) + target;
        HostPathParts parts;
        AppendHostText(parts, target);
        host = parts.Text();
    }
    if (host.size() > 255) {
        lastFailure = "path too long";
        return kDosPathNotFound;
    }
    resolved = Str(std::string_view(host));
    return kDosOk;
}

// Whether the program may write the file at `path` (links followed), or
// create it in its directory when it is not there: 0, else the errno that
// says why not. With `byRename` a file that is replaced by a new one renamed
// over it counts as writable when its directory is.
int WriteAccessError(const Str& path, bool byRename) {
    std::string host;
    if (HostPath(path, true, host) != kDosOk) return ENOENT;
    size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    int fileError = 0;
    if (access(host.c_str(), F_OK) == 0) {
        if (access(host.c_str(), W_OK) == 0) return 0;
        fileError = errno;
        if (!byRename) return fileError;
    }
    if (access(dir.c_str(), W_OK | X_OK) == 0) return 0;
    return fileError != 0 ? fileError : errno;
}

// What a path names, following links.
PathKind KindOfPath(const Str& path) {
    std::string host;
    if (HostPath(path, false, host) != kDosOk) return PathKind::kMissing;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return PathKind::kMissing;
    if (S_ISREG(st.st_mode)) return PathKind::kFile;
    if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
    return PathKind::kOther;
}

// Whether `path` (links followed) is the host's null device, the NUL of
// DOS: a place a sysop sends what he wants thrown away.
bool IsNullDevice(const Str& path) {
    std::string host;
    if (HostPath(path, false, host) != kDosOk) return false;
    struct stat st, null;
    return stat(host.c_str(), &st) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) &&
           S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev;
}
