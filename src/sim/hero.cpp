// The hero's starting state, his pictures by state, and the events he sends.
#include "sim/hero.h"

namespace {

namespace pic = sim_picture;
using pic::Of;

// Picture numbers out of range (a state set from outside) show the first.
int Pick(int frame, int last) { return (frame >= 1 && frame <= last) ? frame : 1; }

}  // namespace

void THero::Note(SimEventKind kind, SimTarget target, std::int32_t value) {
    world->Note(SimEvent{kind, target, SoundOp::Play, 0, value, x, y});
}

void THero::SwapBody(int picture) { Note(SimEventKind::Swap, SimTarget::HeroBody, picture); }
void THero::SwapBody(int group, int f, int n) { SwapBody(Of(group, f, n)); }
void THero::SwapCord(int f, int n) { Note(SimEventKind::Swap, SimTarget::HeroCord, Of(pic::Cord, f, n)); }
void THero::Size(HeroSize size) { Note(SimEventKind::Size, SimTarget::HeroBody, size); }

void THero::Sound(SimSound sound, SoundOp op) {
    world->Note(SimEvent{SimEventKind::Sound, SimTarget::HeroBody, op, 0, static_cast<std::int32_t>(sound), x, y});
}

void THero::Init(std::uint32_t now) {
    pose = HeroPose::Standing;
    overlay = HeroOverlay::None;
    missileAttack = cordStrike = false;
    facing = FacingRight;
    animFrame = 1;
    cordFrame = 1;
    jumpCounter = 0;
    scrollSteps = 0;
    supportPlatform = 0;
    lastStepSoundTick = 0;
    lastDustTick = 0;
    for (THeroMissile& m : missiles) m = THeroMissile{};
    x = -10;
    y = -8;
    halfHeight = 1.8;
    halfWidth = 1.6;
    placedX = x;
    placedY = y;
    placedFacing = facing;
    lastAnimTick = now;
}

void THero::Reset() {
    SwapBody(CurrentPicture());
    SwapCord(facing, Pick(cordFrame, 4));
    pose = HeroPose::Standing;
    overlay = HeroOverlay::None;
    facing = FacingRight;
    animFrame = 1;
    cordFrame = 1;
    SwapBody(pic::Stand, 1, 1);
    SwapCord(1, 1);
    Note(SimEventKind::Hide, SimTarget::HeroBody);
    Note(SimEventKind::Hide, SimTarget::HeroCord);
    scrollSteps = 0;
    // Mended on purpose: a new attempt starts on the ground with a fresh
    // jump. A counter left over from a level that ended with him in the air
    // made the next level's first jump a hop of under a unit, too low for
    // any platform, through no fault of the player's.
    jumpCounter = 0;
    x = -10;
    y = -8;
    SetStandSize();
}

void THero::Place() {
    placedX = x;
    placedY = y;
    placedFacing = facing;
}

int THero::CurrentPicture() const {
    const int f = facing == 0 ? 0 : 1;
    if (Hurt()) return Of(pic::Hurt, f, Pick(animFrame, 4));
    if (Attacking()) return Of(pic::Attack, f, Pick(animFrame, 2));
    if (InAir()) return Of(pic::Jump, f, Pick(animFrame, 2));
    if (pose == HeroPose::Walking) return Of(pic::Walk, f, Pick(animFrame, 4));
    return Of(pic::Stand, f, 1);
}

int THero::CordPicture() const { return Of(pic::Cord, facing, Pick(cordFrame, 4)); }

const char* THero::StateName() const {
    if (Hurt()) return world != nullptr && world->GetHealth() <= 0 ? "dying" : "hurt";
    if (Attacking()) return "attacking";
    if (InAir()) return "jumping";
    if (pose == HeroPose::Walking) return "walking";
    return "standing";
}
