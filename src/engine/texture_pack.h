// Texture packs: data/*.dat files holding image files one after another
// behind a directory of (offset, length) pairs, 8 bytes an entry from byte 0,
// little-endian signed 32-bit, no header and no count.
#pragma once

#include <cstdint>
#include <memory>

#include "impact/impact.h"

// An entry read into memory. The block is zero-filled before reading and
// shared by every copy of the record; a record never filled has no block and
// size 0.
struct PackEntryData {
    std::shared_ptr<std::uint8_t[]> data;
    std::int32_t size = 0;
};

// The entry as an engine texture carrying `textureId`, or 0 when the pack
// cannot be opened or its directory entry is unusable.
EngineHandle LoadPackTexture(const char* packPath, std::uint16_t entryIndex, int textureId);
// Fills `entry`; leaves it unchanged when the pack cannot be opened or the
// directory entry is unusable.
void ReadPackEntry(const char* packPath, std::uint16_t entryIndex, PackEntryData& entry);
// An engine screen sprite (the cursor) showing the picture `imagePath`; the
// texture belongs to the sprite for the rest of the run.
EngineHandle CreateScreenSprite(const char* meshPath, const char* imagePath, float scaleX,
                                float scaleY);
