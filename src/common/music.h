// The two music tracks and the operations every screen uses to start and
// end them.
#pragma once

#include "impact/impact.h"

extern EngineHandle menuMusic;  // sound/musmenu.wav
extern EngineHandle gameMusic;  // sound/musgame.wav

void CreateMusic();             // both tracks, for the loading phase
void StartMusic(int track);     // 1 menu, 2 game, endless at full volume; only with music on
void EndMusic();                // stops both tracks
