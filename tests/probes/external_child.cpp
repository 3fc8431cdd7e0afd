// A program the door runs as an external command. It appends what it was
// given to the file named by PROBE_OUT (one "key=value" per line, after a
// "run" line): its arguments in hexadecimal, its directory, the caller's
// line named in TOLK_COM1, whether that descriptor is open (and, for a
// terminal line, in raw mode), whether its standard input is a terminal and
// whether it has a controlling terminal, and the descriptors it holds
// beyond the standard three.
// On request it also acts as a door would:
//   PROBE_SEND=text       writes the text to the line TOLK_COM1 names
//   PROBE_POKE=off:byte,..  changes bytes of EXITINFO.BBS in its directory
//   PROBE_SLEEP_MS=n      waits n milliseconds before ending
//   PROBE_STDIN_NONBLOCK=1  leaves its standard input non-blocking (before
//                           it reports)
//   PROBE_LINE_CHANGE=1   leaves a terminal line in line mode with echo, at
//                         1200 bit/s, and the line's descriptor
//                         non-blocking (after reporting how it found them)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Hex(const char* s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        out += digits[*p >> 4];
        out += digits[*p & 15];
    }
    return out;
}

// The descriptor of "fd:N" or "telnet:fd:N"; -1 for anything else.
int LineFd(const char* setting) {
    if (!setting) return -1;
    const char* p = std::strncmp(setting, "telnet:", 7) == 0 ? setting + 7 : setting;
    if (std::strncmp(p, "fd:", 3) != 0 || !p[3]) return -1;
    return std::atoi(p + 3);
}

void Poke(const char* pokes) {
    int fd = open("EXITINFO.BBS", O_RDWR);
    if (fd < 0) return;
    std::string list = pokes;
    size_t at = 0;
    while (at < list.size()) {
        size_t comma = list.find(',', at);
        std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t colon = item.find(':');
        if (colon != std::string::npos) {
            off_t offset = std::atol(item.substr(0, colon).c_str());
            unsigned char byte = static_cast<unsigned char>(std::atoi(item.substr(colon + 1).c_str()));
            if (pwrite(fd, &byte, 1, offset) != 1) break;
        }
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    close(fd);
}

// The open descriptors above standard error, in order, each with what it
// is ("5:socket:[123]"), leaving out `own` (the report itself).
std::string OpenDescriptors(int own) {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return "?";
    int listing = dirfd(d);
    std::vector<int> fds;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != listing && fd != own) fds.push_back(fd);
    }
    closedir(d);
    std::sort(fds.begin(), fds.end());
    std::string list;
    for (int fd : fds) {
        char target[256] = "";
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0) target[n] = 0;
        if (!list.empty()) list += ",";
        list += std::to_string(fd) + ":" + target;
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    const char* line = getenv("TOLK_COM1");
    int lineFd = LineFd(line);
    if (const char* send = getenv("PROBE_SEND"); send && lineFd >= 0) {
        ssize_t w = write(lineFd, send, std::strlen(send));
        (void)w;
    }
    if (const char* poke = getenv("PROBE_POKE")) Poke(poke);
    if (getenv("PROBE_STDIN_NONBLOCK")) {
        int flags = fcntl(0, F_GETFL);
        if (flags >= 0) fcntl(0, F_SETFL, flags | O_NONBLOCK);
    }

    const char* outName = getenv("PROBE_OUT");
    if (outName) {
        FILE* out = std::fopen(outName, "a");
        if (out) {
            char cwd[4096] = "";
            if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
            struct stat st;
            std::fprintf(out, "run\nargc=%d\n", argc);
            for (int i = 0; i < argc; ++i) std::fprintf(out, "arg%d=%s\n", i, Hex(argv[i]).c_str());
            std::fprintf(out, "cwd=%s\n", cwd);
            std::fprintf(out, "line=%s\n", line ? line : "-");
            std::fprintf(out, "line-open=%d\n", lineFd >= 0 && fcntl(lineFd, F_GETFD) != -1 ? 1 : 0);
            struct termios t;
            bool lineTerminal = lineFd >= 0 && tcgetattr(lineFd, &t) == 0;
            std::fprintf(out, "line-raw=%s\n", !lineTerminal ? "-" : (t.c_lflag & ICANON) ? "0" : "1");
            int lineFlags = lineFd >= 0 ? fcntl(lineFd, F_GETFL) : -1;
            std::fprintf(out, "line-nonblock=%s\n", lineFlags < 0 ? "-" : (lineFlags & O_NONBLOCK) ? "1" : "0");
            std::fprintf(out, "stdin-tty=%d\n", isatty(0) ? 1 : 0);
            int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
            std::fprintf(out, "ctty=%d\n", tty >= 0 ? 1 : 0);
            if (tty >= 0) close(tty);
            std::fprintf(out, "exitinfo-size=%lld\n",
                         stat("EXITINFO.BBS", &st) == 0 ? static_cast<long long>(st.st_size) : -1LL);
            std::fprintf(out, "fds=%s\n", OpenDescriptors(fileno(out)).c_str());
            std::fclose(out);
        }
    }
    if (getenv("PROBE_LINE_CHANGE") && lineFd >= 0) {
        int flags = fcntl(lineFd, F_GETFL);
        if (flags >= 0) fcntl(lineFd, F_SETFL, flags | O_NONBLOCK);
        struct termios t;
        if (tcgetattr(lineFd, &t) == 0) {
            t.c_lflag |= ICANON | ECHO;
            cfsetspeed(&t, B1200);
            tcsetattr(lineFd, TCSANOW, &t);
        }
    }
    if (const char* ms = getenv("PROBE_SLEEP_MS")) usleep(static_cast<useconds_t>(std::atoi(ms)) * 1000);
    return 0;
}
