// Placeholder until the platforms land.
#include "game/level_platform.h"

void TPlatform::Init(std::uint8_t k) { kind = k; }
void TPlatform::Place() {}
void TPlatform::Restore() {}
void TPlatform::Release() { sprite.Release(); }
