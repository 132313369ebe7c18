#include "common/boss_key.h"

#include "common/music.h"
#include "common/switches.h"
#include "engine/keys.h"
#include "storage/player_files.h"

namespace {
constexpr const char* kCaption = "Brimhollow";

bool FullScreenSettings() { return settings.windowed != 1; }

// A key meant to hide the game from the room must not leave it playing:
// neither track, whatever screen is up (the game's track goes on under the
// record entry after a game over).
void Silence(bool pausedGame) {
    silencedByBossKey = true;
    if (pausedGame) SetGameMusicVolume(0);
    iSoundVolumeSet(menuMusic, 0);
    iSoundVolumeSet(gameMusic, 0);
}
}  // namespace

bool silencedByBossKey = false;

void EndBossKeySilence() {
    if (!silencedByBossKey) return;
    silencedByBossKey = false;
    // Both at the player's volume; a paused game's track stays muted.
    ApplyMusicVolume();
}

std::string BossKeyText(const std::string& keyText, bool shift, bool alt, bool ctrl) {
    std::string text = keyText;
    if (shift) text = "SHIFT+" + text;
    if (alt) text = "ALT+" + text;
    if (ctrl) text = "CTRL+" + text;
    return text;
}

std::string BossKeyShown() {
    return BossKeyText(KeyName(settings.bossKey), settings.bossKeyShift != 0, settings.bossKeyAlt != 0,
                       settings.bossKeyCtrl != 0);
}

std::uint8_t WantedModifiers(std::uint8_t shift, std::uint8_t alt, std::uint8_t ctrl) {
    return static_cast<std::uint8_t>((shift ? 1 : 0) | (alt ? 2 : 0) | (ctrl ? 4 : 0));
}

std::uint8_t HeldModifiers() {
    const bool shift = iKeyDown(keys::LeftShift) || iKeyDown(keys::RightShift);
    const bool alt = iKeyDown(keys::LeftAlt) || iKeyDown(keys::RightAlt);
    const bool ctrl = iKeyDown(keys::LeftCtrl) || iKeyDown(keys::RightCtrl);
    return WantedModifiers(shift, alt, ctrl);
}

bool BossKeyClick() {
    const std::uint8_t wanted =
        WantedModifiers(settings.bossKeyShift, settings.bossKeyAlt, settings.bossKeyCtrl);
    return iKeyClick(settings.bossKey) && wanted == HeldModifiers();
}

void PutAway(bool pausedGame) {
    Silence(pausedGame);
    MinimizeGame();
}

void MinimizeGame() {
    if (FullScreenSettings()) minimizedByUser = true;
    const plat::WindowHandle window = plat::FindWindowByCaption(kCaption);
    if (window != 0) plat::SendMessage(window, plat::kMsgSysCommand, plat::kScMinimize, 0);
    if (FullScreenSettings()) reopenRequested = -1;
}
