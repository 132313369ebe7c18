/*
 * Keeps a record of what is visible in the game and turns it into pictures and texts. Apply()
 * folds the sim's events into that record: picture numbers, sizes, visibility, the background
 * band, banners and the clock's pulse. Build() changes none of it; it joins the record with
 * positions and counters read from the sim, which must be the same sim in the same state. Since
 * swaps toggle and the pulse advances with Apply(), a step's events have to be applied once and in
 * order, while Build() may be called as often as wanted.
 */
#include "watch/watch_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "game/looks.h"

namespace pic = sim_picture;

namespace {

// The values are the upper part of a picture number, so the order must stay that of kWatchPacks.
enum Pack : int { Back, Hero, Zombie, Witch, Skelet, Bonuses, Graves, Platforms, Interface, Lifes, Numbers, GameOver, Splash };

// Picture(Zombie, 3) is 2 * 256 + 3 = 515. TextureName() splits it again with a shift and a mask,
// so an entry must stay below 256.
constexpr int Picture(Pack pack, int entry) { return pack * 256 + entry; }

// An enemy kind's pack and its picture counts (move, attack, death) per
// facing; its sizes and texture identifiers are the game's looks.
struct EnemyPack {
    Pack pack;
    int pictures[3];
};
// Build() indexes this table with the numeric value of EnemyKind, so the rows must follow that
// enum's order.
constexpr EnemyPack kEnemyPacks[] = {{Zombie, {4, 2, 3}}, {Witch, {1, 2, 3}}, {Skelet, {4, 2, 4}}};

constexpr int kDigitSlots = 20;

// World x from -16 to 16 covers the 800 pixels, 25 to a unit: x = 0 gives 400.
float ScreenX(double x) { return static_cast<float>((x + 16.0) / 32.0 * 800.0); }
// World y grows upwards and screen y downwards: 12 is the top edge (0), -12 the bottom (600).
float ScreenY(double y) { return static_cast<float>((12.0 - y) / 24.0 * 600.0); }

int HeroPicture(int number) {
    const int group = std::clamp(pic::GroupOf(number), 0, 5);
    const int facing = pic::FacingOf(number) == 0 ? 0 : 1;
    // The clamps keep the table lookups below in bounds, but they also turn a meaningless number
    // into a valid picture. Callers must therefore filter out -1 themselves.
    const int n = std::clamp(pic::NumberOf(number), 0, 4);
    // The game's entries; where a group has fewer pictures, its first.
    switch (group) {
        case 0: return Picture(Hero, kStandEntry[facing]);
        case 1: return Picture(Hero, kWalkEntry[facing][n]);
        // Here and in the attack group, numbers 3 and 4 fall back to slot 1, while 0 still reads
        // slot 0.
        case 2: return Picture(Hero, kJumpEntry[facing][n <= 2 ? n : 1]);
        case 3: return Picture(Hero, kAttackEntry[facing][n <= 2 ? n : 1]);
        case 4: return Picture(Hero, kHurtEntry[facing][n]);
        default: return Picture(Hero, kCordEntry[facing][n]);
    }
}

int EnemyPicture(const EnemyPack& look, int number) {
    const int group = std::clamp(pic::GroupOf(number), 0, 2);
    const int facing = pic::FacingOf(number) == 0 ? 0 : 1;
    // Numbers count from 1 within their group; the clamp stops one from running into the next
    // group's pictures.
    const int n = std::clamp(pic::NumberOf(number), 1, look.pictures[group]);
    // The entries of facing 0 come first, then those of the other, each in the order move, attack,
    // death. For a zombie, other facing, attack picture 2: 9 + 4 + 2 - 1 = entry 14.
    int entry = facing * (look.pictures[0] + look.pictures[1] + look.pictures[2]);
    for (int g = 0; g < group; ++g) entry += look.pictures[g];
    return Picture(look.pack, entry + n - 1);
}

void Add(std::vector<BrimSprite>& out, int picture, float x, float y, PictureSize size, float alpha = 1) {
    if (picture < 0) return;
    // Only what touches the screen, as the engine draws.
    if (x + size.width / 2 < 0 || x - size.width / 2 > 800 || y + size.height / 2 < 0 || y - size.height / 2 > 600)
        return;
    out.push_back(BrimSprite{picture, x, y, size.width, size.height, alpha});
}

// A number in the digit slots as the heads-up display shows it: the units
// digit in the last slot, 0.6 units a digit, from world (x, y).
void AddNumber(std::vector<BrimSprite>& out, std::int32_t value, double x, double y) {
    // A negative value gives an empty string, so no digit is drawn.
    const std::string digits = value < 0 ? std::string() : std::to_string(value);
    const int count = std::min<int>(static_cast<int>(digits.size()), kDigitSlots);
    // x is the centre of the leading digit. A step of 0.6 units is 15 pixels, so the 25 pixel wide
    // digit pictures overlap.
    for (int i = 0; i < count; ++i)
        Add(out, Picture(Numbers, digits[static_cast<std::size_t>(i)] - '0'), ScreenX(x + 0.6 * i), ScreenY(y),
            {25, 25});
}

void AddText(std::vector<BrimText>& out, int font, const std::string& text, float x, float y, float scale,
             float spacing, float r, float g, float b, float a) {
    BrimText t{};
    t.font = font;
    t.x = x;
    t.y = y;
    t.scaleX = t.scaleY = scale;
    t.spacing = spacing;
    t.red = r;
    t.green = g;
    t.blue = b;
    t.alpha = a;
    // Cuts the text to 31 characters and a terminating zero, the room in BrimText.
    std::snprintf(t.text, sizeof t.text, "%s", text.c_str());
    out.push_back(t);
}

std::string ClockText(double clock) {
    // Rounds down and adds one, so a started second still counts: 59.4 reads 01:00 and 0.5 reads
    // 00:01.
    const long t = static_cast<long>(std::trunc(clock)) + 1;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", t / 60, t % 60);
    return text;
}

}  // namespace

