/*
 * Draws the level's map from above the player as coloured lines, and remembers which sectors the
 * player has come near. Tick floods outward from the player's sector, flagging sectors as mapped
 * and recording them in the persistent mask, then moves the fade. Draw turns the last play view
 * into a downward one and sends sector edges, object markers, the player's marker and a compass
 * through one shared line batch. It shows nothing until Tick has found the fade above zero. The
 * open flag lives in the level state; the flood state is shared by all automaps.
 */
#include "game/hud/automap.h"

#include <cmath>

#include "core/fatal.h"
#include "framework/bitMask.h"
#include "framework/dict.h"
#include "framework/stack.h"
#include "game/actors/actor.h"
#include "game/actors/pickup.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/playerCmd.h"
#include "game/base/runState.h"
#include "game/game.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "renderer/renderView.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"

namespace {

// The area's colour byte: the fourth of the six trailing bytes.
constexpr int AREA_COLOR_TAIL = 3;

constexpr float MARKER_LENGTH = 80.0f;
constexpr float MARKER_HALF_WIDTH = 30.0f;
// Box widening for the frustum test, so edges near the border still draw.
constexpr float SECTOR_BOX_MARGIN = 128.0f;
// Scales a height difference to alpha steps: 128 units give 50, where fading starts, and about 589
// units give 230, where alpha reaches its floor of 75.
constexpr float HEIGHT_FADE_SCALE = 4.0f / 10.24f;
constexpr float HEIGHT_FADE_START = 50.0f;
constexpr float HEIGHT_FADE_MIN_ALPHA = 75.0f;
// Compass centre in the 640 by 480 space that DrawCompass sets up, not in screen pixels.
constexpr float COMPASS_X = 320.0f;
constexpr float COMPASS_Y = 408.0f;

struct rgb_s {
    uint8_t r, g, b;
};

constexpr rgb_s GREY = {128, 128, 128};
constexpr rgb_s GREEN = {0, 255, 0};
constexpr rgb_s YELLOW = {255, 255, 0};
constexpr rgb_s RED = {255, 0, 0};
constexpr rgb_s CYAN = {0, 255, 255};
constexpr rgb_s OTHER_OBJECT = {255, 128, 255};
constexpr rgb_s COMPASS = {255, 0, 255};

// Map colours 0 to 10; 1 and anything else is green.
constexpr rgb_s AREA_COLORS[11] = {
    {255, 255, 255}, {0, 255, 0},   {0, 0, 255},   {255, 0, 0},   {255, 0, 128}, {255, 0, 255},
    {128, 64, 0},    {0, 255, 255}, {255, 255, 0}, {255, 128, 0}, {0, 0, 0},
};

// Corners at the ends of edge i: edge 0 runs V0 -> V2, edge 1 V1 -> V0, edge 2 V2 -> V1.
constexpr int EDGE_START[3] = {0, 1, 2};
constexpr int EDGE_END[3] = {2, 0, 1};

// The flood state is shared by every automap: the sector the last flood
// started from and the flood's stack.
struct floodState_s {
    // Only compared, never dereferenced, so a pointer left from an unloaded level does no harm by
    // itself. A new level's sector could have the same address, though, and ResetMarking rules out
    // that false match.
    const zavSector *lastSector = nullptr;
    zavStack<zavSector *> stack;
};

floodState_s &Flood() {
    static floodState_s state;
    return state;
}

float ClampHeight(float h) {
    // The negated test also sends NaN to the minimum height.
    if (!(h >= zavAutomap::MIN_HEIGHT)) {
        return zavAutomap::MIN_HEIGHT;
    }
    return h > zavAutomap::MAX_HEIGHT ? zavAutomap::MAX_HEIGHT : h;
}

// The fade must lie within 0 to 1, which Tick's clamping keeps, or the conversion to a byte would
// overflow. Fractions are cut off: 0.5 gives 127.
uint8_t FadeAlpha(float fade) { return static_cast<uint8_t>(fade * 255.0f); }

// A full batch is sent first, so a large map loses no lines.
void AddLine(float x1, float y1, float x2, float y2, const rgb_s &c, uint8_t a) {
    // A line takes two vertices. Sending the batch early uses the matrices and state set at that
    // moment, so callers must send pending lines before they change either.
    if (!zavBatchedVertices::HasRoom(2)) {
        zavBatchedVertices::DrawLines();
    }
    zavBatchedVertices::AddLine(x1, y1, 0.0f, x2, y2, 0.0f, c.r, c.g, c.b, a);
}

// A chevron 80 long and 60 wide, its point at (x, y), facing angle r.
void AddMarker(float x, float y, float r, const rgb_s &c, uint8_t a) {
    // Angle 0 faces +y and a quarter turn faces +x. With r = 0 the arms run from (x, y) to (x -
    // 30, y - 80) and (x + 30, y - 80).
    const float s = zavMath::Sin(r);
    const float k = zavMath::Cos(r);
    AddLine(x, y, x + (-MARKER_LENGTH * s - MARKER_HALF_WIDTH * k), y + (-MARKER_LENGTH * k + MARKER_HALF_WIDTH * s), c,
            a);
    AddLine(x, y, x + (-MARKER_LENGTH * s + MARKER_HALF_WIDTH * k), y + (-MARKER_LENGTH * k - MARKER_HALF_WIDTH * s), c,
            a);
}

// Sector corners far above or below the eye fade down to 75 of 255.
float HeightFade(float viewZ, float z0, float z1) {
    const float d0 = std::fabs(viewZ - z0) * HEIGHT_FADE_SCALE;
    const float d1 = std::fabs(viewZ - z1) * HEIGHT_FADE_SCALE;
    if (!(d0 > HEIGHT_FADE_START) && !(d1 > HEIGHT_FADE_START)) {
        return 255.0f;
    }
    // The end further from the eye's height decides for the whole edge. A difference of 256 units
    // scales to 100, so alpha is 255 - 50 = 205.
    float a = 255.0f - ((d0 > d1 ? d0 : d1) - HEIGHT_FADE_START);
    // NaN from a broken corner lands on the floor value as well.
    if (!(a >= HEIGHT_FADE_MIN_ALPHA)) {
        a = HEIGHT_FADE_MIN_ALPHA;
    }
    return a;
}

// An actor kept off the map: a trigger-only actor or one its map record hides.
bool HiddenFromMap(zavActor *actor) {
    if (actor->Flags() & (AF_TRIGGERANIMATION | AF_TRIGGERNAIMDELAY)) {
        return true;
    }
    const zavSpawnRecord *record = actor->SpawnRecord();
    return record != nullptr && (record->words0[0] & zavAutomap::SPAWN_NOT_ON_MAP) != 0;
}

bool InLevel() { return runState.GameState() == GS_LEVEL; }

// The view the level was drawn with; none out of a level.
const zavRenderView *PlayView() { return InLevel() ? &levelState.RenderView() : nullptr; }

zavMatrix CompassMatrix(float angle) {
    zavMatrix m(angle, 2);
    // Elements 12 and 13 hold the translation, so lines given around (0, 0) turn about the compass
    // centre.
    m.m[12] = COMPASS_X;
    m.m[13] = COMPASS_Y;
    return m;
}

}  // namespace

