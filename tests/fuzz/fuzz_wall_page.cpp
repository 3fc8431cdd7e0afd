// Random bytes as the screen and the title of the wall's web page (a wall
// file can hold any byte, and the ANSI export passes them on): whatever they
// are, the page holds at most the screen's 25 rows and no markup but its own.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/counted_string.h"
#include "wall/wall_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte says how much of the rest is the title.
    size_t titleLength = size > 0 ? data[0] : 0;
    if (size > 0) --size, ++data;
    if (titleLength > size) titleLength = size;
    Str title(std::string_view(reinterpret_cast<const char*>(data), titleLength));
    std::string screen(reinterpret_cast<const char*>(data) + titleLength, size - titleLength);

    std::string page = WallPage(screen, title);
    size_t pre = page.find("<pre>"), end = page.rfind("</pre>");
    if (pre == std::string::npos || end == std::string::npos || end < pre) std::abort();
    if (page.find("<script") != std::string::npos) std::abort();
    int rows = 0;
    for (size_t at = pre + 5; at < end; ++at) {
        if (page[at] == '\n') ++rows;
        if (page[at] == '<' && page.compare(at, 13, "<span class=\"") != 0 && page.compare(at, 7, "</span>") != 0)
            std::abort();
    }
    if (rows < 1 || rows > 25) std::abort();
    // The title is text alone.
    size_t open = page.find("<title>"), close = page.find("</title>");
    if (open == std::string::npos || close == std::string::npos) std::abort();
    for (size_t at = open + 7; at < close; ++at)
        if (page[at] == '<' || page[at] == '>') std::abort();
    return 0;
}