// Takes the defaults from the class definition, so a new field needs nothing here beyond its
// initialiser there.
void WatchScene::Reset() { *this = WatchScene{}; }

WatchScene::Shown& WatchScene::EnemyAt(std::int32_t index) {
    const std::size_t i = static_cast<std::size_t>(std::max(index, 0));
    // New slots start without a picture and hidden. Growing may move the vector, so don't hold an
    // earlier reference across another call.
    if (i >= enemies_.size()) enemies_.resize(i + 1);
    return enemies_[i];
}

void WatchScene::Apply(const SimEvents& events, const GameSim& sim) {
    // A banner's print lasts one frame: the step that goes on with it sends it again.
    banners_[0].shown = banners_[1].shown = false;
    for (const SimEvent& e : events) {
        switch (e.kind) {
            case SimEventKind::Swap:
                // A swap to the picture already shown clears it to -1, and the next swap brings
                // one back. That is why the events' order and number matter.
                if (e.target == SimTarget::HeroBody) Swap(body_.picture, e.value);
                if (e.target == SimTarget::HeroCord) Swap(cord_.picture, e.value);
                if (e.target == SimTarget::Enemy) Swap(EnemyAt(e.index).picture, e.value);
                if (e.target == SimTarget::HealthIcon) Swap(healthShown_, std::clamp(e.value, 1, 5));
                break;
            case SimEventKind::Size:
                if (e.target == SimTarget::HeroBody) body_.size = e.value;
                if (e.target == SimTarget::Enemy) EnemyAt(e.index).size = e.value;
                break;
            case SimEventKind::Show:
            case SimEventKind::Hide: {
                const bool show = e.kind == SimEventKind::Show;
                if (e.target == SimTarget::HeroBody) body_.visible = show;
                if (e.target == SimTarget::HeroCord) cord_.visible = show;
                if (e.target == SimTarget::Enemy) EnemyAt(e.index).visible = show;
                // Missile slots count from 1; slot 0 of the array is unused.
                if (e.target == SimTarget::Missile && e.index >= 1 && e.index <= THero::kMissiles)
                    missileShown_[e.index] = show;
                if (e.target == SimTarget::Bonus && e.index >= 0) {
                    // Slots added by the resize are false, meaning shown. Build() likewise treats
                    // a bonus past the end of the list as shown.
                    if (static_cast<std::size_t>(e.index) >= bonusHidden_.size()) bonusHidden_.resize(e.index + 1);
                    bonusHidden_[static_cast<std::size_t>(e.index)] = !show;
                }
                break;
            }
            case SimEventKind::Scroll: {
                // Four panels 797 pixels apart make an endless band: one far
                // enough off to the left joins on behind the one before it.
                const double d = static_cast<float>(-0.8 * e.x);
                // All panels move before one is wrapped, because panel 1 joins on behind panel 4.
                // From the starting places, a shift of -1201 puts panel 1 at -801 and panel 4 at
                // 1590, so panel 1 goes to 2387. Wrapping inside the first loop would use panel
                // 4's old place.
                for (int n = 1; n <= 4; ++n) bandX_[n] = static_cast<float>(bandX_[n] + d);
                for (int n = 1; n <= 4; ++n)
                    if (bandX_[n] < -800) bandX_[n] = static_cast<float>(bandX_[n == 1 ? 4 : n - 1] + 797);
                break;
            }
            case SimEventKind::DimmerShown: dimmer_ = true; break;
            case SimEventKind::DimmerHidden: dimmer_ = false; break;
            case SimEventKind::GameOverShown: gameOverPicture_ = true; break;
            case SimEventKind::GameEnded: gameOverPicture_ = false; break;
            case SimEventKind::LevelLeft: sceneShown_ = false; break;
            case SimEventKind::LevelCleared:
                // Without this, enemies and bonuses of the next level would inherit the records of
                // the old ones with the same index.
                enemies_.clear();
                bonusHidden_.clear();
                break;
            case SimEventKind::LevelStarted:
                // The level's scene comes: its objects, each enemy with the
                // picture it was made with, and the hero, not his cord. A
                // level starts last in its step.
                sceneShown_ = true;
                body_.visible = true;
                for (const auto& enemy : sim.enemies) {
                    // Stored under the enemy's index but read back in Build() by its position in
                    // sim.enemies, so the two must agree. The picture is set directly, since
                    // Swap() would hide it if the slot already held that number.
                    Shown& shown = EnemyAt(enemy->index);
                    shown.picture = enemy->ShownPicture();
                    shown.size = EnemyMoveSize;
                    shown.visible = true;
                }
                break;
            case SimEventKind::Banner:
                // For a banner, the event's x carries the scale and y the alpha. Other values than
                // 0 and 1 would fall outside the array.
                if (e.value == 0 || e.value == 1) banners_[e.value] = {true, e.x, e.y};
                break;
            default: break;
        }
    }
    if (sceneShown_ && !sim.gameOver && sim.clock < 10) {
        // Under ten seconds the clock pulses between white and red, a step
        // of its pulse each frame the heads-up display is drawn.
        clockPhase_ += 0.1;
        // The colour follows |cos|, which repeats every pi, so one pulse takes about 31 steps. The
        // phase starts again at 0 after 63.
        if (clockPhase_ > 2 * std::numbers::pi) clockPhase_ = 0;
    }
}

