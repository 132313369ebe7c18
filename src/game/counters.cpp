// The game's counters live masked in memory, so a memory scanner finds no
// plain score, lives or ammunition. This is the only place that masks.
#include <cstdint>
#include <limits>

#include "game/game.h"

namespace {
constexpr std::uint32_t kCounterMask = 0x5A3C96E1u;

std::int32_t Masked(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) ^ kCounterMask);
}
}  // namespace

std::int32_t TGame::GetScore() const { return Masked(score); }
std::int32_t TGame::GetLevel() const { return Masked(level); }
std::int32_t TGame::GetLives() const { return Masked(lives); }
std::int32_t TGame::GetHealth() const { return Masked(health); }
std::int32_t TGame::GetAmmo() const { return Masked(ammo); }

void TGame::SetScore(std::int32_t value) {
    if (value < 0) return;
    score = Masked(value);
}
void TGame::SetLevel(std::int32_t value) { level = Masked(value); }
void TGame::SetLives(std::int32_t value) { lives = Masked(value); }
void TGame::SetHealth(std::int32_t value) { health = Masked(value); }
void TGame::SetAmmo(std::int32_t value) { ammo = Masked(value); }

void TGame::AddScore(std::int32_t points) {
    const std::int64_t sum = static_cast<std::int64_t>(GetScore()) + points;
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    SetScore(static_cast<std::int32_t>(sum > kMost ? kMost : sum));
}
