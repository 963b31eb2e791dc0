// Sprite sheets: folders of small generated PNG and TGA images are packed,
// and the sheet is read back by the image reader and the sprite reader;
// packing order and sheet sizes, images left out, refused names, failed
// writes and the console command's arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "renderer/fakeRHI.h"
#include "renderer/image.h"
#include "renderer/renderResources.h"
#include "renderer/rendererFixtures.h"
#include "renderer/sprite.h"
#include "support/pngBytes.h"
#include "tools/spriteMake.h"
#include "tools/toolCommands.h"

namespace {

using rgba = std::array<uint8_t, 4>;

// Pixels lie row by row from the top, so the byte offset is (y * width + x) * bytes per pixel: (5,
// 2) in a 64-wide, 4-byte image starts at (2 * 64 + 5) * 4 = 532. A 3-byte image has no alpha and
// reports 255, which lets it be compared with the opaque colours below. Nothing is range checked:
// the caller must have checked that pixels is not null and keep x and y inside the image.
rgba Pixel(const zavImage &image, int x, int y) {
    const int bpp = image.BytesPerPixel();
    const uint8_t *p = image.pixels + (size_t(y) * size_t(image.width) + size_t(x)) * size_t(bpp);
    return rgba{p[0], p[1], p[2], bpp == 4 ? p[3] : uint8_t(255)};
}

const rgba RED{200, 0, 0, 255};
const rgba GREEN{0, 200, 0, 255};
const rgba BLUE{0, 0, 200, 255};
const rgba CLEAR{0, 0, 0, 0};
const rgba WHITE{255, 255, 255, 255};

// Each test gets a fresh scratch folder as base path. The fake render interface is a member, so it
// exists before SetUp starts the render resources and outlives their release in TearDown. The
// order of the members therefore matters: rhi must stay first.
class SpriteMake : public ::testing::Test {
protected:
    void SetUp() override {
        Cvar_Set("zf_basepath", dir.Path().c_str());
        // With developer at 0 loose files are not read, and the generated images are loose files
        // under the base path.
        Cvar_Set("developer", 1);
        std::filesystem::create_directories(dir / "sprites");
        renderResources.Init();
        zavSprite::Init();
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the sprites hold textures, so they go before
        // the render resources. The cvars are global and are put back so that later tests do not
        // inherit the scratch folder.
        zavSprite::Shutdown();
        renderResources.Release();
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
    }

    // Apart from its white top row the picture has one colour, so a sheet stored upside down shows
    // up as a wrong pixel.
    void Png(const std::string &name, int w, int h, rgba colour) { WriteAll(dir / name, PngBytes(w, h, colour)); }
    bool Exists(const std::string &name) const { return std::filesystem::exists(dir / name); }
    std::string Read(const std::string &name) const { return ReadAll(dir / name); }
    // A path under the base path as the system writes it, as "wrote" names it.
    std::string Full(const std::string &name) const { return HostForm(dir / name); }

