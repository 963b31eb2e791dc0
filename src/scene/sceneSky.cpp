// Sky, sun and the light-scatter source.
#include "scene/sceneSky.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/session.h"
#include "framework/stack.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/lensFlare.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/modelManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "scene/postProcess.h"
#include "scene/renderScene.h"

namespace {

constexpr float PI_F = 3.1415927f;
constexpr float TWO_PI_F = 6.2831855f;
constexpr float SUN_DISTANCE = 8192.0f;
constexpr float EYE_OFFSET = 79.872f;
constexpr float SUN_HALF_SIZE = 768.0f;
constexpr float SUN_RADIUS = 32.0f;
constexpr float SUN_RATE = 4.0f;
constexpr const char *SUN_FLARE_FILE = "lensflares/sunflare.zlf";

// At exit the material manager may already be gone: forget the reference
// rather than release it.
struct skyMaterialRef_s {
    ~skyMaterialRef_s() { ref.Detach(); }
    zavRefPtr<zavMaterial> ref;
};
skyMaterialRef_s s_sky;
zavRefPtr<zavMaterial> &s_skyMaterial = s_sky.ref;
bool s_skyLookedUp = false;

// Where the sky can be seen from inside the level (FindOpenings), for the
// world and area mask they were found for.
struct skyColumn_s {
    zavBBox open;     // the points with no roof over them, from the level's bottom to its top; empty: none
    zavBBox covered;  // the points under any surface, likewise
    float top;        // the highest surface over any of its points
};
struct skyOpenings_s {
    bool found = false;
    const zavWorld *world = nullptr;
    uint32_t areaMask = 0;
    zavBBox level;
    zavStack<skyColumn_s> columns;  // the lattice's blocks that hold any
};
skyOpenings_s s_openings;

constexpr uint32_t MESH_HIDDEN_IN_CINEMATIC = 0x4;  // the grid walk's flag: such a mesh may be left out
constexpr float ROOF_CLEARANCE = 1.0f;              // a surface this far above the floor roofs it
constexpr float OPENING_MARGIN = 32.0f;             // the sky's own small turn and projection

int WindowWidth() { return sys->m_width; }

int WindowHeight() { return sys->m_height; }

// A window without height gives aspect 1 rather than a division by zero.
float WindowAspect() {
    const int h = WindowHeight();
    return h > 0 ? static_cast<float>(WindowWidth()) / static_cast<float>(h) : 1.0f;
}

// Under water the fog ends the view well short of the sky: neither the sky nor
// the sun is drawn. Translucent water writes no depth, so a sky drawn then
// would cover the surface seen from below.
uint32_t AreaFlags(const zavRenderScene &scene) {
    if (scene.eyeUnderwater) {
        return 0u;
    }
    return scene.viewSector != nullptr && scene.viewSector->area != nullptr ? scene.viewSector->area->flags : 0u;
}

bool Usable(const zavRHIShader *program) { return program != nullptr && !program->HasLinkError(); }

float FrameTime() { return session.m_deltaTime; }

// s eases toward the target at 4 per second.
float Ease(float s, float target) { return s + FrameTime() * SUN_RATE * (target - s); }

// Fades toward 0; true when it snapped to 0.
bool FadeOut(float &s) {
    s = Ease(s, 0.0f);
    if (s <= 0.01f) {
        s = 0.0f;
        return true;
    }
    return false;
}

zavVec4 Transform(const zavMatrix &m, const zavVec4 &v) {
    zavVec4 r;
    for (int row = 0; row < 4; row++) {
        r[row] = m.m[row] * v.x + m.m[4 + row] * v.y + m.m[8 + row] * v.z + m.m[12 + row] * v.w;
    }
    return r;
}

float WrapPi(float a) {
    while (a < -PI_F) {
        a += TWO_PI_F;
    }
    while (a > PI_F) {
        a -= TWO_PI_F;
    }
    return a;
}

// The sun quad: +-768 in its own plane; the sunspot program turns it to
// face the camera at uOrigin.
void DrawSunQuad(zavRHIShader *program, const zavRenderView &view, const zavVec3 &sun) {
    program->Bind();
    program->SetUniformMatrix4ByName("uCameraTransform", view.rotationView, false);
    program->SetUniformVec3ByName("uOrigin", sun);
    zavTexture::Bind(renderResources.whiteTexture.Get());
}

struct skyLayer_s {
    float depthPower, textureScale, height, alpha;  // height above the eye
};
struct skyLayers_s {
    skyLayer_s layer[3];
    const skyLayer_s *begin() const { return layer; }
    const skyLayer_s *end() const { return layer + 3; }
};

// The three cloud layers, the lowest and faintest last.
skyLayers_s SkyLayers(const zavRenderScene &scene, const zavRenderView &view) {
    const float z = view.origin.z;
    const float H = scene.skyHeight;
    return {{{6.0f, 1.0f, H - (z - EYE_OFFSET) * 0.5f, 200.0f},
             {4.0f, 2.0f, H - (z + 266.24f) * 0.5f, 128.0f},
             {2.0f, 4.0f, H - (z + 358.4f) * 0.5f, 80.0f}}};
}

// The level's box: its sectors' floors and its static meshes.
zavBBox LevelBounds(zavWorld &w) {
    zavBBox box;
    box.Clear();
    for (unsigned i = 0; i < w.NumSectors(); i++) {
        for (const zavMapVertex *v : w.Sectors()[i].vertex) {
            if (v != nullptr) {
                box.AddPoint(zavVec3(v->x, v->y, v->floorZ));
            }
        }
    }
    for (unsigned c = 0; c < w.NumGridCells(); c++) {
        const zavGridCell &cell = w.GridCells()[c];
        for (uint32_t m = 0; m < cell.meshCount && cell.meshes != nullptr; m++) {
            box.AddPoint(cell.meshes[m].bounds.min);
            box.AddPoint(cell.meshes[m].bounds.max);
        }
    }
    return box;
}

zavVec3 ToWorld(const zavMatrix &m, const float *p) {
    return zavVec3(m.m[0] * p[0] + m.m[4] * p[1] + m.m[8] * p[2] + m.m[12],
                   m.m[1] * p[0] + m.m[5] * p[1] + m.m[9] * p[2] + m.m[13],
                   m.m[2] * p[0] + m.m[6] * p[1] + m.m[10] * p[2] + m.m[14]);
}

// Points of a square lattice over the level, each holding the height of the
// highest opaque surface over it.
struct roofLattice_s {
    float x0 = 0.0f, y0 = 0.0f, step = 16.0f;
    int nx = 0, ny = 0;
    std::vector<float> top;

