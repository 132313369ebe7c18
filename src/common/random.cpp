#include "common/random.h"

#include "platform/platform.h"

namespace {
std::uint32_t state = 1;
}

void SeedRandom(std::uint32_t seed) { state = seed; }

std::uint32_t RandomState() { return state; }

void SeedRandomFromClock() {
    const auto counter = static_cast<std::uint64_t>(plat::PerformanceCounter());
    SeedRandom(static_cast<std::uint32_t>(counter ^ (counter >> 32)) ^ plat::TickCount());
}

int Random(int n) {
    if (n <= 0) return 0;
    // A 32-bit linear congruential step; the high bits scale to 0..n-1
    // without the bias of a modulo.
    state = state * 134775813u + 1u;
    return static_cast<int>((static_cast<std::uint64_t>(state) * static_cast<std::uint32_t>(n)) >> 32);
}
