// The hero's resources: particle groups, sounds, missiles, sprites and the 34
// pictures of data/Hero.dat; his starting state, and the small operations
// that size and place his two sprites.
#include "game/hero.h"

#include <algorithm>

#include "game/game_clock.h"
#include "game/layers.h"
#include "platform/platform.h"

// The shown argument is the picture the mesh carries now, so callers look it up before they change
// facing or the frame number: AttackStep passes attackTex[facing][animFrame] and only then counts
// animFrame up.
void ReplacePicture(EngineHandle mesh, EngineHandle shown, EngineHandle next) {
    iMeshTextureSwap(mesh, shown);
    iMeshTextureSwap(mesh, next);
}

namespace {

constexpr int kHeroTextureBase = 1001000;
constexpr float kCordWidth = 124, kCordHeight = 50;

// Pack entries by facing (0 left, 1 right) and 1-based picture number.
constexpr std::uint16_t kStandEntry[2] = {13, 0};
constexpr std::uint16_t kWalkEntry[2][5] = {{0, 14, 15, 16, 17}, {0, 1, 2, 3, 4}};
constexpr std::uint16_t kAttackEntry[2][3] = {{0, 18, 19}, {0, 5, 6}};
constexpr std::uint16_t kJumpEntry[2][3] = {{0, 20, 21}, {0, 7, 8}};
constexpr std::uint16_t kHurtEntry[2][5] = {{0, 22, 23, 24, 25}, {0, 9, 10, 11, 12}};
// Normal cord 1..2, then the strong cord 3..4, which comes later in the pack.
constexpr std::uint16_t kCordEntry[2][5] = {{0, 29, 30, 34, 35}, {0, 26, 27, 32, 33}};

// The texture id is the base plus the pack entry, so entry 13 gets 1001013. THeroMissile loads
// entries 28 and 31 itself under ids of the same pattern, 1001028 and 1001031, which is why the
// cord table skips those two.
EngineHandle LoadHeroPicture(std::uint16_t entry) {
    return LoadPackTexture("data\\Hero.dat", entry, kHeroTextureBase + entry);
}

Color4 Grey(float level) { return Color4{level, level, level, 1}; }

ParticleLook TrailLook() {
    ParticleLook look;
    look.count = 100;
    look.renderMode = 1;
    look.gravity = Vec3{0, 3, 8};
    look.airResistance = -10;
    look.startColour = Color4{1, 0.5f, 0, 1};
    look.endColour = Color4{1, 0, 0, 1};
    look.lifeTime = 0.5f;
    look.directionFrom = Vec3{0, 0, 0};
    look.directionTo = Vec3{0, 0, 0};
    look.scaleFrom = Vec2{1, 2};
    look.scaleTo = Vec2{1.5f, 3};
    look.renderModeAfterEmitter = true;
    return look;
}

ParticleLook UpwardsLook() {
    ParticleLook look;
    look.count = 50;
    look.renderMode = 0;
    look.directionFrom = Vec3{-0.1f, 1, 0};
    look.directionTo = Vec3{0.1f, 1, 0};
    return look;
}

ParticleLook PuffLook() {
    ParticleLook look = UpwardsLook();
    look.airResistance = -10;
    look.lifeTime = 0.5f;
    look.scaleFrom = look.scaleTo = Vec2{1, 1.5f};
    return look;
}

// Dust made again after a re-open is finer and lingers longer than the
// first; both looks are the game's own.
ParticleLook DustLook(bool restored) {
    ParticleLook look = UpwardsLook();
    look.startColour = look.endColour = Grey(78 / 255.0f);
    if (restored) {
        look.airResistance = -10;
        // Holds until a slot is reused: WalkingStep sets 0.3 on each slot it fills, and losing a
        // platform's support sets 0.1 on puffs above the ground line.
        look.lifeTime = 0.5f;
        look.scaleFrom = look.scaleTo = Vec2{0.1f, 0.1f};
    } else {
        look.airResistance = 10;
        look.lifeTime = 0.3f;
        look.scaleFrom = look.scaleTo = Vec2{0.2f, 0.1f};
    }
    return look;
}

ParticleLook SparkLook() {
    ParticleLook look = UpwardsLook();
    look.airResistance = -10;
    look.startColour = Color4{1, 1, 0, 1};
    look.endColour = Color4{1, 0, 0, 1};
    look.lifeTime = 0.5f;
    look.scaleFrom = look.scaleTo = Vec2{0.2f, 0.2f};
    return look;
}

// Picture numbers out of range (a state set from outside) show the first.
int Pick(int frame, int last) { return (frame >= 1 && frame <= last) ? frame : 1; }

// Init and Restore share everything up to the pictures; only the dust look
// and whether missiles are made or re-made differ.
void CreateResources(THero& h, bool restored) {
    ParticleSlot group;
    const ParticleLook trail = TrailLook();
    h.trailGravity = trail.gravity;
    CreateParticleSlot(group, trail);
    h.trailSystem = group.system;
    h.trailEmitter = group.emitter;
    const ParticleLook puff = PuffLook();
    h.trailGravity = puff.gravity;
    CreateParticleSlot(group, puff);
    h.puffSystem = group.system;
    h.puffEmitter = group.emitter;

    const ParticleLook dust = DustLook(restored);
    // Slot 0 gets no particle system, so searches start at &dustPuffs[1], and FallingStep reads
    // the slot number straight from the distance to &dustPuffs[0].
    for (int s = 1; s <= THero::kDustPuffs; ++s) CreateParticleSlot(h.dustPuffs[s], dust);
    const ParticleLook spark = SparkLook();
    for (int s = 1; s <= THero::kCordSparks; ++s) CreateParticleSlot(h.cordSparks[s], spark);
    // RisingStep writes only x and y of this vector, so the z it sends to the trail keeps the zero
    // set here.
    h.trailGravity = Vec3{0, 0, 0};

    for (int s = 1; s <= THero::kMissiles; ++s) {
        // Restore keeps position, age and idle, so a missile in flight flies on after a re-open;
        // Init would put it back to idle.
        if (restored) {
            h.missiles[s].Restore();
        } else {
            h.missiles[s].Init();
        }
    }

    h.stepSound = iSoundCreate("sound/step.wav", 0);
    h.jumpSound = iSoundCreate("sound/hero_jump.wav", 0);
    h.damageSound = iSoundCreate("sound/damage.wav", 0);
    h.dieSound = iSoundCreate("sound/hero_die.wav", 0);
    h.throwSound = iSoundCreate("sound/kol.wav", 0);
    h.cordSound = iSoundCreate("sound/cord.wav", 0);

    h.bodySprite.CreateEmpty(layer::Hero);
    h.cordSprite.CreateEmpty(layer::Hero);

    for (int f = 0; f <= 1; ++f) h.standTex[f] = LoadHeroPicture(kStandEntry[f]);
    for (int f = 0; f <= 1; ++f)
        for (int n = 1; n <= 4; ++n) h.walkTex[f][n] = LoadHeroPicture(kWalkEntry[f][n]);
    for (int f = 0; f <= 1; ++f)
        for (int n = 1; n <= 2; ++n) h.attackTex[f][n] = LoadHeroPicture(kAttackEntry[f][n]);
    for (int f = 0; f <= 1; ++f)
        for (int n = 1; n <= 2; ++n) h.jumpTex[f][n] = LoadHeroPicture(kJumpEntry[f][n]);
    for (int f = 0; f <= 1; ++f)
        for (int n = 1; n <= 4; ++n) h.hurtTex[f][n] = LoadHeroPicture(kHurtEntry[f][n]);
    for (int f = 0; f <= 1; ++f)
        for (int n = 1; n <= 2; ++n) h.cordTex[f][n] = LoadHeroPicture(kCordEntry[f][n]);
    h.cordTex[1][3] = LoadHeroPicture(kCordEntry[1][3]);
    h.cordTex[1][4] = LoadHeroPicture(kCordEntry[1][4]);
    h.cordTex[0][3] = LoadHeroPicture(kCordEntry[0][3]);
    h.cordTex[0][4] = LoadHeroPicture(kCordEntry[0][4]);
}

}  // namespace

