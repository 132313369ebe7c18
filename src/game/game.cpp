/*
 * Turns the state and queued events of the simulation into sprites, textures, particles, sounds
 * and printed text. Apply takes the event queue, hands the events one by one to Play, and then
 * PlaceAll moves the meshes to where the simulation says things stand. The view's lists of
 * platforms, graves, bonuses and enemies run parallel to the simulation's, so an index in an event
 * or a loop means the same thing on both sides. SetUp has to finish before a level is shown,
 * because enemy pictures are made from frames it reads at its end. After the engine is re-opened,
 * RestoreAfterRestart rebuilds the engine objects from the untouched simulation state.
 */
#include "game/game.h"

#include <algorithm>
#include <cmath>

#include "common/frame_clock.h"
#include "common/loading_bar.h"
#include "common/music.h"
#include "common/sound_effects.h"
#include "common/switches.h"
#include "engine/texture_pack.h"
#include "game/host.h"
#include "game/layers.h"
#include "game/looks.h"
#include "platform/platform.h"

GameSim game;
TGameView gameView;
// Kept outside the view and made by CreateGameOverPicture. RestoreAfterRestart just shows it, so
// it has to be created again before that call.
TMeshSprite gameOverPicture;

namespace pic = sim_picture;

namespace {

// ---- Particles --------------------------------------------------------------

// How a slot's particles look and move, in the order the engine is told.
struct ParticleLook {
    // The defaults are a usable white look, so the look functions below mostly set what differs.
    // The location is a starting spot: a pool slot is moved by AimAt before it emits, and the
    // trail by its own event.
    int count = 50;
    int renderMode = 0;
    Vec3 gravity{0, 0, 0};
    float airResistance = 0;
    Color4 startColour{1, 1, 1, 1};
    Color4 endColour{1, 1, 1, 1};
    float lifeTime = 0.5f;
    Vec3 location{0, -3, 0};
    Vec3 directionFrom{0, 0, 0};
    Vec3 directionTo{0, 0, 0};
    float speedFrom = 1, speedTo = 1;
    Vec2 scaleFrom{1, 1};
    Vec2 scaleTo{1, 1};
    bool renderModeAfterEmitter = false;  // the trail sets its mode a second time
};

// The system and emitter from data/particle_clot.dds, the system shown.
ParticleHandles CreateParticles(const ParticleLook& look) {
    // The system has to exist before its emitter, which is created from the system's handle. The
    // two handles stay together in the slot because later events need both: emission and aiming go
    // to the emitter, life time and gravity to the system.
    ParticleHandles slot;
    slot.system = iParticleCreate("data\\particle_clot.dds", look.count);
    iParticleRenderModeSet(slot.system, look.renderMode);
    iParticleGravitySet(slot.system, &look.gravity);
    iParticleAirResistanceSet(slot.system, look.airResistance);
    iParticleColorSet(slot.system, &look.startColour, &look.endColour);
    iParticleLifeTimeSet(slot.system, look.lifeTime);
    slot.emitter = iParticleEmitterCreate(slot.system);
    iParticleEmitterLocationSet(slot.emitter, &look.location);
    iParticleEmitterDirectionSet(slot.emitter, &look.directionFrom, &look.directionTo);
    iParticleEmitterSpeedSet(slot.emitter, look.speedFrom, look.speedTo);
    iParticleEmitterScaleSet(slot.emitter, &look.scaleFrom, &look.scaleTo);
    if (look.renderModeAfterEmitter) iParticleRenderModeSet(slot.system, look.renderMode);
    iParticleShow(slot.system);
    return slot;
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
    look.scaleFrom = Vec2{1, 2};
    look.scaleTo = Vec2{1.5f, 3};
    look.renderModeAfterEmitter = true;
    return look;
}

// Shared base of the puff, dust and spark looks. The two directions lean 0.1 to either side of
// straight up, which is a little under 6 degrees each way.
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
    // 78 / 255 is about 0.31 for red, green and blue alike, a dark grey that stays the same from a
    // particle's start to its end.
    look.startColour = look.endColour = Grey(78 / 255.0f);
    if (restored) {
        look.airResistance = -10;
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

// Start and end take the same colour and scale, so a particle keeps its look for the tenth of a
// second it lives. The zombies' and witches' slots differ just in the two arguments.
ParticleLook EnemyLook(Color4 colour, Vec2 scale) {
    ParticleLook look;
    look.count = 50;
    look.renderMode = 0;
    look.airResistance = 10;
    look.startColour = colour;
    look.endColour = colour;
    look.lifeTime = 0.1f;
    look.location = Vec3{0, -3, 0};
    look.directionFrom = Vec3{-0.1f, 1, 0};
    look.directionTo = Vec3{0.1f, 1, 0};
    look.scaleFrom = scale;
    look.scaleTo = scale;
    return look;
}

// The emitter to the slot's position: engine location (3x, 3y, 0.5).
void AimAt(const ParticleHandles& slot, double x, double y) {
    // World (2, -1) becomes engine location (6, -3, 0.5). The hero's trail uses another factor,
    // 5.5 / 16, and so does not go through here.
    const Vec3 location{static_cast<float>(3 * x), static_cast<float>(3 * y), 0.5f};
    iParticleEmitterLocationSet(slot.emitter, &location);
}

// ---- The hero's pictures ----------------------------------------------------

EngineHandle LoadHeroPicture(std::uint16_t entry) {
    // The entry number is added to the base, so different entries get different texture
    // identifiers and the same entry gets the same one again after a re-open.
    return LoadPackTexture("data\\Hero.dat", entry, kHeroTextureBase + entry);
}

// A frame outside 1 to last falls back to 1: with last 4, frame 3 stays 3, while 0 and 5 both give
// 1.
int Pick(int frame, int last) { return (frame >= 1 && frame <= last) ? frame : 1; }

// Looks up a picture by facing and number and gives 0 instead of reading outside the table. N
// counts the unused slot 0, so a table for four pictures has N = 5 and accepts n up to 4.
template <int N>
EngineHandle At(const EngineHandle (&table)[2][N], int facing, int n) {
    return (facing == 0 || facing == 1) && n >= 0 && n < N ? table[facing][n] : 0;
}

// ---- Enemies' pictures and sounds -------------------------------------------

// Every kind's pack entries, read once by the set-up.
PackEntryData enemyFrames[3][20];

// The numeric value of the kind is the row in kEnemyLooks, and also in enemyFrames, which SetUp
// fills row by row from kEnemyLooks. Reordering the enum or the table alone would give enemies
// another kind's pictures.
const EnemyLookData& LookOf(const TEnemy& enemy) { return kEnemyLooks[static_cast<int>(enemy.Kind())]; }

void SizeEnemy(const EnemyView& view, const TEnemy& enemy, int size) {
    // The size number comes straight from an event, so it is clamped to the three rows a kind has:
    // -1 is taken as 0 and 7 as 2.
    const PictureSize& s = LookOf(enemy).sizes[std::clamp(size, 0, 2)];
    ScaleMesh(view.sprite.mesh, s.width, s.height);
}

void PlaceEnemy(const EnemyView& view, const TEnemy& enemy) {
    PlaceMesh(view.sprite.mesh, WorldToScreenX(enemy.x), WorldToScreenY(enemy.y));
}

// The sprite, pictures and sounds of an enemy, in the order they are made.
void CreateEnemyResources(EnemyView& view, const TEnemy& enemy) {
    // The running entry number selects both the frame in memory and the texture identifier, so the
    // making order must match the order in the pack. For a kind with 4 move, 2 attack and 3 death
    // pictures, facing 0 takes entries 0 to 8 and facing 1 starts its move pictures at entry 9.
    // SetUp must have read enemyFrames before this runs.
    const EnemyLookData& look = LookOf(enemy);
    const EnemyKindData& d = enemy.Data();
    view.sprite.CreateEmpty(layer::Objects);
    const PackEntryData* frames = enemyFrames[static_cast<int>(enemy.Kind())];
    int entry = 0;
    // Captures entry by reference, so one call carries on where the last stopped. Slots are filled
    // from 1, leaving [0] at its initial value, and count may not exceed kMaxPictures or the write
    // would run past the table.
    auto make = [&](EngineHandle (&table)[TEnemy::kMaxPictures + 1], int count) {
        for (int n = 1; n <= count; ++n, ++entry)
            table[n] = iTextureCreateFromMemory(frames[entry].data.get(), frames[entry].size,
                                                look.textureIdBase + entry);
    };
    for (int f = 0; f < 2; ++f) {
        make(view.moveTex[f], d.movePictures);
        make(view.attackTex[f], d.attackPictures);
        make(view.deathTex[f], d.deathPictures);
    }
    SizeEnemy(view, enemy, EnemyMoveSize);
}

void CreateEnemySounds(EnemyView& view, const TEnemy& enemy) {
    view.stepSound = iSoundCreate("sound/monster_step.wav", 0);
    view.stakeHitSound = iSoundCreate("sound/kol_hit.wav", 0);
    view.attackSound = iSoundCreate(LookOf(enemy).attackSound, 0);
    view.deathSound = iSoundCreate(LookOf(enemy).deathSound, 0);
}

// Goes through all picture slots rather than the kind's own counts, so it needs no enemy to
// consult. Slots the kind did not fill hold 0 and are skipped, and the handles are zeroed so that
// a texture cannot be destroyed twice.
void ReleaseEnemy(EnemyView& view) {
    view.sprite.Release();
    for (int f = 0; f < 2; ++f)
        for (int n = 1; n <= TEnemy::kMaxPictures; ++n)
            for (EngineHandle* t : {&view.moveTex[f][n], &view.attackTex[f][n], &view.deathTex[f][n]}) {
                if (*t) iTextureDestroy(*t);
                *t = 0;
            }
    for (EngineHandle* s : {&view.stepSound, &view.stakeHitSound, &view.attackSound, &view.deathSound}) {
        iSoundDestroy(*s);
        *s = 0;
    }
}

void ShowSkeletonAlpha(EnemyView& view, const TEnemy& enemy) {
    // The cast below is valid just for skeletons, so this test has to come first. Enemies of other
    // kinds keep the alpha they have.
    if (enemy.Kind() != EnemyKind::Skeleton) return;
    const auto& skeleton = static_cast<const TSkelet&>(enemy);
    // riseCounter serves as a percentage: 0 is invisible, 40 gives an alpha of 0.4 and 100 is
    // fully opaque.
    view.sprite.SetAlpha(skeleton.riseCounter / 100.0f);
}

// ---- Platforms, graves, bonuses ---------------------------------------------

EngineHandle platformTextures[3] = {};

EngineHandle graveTextures[3] = {};

EngineHandle bonusTextures[kBonusKinds] = {};

// Kind 2 is itself and any other value counts as 1, so a lookup cannot leave the tables. Index 0
// is not produced, which is why LoadPictures fills the platform and grave textures from 1.
int KindIndex(std::uint8_t kind) { return kind == 2 ? 2 : 1; }

// Gives a sized and textured sprite but neither places nor shows it; the callers do both. The
// shared textures must have been loaded by LoadPictures first.
TMeshSprite MakePlatformSprite(const TPlatform& p) {
    const PlatformLook& look = kPlatformLooks[KindIndex(p.kind)];
    TMeshSprite sprite;
    sprite.CreateEmpty(layer::Platform);
    ScaleMesh(sprite.mesh, look.width, look.height);
    iMeshTextureSet(sprite.mesh, platformTextures[KindIndex(p.kind)]);
    return sprite;
}

void PlacePlatform(const TMeshSprite& sprite, const TPlatform& p) {
    // The offset is added after the conversion to screen coordinates, so it is in pixels and not
    // in world units.
    PlaceMesh(sprite.mesh, WorldToScreenX(p.x), WorldToScreenY(p.y) + kPlatformLooks[KindIndex(p.kind)].hangPixels);
}

TMeshSprite MakeGraveSprite(const TGrave& g) {
    const GraveLook& look = kGraveLooks[KindIndex(g.kind)];
    TMeshSprite sprite;
    sprite.CreateEmpty(layer::Grave);
    iMeshTextureSet(sprite.mesh, graveTextures[KindIndex(g.kind)]);
    ScaleMesh(sprite.mesh, look.width, look.height);
    return sprite;
}

void PlaceAt(const TMeshSprite& sprite, double x, double y) {
    PlaceMesh(sprite.mesh, WorldToScreenX(x), WorldToScreenY(y));
}

// The picture comes from the table shared by all bonuses of the kind, but the sound is made for
// this one view, and ReleaseLevel destroys it along with the view.
BonusView MakeBonusView(const TBonus& b) {
    const BonusLook& look = kBonusLooks[static_cast<int>(b.kind)];
    BonusView view;
    view.sprite.CreateEmpty(layer::Objects);
    ScaleMesh(view.sprite.mesh, look.width, look.height);
    iMeshTextureSet(view.sprite.mesh, bonusTextures[static_cast<int>(b.kind)]);
    view.sound = iSoundCreate(look.sound, 0);
    return view;
}

void LoadBonusPictures() {
    for (int k = 0; k < kBonusKinds; ++k)
        bonusTextures[k] = LoadPackTexture("data\\Bonuses.dat", kBonusLooks[k].entry, kBonusLooks[k].textureId);
}

// A sound of the level, heard from where its source stands on screen.
void PlayOp(EngineHandle sound, SoundOp op, double worldX) {
    switch (op) {
        case SoundOp::Play: PlayEffectAt(sound, worldX); break;
        case SoundOp::Restart: RestartEffectAt(sound, worldX); break;
        case SoundOp::Stop: iSoundStop(sound, 0); break;
    }
}

// Slots count from 1, as in the simulation. Both facings' pictures are loaded whatever way the
// missile flies, because a later Swap event picks between them; a facing other than 1 shows
// picture 0.
void MissileRestore(HeroView& view, const THeroMissile& m, int slot) {
    TMeshSprite& sprite = view.missileSprites[slot];
    sprite.CreateEmpty(layer::Hero);
    ScaleMesh(sprite.mesh, kMissileSize.width, kMissileSize.height);
    view.missileTex[slot][0] = LoadHeroPicture(kMissileEntry[0]);
    view.missileTex[slot][1] = LoadHeroPicture(kMissileEntry[1]);
    iMeshTextureSwap(sprite.mesh, view.missileTex[slot][m.facing == 1 ? 1 : 0]);
    // A missile in flight goes on being seen where it is.
    if (!m.idle) {
        PlaceMesh(sprite.mesh, WorldToScreenX(m.x), WorldToScreenY(m.y));
        sprite.Show();
    }
}

void PlaceHero(const HeroView& view, const THero& hero) {
    // The body and the cord are placed from the same placed position, so they cannot drift apart.
    // With the hero at screen (400, 300), the cord's centre is at (280, 290) for facing 0 and at
    // (520, 290) otherwise.
    const float sx = WorldToScreenX(hero.placedX);
    const float sy = WorldToScreenY(hero.placedY);
    PlaceMesh(view.bodySprite.mesh, sx, sy);
    PlaceMesh(view.cordSprite.mesh, hero.placedFacing == 0 ? sx - 120 : sx + 120, sy - 10);
}

}  // namespace

EngineHandle HeroView::Picture(int p) const {
    // The simulation names a picture by one number that packs group, facing and picture number;
    // here it is taken apart again. Standing has one picture per facing and ignores the number,
    // and groups not listed are read as the cord's. An unknown facing or number gives 0.
    const int f = pic::FacingOf(p), n = pic::NumberOf(p);
    switch (pic::GroupOf(p)) {
        case pic::Stand: return f == 0 || f == 1 ? standTex[f] : 0;
        case pic::Walk: return At(walkTex, f, n);
        case pic::Jump: return At(jumpTex, f, n);
        case pic::Attack: return At(attackTex, f, n);
        case pic::Hurt: return At(hurtTex, f, n);
        default: return At(cordTex, f, n);
    }
}

EngineHandle HeroView::Sound(SimSound sound) const {
    switch (sound) {
        case SimSound::HeroStep: return stepSound;
        case SimSound::HeroJump: return jumpSound;
        case SimSound::HeroDamage: return damageSound;
        case SimSound::HeroDie: return dieSound;
        case SimSound::HeroThrow: return throwSound;
        case SimSound::HeroCord: return cordSound;
        default: return 0;
    }
}

EngineHandle EnemyView::Picture(int p) const {
    // A negative code means that no picture is to be shown. RestoreEnemyView relies on the 0
    // returned here to leave the mesh without a texture swap.
    if (p < 0) return 0;
    const int f = pic::FacingOf(p), n = pic::NumberOf(p);
    switch (pic::GroupOf(p)) {
        case pic::Move: return At(moveTex, f, n);
        case pic::EnemyAttack: return At(attackTex, f, n);
        default: return At(deathTex, f, n);
    }
}

EngineHandle EnemyView::Sound(SimSound sound) const {
    switch (sound) {
        case SimSound::EnemyStep: return stepSound;
        case SimSound::EnemyStakeHit: return stakeHitSound;
        case SimSound::EnemyAttack: return attackSound;
        case SimSound::EnemyDeath: return deathSound;
        default: return 0;
    }
}

EnemyView MakeEnemyView(const TEnemy& enemy) {
    // Meant for a newly made enemy, since it shows the first move picture whatever the state;
    // RestoreEnemyView is the one that respects the state. The caller still has to place the
    // sprite and show it.
    EnemyView view;
    CreateEnemyResources(view, enemy);
    iMeshTextureSwap(view.sprite.mesh, view.moveTex[enemy.facing][1]);
    CreateEnemySounds(view, enemy);
    // Still under the ground: unseen until it starts to rise.
    if (enemy.Kind() == EnemyKind::Skeleton) view.sprite.SetAlpha(0);
    return view;
}

void RestoreEnemyView(EnemyView& view, const TEnemy& enemy) {
    // Old handles are dropped here without being destroyed. A view whose engine objects are still
    // live has to go through ReleaseEnemy first.
    view = EnemyView{};
    // The moving size whatever the state, as when the enemy was made.
    CreateEnemyResources(view, enemy);
    if (const EngineHandle picture = view.Picture(enemy.ShownPicture())) iMeshTextureSwap(view.sprite.mesh, picture);
    CreateEnemySounds(view, enemy);
    // Just a skeleton that is still rising gets its partial alpha back; one that has risen keeps
    // the new sprite's own.
    if (enemy.Kind() == EnemyKind::Skeleton && static_cast<const TSkelet&>(enemy).riseCounter < TSkelet::kRisen)
        ShowSkeletonAlpha(view, enemy);
}

void CreateGameOverPicture() {
    gameOverPicture.CreateFromFile("data\\GameOver.png", 0, 100, 793, 425, layer::GameOver, 0);
}

// ---- Set-up and re-open -----------------------------------------------------

void TGameView::LoadPictures() {
    for (int kind = 1; kind <= 2; ++kind)
        platformTextures[kind] =
            LoadPackTexture("data\\Platforms.dat", kPlatformLooks[kind].entry, kPlatformLooks[kind].textureId);
    for (int kind = 1; kind <= 2; ++kind)
        graveTextures[kind] = LoadPackTexture("data\\Graves.dat", kGraveLooks[kind].entry, kGraveLooks[kind].textureId);
    const ParticleLook drip = EnemyLook(Color4{50 / 255.0f, 100 / 255.0f, 10 / 255.0f, 1}, Vec2{0.2f, 0.2f});
    const ParticleLook trail = EnemyLook(Color4{150 / 255.0f, 111 / 255.0f, 150 / 255.0f, 1}, Vec2{0.2f, 0.1f});
    // The enemies' pools are filled from slot 0, whereas the hero's start at 1. PoolSlot checks
    // the index against the same two ranges.
    for (ParticleHandles& s : zombieParticles) s = CreateParticles(drip);
    for (ParticleHandles& s : witchParticles) s = CreateParticles(trail);
}

void TGameView::CreateSounds() {
    levelCompleteSound = iSoundCreate("sound\\level_complete.wav", 0);
    gameOverSound = iSoundCreate("sound\\game_over.wav", 0);
    outOfTimeSound = iSoundCreate("sound\\out_time.wav", 0);
}

void TGameView::CreateDimmer() {
    dimmer.CreateFromFile("data\\splash.png", 0, 0, 800, 600, layer::Dimmer, 0);
    dimmer.SetAlpha(0.3f);
}

void TGameView::CreateBackgrounds() {
    for (int n = 1; n <= 4; ++n) {
        // Panels are 800 wide but set 797 apart, so neighbours overlap by 3 pixels and no gap
        // shows between them. The left edges start at 0, 797, 1594 and 2391.
        backgrounds[n].CreateFromPack("data\\GameBack.dat", static_cast<std::uint16_t>(n - 1),
                                      1001450 + n, 797.0f * (n - 1), 0, 800, 600, layer::Background, 0);
        iMeshTextureModeSet(backgrounds[n].mesh, 3);
        // The remembered centre overrides the position just given, so after a re-open the band
        // stands where ScrollBand last left it.
        PlaceMesh(backgrounds[n].mesh, backgroundCentreX[n], 300);
    }
}

void TGameView::CreateHud() {
    // The health pictures are stored in falling order behind the panel, which is entry 0: health 5
    // is entry 1 and health 1 is entry 5.
    for (int h = 1; h <= 5; ++h)
        healthTextures[h] =
            LoadPackTexture("data\\Interface.dat", static_cast<std::uint16_t>(6 - h), 1001501 + h);
    for (int n = 1; n <= 3; ++n)
        livesTextures[n] =
            LoadPackTexture("data\\Lifes.dat", static_cast<std::uint16_t>(n - 1), 1002019 + n);
    hudPanel.CreateFromPack("data\\Interface.dat", 0, 1001500, -7, -5, 814, 110, layer::Objects, 0);

    healthIcon.CreateEmpty(layer::Objects);
    ScaleMesh(healthIcon.mesh, 61, 63);
    PlaceMesh(healthIcon.mesh, 195, 52);
    // Health and lives are read from the simulation as they stand now, so the icons are also right
    // when the panel is rebuilt in the middle of a game.
    iMeshTextureSwap(healthIcon.mesh, HealthPicture(game.GetHealth()));

    livesIcon.CreateEmpty(layer::Objects);
    ScaleMesh(livesIcon.mesh, 100, 100);
    PlaceMesh(livesIcon.mesh, 100, 52);
    // The clamp keeps the index on a loaded picture: 0 lives shows the picture for 1, and 5 lives
    // the picture for 3.
    iMeshTextureSet(livesIcon.mesh, livesTextures[std::clamp(game.GetLives(), 1, 3)]);
}

// Particle groups, missiles, sounds, sprites and the 34 pictures of
// data/Hero.dat; only the dust look and whether missiles are made or re-made
// differ after a re-open.
void TGameView::CreateHeroResources(bool restored) {
    // Reads the missiles from game.hero, so the simulation must be set up first. The sprites are
    // left without picture, size and position; SetUp and RestoreAfterRestart give them these, each
    // in its own way.
    HeroView& h = hero;
    const ParticleLook trail = TrailLook();
    h.trailGravity = trail.gravity;
    const ParticleHandles trailGroup = CreateParticles(trail);
    h.trailSystem = trailGroup.system;
    h.trailEmitter = trailGroup.emitter;
    const ParticleLook puff = PuffLook();
    h.trailGravity = puff.gravity;
    const ParticleHandles puffGroup = CreateParticles(puff);
    h.puffSystem = puffGroup.system;
    h.puffEmitter = puffGroup.emitter;

    const ParticleLook dust = DustLook(restored);
    for (int s = 1; s <= THero::kDustPuffs; ++s) h.dustPuffs[s] = CreateParticles(dust);
    const ParticleLook spark = SparkLook();
    for (int s = 1; s <= THero::kCordSparks; ++s) h.cordSparks[s] = CreateParticles(spark);
    // The stored gravity ends at zero whatever the looks above put there. TrailAim later rewrites
    // x and y alone, so from its first event on the trail's z gravity is 0 and not the 8 its look
    // began with.
    h.trailGravity = Vec3{0, 0, 0};

    for (int s = 1; s <= THero::kMissiles; ++s) MissileRestore(h, game.hero.missiles[s], s);

    h.stepSound = iSoundCreate("sound/step.wav", 0);
    h.jumpSound = iSoundCreate("sound/hero_jump.wav", 0);
    h.damageSound = iSoundCreate("sound/damage.wav", 0);
    h.dieSound = iSoundCreate("sound/hero_die.wav", 0);
    h.throwSound = iSoundCreate("sound/kol.wav", 0);
    h.cordSound = iSoundCreate("sound/cord.wav", 0);

    h.bodySprite.CreateEmpty(layer::Hero);
    h.cordSprite.CreateEmpty(layer::Hero);

    // Standing takes 2 pictures, walking 8, attacking 4, jumping 4, being hurt 8 and the cord 8,
    // which makes the 34.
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

void TGameView::SetUp() {
    // The order matters in three places. The shared textures come before any sprite that uses
    // them, game.SetUp comes before the hero and the panel because both are built from simulation
    // values, and isSetUp is set last, when everything is ready.
    LoadPictures();
    CreateSounds();
    ShowLoadingScreen();

    game.SetUp();

    CreateBackgrounds();
    CreateHeroResources(false);
    iMeshTextureSwap(hero.bodySprite.mesh, hero.standTex[1]);
    ScaleMesh(hero.bodySprite.mesh, kHeroSizes[HeroStandSize].width, kHeroSizes[HeroStandSize].height);
    iMeshTextureSwap(hero.cordSprite.mesh, hero.cordTex[1][1]);
    ScaleMesh(hero.cordSprite.mesh, kCordSize.width, kCordSize.height);
    PlaceHero(hero, game.hero);

    CreateHud();
    scoreNumber.Init(16, Vec2{25, 25});
    ammoNumber.Init(16, Vec2{25, 25});
    LoadBonusPictures();
    CreateDimmer();

    // The frames stay in memory, so an enemy made later builds its textures without reading the
    // pack again. A kind may have at most 20 entries, the width of enemyFrames.
    for (int k = 0; k < 3; ++k)
        for (int e = 0; e < kEnemyLooks[k].entries; ++e)
            ReadPackEntry(kEnemyLooks[k].pack, static_cast<std::uint16_t>(e), enemyFrames[k][e]);
    isSetUp = true;
}

void TGameView::RestoreAfterRestart() {
    // The simulation is read here and not changed. enemyFrames is ordinary memory that outlives
    // the engine's objects, so unlike the textures it is not loaded again.
    LoadPictures();
    CreateSounds();
    CreateDimmer();
    const THero& h = game.hero;
    CreateHeroResources(true);
    // The pose survives; the sprite takes the standing size whatever it is.
    iMeshTextureSwap(hero.bodySprite.mesh, hero.Picture(h.CurrentPicture()));
    ScaleMesh(hero.bodySprite.mesh, kHeroSizes[HeroStandSize].width, kHeroSizes[HeroStandSize].height);
    // The cord frame may lie outside 1 to 4 while the cord is not in use; Pick then gives picture
    // 1, so the sprite still gets a valid texture.
    iMeshTextureSwap(hero.cordSprite.mesh, hero.Picture(pic::Of(pic::Cord, h.facing, Pick(h.cordFrame, 4))));
    ScaleMesh(hero.cordSprite.mesh, kCordSize.width, kCordSize.height);
    PlaceHero(hero, h);
    CreateBackgrounds();
    LoadBonusPictures();

    // The lists are emptied and refilled in the simulation's order, so that index i means the same
    // item on both sides again. Appending to the old entries would shift every index.
    platforms.clear();
    graves.clear();
    bonuses.clear();
    enemies.clear();
    for (const auto& p : game.platforms) platforms.push_back(MakePlatformSprite(*p));
    for (const auto& g : game.graves) graves.push_back(MakeGraveSprite(*g));
    for (const auto& b : game.bonuses) bonuses.push_back(MakeBonusView(*b));
    for (const auto& e : game.enemies) {
        enemies.emplace_back();
        RestoreEnemyView(enemies.back(), *e);
    }
    // Everything back where it stood, not at a default spot until the world
    // next scrolls.
    for (std::size_t i = 0; i < platforms.size(); ++i) PlacePlatform(platforms[i], *game.platforms[i]);
    for (std::size_t i = 0; i < graves.size(); ++i) PlaceAt(graves[i], game.graves[i]->x, game.graves[i]->y);
    for (std::size_t i = 0; i < bonuses.size(); ++i) {
        const TBonus& b = *game.bonuses[i];
        PlaceAt(bonuses[i].sprite, b.x, b.y);
        if (!b.collected) bonuses[i].sprite.SetAlpha(static_cast<float>(b.PulseAlpha()));
    }
    for (std::size_t i = 0; i < enemies.size(); ++i) PlaceEnemy(enemies[i], *game.enemies[i]);

    CreateHud();
    scoreNumber.Init(16, Vec2{25, 25});
    ammoNumber.Init(16, Vec2{25, 25});

    // The sequence's own pictures come back with it.
    if (game.deathTimer > 0 && !game.gameOver) dimmer.Show();
    // With the main menu up, the picture of a finished game must stay hidden or it would lie
    // across the menu.
    if (game.gameOver && !inMainMenu) gameOverPicture.Show();
}

// ---- Scene ------------------------------------------------------------------

void TGameView::ShowGameScene() {
    // The cord is left out although HideGameScene hides it: it appears by its own Show event, not
    // with the scene.
    for (int n = 1; n <= 4; ++n) backgrounds[n].Show();
    for (EnemyView& e : enemies) e.sprite.Show();
    for (TMeshSprite& p : platforms) p.Show();
    for (TMeshSprite& g : graves) g.Show();
    // Collected bonuses stay in the list so that the indexes keep matching, and have to be skipped
    // here or they would reappear.
    for (std::size_t i = 0; i < bonuses.size(); ++i)
        if (i >= game.bonuses.size() || !game.bonuses[i]->collected) bonuses[i].sprite.Show();
    hero.bodySprite.Show();
    hudPanel.Show();
    healthIcon.Show();
    livesIcon.Show();
}

void TGameView::HideGameScene() {
    for (int n = 1; n <= 4; ++n) backgrounds[n].Hide();
    for (EnemyView& e : enemies) e.sprite.Hide();
    for (TMeshSprite& p : platforms) p.Hide();
    for (BonusView& b : bonuses) b.sprite.Hide();
    for (TMeshSprite& g : graves) g.Hide();
    hero.bodySprite.Hide();
    hero.cordSprite.Hide();
    hudPanel.Hide();
    healthIcon.Hide();
    livesIcon.Hide();
    scoreNumber.Hide();
    ammoNumber.Hide();
}

// Values outside 1 to 5 take the nearest picture: 0 shows the one for 1, and 7 the one for 5.
EngineHandle TGameView::HealthPicture(std::int32_t value) const { return healthTextures[std::clamp(value, 1, 5)]; }

void TGameView::ResetGame() {
    // The simulation reports its changes as queued events, so they are applied at once and the
    // screen agrees with it by the time the caller goes on.
    game.ResetGame();
    Apply();
}

void TGameView::ClearLevel() {
    game.ClearLevel();
    Apply();
}

void TGameView::ReleaseLevel() {
    // Engine objects are released before the lists are cleared, since the lists hold the handles
    // needed to do so. The hero, panel, backgrounds and particle slots are not touched and serve
    // the next level too.
    for (TMeshSprite& p : platforms) p.Release();
    for (EnemyView& e : enemies) ReleaseEnemy(e);
    for (BonusView& b : bonuses) {
        b.sprite.Release();
        iSoundDestroy(b.sound);
        b.sound = 0;
    }
    for (TMeshSprite& g : graves) g.Release();
    platforms.clear();
    enemies.clear();
    bonuses.clear();
    graves.clear();
}

void TGameView::ShowStartedLevel() {
    // Appends to the view's lists, so these must be empty, as ReleaseLevel leaves them. Clearing
    // levelHeld_ lets Apply place things again, which is right once the views match the new level.
    levelHeld_ = false;
    ShowLoadingScreen();
    AdvanceBar();
    for (const auto& g : game.graves) {
        graves.push_back(MakeGraveSprite(*g));
        PlaceAt(graves.back(), g->x, g->y);
    }
    AdvanceBar();
    for (const auto& p : game.platforms) {
        platforms.push_back(MakePlatformSprite(*p));
        PlacePlatform(platforms.back(), *p);
    }
    AdvanceBar();
    for (const auto& b : game.bonuses) {
        bonuses.push_back(MakeBonusView(*b));
        PlaceAt(bonuses.back().sprite, b->x, b->y);
    }
    // These five steps have no loading between them. The bar moves nine times in all, however many
    // items the level has.
    for (int step = 0; step < 5; ++step) AdvanceBar();
    for (const auto& e : game.enemies) {
        enemies.push_back(MakeEnemyView(*e));
        // Where it stands from the first frame, not stacked mid-screen until
        // the world first scrolls.
        PlaceEnemy(enemies.back(), *e);
    }
    AdvanceBar();
    // Back to the first picture for the next time, without a frame.
    ResetBar();

    // Blocks the whole thread for a second, with the loading screen still up.
    plat::Sleep(1000);

    hero.bodySprite.SetAlpha(1);
    HideLoadingScreen();
    ShowGameScene();
    PlaceHero(hero, game.hero);
    StartMusic(2);
    // The second behind the loading screen is not a frame of play.
    lastTick = plat::TickCount();
}

// ---- Events -----------------------------------------------------------------

void TGameView::ScrollBand(double scale) {
    // PlaceAll moves platforms, graves and bonuses just when this flag is set. The band runs
    // against the scroll at 0.8 of its amount: a scale of 10 moves it 8 pixels to the left.
    scrolled_ = true;
    const float d = static_cast<float>(-0.8 * scale);
    for (int n = 1; n <= 4; ++n) {
        const EngineHandle mesh = backgrounds[n].mesh;
        PlaceMesh(mesh, MeshCentreX(mesh) + d, MeshCentreY(mesh));
    }
    // Four panels 797 apart make an endless band: one far enough off to the
    // left joins on behind the one before it.
    for (int n = 1; n <= 4; ++n) {
        const EngineHandle mesh = backgrounds[n].mesh;
        // All panels have been moved by now, so the neighbour's centre is up to date. If panel 1
        // is at -801, panel 4 stands at 1590 and panel 1 goes to 2387. Wrapping inside the first
        // loop could measure from a panel not yet moved and leave a gap or an overlap.
        if (MeshCentreX(mesh) < -800) {
            const EngineHandle previous = backgrounds[n == 1 ? 4 : n - 1].mesh;
            PlaceMesh(mesh, MeshCentreX(previous) + 797, MeshCentreY(previous));
        }
    }
    for (int n = 1; n <= 4; ++n) backgroundCentreX[n] = MeshCentreX(backgrounds[n].mesh);
}

namespace {

// The hero's pools count from 1 and the enemies' from 0, as their slots were created. An index
// outside the pool gives null, and the event is then ignored.
ParticleHandles* PoolSlot(TGameView& view, SimTarget pool, int index) {
    switch (pool) {
        case SimTarget::DustPool:
            return index >= 1 && index <= THero::kDustPuffs ? &view.hero.dustPuffs[index] : nullptr;
        case SimTarget::SparkPool:
            return index >= 1 && index <= THero::kCordSparks ? &view.hero.cordSparks[index] : nullptr;
        case SimTarget::ZombiePool:
            return index >= 0 && index < kZombieParticleSlots ? &view.zombieParticles[index] : nullptr;
        case SimTarget::WitchPool:
            return index >= 0 && index < kWitchParticleSlots ? &view.witchParticles[index] : nullptr;
        default: return nullptr;
    }
}

}  // namespace

void TGameView::Play(const SimEvent& e) {
    // The three lookups check the index against the view's own lists, which can be shorter than
    // the simulation's until Sync catches up. An event for an item without a view does nothing.
    const auto enemy = [&]() -> EnemyView* {
        return e.index >= 0 && static_cast<std::size_t>(e.index) < enemies.size() ? &enemies[e.index] : nullptr;
    };
    const auto missile = [&]() -> TMeshSprite* {
        return e.index >= 1 && e.index <= THero::kMissiles ? &hero.missileSprites[e.index] : nullptr;
    };
    const auto bonus = [&]() -> BonusView* {
        return e.index >= 0 && static_cast<std::size_t>(e.index) < bonuses.size() ? &bonuses[e.index] : nullptr;
    };
    switch (e.kind) {
        case SimEventKind::Swap:
            // The meaning of e.value depends on the target: a packed picture code for the hero and
            // enemies, a facing for a missile and the health itself for the icon.
            switch (e.target) {
                case SimTarget::HeroBody: iMeshTextureSwap(hero.bodySprite.mesh, hero.Picture(e.value)); break;
                case SimTarget::HeroCord: iMeshTextureSwap(hero.cordSprite.mesh, hero.Picture(e.value)); break;
                case SimTarget::Missile:
                    if (TMeshSprite* m = missile()) iMeshTextureSwap(m->mesh, hero.missileTex[e.index][e.value == 1]);
                    break;
                case SimTarget::Enemy:
                    if (EnemyView* v = enemy()) iMeshTextureSwap(v->sprite.mesh, v->Picture(e.value));
                    break;
                case SimTarget::HealthIcon: iMeshTextureSwap(healthIcon.mesh, HealthPicture(e.value)); break;
                default: break;
            }
            break;
        case SimEventKind::Size:
            if (e.target == SimTarget::HeroBody) {
                const int s = std::clamp(e.value, 0, 4);
                ScaleMesh(hero.bodySprite.mesh, kHeroSizes[s].width, kHeroSizes[s].height);
            } else if (EnemyView* v = enemy(); v && static_cast<std::size_t>(e.index) < game.enemies.size()) {
                // The sizes belong to the kind, so the simulation's enemy is needed as well as its
                // view; that is why the index is checked against both lists.
                SizeEnemy(*v, *game.enemies[e.index], e.value);
            }
            break;
        case SimEventKind::Show:
        case SimEventKind::Hide: {
            // Stays null for a target not listed below or an index without a view, and the event
            // is then dropped.
            TMeshSprite* sprite = nullptr;
            switch (e.target) {
                case SimTarget::HeroBody: sprite = &hero.bodySprite; break;
                case SimTarget::HeroCord: sprite = &hero.cordSprite; break;
                case SimTarget::Missile: sprite = missile(); break;
                case SimTarget::Bonus:
                    if (BonusView* b = bonus()) sprite = &b->sprite;
                    break;
                default: break;
            }
            if (sprite == nullptr) break;
            if (e.kind == SimEventKind::Show) {
                sprite->Show();
            } else {
                sprite->Hide();
            }
            break;
        }
        case SimEventKind::Sound: {
            const auto sound = static_cast<SimSound>(e.value);
            EngineHandle handle = 0;
            if (e.target == SimTarget::HeroBody) handle = hero.Sound(sound);
            if (e.target == SimTarget::Enemy)
                if (EnemyView* v = enemy()) handle = v->Sound(sound);
            if (e.target == SimTarget::Bonus)
                if (BonusView* b = bonus()) handle = b->sound;
            PlayOp(handle, e.op, e.x);
            break;
        }
        case SimEventKind::ParticleEmit:
            if (ParticleHandles* slot = PoolSlot(*this, e.target, e.index)) {
                // The emitter has to be moved before it emits, or the burst would start where the
                // slot was last used. e.value is the amount passed to the emitter.
                AimAt(*slot, e.x, e.y);
                iParticleEmitterEmit(slot->emitter, static_cast<float>(e.value), 1);
            }
            break;
        case SimEventKind::ParticleLife:
            // For this event e.x holds the new life time and not a position.
            if (ParticleHandles* slot = PoolSlot(*this, e.target, e.index))
                iParticleLifeTimeSet(slot->system, static_cast<float>(e.x));
            break;
        case SimEventKind::TrailAim: {
            // With e.x = 8 and e.y = -4 the gravity becomes 2.2 across and -1.4 up: -4 * 4.4 / 16
            // is -1.1, less the fixed 0.3.
            hero.trailGravity.x = static_cast<float>(e.x * 4.4 / 16);
            hero.trailGravity.y = static_cast<float>(e.y * 4.4 / 16 - 0.3);
            iParticleGravitySet(hero.trailSystem, &hero.trailGravity);
            // Half a unit behind him.
            const Vec3 trailAt{static_cast<float>((e.x - (2 * e.value - 1) * 0.5) * 5.5 / 16),
                               static_cast<float>(e.y * 5.5 / 16), 0};
            // e.value is the facing, and 2 * value - 1 turns 0 into -1 and 1 into +1. At x = 8 the
            // trail therefore starts from 7.5 for facing 1 and from 8.5 for facing 0, before the
            // scaling by 5.5 / 16.
            iParticleEmitterLocationSet(hero.trailEmitter, &trailAt);
            break;
        }
        case SimEventKind::Scroll: ScrollBand(e.x); break;
        case SimEventKind::Played: played_ = true; break;
        case SimEventKind::DimmerShown: dimmer.Show(); break;
        case SimEventKind::DimmerHidden: dimmer.Hide(); break;
        case SimEventKind::GameOverShown: gameOverPicture.Show(); break;
        case SimEventKind::LevelLeft:
            // The level's sprites are hidden but kept; they are released when LevelCleared is
            // played.
            HideGameScene();
            loadingScreen.Show();
            break;
        case SimEventKind::LevelCleared:
            EndMusic();
            ReleaseLevel();
            break;
        case SimEventKind::GameEnded:
            gameOverPicture.Hide();
            if (OfferRecordEntry()) {
                // The level and its music stay until the record entry ends.
                dimmer.Hide();
            } else {
                ReturnToMainMenu();
            }
            iSpriteShow(cursorSprite);
            break;
        case SimEventKind::Banner: {
            // A banner event uses its coordinates for other things: e.y is the opacity and e.x the
            // letter size. The text starts five letter sizes to the left of the middle, so at size
            // 2 it starts at -10.
            iPrintColorSet(1, 1, 0, static_cast<float>(e.y));
            const Vec2 position{static_cast<float>(-5 * e.x), 0};
            const Vec2 size{static_cast<float>(e.x), static_cast<float>(e.x)};
            iPrint(e.value == 1 ? "LEVEL COMPLETE!" : "TIME IS OVER!", &position, &size, 0.1f, firstFont);
            // The print colour stays set in the engine, so it goes back to opaque white or later
            // text would be printed in the banner's fading yellow.
            iPrintColorSet(1, 1, 1, 1);
            break;
        }
        default: break;
    }
}

void TGameView::PlaceAll() {
    PlaceHero(hero, game.hero);
    for (int s = 1; s <= THero::kMissiles; ++s) {
        const THeroMissile& m = game.hero.missiles[s];
        if (m.placed) PlaceMesh(hero.missileSprites[s].mesh, WorldToScreenX(m.placedX), WorldToScreenY(m.placedY));
    }
    // The two lists can differ in length until Sync or ShowStartedLevel has run, so just the part
    // they share is placed.
    const std::size_t enemyCount = std::min(enemies.size(), game.enemies.size());
    for (std::size_t i = 0; i < enemyCount; ++i) {
        PlaceEnemy(enemies[i], *game.enemies[i]);
        ShowSkeletonAlpha(enemies[i], *game.enemies[i]);
    }
    // Platforms, graves and bonuses are placed again after a scroll and otherwise skipped. Code
    // that moves one of them without a Scroll event would not see it move on screen.
    if (scrolled_) {
        for (std::size_t i = 0; i < std::min(platforms.size(), game.platforms.size()); ++i)
            PlacePlatform(platforms[i], *game.platforms[i]);
        for (std::size_t i = 0; i < std::min(graves.size(), game.graves.size()); ++i)
            PlaceAt(graves[i], game.graves[i]->x, game.graves[i]->y);
        for (std::size_t i = 0; i < std::min(bonuses.size(), game.bonuses.size()); ++i)
            PlaceAt(bonuses[i].sprite, game.bonuses[i]->x, game.bonuses[i]->y);
    }
    if (played_) {
        for (std::size_t i = 0; i < std::min(bonuses.size(), game.bonuses.size()); ++i)
            if (!game.bonuses[i]->collected)
                bonuses[i].sprite.SetAlpha(static_cast<float>(game.bonuses[i]->PulseAlpha()));
    }
    // The flags gather over a whole batch of events and are cleared once both have been used.
    // While a level is held this is not reached, so they wait for the next placing.
    scrolled_ = played_ = false;
}

void TGameView::Apply(bool holdLevel) {
    SimEvents batch;
    // The queue is taken over before playing because an event can lead to code that queues more,
    // or that calls Apply again through ResetGame or ClearLevel. Looping over game.events itself
    // could then break the iteration or play an event twice.
    batch.swap(game.events);
    for (const SimEvent& e : batch) {
        if (e.kind == SimEventKind::LevelStarted) {
            if (holdLevel) {
                // The start is noted and left for a later ShowStartedLevel. Until then the placing
                // below is skipped, because the view's lists do not yet match the new level.
                levelHeld_ = true;
            } else {
                ShowStartedLevel();
            }
            continue;
        }
        Play(e);
    }
    if (!levelHeld_) PlaceAll();
    // The buffer goes back for the next step, unless playing back noted more.
    if (game.events.empty()) {
        batch.clear();
        game.events.swap(batch);
    }
}

void TGameView::Sync() {
    // Makes views for the items past the end of the view's lists, so it relies on the simulation
    // adding at the end: with 3 views and 5 platforms it makes those at index 3 and 4. Views are
    // not removed here. The new ones are shown at once, without the loading screen of
    // ShowStartedLevel.
    for (std::size_t i = platforms.size(); i < game.platforms.size(); ++i) {
        platforms.push_back(MakePlatformSprite(*game.platforms[i]));
        PlacePlatform(platforms.back(), *game.platforms[i]);
        platforms.back().Show();
    }
    for (std::size_t i = graves.size(); i < game.graves.size(); ++i) {
        graves.push_back(MakeGraveSprite(*game.graves[i]));
        PlaceAt(graves.back(), game.graves[i]->x, game.graves[i]->y);
        graves.back().Show();
    }
    for (std::size_t i = bonuses.size(); i < game.bonuses.size(); ++i) {
        bonuses.push_back(MakeBonusView(*game.bonuses[i]));
        PlaceAt(bonuses.back().sprite, game.bonuses[i]->x, game.bonuses[i]->y);
        bonuses.back().sprite.Show();
    }
    for (std::size_t i = enemies.size(); i < game.enemies.size(); ++i) {
        enemies.push_back(MakeEnemyView(*game.enemies[i]));
        PlaceEnemy(enemies.back(), *game.enemies[i]);
        enemies.back().sprite.Show();
    }
    PlaceAll();
}
