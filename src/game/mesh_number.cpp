/*
 * Shows an integer right-aligned in a fixed row of digit sprites: the units digit sits in the last
 * slot and higher digits fill the slots before it. Init must create the sprites before Show, and
 * CreateDigitTextures must have filled the shared handles that Show assigns.
 */
#include "game/mesh_number.h"

#include <string>

#include "engine/texture_pack.h"

EngineHandle digitTextures[10] = {};

namespace {
constexpr int kDigitTextureId = 1002030;
}

void CreateDigitTextures() {
    for (int d = 0; d <= 9; ++d)
        digitTextures[d] = LoadPackTexture("data\\Numbers.dat", static_cast<std::uint16_t>(d),
                                           kDigitTextureId + d);
}

int DecimalLength(std::int32_t value) { return static_cast<int>(std::to_string(value).size()); }

void TMeshNumber::Init(int p, Vec2 s) {
    priority = p;
    size = s;
    for (int slot = 1; slot <= kSlots; ++slot) {
        digits[slot].CreateEmpty(priority);
        ScaleMesh(digits[slot].mesh, size.x, size.y);
    }
}

void TMeshNumber::Show(std::int32_t value, double x, double y) {
    for (std::int32_t& v : values) v = 0;
    int first = kSlots + 1;
    // Zero needs its own case, since the loop below stops at once for it and would show nothing.
    if (value == 0) {
        first = kSlots;
    } else {
        // A negative value writes no digit: nothing shows.
        for (int slot = kSlots; value > 0 && slot >= 1; --slot) {
            // For 305 slots 20, 19 and 18 get 5, 0 and 3, and first ends at 18.
            values[slot] = value % 10;
            value /= 10;
            first = slot;
        }
    }
    firstShown = first;
    // Clears the digits of a longer earlier value: going from 100 to 99 would otherwise leave the
    // old leading digit standing.
    Hide();
    for (int slot = first; slot <= kSlots; ++slot) {
        const EngineHandle mesh = digits[slot].mesh;
        iMeshTextureReset(mesh);
        iMeshTextureSet(mesh, digitTextures[values[slot]]);
        PlaceMesh(mesh, WorldToScreenX(x + 0.6 * (slot - first)), WorldToScreenY(y));
        iMeshShow(mesh);
    }
}

void TMeshNumber::Hide() {
    for (int slot = 1; slot <= kSlots; ++slot) digits[slot].Hide();
}
