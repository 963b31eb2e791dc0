/*
 * Turns lens flare text files into cached definitions and draws one as a row of textured squares.
 * Load looks the name up in a shared table, or adds an entry and fills it through Parse and
 * ParseFlare, catching parse errors so that a damaged file costs only its own flares. Draw drops a
 * light that is out of view, then steps from its screen position towards the centre and beyond,
 * with each square's opacity taken from FlareAlpha.
 */
#include "renderer/lensFlare.h"

#include <cmath>
#include <cstdlib>

#include "framework/hashList.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"

namespace {

zavHashList<zavLensFlares> &Definitions() {
    static zavHashList<zavLensFlares> s_definitions;
    return s_definitions;
}

}  // namespace

zavLensFlare::zavLensFlare() = default;
zavLensFlare::~zavLensFlare() = default;
zavLensFlare::zavLensFlare(const zavLensFlare &other) = default;
zavLensFlare &zavLensFlare::operator=(const zavLensFlare &other) = default;

void zavLensFlares::Init() {
    zavArray<zavStr> files;
    zavPakFile::GetMatchingFiles(files, "lensflares/");
    for (unsigned i = 0; i < files.Length(); i++) {
        // The test accepts .zlf anywhere in the path, not just at its end.
        if (files[i].IndexOf(".zlf") >= 0) {
            Load(files[i]);
        }
    }
}

// Pointers handed out by Load or Find dangle after this call.
void zavLensFlares::Shutdown() { Definitions().DeleteAll(); }

zavLensFlares *zavLensFlares::Find(const char *fileName) { return Definitions().Find(fileName); }

zavLensFlares *zavLensFlares::Load(const char *fileName) {
    if (fileName == nullptr) {
        fileName = "";
    }
    if (zavLensFlares *def = Definitions().Find(fileName)) {
        return def;
    }
    // Added before the file is opened, so a name that fails stays cached and later calls return
    // the empty entry without reading or warning again.
    zavLensFlares *def = Definitions().Add(fileName);
    def->m_name = fileName;
    zavLexer *lex = zavParser::Open(fileName);
    if (lex == nullptr) {
        sys->Warning("zavLensFlares::Load: %s not found\n", fileName);
        return def;
    }
    // A damaged file gives an empty definition, as a missing one does.
    if (!zavParser::Recover([&] { def->Parse(lex); })) {
        // Parse closes the file at its own ends, which an error skips.
        zavParser::Close();
        // Flares read before the error are dropped too, so no half-read list is drawn.
        def->m_flares.Reset();
        def->m_bLoaded = false;
        sys->Warning("zavLensFlares::Load: %s refused\n", fileName);
    }
    return def;
}

const zavLensFlare *zavLensFlares::GetFlare(int i) const {
    if (i < 0 || static_cast<unsigned>(i) >= m_flares.Length()) {
        return nullptr;
    }
    return &m_flares[static_cast<unsigned>(i)];
}

// Keywords may come in any order, and a repeated one overwrites the earlier value. Other tokens
// are passed over one at a time, so the first closing brace ends the block.
void zavLensFlares::ParseFlare(zavLexer *lex, zavLensFlare &flare) {
    lex->ExpectNextToken(TT_LBRACE);
    while (true) {
        if (!lex->Find()) {
            zavParser::Error("lens flare block is not closed");
        }
        if (lex->tokenType == TT_RBRACE) {
            return;
        }
        if (lex->tokenType != TT_IDENTIFIER) {
            continue;
        }
        if (lex->Matches("scale")) {
            flare.scale = lex->GetFloat();
        } else if (lex->Matches("offset")) {
            flare.offset = lex->GetFloat();
        } else if (lex->Matches("material")) {
            const zavStr name(lex->GetString());
            materialManager.Find(name, flare.material);
        }
    }
}

// Scans for the count keyword and ignores whatever else lies around the blocks. A text without it
// ends with no flares but still marked as loaded.
void zavLensFlares::Parse(zavLexer *lex) {
    while (lex->Find()) {
        if (lex->tokenType != TT_IDENTIFIER || !lex->Matches("numlensflares")) {
            continue;
        }
        const int count = lex->GetNumber();
        if (count < 1) {
            // The definition is empty and unloaded, whatever an earlier count
            // in the same file gave it; the lexer is done with.
            m_flares.Reset();
            zavParser::Close();
            return;
        }
        // Every block takes at least its two braces, so a count the rest of
        // the text cannot hold is refused before anything is allocated.
        const int64_t room = (static_cast<int64_t>(lex->size) - lex->position) / 2;
        if (count > room) {
            zavParser::Error("numlensflares %i is more than the file holds", count);
        }
        m_flares.Resize(static_cast<unsigned>(count));
        for (int i = 0; i < count; i++) {
            ParseFlare(lex, m_flares[static_cast<unsigned>(i)]);
        }
    }
    zavParser::Close();
    m_bLoaded = true;
}

