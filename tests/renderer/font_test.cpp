// Fonts: ".zfont" parsing, caching, string measures and the quads a string
// draws, on a recording render state with fixture packages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fakeRHI.h"
#include "framework/dataTestSupport.h"
#include "framework/parser.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "rendererFixtures.h"
#include "support/fatalCapture.h"

namespace {

// The rhi member is constructed before SetUp() and destroyed after TearDown(), so fonts and render
// resources are both made and released while the fake is installed.
class Font : public ::testing::Test {
protected:
    void SetUp() override {
        // The font table lives for the program: no font an earlier case loaded.
        zavFont::PurgeAll();
        // Needed before any font loads: a font whose picture is missing falls back to the default
        // texture made available here.
        renderResources.Init();
    }
    void TearDown() override {
        // Fonts go before the render resources because they refer to pictures that belong to
        // those, the default texture among them.
        zavFont::PurgeAll();
        renderResources.Release();
    }

    // The fatal message of loading a font, with the parser left clean.
    static std::string LoadError(const char *name) {
        return DamagedLoadWarning([&] { zavFont::Load(name); });
    }

    FakeRHI rhi;
};

// A mapchar entry is code, x, y, width, height and top, so 'A' sits at (0, 0), is 8 x 12 and is
// drawn 2 units below the line's y. The first line also checks that the parser skips comments.
const char *const s_basicFont =
    "// a test font\n"
    "texture \"fonts/glyphs.tga\"\n"
    "padwidth 1\n"
    "mapchar {\n"
    "  65 0 0 8 12 2\n"  // 'A'
    "  66 8 0 6 10 0\n"  // 'B'
    "  255 16 16 4 16 -1\n"
    "}\n";

TEST_F(Font, ParsesGlyphsAndTexture) {
    MountedPak pak({{"fonts/basic.zfont", s_basicFont}, {"fonts/glyphs.tga", SolidTGA(32, 32, 32, 255, 255, 255)}});
    zavFont *font = zavFont::Load("basic");
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsLoaded());
    EXPECT_FLOAT_EQ(font->PadWidth(), 1.0f);
    EXPECT_FLOAT_EQ(font->Scale(), 1.0f);
    const zavGlyph &a = font->Glyph('A');
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.width, 8);
    EXPECT_EQ(a.height, 12);
    EXPECT_EQ(a.top, 2);
    // 255 is the highest code a font accepts, and its entry also shows that a negative top is kept
    // as it is.
    EXPECT_EQ(font->Glyph(255).x, 16);
    EXPECT_EQ(font->Glyph(255).top, -1);
    // A code the file does not map reads as an empty glyph, not as an error.
    EXPECT_EQ(font->Glyph('C').width, 0);
    ASSERT_NE(font->Texture(), nullptr);
    EXPECT_STREQ(font->Texture()->Name(), "fonts/glyphs.tga");
    // The filter is nearest until the file says otherwise; wrap is clamp.
    EXPECT_EQ(rhi.texturesMade.back()->Filter(), RHI_FILTER_NEAREST);
    EXPECT_EQ(rhi.texturesMade.back()->Wrap(), RHI_WRAP_CLAMP);
    // The second Load() returns the cached object, and Find() sees the same one. Names are
    // compared with case, so "Basic" is not found.
    EXPECT_EQ(zavFont::Load("basic"), font);
    EXPECT_EQ(zavFont::Find("basic"), font);
    EXPECT_EQ(zavFont::Find("Basic"), nullptr);
}

// The filter is taken at the moment a texture line is read. In the second case the texture comes
// first and stays nearest, although the file ends on linear.
TEST_F(Font, FilterAppliesToALaterTextureOnly) {
    struct Case {
        const char *text;
        int filter;
    };
    const Case cases[] = {
        {"filter linear texture \"fonts/f0.tga\"", RHI_FILTER_LINEAR},
        {"texture \"fonts/f1.tga\" filter linear", RHI_FILTER_NEAREST},
        {"filter linear filter nearest texture \"fonts/f2.tga\"", RHI_FILTER_NEAREST},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].text);
        // Each case needs its own font and picture names: fonts are cached by name until the purge
        // at the end of the test, so a shared name would return the first case's font.
        const std::string name = "filter" + std::to_string(i);
        MountedPak pak({{"fonts/" + name + ".zfont", cases[i].text},
                        {"fonts/f" + std::to_string(i) + ".tga", SolidTGA(4, 4, 24, 0, 0, 0)}});
        zavFont *font = zavFont::Load(name.c_str());
        ASSERT_NE(font->Texture(), nullptr);
        EXPECT_EQ(static_cast<FakeRHITexture *>(font->Texture()->RHITexture())->Filter(), cases[i].filter);
    }
}

