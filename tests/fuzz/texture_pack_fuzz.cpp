// Texture packs: the directory of (offset, length) pairs and the pictures it
// points at, as the game loads them.
#include <algorithm>

#include "engine/texture_pack.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::OpenEngine();
    const std::string path = fuzz::WriteScratch("data/pack.dat", data, size);
    // The first entries and one far past the directory.
    const std::size_t entries = std::min<std::size_t>(size / 8, 6);
    for (std::size_t i = 0; i <= entries; ++i) {
        const auto index = std::uint16_t(i == entries ? 0xffff : i);
        PackEntryData entry;
        ReadPackEntry(path.c_str(), index, entry);
        FUZZ_CHECK(entry.size >= 0 && std::size_t(entry.size) <= size);
        FUZZ_CHECK((entry.size == 0) || entry.data);
        const EngineHandle texture = LoadPackTexture(path.c_str(), index, int(i) + 1);
        iTextureDestroy(texture);
    }
    fuzz::ExpectNothingLive();
    return 0;
}
