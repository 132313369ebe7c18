// Mesa's OpenGL drivers keep some of what they allocate while a renderer is
// made, and are unloaded before the process ends, so LeakSanitizer reports
// that as leaks of an unknown module. A test that makes an OpenGL renderer
// holds one of these while it runs: what this thread allocates meanwhile is
// not counted as leaked. Every other sanitizer check stays on.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define BRIM_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIM_TEST_LEAK_CHECK 1
#endif
#endif

#ifdef BRIM_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace test_support {

class IgnoreDriverLeaks {
public:
#ifdef BRIM_TEST_LEAK_CHECK
    IgnoreDriverLeaks() { __lsan_disable(); }
    ~IgnoreDriverLeaks() { __lsan_enable(); }
#else
    IgnoreDriverLeaks() = default;
#endif
    IgnoreDriverLeaks(const IgnoreDriverLeaks&) = delete;
    IgnoreDriverLeaks& operator=(const IgnoreDriverLeaks&) = delete;
};

}  // namespace test_support