// A scale applies to the groups after it: 'A' keeps its width of 5, while 'B' is stored as x 1 * 2
// = 2, width 5 * 2 = 10 and height 7 * 2 = 14. Measuring divides by the font's scale again, 10 / 2
// = 5 and 14 / 2 = 7, so the larger numbers do not change the size on screen.
TEST_F(Font, ScaleMultipliesLaterGroupsAndDrawingDividesAgain) {
    MountedPak pak({{"fonts/scaled.zfont", "mapchar { 65 1 1 5 7 1 } scale 2 mapchar { 66 1 1 5 7 1 }"}});
    zavFont *font = zavFont::Load("scaled");
    EXPECT_EQ(font->Glyph('A').width, 5);
    EXPECT_EQ(font->Glyph('B').x, 2);
    EXPECT_EQ(font->Glyph('B').width, 10);
    EXPECT_EQ(font->Glyph('B').height, 14);
    EXPECT_FLOAT_EQ(font->StringWidth("B", 1.0f, 0), 5.0f);
    EXPECT_FLOAT_EQ(font->StringHeight("B", 1.0f), 7.0f);
}

// At scale 0.5, x is 1.5 and becomes 1, and width 2.5 becomes 2. The negative values tell
// truncation from rounding down: y is -1.5 and becomes -1, not -2, and top is -0.5 and becomes 0.
TEST_F(Font, FractionsAreTruncatedTowardZero) {
    MountedPak pak({{"fonts/frac.zfont", "scale 0.5 mapchar { 65 3 -3 5 7 -1 }"}});
    zavFont *font = zavFont::Load("frac");
    EXPECT_EQ(font->Glyph('A').x, 1);
    EXPECT_EQ(font->Glyph('A').y, -1);
    EXPECT_EQ(font->Glyph('A').width, 2);
    EXPECT_EQ(font->Glyph('A').top, 0);
}

// Numbers past anything a picture holds, as a damaged file has them, are
// clamped rather than converted out of range.
TEST_F(Font, HugeNumbersAreClamped) {
    MountedPak pak({{"fonts/huge.zfont",
                     "mapchar { 65 100000000000000000000000000000 -100000000000000000000000000000 "
                     "1600000000000000000000002 7 0 }"}});
    zavFont *font = zavFont::Load("huge");
    // The limit is 1 << 20, or 1048576, in both directions. It works on each number by itself: the
    // height of 7 in the same entry comes through unchanged.
    EXPECT_EQ(font->Glyph('A').x, 1 << 20);
    EXPECT_EQ(font->Glyph('A').y, -(1 << 20));
    EXPECT_EQ(font->Glyph('A').width, 1 << 20);
    EXPECT_EQ(font->Glyph('A').height, 7);
}

// A picture that is named but missing gives the default texture and not null. Null is what a font
// with no file at all has, as the next case shows.
TEST_F(Font, MissingTextureFallsBackToTheDefault) {
    MountedPak pak({{"fonts/notex.zfont", "texture \"fonts/absent.tga\""}});
    EXPECT_EQ(zavFont::Load("notex")->Texture(), renderResources.defaultTexture.Get());
}

// Load() returns an empty font instead of null and caches it under the name, so the second Load()
// neither looks for the file nor warns again.
TEST_F(Font, MissingFileWarnsOnceAndIsCachedEmpty) {
    PrintLog log;
    zavFont *font = zavFont::Load("nothere");
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->IsLoaded());
    EXPECT_EQ(font->Texture(), nullptr);
    EXPECT_EQ(zavFont::Load("nothere"), font);
    int warnings = 0;
    // Counts only this exact message, so other prints made during the load do not matter.
    for (const std::string &t : PrintLog::Texts()) {
        warnings += t.find("zavFont::LoadZFont: fonts/nothere.zfont not found\n") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_FLOAT_EQ(font->StringWidth("abc", 1.0f, 0), 0.0f);
    font->DrawStringColor(0xFFFFFFFF, "abc", 0, 0, 1.0f, false);  // zero-sized quads, no fault
}

