// The search for files by name or DOS pattern ("*.ANS", "DORINFO?.DEF") in
// one directory, the lowest matching name in byte order winning.
#include "platform/dos.h"

#include <dirent.h>

#include <string>
#include <string_view>

#include "platform/dos_internal.h"

using namespace dos_internal;

namespace {

// DOS wildcard match without regard to ASCII case: "*" any run of
// characters, "?" one character; "*.*" matches every name, and a pattern
// ending in "." matches only names without an extension.
bool MatchGlob(std::string_view pat, std::string_view name) {
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pat.size() &&
                   (pat[p] == '?' || FoldAscii(static_cast<uint8_t>(pat[p])) == FoldAscii(static_cast<uint8_t>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

bool MatchDosPattern(std::string_view pat, std::string_view name) {
    if (pat == "*.*") return true;
    if (pat.size() > 1 && pat.back() == '.') {
        if (name.find('.') != std::string_view::npos) return false;
        pat.remove_suffix(1);
    }
    return MatchGlob(pat, name);
}

}  // namespace

// Finds a file or directory matching `pattern` (any attributes); wildcards
// are allowed in the last component only. `found` is the name without its
// directory. Of several matches the lowest name in byte order is reported,
// so the result does not depend on the directory's order.
bool FindFirst(const Str& pattern, Str& found) {
    found.Clear();
    size_t cut = 0;  // start of the name part
    for (size_t i = 0; i < pattern.size(); ++i)
        if (IsSeparator(pattern[i]) || (i == 1 && pattern[i] == ':')) cut = i + 1;
    Str dirPart = pattern.Sub(0, cut);
    Str namePart = pattern.Sub(cut);
    if (namePart.empty() || namePart == "." || namePart == "..") return false;
    std::string name = namePart.str();
    if (name.find_first_of("*?") == std::string::npos) {
        std::string host;
        if (HostPath(pattern, false, host) != kDosOk) return false;
        found = Str(std::string_view(host).substr(host.rfind('/') + 1));
        return true;
    }
    std::string dir;
    if (dirPart.empty()) {
        if (!CurrentDirText(dir)) return false;
    } else if (HostPath(dirPart, false, dir) != kDosOk) {
        return false;
    }
    if (dirPart.Find('*') >= 0 || dirPart.Find('?') >= 0) return false;
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    std::string best;
    bool any = false;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == ".." || n.size() > 255) continue;
        if (!MatchDosPattern(name, n)) continue;
        if (!any || n < best) best = std::string(n);
        any = true;
    }
    closedir(d);
    if (any) found = Str(std::string_view(best));
    return any;
}
