// The sky passes of the scene: the three cloud layers, the sun sprite with
// its lens flare, and the light-scatter source image that post-processing
// blurs into sun rays. What they draw depends on the area the eye stands in
// (the scene's view sector): AAF_DRAWSKY turns the clouds on, AAF_DRAWSUN the
// sun and the light-scatter source. Nothing is drawn without a view sector.
//
//   zavSceneSky::DrawLightScatterSource(scene, view); // right after the world
//   zavSceneSky::DrawSky(scene, view);                // clouds, then the sun
//
// The cloud material and the sun's direction are the loaded world's (its
// lighting block). The sun's visibility (0..1, eased by the frame time) and
// its screen position stay in the scene's light-scatter words between
// frames; the post-processing light scatter reads them
// (FillPostProcessSun). Main thread only.
#pragma once

#include "framework/str.h"
#include "math/mathlib.h"

class zavMaterial;
class zavRenderScene;
class zavRenderView;
class zavRHIRenderTarget;
struct zavPostProcessSun;

// Where the sun's values live in the scene's four light-scatter words.
enum {
    SCENE_SUN_SCREEN_X = 0,    // x / window width
    SCENE_SUN_SCREEN_Y = 1,    // y / window height, 0 at the top
    SCENE_SUN_SCREEN_Z = 2,    // depth 0..1
    SCENE_SUN_VISIBILITY = 3,  // 0..1
};

namespace zavSceneSky {

// A rectangle of the window in pixels, rows from the top, the right and
// bottom edges outside it.
struct skyRect_s {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// Cloud layers (AAF_DRAWSKY), then DrawSun, under the sky projection, cut
// (scissored) to SkyRect; nothing when no pixel of them can pass the depth
// test.
void DrawSky(zavRenderScene &scene, const zavRenderView &view);
// The part of the window that holds every pixel where the sky can show:
// the views of the columns SkyCanShow looks for, above the eye (a ray that
// reaches the sky rises); empty when none is in view, the whole window
// where SkyCanShow is always true.
skyRect_s SkyRect(zavRenderScene &scene, const zavRenderView &view);
// False when the sky lies above every surface near it and every column of
// the level through which a ray could reach it (a place with no roof over
// its floor, or one whose surfaces reach up to the sky) lies outside the
// view's sides. Always true for a view outside the level, one whose far
// plane cuts the level, a sky below the eye, and the water's passes.
bool SkyCanShow(zavRenderScene &scene, const zavRenderView &view);
// DrawSky without asking SkyRect: neither cut nor left out.
void DrawSkyAlways(zavRenderScene &scene, const zavRenderView &view);
// Finds those columns in the loaded level from its sectors and the opaque
// surfaces of its static meshes (on a lattice of 16 units; surfaces with no
// sector under them count as open); SkyCanShow calls it when the level or
// the area mask changed. The level's walls are taken to close its columns
// up to their roofs: a ray leaves a roofed room only through its openings.
void FindOpenings(zavRenderScene &scene);
// One cloud layer at height h (relative to the eye) into the global batch,
// drawn at once.
void DrawSkyLayer(const zavRenderView &view, float textureScale, float height, float centreAlpha);
// The sun sprite and, while a cinematic runs, the sun flare.
void DrawSun(zavRenderScene &scene, const zavRenderView &view);
// The sun drawn over the fog colour into the light-scatter target, with
// everything in front of it drawn black; eases the sun's visibility.
void DrawLightScatterSource(zavRenderScene &scene, const zavRenderView &view);

// The world's cloud material; empty: no cloud layers.
zavStr GetSkyMaterialName();
// 8192 units along the world's light direction (x and y) above the eye.
zavVec3 GetSunPosition(const zavRenderScene &scene, const zavRenderView &view);

// The sky projection (fov degrees, window aspect; near 0.1, far 12000).
zavMatrix SkyProjection(float fov, float aspect);
// "uSkyPlane" of a layer at height h.
zavVec4 SkyPlane(const zavMatrix &rotationView, float height);

// The cached sky material (null until looked up, or when it was missing);
// released with the level.
zavMaterial *CachedSkyMaterial();
void ReleaseLevel();

// The target the light-scatter source draws into.
zavRHIRenderTarget *LightScatterTarget();
// Fills post-processing's view of the frame's sun from the scene.
void FillPostProcessSun(zavPostProcessSun &out);

}  // namespace zavSceneSky