// An entry with a bad code is read to its end and then dropped. That keeps the parser in step, so
// the entry for 65 behind the two bad ones still lands with its own numbers.
TEST_F(Font, OutOfRangeCodesAreIgnored) {
    PrintLog log;
    MountedPak pak({{"fonts/range.zfont", "mapchar { 256 1 1 1 1 0 -1 2 2 2 2 0 65 3 3 3 3 0 }"}});
    zavFont *font = zavFont::Load("range");
    EXPECT_EQ(font->Glyph('A').x, 3);
    // 256 cut to eight bits is 0, so a code that wrapped instead of being ignored would leave x 1
    // in this glyph.
    EXPECT_EQ(font->Glyph(0).x, 0);
    EXPECT_TRUE(log.Contains("character code 256 is out of range")) << log.All();
    EXPECT_TRUE(log.Contains("character code -1 is out of range")) << log.All();
}

TEST_F(Font, SyntaxErrorsAreRefusedWithAWarning) {
    struct Case {
        const char *name;
        const char *text;
        const char *message;
    };
    // Each text fails at a different point: "bad3" has a number where the brace belongs, "bad6"
    // ends inside the group, and "bad7" leaves the quotes off the picture's name.
    const Case cases[] = {
        {"bad0", "filter bogus", "unknown token for filter type: bogus"},
        {"bad1", "padwidth wide", "wide is not a float"},
        {"bad2", "scale big", "big is not a float"},
        {"bad3", "mapchar 65", "Expected"},
        {"bad4", "mapchar { 65 1 x 1 1 0 }", "x is not a number"},
        {"bad5", "mapchar { a }", "a is not a number"},
        {"bad6", "mapchar { 65 1 1 1 1 0", "mapchar is not closed"},
        {"bad7", "texture fonts", "Expected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        MountedPak pak({{std::string("fonts/") + c.name + ".zfont", c.text}});
        const std::string message = LoadError(c.name);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // The message must also name the font's file, or a user could not tell which one is
        // damaged.
        EXPECT_NE(message.find(std::string("fonts/") + c.name + ".zfont"), std::string::npos) << message;
        // The font still draws, with what it read before the fault.
        EXPECT_TRUE(zavFont::Load(c.name)->IsLoaded());
    }
}

// Read before the window: nothing is said and no texture made until the
// game asks for the font, and then it reads as a font loaded there: the same
// messages in the same order, the same glyphs and texture.
TEST_F(Font, ReadAheadHoldsItsMessagesAndTexturesUntilTheFontIsAskedFor) {
    // Mixes every kind of message: codes 300 and -7 are out of range, the second picture is
    // damaged and the last entry is a syntax error. Since they come from different steps of
    // loading, a read ahead that held only some of them would change the order.
    const char *const text =
        "mapchar { 300 1 1 1 1 0 }\n"
        "texture \"fonts/first.tga\"\n"
        "mapchar { 65 1 2 3 4 5 -7 1 1 1 1 0 }\n"
        "filter linear\n"
        "texture \"fonts/cut.tga\"\n"
        "mapchar { 66 1 x }\n";
    const std::string tga = SolidTGA(8, 8, 24, 1, 2, 3);
    // The same text under two names: "late" is loaded in place and gives the reference that
    // "early", read ahead, must match. The second picture is cut to 30 bytes so that loading it
    // gives a message of its own.
    MountedPak pak({{"fonts/early.zfont", text},
                    {"fonts/late.zfont", text},
                    {"fonts/first.tga", tga},
                    {"fonts/cut.tga", tga.substr(0, 30)}});
    ASSERT_TRUE(pak.ok);
    zavPrintCapture prints;
    zavFont *inPlace = zavFont::Load("late");
    const std::string said = zavPrintCapture::Text();
    // Taken after the reference load, so any growth up to the check below would come from
    // ReadAhead().
    const size_t made = rhi.texturesMade.size();
    // Makes sure the reference holds the messages at all; otherwise two empty texts would compare
    // equal and prove nothing.
    ASSERT_NE(said.find("out of range"), std::string::npos) << said;
    ASSERT_NE(said.find("fonts/cut.tga"), std::string::npos) << said;
    ASSERT_NE(said.find("is damaged"), std::string::npos) << said;

    zavPrintCapture::Text().clear();
    zavArray<zavStr> paths;
    zavFont::ReadAhead("early", paths);
    EXPECT_EQ(zavPrintCapture::Text(), "");
    // The paths come back in file order, and the damaged picture is listed too, because no picture
    // has been opened as a texture yet.
    ASSERT_EQ(paths.Length(), 2u);
    EXPECT_STREQ(paths[0].c_str(), "fonts/first.tga");
    EXPECT_STREQ(paths[1].c_str(), "fonts/cut.tga");
    EXPECT_EQ(rhi.texturesMade.size(), made);

    zavFont *ahead = zavFont::Load("early");
    // The size right after the first Load(), so that the check further down catches held lines
    // printed again by the second.
    const size_t aheadSize = zavPrintCapture::Text().size();
    std::string aheadSaid = zavPrintCapture::Text();
    // The same lines but for the font's own name.
    for (size_t at; (at = aheadSaid.find("early")) != std::string::npos;) {
        // The loop ends because "late" does not contain "early": each pass removes one occurrence.
        aheadSaid.replace(at, 5, "late");
    }
    EXPECT_EQ(aheadSaid, said);
    EXPECT_EQ(zavFont::Load("early"), ahead);
    EXPECT_EQ(zavFont::Find("early"), ahead);
    EXPECT_EQ(zavPrintCapture::Text().size(), aheadSize) << "printed twice";
    // 300 & 0xFF is 44, the glyph code 300 would hit if it wrapped. Glyph 66 is the one the syntax
    // error cuts short, and both ways of loading must keep the same part of it.
    for (int c : {65, 66, 300 & 0xFF}) {
        EXPECT_EQ(ahead->Glyph(c).x, inPlace->Glyph(c).x) << c;
        EXPECT_EQ(ahead->Glyph(c).top, inPlace->Glyph(c).top) << c;
    }
    ASSERT_NE(ahead->Texture(), nullptr);
    // Both fonts name the same pictures, and a picture is shared by name, so the pointers
    // themselves are equal.
    EXPECT_EQ(ahead->Texture(), inPlace->Texture());
}

// A quit from inside the start drops a font read ahead and never given: its
// held lines are not printed (the font was never used), and a later Load
// reads it again as if it had not been read ahead.
TEST_F(Font, AFontReadAheadAndDroppedIsReadAgainAtItsNextLoad) {
    // The last entry is broken on purpose: it gives the read ahead a line to hold, and so
    // something that dropping the font could wrongly print.
    const char *const text = "mapchar { 65 1 2 3 4 5 }\ntexture \"fonts/first.tga\"\nmapchar { 66 1 x }\n";
    MountedPak pak(
        {{"fonts/early.zfont", text}, {"fonts/late.zfont", text}, {"fonts/first.tga", SolidTGA(8, 8, 24, 1, 2, 3)}});
    ASSERT_TRUE(pak.ok);
    zavPrintCapture prints;
    zavFont *inPlace = zavFont::Load("late");
    const std::string said = zavPrintCapture::Text();
    ASSERT_NE(said.find("is damaged"), std::string::npos) << said;
    const size_t made = rhi.texturesMade.size();

    zavPrintCapture::Text().clear();
    zavArray<zavStr> paths;
    zavFont::ReadAhead("early", paths);
    // Must come before the next Load(), which would otherwise take the font that was read ahead
    // and print its lines.
    zavFont::DropReadAhead();
    EXPECT_EQ(zavPrintCapture::Text(), "") << "a dropped font's held lines were printed";
    EXPECT_EQ(rhi.texturesMade.size(), made) << "a dropped font made its textures";

    zavFont *again = zavFont::Load("early");
    std::string againSaid = zavPrintCapture::Text();
    for (size_t at; (at = againSaid.find("early")) != std::string::npos;) {
        againSaid.replace(at, 5, "late");
    }
    // The full text, error included, shows that the file was parsed again. A font left in the
    // cache by the drop would have said nothing.
    EXPECT_EQ(againSaid, said) << "the next Load did not read the font again";
    EXPECT_EQ(again->Glyph(65).x, inPlace->Glyph(65).x);
    ASSERT_NE(again->Texture(), nullptr);
    EXPECT_EQ(again->Texture(), inPlace->Texture());
    // Read once: a Load after that is the cached font.
    const size_t saidSize = zavPrintCapture::Text().size();
    EXPECT_EQ(zavFont::Load("early"), again);
    EXPECT_EQ(zavPrintCapture::Text().size(), saidSize) << "read a third time";
}

TEST_F(Font, StringWidthAndHeight) {
    // A character adds (stored width + pad) / font scale, times the scale asked for: 'A' gives (16
    // + 1) / 2 = 8.5 and 'B' (8 + 1) / 2 = 4.5. The pad itself is not multiplied by the file's
    // scale.
    MountedPak pak({{"fonts/m.zfont", "padwidth 1 scale 2 mapchar { 65 0 0 8 12 0 66 0 0 4 20 0 }"}});
    zavFont *font = zavFont::Load("m");
    // Stored: A 16 x 24, B 8 x 40; pad 1; font scale 2.
    struct Case {
        const char *text;
        float scale;
        // Zero or less means no limit; 3 measures only the "ABA" of "ABAB".
        int maxLength;
        float width;
    };
    const Case cases[] = {
        {"A", 1.0f, 0, 8.5f},
        {"AB", 1.0f, 0, 8.5f + 4.5f},
        {"ABAB", 1.0f, 3, 8.5f + 4.5f + 8.5f},
        {"ABAB", 1.0f, -1, 2 * (8.5f + 4.5f)},
        {"AB", 2.0f, 0, 2 * (8.5f + 4.5f)},
        {"A?", 1.0f, 0, 8.5f + 0.5f},  // unmapped: padwidth only
        {"", 1.0f, 0, 0.0f},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(font->StringWidth(c.text, c.scale, c.maxLength), c.width) << c.text << " " << c.maxLength;
    }
    // The height is that of the tallest character, not a sum: 40 / 2 = 20 for "AB". For "A" at
    // half scale it is 24 / 2 * 0.5 = 6.
    EXPECT_FLOAT_EQ(font->StringHeight("AB", 1.0f), 20.0f);
    EXPECT_FLOAT_EQ(font->StringHeight("A", 0.5f), 6.0f);
    EXPECT_FLOAT_EQ(font->StringHeight("", 1.0f), 0.0f);
}

TEST_F(Font, DrawStringMakesOneQuadPerCharacterAndOneDraw) {
    MountedPak pak({{"fonts/d.zfont", "texture \"fonts/d.tga\" padwidth 2 mapchar { 65 0 0 8 16 4 66 32 16 16 8 0 }"},
                    {"fonts/d.tga", SolidTGA(64, 32, 32, 255, 255, 255)}});
    zavFont *font = zavFont::Load("d");
    // All eight bytes differ, so a swapped channel or a top colour used at the bottom would show.
    // Vertices 0 and 1 take the top colour, 2 and 3 the bottom one.
    const uint8_t top[4] = {1, 2, 3, 4};
    const uint8_t bottom[4] = {5, 6, 7, 8};
    font->DrawString("AB", 10, 20, 1.0f, false, top, bottom);
    ASSERT_EQ(rhi.draws.size(), 1u);
    const FakeDraw &d = rhi.draws[0];
    EXPECT_EQ(d.defaultShaderBinds, 1);
    EXPECT_TRUE(d.blend);
    EXPECT_EQ(d.boundTexture, font->Texture()->RHITexture());
    ASSERT_EQ(d.vertices.size(), 8u);
    // The corners run top left, top right, bottom left, bottom right, and make the triangles 0 2 1
    // and 1 2 3. The second quad repeats them with 4 added.
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}));
    // 'A': top 20 + 4, 8 x 16; s from 0/64 + 0.001, t from 0 to 16/32 - 0.001.
    const zavBatchVertex &a0 = d.vertices[0];
    const zavBatchVertex &a3 = d.vertices[3];
    EXPECT_FLOAT_EQ(a0.x, 10);
    EXPECT_FLOAT_EQ(a0.y, 24);
    EXPECT_FLOAT_EQ(a3.x, 18);
    EXPECT_FLOAT_EQ(a3.y, 40);
    EXPECT_FLOAT_EQ(a0.u, 0.001f);
    EXPECT_FLOAT_EQ(a0.v, 0.0f);
    // The inset moves both side edges right by 0.001, while in v only the bottom edge is pulled
    // in. The quad's width in u therefore stays exactly 8 / 64.
    EXPECT_FLOAT_EQ(a3.u, 0.001f + 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(a3.v, 0.5f - 0.001f);
    EXPECT_EQ(a0.r, 1);
    EXPECT_EQ(d.vertices[1].a, 4);
    EXPECT_EQ(d.vertices[2].r, 5);
    EXPECT_EQ(a3.a, 8);
    // 'B' starts after A's width and the pad.
    EXPECT_FLOAT_EQ(d.vertices[4].x, 20);
    // The top of 'B' is 0, so it starts at the line's own y, whereas 'A' began 4 lower. Its x is
    // 10 + 8 + 2 = 20.
    EXPECT_FLOAT_EQ(d.vertices[4].y, 20);
    // The cell of 'B' starts at (32, 16) in a 64 x 32 picture, which is 0.5 in both directions
    // before the inset.
    EXPECT_FLOAT_EQ(d.vertices[4].u, 0.5f + 0.001f);
    EXPECT_FLOAT_EQ(d.vertices[4].v, 0.5f);
    EXPECT_FLOAT_EQ(d.vertices[7].x, 36);
    // Drawing empties the batch, so the next string's indices start from vertex 0 again.
    EXPECT_EQ(zavBatchedVertices::VertexCount(), 0);
}

