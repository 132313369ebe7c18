// Placeholder until the weapons land: the hero neither strikes nor is hit.
#include "game/game.h"

void THero::StartCordStrike() {}
void THero::StartThrow() {}
void THero::StartAttack() {}
void THero::AttackStep() {}
void THero::CordHitTest() {}
void THero::TakeHit(std::int32_t) {}
void THero::HurtStep() {}
void THero::LaunchMissile() {}
