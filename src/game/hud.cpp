/*
 * Reads the game's counters afresh on each call and passes them to number sprites, a mesh and the
 * text printer; the blink phase carries over between calls.
 */
#include "game/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/frame_clock.h"
#include "common/switches.h"
#include "game/game.h"

std::string ClockText(double clock) {
    // Rounds up a running second: 59.3 gives 60, shown as 01:00, and 0.4 still shows 00:01.
    const long t = static_cast<long>(std::trunc(clock)) + 1;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", t / 60, t % 60);
    return text;
}

void DrawHud() {
    iPrintColorSet(1, 1, 1, 1);
    const std::int32_t score = game.GetScore();
    gameView.scoreNumber.Show(score, 5.3 - 0.35 * DecimalLength(score), 10.9);

    iMeshTextureReset(gameView.livesIcon.mesh);
    // The clamp keeps the index within 1 to 3, so zero lives still shows picture 1.
    iMeshTextureSet(gameView.livesIcon.mesh, gameView.livesTextures[std::clamp(game.GetLives(), 1, 3)]);

    const std::int32_t ammo = game.GetAmmo();
    gameView.ammoNumber.Show(ammo, -2.3 - 0.35 * DecimalLength(ammo), 11.15);

    if (game.clock < 10) {
        // Under ten seconds the clock pulses between white and red.
        clockBlinkPhase += 0.1;
        if (clockBlinkPhase > 2 * std::numbers::pi) clockBlinkPhase = 0;
        // Phase 0 gives fade 0, pure red; a quarter turn gives 1, white.
        const float fade = 1.0f - static_cast<float>(std::fabs(std::cos(clockBlinkPhase)));
        iPrintColorSet(1, fade, fade, 1);
    }
    const std::string text = ClockText(game.clock);
    const Vec2 position{12.1f, 10.8f};
    const Vec2 scale{0.5f, 0.5f};
    iPrint(text.c_str(), &position, &scale, 0.1f, secondFont);
    iPrintColorSet(1, 1, 1, 1);
}
