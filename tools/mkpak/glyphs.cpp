// The console font and the menu fonts, drawn from a glyph table of our own:
// 5 x 7 glyphs with two rows below the baseline for descenders, '#' set and
// '.' clear, rows separated by blanks.
#include <array>
#include <cstring>
#include <sstream>

#include "mkpak.h"

namespace {

struct Glyph {
    char code;
    const char *rows;
};

const Glyph s_glyphs[] = {
    {' ', "..... ..... ..... ..... ..... ..... ....."},
    {'!', "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.."},
    {'"', ".#.#. .#.#. ..... ..... ..... ..... ....."},
    {'#', ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#."},
    {'$', "..#.. .#### #.#.. .###. ..#.# ####. ..#.."},
    {'%', "##... ##..# ...#. ..#.. .#... #..## ...##"},
    {'&', ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#"},
    {'\'', "..#.. ..#.. ..... ..... ..... ..... ....."},
    {'(', "...#. ..#.. .#... .#... .#... ..#.. ...#."},
    {')', ".#... ..#.. ...#. ...#. ...#. ..#.. .#..."},
    {'*', "..... ..#.. #.#.# .###. #.#.# ..#.. ....."},
    {'+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....."},
    {',', "..... ..... ..... ..... ..... ..#.. ..#.. .#..."},
    {'-', "..... ..... ..... ##### ..... ..... ....."},
    {'.', "..... ..... ..... ..... ..... .##.. .##.."},
    {'/', "..... ....# ...#. ..#.. .#... #.... ....."},
    {'0', ".###. #...# #..## #.#.# ##..# #...# .###."},
    {'1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'2', ".###. #...# ....# ...#. ..#.. .#... #####"},
    {'3', "##### ...#. ..#.. ...#. ....# #...# .###."},
    {'4', "...#. ..##. .#.#. #..#. ##### ...#. ...#."},
    {'5', "##### #.... ####. ....# ....# #...# .###."},
    {'6', "..##. .#... #.... ####. #...# #...# .###."},
    {'7', "##### ....# ...#. ..#.. .#... .#... .#..."},
    {'8', ".###. #...# #...# .###. #...# #...# .###."},
    {'9', ".###. #...# #...# .#### ....# ...#. .##.."},
    {':', "..... .##.. .##.. ..... .##.. .##.. ....."},
    {';', "..... .##.. .##.. ..... .##.. .##.. .#..."},
    {'<', "...#. ..#.. .#... #.... .#... ..#.. ...#."},
    {'=', "..... ..... ##### ..... ##### ..... ....."},
    {'>', ".#... ..#.. ...#. ....# ...#. ..#.. .#..."},
    {'?', ".###. #...# ....# ...#. ..#.. ..... ..#.."},
    {'@', ".###. #...# ....# .##.# #.#.# #.#.# .###."},
    {'A', ".###. #...# #...# ##### #...# #...# #...#"},
    {'B', "####. #...# #...# ####. #...# #...# ####."},
    {'C', ".###. #...# #.... #.... #.... #...# .###."},
    {'D', "###.. #..#. #...# #...# #...# #..#. ###.."},
    {'E', "##### #.... #.... ####. #.... #.... #####"},
    {'F', "##### #.... #.... ####. #.... #.... #...."},
    {'G', ".###. #...# #.... #.### #...# #...# .####"},
    {'H', "#...# #...# #...# ##### #...# #...# #...#"},
    {'I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'J', "..### ...#. ...#. ...#. ...#. #..#. .##.."},
    {'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"},
    {'L', "#.... #.... #.... #.... #.... #.... #####"},
    {'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"},
    {'N', "#...# #...# ##..# #.#.# #..## #...# #...#"},
    {'O', ".###. #...# #...# #...# #...# #...# .###."},
    {'P', "####. #...# #...# ####. #.... #.... #...."},
    {'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#"},
    {'R', "####. #...# #...# ####. #.#.. #..#. #...#"},
    {'S', ".#### #.... #.... .###. ....# ....# ####."},
    {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'U', "#...# #...# #...# #...# #...# #...# .###."},
    {'V', "#...# #...# #...# #...# #...# .#.#. ..#.."},
    {'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#."},
    {'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#"},
    {'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.."},
    {'Z', "##### ....# ...#. ..#.. .#... #.... #####"},
    {'[', ".###. .#... .#... .#... .#... .#... .###."},
    {'\\', "..... #.... .#... ..#.. ...#. ....# ....."},
    {']', ".###. ...#. ...#. ...#. ...#. ...#. .###."},
    {'^', "..#.. .#.#. #...# ..... ..... ..... ....."},
    {'_', "..... ..... ..... ..... ..... ..... ..... #####"},
    {'`', ".#... ..#.. ..... ..... ..... ..... ....."},
    {'a', "..... ..... .###. ....# .#### #...# .####"},
    {'b', "#.... #.... #.##. ##..# #...# #...# ####."},
    {'c', "..... ..... .###. #.... #.... #...# .###."},
    {'d', "....# ....# .##.# #..## #...# #...# .####"},
    {'e', "..... ..... .###. #...# ##### #.... .###."},
    {'f', "..##. .#..# .#... ###.. .#... .#... .#..."},
    {'g', "..... ..... .#### #...# #...# #...# .#### ....# .###."},
    {'h', "#.... #.... #.##. ##..# #...# #...# #...#"},
    {'i', "..#.. ..... .##.. ..#.. ..#.. ..#.. .###."},
    {'j', "...#. ..... ..##. ...#. ...#. ...#. ...#. #..#. .##.."},
    {'k', "#.... #.... #..#. #.#.. ##... #.#.. #..#."},
    {'l', ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'m', "..... ..... ##.#. #.#.# #.#.# #...# #...#"},
    {'n', "..... ..... #.##. ##..# #...# #...# #...#"},
    {'o', "..... ..... .###. #...# #...# #...# .###."},
    {'p', "..... ..... ####. #...# #...# #...# ####. #.... #...."},
    {'q', "..... ..... .#### #...# #...# #...# .#### ....# ....#"},
    {'r', "..... ..... #.##. ##..# #.... #.... #...."},
    {'s', "..... ..... .#### #.... .###. ....# ####."},
    {'t', ".#... .#... ###.. .#... .#... .#..# ..##."},
    {'u', "..... ..... #...# #...# #...# #..## .##.#"},
    {'v', "..... ..... #...# #...# #...# .#.#. ..#.."},
    {'w', "..... ..... #...# #...# #.#.# #.#.# .#.#."},
    {'x', "..... ..... #...# .#.#. ..#.. .#.#. #...#"},
    {'y', "..... ..... #...# #...# #...# #...# .#### ....# .###."},
    {'z', "..... ..... ##### ...#. ..#.. .#... #####"},
    {'{', "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#."},
    {'|', "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'}', ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#..."},
    {'~', "..... ..... .#... #.#.# ...#. ..... ....."},
};

constexpr int GLYPH_W = 5;
constexpr int GLYPH_MIN_ROWS = 7;
constexpr int GLYPH_MAX_ROWS = 9;
// Texel row of a cell where the glyph's first row goes: glyphs sit a little
// below the top, so a 16-pixel line holds them with room to spare.
constexpr int GLYPH_TOP = 4;

void CellOrigin(int code, int &x, int &y) {
    x = (code % 16) * FONT_CELL_W;
    y = (code / 16) * FONT_CELL_H;
}

// One glyph's dots, GLYPH_MAX_ROWS rows of GLYPH_W, row 0 at the top.
using GlyphDots = std::array<std::array<bool, GLYPH_W>, GLYPH_MAX_ROWS>;

// Reads the table into dots[code]; false with a message when it is malformed
// or misses a printable character.
bool ReadGlyphTable(GlyphDots (&dots)[128], std::string &error) {
    bool seen[128] = {};
    for (GlyphDots &d : dots) {
        d = GlyphDots{};
    }
    for (const Glyph &g : s_glyphs) {
        const int code = static_cast<unsigned char>(g.code);
        if (code < 32 || code > 126 || seen[code]) {
            error = std::string("glyph table: bad or repeated character '") + g.code + "'";
            return false;
        }
        seen[code] = true;
        std::istringstream rows(g.rows);
        std::string row;
        int r = 0;
        while (rows >> row) {
            if (static_cast<int>(row.size()) != GLYPH_W || r >= GLYPH_MAX_ROWS ||
                row.find_first_not_of("#.") != std::string::npos) {
                error = std::string("glyph table: malformed rows of '") + g.code + "'";
                return false;
            }
            for (int c = 0; c < GLYPH_W; c++) {
                dots[code][r][c] = row[c] == '#';
            }
            r++;
        }
        if (r < GLYPH_MIN_ROWS) {
            error = std::string("glyph table: too few rows for '") + g.code + "'";
            return false;
        }
    }
    for (int code = 32; code <= 126; code++) {
        if (!seen[code]) {
            error = "glyph table: no glyph for character " + std::to_string(code);
            return false;
        }
    }
    return true;
}

mkpakImage BlankWhite(int width, int height) {
    mkpakImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    // White everywhere, so filtering at glyph edges never pulls in black.
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 255;
    }
    return image;
}

void Ink(mkpakImage &image, int x, int y) { image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3] = 255; }

// The glyph's dots enlarged by dot (2 or 3) with the Scale2x / Scale3x rules:
// a block takes a neighbour's value where two neighbours agree across a
// corner, so diagonal strokes come out as smooth lines, not stairs.
std::vector<bool> Enlarge(const GlyphDots &d, int dot) {
    const int w = GLYPH_W;
    const int h = GLYPH_MAX_ROWS;
    auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && d[y][x]; };
    std::vector<bool> out(static_cast<size_t>(w * dot) * (h * dot), false);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const bool A = at(x - 1, y - 1), B = at(x, y - 1), C = at(x + 1, y - 1);
            const bool D = at(x - 1, y), E = at(x, y), F = at(x + 1, y);
            const bool G = at(x - 1, y + 1), H = at(x, y + 1), I = at(x + 1, y + 1);
            bool e[9];
            for (bool &v : e) {
                v = E;
            }
            if (dot == 2) {
                if (D == B && B != F && D != H) e[0] = D;
                if (B == F && B != D && F != H) e[1] = F;
                if (D == H && D != B && H != F) e[2] = D;
                if (H == F && D != H && B != F) e[3] = F;
                for (int i = 0; i < 4; i++) {
                    out[static_cast<size_t>((y * 2 + i / 2) * w * 2 + x * 2 + i % 2)] = e[i];
                }
                continue;
            }
            const bool db = D == B && D != H && B != F;
            const bool bf = B == F && B != D && F != H;
            const bool dh = D == H && D != B && H != F;
            const bool hf = H == F && D != H && B != F;
            if (db) e[0] = D;
            if ((db && E != C) || (bf && E != A)) e[1] = B;
            if (bf) e[2] = F;
            if ((db && E != G) || (dh && E != A)) e[3] = D;
            if ((bf && E != I) || (hf && E != C)) e[5] = F;
            if (dh) e[6] = D;
            if ((dh && E != I) || (hf && E != G)) e[7] = H;
            if (hf) e[8] = F;
            for (int i = 0; i < 9; i++) {
                out[static_cast<size_t>((y * 3 + i / 3) * w * 3 + x * 3 + i % 3)] = e[i];
            }
        }
    }
    return out;
}

// Where glyph code's dots start in the menu font image of a set.
void MenuGlyphOrigin(const mkpakMenuGlyphSet &set, int code, int &x, int &y) {
    const int cell = code - 32;
    x = (cell % 16) * set.cellW + set.dot;
    y = set.top + (cell / 16) * set.cellH + set.dot;
}

}  // namespace

const mkpakMenuGlyphSet MENU_GLYPHS_BIG = {3, 32, 40, 0};
const mkpakMenuGlyphSet MENU_GLYPHS_SMALL = {2, 16, 24, 256};

mkpakImage MakeFontImage(std::string &error) {
    GlyphDots dots[128];
    if (!ReadGlyphTable(dots, error)) {
        return mkpakImage();
    }
    mkpakImage image = BlankWhite(FONT_TEXTURE_W, FONT_TEXTURE_H);
    for (int code = 32; code <= 126; code++) {
        int cx, cy;
        CellOrigin(code, cx, cy);
        for (int r = 0; r < GLYPH_MAX_ROWS; r++) {
            for (int c = 0; c < GLYPH_W; c++) {
                if (dots[code][r][c]) {
                    Ink(image, cx + c, cy + GLYPH_TOP + r);
                }
            }
        }
    }
    return image;
}

std::string MakeFontText(const char *texturePath) {
    std::ostringstream out;
    out << "// Console font, generated by mkpak from its built-in glyph table.\n";
    out << "filter nearest\n";
    out << "texture \"" << texturePath << "\"\n";
    out << "padwidth 0\n";
    out << "scale 1\n";
    out << "mapchar\n{\n";
    for (const Glyph &g : s_glyphs) {
        const int code = static_cast<unsigned char>(g.code);
        int x, y;
        CellOrigin(code, x, y);
        out << "    " << code << " " << x << " " << y << " " << FONT_GLYPH_ADVANCE << " " << FONT_CELL_H << " 0\n";
    }
    out << "}\n";
    return out.str();
}

mkpakImage MakeMenuFontImage(std::string &error) {
    GlyphDots dots[128];
    if (!ReadGlyphTable(dots, error)) {
        return mkpakImage();
    }
    mkpakImage image = BlankWhite(MENU_FONT_TEXTURE_SIZE, MENU_FONT_TEXTURE_SIZE);
    for (const mkpakMenuGlyphSet *set : {&MENU_GLYPHS_BIG, &MENU_GLYPHS_SMALL}) {
        for (int code = 32; code <= 126; code++) {
            int ox, oy;
            MenuGlyphOrigin(*set, code, ox, oy);
            const std::vector<bool> big = Enlarge(dots[code], set->dot);
            const int w = GLYPH_W * set->dot;
            for (int y = 0; y < GLYPH_MAX_ROWS * set->dot; y++) {
                for (int x = 0; x < w; x++) {
                    if (big[static_cast<size_t>(y * w + x)]) {
                        Ink(image, ox + x, oy + y);
                    }
                }
            }
        }
    }
    return image;
}

std::string MakeMenuFontText(const char *texturePath, const mkpakMenuGlyphSet &set, int top) {
    std::ostringstream out;
    out << "// Menu and display font, generated by mkpak from its built-in glyph table:\n";
    out << "// the console's glyphs enlarged " << set.dot << " times, sampled smoothly at any size.\n";
    out << "filter linear\n";
    out << "texture \"" << texturePath << "\"\n";
    out << "padwidth 0\n";
    out << "scale 1\n";
    out << "mapchar\n{\n";
    for (const Glyph &g : s_glyphs) {
        const int code = static_cast<unsigned char>(g.code);
        int x, y;
        MenuGlyphOrigin(set, code, x, y);
        // The advance holds one blank dot after the glyph; the rectangle
        // runs from the top row to the bottom of the descenders.
        out << "    " << code << " " << x << " " << y << " " << (GLYPH_W + 1) * set.dot << " "
            << GLYPH_MAX_ROWS * set.dot << " " << top << "\n";
    }
    out << "}\n";
    return out.str();
}
