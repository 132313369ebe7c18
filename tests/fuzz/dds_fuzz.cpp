// Our uncompressed DDS: the header's masks and size against the pixels there are.
#include "fuzz_support.h"
#include "impact/formats.h"
#include "platform/picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = impact::DecodeDds(data, size);
    if (image) {
        FUZZ_CHECK(plat::PictureSizeAcceptable(image->width, image->height));
        FUZZ_CHECK(image->pixels.size() == std::size_t(image->width) * image->height * 4);
        FUZZ_CHECK(size >= 128 + image->pixels.size());
    }
    if (!impact::LooksLikeDds(data, size)) return 0;  // the picture target's ground
    fuzz::OpenEngine();
    const std::string path = fuzz::WriteScratch("data/picture.dds", data, size);
    const EngineHandle texture = iTextureCreate(path.c_str());
    FUZZ_CHECK((texture != 0) == image.has_value());
    iTextureDestroy(texture);
    fuzz::ExpectNothingLive();
    return 0;
}
