// What a terminal sends for a key, from its own terminfo description, so
// that tests type a sysop's keys as that terminal would.
#pragma once

#include <string>

// The sequence of `capability` ("kcuu1", "kf1", ...) for terminal type
// `term`; empty when the description has none.
std::string TerminfoKey(const char* term, const char* capability);
