// The data package the build generates: it opens as a package, holds what
// start-up loads, and its font, pictures and bindings are usable.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fakeRHI.h"
#include "framework/actions.h"
#include "framework/keys.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "glContext.h"
#include "renderer/font.h"
#include "renderer/image.h"
#include "renderer/pixelGrid.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "support/gamePak.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

class GamePak : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_present = MountGamePak(ZAV_GAME_PAK); }
    static void TearDownTestSuite() { UnmountGamePak(); }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        // The fonts live for the program: none loaded by an earlier case.
        zavFont::PurgeAll();
    }
    static inline bool s_present = false;

    static std::string Read(const char *name) { return ReadPakEntry(name); }
};

TEST_F(GamePak, HoldsWhatStartUpLoads) {
    const char *const names[] = {
        "default.cfg",
        "fonts/confont.zfont",
        "fonts/confont.png",
        "gfx/cursor.png",
        "textures/special/refractionmap.png",
        "progs/refraction.vert",
        "progs/refraction.frag",
        "progs/black.vert",
        "progs/black.frag",
        "progs/sunspot.vert",
        "progs/sunspot.frag",
        "fonts/halvofont.zfont",
        "fonts/halvosmfont.zfont",
        "scripts/main.txt",
        "progs/fxaa.vert",
        "progs/fxaa.frag",
        "progs/vistest.vert",
        "progs/vistest.frag",
        "fonts/halvonumbers.zfont",
        // What a new game on the demo level reads.
        "maps/demo.map",
        "defs/actors/player.txt",
        "defs/weaponInfo.txt",
        "defs/mapInfo.txt",
        "defs/fileLookup.txt",
    };
    for (const char *name : names) {
        EXPECT_TRUE(zavPakFile::FileExists(name)) << name;
        EXPECT_FALSE(Read(name).empty()) << name;
    }
}

TEST_F(GamePak, ConsoleFontCoversPrintableASCII) {
    FakeRHI rhi;
    zavFont *font = zavFont::Load("confont");
    ASSERT_TRUE(font->IsLoaded());
    ASSERT_NE(font->Texture(), nullptr);
    EXPECT_STREQ(font->Texture()->Name(), "fonts/confont.png");
    EXPECT_EQ(font->Texture()->Width(), 128);
    EXPECT_EQ(font->Texture()->Height(), 256);
    for (int c = 32; c <= 126; c++) {
        EXPECT_EQ(font->Glyph(c).width, 6) << c;
        EXPECT_EQ(font->Glyph(c).height, 16) << c;
        EXPECT_EQ(font->Glyph(c).x, (c % 16) * 8) << c;
        EXPECT_EQ(font->Glyph(c).y, (c / 16) * 16) << c;
    }
    EXPECT_EQ(font->Glyph(127).width, 0);
    EXPECT_FLOAT_EQ(font->StringWidth("Hello, console", 1.0f, 0), 14 * 6.0f);
    EXPECT_FLOAT_EQ(font->StringHeight("Hg", 1.0f), 16.0f);
    zavFont::PurgeAll();
    renderResources.Release();
}

// Inked texels of a glyph cell: each mapped character but the blank has some,
// and nothing spills into the next cell's columns.
TEST_F(GamePak, GlyphImageHasInkInEveryCell) {
    FakeRHI rhi;
    zavFont *font = zavFont::Load("confont");
    zavImage image;
    image.LoadFromFile("fonts/confont.png");
    ASSERT_NE(image.pixels, nullptr);
    ASSERT_EQ(image.colorType, IMAGE_RGBA);
    ASSERT_EQ(image.width, 128);
    auto alpha = [&](int x, int y) { return image.pixels[(static_cast<size_t>(y) * image.width + x) * 4 + 3]; };
    int mapped = 0;
    for (int c = 32; c < zavFont::NUM_GLYPHS; c++) {
        if (font->Glyph(c).width == 0) {
            continue;
        }
        mapped++;
        int ink = 0;
        int spill = 0;
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 8; x++) {
                const int a = alpha((c % 16) * 8 + x, (c / 16) * 16 + y);
                ink += a != 0;
                spill += a != 0 && x >= 5;
            }
        }
        EXPECT_EQ(ink > 0, c != ' ') << c;
        EXPECT_EQ(spill, 0) << c;
    }
    EXPECT_GT(mapped, 95 + 40);  // printable ASCII and the accented letters
    zavFont::PurgeAll();
    renderResources.Release();
}

