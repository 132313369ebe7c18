#include "app/window_proc.h"

#include "common/boss_key.h"
#include "common/game_events.h"
#include "common/switches.h"
#include "menus/play_keys.h"
#include "menus/screen_flow.h"
#include "storage/player_files.h"

bool closeRequested = false;
bool waitingHidden = false;

std::intptr_t GameWindowProc(plat::WindowHandle window, std::uint32_t message,
                             std::uintptr_t wParam, std::intptr_t lParam) {
    if (!handleMessages) return 0;
    switch (message) {
        case plat::kMsgActivate:
            // Any activation message ends the wait of a window put away.
            if (minimizedByUser && waitingHidden) {
                plat::PostQuitMessage(0);
                handleMessages = false;
                return 0;
            }
            break;
        case plat::kMsgPaint:
            if (i3ImpactIsReady()) iScreenWipe(0, 0, 0);
            break;
        case plat::kMsgClose:
            i3ImpactIsRenderingSet(0);
            closeRequested = true;
            plat::PostQuitMessage(0);
            return 0;
        case plat::kMsgActivateApp:
            // Full screen lost to another program: close the engine and wait
            // minimised, as after the boss key, so the task bar brings the
            // game back; a running game comes back paused.
            if ((wParam & 0xFF) == 0 && !i3ImpactIsInitializing() && i3ImpactIsRendering() &&
                iDisplayMode() > 0) {
                if (gameState == gsPlaying) {
                    SwitchState(gsPaused);
                    NoteGameEvent(game_event::FocusLost);
                }
                minimizedByUser = true;
                reopenRequested = -1;
                return 0;
            }
            // In a window the game stays open, but a player busy elsewhere
            // is not playing: the game waits, paused as by the pause key,
            // until the player resumes it.
            if ((wParam & 0xFF) == 0 && gameState == gsPlaying && iDisplayMode() == 0) {
                PauseGame();
                NoteGameEvent(game_event::FocusLost);
            }
            break;
        case plat::kMsgHotKey:
            if (gameState == gsOptionsBossKey) SwitchState(gsOptions);
            if (gameState == gsControlsCapture) SwitchState(gsControls);
            break;
        default:
            break;
    }
    return plat::DefWindowProc(window, message, wParam, lParam);
}
