// What the door and `muralis --attach` say to each other. The rendezvous is
// a Unix-domain socket per node, "node<N>", in a directory of the door
// directory only the door's user may enter (".muralis-<uid>", mode 0700);
// the socket is a sequenced-packet one, so each message below is one packet,
// its first byte the kind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Client to door, first packet: a listing line wanted, or the console.
constexpr char kAttachList = 'L';     // nothing follows
constexpr char kAttachConsole = 'A';  // rows, columns (2 bytes each, high first), TERM
// Client to door, attached.
constexpr char kAttachKeys = 'K';     // bytes typed
constexpr char kAttachSize = 'W';     // rows, columns as above
// Door to client.
constexpr char kAttachInfo = 'I';     // caller, minutes left, chat wanted: fields split by kAttachFieldSeparator
constexpr char kAttachOutput = 'D';   // bytes for the terminal
constexpr char kAttachNotice = 'M';   // a line for the sysop; the door closes the connection after it

constexpr char kAttachFieldSeparator = '\x1f';
constexpr size_t kAttachPacketMax = 4097;  // one kind byte and up to 4096 of data
constexpr int kAttachMinColumns = 80;
constexpr int kAttachMinRows = 25;
// A larger size is taken as this: curses holds every cell of the terminal
// three times over, and no real terminal comes near it.
constexpr int kAttachMaxColumns = 1000;
constexpr int kAttachMaxRows = 300;

// The directory of the attach points of `uid`'s doors in a door directory
// (`programDir` ends in "/").
inline std::string AttachDirectory(const std::string& programDir, uid_t uid) {
    return programDir + ".muralis-" + std::to_string(uid);
}

inline std::string AttachSocketName(int node) { return "node" + std::to_string(node); }

// The path that reaches `name` in the directory open as `dirFd`: short
// whatever the door directory's length (a socket's path has room for 107
// bytes only), and the directory checked once, when it was opened.
inline std::string AttachPathIn(int dirFd, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}
