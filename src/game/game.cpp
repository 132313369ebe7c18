/*
 * Builds, restores, shows and tears down what a game holds. SetUp loads pictures and sounds, sets
 * the counters and then creates the sprites that read them; RestoreAfterRestart makes the engine
 * resources again around level objects that are kept. ClearLevel drops one level's objects, and
 * ResetGame goes on from there to the opening counters. The flags and timers set here (gameOver,
 * deathTimer, timeOver, levelComplete) decide which sequence UpdateGame runs next.
 */
#include "game/game.h"

#include <algorithm>

#include "common/frame_clock.h"
#include "common/loading_bar.h"
#include "common/music.h"
#include "common/switches.h"
#include "engine/texture_pack.h"
#include "game/layers.h"
#include "game/particle_pool.h"
#include "game/skeleton.h"
#include "game/witch.h"
#include "game/zombie.h"

TGame game;
TMeshSprite gameOverPicture;

namespace {

template <typename T>
void ReleaseAll(std::vector<std::unique_ptr<T>>& objects) {
    // Release has to run while the objects still exist; clear() destroys them.
    for (auto& object : objects) object->Release();
    objects.clear();
}

}  // namespace

// Goes through the setters even for zero, since the fields hold masked values.
TGame::TGame() {
    SetLevel(0);
    SetScore(0);
    SetLives(3);
    SetHealth(5);
    SetAmmo(0);
}

double MovementScale() { return std::min(frameScale, 4.0); }

// The level must not be 0, as it is a divisor. Level 1 at difficulty 1 gives 150 + 30 - 0 = 180
// seconds, level 3 at difficulty 2 gives 150 + 10 - 20 = 140.
double LevelClock(std::int32_t level, int difficulty) {
    return 150.0 + 30.0 / level - 20.0 * (difficulty - 1);
}

void CreateGameOverPicture() {
    gameOverPicture.CreateFromFile("data\\GameOver.png", 0, 100, 793, 425, layer::GameOver, 0);
}

void TGame::LoadPictures() {
    LoadPlatformPictures();
    LoadGravePictures();
}

void TGame::CreateSounds() {
    levelCompleteSound = iSoundCreate("sound\\level_complete.wav", 0);
    gameOverSound = iSoundCreate("sound\\game_over.wav", 0);
    outOfTimeSound = iSoundCreate("sound\\out_time.wav", 0);
}

void TGame::CreateDimmer() {
    dimmer.CreateFromFile("data\\splash.png", 0, 0, 800, 600, layer::Dimmer, 0);
    dimmer.SetAlpha(0.3f);
}

void TGame::CreateBackgrounds() {
    for (int n = 1; n <= 4; ++n) {
        // The pictures are 800 wide but stand 797 apart, so neighbours overlap by 3. Slots count
        // from 1, pictures in the pack from 0.
        backgrounds[n].CreateFromPack("data\\GameBack.dat", static_cast<std::uint16_t>(n - 1),
                                      1001450 + n, 797.0f * (n - 1), 0, 800, 600, layer::Background, 0);
        iMeshTextureModeSet(backgrounds[n].mesh, 3);
        // Moves the picture to its saved centre. For a band not yet scrolled that is the same
        // spot: n = 2 gives 797 + 400 = 1197.
        PlaceMesh(backgrounds[n].mesh, backgroundCentreX[n], 300);
    }
}

void TGame::CreateHud() {
    // The pack holds the health pictures in falling order behind the panel, which is picture 0:
    // health 5 is picture 1, health 1 is picture 5.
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
    iMeshTextureSwap(healthIcon.mesh, HealthPicture(GetHealth()));

    livesIcon.CreateEmpty(layer::Objects);
    ScaleMesh(livesIcon.mesh, 100, 100);
    PlaceMesh(livesIcon.mesh, 100, 52);
    // The clamp keeps the index on a loaded slot: 0 lives shows the picture for 1.
    iMeshTextureSet(livesIcon.mesh, livesTextures[std::clamp(GetLives(), 1, 3)]);
}

void TGame::SetUp() {
    hero.world = this;
    TEnemy::context = this;
    LoadPictures();
    CreateEnemyParticlePools();
    CreateSounds();
    ShowLoadingScreen();

    // The counters must be set before CreateHud, which picks the health and lives pictures from
    // them.
    SetLevel(0);
    SetScore(0);
    SetLives(3);
    SetHealth(5);
    SetAmmo(0);

    CreateBackgrounds();
    hero.Init();
    CreateHud();
    scoreNumber.Init(16, Vec2{25, 25});
    ammoNumber.Init(16, Vec2{25, 25});
    LoadBonusPictures();
    CreateDimmer();

    for (const EnemyKindData* kind : {&TZombie::Kind(), &TWitch::Kind(), &TSkelet::Kind()}) ReadEnemyFrames(*kind);

    timeOver = false;
    levelComplete = false;
    isSetUp = true;
    // Set up, but with no game running: InPlay() stays false until BeginGame clears this flag.
    gameOver = true;
    gameOverTimer = 3.0;
}

