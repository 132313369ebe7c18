// The world scroll: once the hero has reached the middle of the screen, a
// step right moves the level one step left past him instead.
#include "game/game.h"
#include "game/particle_pool.h"

void TGame::ScrollWorld() {
    ++hero.scrollSteps;
    const double scale = MovementScale();

    const float d = static_cast<float>(-0.8 * scale);
    for (int n = 1; n <= 4; ++n) {
        const EngineHandle mesh = backgrounds[n].mesh;
        PlaceMesh(mesh, MeshCentreX(mesh) + d, MeshCentreY(mesh));
    }
    // Four panels 797 apart make an endless band: one far enough off to the
    // left joins on behind the one before it.
    for (int n = 1; n <= 4; ++n) {
        const EngineHandle mesh = backgrounds[n].mesh;
        if (MeshCentreX(mesh) < -800) {
            const EngineHandle previous = backgrounds[n == 1 ? 4 : n - 1].mesh;
            PlaceMesh(mesh, MeshCentreX(previous) + 797, MeshCentreY(previous));
        }
    }
    for (int n = 1; n <= 4; ++n) backgroundCentreX[n] = MeshCentreX(backgrounds[n].mesh);

    const double o = -0.05 * scale;
    auto shiftAll = [o](auto& objects) {
        for (auto& object : objects) {
            object->x += o;
            object->Place();
        }
    };
    shiftAll(enemies);
    shiftAll(platforms);
    shiftAll(bonuses);
    shiftAll(graves);
    for (int s = 1; s <= THero::kDustPuffs; ++s) hero.dustPuffs[s].x += o;
    for (int s = 1; s <= THero::kCordSparks; ++s) hero.cordSparks[s].x += o;
    ShiftEnemyParticles(o);
}
