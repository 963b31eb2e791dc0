// The scene's variables and debug commands, the statistics overlay and the
// debug draws.
#include "scene/sceneDebug.h"

#include <cstdio>

#include "framework/cmd.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "platform/timer.h"
#include "renderer/batchedVertices.h"
#include "renderer/modelManager.h"
#include "renderer/renderModel.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiOcclusionQuery.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "scene/renderScene.h"

// Holds the scene's console variables and the switches, statistics and debug drawings that show
// what the scene is doing. Each command flips one flag in the global renderScene.debug; the
// collecting code and the SceneDebug_ functions read such flags. SceneDebug_DrawDebug runs the
// drawings in a fixed order, each loading the view's matrices before it draws. The collision pass
// gathers geometry in the shared vertex batch, which has to be flushed before render state
// changes, because queued geometry is drawn with the state in force at the flush.
ZAV_CVAR(r_fov, "r_fov", "74.0", CVF_FLOAT | CVF_ARCHIVE, "Field of view");
ZAV_CVAR(r_useocclusionquery, "r_useocclusionquery", "1", CVF_BOOL | CVF_ARCHIVE, "TODO");
// Multiplied by r_maxocclusionunit in ShouldIssueQuery. Actors use this value as well as grid
// cells. Lowering it from 10 to 1 takes the threshold from 0.1 to 0.01, so well covered boxes are
// asked again less often.
ZAV_CVAR(r_gridboundocclusionmultiplier, "r_gridboundocclusionmultiplier", "10.0", CVF_FLOAT | CVF_ARCHIVE,
         "Multiplies the threshold to re-issue an occlusion query for grid bounds", 1.0f, 10.0f);
ZAV_CVAR(r_waterplaneocclusionmultiplier, "r_waterplaneocclusionmultiplier", "10.0", CVF_FLOAT | CVF_ARCHIVE,
         "Multiplies the threshold to re-issue an occlusion query for water planes", 1.0f, 10.0f);
// The base of that threshold. At 0 or below, each supported query that is not waiting for an
// answer is issued every time.
ZAV_CVAR(r_maxocclusionunit, "r_maxocclusionunit", "0.01", CVF_FLOAT | CVF_ARCHIVE,
         "Determines the threshold to re-issue an occlusion query");
ZAV_CVAR(r_simpleactorshadows, "r_simpleactorshadows", "1", CVF_BOOL | CVF_ARCHIVE, "Renders simple character shadows");
ZAV_CVAR(r_testspiritcolors, "r_testspiritcolors", "0", CVF_BOOL, "Activates spirit mode lighting");

// ---------------------------------------------------------------------------
// Commands: each flips one switch of the scene.

namespace {

// The pointer to member lets one function serve every switch. It acts on the global renderScene,
// while the drawing functions below read the scene they are given.
void Toggle(bool zavSceneDebug::*field) {
    if (Cmd_Argc() >= 1) {
        renderScene.debug.*field = !(renderScene.debug.*field);
    }
}

void Cmd_StatScene_f() { Toggle(&zavSceneDebug::statScene); }
// Also empties the normal picture: while this is on, the grid walk returns at once and adds no
// cell meshes.
void Cmd_ShowCollision_f() { Toggle(&zavSceneDebug::showCollision); }
void Cmd_ShowBounds_f() { Toggle(&zavSceneDebug::showBounds); }
void Cmd_ShowStaticBounds_f() { Toggle(&zavSceneDebug::showStaticBounds); }
// The drawing function does not look at this flag itself; SceneDebug_DrawDebug tests it before the
// call.
void Cmd_ShowOrigins_f() { Toggle(&zavSceneDebug::showOrigins); }
void Cmd_HideDrawMeshes_f() { Toggle(&zavSceneDebug::hideDrawMeshes); }
// Affects the queries too: with actors hidden, IssueOcclusionQueries issues none for them.
void Cmd_HideDrawActors_f() { Toggle(&zavSceneDebug::hideDrawActors); }
void Cmd_HideDrawFx_f() { Toggle(&zavSceneDebug::hideDrawFx); }
// Stops the node transform update in AddActors, so actors hold their last pose but are still
// drawn.
void Cmd_DisableAnimation_f() { Toggle(&zavSceneDebug::disableAnimation); }
void Cmd_ShowGridBounds_f() { Toggle(&zavSceneDebug::showGridBounds); }
void Cmd_ShowObjectRadius_f() { Toggle(&zavSceneDebug::showObjectRadius); }
// Tested by SceneDebug_DrawDebug, like showOrigins.
void Cmd_ShowLinkedAreaNodes_f() { Toggle(&zavSceneDebug::showLinkedAreaNodes); }

}  // namespace

