/*
 * Gives a test its own log socket and a throwaway account to run a child under. The constructor
 * binds a datagram socket in a temporary directory, Wrap prefixes a command so that it runs with
 * that directory mounted over /dev, and Messages drains the socket. In both types Wrap only builds
 * an argument list; the caller starts the child while the object still lives.
 */
#include "tests/support/system_log.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/socket_peer.h"
#include "tests/support/tmux_pane.h"

SystemLogStandIn::SystemLogStandIn() {
    std::string dev = dir.File("dev");
    mkdir(dev.c_str(), 0755);
    // The first bind mount in Wrap needs an existing file as its target; without it the && chain
    // would stop before the command.
    WriteFileBytes(dev + "/null", "");
    socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string path = dev + "/log";
    if (socket < 0 || path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (bind(socket, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
        close(socket);
        socket = -1;
        return;
    }
    // Any user the door runs as may write to it, as to the real one.
    chmod(path.c_str(), 0666);
    chmod(dir.path.c_str(), 0755);
}

SystemLogStandIn::~SystemLogStandIn() {
    if (socket >= 0) close(socket);
}

std::string SystemLogStandIn::Unavailable() {
    if (geteuid() != 0) return "a mount namespace needs root";
    // Root alone is not enough, as a container may refuse new namespaces, so one is tried.
    if (ShellOutput("unshare -m --propagation private true 2>/dev/null && echo yes") != "yes\n")
        return "unshare -m does not work here";
    return "";
}

std::vector<std::string> SystemLogStandIn::Wrap(const std::vector<std::string>& argv) const {
    // "sh" becomes $0 and the directory $1; shift drops the latter, so "$@" is exactly `argv`, and
    // exec lets the command keep the shell's pid.
    std::vector<std::string> words = {
        "/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
        "mount --bind /dev/null \"$1/null\" && mount --bind \"$1\" /dev && shift && exec \"$@\"", "sh",
        dir.File("dev")};
    words.insert(words.end(), argv.begin(), argv.end());
    return words;
}

std::string SystemLogStandIn::Messages(int timeoutMs) {
    std::string all;
    if (socket < 0) return all;
    for (;;) {
        // One read takes one datagram, and the time limit starts afresh after each.
        std::string got = ReadSome(socket, timeoutMs);
        if (got.empty()) return all;
        all += got + "\n";
    }
}

ThrowawayUser::ThrowawayUser() {
    if (geteuid() != 0) return;
    name = "mrltest" + std::to_string(getpid());
    if (ShellOutput("useradd --system --no-create-home --shell /usr/sbin/nologin " + name + " >/dev/null 2>&1 && echo ok") !=
        "ok\n")
        return;
    struct passwd* entry = getpwnam(name.c_str());
    if (entry == nullptr) return;
    uid = static_cast<int>(entry->pw_uid);
    gid = static_cast<int>(entry->pw_gid);
}

ThrowawayUser::~ThrowawayUser() {
    // uid stays -1 when useradd failed, so an account this object did not make is not deleted.
    if (!name.empty() && uid >= 0) ShellOutput("userdel " + name + " >/dev/null 2>&1");
}

std::vector<std::string> ThrowawayUser::Wrap(const std::vector<std::string>& argv) const {
    std::vector<std::string> words = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                      "--clear-groups", "--"};
    words.insert(words.end(), argv.begin(), argv.end());
    return words;
}
