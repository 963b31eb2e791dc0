// Sprite sheets: the default sheet, parsing of "_sprite.txt" files from
// fixture packages, lookup by the three forms of a name, missing and malformed
// files, and safe access to the records.
#include <gtest/gtest.h>

#include <string>

#include "fakeRHI.h"
#include "framework/parser.h"
#include "renderer/renderResources.h"
#include "renderer/sprite.h"
#include "rendererFixtures.h"
#include "support/fatalCapture.h"

namespace {

// Each test runs against its own FakeRHI, with the render resources and the sprite sheets started
// before the body and torn down after it. Most tests mount a small pak of text and TGA files, ask
// zavSprite::Find for a name and compare the records of the sheet with numbers worked out by hand.
// Sheets are cached by key until Shutdown, so nothing loaded by one test can answer a lookup in
// the next.
class Sprite : public ::testing::Test {
protected:
    // The resources come first because the default sheet made by zavSprite::Init uses
    // renderResources.defaultTexture.
    void SetUp() override {
        renderResources.Init();
        zavSprite::Init();
    }
    // The reverse of SetUp: sheets refer to textures, so they go before the resources are
    // released.
    void TearDown() override {
        zavSprite::Shutdown();
        renderResources.Release();
    }

    // The fatal message of loading a sheet, with the parser left clean.
    static std::string LoadError(const char *name) {
        // The sheet that Find returns is dropped here. Callers look the name up again to see what
        // a refused file leaves behind.
        return DamagedLoadWarning([&] { zavSprite::Find(name); });
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so both run with
    // the fake in place.
    FakeRHI rhi;
};

TEST_F(Sprite, DefaultSheetHoldsTheWholeDefaultTexture) {
    zavSprite *sheet = zavSprite::GetDefault();
    ASSERT_NE(sheet, nullptr);
    EXPECT_STREQ(sheet->Name(), "sprites/_default");
    ASSERT_NE(renderResources.defaultTexture.Get(), nullptr);
    // The same pointer, not merely an equal texture: the sheet shares the resource.
    EXPECT_EQ(sheet->Texture(), renderResources.defaultTexture.Get());
    ASSERT_EQ(sheet->NumSprites(), 1);
    const zavSpriteInfo &r = sheet->GetSprite(0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, renderResources.defaultTexture->OrigWidth());
    EXPECT_EQ(r.height, renderResources.defaultTexture->OrigHeight());
    EXPECT_FLOAT_EQ(r.s1, 0.0f);
    EXPECT_FLOAT_EQ(r.s2, 1.0f);
    EXPECT_FLOAT_EQ(r.t1, 0.0f);
    EXPECT_FLOAT_EQ(r.t2, 1.0f);
    // DefaultInfo returns a reference to the record inside the default sheet, which lets other
    // tests recognise the fallback by its address.
    EXPECT_EQ(&zavSprite::DefaultInfo(), &r);
    // A second Init keeps the one default sheet.
    zavSprite::Init();
    EXPECT_EQ(zavSprite::GetDefault(), sheet);
}

TEST_F(Sprite, ParsesTextureAndRecordsWithUVFromTheTextureSize) {
    // A 100 x 50 TGA is padded to 128 x 64: the uv follow the GPU size.
    MountedPak pak({{"sprites/menu_sprite.txt",
                     "texture \"sprites/menu.tga\"\n\n"
                     "// a.png\nsprite 0 0 0 32 16\n\n"
                     "// b.png\nsprite 1 32 16 64 48\n\n"
                     "/* block */ sprite 7 -8 0 8 8\n"},
                    {"sprites/menu.tga", SolidTGA(100, 50, 24, 1, 2, 3)}});
    ASSERT_TRUE(pak.ok);
    zavSprite *sheet = zavSprite::Find("menu");
    ASSERT_NE(sheet, nullptr);
    EXPECT_STREQ(sheet->Name(), "menu");
    ASSERT_NE(sheet->Texture(), nullptr);
    EXPECT_STREQ(sheet->Texture()->Name(), "sprites/menu.tga");
    ASSERT_EQ(sheet->NumSprites(), 3);

    struct Expect {
        int index, x, y, w, h;
        float s1, s2, t1, t2;
    };
    // The left and right coordinates are x and x + width over 128, the top and bottom ones y and y
    // + height over 64. Record 1 gives 32/128 = 0.25, 96/128 = 0.75, 16/64 = 0.25 and 64/64 = 1. A
    // negative x is kept, not clamped: -8/128 = -0.0625.
    const Expect expected[] = {
        {0, 0, 0, 32, 16, 0.0f, 0.25f, 0.0f, 0.25f},
        {1, 32, 16, 64, 48, 0.25f, 0.75f, 0.25f, 1.0f},
        {7, -8, 0, 8, 8, -0.0625f, 0.0f, 0.0f, 0.125f},
    };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const zavSpriteInfo &r = sheet->GetSprite(i);
        // GetSprite takes the position in the file, while index is the number written there: the
        // third record sits at position 2 and has index 7.
        EXPECT_EQ(r.index, expected[i].index);
        EXPECT_EQ(r.x, expected[i].x);
        EXPECT_EQ(r.y, expected[i].y);
        EXPECT_EQ(r.width, expected[i].w);
        EXPECT_EQ(r.height, expected[i].h);
        EXPECT_FLOAT_EQ(r.s1, expected[i].s1);
        EXPECT_FLOAT_EQ(r.s2, expected[i].s2);
        EXPECT_FLOAT_EQ(r.t1, expected[i].t1);
        EXPECT_FLOAT_EQ(r.t2, expected[i].t2);
    }
}

// KeyOf drops everything up to the last slash and then cuts at the first suffix, so
// "sprites/a_sprite.b_sprite.txt" becomes "a" and not "a_sprite.b". Null and empty names both give
// an empty key.
TEST_F(Sprite, KeyOfCutsDirectoryAndSuffix) {
    const struct {
        const char *name, *key;
    } cases[] = {
        {"menu", "menu"},
        {"sprites/menu", "menu"},
        {"sprites/menu_sprite.txt", "menu"},
        {"menu_sprite.txt", "menu"},
        {"fx/sprites/smoke", "smoke"},
        {"sprites/a_sprite.b_sprite.txt", "a"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_STREQ(zavSprite::KeyOf(c.name).c_str(), c.key);
    }
}

TEST_F(Sprite, ThreeFormsOfANameShareOneSheetReadOnce) {
    MountedPak first({{"sprites/menu_sprite.txt", "sprite 0 0 0 4 4 texture \"x.tga\" sprite 1 0 0 4 4"},
                      {"x.tga", SolidTGA(8, 8, 24, 0, 0, 0)}});
    zavSprite *sheet = zavSprite::Find("sprites/menu_sprite.txt");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->NumSprites(), 2);
    // A newer file of the same name is never read: the key is cached.
    MountedPak second({{"sprites/menu_sprite.txt", "sprite 0 0 0 4 4"}});
    EXPECT_EQ(zavSprite::Find("sprites/menu"), sheet);
    EXPECT_EQ(zavSprite::Find("menu"), sheet);
    EXPECT_EQ(zavSprite::Load("menu"), sheet);
    // The second pak's file holds one record, so a count of two shows that the sheet was not read
    // again.
    EXPECT_EQ(sheet->NumSprites(), 2);
    // Keys compare case-sensitively.
    EXPECT_EQ(zavSprite::Find("Menu"), nullptr);
}

TEST_F(Sprite, RecordsWithoutATextureSizeBorrowTheDefaultRecord) {
    // A sprite line before the texture line has no size to divide by.
    MountedPak pak({{"sprites/early_sprite.txt", "sprite 5 1 2 3 4 texture \"early.tga\" sprite 6 0 0 4 4"},
                    {"early.tga", SolidTGA(8, 8, 24, 0, 0, 0)}});
    zavSprite *sheet = zavSprite::Find("early");
    ASSERT_NE(sheet, nullptr);
    // The early record keeps its place in the sheet, so the positions of the records after it do
    // not shift.
    ASSERT_EQ(sheet->NumSprites(), 2);
    const zavSpriteInfo &d = zavSprite::DefaultInfo();
    const zavSpriteInfo &r = sheet->GetSprite(0);
    // The whole record is the default one, index included: the 5 from the file is not kept.
    EXPECT_EQ(r.index, d.index);
    EXPECT_EQ(r.width, d.width);
    EXPECT_FLOAT_EQ(r.s2, d.s2);
    EXPECT_EQ(sheet->GetSprite(1).index, 6);
    // Sprite 6 follows the texture line, so it is divided by the 8 pixel width: (0 + 4) / 8 = 0.5.
    EXPECT_FLOAT_EQ(sheet->GetSprite(1).s2, 0.5f);
}

TEST_F(Sprite, TextureWithoutSpritesGivesAnEmptySheetWithSafeAccess) {
    MountedPak pak(
        {{"sprites/empty_sprite.txt", "texture \"empty.tga\"\n"}, {"empty.tga", SolidTGA(4, 4, 32, 0, 0, 0)}});
    zavSprite *sheet = zavSprite::Find("empty");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->NumSprites(), 0);
    // With no records, position 0 is already past the end. The negative and the huge position must
    // also give the default record instead of indexing the array.
    for (int position : {0, 1, -1, 1 << 30}) {
        EXPECT_EQ(&sheet->GetSprite(position), &zavSprite::DefaultInfo());
    }
}