ZAV_COMMAND(s_cmdStatScene, "statscene", Cmd_StatScene_f, "toggles the scene's statistics overlay");
ZAV_COMMAND(s_cmdShowCollision, "showcollision", Cmd_ShowCollision_f, "toggles drawing the collision geometry");
ZAV_COMMAND(s_cmdShowBounds, "showbounds", Cmd_ShowBounds_f, "toggles drawing every actor's bounding box");
ZAV_COMMAND(s_cmdShowStaticBounds, "showstaticbounds", Cmd_ShowStaticBounds_f,
            "toggles drawing the static meshes' bounding boxes");
ZAV_COMMAND(s_cmdShowOrigins, "showorigins", Cmd_ShowOrigins_f, "toggles drawing every actor's origin");
ZAV_COMMAND(s_cmdHideDrawMeshes, "hidedrawmeshes", Cmd_HideDrawMeshes_f, "toggles hiding the static meshes");
ZAV_COMMAND(s_cmdHideDrawActors, "hidedrawactors", Cmd_HideDrawActors_f, "toggles hiding the actors");
ZAV_COMMAND(s_cmdHideDrawFx, "hidedrawfx", Cmd_HideDrawFx_f, "toggles hiding the particle effects");
ZAV_COMMAND(s_cmdDisableAnimation, "disableanimation", Cmd_DisableAnimation_f,
            "toggles freezing the actors' animations");
ZAV_COMMAND(s_cmdShowGridBounds, "showgridbounds", Cmd_ShowGridBounds_f, "toggles drawing the grid cells' bounds");
ZAV_COMMAND(s_cmdShowObjectRadius, "showobjectradius", Cmd_ShowObjectRadius_f,
            "toggles drawing every actor's collision radius");
ZAV_COMMAND(s_cmdShowLinkedAreaNodes, "showlinkedareanodes", Cmd_ShowLinkedAreaNodes_f,
            "toggles drawing the areas linked to each sector");

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Null means that statistics are drawn on the screen.
zavSceneStatPrinter s_statPrinter = nullptr;

// A printer replaces the on-screen line. The value is passed as an argument to "%s" and not as the
// format, so a percent sign in it is printed as it stands.
void StatLine(const char *label, const char *value) {
    if (s_statPrinter != nullptr) {
        s_statPrinter(label, value);
    } else {
        zavRenderUtils::DrawStatLine(label, "%s", value);
    }
}

// A blank line reaches the printer as two null pointers, so a printer must accept null for both.
// The screen cursor moves down 16 in either case.
void StatBlank() {
    if (s_statPrinter != nullptr) {
        s_statPrinter(nullptr, nullptr);
    }
    zavRenderUtils::SetStatLineCursor(zavRenderUtils::GetStatLineCursor() + 16.0f);
}

// Turns raw timer counts into milliseconds, or 0 when there is no timer.
double CounterMS(int64_t counts) {
    return timerSys != nullptr ? timerSys->MeasureMS(static_cast<uint64_t>(counts)) : 0.0;
}

// The drawing functions test this first because they use rhiState without further checks.
bool CanDraw() { return rhiState != nullptr; }

void LoadView(const zavRenderView &view) {
    rhiMatrixStack.SetProjectionMatrix(view.projection);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);
}

void BindDefaultProgram() {
    if (rhiShaderManager != nullptr) {
        rhiShaderManager->BindDefaultShader();
    }
}

// A missing vertex gives the world origin and not a crash, but callers that need a real triangle
// should ask HasVertices first.
zavVec3 FloorPoint(const zavMapVertex *v) {
    return v != nullptr ? zavVec3(v->x, v->y, v->floorZ) : zavVec3(0.0f, 0.0f, 0.0f);
}

