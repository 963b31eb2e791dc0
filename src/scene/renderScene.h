// zavRenderScene: the 3-D pass. Turns the loaded level, its actors and its
// effects into a frame, once per frame, into the current frame buffer. The
// one scene renderer lives for the whole run and is reached through
// `renderScene`, which is also what the game reaches through its game.scene
// slot (game/base/gameScene.h). It keeps what the 3-D pass
// needs between frames: its own copy of the eye, the level's water planes,
// one occlusion query per grid cell, the per-frame draw lists (one per
// material sort class) and counters, and the fog, sky and light values it
// publishes to every material bind.
//
//   renderScene.SetupScene(view);       // the play loop, when a level starts
//   renderScene.SetupView(view, q);     // every frame, after the owner built its view
//   renderScene.DrawScene(view);        // fog background, world, effects, water, post
//   renderScene.ShutdownScene();        // the play loop stops (and at game shutdown)
//
// What the scene reads of gameplay (the player, cheats, the camera, the
// actors and their looks, trails) comes in the game's plain records
// (game/base/renderRecords.h), filled once at the start of a frame; the passes
// drawn by other parts of the scene (sky, effects, trails, flares, water,
// post-processing, debug draws, statistics) go through zavScenePasses, which
// the scene fills itself. Main thread only.
#pragma once

#include <cstdint>

#include "framework/stack.h"
#include "game/base/gameScene.h"
#include "game/base/renderRecords.h"
#include "math/mathlib.h"
#include "renderer/modelManager.h"
#include "renderer/refPtr.h"
#include "renderer/renderView.h"
#include "rhi/rhiOcclusionQuery.h"

class zavFx;
class zavLensFlares;
class zavRenderModel;
class zavWorld;
struct zavArea;
struct zavGridCell;
struct zavSector;
struct zavStaticMesh;

// Scene pass markers.
enum {
    SCENE_PASS_NORMAL = 0,
    SCENE_PASS_REFLECTION = 1,
    SCENE_PASS_LIGHTSCATTER = 2,
};

constexpr int SCENE_NUM_LISTS = 7;  // one per material sort class
constexpr unsigned SCENE_STACK_STEP = 128;

// One entry of a draw list.
struct drawSurface_s {
    const modelSurface_s *pSurface = nullptr;
    const zavHalvoModel *model = nullptr;
    zavMatrix matrix;  // object to world
    int32_t textureSet = -1;
    zavVec4 color;                        // RGBA 0..1, the material's diffuse colour
    uint8_t flat = 0;                     // drawn with _whiteAlpha instead
    const zavRenderView *view = nullptr;  // the view it was collected for
    zavBBox bounds{zavVec3(1e30f, 1e30f, 1e30f), zavVec3(-1e30f, -1e30f, -1e30f)};
};

// A level's water surface: normal . p = dist over bounds.
struct waterPlane_s {
    zavArea *area = nullptr;
    zavBBox bounds{zavVec3(1e30f, 1e30f, 1e30f), zavVec3(-1e30f, -1e30f, -1e30f)};
    zavVec3 normal{0.0f, 0.0f, 0.0f};
    float dist = 0.0f;
};

struct cellQuery_s {
    zavGridCell *cell = nullptr;
    zavRefPtr<zavRHIOcclusionQuery> query;
};

using zavDrawList = zavStack<drawSurface_s>;

class zavRenderScene;
using zavScenePassFn = void (*)(zavRenderScene &scene, const zavRenderView &view);

// The passes of the draw sequence that live elsewhere; null entries are skipped.
struct zavScenePasses {
    zavScenePassFn prepare = nullptr;  // the targets and programs of the effects that are on
    zavScenePassFn lightScatterSource = nullptr;
    zavScenePassFn sky = nullptr;
    zavScenePassFn effects = nullptr;
    zavScenePassFn trails = nullptr;
    zavScenePassFn lensFlares = nullptr;
    zavScenePassFn water = nullptr;
    zavScenePassFn postProcess = nullptr;  // bloom, saturation, light scatter, FXAA
    zavScenePassFn debugDraws = nullptr;
    zavScenePassFn statistics = nullptr;
};

// The scene's debug switches, toggled by its console commands.
struct zavSceneDebug {
    bool showCollision = false;
    bool showOrigins = false;
    bool showBounds = false;
    bool showStaticBounds = false;
    bool showGridBounds = false;
    bool showObjectRadius = false;
    bool showLinkedAreaNodes = false;
    bool hideDrawMeshes = false;
    bool hideDrawActors = false;
    bool hideDrawFx = false;
    bool disableAnimation = false;
    bool statScene = false;
};

class zavRenderScene final : public zavGameScene {
public:
    zavRenderScene();
    ~zavRenderScene() override;
    zavRenderScene(const zavRenderScene &) = delete;
    zavRenderScene &operator=(const zavRenderScene &) = delete;

    // Frees the per-level data (draw lists, water planes, occlusion queries)
    // and releases the sun flare and the light effect.
    void ShutdownScene() override;
    // Renders one frame with a view whose matrices and planes are built;
    // nothing while no map is loaded.
    void DrawScene(const zavRenderView &view) override;
    // Builds the per-level data from the loaded world; may set the view's
    // zFar to the player's fog distance.
    void SetupScene(zavRenderView &view) override;
    // Copies the eye of a built view into the scene, turned by extra.
    void SetupView(const zavRenderView &view, const zavQuat &extra) override;
    bool ShowCollision() override { return debug.showCollision; }

