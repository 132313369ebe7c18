// The hero's actions of one step (HeroInput, sim/frame_input.h), read once
// from the player's bindings and handed to the rules.
#pragma once

#include "sim/frame_input.h"

// This step's actions through the player's bindings (keys and pad buttons).
HeroInput ReadHeroInput();