bool HasVertices(const zavSector &s) {
    return s.vertex[0] != nullptr && s.vertex[1] != nullptr && s.vertex[2] != nullptr;
}

// The average of the three floor points: (0,0,0), (6,0,0) and (0,6,3) give (2,2,1).
zavVec3 SectorCentre(const zavSector &s) {
    return (FloorPoint(s.vertex[0]) + FloorPoint(s.vertex[1]) + FloorPoint(s.vertex[2])) * (1.0f / 3.0f);
}

// A triangle of three points into the batch, flushing first when it is full.
void AddColoredTriangle(const zavVec3 &a, const zavVec3 &b, const zavVec3 &c, uint8_t r, uint8_t g, uint8_t bl,
                        uint8_t al) {
    // Checked for three vertices at a time, so a triangle is not split across two batches.
    if (!zavBatchedVertices::HasRoom(3)) {
        zavBatchedVertices::DrawTriangles();
    }
    // Read after the possible flush, since indices count from the start of the current batch. With
    // 6 vertices queued the triangle becomes 6, 7, 8.
    const uint16_t base = static_cast<uint16_t>(zavBatchedVertices::VertexCount());
    zavBatchedVertices::AddVertexRGBA(a.x, a.y, a.z, 0.0f, 0.0f, r, g, bl, al);
    zavBatchedVertices::AddVertexRGBA(b.x, b.y, b.z, 0.0f, 0.0f, r, g, bl, al);
    zavBatchedVertices::AddVertexRGBA(c.x, c.y, c.z, 0.0f, 0.0f, r, g, bl, al);
    zavBatchedVertices::AddTriangle(base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2));
}

// Unlike FloorPoint this does not accept null, so the sector must have passed HasVertices.
zavVec3 CeilingPoint(const zavMapVertex *v) { return zavVec3(v->x, v->y, v->ceilingZ); }

void AddFloorTriangle(const zavSector &s, uint8_t r, uint8_t g, uint8_t b) {
    AddColoredTriangle(FloorPoint(s.vertex[0]), FloorPoint(s.vertex[1]), FloorPoint(s.vertex[2]), r, g, b, 255);
}

void AddCeilingTriangle(const zavSector &s, uint8_t r, uint8_t g, uint8_t b) {
    AddColoredTriangle(CeilingPoint(s.vertex[0]), CeilingPoint(s.vertex[1]), CeilingPoint(s.vertex[2]), r, g, b, 255);
}

// The vertex check comes first and covers the loops below, which read all three vertices of a
// sector that passes.
bool SectorInView(const zavSector &s, const zavRenderView &view) {
    return HasVertices(s) && zavRenderView::TestBoundingBox(view.planes, s.bounds);
}

// The cell's last occlusion answer was "visible" (cells without a query count as shown).
bool CellShown(const cellQuery_s &cq) { return cq.cell != nullptr && (cq.query == nullptr || !cq.query->IsOccluded()); }

// No model or no query counts as not occluded, so such objects stay visible in the overlays.
bool ModelOccluded(zavRenderModel *rm) {
    zavRHIOcclusionQuery *q = rm != nullptr ? rm->OcclusionQuery() : nullptr;
    return q != nullptr && q->IsOccluded();
}

// Whether the collecting walk's visibility data lets the mesh through.
bool MeshPassesVisibility(zavRenderScene &scene, const zavStaticMesh &mesh) {
    // Without a view sector, or from a height of 200 or more, the mesh passes without a lookup.
    return scene.viewSector == nullptr || scene.viewHeight >= 200.0f ||
           scene.world->IsVisibleFromSector(scene.viewSector, mesh);
}

}  // namespace

// Passing null returns the statistics to the screen.
void SceneDebug_SetStatPrinter(zavSceneStatPrinter printer) { s_statPrinter = printer; }

bool SceneDebug_WithinRange(const zavVec3 &eye, const zavVec3 &point) {
    // Squared: the one-step square root comes out a little short and would
    // let objects just past the range through.
    return (point - eye).UnitSq() < SCENE_DEBUG_RANGE * SCENE_DEBUG_RANGE;
}

