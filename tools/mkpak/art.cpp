// Pictures of the package: the mouse cursor, the refraction map and the demo
// level's textures.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mkpak.h"

namespace {

// Arrow pointer, hot spot at the top-left texel: 'X' outline, 'o' fill.
const char *const s_cursor[] = {
    "X...........", "XX..........", "XoX.........", "XooX........", "XoooX.......", "XooooX......", "XoooooX.....",
    "XooooooX....", "XoooooooX...", "XooooooooX..", "XoooooooooX.", "XooooooXXXXX", "XoooXooX....", "XooXXooX....",
    "XoX..XooX...", "XX...XooX...", "X.....XooX..", "......XooX..", ".......XX...",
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

namespace {

// A repeatable per-texel jitter in [-1, 1] so the surfaces are not flat colour.
double Grain(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFF) / 32767.5 - 1.0;
}

uint8_t Channel(double v) { return static_cast<uint8_t>(std::lround(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v))); }

// A 128 x 128 picture: base colour times shade(x, y) plus grain.
template <typename Shade>
mkpakImage Pattern(const double rgb[3], uint32_t seed, Shade shade) {
    mkpakImage image;
    image.width = 128;
    image.height = 128;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            const double s = shade(x, y) + 0.06 * Grain(x, y, seed);
            uint8_t *p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            for (int c = 0; c < 3; c++) {
                p[c] = Channel(rgb[c] * s);
            }
            p[3] = 255;
        }
    }
    return image;
}

// Square tiles, 2 x 2 to the picture, with dark grout and a lit top-left rim.
mkpakImage Tiles(const double rgb[3], uint32_t seed) {
    return Pattern(rgb, seed, [](int x, int y) {
        const int tx = x % 64;
        const int ty = y % 64;
        if (tx < 3 || ty < 3) {
            return 0.35;
        }
        if (tx < 6 || ty < 6) {
            return 1.15;
        }
        return 0.9 + 0.05 * (((x / 64) + (y / 64)) % 2);
    });
}

// Bricks of 32 x 16 texels, every other row shifted by half a brick.
mkpakImage Bricks(const double rgb[3], uint32_t seed) {
    return Pattern(rgb, seed, [](int x, int y) {
        const int row = y / 16;
        const int bx = (x + (row % 2) * 16) % 32;
        const int by = y % 16;
        if (bx < 2 || by < 2) {
            return 0.45;
        }
        return 0.85 + 0.1 * ((row * 7 + (x + (row % 2) * 16) / 32 * 3) % 4) / 3.0;
    });
}

// Large panels with a raised frame.
mkpakImage Panels(const double rgb[3], uint32_t seed) {
    return Pattern(rgb, seed, [](int x, int y) {
        const int px = x % 128;
        const int py = y % 128;
        const int edge = px < py ? (px < 127 - py ? px : 127 - py) : (py < 127 - px ? py : 127 - px);
        if (edge < 4) {
            return 0.5;
        }
        if (edge < 10) {
            return 1.1;
        }
        return 0.85;
    });
}

// The vial's glass: red liquid, lighter towards the top, a pale rim and a
// white cross. Bright on purpose: the world program does no lighting, so the
// vial stands out as if it glowed.
mkpakImage Vial() {
    const double red[3] = {235, 40, 45};
    return Pattern(red, 6, [](int x, int y) {
        const int edge = std::min(std::min(x, 127 - x), std::min(y, 127 - y));
        const bool cross =
            (std::abs(x - 64) < 12 && std::abs(y - 64) < 36) || (std::abs(y - 64) < 12 && std::abs(x - 64) < 36);
        if (cross) {
            return 255.0 / 45.0;  // blue (the smallest channel) saturates too: white
        }
        return edge < 8 ? 1.25 : 0.75 + 0.35 * (127 - y) / 127.0;
    });
}

}  // namespace

std::vector<mkpakPicture> MakeDemoTextures() {
    const double sand[3] = {196, 176, 140};
    const double slate[3] = {120, 140, 170};
    const double plaster[3] = {210, 205, 195};
    const double brick[3] = {170, 90, 70};
    const double brickShade[3] = {120, 64, 50};
    return {
        {"textures/demo/floor_west.png", Tiles(sand, 1)},        {"textures/demo/floor_east.png", Tiles(slate, 2)},
        {"textures/demo/ceiling.png", Panels(plaster, 3)},       {"textures/demo/wall_lit.png", Bricks(brick, 4)},
        {"textures/demo/wall_shade.png", Bricks(brickShade, 5)}, {"textures/demo/health_vial.png", Vial()},
    };
}
