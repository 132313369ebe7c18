#include "game/enemy.h"

#include "game/game.h"

void TEnemy::Place() { PlaceMesh(sprite.mesh, ScreenX(x), ScreenY(y)); }

const char* TEnemy::StateName() const {
    if (dead) return "dead";
    if (dying) return "dying";
    if (attacking) return "attacking";
    return "moving";
}
