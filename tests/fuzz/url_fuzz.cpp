// Internet shortcut (.url) files: only a web or mail address comes out.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "fuzz_support.h"
#include "platform/platform_internal.h"

namespace {

bool StartsWithScheme(std::string address) {
    std::transform(address.begin(), address.end(), address.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (address.rfind(scheme, 0) == 0 && address.size() > std::strlen(scheme)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto address = plat::detail::ShortcutAddress(text);
    if (address) {
        FUZZ_CHECK(StartsWithScheme(*address));
        FUZZ_CHECK(address->size() <= 4096);
        FUZZ_CHECK(std::none_of(address->begin(), address->end(), [](unsigned char c) {
            return c <= 0x20 || c == 0x7f;
        }));
    }
    // Through the file, as a shell open reads it (the first 64 KiB).
    const std::string path = fuzz::WriteScratch("link.url", data, size);
    const auto resolved = plat::detail::ResolveShellTarget(path);
    if (size <= 64 * 1024) FUZZ_CHECK(resolved == address);
    return 0;
}
