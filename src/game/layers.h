// The drawing layers of the game's pictures (a higher layer draws on top).
#pragma once

namespace layer {
constexpr int Background = 10;
constexpr int Grave = 12;
constexpr int Platform = 15;
constexpr int Objects = 16;  // bonuses, enemies, the heads-up display
constexpr int Hero = 17;     // the hero, his cord and missiles
constexpr int GameOver = 18;
constexpr int Dimmer = 19;
}  // namespace layer