// Picks a fill color by the first matching test, so the order of the chain is a priority. Area
// flags 0x810 match 0x800 and give 0, 128, 255; the 0x10 test further down is not reached. The
// final branch makes sure that rgb is written for any sector.
void SceneDebug_SectorColor(const zavSector &sector, const zavSector *player, uint8_t rgb[3]) {
    // A sector without an area reads as area flags 0, so only its own flags can give it a color.
    const uint32_t area = sector.area != nullptr ? sector.area->flags : 0;
    const uint32_t flags = sector.flags;
    auto set = [rgb](uint8_t r, uint8_t g, uint8_t b) {
        rgb[0] = r;
        rgb[1] = g;
        rgb[2] = b;
    };
    // The player's sector and its neighbours are told by address and win over any flag. player may
    // be null; then the flags alone decide.
    if (player != nullptr && &sector == player) {
        set(224, 224, 224);
    } else if (player != nullptr && (&sector == player->neighbour[0] || &sector == player->neighbour[1] ||
                                     &sector == player->neighbour[2])) {
        set(80, 80, 80);
    } else if (area & 0x800) {
        set(0, 128, 255);
    } else if (area & 0x1000) {
        set(0, 0, 0);
    } else if (flags & 0x2000) {
        set(128, 128, 128);
    } else if (area & 0x10) {
        set(255, 0, 255);
    } else if (area & 0x100) {
        set(255, 128, 0);
    } else if (area & 0x80) {
        set(208, 176, 128);
    } else if (flags & 0x8) {
        set(255, 192, 128);
    } else if (flags & 0x2) {
        set(64, 255, 192);
    } else if (area & 0x10000) {
        set(0, 255, 0);
    } else if (area & 0x20000000) {
        set(192, 192, 255);
    } else if (area & 0x1) {
        set(64, 64, 255);
    } else if (area & 0x20) {
        set(0, 255, 255);
    } else if (area & 0x4000) {
        set(128, 128, 0);
    } else if (area & 0x80000) {
        set(255, 0, 0);
    } else {
        set(255, 128, 128);
    }
}

// ---------------------------------------------------------------------------
// Passes

void SceneDebug_DrawDebug(zavRenderScene &scene, const zavRenderView &view) {
    // Most passes test their own switch and return at once. Origins and linked nodes are tested
    // here because their functions draw whenever they are called.
    SceneDebug_DrawCollision(scene, view);
    if (scene.debug.showOrigins) {
        SceneDebug_DrawOrigins(scene, view);
    }
    SceneDebug_DrawBounds(scene, view);
    SceneDebug_DrawStaticBounds(scene, view);
    SceneDebug_DrawGridBounds(scene, view);
    SceneDebug_DrawObjectRadius(scene, view);
    if (scene.debug.showLinkedAreaNodes) {
        SceneDebug_DrawLinkedAreaNodes(scene, view);
    }
}

void SceneDebug_DrawStats(zavRenderScene &scene, const zavRenderView &view) {
    if (!scene.debug.statScene) {
        return;
    }
    // The text does not depend on this: without a render state the matrices are skipped and the
    // lines still go to StatLine.
    if (CanDraw()) {
        LoadView(view);
    }
    char text[64];
    // The cell and mesh counters are raised by AddCellMeshes, so they show what the collecting
    // walk accepted.
    std::snprintf(text, sizeof(text), "%i", static_cast<int>(scene.numVisibleCells));
    StatLine("Visible Cells", text);
    std::snprintf(text, sizeof(text), "%i", static_cast<int>(scene.numVisibleMeshes));
    StatLine("Visible Meshes", text);
    StatBlank();
    std::snprintf(text, sizeof(text), "%i", zavModelManager::NumModels());
    StatLine("Allocated Models", text);
    StatBlank();
    // %f prints six decimals, so a draw time of 1.5 appears as 1.500000ms.
    std::snprintf(text, sizeof(text), "%fms", CounterMS(scene.meshDrawTime));
    StatLine("Draw Mesh Time", text);
    std::snprintf(text, sizeof(text), "%fms", CounterMS(scene.fxDrawTime));
    StatLine("Draw Fx Time", text);
    StatBlank();
}

