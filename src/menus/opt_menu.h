// The options panel: display mode, music, sound, the player's country and
// the boss key, each change saved and applied at once.
#pragma once

#include <cstdint>
#include <string>

#include "engine/mesh_sprite.h"
#include "menus/menu_kit.h"
#include "storage/player_files.h"

// The panel's working copy of the settings.
extern Settings editedSettings;

class TOptMenu : public TMenuPanel {
public:
    std::uint8_t focus = 1;  // 1 display, 2 music, 3 sound, 4 text, 5 boss key, 6 controls
    TMeshSprite panel;
    TMeshSprite title;
    TMeshSprite rowMark1, rowMark2, rowMark3, rowMark4a, rowMark5a, rowMark4b, rowMark5b;
    TMeshButton windowedButton, fullScreenButton;
    TMeshButton musicOnButton, musicOffButton;
    TMeshButton soundOnButton, soundOffButton;
    TMeshButton controlsButton;  // opens the controls panel
    // restartNeeded is the switch of common/switches.h, read and cleared by the main loop.
    double caretTime = 0;
    double caretInterval = 0.5;
    bool caretVisible = false;

    void Create();
    void Build();
    void Open();
    void Close();  // saves and applies the settings
    void CloseOptions();
    void ApplySettings();
    void Move(bool up);
    void ToggleRow(int row);
    void Update();

    void Keys() override;  // in gsOptions, gsOptionsTextEntry and gsOptionsBossKey
    void Hover(int px, int py);
    void Click(int px, int py);
    void Hover(const PointerReading&, ScreenPoint at) override { Hover(at.px, at.py); }
    void Click(const PointerReading&, ScreenPoint at) override { Click(at.px, at.py); }
    void Frame() override { Update(); }
    void Dump(nlohmann::json& menus) const override;

    // What the boss key's row says of a refused key, for a few seconds.
    std::string notice;
    int noticeFrames = 0;

private:
    void SetPanelAlpha(float alpha) override;
    void TextEntryKeys();
    void BossKeyKeys();
};
extern TOptMenu optMenu;

// Whether a row area (1..6) holds the screen point.
bool OptionsRowContains(int row, int px, int py);