TEST_F(Sprite, MissingTextureFallsBackToTheDefault) {
    MountedPak pak({{"sprites/notex_sprite.txt", "texture \"absent.tga\" sprite 0 0 0 8 8"}});
    zavSprite *sheet = zavSprite::Find("notex");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Texture(), renderResources.defaultTexture.Get());
    ASSERT_EQ(sheet->NumSprites(), 1);
    // The divisor is the width of the texture that was really bound, so the coordinates fit the
    // default texture and not the absent one.
    EXPECT_FLOAT_EQ(sheet->GetSprite(0).s2, 8.0f / static_cast<float>(renderResources.defaultTexture->Width()));
}

// Only the words texture and sprite start something. Stray numbers, strings, punctuation and
// unknown words around them are passed over without an error.
TEST_F(Sprite, OtherTokensAreSkipped) {
    MountedPak pak(
        {{"sprites/noise_sprite.txt", "version 2 ; 12 \"text\" { } texture \"n.tga\" unknown sprite 0 0 0 2 2 , = 3.5"},
         {"n.tga", SolidTGA(4, 4, 24, 0, 0, 0)}});
    zavSprite *sheet = zavSprite::Find("noise");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->NumSprites(), 1);
}

TEST_F(Sprite, MissingFileWarnsAndCachesNothing) {
    PrintLog log;
    // A missing file gives null and not the default sheet, so callers have to check the result.
    EXPECT_EQ(zavSprite::Find("later"), nullptr);
    EXPECT_TRUE(log.Contains("sprites/later_sprite.txt not found")) << log.All();
    EXPECT_EQ(zavSprite::Find("later"), nullptr);
    // Nothing was cached, so a file that appears later is read.
    MountedPak pak({{"sprites/later_sprite.txt", "sprite 0 0 0 1 1"}});
    zavSprite *sheet = zavSprite::Find("later");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->NumSprites(), 1);
}