zavAutomap automap;

// The byte comes from map data and is not limited to the colour table; DrawSectors checks it
// before indexing.
uint8_t Automap_AreaColor(const zavArea &area) { return area.tail[AREA_COLOR_TAIL]; }

// ---------------------------------------------------------------------------
// Tick

void zavAutomap::ResetMarking() { Flood().lastSector = nullptr; }

void zavAutomap::MarkSectors(zavWorldObject *puppet) {
    if (puppet == nullptr || puppet->Sector() == nullptr) {
        return;
    }
    zavSector *start = puppet->Sector();
    floodState_s &flood = Flood();
    // The flood runs only when the player enters another sector. A blocking flag that changes
    // while the player stays in one takes effect at the next flood.
    if (start == flood.lastSector) {
        return;
    }
    const int startIndex = world.SectorIndex(start);
    if (startIndex < 0) {
        return;  // not a sector of the loaded map
    }
    // Set only after the index check, so a rejected sector does not count as flooded.
    flood.lastSector = start;

    // The player's eye is straight above the pawn. The last drawn view is
    // no measure: at a level's first tick it is still the previous level's
    // (or none), and during a cinematic it is the camera's.
    const zavVec3 &eye = puppet->Origin();
    zavWorldPersistentMasks *persistent = hubTable.PersistentData();

    // These marks mean "already queued in this flood" and must start empty each time. They are
    // separate from AAF_MAPPED, which stays on the sector.
    world.ClearSectorMarks();
    flood.stack.Reset();
    flood.stack.Push(start);
    world.MarkSectorIndex(startIndex);

    // The stack grows while it is walked: a breadth-first flood.
    for (unsigned i = 0; i < flood.stack.CurrentLength(); i++) {
        zavSector *s = flood.stack[i];
        bool near = false;
        for (const zavMapVertex *v : s->vertex) {
            const float dx = v->x - eye.x;
            const float dy = v->y - eye.y;
            if (dx * dx + dy * dy < MARK_RANGE_SQ) {
                near = true;
            }
        }
        if (!near) {
            // The first sector without a corner in range ends the whole flood, not just its own
            // branch. Sectors still queued are left as they were.
            return;
        }
        // The persistent bit is written only when a sector first becomes mapped. Without
        // persistent data the sector still gets its flag and shows on the map.
        if (!(s->flags & AAF_MAPPED) && persistent != nullptr) {
            zavBitMask &mask = persistent->sectorMask;
            const int index = world.SectorIndex(s);
            // A mask without storage fails its own check; one made for an
            // older, smaller version of the map is left alone past its end.
            if (mask.Size() == 0 || static_cast<unsigned>(index) < mask.Bits()) {
                mask.Set(index);
            }
        }
        s->flags |= AAF_MAPPED;

        for (int k = 0; k < 3; k++) {
            zavSector *n = world.GetSector(s->link[k]);
            if (n == nullptr) {
                continue;
            }
            // A blocking neighbour stops the flood unless it also has the toggle flag. The start
            // sector is never tested, so the flood can leave a blocking sector.
            const bool blocking = (n->flags & AAF_BLOCK) && !(n->flags & AAF_TOGGLE);
            if (blocking || world.IsSectorMarked(n)) {
                continue;
            }
            // Marked when queued rather than when visited, so a sector reached from two sides is
            // queued once.
            world.MarkSector(n);
            flood.stack.Push(n);
        }
    }
}

