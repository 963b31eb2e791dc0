// zavSprite: a sprite sheet, one texture holding a list of rectangular
// sub-images, read from "sprites/<name>_sprite.txt" and cached by name for the
// whole run. Particle effects look sheets up while their definitions load and
// draw with the records' texture rectangles.
//
//   zavSprite *sheet = zavSprite::Find("smoke");    // also "sprites/smoke", "sprites/smoke_sprite.txt"
//   if (sheet) {
//       const zavSpriteInfo &r = sheet->GetSprite(frame);   // default record when out of range
//       zavTexture::Bind(sheet->Texture());
//       zavBatchedVertices::AddQuad(x, y, 0, w, h, r.s1, r.t1, r.s2, r.t2, 255, 255, 255, 255);
//   }
//
// The sheet file:
//   texture "sprites/smoke.png"
//   // smoke01.png
//   sprite 0 0 0 32 32
// "texture" replaces the sheet's texture (the default texture when it cannot
// be loaded); "sprite index x y w h" adds a record in texels whose uv comes
// from the current texture's size. Other words are skipped. A missing file
// adds nothing and Find returns null; syntax errors are fatal parser errors
// naming the file, line and column. Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/str.h"
#include "renderer/refPtr.h"

class zavTexture;

// One sub-image: its index as written in the file, its rectangle in texels and
// its texture coordinates (s across, t down).
struct zavSpriteInfo {
    int32_t index;
    int32_t x, y, width, height;
    float s1, s2, t1, t2;
};
static_assert(sizeof(zavSpriteInfo) == 36, "sprite record is nine 32-bit words");

class zavSprite {
public:
    zavSprite() = default;
    ~zavSprite();
    zavSprite(const zavSprite &) = delete;
    zavSprite &operator=(const zavSprite &) = delete;

    // Adds the default sheet "sprites/_default" (the default texture as one
    // whole-texture sprite). Run after the render resources are up.
    static void Init();
    // Frees every sheet.
    static void Shutdown();

    // The cached sheet of that name, else Load; null when its file is missing.
    static zavSprite *Find(const char *name);
    // Reads the sheet of that name unless its key is cached already.
    static zavSprite *Load(const char *name);
    // The sheet "sprites/_default", or null before Init.
    static zavSprite *GetDefault();
    // The default sheet's first record (all zero before Init).
    static const zavSpriteInfo &DefaultInfo();
    // The cache key of a name: the text after its first "sprites/", cut before
    // its first "_sprite.".
    static zavStr KeyOf(const char *name);

    // Record at array position; the default record for any other position.
    const zavSpriteInfo &GetSprite(int position) const;
    int NumSprites() const { return static_cast<int>(m_sprites.Length()); }
    zavTexture *Texture() const { return m_texture.Get(); }
    const char *Name() const { return m_name.c_str(); }

private:
    // Reads the current lexer to its end and closes it.
    void Parse();
    void AddRecord(int index, int x, int y, int w, int h, zavSpriteInfo *out) const;

    zavRefPtr<zavTexture> m_texture;
    zavStr m_name;
    zavArray<zavSpriteInfo> m_sprites;
};
