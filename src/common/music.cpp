/*
 * Plays the two tracks, with the game track's loudness the product of its own factor and the
 * player's MusicVolume. CreateMusic supplies the handles the rest work on.
 */
#include "common/music.h"

#include "common/controls.h"
#include "storage/player_files.h"

EngineHandle menuMusic = 0;
EngineHandle gameMusic = 0;

namespace {
// Kept apart from the player's volume: a track muted to 0 stays silent when ApplyMusicVolume runs,
// and its factor survives for ResumeGameMusic.
float gameMusicVolume = 1.0f;
}

void CreateMusic() {
    menuMusic = iSoundCreate("sound\\musmenu.wav", 0);
    gameMusic = iSoundCreate("sound\\musgame.wav", 0);
}

void StartMusic(int track) {
    if (!settings.musicOn) return;
    // Any other track number gives 0 and starts nothing.
    const EngineHandle music = track == 1 ? menuMusic : track == 2 ? gameMusic : 0;
    if (music == 0) return;
    // A track left muted by the pause or the leave question plays aloud again.
    if (track == 2) gameMusicVolume = 1.0f;
    iSoundVolumeSet(music, MusicVolume());
    iSoundPlayNow(music, -1);
}

void SetGameMusicVolume(float volume) {
    gameMusicVolume = volume;
    iSoundVolumeSet(gameMusic, volume * MusicVolume());
}

void ResumeGameMusic() {
    if (!settings.musicOn) return;
    iSoundVolumeSet(gameMusic, gameMusicVolume * MusicVolume());
    iSoundPlayNow(gameMusic, -1);
}

void ApplyMusicVolume() {
    iSoundVolumeSet(menuMusic, MusicVolume());
    iSoundVolumeSet(gameMusic, gameMusicVolume * MusicVolume());
}

void EndMusic() {
    iSoundStop(menuMusic, 0);
    iSoundStop(gameMusic, 0);
}
