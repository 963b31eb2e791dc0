// zavFont: a bitmap font, one texture of glyphs and 256 glyph rectangles
// indexed by byte value, read from "fonts/<name>.zfont". Strings are drawn as
// textured quads through the batched vertices, one draw call per string.
//
//   zavFont *font = zavFont::Load("confont");     // cached; never null
//   zavRenderUtils::SetOrthoWindow();
//   font->DrawStringColor(0xFFFFFFFF, "hello", 16, 32, 1.0f, false);
//   float w = font->StringWidth("hello", 1.0f, 0);
//
// The ".zfont" text file holds the keywords
//   filter linear|nearest      texture "name.png"      padwidth N      scale N
//   mapchar { code x y width height top  code x y width height top ... }
// where filter applies to a later texture and scale to later mapchar groups
// (the rectangles are stored multiplied by it, and drawing divides by it).
// A missing file is a warning and leaves the font empty; syntax errors are
// fatal parser errors naming the file, line and column.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/hashList.h"
#include "framework/str.h"
#include "platform/printQueue.h"
#include "renderer/refPtr.h"

class zavTexture;
class zavLexer;

struct zavGlyph {
    int32_t x, y, width, height;  // rectangle in the texture, in texels
    int32_t top;                  // vertical offset of the quad from the drawing position
};

class zavFont {
public:
    static const int NUM_GLYPHS = 256;

    zavFont();
    ~zavFont();
    zavFont(const zavFont &) = delete;
    zavFont &operator=(const zavFont &) = delete;

    // The cached font of that name, else a new one read from "fonts/<name>.zfont".
    // Returned (and cached) even when its file is missing.
    static zavFont *Load(const char *name);
    // The cached font of that name, or null; loads nothing.
    static zavFont *Find(const char *name);
    // Reads the font's text now, before the renderer can make textures (the
    // window's start): the pictures it names are added to paths, for
    // decodeAhead, and its messages are held. Its textures are made and its
    // messages printed where Load (or Find) first gives it, in the order the
    // text had them.
    static void ReadAhead(const char *name, zavArray<zavStr> &paths);
    // Lets go of what a font read ahead and never given holds (a quit from
    // inside the start); its next Load reads it again.
    static void DropReadAhead();
    // Reads a ".zfont" file into this font.
    void LoadZFont(const char *fileName);

    // Draws text with its top-left corner at (x, y) in the current projection;
    // colours are R, G, B, A bytes for the top and the bottom of the glyphs.
    void DrawString(const char *text, float x, float y, float scale, bool centre, const uint8_t topColor[4],
                    const uint8_t bottomColor[4]);
    // One colour packed as 0xAABBGGRR (red in the lowest byte).
    void DrawStringColor(uint32_t color, const char *text, float x, float y, float scale, bool centre);
    // Width of the first maxLength characters (all when maxLength <= 0).
    float StringWidth(const char *text, float scale, int maxLength) const;
    // The tallest glyph of the text; 0 for an empty text.
    float StringHeight(const char *text, float scale) const;

    const zavGlyph &Glyph(int c) const { return m_glyphs[c & 0xFF]; }
    bool IsLoaded() const { return m_bLoaded; }
    float PadWidth() const { return m_padWidth; }
    float Scale() const { return m_scale; }
    zavTexture *Texture() const { return m_texture.Get(); }

    // Forgets every cached font (tests).
    static void PurgeAll();

private:
    // A texture line of a font read ahead, and how many of its held
    // messages came before it.
    struct aheadTexture_s {
        zavStr path;
        int32_t filter;
        size_t printsBefore;
    };

    void ParseZFont(zavLexer *lex);
    void ParseMapChar(zavLexer *lex);
    void UseTexture(const zavStr &path, int32_t filter);
    // Makes the textures of a font read ahead and prints its messages.
    void FinishReadAhead();

    zavGlyph m_glyphs[NUM_GLYPHS];
    bool m_bLoaded = false;
    float m_padWidth = 0.0f;
    float m_scale = 1.0f;
    zavRefPtr<zavTexture> m_texture;
    int32_t m_filter = 2;
    bool m_bReadAhead = false;
    bool m_bDamagedAhead = false;
    bool m_bReadAgain = false;
    zavArray<aheadTexture_s> m_aheadTextures;
    zavPrintQueue m_aheadPrints;
};

// Draws one line of overlay text with the console font at scale 1 (the heap
// statistics overlay's text drawer).
void zavFont_DrawOverlayText(const char *text, float x, float y, const uint8_t rgba[4]);
