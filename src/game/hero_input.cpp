/*
 * Samples the player's bindings into a fresh HeroInput: ActionDown for left, right and down,
 * ActionClick for the rest.
 */
#include "game/hero_input.h"

#include "common/controls.h"

HeroInput ReadHeroInput() {
    HeroInput input;
    input.left = ActionDown(Action::Left);
    input.right = ActionDown(Action::Right);
    input.down = ActionDown(Action::CutJump);
    input.jump = ActionClick(Action::Jump);
    input.cord = ActionClick(Action::Cord);
    input.missile = ActionClick(Action::Missile);
    return input;
}
