// Turns fatal errors into C++ exceptions for the duration of a test, so a test
// can assert the exact message of an error or failed check:
//
//   EXPECT_FATAL(arr[5], "Assertion failed: index < length");   // prefix match
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

struct zavFatalException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Installs the throwing handler while alive.
class zavFatalCapture {
public:
    zavFatalCapture();
    ~zavFatalCapture();
    zavFatalCapture(const zavFatalCapture &) = delete;
    zavFatalCapture &operator=(const zavFatalCapture &) = delete;

private:
    void (*m_previous)(const char *);
};

// Runs fn and returns the fatal message it raised, or "<no fatal error>".
template <typename F>
std::string zavCatchFatal(F &&fn) {
    zavFatalCapture capture;
    try {
        fn();
    } catch (const zavFatalException &e) {
        return e.what();
    }
    return "<no fatal error>";
}

#define EXPECT_FATAL(stmt, prefix)                                                     \
    do {                                                                               \
        std::string zav_msg_ = zavCatchFatal([&] { (void)(stmt); });                   \
        EXPECT_EQ(zav_msg_.rfind(prefix, 0), 0u) << "fatal message was: " << zav_msg_; \
    } while (0)