    FakeRHI rhi;
    zavScratchDir dir;
    zavSpriteMake maker;
};

// Zero for both sizes leaves the sheet's size to the maker. Three images of 16 take 48 columns,
// which needs a width of 64, and the height ends at the 16 rows in use.
TEST_F(SpriteMake, ThreeSquaresFillOneRowAndTheSheetShrinks) {
    Png("art/a.png", 16, 16, RED);
    Png("art/b.png", 16, 16, GREEN);
    Png("art/c.png", 16, 16, BLUE);
    zavPrintCapture prints;
    maker.GenerateSprite("art", "sprites/t1", 0, 0);
    EXPECT_TRUE(prints.Contains("wrote " + Full("sprites/t1.png") + "\n")) << prints.Text();
    EXPECT_TRUE(prints.Contains("wrote " + Full("sprites/t1_sprite.txt") + "\n")) << prints.Text();
    EXPECT_FALSE(prints.Contains("Warning")) << prints.Text();
    EXPECT_EQ(maker.SheetWidth(), 64);
    EXPECT_EQ(maker.SheetHeight(), 16);
    // The whole text is compared, so the layout is fixed here: the texture line, then for each
    // image a comment with its source path and a record of index, x, y, width and height, with a
    // blank line after each part.
    EXPECT_EQ(Read("sprites/t1_sprite.txt"),
              "texture \"sprites/t1.png\"\n\n"
              "// art/a.png\nsprite 0 0 0 16 16\n\n"
              "// art/b.png\nsprite 1 16 0 16 16\n\n"
              "// art/c.png\nsprite 2 32 0 16 16\n\n");

    // The file reads back upright: each image's white top row at the top.
    zavImage sheet;
    sheet.LoadFromFile("sprites/t1.png");
    // Must stop the test on failure, since Pixel reads through the pointer without a check.
    ASSERT_NE(sheet.pixels, nullptr);
    ASSERT_EQ(sheet.width, 64);
    ASSERT_EQ(sheet.height, 16);
    // The probes sit on the seams: (15, 15) is the last pixel of the first image and (16, 0) the
    // first of the second, (47, 1) is the last column of the third, and (48, 0) and (63, 15) are
    // the ends of the unused strip, which must be fully transparent.
    struct Probe {
        int x, y;
        rgba want;
    } probes[] = {{0, 0, WHITE},  {5, 5, RED},   {15, 15, RED},  {16, 0, WHITE}, {20, 9, GREEN},
                  {40, 15, BLUE}, {47, 1, BLUE}, {48, 0, CLEAR}, {63, 15, CLEAR}};
    for (const Probe &p : probes) {
        EXPECT_EQ(Pixel(sheet, p.x, p.y), p.want) << p.x << ", " << p.y;
    }

    // And the sprite reader finds it by its short name.
    zavSprite *sprites = zavSprite::Find("t1");
    ASSERT_NE(sprites, nullptr);
    ASSERT_NE(sprites->Texture(), nullptr);
    EXPECT_STREQ(sprites->Texture()->Name(), "sprites/t1.png");
    ASSERT_EQ(sprites->NumSprites(), 3);
    // Texture coordinates are pixels divided by the sheet size, so sprite 2 runs from 32 / 64 =
    // 0.5 to 48 / 64 = 0.75. The images are as high as the sheet, which makes t run from 0 to 1.
    for (int i = 0; i < 3; i++) {
        const zavSpriteInfo &r = sprites->GetSprite(i);
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.x, 16 * i);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.width, 16);
        EXPECT_EQ(r.height, 16);
        EXPECT_FLOAT_EQ(r.s1, 0.25f * i);
        EXPECT_FLOAT_EQ(r.s2, 0.25f * (i + 1));
        EXPECT_FLOAT_EQ(r.t1, 0.0f);
        EXPECT_FLOAT_EQ(r.t2, 1.0f);
    }
}

// The rectangles are checked as the sprite reader returns them. In the first case 10 + 10 is wider
// than 16, so the second image drops to y 20 and the 25 rows in use round up to 32. In the last
// case the third image goes to (0, 2), since the left column is filled to 2 and the right one to
// 8.
TEST_F(SpriteMake, ImagesTakeTheLowestThenLeftmostSpot) {
    struct Case {
        std::vector<std::array<int, 2>> sizes;  // in list order
        int width, height;                      // arguments
        std::string rects;                      // "x y w h;" each
        int sheetWidth, sheetHeight;
    } cases[] = {
        // The second image goes under the first on a sheet 16 wide.
        {{{10, 20}, {10, 5}}, 16, 0, "0 0 10 20;0 20 10 5;", 16, 32},
        // Beside it when the sheet is wide enough.
        {{{10, 20}, {10, 5}}, 0, 0, "0 0 10 20;10 0 10 5;", 32, 32},
        // A short image fills the lower of two columns, leftmost first.
        {{{4, 8}, {4, 2}, {4, 2}, {4, 4}}, 8, 16, "0 0 4 8;4 0 4 2;4 2 4 2;4 4 4 4;", 8, 8},
        {{{4, 2}, {4, 8}, {4, 2}}, 8, 16, "0 0 4 2;4 0 4 8;0 2 4 2;", 8, 8},
    };
    // Every case gets its own folder and sheet name. In a shared folder the images of an earlier
    // case would be packed again with the later ones.
    int run = 0;
    for (const Case &c : cases) {
        const std::string folder = "order" + std::to_string(run++);
        for (size_t i = 0; i < c.sizes.size(); i++) {
            // The letters a, b, c keep the files in the order of the sizes when they are listed by
            // name, and the expected positions depend on that order.
            Png(folder + "/" + char('a' + i) + ".png", c.sizes[i][0], c.sizes[i][1], RED);
        }
        maker.GenerateSprite(folder.c_str(), ("sprites/" + folder).c_str(), c.width, c.height);
        std::string rects;
        zavSprite *sprites = zavSprite::Find(folder.c_str());
        ASSERT_NE(sprites, nullptr);
        for (int i = 0; i < sprites->NumSprites(); i++) {
            const zavSpriteInfo &r = sprites->GetSprite(i);
            rects += std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
                     std::to_string(r.height) + ";";
        }
        EXPECT_EQ(rects, c.rects) << folder;
        EXPECT_EQ(maker.SheetWidth(), c.sheetWidth) << folder;
        EXPECT_EQ(maker.SheetHeight(), c.sheetHeight) << folder;
    }
}

