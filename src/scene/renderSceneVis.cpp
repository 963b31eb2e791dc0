// Visibility: the front-to-back grid walk, static-mesh and actor acceptance,
// the occlusion-query policy and pass, and the draw lists' sort and draw.
#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/cvar.h"
#include "game/world/world.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/renderModel.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/randomTable.h"
#include "rhi/rhiBuffer.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "scene/renderScene.h"
#include "scene/sceneDebug.h"

namespace {

// Collects what a view can see into per-sort draw lists, then sorts and draws those lists.
// ForEachCellInOrder walks the grid outward from the eye's cell; AddCellMeshes and AddActors test
// bounds, flags and earlier occlusion answers, and hand accepted surfaces to PushSurface.
// IssueOcclusionQueries draws invisible boxes whose results are read by later collecting, and it
// needs AddActors to have filled visibleActors first. SortAndDrawLists orders each list and
// submits it. passMode decides what the reflection and light scatter passes leave out.
constexpr uint32_t MESH_HIDDEN_IN_CINEMATIC = 0x4;

// Callers ignore a "hidden" answer, or skip the query, when the eye is inside the widened box:
// that close, the near plane can cut the box's faces away, so no samples pass although the
// contents are in view.
bool EyeOutside(const zavBBox &box, float widen, const zavVec3 &eye) { return !(box + widen).PointInside(eye); }

// Touching edges count as overlap, so x ranges 0..4 and 4..8 pass. Height is not compared.
bool BoxesOverlapXY(const zavBBox &a, const zavBBox &b) {
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y;
}

void BindWhiteTexture() { zavTexture::Bind(renderResources.whiteTexture.Get()); }

}  // namespace

// ---------------------------------------------------------------------------
// Grid walk

void zavRenderScene::VisitGrid(const zavRenderView &v, CellVisitor visitor) {
    // The walk takes a plain function pointer, so its lambda cannot capture; scene, view and
    // visitor travel through ctx instead. The struct can live on the stack because the walk ends
    // before this function returns.
    struct Call {
        zavRenderScene *scene;
        const zavRenderView *view;
        CellVisitor visitor;
    } call{this, &v, visitor};
    // The visitor's result is dropped, so a visitor that returns false does not stop the walk.
    ForEachCellInOrder(
        v,
        [](void *ctx, int column, int row) {
            Call *c = static_cast<Call *>(ctx);
            (c->scene->*(c->visitor))(*c->view, column, row);
        },
        &call);
}

void zavRenderScene::ForEachCellInOrder(const zavRenderView &v, void (*fn)(void *ctx, int column, int row), void *ctx) {
    // While showCollision is on no cell is visited, which switches off both the cell meshes and
    // the cell queries.
    if (debug.showCollision || world == nullptr || world->NumGridCells() == 0) {
        return;
    }
    const int w = world->GridColumns();
    const int h = world->GridRows();
    if (w <= 0 || h <= 0) {
        return;
    }
    // Kept in members because AddCellMeshes reads them to recognise the cells around the eye; it
    // relies on being called from this walk.
    world->PointToGrid(v.origin, viewCellX, viewCellY);
    const int c0 = viewCellX;
    const int r0 = viewCellY;
    // The near plane's normal serves as the view direction. Its z is dropped so that a steep look
    // up or down still picks a horizontal axis.
    const zavVec3 dir(v.planes[VIEW_PLANE_NEAR].x, v.planes[VIEW_PLANE_NEAR].y, 0.0f);
    const int axis = dir.PrimaryAxis();
    const bool positive = dir[axis] >= 0.0f;

    // From start toward one end, then from the other side of start toward
    // the other end.
    auto sweep = [](int start, int n, bool up, auto &&each) {
        // With n = 8 and start = 3, up gives 3 4 5 6 7 and then 2 1 0; down gives 3 2 1 0 and then
        // 4 5 6 7. Each index comes once, with the eye's own first.
        if (up) {
            for (int i = start; i < n; i++)
                each(i);
            for (int i = start - 1; i >= 0; i--)
                each(i);
        } else {
            for (int i = start; i >= 0; i--)
                each(i);
            for (int i = start + 1; i < n; i++)
                each(i);
        }
    };
    // The nesting swaps with the axis so that the inner sweep runs along the main view direction.
    if (axis != 1) {
        // Toward +x: rows and columns up; toward -x: both down.
        sweep(r0, h, positive, [&](int row) { sweep(c0, w, positive, [&](int column) { fn(ctx, column, row); }); });
    } else {
        // Toward +y: columns down, rows up; toward -y: columns up, rows down.
        sweep(c0, w, !positive, [&](int column) { sweep(r0, h, positive, [&](int row) { fn(ctx, column, row); }); });
    }
}

