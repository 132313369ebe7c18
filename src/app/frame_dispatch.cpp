#include "app/frame_dispatch.h"

#include <cmath>

#include "app/globals.h"
#include "menus/exit_menu.h"
#include "menus/help_menu.h"
#include "menus/main_menu.h"
#include "menus/menu_input.h"
#include "menus/opt_menu.h"
#include "menus/records_menu.h"

double secondsPerCount = 0;
std::int64_t lastCounter = 0;
std::uint32_t lastTick = 0;
double clockBlinkPhase = 0;
double frameScale = 1;

std::int32_t lightLevel = 0;
bool lightFadeIn = true;
Vec3 lightDirection{1, -1, 1};
Color4 lightColour{0, 0, 0, 0.3f};

void ApplyLightColour(float colour) {
    lightColour = Color4{colour, colour, colour, 0.3f};
    iLightDirectionalSet(&lightDirection, &lightColour);
}

void ApplyLight() { ApplyLightColour(static_cast<float>(lightLevel) / 100.0f); }

const char* GameStateName(std::uint8_t state) {
    switch (state) {
        case gsStartGameMenu: return "gsStartGameMenu";
        case gsPlaying: return "gsPlaying";
        case gsMainMenu: return "gsMainMenu";
        case gsOptions: return "gsOptions";
        case gsHelp: return "gsHelp";
        case gsOptionsTextEntry: return "gsOptionsTextEntry";
        case gsOptionsBossKey: return "gsOptionsBossKey";
        case gsConfirmExitGame: return "gsConfirmExitGame";
        case gsRecords: return "gsRecords";
        case gsConfirmClearRecords: return "gsConfirmClearRecords";
        case gsPaused: return "gsPaused";
        case gsConfirmExitToMenu: return "gsConfirmExitToMenu";
        case gsNextLevel: return "gsNextLevel";
        case gsRecordInput: return "gsRecordInput";
        case gsRecordInputName: return "gsRecordInputName";
        case gsRecordInputCountry: return "gsRecordInputCountry";
        case gsConfirmSendResult: return "gsConfirmSendResult";
        case gsSending: return "gsSending";
        case gsConnectFailed: return "gsConnectFailed";
        default: return "";
    }
}

double FrameSeconds(std::int64_t counterDelta, double perCount, std::uint32_t tickDelta) {
    const double dt = static_cast<double>(counterDelta) * perCount;
    if (std::fabs(dt) > 1.0 || std::fabs(dt) < 0.000001) return tickDelta * 0.001;
    return dt;
}

namespace {

// The game scene keeps its own light: the menu fade leaves it alone.
bool InGameScene() {
    return gameState == gsPlaying || gameState == gsPaused || gameState == gsConfirmExitToMenu;
}

void MeasureFrame() {
    const std::uint32_t tick = plat::TickCount();
    const std::int64_t counter = plat::PerformanceCounter();
    // Unsigned difference: stays right when the tick count wraps.
    const double dt = FrameSeconds(counter - lastCounter, secondsPerCount, tick - lastTick);
    lastCounter = counter;
    frameScale = dt / 0.013333;
    lastTick = tick;
}

// Brightens or dims the menus one step a frame, two above level 100. True
// while it runs: the frame then does nothing else.
bool MenuFade() {
    if (lightLevel <= 0 || lightLevel >= 200 || InGameScene()) return false;
    const int step = lightFadeIn ? 1 : -1;
    lightLevel += step;
    if (lightLevel > 100) lightLevel += step;
    ApplyLight();
    return true;
}

void GameFade() {
    if (!InGameScene() || lightLevel <= 50 || lightLevel >= 200) return;
    lightLevel += lightFadeIn ? 2 : -2;
    ApplyLight();
}

void PrintPauseText() {
    if (gameState != gsPaused) return;
    iPrintColorSet(0.65f, 0.2f, 0.6f, 1);
    const Vec2 position{2, 0};
    const Vec2 scale{2, 2};
    iPrintCentered("P A U S E", &position, &scale, 1, firstFont, 0);
    iPrintColorSet(1, 1, 1, 1);
}

}  // namespace

void FrameDispatch() {
    MeasureFrame();
    if (MenuFade()) return;

    KeyboardInput();
    PointerHover();
    PointerClick();

    if (gameState == gsHelp) helpMenu.Update();
    if (IsQuestionState(gameState) || gameState == gsSending) exitMenu.DrawTexts();
    if (gameState == gsRecords) recordsMenu.Update();

    GameFade();

    if (inMainMenu) AnimateDecorations();

    optMenu.Update();
    helpMenu.Update();
    mainMenu.Update();
    recordsMenu.Update();

    if (IsQuestionState(gameState)) exitMenu.Update();

    PrintPauseText();
}
