// Placeholder until the hero's movement lands.
#include "game/hero.h"

void THero::Update() {}
void THero::Walk(std::uint8_t) {}
void THero::EnterAir(std::uint8_t) {}
void THero::StopWalking() {}
bool THero::BlockedAt(double, double) const { return false; }
void THero::ScrollWorld() {}
void THero::WalkingStep() {}
void THero::RisingStep() {}
void THero::FallingStep() {}
void THero::StepRight() {}
void THero::StepLeft() {}
void THero::Steps(bool) {}
void THero::Land() {}