// Appends one entry to the list. Surface and view are stored as addresses, so both must stay alive
// and in place until the list has been sorted and drawn.
void zavRenderScene::PushSurface(zavDrawList &list, const modelSurface_s &surface, const zavHalvoModel *model,
                                 const zavMatrix &matrix, int textureSet, const zavVec4 &color, const zavRenderView &v,
                                 const zavBBox &bounds) {
    drawSurface_s *d = list.Alloc();
    d->pSurface = &surface;
    d->model = model;
    d->matrix = matrix;
    d->textureSet = textureSet;
    d->color = color;
    // Cleared so that DrawSurfaceList uses the surface's own material and not the flat white one.
    d->flat = 0;
    d->view = &v;
    d->bounds = bounds;
}

// Returns true when the cell passes the view and occlusion tests, even if it holds no meshes. Each
// mesh then goes through its own tests, the cheap mask and flag checks first.
bool zavRenderScene::AddCellMeshes(const zavRenderView &v, int column, int row) {
    cellQuery_s *cq = CellQuery(column, row);
    if (cq == nullptr || cq->cell == nullptr) {
        return false;
    }
    zavGridCell &cell = *cq->cell;
    if (!zavRenderView::TestBoundingBox(v.planes, cell.bounds)) {
        return false;
    }
    const int c0 = viewCellX;
    const int r0 = viewCellY;
    // The eye's cell and its four edge neighbours are exempt from the occlusion answer; diagonal
    // neighbours are not. Cells are compared by address.
    const bool nearEye = &cell == world->GetGridCell(c0, r0) || &cell == world->GetGridCell(c0 - 1, r0) ||
                         &cell == world->GetGridCell(c0 + 1, r0) || &cell == world->GetGridCell(c0, r0 + 1) ||
                         &cell == world->GetGridCell(c0, r0 - 1);
    // The answer belongs to a box drawn by an earlier QueryCell, so the eye may have moved since.
    // The 32 unit margin is wider than the 8 units QueryCell uses: between the two a query is
    // still issued but its answer is not used to reject the cell.
    if (!nearEye && RenderScene_UseOcclusionQuery() && cq->query != nullptr && cq->query->GetResult(0) &&
        EyeOutside(cell.bounds, 32.0f, v.origin)) {
        return false;
    }

    // Counted before the mesh check, so the overlay's cell number includes empty cells.
    numVisibleCells++;
    if (cell.meshes == nullptr) {
        return true;
    }
    // Static meshes and actors hidden for cinematic views stay visible unless
    // the camera is showing its view without the cull flag.
    const bool cinematicHide = m_frame.cinematicHide;
    for (uint32_t i = 0; i < cell.meshCount; i++) {
        zavStaticMesh &mesh = cell.meshes[i];
        // A mesh needs at least one group bit in common with areaMask; a drawMask of 0 therefore
        // hides it in every area.
        if ((mesh.drawMask & areaMask) == 0) {
            continue;
        }
        if ((mesh.flags & MESH_HIDDEN_IN_CINEMATIC) != 0 && cinematicHide) {
            continue;
        }
        // The sector visibility data is consulted only with a known view sector, unchanged
        // geometry and a view height under 200. In any other case the mesh goes on to the box
        // test.
        if (viewSector != nullptr && !viewSector->geometryChanged && viewHeight < 200.0f &&
            !world->IsVisibleFromSector(viewSector, mesh)) {
            continue;
        }
        if (!zavRenderView::TestBoundingBox(v.planes, mesh.bounds) || mesh.model == nullptr) {
            continue;
        }
        if (passMode == SCENE_PASS_REFLECTION && mesh.bounds.IsBehindPlane(clipPlane)) {
            continue;
        }
        // Counts meshes that pass the culling, including those whose model turns out to have
        // nothing to draw.
        numVisibleMeshes++;
        const zavHalvoModel *model = mesh.model;
        if (model->Nodes().Length() == 0 || model->Nodes()[0].objects.Length() == 0) {
            continue;
        }
        // A static mesh draws just the first object of its first node, which is why both lengths
        // are checked above.
        const zavArray<modelSurface_s> &surfaces = model->Nodes()[0].objects[0].surfaces;
        for (unsigned s = 0; s < surfaces.Length(); s++) {
            const modelSurface_s &surface = surfaces[s];
            const zavMaterial *mat = surface.material.Get();
            if (mat == nullptr || mat->IsNoDraw()) {
                continue;
            }
            const int sort = mat->GetSort();
            // The sort value indexes the list array directly, so one outside 0..SCENE_NUM_LISTS -
            // 1 would reach past its end.
            if (sort < 0 || sort >= SCENE_NUM_LISTS) {
                continue;
            }
            if (passMode == SCENE_PASS_REFLECTION && sort == SORT_WATER) {
                continue;
            }
            // word2 is stored one higher than the texture set: 3 selects set 2, and 0 gives -1,
            // the value the light scatter pass hands to BindSamplers. Static meshes get black with
            // full alpha as their color.
            PushSurface(worldLists[sort], surface, model, mesh.transform, static_cast<int>(mesh.word2) - 1,
                        zavVec4(0.0f, 0.0f, 0.0f, 1.0f), v, mesh.bounds);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Actors

void zavRenderScene::AddActors(const zavRenderView &v) {
    if (debug.hideDrawActors) {
        return;
    }
    // The limit lies 1024 units beyond the fog's end plus any extended distance. With fogFar 2000
    // and no extension it is 3024, compared below as squares to save a square root.
    const float maxDist = m_frame.extendedDrawDistance + fogFar + 1024.0f;
    const bool cinematicHide = m_frame.cinematicHide;
    for (const renderActor_s &actor : m_frame.actors) {
        if ((actor.flags & RENDER_ACTOR_HIDDEN) != 0) {
            continue;
        }
        zavRenderModel *rm = actor.model;
        if (rm == nullptr || rm->Model() == nullptr || rm->Model()->Nodes().Length() == 0) {
            continue;
        }
        if ((actor.flags & RENDER_ACTOR_HIDDEN_IN_CINEMATIC) != 0 && cinematicHide) {
            continue;
        }
        // Collected ahead of the view and distance tests, so trails stay in even when the actor's
        // own body is culled.
        if (actor.trails != nullptr) {
            attachedLists.Push(actor.trails);
        }

        // View models skip the frustum, distance and occlusion tests and are not entered in
        // visibleActors, so no query is issued for them.
        const bool weapon = (actor.flags & RENDER_ACTOR_VIEW_MODEL) != 0;
        const zavBBox &bounds = actor.bounds;
        if (!weapon) {
            if (!zavRenderView::TestBoundingBox(v.planes, bounds)) {
                continue;
            }
            const zavVec3 d = actor.origin - v.origin;
            if (d.Dot(d) > maxDist * maxDist) {
                continue;
            }
            // Must come before the occlusion test. IssueOcclusionQueries works from this list, so
            // an actor left out while hidden would get no new query and could stay hidden for
            // good. The stored address requires m_frame.actors to stay unchanged until then.
            visibleActors.Push(&actor);
            zavRHIOcclusionQuery *q = rm->OcclusionQuery();
            // Within 8 units of the box the answer is ignored and the actor is drawn.
            if (RenderScene_UseOcclusionQuery() && q != nullptr && q->GetResult(0) &&
                EyeOutside(bounds, 8.0f, v.origin)) {
                continue;
            }
        }
        if (passMode == SCENE_PASS_REFLECTION && !bounds.IsBehindPlane(clipPlane)) {
            bool overWater = false;
            // Stops at the first water plane whose box overlaps the actor's in x and y; with no
            // water planes the actor is dropped.
            for (unsigned i = 0; i < waterPlanes.CurrentLength() && !overWater; i++) {
                overWater = BoxesOverlapXY(bounds, waterPlanes[i].bounds);
            }
            if (!overWater) {
                continue;
            }
        }
        // With animation off the nodes keep the matrices from their last update, and those are
        // what the surfaces below are drawn with.
        if (!debug.disableAnimation) {
            rm->UpdateNodeTransforms();
        }

        float fadeAlpha = 1.0f;
        bool translucent = false;
        // Fade takes 4.25 of 255 per step: 30 gives 127.5 / 255 = 0.5 and 60 gives 0. Values up to
        // 1 leave the actor opaque and in its normal lists.
        if (actor.fade > 1.0f) {
            fadeAlpha = (255.0f - actor.fade * 4.25f) / 255.0f;
            translucent = true;
        }
        if (rm->InstanceOf(&zavRenderModelMorph::Type)) {
            rm->Model()->m_morphDirty = 1;
        }

        // Brightness scales red, green and blue but not alpha. Red 255 at brightness 51 becomes
        // 1.0 * 0.2 = 0.2.
        const float bright = actor.brightness / 255.0f;
        zavVec4 color(actor.red / 255.0f * bright, actor.green / 255.0f * bright, actor.blue / 255.0f * bright,
                      actor.alpha / 255.0f);
        if (translucent) {
            color.w *= fadeAlpha;
        }
        // View models get their own lists so that they can be drawn apart from the world.
        zavDrawList *lists = weapon ? viewModelLists : worldLists;
        for (int n = 0; n < rm->NumNodes(); n++) {
            const renderNode_s &node = rm->Node(n);
            if (!node.visible) {
                continue;
            }
            const modelObject_s *object = rm->ShownObject(n);
            if (object == nullptr) {
                continue;
            }
            for (unsigned s = 0; s < object->surfaces.Length(); s++) {
                const modelSurface_s &surface = object->surfaces[s];
                const zavMaterial *mat = surface.material.Get();
                if (mat == nullptr || mat->IsNoDraw()) {
                    continue;
                }
                // hiddenSurfaces has one bit per surface: 0x5 hides surfaces 0 and 2. Shifting by
                // 32 or more is undefined, so later surfaces cannot be hidden this way.
                if (s < 32 && (node.hiddenSurfaces & (1u << s)) != 0) {
                    continue;
                }
                const int sort = mat->GetSort();
                if (sort < 0 || sort >= SCENE_NUM_LISTS) {
                    continue;
                }
                if (passMode == SCENE_PASS_REFLECTION && sort == SORT_WATER) {
                    continue;
                }
                // A fading actor moves all its surfaces to the translucent list, whatever their
                // material's sort, because they then need the farther-first order for blending.
                PushSurface(lists[translucent ? SORT_TRANSLUCENT : sort], surface, rm->Model(), node.matrix,
                            node.textureVariant, color, v, bounds);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Occlusion queries

bool zavRenderScene::ShouldIssueQuery(float multiplier, float unit, zavRHIOcclusionQuery *query) {
    if (query == nullptr || !query->IsSupported()) {
        return false;
    }
    // A query with an earlier sample count and an answer still on its way is left alone; beginning
    // it again would discard the answer being waited for.
    if (query->LastSamples() >= 0 && query->IsPending()) {
        return false;
    }
    // With the defaults 0.01 * 10 this is 0.1. It serves both as the coverage scale and as the
    // chance threshold.
    float t = static_cast<float>(static_cast<double>(unit) * static_cast<double>(multiplier));
    // Written as a negated test so that NaN also lands here. A zero or negative threshold means a
    // query every time.
    if (!(t > 0.0f)) {
        return true;
    }
    if (t > 1.0f) {
        t = 1.0f;
    }
    // Boxes with little coverage are asked again often, well covered ones rarely. At t = 0.1,
    // coverage 0.5 clamps to ratio 1 and needs r < 0.1; coverage 0.02 gives 0.2 and needs r < 0.5;
    // coverage 0 passes for any r.
    float ratio = query->Coverage() / t;
    if (ratio > 1.0f) {
        ratio = 1.0f;
    }
    const float r = zavRandomTable::Next();
    if (r * ratio < t) {
        return true;
    }
    // Reached only when the draw of r declines the query; the earlier refusals leave the query
    // object untouched.
    query->SkipNextResult();
    return false;
}

// Draws the cell's box inside its occlusion query. Returns true only if a query was issued, though
// the grid walk does not use that.
bool zavRenderScene::QueryCell(const zavRenderView &v, int column, int row) {
    cellQuery_s *cq = CellQuery(column, row);
    if (cq == nullptr || cq->cell == nullptr || cq->query == nullptr) {
        return false;
    }
    const zavBBox &bounds = cq->cell->bounds;
    // No query for a cell outside the view or with the eye in or near its box, where the sample
    // count would say nothing useful about the contents.
    if (!zavRenderView::TestBoundingBox(v.planes, bounds) || !EyeOutside(bounds, 8.0f, v.origin)) {
        return false;
    }
    if (!ShouldIssueQuery(r_gridboundocclusionmultiplier.GetFloat(), r_maxocclusionunit.GetFloat(), cq->query)) {
        return false;
    }
    cq->query->Begin();
    BindWhiteTexture();
    zavRenderUtils::AddSolidBox(bounds);
    cq->query->End();
    return true;
}

// Runs once the pass has its depth in place, since the boxes are counted against whatever the
// depth buffer holds.
void zavRenderScene::IssueOcclusionQueries(const zavRenderView &v) {
    if (!RenderScene_UseOcclusionQuery() || rhiContext == nullptr || !rhiContext->SupportsOcclusionQuery() ||
        rhiState == nullptr) {
        return;
    }
    // With color and depth writes off the boxes leave no trace in the picture and cannot hide one
    // another.
    rhiState->SetColorMask(0);
    rhiState->SetDepthMask(0);
    rhiState->SetDepthTest(true);
    rhiState->SetTextureUnit(0);
    // Both sides of each face are drawn, so the winding of the box does not affect the count.
    rhiState->SetCull(false);
    rhiState->SetBlend(false);
    BindWhiteTexture();
    rhiMatrixStack.SetProjectionMatrix(v.projection);
    rhiMatrixStack.SetModelViewMatrix(v.modelView);

    // Recomputes viewCellX and viewCellY from this view as it goes.
    VisitGrid(v, &zavRenderScene::QueryCell);

    if (!debug.hideDrawActors) {
        const float multiplier = r_gridboundocclusionmultiplier.GetFloat();
        const float unit = r_maxocclusionunit.GetFloat();
        for (unsigned i = 0; i < visibleActors.CurrentLength(); i++) {
            const renderActor_s *actor = visibleActors[i];
            if ((actor->flags & RENDER_ACTOR_VIEW_MODEL) != 0 || actor->model == nullptr) {
                continue;
            }
            zavRHIOcclusionQuery *q = actor->model->OcclusionQuery();
            // Also turns away a null query, so q can be used below without its own check.
            if (!ShouldIssueQuery(multiplier, unit, q)) {
                continue;
            }
            q->Begin();
            BindWhiteTexture();
            zavRenderUtils::AddSolidBox(actor->bounds);
            q->End();
        }
    }

    // Only the two masks are put back. Depth test on, cull and blend off, and the view's matrices
    // stay set, so later drawing must choose its own.
    rhiState->SetColorMask(1);
    rhiState->SetDepthMask(1);
}

// ---------------------------------------------------------------------------
// Sorting and drawing

namespace {

// A surface's box in the world.
zavBBox SurfaceBox(const drawSurface_s &d) {
    // The surface keeps its box as six floats, minimum corner first; the matrix takes it from
    // model space to the world.
    const float *b = d.pSurface->bounds;
    return zavBBox(zavVec3(b[0], b[1], b[2]), zavVec3(b[3], b[4], b[5])) * d.matrix;
}

}  // namespace

// Opaque surfaces nearest first, so that the depth test turns away what a
// nearer one hides before it is shaded: a software rasterizer pays for every
// pixel it shades. The distance is to the nearest point of the surface's box
// (0 from inside it, so the rooms around the eye come first); equal distances
// keep surfaces of one material together, then the order they came in.
void zavRenderScene::SortNearFirst(zavDrawList &list) {
    const unsigned n = list.CurrentLength();
    drawSurface_s *first = list.Data();
    struct sortKey_s {
        float distance;
        uint32_t state;
        unsigned index;
    };
    // Static so that their storage is reused from one sort to the next, and per thread so that two
    // threads sorting at once do not share them.
    static thread_local std::vector<sortKey_s> keys;
    static thread_local std::vector<drawSurface_s> sorted;
    keys.resize(n);
    for (unsigned i = 0; i < n; i++) {
        const drawSurface_s &d = first[i];
        const zavMaterial *m = d.pSurface != nullptr ? d.pSurface->material.Get() : nullptr;
        float distance = 0.0f;
        // An entry without a surface keeps distance 0; DrawSurfaceList skips it later.
        if (d.pSurface != nullptr) {
            const zavBBox box = SurfaceBox(d);
            const zavVec3 eye = d.view != nullptr ? d.view->origin : zavVec3(0.0f, 0.0f, 0.0f);
            float sq = 0.0f;
            for (int k = 0; k < 3; k++) {
                // On each axis at most one of the two is positive, and neither is when the eye
                // lies within the box's range. Gaps of 3, 4 and 0 add up to 9 + 16 + 0 = 25, the
                // squared distance.
                const float below = box.min[k] - eye[k];
                const float above = eye[k] - box.max[k];
                const float gap = below > 0.0f ? below : (above > 0.0f ? above : 0.0f);
                sq += gap * gap;
            }
            // A box that is not finite sorts last, where it sorted nothing out.
            distance = std::isnan(sq) ? HUGE_VALF : sq;
        }
        // The box work is done once per surface here instead of in every comparison, and the sort
        // moves small keys instead of whole surfaces.
        keys[i] = sortKey_s{distance, m != nullptr ? m->GetStateKey() : 0u, i};
    }
    // std::sort does not keep equal elements in order, so the index as last key makes the result
    // repeatable.
    std::sort(keys.begin(), keys.end(), [](const sortKey_s &a, const sortKey_s &b) {
        if (a.distance != b.distance) {
            return a.distance < b.distance;
        }
        if (a.state != b.state) {
            return a.state > b.state;
        }
        return a.index < b.index;
    });
    // The entries go through a second array because writing them straight into the list would
    // overwrite some not yet moved.
    sorted.resize(n);
    for (unsigned i = 0; i < n; i++) {
        sorted[i] = first[keys[i].index];
    }
    std::copy(sorted.begin(), sorted.end(), first);
}

// Picks the order by list: nearest first for default and masked, farthest first for translucent
// and water, and by material state for the rest.
void zavRenderScene::SortList(zavDrawList &list, int listIndex) {
    const unsigned n = list.CurrentLength();
    if (n < 2) {
        return;
    }
    drawSurface_s *first = list.Data();
    auto stateKey = [](const drawSurface_s &d) -> uint32_t {
        const zavMaterial *m = d.pSurface != nullptr ? d.pSurface->material.Get() : nullptr;
        return m != nullptr ? m->GetStateKey() : 0u;
    };
    if (listIndex == SORT_DEFAULT || listIndex == SORT_MASKED) {
        SortNearFirst(list);
        return;
    }
    // For lists other than translucent and water this is the final order; equal state keys sit
    // together, which saves state changes.
    std::sort(first, first + n,
              [&](const drawSurface_s &a, const drawSurface_s &b) { return stateKey(a) > stateKey(b); });
    if (listIndex != SORT_TRANSLUCENT && listIndex != SORT_WATER) {
        return;
    }
    // Farther first. A non-finite distance sorts as the farthest so the
    // comparison stays a strict order.
    auto distance = [](const drawSurface_s &d) -> float {
        // Measures to the box's centre, unlike SortNearFirst, which takes the nearest point.
        const zavBBox box = SurfaceBox(d);
        const zavVec3 eye = d.view != nullptr ? d.view->origin : zavVec3(0.0f, 0.0f, 0.0f);
        const zavVec3 diff = box.Center() - eye;
        const float sq = diff.Dot(diff);
        return std::isnan(sq) ? HUGE_VALF : sq;
    };
    // Blending needs what lies behind to be drawn already, so the greatest distance goes first.
    std::sort(first, first + n,
              [&](const drawSurface_s &a, const drawSurface_s &b) { return distance(a) > distance(b); });
}

void zavRenderScene::SortAndDrawLists(zavDrawList *lists, int first, int last) {
    // last is inclusive and both ends are clamped, so a range of -1 to 99 simply covers every
    // list.
    for (int i = first < 0 ? 0 : first; i <= last && i < SCENE_NUM_LISTS; i++) {
        if (passMode == SCENE_PASS_REFLECTION && i == SORT_WATER) {
            continue;
        }
        SortList(lists[i], i);
        DrawSurfaceList(lists[i]);
    }
}

void zavRenderScene::DrawSurfaceList(zavDrawList &list) {
    if (rhiState == nullptr) {
        return;
    }
    for (unsigned i = 0; i < list.CurrentLength(); i++) {
        drawSurface_s &d = list[i];
        if (d.pSurface == nullptr) {
            continue;
        }
        zavMaterial *mat;
        // Flat entries take one shared white material in place of their own, and the light scatter
        // pass leaves them out.
        if (d.flat) {
            if (passMode == SCENE_PASS_LIGHTSCATTER) {
                continue;
            }
            mat = materialManager.whiteAlphaMaterial.Get();
        } else {
            mat = d.pSurface->material.Get();
        }
        if (mat == nullptr || (mat->GetProgram() != nullptr && mat->GetProgram()->HasLinkError())) {
            continue;
        }
        // The buffers must match the surface; a model whose buffers do not is
        // skipped rather than drawn out of range.
        zavRHIBuffer *vb = d.pSurface->vertexBuffer.Get();
        zavRHIBuffer *ib = d.pSurface->indexBuffer.Get();
        // The element size is checked before it divides. A 3200 byte buffer of 32 byte vertices
        // holds 100, so the surface must say 100 as well.
        if (vb == nullptr || ib == nullptr || vb->ElementSize() <= 0 || ib->ElementSize() <= 0 ||
            vb->Size() / vb->ElementSize() != d.pSurface->numVerts ||
            ib->Size() / ib->ElementSize() != d.pSurface->numIndices) {
            continue;
        }

        // Every skip above happens before this push, so each push meets its pop below; a new early
        // exit in between would leave the stack one deeper.
        rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
        rhiMatrixStack.MultMatrixMode(RHI_MATRIX_MODELVIEW, d.matrix);
        mat->SetDiffuseColor(d.color);
        // This pass applies render state without a full bind. Just the SORT_MASKED surfaces get
        // their samplers, and the entry's texture set is not used.
        if (passMode == SCENE_PASS_LIGHTSCATTER) {
            mat->SetRenderState();
            if (mat->GetSort() == SORT_MASKED) {
                mat->BindSamplers(-1);
            }
        } else {
            mat->Bind(d.textureSet);
        }
        if (passMode == SCENE_PASS_REFLECTION && rhiState->IsClipPlaneEnabled(0) && mat->GetProgram() != nullptr) {
            // The eye-space plane: the programs have no world position, and
            // their "clips nothing" value (0, 0, 1, 1e30) keeps what is in front.
            mat->GetProgram()->SetUniformVec4ByName(
                "uClipPlane0", zavVec4(waterWords[0], waterWords[1], waterWords[2], waterWords[3]));
        }
        rhiState->DrawElementsFromBuffers(false, vb, ib, 3);
        rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
        mat->UpdateAnimation();
    }
}
