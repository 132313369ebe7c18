// The controls panel, opened from the options in their place: a row
// for each action with its keys and pad button, the music and sound volumes,
// "Defaults" and "Back". Choosing an action's row waits for its next key or
// pad button; every change is saved at once.
#pragma once

#include <cstdint>
#include <string>

#include "engine/mesh_sprite.h"
#include "menus/menu_kit.h"

class TControlsMenu : public TMenuPanel {
public:
    // 1..8 the actions, then the rows below them.
    static constexpr std::uint8_t kMusicRow = 9, kSoundRow = 10, kDefaultsRow = 11, kBackRow = 12;
    std::uint8_t focus = 1;
    TMeshSprite panel, title;
    std::string notice;  // why the last key was not taken, shown under the rows for a while
    int noticeFrames = 0;

    void Create();
    void Build();
    void Open();
    void Close();
    void Update();

    void Keys() override;  // in gsControls and gsControlsCapture
    void Hover(int px, int py);
    void Click(int px, int py);
    void Hover(const PointerReading&, ScreenPoint at) override { Hover(at.px, at.py); }
    void Click(const PointerReading&, ScreenPoint at) override { Click(at.px, at.py); }
    void Frame() override { Update(); }
    void Dump(nlohmann::json& menus) const override;

private:
    void SetPanelAlpha(float alpha) override;
    void Move(bool up);
    void Choose(std::uint8_t row);
    void StepVolume(std::uint8_t row, int delta);
    void CaptureKeys();
    void Say(std::string text);
};
extern TControlsMenu controlsMenu;

bool IsControlsState(std::uint8_t state);

// The row (1..12) at a screen point, 0 for none.
int ControlsRowAt(int px, int py);