void THero::Init() {
    CreateResources(*this, false);

    pose = HeroPose::Standing;
    overlay = HeroOverlay::None;
    missileAttack = cordStrike = false;
    facing = FacingRight;
    animFrame = 1;
    cordFrame = 1;
    jumpCounter = 0;
    scrollSteps = 0;
    supportPlatform = 0;
    // WalkingStep plays a step once more than 150 ms have passed since this tick, so with 0 here
    // the first walk normally sounds at once.
    lastStepSoundTick = 0;
    lastDustTick = 0;

    // A single swap, not a ReplacePicture pair: the new mesh carries no picture to take off.
    iMeshTextureSwap(bodySprite.mesh, standTex[1]);
    SetStandSize();
    iMeshTextureSwap(cordSprite.mesh, cordTex[1][1]);
    ScaleMesh(cordSprite.mesh, kCordWidth, kCordHeight);

    x = -10;
    // With halfHeight 1.8 his box reaches down to -9.8. Update looks for a platform under him only
    // when y is above -7.5, so at -8 he stands without one.
    y = -8;
    halfHeight = 1.8;
    halfWidth = 1.6;
    Place();
    lastAnimTick = GameTicks();
}

void THero::Restore() {
    // Position, pose, overlay and frame numbers come through unchanged, and the swaps below choose
    // their pictures from them.
    CreateResources(*this, true);
    // The pose survives; the sprite takes the standing size whatever it is.
    iMeshTextureSwap(bodySprite.mesh, CurrentPicture());
    SetStandSize();
    iMeshTextureSwap(cordSprite.mesh, cordTex[facing][Pick(cordFrame, 4)]);
    ScaleMesh(cordSprite.mesh, kCordWidth, kCordHeight);
    Place();
}

