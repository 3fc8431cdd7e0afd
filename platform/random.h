// The run-time library's random numbers: a uniform generator seeded from the
// clock at the points where the door asks for a new seed (the wall's colours
// and places, the sysop's line noise).
#pragma once

#include <cstdint>

void Randomize();                  // seeds from the clock
uint32_t RandomBelow(uint32_t n);  // 0 to n - 1
