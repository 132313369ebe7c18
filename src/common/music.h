// The two music tracks and the operations every screen uses to start and
// end them.
#pragma once

#include "impact/impact.h"

extern EngineHandle menuMusic;  // sound/musmenu.wav
extern EngineHandle gameMusic;  // sound/musgame.wav

void CreateMusic();             // both tracks, for the loading phase
void StartMusic(int track);     // 1 menu, 2 game, endless at full volume; only with music on
// The player's music volume (MusicVolume) scales every volume set here; after
// it changes, both tracks take it at once.
void ApplyMusicVolume();
void EndMusic();                // stops both tracks
// The game track's volume (the pause and the leave question mute it), kept
// so that a re-opened engine plays it on as it was.
void SetGameMusicVolume(float volume);
// After a re-opening of the engine during a game: the game track again, at
// the volume it had; only with music on.
void ResumeGameMusic();
