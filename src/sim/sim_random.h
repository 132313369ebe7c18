// A game's random numbers: a 32-bit linear congruential generator, its state
// part of the game, so two games never share a sequence.
#pragma once

#include <cstdint>

struct SimRandom {
    std::uint32_t state = 1;

    // A uniform integer from 0 to n - 1; 0 when n <= 0. The high bits scale
    // to 0..n-1 without the bias of a modulo.
    int Next(int n) {
        if (n <= 0) return 0;
        state = state * 134775813u + 1u;
        return static_cast<int>((static_cast<std::uint64_t>(state) * static_cast<std::uint32_t>(n)) >> 32);
    }
};
