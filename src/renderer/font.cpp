/*
 * Turns font text files into a table of glyph rectangles plus one texture, and draws strings from
 * them as batches of quads. Load looks a font up in a shared cache and, if it is new, has
 * LoadZFont parse its text; StringWidth, StringHeight and DrawString then work from the table. A
 * font read ahead is parsed early, but its texture lines and messages are queued in the font. Find
 * replays that queue the first time the font is asked for, so the renderer has to be able to make
 * textures by then.
 */
#include "renderer/font.h"

#include <cstdlib>
#include <cstring>

#include "framework/parser.h"
#include "math/mathlib.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderResources.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"

namespace {

// A function-local static is built on first use, so the list exists however early a caller asks
// for it.
zavHashList<zavFont> &Fonts() {
    static zavHashList<zavFont> s_fonts;
    return s_fonts;
}

// Reads one number of a mapchar group: an integer, or a fraction that the
// font's scale turns into texels.
double MapCharNumber(zavLexer *lex) {
    if (!lex->Find()) {
        zavParser::Error("mapchar is not closed");
    }
    if (lex->tokenType != TT_NUMBER) {
        zavParser::Error("%s is not a number", lex->token);
    }
    return std::atof(lex->token);
}

// A glyph's place and size in texels. A number no picture could hold (or not
// a number at all) is clamped, so that the conversion to int stays defined.
int GlyphValue(double v) {
    constexpr double LIMIT = 1 << 20;
    // NaN fails both comparisons here and both in the last return, so it becomes 0. Otherwise 12.7
    // gives 12 and 3e9 gives 1048576.
    if (v >= -LIMIT && v <= LIMIT) {
        return static_cast<int>(v);
    }
    return v > 0 ? static_cast<int>(LIMIT) : (v < 0 ? -static_cast<int>(LIMIT) : 0);
}

}  // namespace

// A code that no mapchar names keeps a zero rectangle: it draws nothing visible and moves the pen
// by the pad width alone.
zavFont::zavFont() { std::memset(m_glyphs, 0, sizeof(m_glyphs)); }

zavFont::~zavFont() { m_texture = nullptr; }

zavFont *zavFont::Find(const char *name) {
    zavFont *font = Fonts().Find(name);
    // This happens once for a font, since FinishReadAhead clears the flag.
    if (font != nullptr && font->m_bReadAhead) {
        font->FinishReadAhead();
    }
    return font;
}

zavFont *zavFont::Load(const char *name) {
    if (name == nullptr) {
        name = "";
    }
    zavFont *font = Find(name);
    if (font == nullptr) {
        font = Fonts().Add(name);
    } else if (!font->m_bReadAgain) {
        // A font whose file was missing also returns here, so the file is not looked for again on
        // every call.
        return font;
    }
    font->m_bReadAgain = false;
    font->LoadZFont(zavStr::Format("fonts/%s.zfont", name));
    return font;
}

void zavFont::ReadAhead(const char *name, zavArray<zavStr> &paths) {
    if (name == nullptr || Fonts().Find(name) != nullptr) {
        return;
    }
    zavFont *font = Fonts().Add(name);
    // Must be set before LoadZFont runs: ParseZFont and LoadZFont test it to queue textures
    // instead of making them.
    font->m_bReadAhead = true;
    // While the text is parsed, this thread's messages go to the font's own queue. Its length
    // tells ParseZFont how many messages came before a texture line.
    const zavHeldPrints before = zavSetThreadPrintQueue({&font->m_aheadPrints, ZAV_PRINTS_OF_THE_MAIN_THREAD});
    font->LoadZFont(zavStr::Format("fonts/%s.zfont", name));
    zavSetThreadPrintQueue(before);
    for (const aheadTexture_s &t : font->m_aheadTextures) {
        paths.Push(t.path);
    }
}

void zavFont::DropReadAhead() {
    Fonts().ForEach([](zavHashList<zavFont>::hashKey_t &node) {
        zavFont &font = node.data;
        if (font.m_bReadAhead) {
            font.m_bReadAhead = false;
            font.m_bDamagedAhead = false;
            // The entry stays in the cache, so pointers to it hold; this flag makes Load parse the
            // file again instead of returning the font as it is.
            font.m_bReadAgain = true;
            font.m_aheadTextures.Reset();
            // The temporary takes the held messages and is destroyed with them at the end of the
            // statement, so they are never printed.
            zavPrintQueue().swap(font.m_aheadPrints);
        }
    });
}

