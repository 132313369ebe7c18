// The keys of a running game (pause, leave), of the pause, and of watching a
// replay (Esc or the pad's East stops, pause, left and right change the speed).
#pragma once

#include "menus/menu_kit.h"

class TPlayKeys : public TPanel {
public:
    void Keys() override;  // in gsPlaying, gsPaused and gsWatching
};
extern TPlayKeys playKeys;
