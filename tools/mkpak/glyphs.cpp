// The console font and the menu fonts, drawn from a glyph table of our own:
// 5 x 7 glyphs with two rows below the baseline for descenders, '#' set and
// '.' clear, rows separated by blanks. The accented letters the five
// languages need are composed from a base letter and a mark; the texts store
// them as Latin-1 bytes, so a glyph's code is its Latin-1 value.
#include <array>
#include <cstring>
#include <sstream>

#include "mkpak.h"

namespace {

struct Glyph {
    int code;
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
    {0xA1, "..#.. ..... ..#.. ..#.. ..#.. ..#.. ..#.."},  // inverted exclamation mark
    {0xAB, "..... ..... ..#.# .#.#. #.#.. .#.#. ..#.#"},  // left guillemet
    {0xBB, "..... ..... #.#.. .#.#. ..#.# .#.#. #.#.."},  // right guillemet
    {0xBF, "..#.. ..... ..#.. .#... #.... #...# .###."},  // inverted question mark
    {0xDF, ".##.. #..#. #..#. #.##. #...# #...# #.##."},  // sharp s
};

// Marks over (or under) a base letter, one blank row apart from it: over a
// small letter they end in its top row (an i loses its dot), over a capital
// they stand in the rows above it, which the glyph cells keep free.
enum Mark { GRAVE, ACUTE, CIRCUMFLEX, DIAERESIS, TILDE, CEDILLA };

const char *const s_markRows[] = {
    ".#... ..#..",  // grave
    "...#. ..#..",  // acute
    "..#.. .#.#.",  // circumflex
    ".#.#.",        // diaeresis
    ".##.# #..#.",  // tilde
    "..#.. .##..",  // cedilla: the two descender rows
};

struct Composed {
    int code;
    char base;
    Mark mark;
};

const Composed s_composed[] = {
    {0xC0, 'A', GRAVE},      {0xC1, 'A', ACUTE},      {0xC2, 'A', CIRCUMFLEX}, {0xC4, 'A', DIAERESIS},
    {0xC7, 'C', CEDILLA},    {0xC8, 'E', GRAVE},      {0xC9, 'E', ACUTE},      {0xCA, 'E', CIRCUMFLEX},
    {0xCB, 'E', DIAERESIS},  {0xCC, 'I', GRAVE},      {0xCD, 'I', ACUTE},      {0xCE, 'I', CIRCUMFLEX},
    {0xCF, 'I', DIAERESIS},  {0xD1, 'N', TILDE},      {0xD2, 'O', GRAVE},      {0xD3, 'O', ACUTE},
    {0xD4, 'O', CIRCUMFLEX}, {0xD6, 'O', DIAERESIS},  {0xD9, 'U', GRAVE},      {0xDA, 'U', ACUTE},
    {0xDB, 'U', CIRCUMFLEX}, {0xDC, 'U', DIAERESIS},  {0xE0, 'a', GRAVE},      {0xE1, 'a', ACUTE},
    {0xE2, 'a', CIRCUMFLEX}, {0xE4, 'a', DIAERESIS},  {0xE7, 'c', CEDILLA},    {0xE8, 'e', GRAVE},
    {0xE9, 'e', ACUTE},      {0xEA, 'e', CIRCUMFLEX}, {0xEB, 'e', DIAERESIS},  {0xEC, 'i', GRAVE},
    {0xED, 'i', ACUTE},      {0xEE, 'i', CIRCUMFLEX}, {0xEF, 'i', DIAERESIS},  {0xF1, 'n', TILDE},
    {0xF2, 'o', GRAVE},      {0xF3, 'o', ACUTE},      {0xF4, 'o', CIRCUMFLEX}, {0xF6, 'o', DIAERESIS},
    {0xF9, 'u', GRAVE},      {0xFA, 'u', ACUTE},      {0xFB, 'u', CIRCUMFLEX}, {0xFC, 'u', DIAERESIS},
};

constexpr int GLYPH_W = 5;
constexpr int GLYPH_MIN_ROWS = 7;
constexpr int GLYPH_MAX_ROWS = 9;
// Rows above a capital for its mark and the blank row under it.
constexpr int GLYPH_ABOVE = 3;
constexpr int GLYPH_ALL_ROWS = GLYPH_ABOVE + GLYPH_MAX_ROWS;
// Texel row of a console cell where the glyph's first row goes: glyphs sit a
// little below the top, so a 16-pixel line holds them and their marks.
constexpr int GLYPH_TOP = 4;
static_assert(GLYPH_TOP >= GLYPH_ABOVE, "a console cell holds the marks over capitals");

void CellOrigin(int code, int &x, int &y) {
    x = (code % 16) * FONT_CELL_W;
    y = (code / 16) * FONT_CELL_H;
}

// One glyph's dots, GLYPH_ALL_ROWS rows of GLYPH_W: the rows above first,
// then row 0 of the letter. `tall` when a mark stands above the letter.
struct GlyphDots {
    std::array<std::array<bool, GLYPH_W>, GLYPH_ALL_ROWS> dots{};
    bool present = false;
    bool tall = false;
};
using GlyphTable = std::array<GlyphDots, 256>;

// Reads rows of '#' and '.' into dots from row `first` on; the number read.
int ReadRows(const char *text, GlyphDots &g, int first, int maxRows, bool &ok) {
    std::istringstream rows(text);
    std::string row;
    int r = 0;
    ok = true;
    while (rows >> row) {
        if (static_cast<int>(row.size()) != GLYPH_W || r >= maxRows ||
            row.find_first_not_of("#.") != std::string::npos) {
            ok = false;
            return r;
        }
        for (int c = 0; c < GLYPH_W; c++) {
            g.dots[first + r][c] = row[c] == '#';
        }
        r++;
    }
    return r;
}

std::string CodeName(int code) { return "character " + std::to_string(code); }

// Reads the table and composes the accented letters; false with a message
// when it is malformed or misses a printable ASCII character.
bool ReadGlyphTable(GlyphTable &table, std::string &error) {
    table = GlyphTable{};
    for (const Glyph &g : s_glyphs) {
        const int code = g.code;
        if (code < 32 || code > 255 || (code > 126 && code < 160) || table[code].present) {
            error = "glyph table: bad or repeated " + CodeName(code);
            return false;
        }
        bool ok = false;
        const int rows = ReadRows(g.rows, table[code], GLYPH_ABOVE, GLYPH_MAX_ROWS, ok);
        if (!ok) {
            error = "glyph table: malformed rows of " + CodeName(code);
            return false;
        }
        if (rows < GLYPH_MIN_ROWS) {
            error = "glyph table: too few rows for " + CodeName(code);
            return false;
        }
        table[code].present = true;
    }
    for (int code = 32; code <= 126; code++) {
        if (!table[code].present) {
            error = "glyph table: no glyph for " + CodeName(code);
            return false;
        }
    }
    for (const Composed &c : s_composed) {
        const GlyphDots &base = table[static_cast<unsigned char>(c.base)];
        GlyphDots &g = table[c.code];
        if (!base.present || g.present) {
            error = "glyph table: cannot compose " + CodeName(c.code);
            return false;
        }
        g = base;
        const bool capital = c.base >= 'A' && c.base <= 'Z';
        // The mark's rows end at `bottom`, the letter's first row keeps
        // clear of it; a cedilla hangs in the descender rows.
        int bottom = GLYPH_ABOVE + GLYPH_MAX_ROWS - 1;
        if (c.mark != CEDILLA) {
            bottom = capital ? GLYPH_ABOVE - 2 : GLYPH_ABOVE;
            if (!capital) {
                g.dots[GLYPH_ABOVE] = {};
                g.dots[GLYPH_ABOVE + 1] = {};
            }
        }
        GlyphDots mark;
        bool ok = false;
        const int rows = ReadRows(s_markRows[c.mark], mark, 0, 2, ok);
        if (!ok || rows < 1) {
            error = "glyph table: malformed mark of " + CodeName(c.code);
            return false;
        }
        for (int r = 0; r < rows; r++) {
            g.dots[bottom - rows + 1 + r] = mark.dots[r];
        }
        for (int r = 0; r < GLYPH_ABOVE; r++) {
            for (bool dot : g.dots[r]) {
                g.tall = g.tall || dot;
            }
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
    const int h = GLYPH_ALL_ROWS;
    auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && d.dots[y][x]; };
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
                if (D == B && B != F && D != H)
                    e[0] = D;
                if (B == F && B != D && F != H)
                    e[1] = F;
                if (D == H && D != B && H != F)
                    e[2] = D;
                if (H == F && D != H && B != F)
                    e[3] = F;
                for (int i = 0; i < 4; i++) {
                    out[static_cast<size_t>((y * 2 + i / 2) * w * 2 + x * 2 + i % 2)] = e[i];
                }
                continue;
            }
            const bool db = D == B && D != H && B != F;
            const bool bf = B == F && B != D && F != H;
            const bool dh = D == H && D != B && H != F;
            const bool hf = H == F && D != H && B != F;
            if (db)
                e[0] = D;
            if ((db && E != C) || (bf && E != A))
                e[1] = B;
            if (bf)
                e[2] = F;
            if ((db && E != G) || (dh && E != A))
                e[3] = D;
            if ((bf && E != I) || (hf && E != C))
                e[5] = F;
            if (dh)
                e[6] = D;
            if ((dh && E != I) || (hf && E != G))
                e[7] = H;
            if (hf)
                e[8] = F;
            for (int i = 0; i < 9; i++) {
                out[static_cast<size_t>((y * 3 + i / 3) * w * 3 + x * 3 + i % 3)] = e[i];
            }
        }
    }
    return out;
}

