// The credits' font of the view tests: every printable character 8 units wide
// and 16 tall on fonts/credits.tga, so a text line is 16 * scale high and
// 8 * scale a character wide.
//
//   MountedPak pak({{"fonts/tall.zfont", zavTest::TallFont()}, ...});
#pragma once

#include <string>

namespace zavTest {

inline std::string TallFont() {
    std::string s = "texture \"fonts/credits.tga\"\nmapchar {\n";
    for (int c = 32; c < 127; c++) {
        s += std::to_string(c) + " 0 0 8 16 0\n";
    }
    return s + "}\n";
}

}  // namespace zavTest
