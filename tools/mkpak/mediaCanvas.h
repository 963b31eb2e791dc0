// A small RGBA canvas for the generated pictures and the intro movie's
// frames: rectangles, gradients, bevels, discs, polygons and lettering in the
// console font's glyphs.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mkpak.h"

namespace mkpakCanvas {

struct Colour {
    uint8_t r, g, b, a;
};

class Canvas {
public:
    Canvas(int w, int h) {
        m_image.width = w;
        m_image.height = h;
        m_image.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    }

    // Blends c over the pixel, with its alpha times `cover` (0..1).
    void Plot(int x, int y, Colour c, double cover = 1.0) {
        if (x < 0 || y < 0 || x >= m_image.width || y >= m_image.height || cover <= 0.0) {
            return;
        }
        uint8_t *p = &m_image.rgba[(static_cast<size_t>(y) * m_image.width + x) * 4];
        const double a = std::fmin(1.0, cover) * c.a / 255.0;
        const double under = p[3] / 255.0;
        const double out = a + under * (1.0 - a);
        const uint8_t in[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; i++) {
            const double v = out > 0.0 ? (in[i] * a + p[i] * under * (1.0 - a)) / out : 0.0;
            p[i] = static_cast<uint8_t>(std::lround(v));
        }
        p[3] = static_cast<uint8_t>(std::lround(out * 255.0));
    }

    void Rect(int x0, int y0, int x1, int y1, Colour c) {
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                Plot(x, y, c);
            }
        }
    }

    // A vertical gradient from top to bottom.
    void Gradient(int x0, int y0, int x1, int y1, Colour top, Colour bottom) {
        for (int y = y0; y < y1; y++) {
            const double t = y1 - 1 > y0 ? static_cast<double>(y - y0) / (y1 - 1 - y0) : 0.0;
            const Colour c = {Mix(top.r, bottom.r, t), Mix(top.g, bottom.g, t), Mix(top.b, bottom.b, t),
                              Mix(top.a, bottom.a, t)};
            for (int x = x0; x < x1; x++) {
                Plot(x, y, c);
            }
        }
    }

    // A frame `t` pixels wide, light on top and left, dark below and right.
    void Bevel(int x0, int y0, int x1, int y1, int t, Colour light, Colour dark) {
        Rect(x0, y0, x1, y0 + t, light);
        Rect(x0, y0, x0 + t, y1, light);
        Rect(x0, y1 - t, x1, y1, dark);
        Rect(x1 - t, y0, x1, y1, dark);
    }

    // A disc with a soft edge; `ring` > 0 draws only a band that wide.
    void Disc(double cx, double cy, double radius, Colour c, double ring = 0.0) {
        for (int y = static_cast<int>(cy - radius - 1); y <= static_cast<int>(cy + radius + 1); y++) {
            for (int x = static_cast<int>(cx - radius - 1); x <= static_cast<int>(cx + radius + 1); x++) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                double cover = radius + 0.5 - d;
                if (ring > 0.0) {
                    cover = std::fmin(cover, d - (radius - ring) + 0.5);
                }
                Plot(x, y, c, std::fmax(0.0, std::fmin(1.0, cover)));
            }
        }
    }

    // A filled convex or concave polygon (even-odd rule, pixel centres).
    void Polygon(const std::vector<double> &xy, Colour c) {
        const size_t n = xy.size() / 2;
        for (int y = 0; y < m_image.height; y++) {
            for (int x = 0; x < m_image.width; x++) {
                const double px = x + 0.5, py = y + 0.5;
                bool inside = false;
                for (size_t i = 0, j = n - 1; i < n; j = i++) {
                    const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
                    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) {
                        inside = !inside;
                    }
                }
                if (inside) {
                    Plot(x, y, c);
                }
            }
        }
    }

    // Text in the console font, each glyph texel a `scale` square, centred
    // on cx; a dark shadow one texel down and right.
    void Text(const std::string &text, int cx, int top, int scale, Colour c) {
        const int advance = FONT_GLYPH_ADVANCE * scale;
        const int left = cx - static_cast<int>(text.size()) * advance / 2;
        for (int pass = 0; pass < 2; pass++) {
            const Colour ink = pass == 0 ? Colour{0, 0, 0, static_cast<uint8_t>(c.a / 2)} : c;
            const int shift = pass == 0 ? scale : 0;
            for (size_t i = 0; i < text.size(); i++) {
                const int code = static_cast<unsigned char>(text[i]);
                const int gx = (code % 16) * FONT_CELL_W;
                const int gy = (code / 16) * FONT_CELL_H;
                for (int y = 0; y < FONT_CELL_H; y++) {
                    for (int x = 0; x < FONT_CELL_W; x++) {
                        const size_t at = (static_cast<size_t>(gy + y) * FONT_TEXTURE_W + gx + x) * 4 + 3;
                        if (at >= Font().rgba.size() || Font().rgba[at] == 0) {
                            continue;
                        }
                        Rect(left + static_cast<int>(i) * advance + x * scale + shift, top + (y - 4) * scale + shift,
                             left + static_cast<int>(i) * advance + (x + 1) * scale + shift,
                             top + (y - 3) * scale + shift, ink);
                    }
                }
            }
        }
    }

    const mkpakImage &Image() const { return m_image; }

private:
    static uint8_t Mix(uint8_t a, uint8_t b, double t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); }
    static const mkpakImage &Font() {
        static const mkpakImage font = [] {
            std::string error;
            return MakeFontImage(error);
        }();
        return font;
    }

    mkpakImage m_image;
};

}  // namespace mkpakCanvas