    zavVec3 Point(int i, int j) const { return zavVec3(x0 + (i + 0.5f) * step, y0 + (j + 0.5f) * step, 0.0f); }
    int Column(float x) const { return static_cast<int>(std::floor((x - x0) / step - 0.5f)); }
    int Row(float y) const { return static_cast<int>(std::floor((y - y0) / step - 0.5f)); }

    // Raises the points under the triangle to its height there; a wall
    // (nothing under it from above) raises none.
    void AddTriangle(const zavVec3 &a, const zavVec3 &b, const zavVec3 &c) {
        const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (std::fabs(area) < 1e-3f) {
            return;
        }
        const int i0 = std::max(0, Column(std::min({a.x, b.x, c.x}))),
                  i1 = std::min(nx - 1, Column(std::max({a.x, b.x, c.x})) + 1);
        const int j0 = std::max(0, Row(std::min({a.y, b.y, c.y}))),
                  j1 = std::min(ny - 1, Row(std::max({a.y, b.y, c.y})) + 1);
        for (int j = j0; j <= j1; j++) {
            for (int i = i0; i <= i1; i++) {
                const zavVec3 p = Point(i, j);
                const float u = ((b.x - p.x) * (c.y - p.y) - (c.x - p.x) * (b.y - p.y)) / area;
                const float v = ((c.x - p.x) * (a.y - p.y) - (a.x - p.x) * (c.y - p.y)) / area;
                const float w = 1.0f - u - v;
                if (u < 0.0f || v < 0.0f || w < 0.0f) {
                    continue;
                }
                float &t = top[static_cast<size_t>(j) * nx + i];
                t = std::max(t, u * a.z + v * b.z + w * c.z);
            }
        }
    }
};

// The opaque surfaces drawn for every view under the area mask: the
// default sort, which writes depth and lets nothing through.
void AddRoofs(roofLattice_s &lattice, zavWorld &w, uint32_t areaMask) {
    for (unsigned c = 0; c < w.NumGridCells(); c++) {
        const zavGridCell &cell = w.GridCells()[c];
        for (uint32_t k = 0; k < cell.meshCount && cell.meshes != nullptr; k++) {
            const zavStaticMesh &mesh = cell.meshes[k];
            if ((mesh.drawMask & areaMask) == 0 || (mesh.flags & MESH_HIDDEN_IN_CINEMATIC) != 0 ||
                mesh.model == nullptr || mesh.model->Nodes().Length() == 0 ||
                mesh.model->Nodes()[0].objects.Length() == 0) {
                continue;
            }
            const zavArray<modelSurface_s> &surfaces = mesh.model->Nodes()[0].objects[0].surfaces;
            for (unsigned s = 0; s < surfaces.Length(); s++) {
                const modelSurface_s &surface = surfaces[s];
                const zavMaterial *mat = surface.material.Get();
                if (mat == nullptr || mat->IsNoDraw() || mat->GetSort() != SORT_DEFAULT ||
                    surface.vertices == nullptr || surface.indices == nullptr) {
                    continue;
                }
                for (int t = 0; t + 2 < surface.numIndices; t += 3) {
                    const int *ix = &surface.indices[t];
                    if (ix[0] < 0 || ix[1] < 0 || ix[2] < 0 || ix[0] >= surface.numVerts || ix[1] >= surface.numVerts ||
                        ix[2] >= surface.numVerts) {
                        continue;
                    }
                    lattice.AddTriangle(ToWorld(mesh.transform, surface.vertices[ix[0]].xyz),
                                        ToWorld(mesh.transform, surface.vertices[ix[1]].xyz),
                                        ToWorld(mesh.transform, surface.vertices[ix[2]].xyz));
                }
            }
        }
    }
}

}  // namespace