    // Level data.
    void BuildWaterPlanes();

    // Per-frame environment, in the order Draw runs them.
    void SetupViewSector(const zavRenderView &view);
    void SetupEnvironment(const zavRenderView &view);
    void SetupLighting(const zavRenderView &view);
    void ApplySpiritColors();
    void ApplyLightFx(const zavRenderView &view);
    // The flash effect that lights the scene: a counted reference; null
    // clears it.
    void SetFlashFx(zavFx *fx) override;
    zavFx *LightFx() const { return m_lightFx; }

    // Visibility and draw lists.
    using CellVisitor = bool (zavRenderScene::*)(const zavRenderView &view, int column, int row);
    void VisitGrid(const zavRenderView &view, CellVisitor visitor);
    // The walk itself: fn (ctx, column, row) for every cell, front to back.
    void ForEachCellInOrder(const zavRenderView &view, void (*fn)(void *ctx, int column, int row), void *ctx);
    bool AddCellMeshes(const zavRenderView &view, int column, int row);
    bool QueryCell(const zavRenderView &view, int column, int row);
    void AddActors(const zavRenderView &view);
    void IssueOcclusionQueries(const zavRenderView &view);
    static bool ShouldIssueQuery(float multiplier, float unit, zavRHIOcclusionQuery *query);
    // Sorts and draws the lists first .. last (SORT_ classes), all by default.
    void SortAndDrawLists(zavDrawList *lists, int first = 0, int last = SCENE_NUM_LISTS - 1);
    static void SortList(zavDrawList &list, int listIndex);
    static void SortNearFirst(zavDrawList &list);
    void DrawSurfaceList(zavDrawList &list);
    void EmptyLists();

    // Passes of the draw sequence.
    void ClearToFogColor();
    // Fills the world's lists (meshes, actors) and draws the opaque ones
    // (SORT_DEFAULT, SORT_MASKED); DrawTranslucentWorld draws the rest, after
    // the sky.
    void DrawWorld(const zavRenderView &view);
    void DrawTranslucentWorld();
    void DrawSimpleShadows(const zavRenderView &view);
    void DrawViewModels();

    // The cell query of (column, row), or null outside the level's grid.
    cellQuery_s *CellQuery(int column, int row);
    unsigned NumCellQueries() const { return m_numCellQueries; }

    // Refills the frame's records from the record source; Draw and Setup do
    // it first.
    void FillFrame();
    const renderFrame_s &Frame() const { return m_frame; }
    // The record source: the game's unless a test sets another (borrowed);
    // null gives the game's back.
    void SetRecordSource(zavRenderRecordSource *source) { m_records = source; }
    void SetPasses(const zavScenePasses &passes) { m_passes = passes; }
    const zavScenePasses &Passes() const { return m_passes; }
    // The world the scene draws; the one world by default.
    void SetWorld(zavWorld *w) { world = w; }

    // Fields.
    zavFx *m_lightFx = nullptr;  // counted
    zavRenderView view;
    float lightScatter[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    zavWorld *world;
    zavStack<waterPlane_s> waterPlanes;
    uint32_t numVisibleCells = 0;
    uint32_t numVisibleMeshes = 0;
    zavVec3 fogColor{0.0f, 0.0f, 0.0f};
    float fogFar = 0.0f;
    float fogNear = 0.0f;
    float skyHeight = 0.0f;
    // The eye is in the water's fog: nothing past it shows, the sky least of all.
    bool eyeUnderwater = false;
    zavStack<const void *> attachedLists;
    int64_t meshDrawTime = 0;
    int64_t fxDrawTime = 0;
    zavLensFlares *sunFlare = nullptr;  // the lens-flare cache owns it
    zavDrawList worldLists[SCENE_NUM_LISTS];
    zavDrawList viewModelLists[SCENE_NUM_LISTS];
    zavStack<const renderActor_s *> visibleActors;  // into the frame's actors
    zavStack<void *> flares;                        // queued by the effect pass
    cellQuery_s *cellQueries = nullptr;
    uint32_t areaMask = 0xFF;
    int32_t passMode = SCENE_PASS_NORMAL;
    zavPlane clipPlane;  // the reflection plane, written by the water pass
    float waterWords[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t viewCellX = 0;
    int32_t viewCellY = 0;
    zavSector *viewSector = nullptr;
    float viewHeight = 0.0f;

    zavSceneDebug debug;

private:
    void FreeCellQueries();
    void PushSurface(zavDrawList &list, const modelSurface_s &surface, const zavHalvoModel *model,
                     const zavMatrix &matrix, int textureSet, const zavVec4 &color, const zavRenderView &view,
                     const zavBBox &bounds);

    unsigned m_numCellQueries = 0;
    zavRenderRecordSource *m_records = nullptr;  // null: the game's
    renderFrame_s m_frame;
    zavScenePasses m_passes;
    // The stencil was cleared with the fog background and nothing has drawn
    // into it since: the simple shadows need not clear it again.
    bool m_bStencilCleared = false;
};

extern zavRenderScene renderScene;

// The prepare pass: makes the render targets and programs of the water, the
// light scatter and the post-processing passes that are on (none at start-up),
// and makes them again when the window's size has changed.
void RenderScene_PrepareEffects(zavRenderScene &scene, const zavRenderView &view);

// Console variables the scene reads.
bool RenderScene_UseOcclusionQuery();
bool RenderScene_TestSpiritColors();
float RenderScene_ZFarExtent();
