// Counting what a test captured from the console: the lines that contain a
// text, as a player reading the log would find them.
//
//   std::vector<std::string> printed;   // filled by a console capture
//   EXPECT_EQ(zavTest::LinesContaining(printed, "at most 2048 trails"), 1);
#pragma once

#include <string>
#include <vector>

namespace zavTest {

inline int LinesContaining(const std::vector<std::string> &lines, const std::string &text) {
    int n = 0;
    for (const std::string &line : lines) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

}  // namespace zavTest