TEST_F(GamePak, CursorHotSpotIsTheTopLeftTexel) {
    zavImage image;
    image.LoadFromFile("gfx/cursor.png");
    ASSERT_NE(image.pixels, nullptr);
    ASSERT_EQ(image.colorType, IMAGE_RGBA);
    EXPECT_EQ(image.origWidth, 16);
    EXPECT_EQ(image.origHeight, 32);
    EXPECT_EQ(image.pixels[3], 255);                     // opaque at (0, 0)
    EXPECT_EQ(image.pixels[(15 * 16 + 15) * 4 + 3], 0);  // clear away from the arrow
}

TEST_F(GamePak, DefaultBindingsUseKnownKeysAndTheGameActions) {
    const std::string cfg = Read("default.cfg");
    ASSERT_FALSE(cfg.empty());
    std::istringstream lines(cfg);
    std::string line;
    std::string bound;
    int count = 0;
    while (std::getline(lines, line)) {
        // Settings are the first-run test's (scene/firstRunConfig_test).
        if (line.empty() || line.rfind("seta ", 0) == 0) {
            continue;
        }
        std::istringstream words(line);
        std::string command, key;
        words >> command >> key;
        EXPECT_EQ(command, "bind") << line;
        EXPECT_GE(Key_GetCode(key.c_str()), 0) << line;
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        ASSERT_NE(open, std::string::npos) << line;
        ASSERT_GT(close, open) << line;
        bound += "|" + line.substr(open + 1, close - open - 1) + "|";
        count++;
    }
    EXPECT_GT(count, 10);
    const char *const actions[] = {"attack",    "jump",      "forward",   "backward",   "strafeleft", "straferight",
                                   "+weapnext", "+weapprev", "mapzoomin", "mapzoomout", "screenshot"};
    for (const char *a : actions) {
        EXPECT_NE(bound.find(std::string("|") + a + "|"), std::string::npos) << a;
    }
}

// The menus draw big text at half size and small text at three quarters,
// 4 units lower (a row's label and its value): the two fonts are the same
// size there and share a baseline. The display's numbers start at their
// drawing position.
TEST_F(GamePak, MenuFontsShareABaselineOnAMenuRow) {
    FakeRHI rhi;
    zavFont *big = zavFont::Load("halvofont");
    zavFont *small = zavFont::Load("halvosmfont");
    zavFont *numbers = zavFont::Load("halvonumbers");
    for (zavFont *f : {big, small, numbers}) {
        ASSERT_TRUE(f->IsLoaded());
        ASSERT_NE(f->Texture(), nullptr);
        EXPECT_STREQ(f->Texture()->Name(), "fonts/halvofont.png");
    }
    // Seven of a glyph's nine rows stand on the baseline.
    auto baseline = [](const zavFont *f, float scale) {
        const zavGlyph &g = f->Glyph('A');
        return (static_cast<float>(g.top) + static_cast<float>(g.height) * 7.0f / 9.0f) / f->Scale() * scale;
    };
    for (int c = 32; c <= 126; c++) {
        EXPECT_EQ(big->Glyph(c).height, big->Glyph('A').height) << c;
        EXPECT_EQ(small->Glyph(c).top, small->Glyph('A').top) << c;
    }
    // A mark over a capital makes its glyph taller upwards: the letter keeps
    // the baseline, and the mark stands above the line.
    auto bottom = [](const zavGlyph &g) { return g.top + g.height; };
    for (int c = 160; c < zavFont::NUM_GLYPHS; c++) {
        for (const zavFont *f : {big, small}) {
            if (f->Glyph(c).width != 0) {
                EXPECT_EQ(bottom(f->Glyph(c)), bottom(f->Glyph('A'))) << c;
                EXPECT_LE(f->Glyph(c).top, f->Glyph('A').top) << c;
            }
        }
    }
    EXPECT_LT(big->Glyph(0xC9).top, big->Glyph('E').top);  // É
    EXPECT_NEAR(baseline(big, 0.5f), 4.0f + baseline(small, 0.75f), 1e-4f);
    EXPECT_NEAR(big->StringHeight("Ag", 0.5f), small->StringHeight("Ag", 0.75f), 1e-4f);
    EXPECT_NEAR(big->StringWidth("Attack", 0.5f, 0), small->StringWidth("Attack", 0.75f, 0), 1e-4f);
    EXPECT_EQ(numbers->Glyph('0').top, 0);
    zavFont::PurgeAll();
    renderResources.Release();
}