TEST_F(Font, DrawOptionsTable) {
    // The file names no texture, so these cases also show that such a font still draws its quads.
    MountedPak pak({{"fonts/o.zfont", "mapchar { 65 0 0 5 8 0 }"}});
    zavFont *font = zavFont::Load("o");
    struct Case {
        const char *label;
        const char *text;
        float x, scale;
        bool centre;
        size_t draws;
        float firstX, firstRight;
    };
    const Case cases[] = {
        {"plain", "A", 10, 1.0f, false, 1, 10, 15},
        {"tiny scale is 1", "A", 10, 0.01f, false, 1, 10, 15},
        {"scale 2", "A", 10, 2.0f, false, 1, 10, 20},
        {"centred, rounded down", "AAA", 10, 1.0f, true, 1, 2, 7},  // 10 - 7.5 = 2.5
        {"empty draws nothing", "", 10, 1.0f, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The fake lives for the whole test, so each case has to start with an empty list for
        // draws[0] to be its own.
        rhi.draws.clear();
        // The packed colour has red in its lowest byte and alpha in its highest: 0x80402010 is red
        // 0x10, green 0x20, blue 0x40 and alpha 0x80.
        font->DrawStringColor(0x80402010u, c.text, c.x, 0, c.scale, c.centre);
        ASSERT_EQ(rhi.draws.size(), c.draws);
        if (c.draws == 0) {
            // Nothing was recorded, so there is no draws[0] to look at.
            continue;
        }
        const FakeDraw &d = rhi.draws[0];
        EXPECT_FLOAT_EQ(d.vertices[0].x, c.firstX);
        EXPECT_FLOAT_EQ(d.vertices[1].x, c.firstRight);
        EXPECT_EQ(d.vertices[0].r, 0x10);
        EXPECT_EQ(d.vertices[0].g, 0x20);
        EXPECT_EQ(d.vertices[0].b, 0x40);
        EXPECT_EQ(d.vertices[3].a, 0x80);
    }
}

// The function takes no font: it finds "confont" by itself, which is why the package must use that
// name. Code 120 is 'x', and with no pad the second one starts at 3 + 6 = 9.
TEST_F(Font, OverlayTextDrawsWithTheConsoleFont) {
    MountedPak pak({{"fonts/confont.zfont", "mapchar { 120 0 0 6 16 0 }"}});
    const uint8_t green[4] = {0, 255, 0, 255};
    zavFont_DrawOverlayText("xx", 3, 4, green);
    ASSERT_EQ(rhi.draws.size(), 1u);
    EXPECT_FLOAT_EQ(rhi.draws[0].vertices[4].x, 9);
    EXPECT_FLOAT_EQ(rhi.draws[0].vertices[0].y, 4);
    EXPECT_EQ(rhi.draws[0].vertices[0].g, 255);
}

}  // namespace
