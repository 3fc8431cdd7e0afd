// What the pieces of the DOS services (platform/dos_*.cpp) share: the
// host's reason for the last failure, the DOS error for a failed host call,
// host paths held as components, the one open through which every file
// passes, its sharing locks, and whole reads and writes. Only those pieces
// include it; everyone else uses platform/dos.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace dos_internal {

// Errors (dos_files.cpp)

// What the last failing host call said, for the messages that tell a sysop
// why a file could not be used (see FileErrorText).
// Never destroyed: a file that closes itself as the program's own records
// go away at exit may still set it.
extern std::string& lastFailure;
int DosErrorFromErrno(int e, bool missingIsPath = false);

// Paths (dos_paths.cpp)

inline uint8_t FoldAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }
inline bool IsSeparator(uint8_t c) { return c == '\\' || c == '/'; }

// An absolute host path held as its components, with a floor below which
// ".." does not climb (the root of a mapped drive).
struct HostPathParts {
    std::vector<std::string> parts;
    size_t floor = 0;

    std::string Text() const {
        if (parts.empty()) return "/";
        std::string s;
        for (const auto& p : parts) {
            s += '/';
            s += p;
        }
        return s;
    }
};

void AppendHostText(HostPathParts& out, std::string_view text);
bool CurrentDirText(std::string& out);
bool IsDirectory(const std::string& p);

// Sharing locks (dos_sharing.cpp)

int OpenDescription(const std::string& host, int flags);
int TakeSharingLocks(DosFile& f, const std::string& host, uint8_t mode, bool readable, bool writeAccess);
void ReleaseSharingLocks(DosFile& f);

// Opening, reading and writing (dos_files.cpp, dos_text.cpp)

int OpenFile(DosFile& f, const Str& path, int access, uint8_t mode, bool create, int extraFlags = 0,
             bool regularOnly = false);
int WriteAll(int fd, const uint8_t* p, size_t n, size_t* done = nullptr);
int ReadAll(int fd, uint8_t* p, size_t n, size_t* done);
int FlushText(DosFile& f);

}  // namespace dos_internal