// Unlike a missing file, a file that exists but does not parse gives a sheet that is not null and
// has no records.
TEST_F(Sprite, MalformedFilesAreRefusedWithAWarningNamingFileLineAndColumn) {
    // In "sprite 0 0 0 8" the file ends before the height, so the token in the message is empty
    // and two spaces stand side by side. A quoted "8" is refused too, because a string is not a
    // number whatever it contains.
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"texture sprites.tga", ": Expected a string, but found: sprites"},
        {"texture", ": Expected a string"},
        {"sprite 0 0 x 8 8", ": x is not a number"},
        {"\n\nsprite 0 0 0 8", ":  is not a number"},
        {"sprite 0 0 0 8 \"8\"", ": 8 is not a number"},
        {"texture \"open", ""},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].text);
        // Each case has a name of its own, so a sheet kept from an earlier case cannot answer the
        // lookup.
        const std::string name = "bad" + std::to_string(i);
        const std::string file = "sprites/" + name + "_sprite.txt";
        MountedPak pak({{file, cases[i].text}});
        const std::string message = LoadError(name.c_str());
        // Searching backwards from position 0 can match only there, so this tests that the message
        // starts with the file name.
        EXPECT_EQ(message.rfind(file + " :", 0), 0u) << message;
        // The empty text of the unterminated string case is found in every message, so that case
        // checks only the file name and the position.
        EXPECT_NE(message.find(cases[i].message), std::string::npos) << message;
        EXPECT_NE(message.find("(line = "), std::string::npos) << message;
        EXPECT_NE(message.find(", pos = "), std::string::npos) << message;
        // Refused whole: lookups get the default record.
        ASSERT_NE(zavSprite::Find(name.c_str()), nullptr);
        EXPECT_EQ(zavSprite::Find(name.c_str())->NumSprites(), 0);
    }
    // A load that stops halfway must still free its lexer, or the count would stay above zero
    // after these six files.
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