namespace zavSceneSky {

void FindOpenings(zavRenderScene &scene) {
    skyOpenings_s &o = s_openings;
    o.found = true;
    o.world = scene.world;
    o.areaMask = scene.areaMask;
    o.columns.Reset();
    o.level.Clear();
    if (scene.world == nullptr || !scene.world->IsLoaded()) {
        return;
    }
    zavWorld &w = *scene.world;
    o.level = LevelBounds(w);
    if (o.level.min.x > o.level.max.x) {
        return;
    }
    // A lattice fine enough for the narrowest opening a map builder makes,
    // coarser for a huge level.
    roofLattice_s lattice;
    lattice.x0 = o.level.min.x;
    lattice.y0 = o.level.min.y;
    const float span = std::max(o.level.max.x - o.level.min.x, o.level.max.y - o.level.min.y);
    lattice.step = std::max(16.0f, span / 1024.0f);
    lattice.nx = static_cast<int>((o.level.max.x - o.level.min.x) / lattice.step) + 1;
    lattice.ny = static_cast<int>((o.level.max.y - o.level.min.y) / lattice.step) + 1;
    lattice.top.assign(static_cast<size_t>(lattice.nx) * lattice.ny, -1e30f);
    AddRoofs(lattice, w, scene.areaMask);

    // Per block of 8 x 8 lattice points: the box of its sectors' points
    // with no roof over them, and of the points under any surface with the
    // highest of those.
    const int BLOCK = 8;
    const int bx = (lattice.nx + BLOCK - 1) / BLOCK;
    std::vector<skyColumn_s> cells(static_cast<size_t>(bx) * ((lattice.ny + BLOCK - 1) / BLOCK));
    for (skyColumn_s &c : cells) {
        c.open.Clear();
        c.covered.Clear();
        c.top = -1e30f;
    }
    auto cellAt = [&](int i, int j) { return &cells[static_cast<size_t>(j / BLOCK) * bx + i / BLOCK]; };
    for (int j = 0; j < lattice.ny; j++) {
        for (int i = 0; i < lattice.nx; i++) {
            const float top = lattice.top[static_cast<size_t>(j) * lattice.nx + i];
            if (top > -1e29f) {
                skyColumn_s *c = cellAt(i, j);
                c->covered.AddPoint(lattice.Point(i, j));
                c->top = std::max(c->top, top);
            }
        }
    }
    std::vector<uint8_t> onSector(lattice.top.size(), 0);
    for (unsigned n = 0; n < w.NumSectors(); n++) {
        const zavSector &s = w.Sectors()[n];
        if (s.vertex[0] == nullptr || s.vertex[1] == nullptr || s.vertex[2] == nullptr) {
            continue;
        }
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        for (const zavMapVertex *v : s.vertex) {
            lo[0] = std::min(lo[0], v->x);
            lo[1] = std::min(lo[1], v->y);
            hi[0] = std::max(hi[0], v->x);
            hi[1] = std::max(hi[1], v->y);
        }
        const int i0 = std::max(0, lattice.Column(lo[0])), i1 = std::min(lattice.nx - 1, lattice.Column(hi[0]) + 1);
        const int j0 = std::max(0, lattice.Row(lo[1])), j1 = std::min(lattice.ny - 1, lattice.Row(hi[1]) + 1);
        for (int j = j0; j <= j1; j++) {
            for (int i = i0; i <= i1; i++) {
                zavVec3 p = lattice.Point(i, j);
                if (!s.ContainsPoint(p)) {
                    continue;
                }
                const size_t at = static_cast<size_t>(j) * lattice.nx + i;
                onSector[at] = 1;
                p.z = s.FloorHeight(p);
                if (lattice.top[at] > p.z + ROOF_CLEARANCE) {
                    continue;
                }
                cellAt(i, j)->open.AddPoint(p);
            }
        }
    }
    // Surfaces with no sector under them: scenery a wall may have a gap onto,
    // where nothing says which surface is a floor, so they count as open;
    // a point on the seam of two sectors is nudged onto one of them.
    for (int j = 0; j < lattice.ny; j++) {
        for (int i = 0; i < lattice.nx; i++) {
            const size_t at = static_cast<size_t>(j) * lattice.nx + i;
            if (onSector[at] != 0 || lattice.top[at] < -1e29f) {
                continue;
            }
            const zavVec3 p = lattice.Point(i, j) + zavVec3(0.0f, 0.0f, lattice.top[at]);
            const zavSector *under = nullptr;
            for (int k = 0; k < 4 && under == nullptr; k++) {
                under =
                    w.FindSector(nullptr, p + zavVec3((k & 1) != 0 ? 1.0f : -1.0f, (k & 2) != 0 ? 1.0f : -1.0f, 0.0f));
            }
            if (under == nullptr || lattice.top[at] <= under->FloorHeight(p) + ROOF_CLEARANCE) {
                cellAt(i, j)->open.AddPoint(p);
            }
        }
    }
    // Each box covers the lattice's cells round its points, from the bottom
    // of the level to its top.
    auto column = [&](const zavBBox &b) {
        if (b.min.x > b.max.x) {
            return b;
        }
        const float half = lattice.step;
        return zavBBox(zavVec3(b.min.x - half, b.min.y - half, o.level.min.z - 1.0f),
                       zavVec3(b.max.x + half, b.max.y + half, o.level.max.z + 1.0f));
    };
    for (const skyColumn_s &c : cells) {
        if (c.open.min.x <= c.open.max.x || c.covered.min.x <= c.covered.max.x) {
            o.columns.Push({column(c.open), column(c.covered), c.top});
        }
    }
}

namespace {

// Adds to r the window pixels that the part of box in front of the eye
// covers in the view: the corners there and where the box's edges cross a
// plane just in front of the eye, projected.
void AddBoxToRect(const zavRenderView &view, const zavBBox &box, skyRect_s &r) {
    const float FRONT = 1e-3f;  // w of the cut: nearer than the near plane, so never tighter
    const float w = static_cast<float>(WindowWidth()), h = static_cast<float>(WindowHeight());
    zavVec4 corner[8];
    for (int k = 0; k < 8; k++) {
        corner[k] = Transform(view.clipMatrix,
                              zavVec4((k & 1) != 0 ? box.max.x : box.min.x, (k & 2) != 0 ? box.max.y : box.min.y,
                                      (k & 4) != 0 ? box.max.z : box.min.z, 1.0f));
    }
    float lo[2] = {1.0f, 1.0f}, hi[2] = {-1.0f, -1.0f};  // window fractions, rows from the top
    bool any = false;
    auto add = [&](const zavVec4 &p) {
        const float x = std::clamp(p.x / p.w * 0.5f + 0.5f, 0.0f, 1.0f);
        const float y = std::clamp(0.5f - p.y / p.w * 0.5f, 0.0f, 1.0f);
        lo[0] = std::min(lo[0], x);
        lo[1] = std::min(lo[1], y);
        hi[0] = std::max(hi[0], x);
        hi[1] = std::max(hi[1], y);
        any = true;
    };
    for (int k = 0; k < 8; k++) {
        if (corner[k].w >= FRONT) {
            add(corner[k]);
        }
        for (int bit = 1; bit < 8; bit <<= 1) {
            const zavVec4 &a = corner[k];
            const zavVec4 &b = corner[k | bit];
            if ((k & bit) == 0 && (a.w >= FRONT) != (b.w >= FRONT)) {
                const float t = (FRONT - a.w) / (b.w - a.w);
                add(zavVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, FRONT));
            }
        }
    }
    if (!any) {
        return;
    }
    // Two pixels of slack for the rasterizer's rounding.
    const int x0 = std::max(0, static_cast<int>(std::floor(lo[0] * w)) - 2);
    const int y0 = std::max(0, static_cast<int>(std::floor(lo[1] * h)) - 2);
    const int x1 = std::min(WindowWidth(), static_cast<int>(std::ceil(hi[0] * w)) + 2);
    const int y1 = std::min(WindowHeight(), static_cast<int>(std::ceil(hi[1] * h)) + 2);
    if (r.Empty()) {
        r = {x0, y0, x1, y1};
    } else {
        r = {std::min(r.x0, x0), std::min(r.y0, y0), std::max(r.x1, x1), std::max(r.y1, y1)};
    }
}

skyRect_s WholeWindow() { return {0, 0, WindowWidth(), WindowHeight()}; }

}  // namespace

