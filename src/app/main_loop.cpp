#include "app/main_loop.h"

#include <filesystem>
#include <initializer_list>
#include <string>

#include "app/frame_dispatch.h"
#include "common/controls.h"
#include "common/switches.h"
#include "app/loading_phase.h"
#include "app/window_proc.h"
#include "game/replay_session.h"
#include "net/conn_thread.h"
#include "platform/paths.h"
#include "storage/player_files.h"
#include "storage/replay_library.h"
#include "net/service_settings.h"
#include "menus/screen_flow.h"

WindowConfig windowConfig;
std::uint8_t scanToVirtualKey[256] = {};

namespace {

constexpr int kHotKeyAltTab = 100;
constexpr int kHotKeyAltF4 = 101;

void MapRange(int firstScan, std::initializer_list<int> keys) {
    int scan = firstScan;
    for (int key : keys) scanToVirtualKey[scan++] = static_cast<std::uint8_t>(key);
}

void Pump(const plat::Message& message) {
    if (message.message == plat::kMsgQuit) return;
    plat::TranslateMessage(message);
    plat::DispatchMessage(message);
}

// Waits with the window hidden, or minimised when the player put the game
// away, until the window is activated. Returns the last GetMessage result.
int WaitHidden(plat::WindowHandle window) {
    plat::ShowWindow(window, plat::ShowMode::Hide);
    if (minimizedByUser) plat::ShowWindow(window, plat::ShowMode::Minimized);
    plat::Message message;
    int got;
    waitingHidden = true;
    while ((got = plat::GetMessage(message, window)) > 0) {
        Pump(message);
        if (!handleMessages) break;
    }
    waitingHidden = false;
    if (minimizedByUser) plat::ShowWindow(window, plat::ShowMode::Normal);
    return got;
}

// Frame pacing as configured. False when the display cannot be asked.
bool ApplyFrameMode(const WindowConfig& config) {
    switch (config.frameMode) {
        case 1:
            iSimulationFrqSet(1.0f / config.simulationRate);
            iFrqSet(1.0f / config.frameRate);
            return true;
        case 2: {
            plat::DisplaySettings display;
            if (!plat::CurrentDisplaySettings(display) || display.refreshHz <= 0) return false;
            const float period = 1.0f / static_cast<float>(display.refreshHz);
            iSimulationFrqSet(period);
            iFrqSet(period);
            return true;
        }
        default:
            return true;
    }
}

// Nothing is due while the engine is not active (its window minimised): wait
// for the next message rather than spin.
void WaitForMessage() {
    plat::Message message;
    if (plat::GetMessage(message, 0) > 0) Pump(message);
}

void RunPasses(WindowConfig& config) {
    const bool fixedStep = config.frameMode == 3;
    while (i3ImpactIsRendering()) {
        plat::Message message;
        if (plat::PeekMessage(message)) {
            Pump(message);
            continue;
        }
        if (!i3ImpactIsActive() || !i3ImpactIsReady()) {
            WaitForMessage();
            continue;
        }
        i3ImpactMain();
        if (!i3ImpactIsExecuting()) continue;
        if (i3ImpactIsInitializing()) {
            i3ImpactInitBegin();
            LoadingPhase();
            i3ImpactInitEnd();
            if (i3ImpactErrorFlag()) break;
        }
        if (!i3ImpactIsRendering()) break;
        if (fixedStep || !i3ImpactIsSkippingRunPhase()) {
            i3ImpactRunBegin();
            FrameDispatch();
            // A boss-key press the dispatcher did not look at (during a
            // fade) is dropped here rather than seen in a later frame.
            config.bossKey = settings.bossKey;
            (void)iKeyClick(config.bossKey);
            i3ImpactRunEnd();
            if (reopenRequested != 0 || i3ImpactErrorFlag()) break;
        }
        if (fixedStep || !i3ImpactIsSkippingRenderPhase()) i3ImpactRender();
    }
}

// One opening of the engine on the window of this cycle.
void OpenAndRun(WindowConfig& config) {
    i3ImpactErrorFlagSet(0);
    minimizedByUser = false;
    handleMessages = true;
    if (!i3ImpactOpen(gameWindow, 0)) return;
    const EngineModeRecord mode = MakeEngineModeRecord(config);
    if (!i3ImpactSettings(mode.values)) return;
    if (iDisplayMode() > 0)
        plat::RegisterHotKey(gameWindow, kHotKeyAltTab, plat::kModAlt, scanToVirtualKey[15]);
    if (iDisplayMode() > 0)
        plat::RegisterHotKey(gameWindow, kHotKeyAltF4, plat::kModAlt, scanToVirtualKey[62]);
    if (ApplyFrameMode(config)) RunPasses(config);
    i3ImpactExitBegin();
    i3ImpactExitEnd();
}

}  // namespace

EngineModeRecord MakeEngineModeRecord(const WindowConfig& config) {
    return EngineModeRecord{{0, 0, config.displayMode, config.modeParamA, config.fullScreen,
                             config.modeParamB}};
}