void zavAutomap::Tick() {
    MarkSectors(levelPawn.Puppet());

    // Taken before the fade moves, so drawing starts one tick after the fade leaves zero and stops
    // one tick after it returns there.
    m_bVisible = m_fade > 0.0f;
    if (IsOpen()) {
        m_fade += FADE_STEP;
        if (m_fade > 1.0f) {
            m_fade = 1.0f;
        }
    } else {
        m_fade -= FADE_STEP;
        if (m_fade < 0.0f) {
            m_fade = 0.0f;
        }
    }
}

// Zooming moves the map's eye height: lower is closer. Both buttons together cancel out except
// near a limit: at the minimum, zooming in does nothing and zooming out still adds a step.
void zavAutomap::Zoom(uint32_t buttons) {
    if (!IsOpen()) {
        return;
    }
    if (buttons & BC_MAPZOOMIN) {
        m_height = ClampHeight(m_height - ZOOM_STEP);
    }
    if (buttons & BC_MAPZOOMOUT) {
        m_height = ClampHeight(m_height + ZOOM_STEP);
    }
}

// Returns whether the map was toggled; outside a level or during a cinematic the command is
// refused. Only the open flag changes here, and Tick fades the map accordingly.
bool zavAutomap::ToggleCommand() {
    if (!InLevel() || levelState.CinematicState() >= 1) {
        return false;
    }
    SetOpen(!IsOpen());
    return true;
}

bool zavAutomap::IsOpen() const { return levelState.AutomapOpen(); }

void zavAutomap::SetOpen(bool open) { levelState.SetAutomapOpen(open); }

// ---------------------------------------------------------------------------
// Draw

