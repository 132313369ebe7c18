// The three local high-score tables, one per difficulty, in a panel beside
// the main menu, with buttons to clear the shown table and open its online page.
#pragma once

#include <cstdint>
#include <string>

#include "engine/mesh_sprite.h"
#include "menus/menu_kit.h"
#include "storage/player_files.h"

class TRecordsMenu : public TMenuPanel {
public:
    std::uint8_t focus = 1;  // bottom row: 1 clear, 2 world page
    TMeshSprite panel;
    TMeshSprite title;
    std::uint8_t shownTable = 1;  // 1..3
    TMeshButton clearButton;
    TMeshButton worldButton;
    TMeshButton tableButtons[3];
    bool onTables = false;  // the keyboard is in the row of table buttons
    // The table row picked to watch its replay (1..10; Down from the bottom
    // buttons, or the pointer over it); 0 when none.
    std::uint8_t pickedRow = 0;
    // A line under the table about the result just sent (its replay did not
    // go up); empty when there is nothing to say. Gone when the panel closes.
    std::string note;

    void Create();
    void Build();
    void Open();
    void Close();
    void Update();
    void Move(bool right);
    void AskClear();
    void OpenWorldPage();
    void WatchPickedRow();

    void Keys() override;  // in gsRecords
    void Hover(int px, int py);
    void Click(int px, int py);
    void Hover(const PointerReading&, ScreenPoint at) override { Hover(at.px, at.py); }
    void Click(const PointerReading&, ScreenPoint at) override { Click(at.px, at.py); }
    void StateFrame() override { Update(); }
    void Frame() override { Update(); }
    void Dump(nlohmann::json& menus) const override;

private:
    void SetPanelAlpha(float alpha) override;
};
extern TRecordsMenu recordsMenu;

// What a table row shows: the name (its stored length, ten at most) and the
// score in decimal, each printed right-aligned in its column.
struct RecordCells {
    std::string name, score;
};
RecordCells RecordRowCells(const RecordRow& row);
