// The water pass of the scene: picks at most one water plane of the level,
// marks the visible water surfaces in the stencil buffer, renders them into
// the refraction target, optionally renders the whole scene mirrored in the
// plane into the quarter-size reflection target, and composites the frame
// copy and the reflection over the marked pixels with "progs/refraction".
// r_water_refraction and r_water_reflection switch it (both off: nothing).
//
//   zavSceneWater::DrawWater(scene, view);   // once a frame, after the lens flares
//
// The water surfaces are the scene's water draw list of this frame; the
// planes are the scene's waterPlanes. While the reflection re-runs the
// scene's passes the pass marker is SCENE_PASS_REFLECTION, the scene's
// clipPlane holds the water plane (normal, distance) and its waterWords the
// same plane in the mirrored eye's space for the clip stage ("uClipPlane0").
// Main thread only.
#pragma once

#include "framework/cvar.h"
#include "math/mathlib.h"

class zavRenderScene;
class zavRenderView;
class zavRHIRenderTarget;
struct waterPlane_s;

extern zavCvar r_water_refraction;
extern zavCvar r_water_reflection;

namespace zavSceneWater {

void DrawWater(zavRenderScene &scene, const zavRenderView &view);

// The four steps of DrawWater, in its order.
void MarkWaterStencil(zavRenderScene &scene, const zavRenderView &view);
void DrawWaterRefraction(zavRenderScene &scene, const zavRenderView &view, const waterPlane_s &plane);
void DrawWaterReflection(zavRenderScene &scene, const zavRenderView &view, const waterPlane_s &plane);
void DrawWaterSurface(zavRenderScene &scene, const zavRenderView &view, const waterPlane_s &plane);
// Every visible water surface, 8 units lower, with the current state.
void DrawWaterSurfaces(zavRenderScene &scene, const zavRenderView &view);

// The plane the pass uses for this eye, or null.
const waterPlane_s *ChoosePlane(const zavRenderScene &scene, const zavRenderView &view);
// dot(p, normal) - distance.
float HeightAbovePlane(const waterPlane_s &plane, const zavVec3 &p);

// "uReflectionScale" of the refraction step: in [0.25, 0.5].
float RefractionScale(float height, float zFar);
// The composite's depth alpha before the reflection's own rules, 0..128.
float DepthAlpha(const waterPlane_s &plane);
// "uReflectionScale" of the composite: in [0.00001, 0.0025].
float SurfaceScale(float depthAlpha);
// The reflection quad's alpha for the plane's area (sky height H).
float ReflectionAlpha(const waterPlane_s &plane, float depthAlpha, float skyHeight);

// Advanced once per refraction step; persists across frames.
float RefractionTime();
void SetRefractionTime(float t);

zavRHIRenderTarget *RefractionTarget();
zavRHIRenderTarget *ReflectionTarget();

}  // namespace zavSceneWater
