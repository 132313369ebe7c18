// The heads-up display drawn every frame of a running game: score and
// ammunition digits, the lives picture and the level clock.
#pragma once

#include <string>

void DrawHud();

// "MM:SS" of trunc(clock) + 1 seconds.
std::string ClockText(double clock);
