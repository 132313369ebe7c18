// Placeholder until the missiles land.
#include "game/hero_missile.h"

void THeroMissile::Init() {}
void THeroMissile::Restore() {}
void THeroMissile::Update() {}
void THeroMissile::Launch(std::uint8_t, double, double) {}