void WatchScene::Build(const GameSim& sim, const std::string& name, std::vector<BrimSprite>& out,
                       std::vector<BrimText>& texts) const {
    out.clear();
    texts.clear();
    if (sceneShown_) {
        // Add() drops the panels that are off screen. Being 800 wide and 797 apart, neighbours
        // overlap by 3 pixels and leave no gap.
        for (int n = 1; n <= 4; ++n) Add(out, Picture(Back, n - 1), static_cast<float>(bandX_[n]), 300, {800, 600});
        for (const auto& grave : sim.graves) {
            const GraveLook& look = kGraveLooks[grave->kind == 2 ? 2 : 1];
            Add(out, Picture(Graves, look.entry), ScreenX(grave->x), ScreenY(grave->y), {look.width, look.height});
        }
        for (const auto& platform : sim.platforms) {
            const PlatformLook& look = kPlatformLooks[platform->kind == 2 ? 2 : 1];
            Add(out, Picture(Platforms, look.entry), ScreenX(platform->x), ScreenY(platform->y) + look.hangPixels,
                {look.width, look.height});
        }
        // The heads-up display was made before any level's objects, so they
        // draw over it.
        Add(out, Picture(Interface, 0), 400, 50, {814, 110});
        // Entry 0 is the panel itself, and the health icons run backwards behind it: health 5 is
        // entry 1, health 1 is entry 5. At -1 the icon is left out.
        if (healthShown_ > 0) Add(out, Picture(Interface, 6 - healthShown_), 195, 52, {61, 63});
        // There are three pictures, so no lives left still draws the first and five lives the
        // third.
        Add(out, Picture(Lifes, std::clamp(sim.GetLives(), 1, 3) - 1), 100, 52, {100, 100});
        const std::int32_t score = sim.GetScore(), ammo = sim.GetAmmo();
        // Starts further left the longer the number is, which keeps it roughly centred: four
        // digits begin at 5.3 - 1.4 = 3.9, pixel 497.5.
        AddNumber(out, score, 5.3 - 0.35 * static_cast<double>(std::to_string(score).size()), 10.9);
        AddNumber(out, ammo, -2.3 - 0.35 * static_cast<double>(std::to_string(ammo).size()), 11.15);
        for (std::size_t i = 0; i < sim.bonuses.size(); ++i) {
            const TBonus& bonus = *sim.bonuses[i];
            if (bonus.collected || (i < bonusHidden_.size() && bonusHidden_[i])) continue;
            const BonusLook& look = kBonusLooks[static_cast<int>(bonus.kind)];
            Add(out, Picture(Bonuses, look.entry), ScreenX(bonus.x), ScreenY(bonus.y), {look.width, look.height},
                static_cast<float>(bonus.PulseAlpha()));
        }
        // Stops at the shorter list, so an enemy without a record yet is not drawn.
        for (std::size_t i = 0; i < sim.enemies.size() && i < enemies_.size(); ++i) {
            const TEnemy& enemy = *sim.enemies[i];
            const Shown& shown = enemies_[i];
            if (!shown.visible || shown.picture < 0) continue;
            const int kind = static_cast<int>(enemy.Kind());
            float alpha = 1;
            // A skeleton fades in as it rises: a counter of 40, if below kRisen, gives alpha 0.4.
            // The cast relies on Kind() being right.
            if (enemy.Kind() == EnemyKind::Skeleton)
                alpha = std::min(static_cast<const TSkelet&>(enemy).riseCounter, TSkelet::kRisen) / 100.0f;
            Add(out, EnemyPicture(kEnemyPacks[kind], shown.picture), ScreenX(enemy.x), ScreenY(enemy.y),
                kEnemyLooks[kind].sizes[std::clamp(shown.size, 0, 2)], alpha);
        }
        for (int slot = 1; slot <= THero::kMissiles; ++slot) {
            const THeroMissile& m = sim.hero.missiles[slot];
            if (!missileShown_[slot]) continue;
            Add(out, Picture(Hero, kMissileEntry[m.facing == 0 ? 0 : 1]), ScreenX(m.x), ScreenY(m.y), kMissileSize);
        }
        const float hx = ScreenX(sim.hero.placedX), hy = ScreenY(sim.hero.placedY);
        // The test for -1 must stay here: HeroPicture() would clamp it to a real entry, and Add()
        // could no longer tell.
        if (body_.visible && body_.picture >= 0)
            Add(out, HeroPicture(body_.picture), hx, hy, kHeroSizes[std::clamp(body_.size, 0, 4)]);
        if (cord_.visible && cord_.picture >= 0)
            Add(out, HeroPicture(cord_.picture), sim.hero.placedFacing == 0 ? hx - 120 : hx + 120, hy - 10, kCordSize);
    }
    if (gameOverPicture_) Add(out, Picture(GameOver, 0), 396.5f, 312.5f, {793, 425});
    // Comes last so that it darkens the level and the game over picture alike.
    if (dimmer_) Add(out, Picture(Splash, 0), 400, 300, {800, 600}, 0.3f);

    // Texts in the game's order: a banner while one runs (the step prints it),
    // the watching line, the level clock.
    static constexpr const char* kBannerText[2] = {"TIME IS OVER!", "LEVEL COMPLETE!"};
    for (int b = 0; b < 2; ++b) {
        if (!banners_[b].shown) continue;
        // Text positions are world units of the left end, so the start moves with the scale to
        // keep the line in place around the middle: at scale 2 it begins at -10.
        const float scale = static_cast<float>(banners_[b].scale);
        AddText(texts, 0, kBannerText[b], -5 * scale, 0, scale, 0.1f, 1, 1, 0, static_cast<float>(banners_[b].alpha));
    }
    const float yellow[4] = {1, 1, 0.6f, 0.9f};
    AddText(texts, 0, name.empty() ? "Replay" : "Replay  " + name, -15.5f, -10.8f, 0.4f, 0.1f, yellow[0], yellow[1],
            yellow[2], yellow[3]);
    if (sceneShown_ && !sim.gameOver) {
        // Fades green and blue together: phase 0 gives 0, plain red, and a quarter turn gives 1,
        // white.
        const float fade = sim.clock < 10 ? 1.0f - static_cast<float>(std::fabs(std::cos(clockPhase_))) : 1.0f;
        AddText(texts, 1, ClockText(sim.clock), 12.1f, 10.8f, 0.5f, 0.1f, 1, fade, fade, 1);
    }
}