bool SkyCanShow(zavRenderScene &scene, const zavRenderView &view) { return !SkyRect(scene, view).Empty(); }

skyRect_s SkyRect(zavRenderScene &scene, const zavRenderView &view) {
    if (scene.passMode != SCENE_PASS_NORMAL || scene.world == nullptr) {
        return WholeWindow();
    }
    skyOpenings_s &o = s_openings;
    if (!o.found || o.world != scene.world || o.areaMask != scene.areaMask) {
        FindOpenings(scene);
    }
    const zavBBox &level = o.level;
    if (level.min.x > level.max.x || !level.PointInside(view.origin)) {
        return WholeWindow();  // an eye outside the level sees past its walls
    }
    // Where the world is cut off by the far plane nothing hides the sky.
    for (int k = 0; k < 8; k++) {
        const zavVec3 corner((k & 1) != 0 ? level.max.x : level.min.x, (k & 2) != 0 ? level.max.y : level.min.y,
                             (k & 4) != 0 ? level.max.z : level.min.z);
        if (corner.Distance(view.origin) >= view.zFar * 0.99f) {
            return WholeWindow();
        }
    }
    // Below the eye the layers would show through a hole in a floor.
    float lowest = GetSunPosition(scene, view).z - view.origin.z;
    for (const skyLayer_s &l : SkyLayers(scene, view)) {
        lowest = std::min(lowest, l.height);
    }
    if (lowest <= 0.0f) {
        return WholeWindow();
    }
    // Above every surface round it, a point of the sky is reached by a ray
    // that leaves the level through the column over an opening (where the
    // ray rises past the roofs); below the highest surface of a column it
    // may lie inside a room. Either column must then lie between the view's
    // sides (near and far do not count: the ray may cross it at the eye, and
    // the sky lies beyond the far plane). Every such ray rises, so only the
    // columns' parts above the eye count; a pixel where the sky shows sees
    // one of them, whatever the world drew there.
    zavFrustumPlanes sides;
    for (int p = 0; p < VIEW_NUM_PLANES; p++) {
        sides[p] = (p == VIEW_PLANE_NEAR || p == VIEW_PLANE_FAR) ? zavVec4(0.0f, 0.0f, 0.0f, 1.0f) : view.planes[p];
    }
    const float skyBottom = view.origin.z + lowest - OPENING_MARGIN;
    skyRect_s r;
    auto add = [&](const zavBBox &column) {
        zavBBox above = column + OPENING_MARGIN;
        above.min.z = std::max(above.min.z, view.origin.z - OPENING_MARGIN);
        if (above.min.z <= above.max.z && zavRenderView::TestBoundingBox(sides, above)) {
            AddBoxToRect(view, above, r);
        }
    };
    for (unsigned i = 0; i < o.columns.CurrentLength(); i++) {
        const skyColumn_s &c = o.columns[i];
        if (c.open.min.x <= c.open.max.x) {
            add(c.open);
        }
        if (c.top >= skyBottom) {
            add(c.covered);
        }
    }
    return r;
}

