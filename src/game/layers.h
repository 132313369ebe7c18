// The game's fixed step sizes and the drawing layers of its pictures
// (a higher layer draws on top).
#pragma once

// Countdowns (sequence timers, particle lives, the strong cord) fall by this
// much a step; the level clock by its own, slightly longer step.
constexpr double kCountdownStep = 0.013;
constexpr double kClockStep = 0.01333;

namespace layer {
constexpr int Background = 10;
constexpr int Grave = 12;
constexpr int Platform = 15;
constexpr int Objects = 16;  // bonuses, enemies, the heads-up display
constexpr int Hero = 17;     // the hero, his cord and missiles
constexpr int GameOver = 18;
constexpr int Dimmer = 19;
}  // namespace layer
