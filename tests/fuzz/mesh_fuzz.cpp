// The .x quad description.
#include <cmath>
#include <string_view>

#include "fuzz_support.h"
#include "impact/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto shape = impact::ParseQuad(std::string_view(reinterpret_cast<const char*>(data), size));
    // Refusing the text is a fine result; an accepted quad may have a side of 1000, but 0, NaN or
    // 1000.5 stops the run.
    if (shape) {
        FUZZ_CHECK(std::isfinite(shape->width) && shape->width > 0 && shape->width <= 1000);
        FUZZ_CHECK(std::isfinite(shape->height) && shape->height > 0 && shape->height <= 1000);
    }
    return 0;
}
