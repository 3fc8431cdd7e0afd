// The run-time library's random numbers: a uniform generator seeded from the
// clock at the points where the door asks for a new seed (the wall's colours
// and places, the sysop's line noise).
#pragma once

#include <cstdint>

// Seeds the generator from the clock (microseconds, so that a pause of a few
// tens of milliseconds gives a new seed).
void Randomize();
// A uniform integer 0 to n - 1; 0 for n = 0.
uint32_t RandomBelow(uint32_t n);
