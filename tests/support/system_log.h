// The system log as a test sees it: the door run in a mount namespace of
// its own whose /dev holds only null and a log socket the test reads, so
// that what the door gives syslog(3) arrives here and nowhere else; and a
// throwaway user for running the door without the rights of root.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"

struct SystemLogStandIn {
    TempDir dir;      // dev/null (bound to the real one), dev/log (the socket)
    int socket = -1;

    SystemLogStandIn();
    ~SystemLogStandIn();
    SystemLogStandIn(const SystemLogStandIn&) = delete;
    SystemLogStandIn& operator=(const SystemLogStandIn&) = delete;

    // Why the stand-in cannot be used here ("" when it can): it needs root
    // and unshare(1).
    static std::string Unavailable();
    // `argv` run with the stand-in as its /dev (argv[0] looked up in PATH).
    std::vector<std::string> Wrap(const std::vector<std::string>& argv) const;
    // Every message that arrived within `timeoutMs` of the last one, one a
    // line.
    std::string Messages(int timeoutMs = 300);
};

// A system user made for one test (useradd) and removed afterwards.
struct ThrowawayUser {
    std::string name;
    int uid = -1;
    int gid = -1;

    ThrowawayUser();
    ~ThrowawayUser();
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    bool Made() const { return uid >= 0; }
    // `argv` run as this user (setpriv), with no supplementary groups.
    std::vector<std::string> Wrap(const std::vector<std::string>& argv) const;
};