// ---------------------------------------------------------------------------
// Debug draws

void SceneDebug_DrawCollision(zavRenderScene &scene, const zavRenderView &view) {
    // Draws in layers: filled sectors, their outlines, floor normals, water, then the links of the
    // player's sector. Each layer flushes the batch before the next one changes state.
    if (!scene.debug.showCollision || !CanDraw() || scene.world == nullptr) {
        return;
    }
    zavWorld *w = scene.world;
    LoadView(view);
    rhiState->SetBlend(true);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetDepthTest(true);
    rhiState->SetCull(true);
    rhiState->SetCullFace(RHI_CULL_BACK);
    BindDefaultProgram();
    rhiState->SetDepthMask(1);
    zavTexture::Bind(renderResources.whiteTexture.Get());

    const zavSector *playerSector = scene.Frame().playerSector;
    zavSector *sectors = w->Sectors();
    // A missing sector array gives a count of 0, which turns each of the sector loops below into a
    // no-op.
    const uint32_t count = sectors != nullptr ? w->NumSectors() : 0;

    // Filled sectors.
    for (uint32_t i = 0; i < count; i++) {
        const zavSector &s = sectors[i];
        if (!SectorInView(s, view)) {
            continue;
        }
        uint8_t rgb[3];
        SceneDebug_SectorColor(s, playerSector, rgb);
        // The floor takes the color chosen by flags, while ceilings share one fixed light green.
        AddFloorTriangle(s, rgb[0], rgb[1], rgb[2]);
        if (s.flags & AAF_CEILING) {
            AddCeilingTriangle(s, 192, 255, 192);
        }
    }
    // The fills must go out here; left in the batch they would be drawn as lines once the polygon
    // mode changes.
    zavBatchedVertices::DrawTriangles();

    // Wire overlay.
    rhiState->SetPolygonMode(RHI_POLYGON_LINE);
    // Pulls the lines slightly nearer than the fills on the same plane: depth 0.5 becomes
    // 0.499996. Without it the two would fight for the same pixels.
    rhiState->SetDepthRange(0.0f, 0.999992f);
    for (uint32_t i = 0; i < count; i++) {
        const zavSector &s = sectors[i];
        if (!SectorInView(s, view)) {
            continue;
        }
        AddFloorTriangle(s, 255, 255, 255);
        if (s.flags & AAF_CEILING) {
            AddCeilingTriangle(s, 255, 255, 255);
        }
    }
    // Flushed while line mode and the narrowed depth range still apply; both are put back right
    // after.
    zavBatchedVertices::DrawTriangles();
    rhiState->SetPolygonMode(RHI_POLYGON_FILL);
    rhiState->SetDepthRange(0.0f, 1.0f);
    rhiState->SetCull(false);
    rhiState->SetLineWidth(2.0f);

    // Floor normals.
    for (uint32_t i = 0; i < count; i++) {
        const zavSector &s = sectors[i];
        if (!SectorInView(s, view)) {
            continue;
        }
        // A line takes two vertices, and a full batch is drawn first. The batch holds nothing but
        // lines in this loop, so DrawLines is the right flush.
        if (!zavBatchedVertices::HasRoom(2)) {
            zavBatchedVertices::DrawLines();
        }
        const zavVec3 c = SectorCentre(s);
        // The normal is drawn 4 units long, starting from the middle of the floor.
        const zavVec3 e = c + s.floorPlane.Normal() * 4.0f;
        zavBatchedVertices::AddDebugLine(c.x, c.y, c.z, e.x, e.y, e.z);
    }
    // Lines have to leave the batch before the water triangles enter it.
    zavBatchedVertices::DrawLines();
    rhiState->SetCull(true);
    rhiState->SetLineWidth(1.0f);

    // Water surfaces.
    for (uint32_t i = 0; i < count; i++) {
        const zavSector &s = sectors[i];
        // The water flag is read from the area, whereas AAF_CEILING above is read from the sector
        // itself.
        if (!SectorInView(s, view) || s.area == nullptr || (s.area->flags & AAF_WATER) == 0) {
            continue;
        }
        // One height serves all three corners, so the surface is level even over a sloping floor.
        // Alpha 128 blends it at about half strength over what is already drawn, which is why it
        // follows the fills.
        const float h = s.area->WaterHeight();
        AddColoredTriangle(zavVec3(s.vertex[0]->x, s.vertex[0]->y, h), zavVec3(s.vertex[1]->x, s.vertex[1]->y, h),
                           zavVec3(s.vertex[2]->x, s.vertex[2]->y, h), 32, 32, 224, 128);
    }
    zavBatchedVertices::DrawTriangles();

    // Where the player's sector leads.
    if (playerSector != nullptr && HasVertices(*playerSector)) {
        const zavVec3 from = SectorCentre(*playerSector);
        // The null check on the array sits in the loop condition, so a bridge count without an
        // array ends the loop at once.
        for (uint32_t i = 0; i < playerSector->numBridges && playerSector->bridges != nullptr; i++) {
            const zavSector *to = playerSector->bridges[i];
            if (to == nullptr || !HasVertices(*to)) {
                continue;
            }
            zavRenderUtils::DrawArrow(from, SectorCentre(*to), 32);
            zavRenderUtils::DrawBoundingBox(to->bounds, 255, 128, 32, 255);
        }
        // For a sector with this flag the three edge neighbours are shown too, with the smaller
        // arrow value 8 against 32 for bridges.
        if (playerSector->flags & AAF_ONESIDED) {
            for (int i = 0; i < 3; i++) {
                const zavSector *to = playerSector->neighbour[i];
                if (to == nullptr || !HasVertices(*to)) {
                    continue;
                }
                zavRenderUtils::DrawArrow(from, SectorCentre(*to), 8);
                zavRenderUtils::DrawBoundingBox(to->bounds, 255, 128, 32, 255);
            }
        }
    }
    rhiState->SetDepthMask(1);
}