// Each glyph of the menu fonts has ink, and the dot of margin around it
// stays clear, so smooth filtering at a glyph's edge never pulls in its
// neighbour.
TEST_F(GamePak, MenuGlyphsKeepAClearMargin) {
    FakeRHI rhi;
    zavImage image;
    image.LoadFromFile("fonts/halvofont.png");
    ASSERT_NE(image.pixels, nullptr);
    ASSERT_EQ(image.colorType, IMAGE_RGBA);
    auto alpha = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
            return 0;
        }
        return static_cast<int>(image.pixels[(static_cast<size_t>(y) * image.width + x) * 4 + 3]);
    };
    for (const char *name : {"halvofont", "halvosmfont"}) {
        zavFont *f = zavFont::Load(name);
        const int dot = f->Glyph('A').width / 6;
        ASSERT_GT(dot, 1) << name;
        for (int c = 32; c < zavFont::NUM_GLYPHS; c++) {
            const zavGlyph &g = f->Glyph(c);
            if (g.width == 0) {
                continue;
            }
            int ink = 0;
            int spill = 0;
            for (int y = g.y - dot; y < g.y + g.height + dot; y++) {
                for (int x = g.x - dot; x < g.x + g.width; x++) {
                    const bool inside = x >= g.x && x < g.x + 5 * dot && y >= g.y && y < g.y + g.height;
                    (inside ? ink : spill) += alpha(x, y) != 0;
                }
            }
            EXPECT_EQ(ink > 0, c != ' ') << name << " " << c;
            EXPECT_EQ(spill, 0) << name << " " << c;
        }
    }
    zavFont::PurgeAll();
    renderResources.Release();
}