// Zero and negative sizes become 1, powers of two stay, and others go up to the next one. Above 1
// << 29 the value comes back unchanged: for 2147483647 the next power of two would not fit an int.
TEST_F(SpriteMake, SizeArgumentsAreRaisedToPowersOfTwo) {
    struct Case {
        int in, out;
    } cases[] = {{0, 1},
                 {1, 1},
                 {-5, 1},
                 {2, 2},
                 {3, 4},
                 {100, 128},
                 {128, 128},
                 {129, 256},
                 {1 << 29, 1 << 29},
                 {(1 << 29) + 1, (1 << 29) + 1},
                 {2147483647, 2147483647}};
    for (const Case &c : cases) {
        EXPECT_EQ(zavSpriteMake::PowerOfTwo(c.in), c.out) << c.in;
    }
}

// Five images of 20 x 4 are packed. At width 64 three fit a row, so the fifth lands at (20, 4) and
// the sheet is 8 high. At 100, raised to 128, all five share one row and the fifth starts at 80. A
// height of 3 is raised to 4, and a further argument changes nothing.
TEST_F(SpriteMake, TheCommandPassesItsSizes) {
    zavTools_LinkCommands();
    for (int i = 0; i < 5; i++) {
        Png("row/" + std::string(1, char('a' + i)) + ".png", 20, 4, GREEN);
    }
    struct Case {
        const char *command;
        int sheetWidth, sheetHeight;
        const char *lastSprite;
    } cases[] = {
        {"makesprite row sprites/row", 64, 8, "sprite 4 20 4 20 4\n"},
        {"makesprite row sprites/row 100", 128, 4, "sprite 4 80 0 20 4\n"},
        {"makesprite row sprites/row 100 3 ignored", 128, 4, "sprite 4 80 0 20 4\n"},
        {"makesprite row sprites/row 0 0", 1, 1, nullptr},  // an explicit 0 asks for 1
    };
    for (const Case &c : cases) {
        // A text left by the case before could otherwise satisfy the search below, or break the
        // check that the 1 x 1 sheet writes none.
        std::filesystem::remove(dir / "sprites/row_sprite.txt");
        zavPrintCapture prints;
        Cmd_Execute(c.command);
        if (c.lastSprite != nullptr) {
            // The command works on the global spriteMake, not on the fixture's maker, so the sizes
            // are read from there.
            EXPECT_EQ(spriteMake.SheetWidth(), c.sheetWidth) << c.command;
            EXPECT_EQ(spriteMake.SheetHeight(), c.sheetHeight) << c.command;
            EXPECT_NE(Read("sprites/row_sprite.txt").find(c.lastSprite), std::string::npos) << c.command;
        } else {
            EXPECT_TRUE(prints.Contains("no sprite fits the sheet")) << prints.Text();
            EXPECT_FALSE(Exists("sprites/row_sprite.txt"));
        }
    }
}

// The usage line must be the whole output. The two file checks cover the chance that a lone
// argument is used as folder and sheet name at once.
TEST_F(SpriteMake, FewerThanTwoArgumentsPrintTheUsageAndWriteNothing) {
    zavTools_LinkCommands();
    Png("art/a.png", 4, 4, RED);
    for (const char *command : {"makesprite", "makesprite art"}) {
        zavPrintCapture prints;
        Cmd_Execute(command);
        EXPECT_EQ(prints.Text(), "makesprite <folder> <name> [width] [height]\n") << command;
    }
    EXPECT_FALSE(Exists("art.png"));
    EXPECT_FALSE(Exists("art_sprite.txt"));
}