zavStr GetSkyMaterialName() { return world.SkyMaterial(); }

zavVec3 GetSunPosition(const zavRenderScene &scene, const zavRenderView &view) {
    const zavVec3 &d = world.LightDirection();
    const zavVec3 &o = view.origin;
    return zavVec3(o.x + d.x * SUN_DISTANCE, o.y + d.y * SUN_DISTANCE,
                   (scene.skyHeight - (o.z - EYE_OFFSET)) + o.z + SUN_DISTANCE);
}

zavMatrix SkyProjection(float fov, float aspect) {
    zavMatrix m;
    m.SetPerspective(fov, aspect, 0.1f, 12000.0f);
    return m;
}

zavVec4 SkyPlane(const zavMatrix &rotationView, float height) {
    const float sign = height < 0.0f ? 1.0f : -1.0f;
    return Transform(rotationView, zavVec4(0.0f, 0.0f, sign, sign * height));
}

zavMaterial *CachedSkyMaterial() { return s_skyMaterial.Get(); }

void ReleaseLevel() {
    s_skyMaterial = nullptr;
    s_skyLookedUp = false;
    s_openings.found = false;
    s_openings.world = nullptr;
}

zavRHIRenderTarget *LightScatterTarget() { return renderResources.renderTargetFullOwn.Get(); }

