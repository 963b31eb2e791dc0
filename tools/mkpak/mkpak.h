// mkpak: builds the game's own data package "game.zpf" at build time.
//
//   mkpak <output.zpf> <data directory>
//
// The package holds what the program generates here (the console font's
// glyph image and ".zfont", the mouse cursor, the refraction map, the demo
// level "maps/demo.map" with its models and textures) and every file below the data directory under its
// relative name ('/' separators).
// The output is written beside its final name and renamed over it only when
// complete, so a failed run never leaves a half-written package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct mkpakFile {
    std::string name;  // entry name inside the package
    std::vector<uint8_t> data;
};

// An RGBA picture, top row first.
struct mkpakImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Console font: glyph cells of CELL_W x CELL_H texels, 16 a row, the cell of
// a character at its byte value (Latin-1 above 127).
constexpr int FONT_CELL_W = 8;
constexpr int FONT_CELL_H = 16;
constexpr int FONT_TEXTURE_W = 128;
constexpr int FONT_TEXTURE_H = 256;
constexpr int FONT_GLYPH_ADVANCE = 6;

// The glyph image of the console font (white glyphs, alpha coverage).
// Empty with a message in error when the built-in glyph table is malformed.
mkpakImage MakeFontImage(std::string &error);
// The ".zfont" text for a glyph image stored under texturePath.
std::string MakeFontText(const char *texturePath);

// Menu fonts: the same glyphs enlarged to dot x dot texels a dot, in cells of
// cellW x cellH texels, 16 a row from character 32 to 255, the first row at
// texel row top of one shared image; drawn with smooth filtering, so they read at
// the fractional sizes the menus draw them.
struct mkpakMenuGlyphSet {
    int dot;
    int cellW;
    int cellH;
    int top;
};
constexpr int MENU_FONT_TEXTURE_W = 512;
constexpr int MENU_FONT_TEXTURE_H = 1024;
extern const mkpakMenuGlyphSet MENU_GLYPHS_BIG;    // big text and the display's numbers
extern const mkpakMenuGlyphSet MENU_GLYPHS_SMALL;  // small text
// Both glyph sets in one image; empty with a message when the table is malformed.
mkpakImage MakeMenuFontImage(std::string &error);
// The ".zfont" text of one set; top is every glyph's offset below the drawing position.
std::string MakeMenuFontText(const char *texturePath, const mkpakMenuGlyphSet &set, int top);
mkpakImage MakeCursorImage();
mkpakImage MakeRefractionImage();
struct writtenMap_s;
// The demo level as the map writer takes it (writers/mapWriter.h): its
// sectors, their links and its actors.
writtenMap_s DemoMapDescription();
// The demo level's map file.
std::string MakeDemoMap();
// The demo level's models (".bin"), named as the map places them.
std::vector<mkpakFile> MakeDemoModels();
// The demo level's textures, named as materials/demo.zmat samples them.
struct mkpakPicture {
    std::string name;
    mkpakImage image;
};
std::vector<mkpakPicture> MakeDemoTextures();

// The demo episode's actors: enemy, pickup and view-weapon models with their
// animation files (see demoActors.h for the names), and the palette texture
// their material samples.
std::vector<mkpakFile> MakeActorModels();
std::vector<mkpakPicture> MakeActorTextures();

// The demo episode's world: its maps, their models and the beacon's model
// (world.cpp); actors are placed by the definitions under
// dataDir/defs/actors, and a missing one only adds a line to warnings.
// False with a message in error when a map description is broken.
bool MakeWorldFiles(const std::string &dataDir, std::vector<mkpakFile> &files, std::string &warnings,
                    std::string &error);
// The textures of materials/world.zmat and of the sun's lens flare.
std::vector<mkpakPicture> MakeWorldTextures();

// The picture as a PNG file; false when libpng failed.
bool EncodePNG(const mkpakImage &image, std::vector<uint8_t> &out);
// Writes the files as a zip archive; false with a message on failure.
bool WriteZip(const std::string &path, const std::vector<mkpakFile> &files, std::string &error);
