// Pictures as the engine takes them from memory (pack entries, font atlases):
// PNG, JPEG and DDS by signature, anything else refused.
#include "fuzz_support.h"
#include "platform/picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto picture = plat::DecodePicture(data, size)) {
        FUZZ_CHECK(plat::PictureSizeAcceptable(picture->width, picture->height));
        FUZZ_CHECK(picture->pixels.size() == std::size_t(picture->width) * picture->height * 4);
    }
    fuzz::OpenEngine();
    const EngineHandle texture = iTextureCreateFromMemory(data, int(size), 0);
    if (texture) {
        FUZZ_CHECK(impact::Live().decodedPictures == 1);
        iTextureDestroy(texture);
    } else {
        const auto events = impact::TakeEvents();
        FUZZ_CHECK(events.size() == 1);
        FUZZ_CHECK(events[0].kind == (size ? impact::EventKind::BadFile
                                           : impact::EventKind::MissingFile));
    }
    fuzz::ExpectNothingLive();
    return 0;
}