void FillPostProcessSun(zavPostProcessSun &out) {
    const zavRenderScene &scene = renderScene;
    out.target = LightScatterTarget();
    out.screen[0] = scene.lightScatter[SCENE_SUN_SCREEN_X];
    out.screen[1] = scene.lightScatter[SCENE_SUN_SCREEN_Y];
    out.screen[2] = scene.lightScatter[SCENE_SUN_SCREEN_Z];
    out.visibility = scene.lightScatter[SCENE_SUN_VISIBILITY];
}

void DrawSkyLayer(const zavRenderView &view, float textureScale, float height, float centreAlpha) {
    const float absH = std::fabs(height);
    float x = 960.0f, y = 1280.0f, u0 = 2.0f, v0 = 3.0f;
    if (absH >= 768.0f) {
        const float k = 768.0f / absH;
        x = 960.0f / k;
        y = 1280.0f / k;
        u0 = 2.0f / k;
        v0 = 3.0f / k;
    }
    const float u = u0 / textureScale;
    const float v = v0 / textureScale;
    float cu = u, cv = v;
    if (absH >= 768.0f) {
        cu /= absH / 768.0f;
        cv /= absH / 768.0f;
    }
    cu += view.origin.x * 0.00078125f;
    cv += view.origin.y * 0.00078125f;

    const float angle = WrapPi(-view.yaw);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Corners in order around the layer.
    const float signs[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    float px[4], py[4], ts[4], tt[4];
    for (int i = 0; i < 4; i++) {
        const float cx = signs[i][0] * x, cy = signs[i][1] * y;
        const float ox = signs[i][0] * u, oy = signs[i][1] * v;
        px[i] = cx * c - cy * s;
        py[i] = cx * s + cy * c;
        ts[i] = cu + (ox * c - oy * s);
        tt[i] = cv + (ox * s + oy * c);
    }
    const uint8_t alpha = static_cast<uint8_t>(centreAlpha);
    const uint16_t base = static_cast<uint16_t>(zavBatchedVertices::VertexCount());
    for (int i = 0; i < 4; i++) {
        const int n = (i + 1) & 3;
        zavBatchedVertices::AddVertexRGBA(px[i], py[i], height, ts[i], tt[i], 255, 255, 255, 0);
        zavBatchedVertices::AddVertexRGBA(px[n], py[n], height, ts[n], tt[n], 255, 255, 255, 0);
        zavBatchedVertices::AddVertexRGBA(0.0f, 0.0f, height, cu, cv, 255, 255, 255, alpha);
    }
    for (int i = 0; i < 12; i++) {
        zavBatchedVertices::AddIndex(static_cast<uint16_t>(base + i));
    }
    zavBatchedVertices::DrawTriangles();
}

void DrawSun(zavRenderScene &scene, const zavRenderView &view) {
    zavRHIShader *sunspot = renderResources.sunspotProgram;
    if ((AreaFlags(scene) & AAF_DRAWSUN) == 0 || !Usable(sunspot) || rhiState == nullptr) {
        return;
    }
    const zavVec3 sun = GetSunPosition(scene, view);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);
    DrawSunQuad(sunspot, view, sun);
    rhiState->SetBlend(true);
    rhiState->SetDepthTest(true);
    rhiState->SetCull(false);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetDepthMask(0);
    zavRenderUtils::AddQuadIndexed(-SUN_HALF_SIZE, 0.0f, SUN_HALF_SIZE, 0.0f, -SUN_HALF_SIZE, SUN_HALF_SIZE, 255, 255,
                                   255);

    if (scene.Frame().cinematicRunning) {
        if (scene.sunFlare == nullptr) {
            scene.sunFlare = zavLensFlares::Load(SUN_FLARE_FILE);
        }
        if (scene.sunFlare != nullptr) {
            zavLensFlares::Draw(scene.sunFlare, sun, zavRenderViewFlareAdapter(view));
        }
    }
}

