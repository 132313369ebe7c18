// The entry and the main loop: each cycle creates the window, opens the
// engine on it and drives its phases until the engine stops, then closes
// both; a re-opening request starts the next cycle.
#pragma once

#include <cstdint>
#include <string>

struct WindowConfig {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::string className = "Game";
    std::string caption = "Brimhollow";
    std::int32_t displayMode = 15360000;  // 800 x 600 x 32
    std::int32_t fullScreen = 0;          // -1 full screen
    std::int32_t modeParamA = 0;
    std::int32_t modeParamB = -1;
    // 0: the engine paces itself; 1: the two rates below; 2: the display's
    // refresh rate; 3: fixed step, no phase skipped.
    std::uint8_t frameMode = 0;
    float frameRate = 75;
    float simulationRate = 75;
    std::uint8_t bossKey = 64;
};
extern WindowConfig windowConfig;

// Six int32 for i3ImpactSettings: 0, 0, displayMode, modeParamA, fullScreen, modeParamB.
struct EngineModeRecord {
    std::int32_t values[6];
};
EngineModeRecord MakeEngineModeRecord(const WindowConfig& config);

// Scan code to virtual-key code; 0 for codes without a key.
extern std::uint8_t scanToVirtualKey[256];
void FillScanToVirtualKey();

// Entry step 2: centred on the primary screen, full screen from the settings.
void FillWindowConfig(WindowConfig& config);
void RunMainLoop(WindowConfig& config);

struct BossState;
// At start: difficulty 1, and what a boss-state file held.
void ApplyBossState(const BossState& boss);

// The whole program after the backend is chosen: files, main loop, the
// "play.url" page at the end. Returns the process exit code.
int RunProgram();

constexpr const char* kGetMessageErrorText =
    "Critical error on GetMessage function. Try to reset program? If No, then saved data will be "
    "losed!";
constexpr const char* kGetMessageErrorCaption = "Fatal error";
