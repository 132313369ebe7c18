// The program's one random generator. Seeded from the clock by the loading
// phase; under the headless clock every run draws the same numbers.
#pragma once

#include <cstdint>

void SeedRandom(std::uint32_t seed);
void SeedRandomFromClock();
// A uniform integer from 0 to n - 1; 0 when n <= 0.
int Random(int n);
// The generator's state: a game seeds with it, so the sequence a game draws
// goes on as it would have, and the seed is known to its replay.
std::uint32_t RandomState();
