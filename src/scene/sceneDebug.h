// The scene's console variables, its twelve developer commands and what they
// show: the statistics overlay and the debug draws (collision geometry,
// origins, bounds, radii, grid cells, object-tree nodes) drawn over the frame.
//
// The commands only flip the switches of renderScene.debug; the draw
// sequence calls the two passes below at the end of every frame:
//
//   Cmd_Execute("showbounds");                   // debug.showBounds on
//   SceneDebug_DrawDebug(renderScene, view); // every debug draw whose switch is on
//   SceneDebug_DrawStats(renderScene, view); // the overlay, while statscene is on
//
// Each draw loads the view's projection and model-view first and draws
// through the global vertex batch. Main thread only.
#pragma once

#include <cstdint>

#include "framework/cvar.h"

class zavRenderScene;
class zavRenderView;
class zavVec3;
struct zavSector;

// Registered here, read across the scene (and r_fov by the views).
extern zavCvar r_fov;
extern zavCvar r_useocclusionquery;
extern zavCvar r_gridboundocclusionmultiplier;
extern zavCvar r_waterplaneocclusionmultiplier;
extern zavCvar r_maxocclusionunit;
extern zavCvar r_simpleactorshadows;
extern zavCvar r_testspiritcolors;

// Objects this far from the eye or farther get no overlay.
constexpr float SCENE_DEBUG_RANGE = 4096.0f;

// Passes of the draw sequence.
void SceneDebug_DrawDebug(zavRenderScene &scene, const zavRenderView &view);
void SceneDebug_DrawStats(zavRenderScene &scene, const zavRenderView &view);

// The single draws; each returns at once while its switch is off (origins and
// linked area nodes are only called while theirs is on, and do not check).
void SceneDebug_DrawCollision(zavRenderScene &scene, const zavRenderView &view);
void SceneDebug_DrawOrigins(zavRenderScene &scene, const zavRenderView &view);
void SceneDebug_DrawBounds(zavRenderScene &scene, const zavRenderView &view);
void SceneDebug_DrawStaticBounds(zavRenderScene &scene, const zavRenderView &view);
void SceneDebug_DrawGridBounds(zavRenderScene &scene, const zavRenderView &view);
void SceneDebug_DrawObjectRadius(zavRenderScene &scene, const zavRenderView &view);
void SceneDebug_DrawLinkedAreaNodes(zavRenderScene &scene, const zavRenderView &view);

// Distance below SCENE_DEBUG_RANGE.
bool SceneDebug_WithinRange(const zavVec3 &eye, const zavVec3 &point);
// The fill colour of a sector in the collision display (r, g, b; alpha 255).
void SceneDebug_SectorColor(const zavSector &sector, const zavSector *playerSector, uint8_t rgb[3]);

// Where the overlay's lines go: by default zavRenderUtils::DrawStatLine.
// Tests take the label and the formatted value; null puts the default back.
using zavSceneStatPrinter = void (*)(const char *label, const char *value);
void SceneDebug_SetStatPrinter(zavSceneStatPrinter printer);