TEST_F(SpriteMake, PngAndTgaArePackedAndOtherFilesPassedOver) {
    Png("mix/a.png", 8, 8, RED);
    // The reader pads a TGA to 16 x 8; only its 10 x 6 picture is packed.
    WriteAll(dir / "mix/b.tga", SolidTGA(10, 6, 24, 0, 200, 0));
    WriteAll(dir / "mix/notes.txt", "not a picture");
    zavPrintCapture prints;
    maker.GenerateSprite("mix", "sprites/mix", 0, 0);
    EXPECT_FALSE(prints.Contains("Warning")) << prints.Text();
    // The sprite is 10 x 6 although the reader's image is larger, so the record carries the
    // picture's size and not the padded one. Together 8 + 10 = 18 columns need a sheet 32 wide.
    EXPECT_EQ(Read("sprites/mix_sprite.txt"),
              "texture \"sprites/mix.png\"\n\n"
              "// mix/a.png\nsprite 0 0 0 8 8\n\n"
              "// mix/b.tga\nsprite 1 8 0 10 6\n\n");
    zavImage sheet;
    sheet.LoadFromFile("sprites/mix.png");
    ASSERT_NE(sheet.pixels, nullptr);
    EXPECT_EQ(sheet.width, 32);
    EXPECT_EQ(sheet.height, 8);
    EXPECT_EQ(Pixel(sheet, 7, 7), RED);
    // The generated TGA has no white top row, so its first pixel is already green. (17, 5) is its
    // last pixel, and the two probes after it lie one step outside, to the right and below.
    EXPECT_EQ(Pixel(sheet, 8, 0), GREEN);
    EXPECT_EQ(Pixel(sheet, 17, 5), GREEN);
    EXPECT_EQ(Pixel(sheet, 18, 0), CLEAR);  // the padding stays out
    EXPECT_EQ(Pixel(sheet, 8, 6), CLEAR);
}

// All four spellings must give the same text, with forward slashes and without a doubled one. The
// old text is removed before each round, so a call that writes nothing cannot pass on the result
// of the one before.
TEST_F(SpriteMake, BackslashesAndATrailingSlashNameTheSameFolder) {
    Png("deep/art/a.png", 4, 4, RED);
    for (const char *folder : {"deep/art", "deep/art/", "deep\\art", "deep\\art\\"}) {
        std::filesystem::remove(dir / "sprites/deep_sprite.txt");
        maker.GenerateSprite(folder, "sprites/deep", 0, 0);
        EXPECT_EQ(Read("sprites/deep_sprite.txt"),
                  "texture \"sprites/deep.png\"\n\n// deep/art/a.png\nsprite 0 0 0 4 4\n\n")
            << folder;
    }
}

TEST_F(SpriteMake, ImagesThatCannotBeUsedAreLeftOutWithAWarning) {
    Png("skip/a.png", 8, 8, RED);
    Png("skip/b.png", 32, 4, GREEN);   // wider than the sheet
    Png("skip/c.png", 8, 20, BLUE);    // taller than what is left
    WriteAll(dir / "skip/d.png", "");  // nothing to read
    Png("skip/e.png", 8, 8, BLUE);
    zavPrintCapture prints;
    maker.GenerateSprite("skip", "sprites/skip", 16, 16);
    EXPECT_TRUE(prints.Contains("skip/b.png (32 x 4) does not fit the 16 x 16 sheet; left out")) << prints.Text();
    EXPECT_TRUE(prints.Contains("skip/c.png (8 x 20) does not fit the 16 x 16 sheet; left out")) << prints.Text();
    EXPECT_TRUE(prints.Contains("skip/d.png could not be read; left out")) << prints.Text();
    // The sprites are numbered as written, each with its own file name.
    EXPECT_EQ(Read("sprites/skip_sprite.txt"),
              "texture \"sprites/skip.png\"\n\n"
              "// skip/a.png\nsprite 0 0 0 8 8\n\n"
              "// skip/e.png\nsprite 1 8 0 8 8\n\n");
    // Both remaining images are 8 x 8 and stand side by side, so the width of 16 is used up while
    // the requested height of 16 shrinks to 8.
    EXPECT_EQ(maker.SheetWidth(), 16);
    EXPECT_EQ(maker.SheetHeight(), 8);
}