TEST_F(Sprite, ExtremeNumbersGiveFiniteCoordinates) {
    MountedPak pak({{"sprites/big_sprite.txt",
                     "texture \"big.tga\" sprite 0 2147483647 2147483647 2147483647 2147483647 "
                     "sprite 1 -2147483648 0 -2147483648 1"},
                    {"big.tga", SolidTGA(4, 4, 24, 0, 0, 0)}});
    zavSprite *sheet = zavSprite::Find("big");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->NumSprites(), 2);
    for (int i = 0; i < 2; i++) {
        const zavSpriteInfo &r = sheet->GetSprite(i);
        EXPECT_TRUE(std::isfinite(r.s1) && std::isfinite(r.s2) && std::isfinite(r.t1) && std::isfinite(r.t2));
    }
    // The right edge is 2147483647 + 2147483647, which does not fit in a 32-bit int, so the sum
    // has to be made in floating point or a wider type before it is divided by the width of 4.
    EXPECT_FLOAT_EQ(sheet->GetSprite(0).s2, 2147483647.0f * 2.0f / 4.0f);
}

TEST_F(Sprite, ManySpritesLoadInFileOrder) {
    std::string text = "texture \"many.tga\"\n";
    const int count = 5000;
    for (int i = 0; i < count; i++) {
        // The fields are index, x, y, width and height. x runs from 0 to 15 and starts again, so
        // sprite 17 has x = 17 % 16 = 1.
        text += "sprite " + std::to_string(i) + " " + std::to_string(i % 16) + " 0 1 1\n";
    }
    MountedPak pak({{"sprites/many_sprite.txt", text}, {"many.tga", SolidTGA(16, 16, 24, 0, 0, 0)}});
    zavSprite *sheet = zavSprite::Find("many");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->NumSprites(), count);
    EXPECT_EQ(sheet->GetSprite(count - 1).index, count - 1);
    EXPECT_EQ(sheet->GetSprite(17).x, 1);
}

TEST_F(Sprite, LongNamesAreLookedUpSafely) {
    const std::string key(200, 'k');
    MountedPak pak({{"sprites/" + key + "_sprite.txt", "sprite 0 0 0 1 1"}});
    zavSprite *sheet = zavSprite::Find(key.c_str());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->NumSprites(), 1);
    EXPECT_EQ(zavSprite::Find(("sprites/" + key).c_str()), sheet);
    // No file has this name of 3000 characters, so the lookup has to end in null like any other
    // missing file.
    EXPECT_EQ(zavSprite::Find(std::string(3000, 'z').c_str()), nullptr);
}

TEST_F(Sprite, ShutdownForgetsEverySheet) {
    MountedPak pak({{"sprites/gone_sprite.txt", "sprite 0 0 0 1 1"}});
    ASSERT_NE(zavSprite::Find("gone"), nullptr);
    zavSprite::Shutdown();
    EXPECT_EQ(zavSprite::GetDefault(), nullptr);
    // DefaultInfo can still be called with no default sheet, and then gives a record of zero size.
    EXPECT_EQ(zavSprite::DefaultInfo().width, 0);
    // Starting again shows that Shutdown leaves a state Init can build on, and gives TearDown a
    // started system to shut down.
    zavSprite::Init();
    EXPECT_NE(zavSprite::GetDefault(), nullptr);
}

}  // namespace
