// The keys of a running game (pause, leave), of the pause, and of watching a
// replay (Esc or the pad's East stops, pause, left and right change the speed).
#pragma once

#include "menus/menu_kit.h"

class TPlayKeys : public TPanel {
public:
    void Keys() override;  // in gsPlaying, gsPaused and gsWatching
};
extern TPlayKeys playKeys;

// The pause key's pause of a running game: the scene darkens, the music and
// the hero's steps go quiet. Also taken when a window loses the focus in play.
void PauseGame();
