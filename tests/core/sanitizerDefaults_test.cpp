// The sanitizer build's programs start with their own defaults, whichever
// compiler linked them: a runtime's own empty default must not win.
#include <gtest/gtest.h>

#include <cstring>

// Built in the sanitizer build only (tests/CMakeLists.txt).
#if defined(ZAV_SANITIZE)
extern "C" const char *__asan_default_options();

TEST(SanitizerDefaults, TheProgramsOwnAreInForce) {
    const char *options = __asan_default_options();
    ASSERT_NE(options, nullptr);
    // Without it the leak check at exit can scan from a wild address.
    EXPECT_NE(std::strstr(options, "intercept_tls_get_addr=0"), nullptr) << "in force: \"" << options << "\"";
}
#endif
