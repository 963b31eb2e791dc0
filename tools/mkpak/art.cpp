// Pictures of the package: the mouse cursor and the refraction map.
#include <cmath>
#include <cstring>

#include "mkpak.h"

namespace {

// Arrow pointer, hot spot at the top-left texel: 'X' outline, 'o' fill.
const char *const s_cursor[] = {
    "X...........",
    "XX..........",
    "XoX.........",
    "XooX........",
    "XoooX.......",
    "XooooX......",
    "XoooooX.....",
    "XooooooX....",
    "XoooooooX...",
    "XooooooooX..",
    "XoooooooooX.",
    "XooooooXXXXX",
    "XoooXooX....",
    "XooXXooX....",
    "XoX..XooX...",
    "XX...XooX...",
    "X.....XooX..",
    "......XooX..",
    ".......XX...",
};

}  // namespace

mkpakImage MakeCursorImage() {
    mkpakImage image;
    image.width = 16;
    image.height = 32;
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    const int rows = static_cast<int>(sizeof(s_cursor) / sizeof(s_cursor[0]));
    for (int y = 0; y < rows; y++) {
        const int len = static_cast<int>(std::strlen(s_cursor[y]));
        for (int x = 0; x < len && x < image.width; x++) {
            uint8_t *p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            if (s_cursor[y][x] == 'X') {
                p[0] = p[1] = p[2] = 0;
                p[3] = 255;
            } else if (s_cursor[y][x] == 'o') {
                p[0] = p[1] = p[2] = 255;
                p[3] = 255;
            }
        }
    }
    return image;
}

// A tileable field of small offsets around the neutral 128: red and green
// carry the x and y displacement, blue stays full.
mkpakImage MakeRefractionImage() {
    mkpakImage image;
    image.width = 64;
    image.height = 64;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    const double twoPi = 6.283185307179586;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            const double u = twoPi * x / image.width;
            const double v = twoPi * y / image.height;
            const double dx = 0.6 * std::sin(u * 2.0 + std::cos(v)) + 0.4 * std::sin(v * 3.0);
            const double dy = 0.6 * std::cos(v * 2.0 + std::sin(u)) + 0.4 * std::cos(u * 3.0);
            uint8_t *p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            p[0] = static_cast<uint8_t>(std::lround(128.0 + 100.0 * dx));
            p[1] = static_cast<uint8_t>(std::lround(128.0 + 100.0 * dy));
            p[2] = 255;
            p[3] = 255;
        }
    }
    return image;
}
