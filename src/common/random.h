// The program's one random generator. Seeded from the clock by the loading
// phase; under the headless clock every run draws the same numbers.
#pragma once

#include <cstdint>

void SeedRandom(std::uint32_t seed);
void SeedRandomFromClock();
// A uniform integer from 0 to n - 1; 0 when n <= 0.
int Random(int n);