void THero::Reset() {
    // Has to come before the state is cleared: CurrentPicture reads overlay, pose, facing and
    // animFrame to find the picture being shown. During a strike to the left at frame 2 that is
    // attackTex[0][2], which the later swap replaces with standTex[1].
    iMeshTextureSwap(bodySprite.mesh, CurrentPicture());
    iMeshTextureSwap(cordSprite.mesh, cordTex[facing][Pick(cordFrame, 4)]);
    pose = HeroPose::Standing;
    overlay = HeroOverlay::None;
    facing = FacingRight;
    animFrame = 1;
    cordFrame = 1;
    iMeshTextureSwap(bodySprite.mesh, standTex[1]);
    iMeshTextureSwap(cordSprite.mesh, cordTex[1][1]);
    bodySprite.Hide();
    cordSprite.Hide();
    scrollSteps = 0;
    // A new attempt starts on the ground with a fresh jump: a counter left
    // over from a death in the air would make the first jump stall or
    // fall short.
    jumpCounter = 0;
    // No Place follows; the meshes move when the next Update opens with one.
    x = -10;
    y = -8;
    SetStandSize();
}

void THero::Place() {
    const float sx = WorldToScreenX(x);
    const float sy = WorldToScreenY(y);
    PlaceMesh(bodySprite.mesh, sx, sy);
    // The cord sits 120 to the side he faces, so after a turn it changes sides only at the next
    // Place.
    PlaceMesh(cordSprite.mesh, facing == 0 ? sx - 120 : sx + 120, sy - 10);
}

// These set only the drawn size; halfWidth and halfHeight, from which Box is built, are left
// alone.
void THero::SetStandSize() { ScaleMesh(bodySprite.mesh, 97, 123); }
void THero::SetAttackSize() { ScaleMesh(bodySprite.mesh, 135, 114); }
void THero::SetAirSize() { ScaleMesh(bodySprite.mesh, 110, 108); }
void THero::SetHurtSize() { ScaleMesh(bodySprite.mesh, 104, 116); }
void THero::SetDyingSize() { ScaleMesh(bodySprite.mesh, 144, 118); }

// Overlay outranks pose, so a strike in mid-jump gives an attack picture. One animFrame serves all
// the tables, hence a Pick with each table's own last number: a frame of 4 left from walking would
// give jump picture 1 rather than read past the row.
EngineHandle THero::CurrentPicture() const {
    const int f = facing == 0 ? 0 : 1;
    if (Hurt()) return hurtTex[f][Pick(animFrame, 4)];
    if (Attacking()) return attackTex[f][Pick(animFrame, 2)];
    if (InAir()) return jumpTex[f][Pick(animFrame, 2)];
    if (pose == HeroPose::Walking) return walkTex[f][Pick(animFrame, 4)];
    return standTex[f];
}

const char* THero::StateName() const {
    // TakeHit sets health to 0 while the hurt overlay is on, so the last blow reads as dying at
    // once. With no world set the answer is hurt.
    if (Hurt()) return world != nullptr && world->GetHealth() <= 0 ? "dying" : "hurt";
    if (Attacking()) return "attacking";
    if (InAir()) return "jumping";
    if (pose == HeroPose::Walking) return "walking";
    return "standing";
}