void zavAutomap::Draw() {
    if (!m_bVisible) {
        return;
    }
    const zavRenderView *playView = PlayView();
    if (playView == nullptr) {
        return;
    }

    // Straight down from the zoom height, turned with the player's view.
    zavRenderView view;
    view.origin.Set(playView->origin.x, playView->origin.y, m_height);
    // Sharing the player's yaw keeps the player's marker pointing the same way on screen while the
    // map turns around it.
    view.yaw = playView->yaw;
    view.pitch = zavAngle::Wrap(90.0f * zavMath::deg2Rad);
    view.roll = 0.0f;
    view.fov = playView->fov;
    view.zNear = 0.1f;
    view.width = static_cast<float>(sys->m_width);
    view.height = static_cast<float>(sys->m_height);
    view.aspect = playView->aspect;
    // The quaternion is a pitch turn combined with a yaw turn, written out from half angles. At
    // yaw 0 the half angles are -45 and 90 degrees, giving (0, 0.707, 0.707, 0), up to sign.
    const float halfPitch = zavAngle::Wrap(-view.pitch) * 0.5f;
    const float halfYaw = zavAngle::Wrap(view.yaw + zavMath::pi) * 0.5f;
    const float sp = zavMath::Sin(halfPitch);
    const float cp = zavMath::Cos(halfPitch);
    const float sy = zavMath::Sin(halfYaw);
    const float cy = zavMath::Cos(halfYaw);
    view.rotation = zavQuat(cy * sp, -sy * sp, sy * cp, cy * cp);
    zavRenderView::SetupMatrices(view);
    // DrawSectors culls against these planes, so they must be made before it runs.
    zavRenderView::MakeClipPlanes(view);
    rhiMatrixStack.SetProjectionMatrix(view.projection);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);

    rhiState->SetDepthTest(false);
    rhiState->SetScissorTest(false);
    rhiState->SetBlend(true);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    zavTexture::Bind(renderResources.whiteTexture.Get());
    rhiShaderManager->BindDefaultShader();
    rhiState->SetLineWidth(2.0f);

    // With the depth test off, later lines cover earlier ones: objects lie over sectors, and the
    // player's marker over both.
    DrawSectors(*playView, view);
    DrawObjectMarkers();
    AddMarker(playView->origin.x, playView->origin.y, playView->yaw, YELLOW, FadeAlpha(m_fade));
    // The map's lines must go out here, before DrawCompass replaces the matrices.
    zavBatchedVertices::DrawLines();

    DrawCompass(playView->yaw);

    // Only the line width is put back; depth test, scissor test and blending stay as set above.
    rhiState->SetLineWidth(1.0f);
}

void zavAutomap::DrawSectors(const zavRenderView &playView, const zavRenderView &mapView) {
    const uint32_t count = world.NumSectors();
    zavSector *sectors = world.Sectors();
    for (uint32_t i = 0; i < count; i++) {
        const zavSector &s = sectors[i];
        const bool mapped = (s.flags & AAF_MAPPED) != 0;
        // Sectors not yet mapped appear only with m_bMapAll, in grey whatever their area's colour.
        if (!mapped && !m_bMapAll) {
            continue;
        }
        if (s.area->flags & AAF_HIDDEN) {
            continue;
        }
        zavBBox box = s.bounds;
        box.min.x -= SECTOR_BOX_MARGIN;
        box.min.y -= SECTOR_BOX_MARGIN;
        box.max.x += SECTOR_BOX_MARGIN;
        box.max.y += SECTOR_BOX_MARGIN;
        if (!zavRenderView::TestBoundingBox(mapView.planes, box)) {
            continue;
        }

        rgb_s color = GREEN;
        if (!mapped) {
            color = GREY;
        } else {
            const uint8_t c = Automap_AreaColor(*s.area);
            if (c < 11) {
                color = AREA_COLORS[c];
            }
        }

        for (int e = 0; e < 3; e++) {
            const zavSector *n = world.GetSector(s.link[e]);
            // An edge is drawn if nothing lies across it or if this sector has the lower group.
            // Edges inside one group vanish, and a border between groups 2 and 5 is drawn once,
            // from the group 2 side.
            if (n != nullptr && !(s.automapGroup < n->automapGroup)) {
                continue;
            }
            // Fading uses the player's eye height, not the map's. The corner tables must match the
            // order of s.edge, or an edge would fade by another edge's heights.
            const float a =
                HeightFade(playView.origin.z, s.vertex[EDGE_START[e]]->floorZ, s.vertex[EDGE_END[e]]->floorZ);
            // Height fade and map fade multiply: 205 with the map half faded in gives 102.
            const uint8_t alpha = static_cast<uint8_t>(a / 255.0f * m_fade * 255.0f);
            AddLine(s.edge[e].start.x, s.edge[e].start.y, s.edge[e].end.x, s.edge[e].end.y, color, alpha);
        }
    }
}

