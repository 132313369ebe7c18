// Numbers on the heads-up display: a row of up to 20 digit pictures.
#pragma once

#include <cstdint>

#include "engine/mesh_sprite.h"

// Digit d is data/Numbers.dat entry d, shared by every number; made by the
// loading phase.
extern EngineHandle digitTextures[10];
void CreateDigitTextures();

class TMeshNumber {
public:
    static constexpr int kSlots = 20;
    TMeshSprite digits[kSlots + 1];       // slots 1..20; slot 20 is the units digit
    std::int32_t values[kSlots + 1] = {};
    std::int32_t priority = 0;
    Vec2 size{0, 0};                      // pixels of one digit

    void Init(int priority, Vec2 size);   // creates the 20 digit sprites
    // The value's digits from print position (x, y) on, 0.6 units apart; a
    // negative value shows nothing.
    void Show(std::int32_t value, double x, double y);
    void Hide();
    // The first slot shown by the last Show (21: none).
    int FirstShownSlot() const { return firstShown; }

private:
    int firstShown = kSlots + 1;
};

// Characters of the value written in decimal, a minus sign included.
int DecimalLength(std::int32_t value);