void SceneDebug_DrawOrigins(zavRenderScene &scene, const zavRenderView &view) {
    if (!CanDraw()) {
        return;
    }
    LoadView(view);
    // The points come from the frame's own list of origins and not from its actors. Those out of
    // debug range are skipped.
    for (const zavVec3 &o : scene.Frame().objectOrigins) {
        if (!SceneDebug_WithinRange(view.origin, o)) {
            continue;
        }
        zavRenderUtils::DrawOrigin(o.x, o.y, o.z, 32.0f);
    }
}

// Box colors tell the actors apart: light blue for markers, red for actors without a model, green
// for models not known to be occluded. An occluded model gets no box.
void SceneDebug_DrawBounds(zavRenderScene &scene, const zavRenderView &view) {
    if (!scene.debug.showBounds || !CanDraw()) {
        return;
    }
    LoadView(view);
    for (const renderActor_s &actor : scene.Frame().actors) {
        if (!SceneDebug_WithinRange(view.origin, actor.origin)) {
            continue;
        }
        const zavBBox &box = actor.bounds;
        // Tested before the model, so a marker keeps its color whether or not it has one.
        if ((actor.flags & RENDER_ACTOR_MARKER) != 0) {
            zavRenderUtils::DrawBoundingBox(box, 0, 192, 255, 255);
        } else if (actor.model == nullptr) {
            zavRenderUtils::DrawBoundingBox(box, 224, 32, 0, 255);
        } else if (!ModelOccluded(actor.model)) {
            zavRenderUtils::DrawBoundingBox(box, 128, 224, 0, 255);
        }
    }
}

void SceneDebug_DrawStaticBounds(zavRenderScene &scene, const zavRenderView &view) {
    if (!scene.debug.showStaticBounds || !CanDraw() || scene.world == nullptr) {
        return;
    }
    LoadView(view);
    // Goes through the cells by their queries and not by the grid walk, so cells outside the view
    // are included.
    for (unsigned i = 0; i < scene.NumCellQueries(); i++) {
        const cellQuery_s &cq = scene.cellQueries[i];
        // Cells last found occluded are left out, so turning this on also shows what the queries
        // reject.
        if (!CellShown(cq) || cq.cell->meshes == nullptr) {
            continue;
        }
        for (uint32_t m = 0; m < cq.cell->meshCount; m++) {
            const zavStaticMesh &mesh = cq.cell->meshes[m];
            if (MeshPassesVisibility(scene, mesh)) {
                zavRenderUtils::DrawBoundingBox(mesh.bounds, 192, 192, 0, 255);
            }
        }
    }
}

