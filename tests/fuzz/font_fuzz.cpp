// .wid fonts: the metrics, then the embedded atlas through the engine.
#include "fuzz_support.h"
#include "impact/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto metrics = impact::ParseWid(data, size);
    if (metrics) {
        for (const impact::Glyph& g : metrics->glyphs) {
            if (!g.present) continue;
            FUZZ_CHECK(g.atlasX >= 0 && g.atlasY >= 0 && g.width >= 0 && g.height >= 0);
            FUZZ_CHECK(g.atlasX + g.width <= metrics->atlasWidth);
            FUZZ_CHECK(g.atlasY + g.height <= metrics->atlasHeight);
        }
        FUZZ_CHECK(metrics->atlasPng.size() <= size);
    }
    fuzz::OpenEngine();
    const std::string path = fuzz::WriteScratch("data/font.wid", data, size);
    // A font must come with metrics that parse, but the reverse is not asked: parsed metrics may
    // still give no font.
    if (iFontCreate(path.c_str(), 0)) {
        FUZZ_CHECK(metrics.has_value());
        // Fonts live until the engine closes.
        i3ImpactClose();
        // OpenEngine opens the engine on its first call only, so without this the next input would
        // run against a closed one.
        FUZZ_CHECK(i3ImpactOpen(0, 0) == 1);
    }
    fuzz::ExpectNothingLive();
    return 0;
}
