// What the player asks of the hero in one step, read once by the game and
// handed to him: the hero never looks at keys himself.
#pragma once

struct HeroInput {
    bool left = false;     // held
    bool right = false;    // held
    bool down = false;     // held: cuts a jump short
    bool jump = false;     // pressed this step
    bool cord = false;     // pressed this step
    bool missile = false;  // pressed this step
};

// This step's actions through the player's bindings (keys and pad buttons).
HeroInput ReadHeroInput();