void SceneDebug_DrawGridBounds(zavRenderScene &scene, const zavRenderView &view) {
    if (!scene.debug.showGridBounds || !CanDraw()) {
        return;
    }
    LoadView(view);
    for (unsigned i = 0; i < scene.NumCellQueries(); i++) {
        const cellQuery_s &cq = scene.cellQueries[i];
        // Cells without meshes are left out, which keeps empty parts of the grid from filling the
        // picture with boxes.
        if (CellShown(cq) && cq.cell->meshCount > 0) {
            zavRenderUtils::DrawBoundingBox(cq.cell->bounds, 255, 128, 0, 255);
        }
    }
}

void SceneDebug_DrawObjectRadius(zavRenderScene &scene, const zavRenderView &view) {
    if (!scene.debug.showObjectRadius || !CanDraw()) {
        return;
    }
    LoadView(view);
    for (unsigned i = 0; i < scene.NumCellQueries(); i++) {
        const cellQuery_s &cq = scene.cellQueries[i];
        if (!CellShown(cq) || cq.cell->meshes == nullptr) {
            continue;
        }
        for (uint32_t m = 0; m < cq.cell->meshCount; m++) {
            const zavStaticMesh &mesh = cq.cell->meshes[m];
            // Only solid meshes within debug range get a cylinder.
            if ((mesh.flags & STATICMESH_SOLID) == 0 || !SceneDebug_WithinRange(view.origin, mesh.origin)) {
                continue;
            }
            zavRenderUtils::DrawRadius(mesh.origin.x, mesh.origin.y, mesh.origin.z, mesh.radius, mesh.height, 255, 128);
        }
    }
    for (const renderActor_s &actor : scene.Frame().actors) {
        // Actors flagged as pawns get no cylinders here.
        if ((actor.flags & RENDER_ACTOR_PAWN) != 0) {
            continue;
        }
        if (!SceneDebug_WithinRange(view.origin, actor.origin) ||
            (actor.model != nullptr && ModelOccluded(actor.model))) {
            continue;
        }
        const zavVec3 &o = actor.origin;
        // The offset lifts or lowers both cylinders together from the actor's origin.
        const float z = o.z + actor.verticalOffset;
        zavRenderUtils::DrawRadius(o.x, o.y, z, actor.radius, actor.height, 255, 128);
        // A second, inner cylinder with a quarter of the radius and its own height: a radius of 40
        // gives 10. The two color values are swapped to tell it from the outer one.
        zavRenderUtils::DrawRadius(o.x, o.y, z, actor.radius * 0.25f, actor.baseHeight, 128, 255);
    }
}

void SceneDebug_DrawLinkedAreaNodes(zavRenderScene &scene, const zavRenderView &view) {
    if (!CanDraw() || scene.world == nullptr) {
        return;
    }
    LoadView(view);
    rhiState->SetBlend(true);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetCull(true);
    BindDefaultProgram();
    // Squeezes all depths to 0, the near end, so that walls do not cover the boxes.
    rhiState->SetDepthRange(0.0f, 0.0f);
    const zavObjectTree &tree = scene.world->ObjectTree();
    // Draws the box of every node in the world's object tree, without a view or range test.
    for (uint32_t i = 0; i < tree.NumNodes(); i++) {
        zavRenderUtils::DrawBoundingBox(tree.Node(i)->bounds, 64, 128, 255, 255);
    }
    // The bounds are used only when the frame says that the player has a node. Its red box comes
    // last, after the blue ones.
    if (scene.Frame().playerTreeNode) {
        zavRenderUtils::DrawBoundingBox(scene.Frame().playerTreeBounds, 255, 0, 0, 255);
    }
    // Needed before anything else is drawn: with the range still at 0..0, later geometry would
    // lose its depth order.
    rhiState->SetDepthRange(0.0f, 1.0f);
}
