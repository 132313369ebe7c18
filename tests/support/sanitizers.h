// BRIM_SANITIZED is defined in a build with AddressSanitizer, where memory
// figures are the sanitizer's and some loads are too slow to be worth running.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define BRIM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIM_SANITIZED 1
#endif
#endif