void zavAutomap::DrawObjectMarkers() {
    if (!m_bMapAll && !m_bShowEnemies) {
        return;
    }
    const uint8_t alpha = FadeAlpha(m_fade);
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        // The type test is what makes the cast below valid. Puppets are skipped because Draw adds
        // the player's marker itself.
        if (!o->InstanceOf(&zavWorldObject::Type) || o->InstanceOf(&zavPuppet::Type)) {
            continue;
        }
        zavWorldObject *wo = static_cast<zavWorldObject *>(o);
        const float x = wo->Origin().x;
        const float y = wo->Origin().y;
        zavActor *actor = o->InstanceOf(&zavActor::Type) ? static_cast<zavActor *>(o) : nullptr;

        if (m_bMapAll) {
            // Tested before the actor case, so a pickup is always cyan and never checked for being
            // hidden. Actors in this mode show even when dead.
            if (o->InstanceOf(&zavPickup::Type)) {
                AddMarker(x, y, 0.0f, CYAN, alpha);
            } else if (actor != nullptr) {
                if (!HiddenFromMap(actor)) {
                    AddMarker(x, y, actor->Yaw(), RED, alpha);
                }
            } else {
                // Other objects take their angle from their rotated +y axis. ATan2(x, y) matches
                // AddMarker's angles: facing (1, 0) gives a quarter turn. An axis pointing
                // straight up or down keeps angle 0.
                const zavVec3 facing = zavVec3(0.0f, 1.0f, 0.0f) * wo->Rotation();
                float angle = 0.0f;
                if (facing.x != 0.0f || facing.y != 0.0f) {
                    angle = zavMath::ATan2(facing.x, facing.y);
                }
                AddMarker(x, y, angle, OTHER_OBJECT, alpha);
            }
            continue;
        }

        if (actor == nullptr || actor->Health() <= 0 || HiddenFromMap(actor)) {
            continue;
        }
        bool showAsEnemy = false;
        // AI actors always count as enemies; another living actor does only if its definition says
        // so.
        if (!o->InstanceOf(&zavAI::Type) && actor->Definition() != nullptr) {
            actor->Definition()->GetBool("autoMap.showAsEnemy", showAsEnemy, false);
        }
        if (o->InstanceOf(&zavAI::Type) || showAsEnemy) {
            AddMarker(x, y, actor->Yaw(), RED, alpha);
        }
    }
}

void zavAutomap::DrawCompass(float yaw) {
    const uint8_t a = FadeAlpha(m_fade);
    const rgb_s &c = COMPASS;
    zavRenderUtils::SetOrtho(0.0f, 0.0f, 640.0f, 480.0f);
    // Saves the map's model-view matrix for the pop at the end; the projection set above is not
    // restored.
    rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);

    rhiMatrixStack.LoadMatrixMode(RHI_MATRIX_MODELVIEW, CompassMatrix(0.0f));
    // Two uprights and a diagonal form a letter N where y grows down the screen. It keeps its
    // upright position while only the arrow turns.
    AddLine(-7.0f, -7.0f, -7.0f, 10.6f, c, a);
    AddLine(8.0f, -7.0f, 8.0f, 10.6f, c, a);
    AddLine(-7.0f, -7.0f, 8.0f, 10.6f, c, a);
    // The letter must be sent before the turned matrix is loaded, or it would rotate with the
    // arrow.
    zavBatchedVertices::DrawLines();

    // Turning by minus the yaw cancels the map's own rotation, so the arrow keeps to one map
    // direction. It starts 15 units from the centre, which lets it circle the letter.
    rhiMatrixStack.LoadMatrixMode(RHI_MATRIX_MODELVIEW, CompassMatrix(zavAngle::Wrap(-yaw)));
    AddLine(0.0f, -15.0f, 0.0f, -64.0f, c, a);
    AddLine(0.0f, -64.0f, 6.0f, -48.0f, c, a);
    AddLine(0.0f, -64.0f, -6.0f, -48.0f, c, a);
    zavBatchedVertices::DrawLines();

    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
}
