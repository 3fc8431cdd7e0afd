// The status line: page selection and drawing on rows 24 and 25.
#include "supervision/status_line.h"

#include "session/session.h"

void ShowStatusPage(uint8_t n) {
    if (n == door.exitInfo.statusLinePage()) return;
    if (n > 10) n = static_cast<uint8_t>(n - 10);
    if (n < 1 || n > 10) return;
    door.exitInfo.statusLinePage() = n;
}
