#include "game/hero_input.h"

#include "engine/keys.h"
#include "impact/impact.h"

HeroInput ReadHeroInput() {
    HeroInput input;
    input.left = iKeyDown(keys::Left) != 0;
    input.right = iKeyDown(keys::Right) != 0;
    input.down = iKeyDown(keys::Down) != 0;
    input.jump = iKeyClick(keys::Up) != 0;
    input.cord = iKeyClick(keys::LeftCtrl) != 0 || iKeyClick(keys::RightCtrl) != 0;
    input.missile = iKeyClick(keys::Space) != 0;
    return input;
}