// Unlike SetUp, this resets no counter, flag or timer, so a game can go on where it stood.
void TGame::RestoreAfterRestart() {
    LoadPictures();
    CreateEnemyParticlePools();
    CreateSounds();
    CreateDimmer();
    hero.Restore();
    CreateBackgrounds();
    LoadBonusPictures();

    // The vectors are not rebuilt. Each object gets its resources back first and is placed only
    // afterwards, when there is a mesh to place.
    for (auto& platform : platforms) platform->Restore();
    for (auto& grave : graves) grave->Restore();
    for (auto& bonus : bonuses) bonus->Restore();
    for (auto& enemy : enemies) enemy->Restore();
    // Everything back where it stood, not at a default spot until the world
    // next scrolls.
    for (auto& platform : platforms) platform->Place();
    for (auto& grave : graves) grave->Place();
    for (auto& bonus : bonuses) {
        bonus->Place();
        if (!bonus->collected) bonus->ShowPulseAlpha();
    }
    for (auto& enemy : enemies) enemy->Place();

    // Reads the counters as they stand, so the icons come back with the current health and lives.
    CreateHud();
    scoreNumber.Init(16, Vec2{25, 25});
    ammoNumber.Init(16, Vec2{25, 25});

    // The sequence's own pictures come back with it.
    if (deathTimer > 0 && !gameOver) dimmer.Show();
    // gameOver is also true after SetUp, before any game has begun; the menu test keeps the
    // picture away then.
    if (gameOver && !inMainMenu) gameOverPicture.Show();
}

// Empties the ammo but sets no score, lives or health here; the callers decide those. It must run
// before the next level is built, or the old objects would stay in the lists.
void TGame::ClearLevel() {
    hero.Reset();
    SetAmmo(0);
    EndMusic();
    ReleaseAll(platforms);
    ReleaseAll(enemies);
    ReleaseAll(bonuses);
    ReleaseAll(graves);
}

void TGame::ResetGame() {
    ClearLevel();
    SetScore(0);
    SetLives(3);
    SetLevel(0);
    SetHealthShown(5);
    // No missile stays frozen over the menus or flies into the next game.
    for (int slot = 1; slot <= THero::kMissiles; ++slot) {
        hero.missiles[slot].idle = true;
        hero.missiles[slot].sprite.Hide();
    }
}

void TGame::ShowGameScene() {
    for (int n = 1; n <= 4; ++n) backgrounds[n].Show();
    for (auto& enemy : enemies) enemy->sprite.Show();
    for (auto& platform : platforms) platform->sprite.Show();
    for (auto& grave : graves) grave->sprite.Show();
    for (auto& bonus : bonuses)
        if (!bonus->collected) bonus->sprite.Show();
    hero.bodySprite.Show();
    hudPanel.Show();
    healthIcon.Show();
    livesIcon.Show();
}

// Also hides the cord and the two numbers, which ShowGameScene does not bring back.
void TGame::HideGameScene() {
    for (int n = 1; n <= 4; ++n) backgrounds[n].Hide();
    for (auto& enemy : enemies) enemy->sprite.Hide();
    for (auto& platform : platforms) platform->sprite.Hide();
    for (auto& bonus : bonuses) bonus->sprite.Hide();
    for (auto& grave : graves) grave->sprite.Hide();
    hero.bodySprite.Hide();
    hero.cordSprite.Hide();
    hudPanel.Hide();
    healthIcon.Hide();
    livesIcon.Hide();
    scoreNumber.Hide();
    ammoNumber.Hide();
}

EngineHandle TGame::HealthPicture(std::int32_t value) const {
    return healthTextures[std::clamp(value, 1, 5)];
}

void TGame::SetHealthShown(std::int32_t value) {
    // The old picture is found from the stored health, so SetHealth must come after this line.
    // Going from 5 to 3 hands over the pictures for 5 and 3.
    ReplacePicture(healthIcon.mesh, HealthPicture(GetHealth()), HealthPicture(value));
    SetHealth(value);
}

void TGame::HeroDied() {
    dimmer.Show();
    // A positive timer sends UpdateGame to DeathStep, which counts it down and, once it is below
    // zero, hides the dimmer and takes the life.
    deathTimer = 1.0;
}

// Tests in the same order as UpdateGame, so the name fits the branch that runs. If one step of
// play sets both timeOver and levelComplete, the answer is timeOver.
const char* TGame::SequenceName() const {
    if (gameOver) return "gameOver";
    if (deathTimer > 0) return "death";
    if (timeOver) return "timeOver";
    if (levelComplete) return "levelComplete";
    return "play";
}
