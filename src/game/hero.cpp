// Placeholder until the hero lands.
#include "game/hero.h"

void ReplacePicture(EngineHandle mesh, EngineHandle shown, EngineHandle next) {
    iMeshTextureSwap(mesh, shown);
    iMeshTextureSwap(mesh, next);
}

void THero::Init() {}
void THero::Restore() {}
void THero::Reset() {}
void THero::Place() {}
void THero::SetStandSize() {}
void THero::SetAttackSize() {}
void THero::SetAirSize() {}
void THero::SetHurtSize() {}
void THero::SetDyingSize() {}
EngineHandle THero::CurrentPicture() const { return 0; }
const char* THero::StateName() const { return "standing"; }