// Where glyph code's first letter row starts in the menu font image of a set:
// a dot of margin and the rows for a capital's mark above it.
void MenuGlyphOrigin(const mkpakMenuGlyphSet &set, int code, int &x, int &y) {
    const int cell = code - 32;
    x = (cell % 16) * set.cellW + set.dot;
    y = set.top + (cell / 16) * set.cellH + set.dot * (1 + GLYPH_ABOVE);
}

}  // namespace

const mkpakMenuGlyphSet MENU_GLYPHS_BIG = {3, 32, 44, 0};
const mkpakMenuGlyphSet MENU_GLYPHS_SMALL = {2, 16, 28, 616};

mkpakImage MakeFontImage(std::string &error) {
    GlyphTable table;
    if (!ReadGlyphTable(table, error)) {
        return mkpakImage();
    }
    mkpakImage image = BlankWhite(FONT_TEXTURE_W, FONT_TEXTURE_H);
    for (int code = 0; code < 256; code++) {
        if (!table[code].present) {
            continue;
        }
        int cx, cy;
        CellOrigin(code, cx, cy);
        for (int r = 0; r < GLYPH_ALL_ROWS; r++) {
            for (int c = 0; c < GLYPH_W; c++) {
                if (table[code].dots[r][c]) {
                    Ink(image, cx + c, cy + GLYPH_TOP - GLYPH_ABOVE + r);
                }
            }
        }
    }
    return image;
}

