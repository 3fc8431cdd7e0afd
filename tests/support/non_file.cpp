/*
 * Makes the terminal and the named pipe that tests put in place of a board file.
 */
#include "tests/support/non_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

const char* NonFileName(NonFile kind) { return kind == NonFile::kTerminal ? "terminal" : "pipe"; }

QuietTerminal::QuietTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave can be opened only after grantpt and unlockpt. Any early return leaves slaveName
    // empty, which PlaceNonFile turns into false.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const char* name = ptsname(master);
    if (!name) return;
    // O_NOCTTY keeps this from becoming the test's controlling terminal.
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) slaveName = name;
}

QuietTerminal::~QuietTerminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
}

bool PlaceNonFile(NonFile kind, const std::string& path, const QuietTerminal& terminal) {
    if (kind == NonFile::kPipe) return mkfifo(path.c_str(), 0644) == 0;
    return !terminal.slaveName.empty() && symlink(terminal.slaveName.c_str(), path.c_str()) == 0;
}
