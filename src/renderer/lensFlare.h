// zavLensFlares: a lens flare definition, a list of screen-space sprites drawn
// along the line from a light's projected position through the centre of the
// screen, fading as they move away from the centre. Definitions are ".zlf"
// files under "lensflares/", all loaded at start-up and cached by file name;
// effects and the sun refer to them by that name.
//
//   zavLensFlares *sun = zavLensFlares::Load("lensflares/sunflare.zlf");   // never null
//   zavLensFlares::Draw(sun, sunPosition, view);
//
// The file:
//   numlensflares 2
//   { material "lensflares/flare/ring" scale 32 offset 0.5 }
//   { material "lensflares/flare/glow" scale 64 }
// Each block sets one flare; its square reaches scale x 2 pixels each way from
// its centre; offset is kept but not drawn with. A missing file leaves an empty,
// cached definition that draws nothing; syntax errors are fatal parser errors
// naming the file, line and column. Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/str.h"
#include "math/mathlib.h"
#include "renderer/refPtr.h"

class zavMaterial;
class zavLexer;

// What drawing needs of the scene renderer's view: its six frustum planes and
// the projection of a world point to screen pixels. The scene's view adapts
// itself to this, so the render resources stay below the scene renderer.
class zavLensFlareView {
public:
    virtual ~zavLensFlareView() = default;
    // Plane i (0 to 5); a point p is inside when a p.x + b p.y + c p.z + d >= 0.
    virtual zavPlane FrustumPlane(int i) const = 0;
    // The point in screen pixels, x to the right and y down.
    virtual zavVec2 ProjectPoint(const zavVec3 &point) const = 0;
};

struct zavLensFlare {
    zavLensFlare();
    ~zavLensFlare();
    zavLensFlare(const zavLensFlare &other);
    zavLensFlare &operator=(const zavLensFlare &other);

    zavRefPtr<zavMaterial> material;  // null until a block names one
    float scale = 0.0f;
    float offset = 0.0f;
};

class zavLensFlares {
public:
    zavLensFlares() = default;
    zavLensFlares(const zavLensFlares &) = delete;
    zavLensFlares &operator=(const zavLensFlares &) = delete;

    // Loads every ".zlf" file found under "lensflares/".
    static void Init();
    // Frees every definition and the materials they hold.
    static void Shutdown();
    // The cached definition of that file name, else a new one read from the
    // file (left empty and cached when the file is missing). Never null.
    static zavLensFlares *Load(const char *fileName);
    // The cached definition of that file name, or null; reads nothing.
    static zavLensFlares *Find(const char *fileName);
    // Draws the flares of a light at a world position; nothing for a null
    // definition or a position outside the view.
    static void Draw(const zavLensFlares *def, const zavVec3 &position, const zavLensFlareView &view);

    // Alpha (0 to 255) of a flare at screen point (x, y) of a w x h screen.
    static int FlareAlpha(float x, float y, float w, float h);

    const char *Name() const { return m_name.c_str(); }
    int NumFlares() const { return static_cast<int>(m_flares.Length()); }
    // The flare at position i, or null out of range.
    const zavLensFlare *GetFlare(int i) const;
    bool IsLoaded() const { return m_bLoaded; }

private:
    void Parse(zavLexer *lex);
    void ParseFlare(zavLexer *lex, zavLensFlare &flare);

    zavStr m_name;
    zavArray<zavLensFlare> m_flares;
    bool m_bLoaded = false;
};
