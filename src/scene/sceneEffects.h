// The effect pass: draws the particle effects of the effect manager's draw
// list as textured quads placed by each effect's draw matrix, and collects on
// the way the trails (the scene's attachedLists) and lens flares (the scene's
// flares) that the passes after it draw.
//
//   SceneFx_Draw(renderScene, view);            // the draw sequence, after the sky
//   SceneTrails_Draw(renderScene, view);        // sceneTrails.h
//   SceneFx_DrawLensFlares(renderScene, view);
//
// Effects take their look from their definition: sprite sheet and frame,
// shader program, draw type (orientation and culling), visibility type (fade
// with distance) and flags (weapon view, muzzle, full screen, mirrored
// texture...). Muzzle effects turn with the player's pawn and the weapon in
// its hands (the frame record's muzzle turn). Main thread only.
#pragma once

#include <cstdint>

#include "framework/linkList.h"
#include "math/mathlib.h"

class zavFx;
class zavRenderScene;
class zavRenderView;

// Passes of the draw sequence.
void SceneFx_Draw(zavRenderScene &scene, const zavRenderView &view);
void SceneFx_DrawLensFlares(zavRenderScene &scene, const zavRenderView &view);

// The effect pass over any draw list (the pass uses the effect manager's).
void SceneFx_DrawList(zavRenderScene &scene, const zavRenderView &view, zavLinkList<zavFx> &list);
// One effect; nothing without a definition or sprite sheet, or outside the view.
void SceneFx_DrawSprite(zavFx *fx, zavRenderScene &scene, const zavRenderView &view);

// The projection of weapon-view effects: a 47.5 degree vertical frustum with
// the view's near and far distances at the given width / height ratio. False
// (out untouched) when those make no frustum.
bool SceneFx_WeaponViewProjection(const zavRenderView &view, float aspect, zavMatrix &out);
// The alpha (0..1) of an effect of colour alpha a at distance dist from the
// eye, for a draw distance of drawDistance, by visibility type.
float SceneFx_VisibilityAlpha(int visibilityType, float drawDistance, float dist, float a);
// Where the effect is drawn: its origin (the muzzle position, turned by
// muzzleRotation, for muzzle effects), kept above the floor for floor decals,
// raised by bOffsetFromFloor.
zavVec3 SceneFx_DrawPosition(zavFx *fx, const zavRenderView &view, const zavQuat &muzzleRotation);
// The object-to-world matrix of an effect's quad (axes already scaled), with
// p the position after the draw-type adjustments.
zavMatrix SceneFx_QuadMatrix(zavFx *fx, const zavVec3 &p, const zavRenderView &view);