// A load list's slot labels: small text on rows 20 units apart in a
// 512 x 512 space, which fall on different fractions of a pixel. Started on
// the pixel grid, every row comes out the same, at a readable size.
TEST_F(GamePak, MenuTextRowsLookAlikeAtEverySize) {
    struct Size {
        int w, h;
    } sizes[] = {{1280, 720}, {800, 600}};
    for (const Size &size : sizes) {
        GLWindow gl(size.w, size.h);
        if (!gl.ok) {
            ZAV_SKIP() << "no OpenGL context: " << gl.why;
        }
        renderResources.Init();
        rhiState->SetDepthTest(false);
        rhiState->SetCull(false);
        rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
        rhiState->SetClearColor(0, 0, 0, 1);
        rhiState->Clear(RHI_CLEAR_ALL);
        zavRenderUtils::SetOrtho2D(false, 512.0f, 512.0f);
        zavFont *font = zavFont::Load("halvosmfont");
        const int rows = 8;
        std::vector<int> top(rows);
        for (int n = 0; n < rows; n++) {
            float x = 40.0f;
            float y = 115.2f + 20.0f * static_cast<float>(n) + 4.0f;
            zavPixelGrid::Snap(x, y);
            top[n] = static_cast<int>(std::lround(y * static_cast<float>(size.h) / 512.0f));
            font->DrawStringColor(0xFFFFFFFFu, "- empty -", x, y, 0.75f, false);
        }
        const std::vector<uint8_t> px = gl.Read();
        const int band = size.h * 20 / 512;
        auto crop = [&](int n) {
            std::vector<uint8_t> out;
            for (int y = top[n]; y < top[n] + band; y++) {
                for (int x = 0; x < size.w; x++) {
                    out.push_back(px[(static_cast<size_t>(y) * size.w + x) * 4]);
                }
            }
            return out;
        };
        const std::vector<uint8_t> first = crop(0);
        int inkTop = band;
        int inkBottom = -1;
        for (int y = 0; y < band; y++) {
            for (int x = 0; x < size.w; x++) {
                if (first[static_cast<size_t>(y) * size.w + x] > 128) {
                    inkTop = std::min(inkTop, y);
                    inkBottom = std::max(inkBottom, y);
                }
            }
        }
        // Letters at least 8 pixels high (the "y"'s tail included).
        EXPECT_GE(inkBottom - inkTop + 1, 8) << size.w << "x" << size.h;
        // Alike to the eye: the filter's rounding may differ by a step or two.
        for (int n = 1; n < rows; n++) {
            const std::vector<uint8_t> other = crop(n);
            int worst = 0;
            for (size_t i = 0; i < first.size(); i++) {
                worst = std::max(worst, std::abs(static_cast<int>(other[i]) - static_cast<int>(first[i])));
            }
            EXPECT_LE(worst, 8) << "row " << n << " at " << size.w << "x" << size.h;
        }
        zavFont::PurgeAll();
        renderResources.Release();
    }
}

// Under a real context the console font writes legible, separate glyphs: each
// character's cell holds ink and the gaps between them stay clear.
TEST_F(GamePak, ConsoleTextDrawsUnderGL) {
    GLWindow gl(320, 64);
    if (!gl.ok) {
        ZAV_SKIP() << "no OpenGL context: " << gl.why;
    }
    renderResources.Init();
    rhiState->SetDepthTest(false);
    rhiState->SetCull(false);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetClearColor(0, 0, 0, 1);
    rhiState->Clear(RHI_CLEAR_ALL);
    zavRenderUtils::SetOrthoWindow();
    const char *text = "Zav Engine 3.3 > screenshot_ {[|]} @#$%&*";
    zavFont *font = zavFont::Load("confont");
    font->DrawStringColor(0xFFFFFFFFu, text, 4, 8, 1.0f, false);
    font->DrawStringColor(0xFF00FFFFu, "The quick brown fox jumps over the lazy dog.", 4, 24, 1.0f, false);
    const std::vector<uint8_t> px = gl.Read();

    if (const char *dump = std::getenv("ZAV_DUMP_DIR")) {
        zavImage shot;
        shot.Alloc(gl.w, gl.h);
        rhiState->ReadPixels(nullptr, shot.pixels);
        FILE *f = std::fopen((std::string(dump) + "/confont.png").c_str(), "wb");
        if (f != nullptr) {
            shot.WritePNG(f);
            std::fclose(f);
        }
    }

    for (int i = 0; text[i] != '\0'; i++) {
        int ink = 0;
        int gap = 0;
        for (int y = 8; y < 24; y++) {
            for (int x = 0; x < 6; x++) {
                const int at = (y * gl.w + 4 + i * 6 + x) * 4;
                (x == 5 ? gap : ink) += px[static_cast<size_t>(at)] > 128;
            }
        }
        EXPECT_EQ(ink > 0, text[i] != ' ') << "character " << i << " '" << text[i] << "'";
        EXPECT_EQ(gap, 0) << "character " << i << " '" << text[i] << "'";
    }
    zavFont::PurgeAll();
    renderResources.Release();
}

}  // namespace