TEST_F(SpriteMake, AFolderWithoutImagesWritesNothing) {
    WriteAll(dir / "empty/notes.txt", "no pictures");
    // A folder holding other files and a folder that does not exist end in the same message.
    for (const char *folder : {"empty", "missing"}) {
        zavPrintCapture prints;
        maker.GenerateSprite(folder, "sprites/none", 0, 0);
        EXPECT_EQ(prints.Text().find("zavSpriteMake::GenerateSprite: no sprites found\n") != std::string::npos, true)
            << prints.Text();
    }
    EXPECT_FALSE(Exists("sprites/none.png"));
    EXPECT_FALSE(Exists("sprites/none_sprite.txt"));
}

// Names with a parent step, absolute names and empty names are refused for the folder or the
// sheet. A quote or a line break is refused in the sheet name because that name is written between
// quotes on the texture line, where either would break the line apart.
TEST_F(SpriteMake, NamesLeavingTheBasePathAreRefused) {
    Png("art/a.png", 4, 4, RED);
    struct Case {
        const char *folder, *name, *message;
    } cases[] = {
        {"../art", "s", "refusing the folder ../art"},
        {"art/../..", "s", "refusing the folder art/../.."},
        {"/tmp", "s", "refusing the folder /tmp"},
        {"", "s", "refusing the folder "},
        {"art", "../evil", "refusing the sheet name ../evil"},
        {"art", "/tmp/evil", "refusing the sheet name /tmp/evil"},
        {"art", "a\"b", "refusing the sheet name a\"b"},
        {"art", "a\nb", "refusing the sheet name a\nb"},
        {"art", "", "refusing the sheet name "},
    };
    for (const Case &c : cases) {
        zavPrintCapture prints;
        maker.GenerateSprite(c.folder, c.name, 0, 0);
        EXPECT_TRUE(prints.Contains(c.message)) << prints.Text();
        EXPECT_FALSE(prints.Contains("wrote")) << prints.Text();
    }
    EXPECT_FALSE(Exists("../evil.png"));
    EXPECT_FALSE(Exists("s.png"));
}

// There is a limit for a side and one for the whole sheet. 32768 x 16 is few pixels but has too
// long a side, while 16384 x 8192 keeps to the side limit and fails as a whole, since 16384 x 16
// passes below. A refusal comes before the stored size changes, so the maker still reports the 16
// x 16 of the last good sheet.
TEST_F(SpriteMake, OversizedSheetsAreRefusedAndTheSizeKept) {
    Png("art/a.png", 16, 16, RED);
    maker.GenerateSprite("art", "sprites/ok", 0, 0);
    ASSERT_EQ(maker.SheetWidth(), 16);
    struct Case {
        int width, height;
        const char *message;
    } cases[] = {
        {1 << 30, 0, "a sheet of 1073741824 x 32 is too large"},
        {32768, 16, "a sheet of 32768 x 16 is too large"},
        {16384, 8192, "a sheet of 16384 x 8192 is too large"},
    };
    for (const Case &c : cases) {
        zavPrintCapture prints;
        maker.GenerateSprite("art", "sprites/big", c.width, c.height);
        EXPECT_TRUE(prints.Contains(c.message)) << prints.Text();
        EXPECT_EQ(maker.SheetWidth(), 16);
        EXPECT_EQ(maker.SheetHeight(), 16);
    }
    EXPECT_FALSE(Exists("sprites/big.png"));
    EXPECT_FALSE(Exists("sprites/big_sprite.txt"));
    // The largest side that is allowed on its own.
    maker.GenerateSprite("art", "sprites/wide", 16384, 16);
    EXPECT_TRUE(Exists("sprites/wide_sprite.txt"));
}

TEST_F(SpriteMake, AFailedPngWriteIsReportedAndTheTextStillWritten) {
    Png("art/a.png", 4, 4, RED);
    WriteAll(dir / "sprites/t.png", "the old sheet");
    std::filesystem::create_directories(dir / "sprites/t.png.tmp");  // the temporary file cannot be made
    zavPrintCapture prints;
    maker.GenerateSprite("art", "sprites/t", 0, 0);
    EXPECT_TRUE(prints.Contains("Couldn't write " + Full("sprites/t.png"))) << prints.Text();
    EXPECT_FALSE(prints.Contains("wrote " + Full("sprites/t.png"))) << prints.Text();
    EXPECT_TRUE(prints.Contains("wrote " + Full("sprites/t_sprite.txt"))) << prints.Text();
    // The sheet is first written under the temporary name, so a failure there leaves the earlier
    // PNG as it was. The text is a separate write and does not depend on it.
    EXPECT_EQ(Read("sprites/t.png"), "the old sheet");
    EXPECT_TRUE(Exists("sprites/t_sprite.txt"));
}