void DrawSky(zavRenderScene &scene, const zavRenderView &view) {
    if (scene.viewSector == nullptr || rhiState == nullptr) {
        return;
    }
    // A software rasterizer pays for every pixel of the layers even where
    // the depth test turns all of them away: the layers are cut to the part
    // of the window where they can show.
    const skyRect_s r = (AreaFlags(scene) & (AAF_DRAWSKY | AAF_DRAWSUN)) != 0 ? SkyRect(scene, view) : skyRect_s();
    if (r.Empty()) {
        rhiState->SetDepthMask(1);
        return;
    }
    rhiState->SetScissorRect(r.x0, r.y0, r.x1, r.y1);
    DrawSkyAlways(scene, view);
    rhiState->SetScissorRect(0, 0, WindowWidth(), WindowHeight());
}

void DrawSkyAlways(zavRenderScene &scene, const zavRenderView &view) {
    if (scene.viewSector == nullptr || rhiState == nullptr) {
        return;
    }
    rhiMatrixStack.PushIdentity(RHI_MATRIX_PROJECTION);
    rhiMatrixStack.SetProjectionMatrix(SkyProjection(view.fov, WindowAspect()));

    if ((AreaFlags(scene) & AAF_DRAWSKY) != 0) {
        rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
        const zavStr name = GetSkyMaterialName();
        if (name.Length() > 0) {
            // A view looking exactly level would put the layers edge-on.
            zavMatrix rotation = view.rotationView;
            if (view.pitch == 0.0f) {
                rotation.RotateX(0.01f * PI_F / 180.0f);
            }
            rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
            rhiMatrixStack.SetModelViewMatrix(rotation);

            // Looked up once per level, so a missing material warns once.
            if (s_skyMaterial.Get() == nullptr && !s_skyLookedUp) {
                s_skyLookedUp = true;
                zavRefPtr<zavMaterial> found;
                if (materialManager.Find(name, found)) {
                    s_skyMaterial = found.Get();
                }
            }
            if (zavMaterial *mat = s_skyMaterial.Get()) {
                mat->Bind(-1);
                zavRHIShader *program = mat->GetProgram();
                for (const skyLayer_s &l : SkyLayers(scene, view)) {
                    if (program != nullptr) {
                        program->SetUniformVec4ByName("uSkyPlane", SkyPlane(view.rotationView, l.height));
                        program->SetUniformFloatByName("uDepthPower", l.depthPower);
                    }
                    DrawSkyLayer(view, l.textureScale, l.height, l.alpha);
                }
            }
            rhiState->SetCull(true);
            rhiState->ResetTextureBinding();
            rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
        }
    }

    DrawSun(scene, view);
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_PROJECTION);
    rhiState->SetDepthMask(1);
}

