// Reading texture packs with the standard library. The directory is outside
// input: an entry whose numbers point nowhere sensible gives nothing rather
// than a crash or an allocation the size of the number.
#include "engine/texture_pack.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <optional>

#include "engine/vec.h"
#include "platform/paths.h"

namespace {

struct Entry {
    std::int32_t offset, length;
};

std::int32_t ReadInt32(const unsigned char* p) {
    std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

// Reads the entry's block. Nothing when the pack cannot be opened, the
// directory entry lies beyond the file, or its data lies outside the file
// or is larger than the whole pack. Data that starts inside the file and runs
// past its end is read as far as it goes; the rest of the block stays zero.
std::optional<PackEntryData> ReadEntry(const char* packPath, std::uint16_t index) {
    if (!packPath) return std::nullopt;
    // Either separator, relative to the asset root.
    std::ifstream file(plat::AssetPath(packPath), std::ios::binary);
    if (!file) return std::nullopt;
    file.seekg(0, std::ios::end);
    const std::streamoff fileSize = file.tellg();
    if (fileSize < 0) return std::nullopt;

    const std::streamoff directoryAt = std::streamoff(index) * 8;
    if (directoryAt + 8 > fileSize) return std::nullopt;
    unsigned char raw[8];
    file.seekg(directoryAt);
    if (!file.read(reinterpret_cast<char*>(raw), sizeof raw)) return std::nullopt;
    const Entry entry{ReadInt32(raw), ReadInt32(raw + 4)};

    if (entry.offset < 0 || entry.length < 0) return std::nullopt;
    if (entry.length > fileSize) return std::nullopt;
    if (entry.offset > fileSize || (entry.length > 0 && entry.offset == fileSize)) {
        return std::nullopt;
    }

    PackEntryData data;
    data.data = std::make_shared<std::uint8_t[]>(static_cast<std::size_t>(entry.length));  // zeroed
    data.size = entry.length;
    file.seekg(entry.offset);
    file.read(reinterpret_cast<char*>(data.data.get()), entry.length);  // a short read keeps zeros
    return data;
}

}  // namespace

EngineHandle LoadPackTexture(const char* packPath, std::uint16_t entryIndex, int textureId) {
    auto entry = ReadEntry(packPath, entryIndex);
    if (!entry) return 0;
    return iTextureCreateFromMemory(entry->data.get(), entry->size, textureId);
}

void ReadPackEntry(const char* packPath, std::uint16_t entryIndex, PackEntryData& entry) {
    if (auto read = ReadEntry(packPath, entryIndex)) entry = std::move(*read);
}

EngineHandle CreateScreenSprite(const char* meshPath, const char* imagePath, float scaleX,
                                float scaleY) {
    EngineHandle sprite = iSpriteCreate(meshPath, 0);
    iSpriteTextureSwap(sprite, iTextureCreate(imagePath));
    Vec2 scale = MakeVec2(scaleX, scaleY);
    iSpriteScaleSet(sprite, &scale);
    return sprite;
}
