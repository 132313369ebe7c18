// The keys of a running game (pause, leave) and of the pause.
#pragma once

#include "menus/menu_kit.h"

class TPlayKeys : public TPanel {
public:
    void Keys() override;  // in gsPlaying and gsPaused
};
extern TPlayKeys playKeys;