void DrawLightScatterSource(zavRenderScene &scene, const zavRenderView &view) {
    if (scene.viewSector == nullptr) {
        return;
    }
    float &s = scene.lightScatter[SCENE_SUN_VISIBILITY];
    if ((AreaFlags(scene) & AAF_DRAWSUN) == 0) {
        FadeOut(s);
        return;
    }
    zavRHIShader *sunspot = renderResources.sunspotProgram;
    if (!Usable(sunspot) || !r_lightscatter.GetBool()) {
        return;
    }
    const zavVec3 sun = GetSunPosition(scene, view);
    if (!zavRenderView::TestSphere(sun, view.planes, SUN_RADIUS)) {
        if (FadeOut(s)) {
            return;
        }
    } else {
        s = Ease(s, 1.0f);
    }

    const int ww = WindowWidth();
    const int wh = WindowHeight();
    const zavVec3 p = zavRenderView::ProjectPoint(sun, view);
    scene.lightScatter[SCENE_SUN_SCREEN_X] = ww > 0 ? p.x / static_cast<float>(ww) : 0.0f;
    scene.lightScatter[SCENE_SUN_SCREEN_Y] = wh > 0 ? p.y / static_cast<float>(wh) : 0.0f;
    scene.lightScatter[SCENE_SUN_SCREEN_Z] = p.z;

    zavRHIRenderTarget *target = LightScatterTarget();
    if (target == nullptr || rhiState == nullptr) {
        return;
    }
    rhiState->BindRenderTarget(target);
    rhiState->SetClearColor(scene.fogColor.x, scene.fogColor.y, scene.fogColor.z, 1.0f);
    rhiState->Clear(RHI_CLEAR_ALL);
    rhiState->SetViewport(0, 0, target->Width(), target->Height());
    scene.passMode = SCENE_PASS_LIGHTSCATTER;

    zavMatrix projection;
    projection.SetPerspective(view.fov, WindowAspect(), 0.1f, -1.0f);
    rhiMatrixStack.SetProjectionMatrix(projection);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);

    DrawSunQuad(sunspot, view, sun);
    rhiState->SetBlend(true);
    rhiState->SetDepthTest(false);
    rhiState->SetCull(false);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetDepthMask(0);
    rhiState->SetColorMask(1);
    zavRenderUtils::AddQuadIndexed(-SUN_HALF_SIZE, 0.0f, SUN_HALF_SIZE, 0.0f, -SUN_HALF_SIZE, SUN_HALF_SIZE, 255, 255,
                                   255);

    // Whatever stands in front of the sun, in black.
    rhiMatrixStack.SetProjectionMatrix(view.projection);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);
    zavRHIShader *black = renderResources.blackProgram;
    if (Usable(black)) {
        black->Bind();
        black->SetUniformIntByName("uDiffuse", 0);
        black->SetUniformIntByName("uIsMasked", 0);
        scene.DrawSurfaceList(scene.worldLists[SORT_DEFAULT]);
        scene.DrawSurfaceList(scene.worldLists[SORT_CUSTOM1]);
        scene.DrawSurfaceList(scene.worldLists[SORT_WATER]);
        black->SetUniformIntByName("uIsMasked", 1);
        scene.DrawSurfaceList(scene.worldLists[SORT_MASKED]);
        zavTexture::Bind(renderResources.whiteTexture.Get());
        scene.DrawViewModels();
    }

    rhiState->UnbindRenderTarget();
    rhiState->UnbindVertexBuffer();
    rhiState->UnbindIndexBuffer();
    rhiState->SetDepthMask(1);
    rhiState->SetColorMask(1);
    rhiState->ResetViewport();
    if (rhiShaderManager != nullptr) {
        rhiShaderManager->BindDefaultShader();
    }
    scene.passMode = SCENE_PASS_NORMAL;
}

}  // namespace zavSceneSky