void zavFont::FinishReadAhead() {
    m_bReadAhead = false;
    size_t printed = 0;
    auto printUpTo = [&](size_t end) {
        for (; printed < end; printed++) {
            zavPrintQueued({m_aheadPrints[printed]});
        }
    };
    // Replays messages and textures interleaved. With three messages and two textures whose
    // printsBefore are 1 and 2, the order is message, texture, message, texture, message.
    for (const aheadTexture_s &t : m_aheadTextures) {
        printUpTo(t.printsBefore);
        UseTexture(t.path, t.filter);
    }
    printUpTo(m_aheadPrints.size());
    // Tested after the loop, because a texture line read before the fault has filled m_texture by
    // now. An undamaged font that names no texture stays without one.
    if (m_bDamagedAhead && m_texture.Get() == nullptr) {
        m_texture = renderResources.defaultTexture.Get();
    }
    m_aheadTextures.Reset();
    m_aheadPrints.clear();
}

// Each call replaces the texture, so the last texture line of a font wins.
void zavFont::UseTexture(const zavStr &path, int32_t filter) {
    zavTexture *texture = renderResources.CacheTexture(path, 1, filter);
    m_texture = texture != nullptr ? texture : renderResources.defaultTexture.Get();
}

void zavFont::PurgeAll() { Fonts().DeleteAll(); }

void zavFont::ParseMapChar(zavLexer *lex) {
    lex->ExpectNextToken(TT_LBRACE);
    while (true) {
        if (!lex->Find()) {
            zavParser::Error("mapchar is not closed");
        }
        if (lex->tokenType == TT_RBRACE) {
            return;
        }
        if (lex->tokenType != TT_NUMBER) {
            zavParser::Error("%s is not a number", lex->token);
        }
        const int code = std::atoi(lex->token);
        int values[5];
        // Scaling comes before the cut to int, which keeps fractions: a width of 8.5 at scale 2 is
        // stored as 17, and drawing divides it back to 8.5.
        for (int &v : values) {
            v = GlyphValue(MapCharNumber(lex) * m_scale);
        }
        // The glyph table has 256 entries; other codes name nothing.
        if (code < 0 || code >= NUM_GLYPHS) {
            sys->Warning("zavFont::LoadZFont: character code %i is out of range\n", code);
            // The five values are already consumed, so the next token is the following group's
            // code.
            continue;
        }
        zavGlyph &g = m_glyphs[code];
        g.x = values[0];
        g.y = values[1];
        g.width = values[2];
        g.height = values[3];
        g.top = values[4];
    }
}

void zavFont::ParseZFont(zavLexer *lex) {
    while (lex->Find()) {
        // Stray tokens are skipped, and identifiers that match no keyword below are ignored too.
        if (lex->tokenType != TT_IDENTIFIER) {
            continue;
        }
        if (lex->Matches("filter")) {
            lex->Find();
            if (lex->Matches("linear")) {
                m_filter = 1;
            } else if (lex->Matches("nearest")) {
                m_filter = 2;
            } else {
                zavParser::Error("unknown token for filter type: %s", lex->token);
            }
        } else if (lex->Matches("texture")) {
            const zavStr name(lex->GetString());
            if (m_bReadAhead) {
                // Stores the filter in force at this line, since a later filter line may change
                // m_filter before the texture is made.
                m_aheadTextures.Push({name, m_filter, m_aheadPrints.size()});
            } else {
                UseTexture(name, m_filter);
            }
        } else if (lex->Matches("padwidth")) {
            m_padWidth = lex->GetFloat();
        } else if (lex->Matches("scale")) {
            m_scale = lex->GetFloat();
        } else if (lex->Matches("mapchar")) {
            ParseMapChar(lex);
        }
    }
}

void zavFont::LoadZFont(const char *fileName) {
    zavLexer *lex = zavParser::Open(fileName);
    if (lex == nullptr) {
        sys->Warning("zavFont::LoadZFont: %s not found\n", fileName);
        return;
    }
    // A second read of the same font must not inherit settings from the first. The glyph table is
    // not cleared: codes the new text leaves out keep their rectangles.
    m_scale = 1.0f;
    m_padWidth = 0.0f;
    m_texture = nullptr;
    m_bLoaded = false;
    m_filter = 2;

    // A damaged font draws with what it read before the fault.
    if (!zavParser::Recover([&] { ParseZFont(lex); })) {
        sys->Warning("zavFont::LoadZFont: %s is damaged: the rest of it is refused\n", fileName);
        // A font read ahead has its textures yet to make.
        m_bDamagedAhead = m_bReadAhead;
        if (!m_bReadAhead && m_texture.Get() == nullptr) {
            m_texture = renderResources.defaultTexture.Get();
        }
    }
    // Reached after a fault as well, because Recover returns false instead of letting the error
    // pass this point.
    zavParser::Close();
    m_bLoaded = true;
}