// Opacity falls off with the distance from the centre, measured in half screens. The centre gives
// f = 1 and 255, the middle of the right edge f = 0.5 and 31 (0.125 x 255, cut down), a corner 0.
int zavLensFlares::FlareAlpha(float x, float y, float w, float h) {
    const float ax = std::fabs(2.0f * x / w - 1.0f);
    const float ay = std::fabs(2.0f * y / h - 1.0f);
    const float f = 1.0f - (ax * ax + ay * ay) * 0.5f;
    float a = f * f * f * 255.0f;
    // Clamped as a float first: a point far off screen (or not a number) must
    // not reach the integer conversion.
    if (!(a > 0.0f)) {
        a = 0.0f;
    }
    if (a > 255.0f) {
        a = 255.0f;
    }
    return static_cast<int>(a);
}

void zavLensFlares::Draw(const zavLensFlares *def, const zavVec3 &position, const zavLensFlareView &view) {
    if (def == nullptr || def->m_flares.Length() == 0) {
        return;
    }
    // Plane 4 is not tested, so a position outside that one alone still goes on to be drawn.
    static const int testedPlanes[] = {0, 1, 2, 3, 5};
    for (int p : testedPlanes) {
        const zavPlane plane = view.FrustumPlane(p);
        if (!(plane.a * position.x + plane.b * position.y + plane.c * position.z + plane.d >= 0.0f)) {
            return;
        }
    }
    const float w = static_cast<float>(sys->m_width);
    const float h = static_cast<float>(sys->m_height);
    if (!(w > 0.0f) || !(h > 0.0f)) {
        return;
    }
    const zavVec2 screen = view.ProjectPoint(position);
    const float px = screen.x;
    const float py = screen.y;
    if (!std::isfinite(px) || !std::isfinite(py)) {
        return;
    }

    const float dx = w * 0.5f - px;
    const float dy = h * 0.5f - py;
    const float s = dx * dx + dy * dy;
    // s times its inverse root is the distance to the centre, and a step is 0.4 of it. On an 800 x
    // 600 screen a light at (100, 300) is 300 pixels away and steps about 120: squares at x = 100,
    // 220, 340 and 460, the fourth past the centre.
    const float step = s * zavMath::InvSqrt(s) * 0.4f;
    // A projection so far out that the distance overflows has no line to walk.
    if (!std::isfinite(step)) {
        return;
    }
    float dirX;
    float dirY;
    // The longer axis is scaled to 1, not the whole vector, so a diagonal walk moves the full step
    // on both axes. The zero test covers a light exactly at the centre.
    if (std::fabs(dy) >= std::fabs(dx)) {
        dirX = dy != 0.0f ? dx / std::fabs(dy) : 0.0f;
        dirY = dy > 0.0f ? 1.0f : -1.0f;
    } else {
        dirY = dy / std::fabs(dx);
        dirX = dx > 0.0f ? 1.0f : -1.0f;
    }
    const float stepX = dirX * step;
    const float stepY = dirY * step;

    float x = px;
    float y = py;
    for (const zavLensFlare &flare : def->m_flares) {
        // A block without a material has nothing to draw with; its place on
        // the line is kept.
        zavMaterial *material = flare.material.Get();
        if (material != nullptr && zavBatchedVertices::HasRoom(4)) {
            const float half = flare.scale * 2.0f;
            const uint8_t alpha = static_cast<uint8_t>(FlareAlpha(x, y, w, h));
            // -1 asks for no particular entry of the material's texture set.
            material->Bind(-1);
            const uint16_t b = static_cast<uint16_t>(zavBatchedVertices::VertexCount());
            zavBatchedVertices::AddVertexRGBA(x - half, y - half, 0.0f, 0.0f, 0.0f, 255, 255, 255, alpha);
            zavBatchedVertices::AddVertexRGBA(x + half, y - half, 0.0f, 1.0f, 0.0f, 255, 255, 255, alpha);
            zavBatchedVertices::AddVertexRGBA(x - half, y + half, 0.0f, 0.0f, 1.0f, 255, 255, 255, alpha);
            zavBatchedVertices::AddVertexRGBA(x + half, y + half, 0.0f, 1.0f, 1.0f, 255, 255, 255, alpha);
            // Both triangles share the edge between corners 1 and 2 and wind the same way, so
            // culling treats them alike.
            zavBatchedVertices::AddTriangle(b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2));
            zavBatchedVertices::AddTriangle(static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1),
                                            static_cast<uint16_t>(b + 3));
            zavBatchedVertices::DrawTriangles();
        }
        x += stepX;
        y += stepY;
    }
}
