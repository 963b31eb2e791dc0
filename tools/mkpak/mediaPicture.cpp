// The demo's 2D pictures: HUD icons and bars, the pause and options titles,
// the level-key icons, weapon and ammunition icons, the crosshair and the
// loading screens. Drawn on a small canvas with the console font's glyphs for
// lettering; sides are powers of two, so the textures need no padding.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media.h"
#include "mediaCanvas.h"

namespace {

using namespace mkpakCanvas;

const Colour WHITE = {255, 255, 255, 255};
const Colour GOLD = {255, 210, 80, 255};

// A TGA file: uncompressed 32-bit, rows stored bottom-up.
std::vector<uint8_t> EncodeTGA(const mkpakImage &image) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = static_cast<uint8_t>(image.width);
    out[13] = static_cast<uint8_t>(image.width >> 8);
    out[14] = static_cast<uint8_t>(image.height);
    out[15] = static_cast<uint8_t>(image.height >> 8);
    out[16] = 32;
    out[17] = 8;  // eight alpha bits, bottom-left origin
    for (int y = image.height - 1; y >= 0; y--) {
        for (int x = 0; x < image.width; x++) {
            const uint8_t *p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    return out;
}

// A heading panel.
Canvas Panel(int w, int h) {
    Canvas c(w, h);
    c.Gradient(0, 0, w, h, {60, 40, 90, 230}, {20, 14, 36, 230});
    c.Bevel(0, 0, w, h, 2, {150, 120, 200, 255}, {10, 6, 20, 255});
    return c;
}

// A panel with a title: game over.
Canvas Title(int w, int h, const std::string &text, int scale) {
    Canvas c = Panel(w, h);
    c.Text(text, w / 2, (h - 7 * scale) / 2, scale, GOLD);
    return c;
}

// The pause and options menus' headings are one picture for every language,
// so they carry a sign, not a word: the pause sign's two bars, a cog.
Canvas PauseHeading() {
    Canvas c = Panel(128, 32);
    c.Rect(55, 7, 61, 25, GOLD);
    c.Rect(67, 7, 73, 25, GOLD);
    return c;
}

Canvas OptionsHeading() {
    Canvas c = Panel(128, 32);
    const double cx = 64.0, cy = 16.0;
    // A tooth as (out, across) corners, turned to each of eight directions.
    const double tooth[4][2] = {{5.0, -2.2}, {12.0, -1.6}, {12.0, 1.6}, {5.0, 2.2}};
    for (int i = 0; i < 8; i++) {
        const double a = i * 3.14159265358979 / 4.0;
        const double ux = std::cos(a), uy = std::sin(a);
        std::vector<double> quad;
        for (const auto &corner : tooth) {
            quad.push_back(cx + ux * corner[0] - uy * corner[1]);
            quad.push_back(cy + uy * corner[0] + ux * corner[1]);
        }
        c.Polygon(quad, GOLD);
    }
    c.Disc(cx, cy, 8.5, GOLD);
    c.Disc(cx, cy, 3.5, {30, 20, 50, 255});
    return c;
}

// A round icon with a symbol drawn by `symbol`.
template <typename F>
Canvas Badge(int size, Colour rim, Colour fill, F symbol) {
    Canvas c(size, size);
    const double mid = size / 2.0;
    c.Disc(mid, mid, mid - 2, fill);
    c.Disc(mid, mid, mid - 2, rim, 3);
    symbol(c, mid);
    return c;
}

Canvas Cross(Colour rim, Colour fill, Colour mark) {
    return Badge(64, rim, fill, [mark](Canvas &c, double m) {
        c.Rect(static_cast<int>(m - 7), 14, static_cast<int>(m + 7), 50, mark);
        c.Rect(14, static_cast<int>(m - 7), 50, static_cast<int>(m + 7), mark);
    });
}

Canvas Shield() {
    Canvas c(64, 64);
    c.Polygon({8, 6, 56, 6, 56, 30, 32, 60, 8, 30}, {120, 140, 170, 255});
    c.Polygon({14, 12, 50, 12, 50, 29, 32, 52, 14, 29}, {60, 80, 120, 255});
    c.Rect(29, 14, 35, 48, {200, 210, 230, 255});
    return c;
}

Canvas Orb(Colour colour) {
    Canvas c(64, 64);
    c.Disc(32, 32, 28, {colour.r, colour.g, colour.b, 90});
    c.Disc(32, 32, 20, colour);
    c.Disc(26, 25, 7, {255, 255, 255, 170});
    return c;
}

Canvas Key(Colour colour) {
    Canvas c(32, 32);
    c.Disc(10, 16, 8, colour);
    c.Disc(10, 16, 3.5, {0, 0, 0, 255});
    c.Rect(16, 14, 30, 18, colour);
    c.Rect(24, 18, 27, 24, colour);
    c.Rect(19, 18, 22, 22, colour);
    return c;
}

Canvas Gem() {
    Canvas c(32, 32);
    c.Polygon({16, 2, 29, 12, 16, 30, 3, 12}, {80, 200, 255, 255});
    c.Polygon({16, 2, 29, 12, 16, 12}, {180, 240, 255, 255});
    c.Polygon({3, 12, 16, 12, 16, 30}, {40, 120, 200, 255});
    return c;
}

// A bar's fill, and its frame with a trough exactly where the HUD lays the
// fill: the frame is drawn at (192, 20) and the fill at (342 - its width / 2,
// 50), so the trough starts 86 across and 30 down and is as large as the
// fill. A full bar then covers the trough and an empty one leaves it dark.
constexpr int BAR_FILL_W = 128;
constexpr int BAR_FILL_H = 16;
constexpr int BAR_TROUGH_X = 342 - BAR_FILL_W / 2 - 192;
constexpr int BAR_TROUGH_Y = 50 - 20;

Canvas BarFrame(Colour accent, const std::string &label) {
    Canvas c(256, 64);
    const int x0 = BAR_TROUGH_X, y0 = BAR_TROUGH_Y, x1 = x0 + BAR_FILL_W, y1 = y0 + BAR_FILL_H;
    c.Rect(x0, y0, x1, y1, {10, 10, 16, 200});
    // The shaded edge in the accent too, so the trough's dark ends at the fill's.
    const Colour shade = {static_cast<uint8_t>(accent.r / 2), static_cast<uint8_t>(accent.g / 2),
                          static_cast<uint8_t>(accent.b / 2), 255};
    c.Bevel(x0 - 2, y0 - 2, x1 + 2, y1 + 2, 2, accent, shade);
    c.Text(label, (x0 + x1) / 2, 8, 2, accent);
    return c;
}

Canvas BarFill(Colour top, Colour bottom) {
    Canvas c(BAR_FILL_W, BAR_FILL_H);
    c.Gradient(0, 0, BAR_FILL_W, BAR_FILL_H, top, bottom);
    return c;
}

Canvas Crosshair() {
    Canvas c(32, 32);
    const Colour ink = {255, 255, 255, 255};
    c.Rect(15, 4, 17, 12, ink);
    c.Rect(15, 20, 17, 28, ink);
    c.Rect(4, 15, 12, 17, ink);
    c.Rect(20, 15, 28, 17, ink);
    c.Disc(16, 16, 1.5, ink);
    return c;
}

Canvas Loading(Colour top, Colour bottom) {
    Canvas c(512, 256);
    c.Gradient(0, 0, 512, 256, top, bottom);
    // A horizon of hills, the episode's hub seen from afar.
    for (int x = 0; x < 512; x++) {
        const double h = 170 + 18 * std::sin(x * 0.021) + 9 * std::sin(x * 0.057 + 1.0);
        c.Rect(x, static_cast<int>(h), x + 1, 256, {16, 24, 30, 255});
    }
    c.Text("ZAV", 256, 60, 8, {230, 220, 255, 255});
    return c;
}

Canvas WeaponIcon(int kind) {
    Canvas c(64, 64);
    const Colour metal = {170, 180, 200, 255};
    const Colour dark = {70, 76, 90, 255};
    if (kind == 0) {  // hands: a fist
        c.Disc(32, 34, 16, {220, 170, 130, 255});
        for (int i = 0; i < 4; i++) {
            c.Disc(20 + i * 8, 22, 5, {235, 185, 145, 255});
        }
    } else if (kind == 1) {  // pistol
        c.Rect(8, 20, 52, 30, metal);
        c.Polygon({30, 30, 42, 30, 38, 52, 26, 52}, dark);
    } else {  // launcher: a tube with a grip
        c.Rect(4, 18, 60, 34, dark);
        c.Rect(4, 20, 60, 24, metal);
        c.Disc(60, 26, 8, metal, 3);
        c.Rect(24, 34, 32, 50, dark);
    }
    return c;
}

Canvas AmmoIcon(int kind) {
    Canvas c(32, 32);
    if (kind == 0) {  // rounds
        for (int i = 0; i < 3; i++) {
            c.Rect(6 + i * 8, 10, 11 + i * 8, 28, {200, 160, 60, 255});
            c.Disc(8.5 + i * 8, 10, 2.5, {230, 200, 120, 255});
        }
    } else {  // shells
        c.Rect(8, 6, 24, 28, {150, 40, 40, 255});
        c.Rect(8, 22, 24, 28, {210, 180, 80, 255});
    }
    return c;
}

}  // namespace

std::vector<mkpakFile> MakeDemoPictures() {
    struct Picture {
        const char *name;
        Canvas canvas;
    };
    const Colour red = {200, 40, 40, 255};
    const Picture pictures[] = {
        // Menus.
        {"gfx/hud/h_pause.tga", PauseHeading()},
        {"gfx/hud/h_options.tga", OptionsHeading()},
        {"gfx/hud/h_veskicon.tga", Gem()},
        {"gfx/hud/key_gold.tga", Key({255, 200, 40, 255})},
        {"gfx/hud/key_silver.tga", Key({200, 210, 230, 255})},
        // The heads-up display.
        {"gfx/hud/h_plaque.tga",
         [] {
             Canvas c(128, 64);
             c.Gradient(0, 0, 128, 64, {40, 30, 60, 200}, {10, 8, 20, 200});
             c.Bevel(0, 0, 128, 64, 3, {140, 110, 190, 230}, {10, 6, 20, 230});
             return c;
         }()},
        {"gfx/hud/h_health.tga", Cross({120, 20, 20, 255}, {235, 235, 235, 255}, red)},
        {"gfx/hud/h_armor.tga", Shield()},
        {"gfx/hud/h_lifeforce.tga", Orb({120, 255, 140, 255})},
        {"gfx/hud/h_halvo.tga", Badge(64, GOLD, {40, 30, 80, 255},
                                      [](Canvas &c, double m) { c.Text("Z", static_cast<int>(m), 18, 4, WHITE); })},
        {"gfx/hud/h_bar_boss.tga", BarFrame({230, 80, 80, 255}, "BOSS")},
        {"gfx/hud/h_bar2.tga", BarFill({255, 90, 70, 255}, {140, 20, 20, 255})},
        {"gfx/hud/h_bar_air.tga", BarFrame({120, 190, 255, 255}, "AIR")},
        {"gfx/hud/h_bar1.tga", BarFill({150, 220, 255, 255}, {40, 100, 200, 255})},
        {"gfx/hud/h_gameover.tga", Title(256, 64, "GAME OVER", 4)},
        {"gfx/hud/w_hands.tga", WeaponIcon(0)},
        {"gfx/hud/w_pistol.tga", WeaponIcon(1)},
        {"gfx/hud/w_launcher.tga", WeaponIcon(2)},
        {"gfx/hud/a_pistol.tga", AmmoIcon(0)},
        {"gfx/hud/a_launcher.tga", AmmoIcon(1)},
        {"gfx/crosshair.png", Crosshair()},
        {"gfx/loadback.png", Loading({40, 60, 110, 255}, {150, 110, 160, 255})},
        {"gfx/loadback2.png", Loading({90, 40, 60, 255}, {220, 150, 90, 255})},
    };
    std::vector<mkpakFile> files;
    for (const Picture &p : pictures) {
        mkpakFile f;
        f.name = p.name;
        const std::string name = p.name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            EncodePNG(p.canvas.Image(), f.data);
        } else {
            f.data = EncodeTGA(p.canvas.Image());
        }
        files.push_back(std::move(f));
    }
    return files;
}