float zavFont::StringWidth(const char *text, float scale, int maxLength) const {
    if (text == nullptr) {
        return 0.0f;
    }
    float width = 0.0f;
    for (int i = 0; text[i] != '\0'; i++) {
        if (maxLength > 0 && i >= maxLength) {
            break;
        }
        // The cast keeps bytes above 127 at 128 to 255 where char is signed; a plain char would
        // give a negative index.
        const zavGlyph &g = m_glyphs[static_cast<uint8_t>(text[i])];
        // The same advance as in DrawString, with padding after the last character too. Width 17,
        // pad 1, font scale 2 and scale 1 give 9.
        width += (static_cast<float>(g.width) + m_padWidth) / m_scale * scale;
    }
    return width;
}

float zavFont::StringHeight(const char *text, float scale) const {
    if (text == nullptr) {
        return 0.0f;
    }
    float height = 0.0f;
    for (const char *c = text; *c != '\0'; c++) {
        const float h = static_cast<float>(m_glyphs[static_cast<uint8_t>(*c)].height) / m_scale * scale;
        if (h > height) {
            height = h;
        }
    }
    return height;
}

void zavFont::DrawString(const char *text, float x, float y, float scale, bool centre, const uint8_t topColor[4],
                         const uint8_t bottomColor[4]) {
    // Done before centring, so that StringWidth measures with the scale that is drawn.
    if (scale <= 0.01f) {
        scale = 1.0f;
    }
    if (text == nullptr) {
        return;
    }
    if (centre) {
        // Rounded down to a whole unit: x 100 and width 33 give 83.5, so drawing starts at 83.
        x = zavMath::FloorFast(x - StringWidth(text, scale, 0) * 0.5f);
    }
    if (text[0] == '\0') {
        return;
    }
    rhiShaderManager->BindDefaultShader();

    const zavTexture *texture = m_texture.Get();
    // Without a texture the glyphs are drawn untextured rather than divided by 0.
    const float texW = texture != nullptr && texture->Width() > 0 ? static_cast<float>(texture->Width()) : 1.0f;
    const float texH = texture != nullptr && texture->Height() > 0 ? static_cast<float>(texture->Height()) : 1.0f;
    const float k = scale / m_scale;

    for (const char *c = text; *c != '\0'; c++) {
        // Four vertices a character: a string too long for one batch is cut.
        if (!zavBatchedVertices::HasRoom(4)) {
            break;
        }
        const zavGlyph &g = m_glyphs[static_cast<uint8_t>(*c)];
        const float top = y + static_cast<float>(g.top) * k;
        const float bottom = top + static_cast<float>(g.height) * k;
        const float right = x + static_cast<float>(g.width) * k;
        // The small offsets keep sampling off the neighbouring glyphs' edges. For x 64 and width
        // 16 in a 256 wide texture, s0 is 0.251 and s1 0.3135.
        const float s0 = static_cast<float>(g.x) / texW + 0.001f;
        const float s1 = s0 + static_cast<float>(g.width) / texW;
        const float t0 = static_cast<float>(g.y) / texH;
        const float t1 = t0 + static_cast<float>(g.height) / texH - 0.001f;

        // Indices count from what the batch already holds. The corners are b top left, b+1 top
        // right, b+2 bottom left and b+3 bottom right; both triangles share the diagonal and wind
        // the same way.
        const uint16_t b = static_cast<uint16_t>(zavBatchedVertices::VertexCount());
        zavBatchedVertices::AddVertex(x, top, 0, s0, t0, topColor);
        zavBatchedVertices::AddVertex(right, top, 0, s1, t0, topColor);
        zavBatchedVertices::AddVertex(x, bottom, 0, s0, t1, bottomColor);
        zavBatchedVertices::AddVertex(right, bottom, 0, s1, t1, bottomColor);
        zavBatchedVertices::AddTriangle(b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1));
        zavBatchedVertices::AddTriangle(static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                        static_cast<uint16_t>(b + 3));
        x += (static_cast<float>(g.width) + m_padWidth) * k;
    }

    zavTexture::Bind(texture);
    rhiState->SetBlend(true);
    zavBatchedVertices::DrawTriangles();
}

void zavFont::DrawStringColor(uint32_t color, const char *text, float x, float y, float scale, bool centre) {
    // 0x80FF4020 unpacks to red 0x20, green 0x40, blue 0xFF and alpha 0x80.
    const uint8_t rgba[4] = {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                             static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 24)};
    DrawString(text, x, y, scale, centre, rgba, rgba);
}

void zavFont_DrawOverlayText(const char *text, float x, float y, const uint8_t rgba[4]) {
    // Load can be called for every line drawn, because only the first call reads the file.
    zavFont::Load("confont")->DrawString(text, x, y, 1.0f, false, rgba, rgba);
}