std::string WatchScene::TextureName(int picture) {
    // A picture of -1 gives pack -1, which matches no case and ends as an empty name.
    const int pack = picture >> 8, entry = picture & 255;
    int id = 0;
    switch (pack) {
        case Back: id = 1001451 + entry; break;
        case Hero: id = kHeroTextureBase + entry; break;
        case Zombie: id = kEnemyLooks[0].textureIdBase + entry; break;
        case Witch: id = kEnemyLooks[1].textureIdBase + entry; break;
        case Skelet: id = kEnemyLooks[2].textureIdBase + entry; break;
        case Bonuses:
            // Bonus identifiers are looked up in the table; an entry it lacks leaves id at 0,
            // which means none.
            for (const BonusLook& look : kBonusLooks)
                if (look.entry == entry) id = look.textureId;
            break;
        case Graves: id = kGraveLooks[1].textureId + entry; break;
        case Platforms: id = kPlatformLooks[1].textureId + entry; break;
        // Undoes the reversed order Build() uses: health 5 is entry 1 and 1001506, health 1 is
        // entry 5 and 1001502.
        case Interface: id = entry == 0 ? 1001500 : 1001507 - entry; break;
        case Lifes: id = 1002020 + entry; break;
        case Numbers: id = 1002030 + entry; break;
        case GameOver: return "data/GameOver.png";
        case Splash: return "data/splash.png";
        default: break;
    }
    return id ? "id:" + std::to_string(id) : std::string();
}
