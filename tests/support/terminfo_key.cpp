/*
 * Loads a terminal description just long enough to copy one key's string, then makes the previous
 * terminal current again; an unknown terminal or capability gives an empty string.
 */
#include "tests/support/terminfo_key.h"

#include <fcntl.h>
#include <unistd.h>

#include <curses.h>
#include <term.h>

std::string TerminfoKey(const char* term, const char* capability) {
    int err = 0;
    TERMINAL* saved = cur_term;
    int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    std::string key;
    if (setupterm(const_cast<char*>(term), fd, &err) == OK) {
        char* s = tigetstr(const_cast<char*>(capability));
        if (s && s != reinterpret_cast<char*>(-1)) key = s;
        del_curterm(cur_term);
    }
    set_curterm(saved);
    if (fd >= 0) close(fd);
    return key;
}
