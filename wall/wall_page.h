// The wall as a web page, for a board's web server to serve as it stands:
// the screen the ANSI export draws on a PC, cell for cell (the CP437 glyphs
// as Unicode, the PC's 16 colours), in one self-contained HTML page with its
// style inside, no script and nothing fetched from elsewhere.
#pragma once

#include <string>

#include "text/counted_string.h"

// The page showing what `ansi` draws on a cleared 80 x 25 PC screen; `name`
// (the board's name) is its title. Every character of either reaches the
// page as text, never as markup.
std::string WallPage(const std::string& ansi, const Str& name);