// The sheet may name folders the base path does not have yet (the guide's
// "makesprite art/smoke sprites/smoke" on a fresh install): they are made.
// Where a folder cannot be, the warning says why.
TEST_F(SpriteMake, MissingFoldersOfTheSheetAreMadeAndAFailureSaysWhy) {
    zavTools_LinkCommands();
    Png("gfx/hud/a.png", 4, 4, RED);
    // A plain file takes the name the folder would need, so the folder can be neither made nor
    // opened.
    WriteAll(dir / "blocked", "a file where a folder should be");
    struct Case {
        const char *command;
        const char *sheet;
        const char *warning;  // null: written
    } cases[] = {
        {"makesprite gfx/hud spr/hudsheet", "spr/hudsheet", nullptr},
        {"makesprite gfx/hud new/deeper/sheet", "new/deeper/sheet", nullptr},
        {"makesprite gfx/hud blocked/sheet", "blocked/sheet", ": the folder blocked cannot be opened: Not a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        zavPrintCapture prints;
        Cmd_Execute(c.command);
        const std::string png = std::string(c.sheet) + ".png";
        const std::string text = std::string(c.sheet) + "_sprite.txt";
        if (c.warning == nullptr) {
            EXPECT_TRUE(prints.Contains("wrote " + Full(png) + "\n")) << prints.Text();
            EXPECT_TRUE(prints.Contains("wrote " + Full(text) + "\n")) << prints.Text();
            EXPECT_EQ(Read(text), "texture \"" + png + "\"\n\n// gfx/hud/a.png\nsprite 0 0 0 4 4\n\n");
            EXPECT_FALSE(prints.Contains("Couldn't")) << prints.Text();
        } else {
            // The PNG and the text are written separately, so each gives its own warning with the
            // same reason.
            EXPECT_TRUE(prints.Contains("Couldn't write " + Full(png) + c.warning + "\n")) << prints.Text();
            EXPECT_TRUE(prints.Contains("Couldn't write " + Full(text) + c.warning + "\n")) << prints.Text();
        }
    }
    EXPECT_EQ(Read("blocked"), "a file where a folder should be");
}

// The line breaks in the file name become question marks. Left in, they would put "sprite 9 0 0 99
// 99" on a line of its own, outside the comment, where the reader could take it for a second
// sprite.
TEST_F(SpriteMake, AFileNameCannotAddLinesToTheSheetText) {
    Png("nl/a\nsprite 9 0 0 99 99\n.png", 4, 4, RED);
    maker.GenerateSprite("nl", "sprites/nl", 0, 0);
    EXPECT_EQ(Read("sprites/nl_sprite.txt"),
              "texture \"sprites/nl.png\"\n\n// nl/a?sprite 9 0 0 99 99?.png\nsprite 0 0 0 4 4\n\n");
    zavSprite *sprites = zavSprite::Find("nl");
    ASSERT_NE(sprites, nullptr);
    EXPECT_EQ(sprites->NumSprites(), 1);
}

TEST_F(SpriteMake, AnImageInTwoPackagesIsPackedOnce) {
    // With developer 0 the images can come from the two packages alone. pk/a.png is in both and
    // must be listed once, which puts b at x 4 with index 1.
    Cvar_Set("developer", 0);
    {
        MountedPak first({{"pk/a.png", PngBytes(4, 4, RED)}});
        MountedPak second({{"pk/a.png", PngBytes(4, 4, RED)}, {"pk/b.png", PngBytes(4, 4, BLUE)}});
        ASSERT_TRUE(first.ok && second.ok);
        maker.GenerateSprite("pk", "pk", 0, 0);
    }
    zavPakFile::Shutdown();
    EXPECT_EQ(Read("pk_sprite.txt"),
              "texture \"pk.png\"\n\n// pk/a.png\nsprite 0 0 0 4 4\n\n// pk/b.png\nsprite 1 4 0 4 4\n\n");
}

}  // namespace
