/*
 * Keeps the state a scene is drawn with, from level start to shutdown. SetupScene builds the water
 * planes, the starting fog and one occlusion query per grid cell; ShutdownScene lets them go. For
 * a frame, SetupViewSector picks the sector from the frame record, SetupEnvironment eases the fog
 * toward that sector's area, and SetupLighting adds the lights. They need that order, since each
 * uses what the one before left, and their results meet in materialEnvironment. The constructor
 * fills a table of functions for the drawing passes.
 */
#include "scene/renderScene.h"

#include <cmath>

#include "framework/cvar.h"
#include "framework/session.h"
#include "game/base/gameCvars.h"
#include "game/effects/fx.h"
#include "game/gameExports.h"
#include "game/world/world.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "scene/postProcess.h"
#include "scene/sceneArea.h"
#include "scene/sceneDebug.h"
#include "scene/sceneEffects.h"
#include "scene/sceneSky.h"
#include "scene/sceneTrails.h"
#include "scene/sceneWater.h"

// Constructed before main, in no fixed order with globals of other source files, so the
// constructor just takes the address of the global world and does not read it.
zavRenderScene renderScene;

namespace {

constexpr float PI_F = 3.1415927f;
constexpr float TWO_PI_F = 6.2831855f;
constexpr uint32_t AREA_NO_WATER_EFFECTS = 0x1000000;

// Brings an angle into -pi..pi by whole turns: 4.0 becomes about -2.28. The angle must be finite,
// because subtracting a turn from infinity would loop for ever.
float WrapPi(float a) {
    while (a < -PI_F) {
        a += TWO_PI_F;
    }
    while (a > PI_F) {
        a -= TWO_PI_F;
    }
    return a;
}

// Hamilton product a x b.
zavQuat Hamilton(const zavQuat &a, const zavQuat &b) {
    return zavQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                   a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

zavVec3 NormalizeNewton(const zavVec3 &v) { return v * zavMath::InvSqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Normalised sum of two colours (four components).
zavVec4 NormalizedSum(const zavVec4 &a, const zavVec4 &b) {
    // The sum is scaled to length 1 over four components, so no channel can pass 1. Two colours of
    // (0.5, 0.5, 0.5, 0) give about 0.58 in each of the first three channels.
    const zavVec4 v(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
    const float f = zavMath::InvSqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    return zavVec4(v.x * f, v.y * f, v.z * f, v.w * f);
}

// A point through a matrix, translation included.
zavVec3 TransformPoint(const zavMatrix &m, const zavVec3 &p) {
    // The matrix is stored by columns, with the translation in elements 12 to 14. The bottom row
    // is ignored, so this does not suit a projection.
    return zavVec3(m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
                   m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
                   m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]);
}

}  // namespace

bool RenderScene_UseOcclusionQuery() { return r_useocclusionquery.GetBool(); }

bool RenderScene_TestSpiritColors() { return r_testspiritcolors.GetBool(); }

float RenderScene_ZFarExtent() { return r_zfarextent.GetFloat(); }

// Fits the scene's prepare slot. Resources are requested just for effects that are switched on, so
// one turned on during play gets them at the next prepare.
void RenderScene_PrepareEffects(zavRenderScene & /*scene*/, const zavRenderView & /*view*/) {
    if (r_water_reflection.GetBool() || r_water_refraction.GetBool()) {
        renderResources.PrepareWater();
    }
    if (r_lightscatter.GetBool()) {
        renderResources.PrepareLightScatter();
    }
    if (renderPostProcess != nullptr) {
        renderPostProcess->Prepare();
    }
}

// ---------------------------------------------------------------------------
// Life

zavRenderScene::zavRenderScene() : world(&::world) {
    waterPlanes.Init(SCENE_STACK_STEP);
    attachedLists.Init(SCENE_STACK_STEP);
    visibleActors.Init(SCENE_STACK_STEP);
    flares.Init(SCENE_STACK_STEP);
    for (int i = 0; i < SCENE_NUM_LISTS; i++) {
        worldLists[i].Init(SCENE_STACK_STEP);
        viewModelLists[i].Init(SCENE_STACK_STEP);
    }
    // The passes are reached through this table, so a slot can be pointed at another function of
    // the same signature.
    m_passes.prepare = RenderScene_PrepareEffects;
    m_passes.lightScatterSource = zavSceneSky::DrawLightScatterSource;
    m_passes.sky = zavSceneSky::DrawSky;
    m_passes.water = zavSceneWater::DrawWater;
    m_passes.effects = SceneFx_Draw;
    m_passes.trails = SceneTrails_Draw;
    m_passes.lensFlares = SceneFx_DrawLensFlares;
    m_passes.postProcess = RenderPostProcess_ScenePass;
    m_passes.debugDraws = SceneDebug_DrawDebug;
    m_passes.statistics = SceneDebug_DrawStats;
}

zavRenderScene::~zavRenderScene() {
    SetFlashFx(nullptr);
    sunFlare = nullptr;
    // The GPU may be gone at exit: forget the queries rather than free them.
    if (cellQueries != nullptr) {
        // After Detach the entries hold no query, so the delete below frees only the array.
        // FreeCellQueries is the counterpart for a living renderer and does release them.
        for (unsigned i = 0; i < m_numCellQueries; i++) {
            cellQueries[i].query.Detach();
        }
        delete[] cellQueries;
        cellQueries = nullptr;
    }
}

// The scene holds one reference to the effect for as long as it is set; null just drops it.
void zavRenderScene::SetFlashFx(zavFx *fx) {
    // Without this return, setting the same effect again could release its last reference before
    // taking a new one.
    if (fx == m_lightFx) {
        return;
    }
    if (m_lightFx != nullptr) {
        m_lightFx->RemoveRef();
    }
    m_lightFx = fx;
    if (fx != nullptr) {
        fx->AddRef();
    }
}

void zavRenderScene::FreeCellQueries() {
    delete[] cellQueries;  // each entry releases its query
    cellQueries = nullptr;
    // With the count at 0, CellQuery answers null until SetupScene builds a new array.
    m_numCellQueries = 0;
}

cellQuery_s *zavRenderScene::CellQuery(int column, int row) {
    if (world == nullptr || column < 0 || row < 0 || column >= world->GridColumns() || row >= world->GridRows()) {
        return nullptr;
    }
    // Cells are stored row by row: with 10 columns, column 3 of row 2 is entry 23. The product is
    // taken in 64 bits so it cannot overflow an int.
    const int64_t index = static_cast<int64_t>(row) * world->GridColumns() + column;
    // The array keeps the size it had at SetupScene, so the index is checked against its own count
    // as well as the world's grid. The pointer returned lasts until the queries are next freed.
    if (index >= static_cast<int64_t>(m_numCellQueries)) {
        return nullptr;
    }
    return &cellQueries[index];
}

// Copies the game's state into m_frame, from which the setup functions read. Records set in
// m_records take the place of the game's own.
void zavRenderScene::FillFrame() { (m_records != nullptr ? *m_records : Game_RenderRecords()).FillFrame(m_frame); }

void zavRenderScene::SetupScene(zavRenderView &v) {
    SetFlashFx(nullptr);
    BuildWaterPlanes();
    viewCellX = 0;
    viewCellY = 0;

    FillFrame();
    zavSector *sector = m_frame.playerSector;
    if (sector != nullptr && sector->area != nullptr) {
        const zavArea &area = *sector->area;
        const bool under = (area.flags & AREA_NO_WATER_EFFECTS) == 0 && m_frame.playerUnderwater;
        const sceneFogSet_s set = SceneArea_Fog(area, under);
        // At level start the fog is taken over at once, with channels scaled from 0..255 to 0..1.
        // SetupEnvironment later eases from these values, so a level does not open in the previous
        // one's fog.
        fogColor = zavVec3(set.rgb[0] / 255.0f, set.rgb[1] / 255.0f, set.rgb[2] / 255.0f);
        fogFar = set.farDist;
        fogNear = set.nearDist;
        skyHeight = (SceneArea_SkyValue(area) - 5.4f) * 10.24f;
        // This changes the caller's view, and only when the player stands in a sector with an
        // area.
        v.zFar = fogFar;
    }

    // The old queries point at cells of the previous grid, so they go before the new array is
    // made, even if the new world has no cells.
    FreeCellQueries();
    const unsigned count = world != nullptr ? world->NumGridCells() : 0;
    if (count > 0 && world->GridCells() != nullptr) {
        cellQueries = new cellQuery_s[count];
        m_numCellQueries = count;
        for (unsigned i = 0; i < count; i++) {
            cellQueries[i].cell = &world->GridCells()[i];
            // Without a render interface the entries still exist and know their cells, but hold no
            // query.
            if (rhiState != nullptr) {
                cellQueries[i].query = rhiState->CreateOcclusionQuery();
            }
        }
    }
}

void zavRenderScene::ShutdownScene() {
    // The effect, sectors and queries belong to the level that is ending, so references and
    // pointers to them are dropped here.
    SetFlashFx(nullptr);
    sunFlare = nullptr;
    zavSceneSky::ReleaseLevel();
    for (int i = 0; i < SCENE_NUM_LISTS; i++) {
        worldLists[i].Empty();
        viewModelLists[i].Empty();
    }
    visibleActors.Empty();
    waterPlanes.Empty();
    flares.Empty();
    attachedLists.Reset();
    // The eye's water goes with its sector: no next view starts under it.
    viewSector = nullptr;
    eyeUnderwater = false;
    FreeCellQueries();
    if (rhiShaderManager != nullptr) {
        rhiShaderManager->BindDefaultShader();
    }
}

void zavRenderScene::SetupView(const zavRenderView &src, const zavQuat &extra) {
    view.fov = src.fov;
    view.zNear = src.zNear;
    view.zFar = src.zFar;
    view.width = src.width;
    view.height = src.height;
    view.aspect = src.aspect;
    view.yaw = src.yaw;
    view.origin = src.origin;
    // The stored pitch and roll have the opposite sign to the source's, while yaw is copied
    // unchanged.
    view.pitch = WrapPi(-src.pitch);
    view.roll = WrapPi(-src.roll);

    // Negating again brings back the source's own pitch, which is the one the rotation uses.
    const float a = WrapPi(-view.pitch);
    const zavQuat qPitch(std::sin(a * 0.5f), 0.0f, 0.0f, std::cos(a * 0.5f));
    // Half a turn is added to the yaw. Quaternions take half angles, so a yaw of 0 gives (0, 0, 1,
    // 0) up to rounding.
    const float b = WrapPi(view.yaw + PI_F);
    const zavQuat qYaw(0.0f, 0.0f, std::sin(b * 0.5f), std::cos(b * 0.5f));
    // The product is not commutative, so the order of pitch, yaw and extra must stay. Roll has no
    // part in it; a roll has to come in through extra.
    view.rotation = Hamilton(Hamilton(qPitch, qYaw), extra);
}

// ---------------------------------------------------------------------------
// Water planes

namespace {

bool VertexAboveWater(const zavSector &s, const zavMapVertex *v, float waterHeight) {
    // Without AAF_CEILING the height is not looked at. With it, a missing vertex fails, and so
    // does a ceiling level with the water.
    return (s.flags & AAF_CEILING) == 0 || (v != nullptr && waterHeight < v->ceilingZ);
}

}  // namespace

void zavRenderScene::BuildWaterPlanes() {
    waterPlanes.Reset();
    if (world == nullptr || world->Areas() == nullptr || world->Sectors() == nullptr) {
        return;
    }
    zavSector *sectors = world->Sectors();
    const unsigned numSectors = world->NumSectors();

    for (unsigned a = 0; a < world->NumAreas(); a++) {
        zavArea *area = &world->Areas()[a];
        if ((area->flags & AAF_WATER) == 0 || (area->flags & AREA_NO_WATER_EFFECTS) != 0) {
            continue;
        }
        const float wh = area->WaterHeight();
        for (unsigned s = 0; s < numSectors; s++) {
            const zavSector &sec = sectors[s];
            if (sec.area != area) {
                continue;
            }
            // One vertex with room above the water is enough for the area to get a plane; the
            // break below then keeps it to one plane per area.
            bool pass = (sec.flags & AAF_CEILING) == 0;
            for (int i = 0; i < 3 && !pass; i++) {
                pass = sec.vertex[i] != nullptr && wh < sec.vertex[i]->ceilingZ;
            }
            if (pass) {
                waterPlane_s plane;
                plane.area = area;
                waterPlanes.Push(plane);
                break;
            }
        }
    }

    const unsigned count = waterPlanes.CurrentLength();
    for (unsigned p = 0; p < count; p++) {
        waterPlane_s &plane = waterPlanes[p];
        const float wh = plane.area->WaterHeight();
        plane.bounds.Clear();
        float depth = 0.0f;
        for (unsigned s = 0; s < numSectors; s++) {
            const zavSector &sec = sectors[s];
            if (sec.area != plane.area) {
                continue;
            }
            for (int i = 0; i < 3; i++) {
                const zavMapVertex *v = sec.vertex[i];
                if (v == nullptr) {
                    continue;
                }
                if (VertexAboveWater(sec, v, wh)) {
                    // Only x and y of these points last, because the box's top and bottom are
                    // overwritten after the loop.
                    plane.bounds.AddPoint(zavVec3(v->x, v->y, v->floorZ));
                }
                depth += wh - v->floorZ;
            }
            depth /= 3.0f;
        }
        plane.bounds.max.z = wh;
        plane.bounds.min.z = wh - depth;

        for (unsigned q = 0; q < count; q++) {
            if (q == p) {
                continue;
            }
            waterPlane_s &other = waterPlanes[q];
            const float d = other.area->WaterHeight() - wh;
            if (d > 1e-05f || d < -1e-05f) {
                continue;
            }
            const float maxZ = plane.bounds.max.z > other.bounds.max.z ? plane.bounds.max.z : other.bounds.max.z;
            const float minZ = plane.bounds.min.z < other.bounds.min.z ? plane.bounds.min.z : other.bounds.min.z;
            plane.bounds.max.z = other.bounds.max.z = maxZ;
            plane.bounds.min.z = other.bounds.min.z = minZ;
        }

        plane.bounds.ExpandBy(zavVec3(5.0f, 5.0f, 5.0f));
        plane.normal = zavVec3(0.0f, 0.0f, 1.0f);
        // With the normal straight up, the dot product is simply the water height. The 5 units
        // added around the box do not move the plane.
        plane.dist = plane.normal.Dot(zavVec3(plane.bounds.min.x, plane.bounds.min.y, wh));
    }
}

// ---------------------------------------------------------------------------
// Per-frame environment

void zavRenderScene::SetupViewSector(const zavRenderView &v) {
    viewSector = m_frame.playerSector;
    // This mask with its eight bits set stands until SetupEnvironment reads the area's own byte.
    areaMask = 0xFF;
    // An active camera may look from far away, so its sector replaces the player's for fog and
    // view height.
    if (m_frame.cameraActive && m_frame.cameraDrawDistance != nullptr) {
        viewSector = const_cast<zavSector *>(m_frame.cameraDrawDistance);
    }
    if (viewSector == nullptr) {
        viewHeight = 0.0f;
        return;
    }
    const zavVec3 &n = viewSector->floorPlane.Normal();
    float floor = 0.0f;
    const zavMapVertex *v0 = viewSector->vertex[0];
    // A plane with no upward part cannot be solved for z, so the three floor heights are averaged;
    // a missing vertex counts as 0.
    if (n.z == 0.0f || v0 == nullptr) {
        float sum = 0.0f;
        for (int i = 0; i < 3; i++) {
            sum += viewSector->vertex[i] != nullptr ? viewSector->vertex[i]->floorZ : 0.0f;
        }
        floor = sum / 3.0f;
    } else {
        // Solves the floor plane for z under the eye. With normal (0.6, 0, 0.8) and a first vertex
        // at height 64, 8 units further along x than the eye, this gives 4.8 / 0.8 + 64 = 70.
        floor = ((v0->x - v.origin.x) * n.x + (v0->y - v.origin.y) * n.y + v0->floorZ * n.z) / n.z;
    }
    viewHeight = v.origin.z - floor;
}

void zavRenderScene::EmptyLists() {
    for (int i = 0; i < SCENE_NUM_LISTS; i++) {
        worldLists[i].Reset();
        viewModelLists[i].Reset();
    }
    attachedLists.Reset();
    visibleActors.Reset();
}

void zavRenderScene::SetupEnvironment(const zavRenderView &v) {
    EmptyLists();
    eyeUnderwater = false;
    if (viewSector != nullptr && viewSector->area != nullptr) {
        const zavArea &area = *viewSector->area;
        const zavArea *playerArea = m_frame.playerSector != nullptr ? m_frame.playerSector->area : nullptr;
        // The fog belongs to the view's area, but being under water is decided by the player's,
        // and a cinematic switches it off.
        const bool under = !m_frame.cinematicRunning && playerArea != nullptr &&
                           (playerArea->flags & AREA_NO_WATER_EFFECTS) == 0 && m_frame.playerUnderwater;
        eyeUnderwater = under;
        sceneFogSet_s set = SceneArea_Fog(area, under);
        if (!under) {
            set.farDist += m_frame.extendedDrawDistance;
        }
        set.farDist += RenderScene_ZFarExtent();

        const float time = SceneArea_FogTransitionTime(area);
        float t = 1.0f;
        if (time > 0.0f) {
            // The share of the gap closed per call: a time of 2 gives about 0.033, while 0 or
            // anything under about 0.067 jumps straight to the target. The step does not depend on
            // the frame's length.
            t = (1.0f / time) * 0.06666667f;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        }
        const zavVec3 target(set.rgb[0] / 255.0f, set.rgb[1] / 255.0f, set.rgb[2] / 255.0f);
        fogColor += (target - fogColor) * t;
        if (rhiState != nullptr) {
            rhiState->SetClearColor(fogColor.x, fogColor.y, fogColor.z, 1.0f);
        }
        fogFar += (set.farDist - fogFar) * t;
        fogNear += (set.nearDist - fogNear) * t;
        // The sky height closes 5 percent of its gap per call, whatever the area's fog time.
        skyHeight += ((SceneArea_SkyValue(area) - 5.4f) * 10.24f - skyHeight) * 0.05f;
        areaMask = SceneArea_MaskByte(area);
    }
    if (fogFar <= 0.0f) {
        fogNear = v.zNear;
    }
    // Published even without a view sector, in which case the fog keeps its last values.
    materialEnvironment.fogColor = fogColor;
    materialEnvironment.fogFar = fogFar;
    materialEnvironment.fogNear = fogNear;
    materialEnvironment.skyMaxHeight = skyHeight - (v.origin.z - 79.872f) * 0.5f;
    rhiMatrixStack.SetProjectionMatrix(v.projection);
    rhiMatrixStack.SetModelViewMatrix(v.modelView);
    if (world != nullptr && world->NumGridCells() > 0) {
        world->PointToGrid(v.origin, viewCellX, viewCellY);
    }
}

void zavRenderScene::SetupLighting(const zavRenderView &v) {
    if (world != nullptr) {
        // Read afresh from the world because the steps below change these values in place; the
        // changes would otherwise pile up from frame to frame.
        materialEnvironment.lightDirection = world->LightDirection();
        materialEnvironment.lightDirectionColor = world->LightDirectionColor();
        materialEnvironment.lightAmbience = world->LightAmbience();
    }
    if (m_frame.spiritModeTime > 0.0f || m_frame.disco || RenderScene_TestSpiritColors()) {
        ApplySpiritColors();
    }
    if (m_lightFx != nullptr) {
        ApplyLightFx(v);
    }
    // Done last so that a direction set by the spirit colours or bent by the effect is transformed
    // too.
    materialEnvironment.lightDirection = TransformPoint(v.rotationView, materialEnvironment.lightDirection);
}

void zavRenderScene::ApplySpiritColors() {
    const bool disco = m_frame.disco;
    const float time = static_cast<float>(m_frame.sessionTime);
    const float k = 0.017453292f;
    const float speed = disco ? 2.5f : 1.0f;
    const float gain = disco ? 2.0f : 1.0f;
    zavMaterialEnvironment &env = materialEnvironment;
    for (int i = 0; i < 3; i++) {
        // The angle is in degrees and k turns it into radians. The factors 2, 3 and 4 give the
        // channels different speeds: outside disco they repeat after 9000, 6000 and 4500 units of
        // session time, so the hue keeps shifting.
        const float s = std::sin(static_cast<float>(i + 2) * speed * time * 0.005f * 4.0f * k);
        // Before the division this swings between 48 and 80, or 32 and 96 in disco, and the light
        // colour below between 126 and 254, so both stay within 0..1.
        env.lightAmbience[i] = (s * gain * 16.0f + 16.0f + 48.0f) / 255.0f;
        env.lightDirectionColor[i] = (s * 64.0f + 255.0f - 64.0f - 1.0f) / 255.0f;
        if (!disco) {
            fogColor[i] = env.lightDirectionColor[i];
        }
    }
    env.lightDirection = NormalizeNewton(zavVec3(std::sin(time * 0.05f * 6.0f * k), std::cos(time * 0.05f * 10.0f * k),
                                                 std::sin(time * 0.05f * 8.0f * k)));
    if (!disco) {
        // SetupEnvironment has already published the fog and clear colours, so both are written
        // again. When the effect ends, its easing starts from this colour and fades back to the
        // area's.
        env.fogColor = fogColor;
        if (rhiState != nullptr) {
            rhiState->SetClearColor(fogColor.x, fogColor.y, fogColor.z, 1.0f);
        }
    }
}

void zavRenderScene::ApplyLightFx(const zavRenderView &v) {
    if (m_lightFx == nullptr) {
        return;
    }
    if (m_lightFx->IsStale()) {
        // Releases the scene's reference and clears m_lightFx, so the effect must not be touched
        // after this.
        SetFlashFx(nullptr);
        return;
    }
    zavMaterialEnvironment &env = materialEnvironment;
    // The minus sign makes the vector run from the transformed effect back to the origin.
    const zavVec3 d = NormalizeNewton(TransformPoint(v.orientation, m_lightFx->Origin()) * -1.0f);
    // Adding two directions and normalising turns the light partway toward the effect's. This
    // happens even when the effect has no definition, which leaves just the colours alone.
    env.lightDirection = NormalizeNewton(env.lightDirection + d);
    // The definition's white and black colours are the light's colour and
    // ambience.
    if (const fxInfo_s *def = m_lightFx->Definition()) {
        const zavVec4 colour(def->whiteColor.x, def->whiteColor.y, def->whiteColor.z, 0.0f);
        const zavVec4 ambience(def->blackColor.x, def->blackColor.y, def->blackColor.z, 0.0f);
        env.lightDirectionColor = NormalizedSum(env.lightDirectionColor, colour);
        env.lightAmbience = NormalizedSum(env.lightAmbience, ambience);
    }
}
