// The record entry: after a game whose score earns a row of its table, the
// player's name and country are asked for, the row is stored, and the send
// question follows.
#pragma once

#include <cstdint>
#include <string>

#include "engine/mesh_sprite.h"
#include "menus/menu_kit.h"

class TRecordInputMenu : public TPanel {
public:
    std::uint8_t focus = 1;  // 1 name, 2 country, 3 OK, 4 cancel
    TMeshSprite panel;
    TMeshSprite countryMark;  // behind the country field while it has the focus
    TMeshSprite nameMark;
    TMeshButton okButton;
    TMeshButton cancelButton;
    double caretTime = 0;  // engine seconds of the last caret toggle
    double caretInterval = 0.5;
    bool caretVisible = true;
    std::string country;  // at most 10 characters
    std::string name;     // kept from entry to entry

    void Create();
    void Build();
    void Show();
    void ShowPanel();  // the panel and its buttons, as after a re-opened engine
    void Hide();
    void Update();  // marks, highlights and the texts, every frame of the entry
    void Move(bool up);
    void SaveRecord();
    void Abandon();

    void Keys() override;  // in gsRecordInput, gsRecordInputName, gsRecordInputCountry
    void Hover(double x, double y, int px, int py);
    void Click(double x, double y, int px, int py);
    void Hover(const PointerReading& p, ScreenPoint at) override { Hover(p.x, p.y, at.px, at.py); }
    void Click(const PointerReading& p, ScreenPoint at) override { Click(p.x, p.y, at.px, at.py); }
    void StateFrame() override { Update(); }
    void Dump(nlohmann::json& menus) const override;

private:
    void TypeInto(std::string& field);
};
extern TRecordInputMenu recordInputMenu;

// The row (1..10) the result takes.
extern std::int32_t recordPosition;

// The row of `table` (1..3) a score earns: below every row with a score at
// least as high; 0 when it earns none.
int RecordRowFor(int table, std::int32_t score);
// Moves rows `position`..9 of `table` down one and puts the result at `position`.
void InsertRecord(int table, int position, const std::string& name, std::int32_t score);

bool IsRecordInputState(std::uint8_t state);