std::string MakeFontText(const char *texturePath) {
    GlyphTable table;
    std::string error;
    ReadGlyphTable(table, error);
    std::ostringstream out;
    out << "// Console font, generated by mkpak from its built-in glyph table.\n";
    out << "filter nearest\n";
    out << "texture \"" << texturePath << "\"\n";
    out << "padwidth 0\n";
    out << "scale 1\n";
    out << "mapchar\n{\n";
    for (int code = 0; code < 256; code++) {
        if (!table[code].present) {
            continue;
        }
        int x, y;
        CellOrigin(code, x, y);
        out << "    " << code << " " << x << " " << y << " " << FONT_GLYPH_ADVANCE << " " << FONT_CELL_H << " 0\n";
    }
    out << "}\n";
    return out.str();
}

mkpakImage MakeMenuFontImage(std::string &error) {
    GlyphTable table;
    if (!ReadGlyphTable(table, error)) {
        return mkpakImage();
    }
    mkpakImage image = BlankWhite(MENU_FONT_TEXTURE_W, MENU_FONT_TEXTURE_H);
    for (const mkpakMenuGlyphSet *set : {&MENU_GLYPHS_BIG, &MENU_GLYPHS_SMALL}) {
        for (int code = 0; code < 256; code++) {
            if (!table[code].present) {
                continue;
            }
            int ox, oy;
            MenuGlyphOrigin(*set, code, ox, oy);
            oy -= GLYPH_ABOVE * set->dot;
            const std::vector<bool> big = Enlarge(table[code], set->dot);
            const int w = GLYPH_W * set->dot;
            for (int y = 0; y < GLYPH_ALL_ROWS * set->dot; y++) {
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
    GlyphTable table;
    std::string error;
    ReadGlyphTable(table, error);
    std::ostringstream out;
    out << "// Menu and display font, generated by mkpak from its built-in glyph table:\n";
    out << "// the console's glyphs enlarged " << set.dot << " times, sampled smoothly at any size.\n";
    out << "filter linear\n";
    out << "texture \"" << texturePath << "\"\n";
    out << "padwidth 0\n";
    out << "scale 1\n";
    out << "mapchar\n{\n";
    for (int code = 0; code < 256; code++) {
        if (!table[code].present) {
            continue;
        }
        int x, y;
        MenuGlyphOrigin(set, code, x, y);
        // The advance holds one blank dot after the glyph; the rectangle
        // runs from the top row to the bottom of the descenders, and a
        // mark above the letter makes it taller upwards, so every letter
        // keeps the baseline.
        const int above = table[code].tall ? GLYPH_ABOVE * set.dot : 0;
        out << "    " << code << " " << x << " " << y - above << " " << (GLYPH_W + 1) * set.dot << " "
            << GLYPH_MAX_ROWS * set.dot + above << " " << top - above << "\n";
    }
    out << "}\n";
    return out.str();
}