void FillScanToVirtualKey() {
    for (auto& key : scanToVirtualKey) key = 0;
    scanToVirtualKey[1] = 27;
    MapRange(2, {49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 189, 187, 8, 9});
    MapRange(16, {81, 87, 69, 82, 84, 89, 85, 73, 79, 80, 219, 221, 13, 162});
    MapRange(30, {65, 83, 68, 70, 71, 72, 74, 75, 76, 186, 222, 192, 160, 220});
    MapRange(44, {90, 88, 67, 86, 66, 78, 77, 188, 190, 191, 161, 106, 164, 32, 20});
    MapRange(59, {112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 144, 145});
    MapRange(71, {103, 104, 105, 109, 100, 101, 102, 107, 97, 98, 99, 96, 110});
    MapRange(87, {122, 123});
    MapRange(156, {13, 163});
    scanToVirtualKey[181] = 111;
    scanToVirtualKey[183] = 42;
    scanToVirtualKey[184] = 165;
    scanToVirtualKey[197] = 19;
    MapRange(199, {36, 38, 33});
    scanToVirtualKey[203] = 37;
    scanToVirtualKey[205] = 39;
    MapRange(207, {35, 40, 34, 45, 46});
    MapRange(219, {91, 92, 93});
    scanToVirtualKey[223] = 95;
}

void FillWindowConfig(WindowConfig& config) {
    plat::DisplaySettings screen;
    plat::CurrentDisplaySettings(screen);
    config.left = screen.width / 2 - 400;
    config.top = screen.height / 2 - 300;
    config.right = screen.width / 2 + 400;
    config.bottom = screen.height / 2 + 300 + plat::CaptionHeight();
    config.fullScreen = settings.windowed != 1 ? -1 : 0;
    config.bossKey = settings.bossKey;
}

void RunMainLoop(WindowConfig& config) {
    FillScanToVirtualKey();
    reopenRequested = 0;
    closeRequested = false;
    plat::WindowClass windowClass;
    windowClass.name = config.className;
    windowClass.procedure = GameWindowProc;
    windowClass.iconResource = "MAINICON";
    plat::RegisterWindowClass(windowClass);

    for (;;) {
        gameWindow = plat::CreateGameWindow(config.className, config.caption, config.left,
                                            config.top, config.right - config.left,
                                            config.bottom - config.top);
        if (gameWindow == 0) return;
        config.bossKey = settings.bossKey;

        if (reopenRequested != 0) {
            if (restartNeeded) {
                reopenRequested = 0;
                config.fullScreen = settings.windowed != 1 ? -1 : 0;
                restartNeeded = false;
            } else {
                const int got = WaitHidden(gameWindow);
                reopenRequested = 0;
                if (got < 0) {
                    plat::DestroyWindow(gameWindow);
                    gameWindow = 0;
                    if (plat::WarningYesNo(kGetMessageErrorText, kGetMessageErrorCaption) ==
                        plat::BoxAnswer::Yes)
                        continue;
                    return;
                }
            }
        }

        if (!closeRequested && !plat::QuitSignalled()) OpenAndRun(config);

        if (iDisplayMode() > 0) plat::UnregisterHotKey(gameWindow, kHotKeyAltTab);
        if (iDisplayMode() > 0) plat::UnregisterHotKey(gameWindow, kHotKeyAltF4);
        i3ImpactClose();
        plat::DestroyWindow(gameWindow);
        gameWindow = 0;
        // A quit signal ends the program even when its close message went
        // with the window just destroyed.
        if (reopenRequested == 0 || closeRequested || plat::QuitSignalled()) return;
    }
}

void ApplyBossState(const BossState& boss) {
    difficulty = 1;
    // The first loading phase sets both again; a short or odd file is harmless.
    if (boss.bytes >= 1 && GameStateName(boss.gameState)[0] != '\0') SwitchState(boss.gameState);
    if (boss.bytes >= 2) inMainMenu = boss.inMainMenu != 0;
}

int RunProgram() {
    WebClient::GlobalInit();
    AdoptOlderFiles(plat::AssetRoot().empty() ? std::filesystem::path("data")
                                              : plat::AssetRoot() / "data");
    try {
        ApplyBossState(LoadPersistentData());
    } catch (const PersistentDataError& error) {
        plat::ShowError(std::string("The game cannot start: ") + error.what(), "Brimhollow");
        return 1;
    }
    // A controls file the game cannot use gives defaults, never a failed start.
    LoadControlsAtStart();
    // The last result's replay that the service did not take: once more, in
    // the background, and then no more (it goes whatever the outcome).
    if (std::optional<UnsentReplay> unsent = LoadUnsentReplay()) {
        (void)ForgetUnsentReplay();
        connThread.StartResend({std::move(unsent->token), std::move(unsent->bytes)},
                               CurrentServiceSettings().serviceRoot);
    }
    FillWindowConfig(windowConfig);
    RunMainLoop(windowConfig);
    // A game still running when the program ends keeps its replay.
    EndRecordedGame(ReplayEnding::ProgramClosed);
    // Never end with a submission under way: it is aborted and joined.
    connThread.StopAndJoin();
    // Asked to end: no page opens on the way out.
    if (plat::QuitSignalled()) return 0;
    const std::string playUrl = plat::AssetPath("play.url");
    std::error_code ec;
    if (std::filesystem::is_regular_file(playUrl, ec)) plat::ShellOpen(playUrl);
    return 0;
}
