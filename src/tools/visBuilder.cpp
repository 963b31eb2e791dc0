/*
 * Finds which static meshes can be seen from each sector of a map by drawing every placement in a
 * flat colour of its own and looking for those colours in the frame. Run reads the loose map file
 * and gives a copy to Build, which has zavVisMap check the blocks and then load the models.
 * zavVisRun takes the sectors in turn, draws views from sample points on the floor and gathers the
 * result in one shared row of bits. A placement's index ties together its entry, its colour and
 * its bit. Finished rows become the map's visibility block.
 */
#include "tools/visBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console.h"
#include "framework/lumpFile.h"
#include "framework/memHeap.h"
#include "framework/session.h"
#include "framework/zpf.h"
#include "game/world/world.h"
#include "platform/eventQueue.h"
#include "platform/input.h"
#include "platform/system.h"
#include "renderer/font.h"
#include "renderer/material.h"
#include "renderer/modelManager.h"
#include "renderer/renderUtils.h"
#include "renderer/renderView.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "tools/toolReport.h"

namespace {

// Map blocks the builder reads.
constexpr int MAP_BLOCK_GEOMETRY = 3;
constexpr int MAP_BLOCK_GRID = 4;
constexpr int MAP_BLOCK_STATIC_MESHES = 5;
constexpr int MAP_BLOCK_VISIBILITY = 7;

// Byte offsets within a record: 0 position, 12 scale, 24 rotation, 40 and 52 the two corners of
// the box, all as 32-bit floats.
constexpr int PLACEMENT_BYTES = 64;  // position, scale, rotation, bounds
constexpr int NAME_OFFSET = 8;       // the model name follows a chunk header

// Sector flags.
constexpr uint32_t SF_LOW_CEILING = 0x40;
// Each of these two masks joins two flags, and either flag is enough, as the code tests for a
// result other than zero.
constexpr uint32_t SF_CRAWL = 0x80 | 0x100;
constexpr uint32_t SF_SEES_ALL = 0x2000 | 0x4000;

constexpr int KEY_ESCAPE = 27;

constexpr float PI_F = 3.1415927f;
constexpr float TWO_PI_F = 6.2831855f;
constexpr float VIEW_FOV = 80.0f;
constexpr float VIEW_DISTANCE_EXTRA = 4000.0f;
constexpr float CRAWL_EYE = 12.8f;
constexpr float CEILING_GAP = 51.2f;
constexpr float HEIGHT_LIMIT = 200.0f;
// Heights above the floor in a sector that is not crawled. The last equals HEIGHT_LIMIT, so an eye
// is lowered only where a low ceiling sets a smaller limit.
const float EYE_HEIGHTS[4] = {20.48f, 51.2f, 122.88f, 200.0f};

// Pitch and number of yaw steps of each pass at a sample point.
const struct {
    // In radians: 1.0472 is 60 degrees. Four yaws 90 degrees apart are tilted one way, four the
    // other way, and six yaws 60 degrees apart look level. That makes 14 directions a point, or 56
    // views with the four eye heights.
    float pitch;
    int yaws;
} PASSES[3] = {{1.0472f, 4}, {-1.0472f, 4}, {0.0f, 6}};

zavVisBuildHostLocal s_visBuildHostLocal;

// Brings an angle into the range -pi to pi, both ends included, one whole turn at a time: the last
// of four yaws, 4.712, becomes -1.571. The callers here pass at most a turn and a half, so the
// loops are short.
float WrapAngle(float a) {
    while (a < -PI_F) {
        a += TWO_PI_F;
    }
    while (a > PI_F) {
        a -= TWO_PI_F;
    }
    return a;
}

// Puts the four bytes together lowest first, so the result does not depend on the byte order of
// the machine, and p needs no alignment.
float F32(const uint8_t *p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

zavVec3 Vec3At(const uint8_t *p) { return zavVec3(F32(p), F32(p + 4), F32(p + 8)); }

// Left squared because the callers compare it with the squared spacing, which saves a square root
// for each pair of points.
float DistanceSquared(const zavVec3 &a, const zavVec3 &b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The height is averaged as well, so a point made by splitting a floor triangle stays in its plane
// and SampleAt can use its z as the floor height.
zavVec3 Midpoint(const zavVec3 &a, const zavVec3 &b) {
    return zavVec3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

// One static-mesh placement as the builder draws it.
struct visEntry_s {
    visEntry_s() = default;
    // An entry holds one reference to its model and gives it back when destroyed. A copy would
    // release the same reference a second time, so copying is ruled out.
    visEntry_s(const visEntry_s &) = delete;
    visEntry_s &operator=(const visEntry_s &) = delete;
    ~visEntry_s() {
        if (model != nullptr) {
            model->Release();
        }
    }

    // In map coordinates, as it is compared both with the sector's bounds and with the clip planes
    // of a view.
    zavBBox box;
    zavHalvoModel *model = nullptr;
    zavMatrix transform;
    zavVec3 color;
    // The same colour as ReadBack packs it from a pixel: red in the lowest byte, then green, blue
    // and an alpha of 255.
    uint32_t colorValue = 0;
    // Counted through all cells in order, this is also the number of the placement's bit in a row.
    int index = 0;
};

// A sector is one triangle: floor and ceiling share x and y at each corner and differ only in
// height.
struct visSector_s {
    uint32_t flags = 0;
    zavVec3 floor[3];    // x, y, floor height
    zavVec3 ceiling[3];  // x, y, upper height
    float viewDistance = 0.0f;
};

// The map as the builder reads it; every index checked.
class zavVisMap {
public:
    ~zavVisMap() {
        for (visEntry_s *e : entries) {
            delete e;
        }
    }

    // Reads blocks 3, 4 and 5 without loading any model; false with the reason.
    bool Read(const zavLumpFile &map, const char *&why);
    // The placements with their colours, boxes, transforms and models.
    void LoadEntries(const zavLumpFile &map);

    zavChunkFile vertices, areas, sectorRecords;
    std::vector<visSector_s> sectors;
    int numCells = 0;
    int numPlacements = 0;
    std::vector<visEntry_s *> entries;
};

// Checks all that LoadEntries later uses without a test, and fills the sectors and the counts. On
// false, why points to a constant text and the object may be half filled, so the caller must not
// go on with it.
bool zavVisMap::Read(const zavLumpFile &map, const char *&why) {
    zavLumpFile geometry;
    if (!map.GetLumpBlock(MAP_BLOCK_GEOMETRY, 0, geometry) || geometry.GetBlockCount() < 3 ||
        !geometry.GetChunkBlock(0, zavWorld::VERTEX_RECORD_SIZE, vertices) ||
        !geometry.GetChunkBlock(1, zavWorld::AREA_RECORD_SIZE, areas) ||
        !geometry.GetChunkBlock(2, zavWorld::SECTOR_RECORD_SIZE, sectorRecords)) {
        why = "invalid geometry";
        return false;
    }
    const int numSectors = sectorRecords.GetChunkCount();
    if (numSectors <= 0) {
        why = "no sectors";
        return false;
    }
    sectors.resize(static_cast<size_t>(numSectors));
    for (int k = 0; k < numSectors; k++) {
        zavSectorRecord record;
        zavArea area;
        zavWorld::ReadSectors(sectorRecords, k, record);
        if (!zavWorld::ReadAreas(areas, record.area, area)) {
            why = "sector area out of range";
            return false;
        }
        visSector_s &s = sectors[static_cast<size_t>(k)];
        s.flags = record.flags;
        // Used twice in BuildRows: as the far plane of the views and as the reach within which
        // placements are considered at all.
        s.viewDistance = area.values[0] + VIEW_DISTANCE_EXTRA;
        for (int i = 0; i < 3; i++) {
            zavMapVertex v;
            if (!zavWorld::ReadVertices(vertices, record.vertex[i], v)) {
                why = "sector vertex out of range";
                return false;
            }
            s.floor[i] = zavVec3(v.x, v.y, v.floorZ);
            s.ceiling[i] = zavVec3(v.x, v.y, v.ceilingZ);
        }
    }

    zavLumpFile grid;
    zavChunkFile cellMinima;
    if (!map.GetLumpBlock(MAP_BLOCK_GRID, 0, grid) || !grid.GetChunkBlock(1, 0, cellMinima)) {
        why = "invalid grid";
        return false;
    }
    numCells = cellMinima.GetChunkCount();

    zavLumpFile cells;
    // The grid decides how many cells there are. The static meshes need a block for each of them,
    // and blocks beyond that number are not read.
    if (!map.GetLumpBlock(MAP_BLOCK_STATIC_MESHES, 0, cells) || cells.GetBlockCount() < numCells) {
        why = "invalid static meshes";
        return false;
    }
    // Summed in 64 bits so that the check after the loop sees the true total. Its margin of 64
    // keeps the count + 63 in RowBytes within an int.
    int64_t total = 0;
    for (int c = 0; c < numCells; c++) {
        zavLumpFile cell;
        if (!cells.GetLumpBlock(c, 0, cell)) {
            why = "invalid static mesh cell";
            return false;
        }
        // A cell without blocks places nothing. LoadEntries skips it in the same way, so its
        // numbering agrees with numPlacements.
        if (cell.GetBlockCount() == 0) {
            continue;
        }
        zavChunkFile records;
        zavLumpFile names;
        if (!cell.GetChunkBlock(0, PLACEMENT_BYTES, records) || !cell.GetLumpBlock(1, 0, names) ||
            names.GetBlockCount() < records.GetChunkCount()) {
            why = "invalid static mesh cell";
            return false;
        }
        for (int j = 0; j < records.GetChunkCount(); j++) {
            // With at least the header present, the room for the name that LoadEntries works out
            // cannot be negative. A block of exactly 8 bytes gives an empty name.
            if (names.GetBlockSize(j) < NAME_OFFSET) {
                why = "invalid static mesh name";
                return false;
            }
        }
        total += records.GetChunkCount();
    }
    // Bit indices and row sizes are ints.
    if (total > 0x7FFFFFFF - 64) {
        why = "too many static meshes";
        return false;
    }
    numPlacements = static_cast<int>(total);
    return true;
}

// Call it once, after Read has succeeded on the same map, as no result is checked here. It walks
// cells and records in the order Read counted them, and that order fixes the index and colour of
// each entry.
void zavVisMap::LoadEntries(const zavLumpFile &map) {
    zavLumpFile cells;
    map.GetLumpBlock(MAP_BLOCK_STATIC_MESHES, 0, cells);
    entries.reserve(static_cast<size_t>(numPlacements));
    uint32_t colorId = zavVisBuilder::FIRST_COLOR_ID;
    for (int c = 0; c < numCells; c++) {
        zavLumpFile cell;
        cells.GetLumpBlock(c, 0, cell);
        if (cell.GetBlockCount() == 0) {
            continue;
        }
        zavChunkFile records;
        zavLumpFile names;
        cell.GetChunkBlock(0, PLACEMENT_BYTES, records);
        cell.GetLumpBlock(1, 0, names);
        for (int j = 0; j < records.GetChunkCount(); j++) {
            visEntry_s *e = new visEntry_s;
            e->index = static_cast<int>(entries.size());
            entries.push_back(e);

            // The first entry keeps FIRST_COLOR_ID and each later one moves on by one step,
            // whether or not its model loads, so colours depend only on the order of placements.
            if (e->index > 0) {
                colorId = zavVisBuilder::NextColorId(colorId);
            }
            // The lowest byte of the id becomes red, the next green and the third blue. The top
            // byte plays no part in the colour.
            e->color =
                zavVec3(static_cast<float>(colorId & 0xFF) / 255.0f, static_cast<float>((colorId >> 8) & 0xFF) / 255.0f,
                        static_cast<float>((colorId >> 16) & 0xFF) / 255.0f);
            e->colorValue = zavVisBuilder::ColorValue(e->color);

            const uint8_t *p = records.GetChunk(j);
            const zavVec3 position = Vec3At(p);
            const zavVec3 scale = Vec3At(p + 12);
            float x = F32(p + 24), y = F32(p + 28), z = F32(p + 32), w = F32(p + 36);
            // Boxes are moved, never turned or scaled.
            e->box = zavBBox(Vec3At(p + 40) + position, Vec3At(p + 52) + position);

            // The name stops at its zero byte or at the end of its block.
            const char *text = reinterpret_cast<const char *>(names.GetBlock(j)) + NAME_OFFSET;
            const size_t room = static_cast<size_t>(names.GetBlockSize(j) - NAME_OFFSET);
            const size_t length = strnlen(text, room);
            const std::string name(text, length);
            // A model that does not load leaves a null pointer. The entry stays in the list, so
            // the bits of those after it do not shift, but it draws nothing.
            zavHalvoModel *model = zavModelManager::Load(name.c_str(), false);
            if (model != nullptr) {
                model->AddRef();
            }
            e->model = model;

            const float len = std::sqrt(x * x + y * y + z * z + w * w);
            // A rotation of length zero is left as it is, since dividing by the length would fill
            // the matrix with values that are not numbers.
            if (len != 0.0f) {
                x /= len;
                y /= len;
                z /= len;
                w /= len;
            }
            float *m = e->transform.m;
            // Elements 0 to 2, 4 to 6 and 8 to 10 are the turned x, y and z axes, each times its
            // own scale, and 12 to 14 the position. A quarter turn about z (z = w = 0.7071) with a
            // scale.x of 2 gives m[0] = 0 and m[1] = 2: the model's x axis lies along y, doubled.
            m[0] = (w * w + x * x - y * y - z * z) * scale.x;
            m[1] = (2.0f * (x * y + w * z)) * scale.x;
            m[2] = (2.0f * (x * z - w * y)) * scale.x;
            m[3] = 0.0f;
            m[4] = (2.0f * (x * y - w * z)) * scale.y;
            m[5] = (w * w - x * x + y * y - z * z) * scale.y;
            m[6] = (2.0f * (y * z + w * x)) * scale.y;
            m[7] = 0.0f;
            m[8] = (2.0f * (x * z + w * y)) * scale.z;
            m[9] = (2.0f * (y * z - w * x)) * scale.z;
            m[10] = (w * w - x * x - y * y + z * z) * scale.z;
            m[11] = 0.0f;
            m[12] = position.x;
            m[13] = position.y;
            m[14] = position.z;
            m[15] = 1.0f;
        }
    }
}

// One run of the builder: the view, the shader, the read-back and the row.
class zavVisRun {
public:
    // Map and host are kept by reference and the shader by pointer, so all three must outlive the
    // run.
    zavVisRun(zavVisMap &map, zavRHIShader *shader, zavVisBuildHost &host)
        : m_map(map), m_shader(shader), m_host(host) {}

    // The rows of every sector until Escape; false when a row could not be stored.
    bool BuildRows(float spacing, zavChunkFile &rows);
    // Escape was pressed: the sector it came in has no row.
    bool Stopped() const { return m_bStopped; }

private:
    // Polls for Escape; once seen it stays seen.
    bool StopRequested();
    void SampleAt(float pitch, int yaws, const zavVec3 &p, const visSector_s &sector);
    void RenderView();
    void ReadBack();

    // Bits are filled from the lowest of each byte: index 10 is in byte 1 with mask 4. The index
    // must be below numPlacements, for which the row was sized.
    void SetBit(int i) { m_row[static_cast<size_t>(i) >> 3] |= static_cast<uint8_t>(1u << (i & 7)); }
    bool CheckBit(int i) const { return (m_row[static_cast<size_t>(i) >> 3] & (1u << (i & 7))) != 0; }

    zavVisMap &m_map;
    zavRHIShader *m_shader;
    zavVisBuildHost &m_host;
    zavRenderView m_view;
    std::vector<uint8_t> m_row;
    // Chosen once a sector by distance. Each view then copies into m_inView those whose boxes pass
    // its clip planes, so both lists only borrow the map's entries.
    std::vector<visEntry_s *> m_candidates;
    std::vector<visEntry_s *> m_inView;
    std::vector<uint32_t> m_distinct;
    // Four bytes a pixel, valid only while BuildRows runs: it allocates the buffer before the
    // first sector and frees it after the last one or after a stop.
    uint8_t *m_pixels = nullptr;
    size_t m_numPixels = 0;
    bool m_bStopped = false;
};

// The answer has to be remembered because EscapePressed empties the event queue, so a second poll
// would no longer find the key.
bool zavVisRun::StopRequested() {
    if (!m_bStopped && m_host.EscapePressed()) {
        m_bStopped = true;
    }
    return m_bStopped;
}

// Adds one row for each finished sector, in sector order, so row k belongs to sector k. A stop
// still returns true with the rows so far. False means there was no window or a row could not be
// added, and the rows stored before that remain.
bool zavVisRun::BuildRows(float spacing, zavChunkFile &rows) {
    const int width = m_host.WindowWidth();
    const int height = m_host.WindowHeight();
    if (width <= 0 || height <= 0) {
        sys->Warning("zavVisBuilder: no window to draw in\n");
        return false;
    }
    m_numPixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_pixels = static_cast<uint8_t *>(zavCalloc(static_cast<int>(m_numPixels * 4), &g_heapAuto));
    m_row.assign(static_cast<size_t>(zavVisBuilder::RowBytes(m_map.numPlacements)), 0);

    // Render state for the whole run.
    rhiState->SetScissorTest(false);
    rhiState->SetDepthTest(true);
    rhiState->SetDepthMask(1);
    rhiState->SetColorMask(1);
    rhiState->SetTextureUnit(0);
    rhiState->SetCull(true);
    rhiState->SetCullFace(RHI_CULL_BACK);
    rhiState->SetBlend(false);
    rhiState->ResetViewport();
    m_shader->Bind();
    rhiState->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    // These fields hold for the whole run. The far plane is set for each sector, and the eye and
    // angles for each view in SampleAt.
    m_view.zNear = 0.1f;
    m_view.width = static_cast<float>(width);
    m_view.height = static_cast<float>(height);
    m_view.aspect = m_host.WindowAspect();

    bool stored = true;
    const int numSectors = static_cast<int>(m_map.sectors.size());
    zavArray<zavVec3> points;
    // Escape is polled before every view: one sector on a software renderer
    // can take minutes, so it is dropped, not finished.
    for (int k = 0; k < numSectors && !StopRequested(); k++) {
        std::fill(m_row.begin(), m_row.end(), 0);

        const visSector_s &sector = m_map.sectors[static_cast<size_t>(k)];
        if ((sector.flags & SF_SEES_ALL) != 0) {
            // Nothing is drawn for such a sector. The loop ends at the last placement, so the
            // padding bits at the end of the row stay zero.
            for (int i = 0; i < m_map.numPlacements; i++) {
                SetBit(i);
            }
        } else {
            if (!zavVisBuilder::SamplePoints(sector.floor, spacing, points)) {
                sys->Warning("zavVisBuilder: sector %i is too large for the spacing; sampled in part\n", k);
            }
            m_view.zFar = sector.viewDistance;
            zavBBox bounds(sector.floor[0], sector.floor[0]);
            for (int i = 1; i < 3; i++) {
                bounds.AddPoint(sector.floor[i]);
            }
            const float d = sector.viewDistance;
            m_candidates.clear();
            // A rough choice from above, with height left out: a placement stays if its box,
            // widened by the view distance, overlaps the sector's bounds in x and y. With a
            // distance of 5000, a box that begins 5001 beyond the bounds is dropped for the whole
            // sector.
            for (visEntry_s *e : m_map.entries) {
                if (e->box.min.x - d <= bounds.max.x && e->box.max.x + d >= bounds.min.x &&
                    e->box.min.y - d <= bounds.max.y && e->box.max.y + d >= bounds.min.y) {
                    m_candidates.push_back(e);
                }
            }
            const int numPoints = static_cast<int>(points.Length());
            for (int i = 0; i < numPoints && !m_bStopped; i++) {
                for (const auto &pass : PASSES) {
                    SampleAt(pass.pitch, pass.yaws, points[static_cast<unsigned>(i)], sector);
                }
                // SampleAt returns early on a stop and leaves the row incomplete. Leaving this
                // loop, and then the sector loop before AddChunk, keeps such a row out of the
                // result.
                if (m_bStopped) {
                    break;
                }
                m_host.ShowProgress(i, numPoints, k, numSectors);
                // The read-out may have bound other programs and state.
                rhiState->SetDepthTest(true);
                m_shader->Bind();
            }
        }
        if (m_bStopped) {
            break;
        }
        // The log's progress, each tenth of the sectors: the window's counter
        // is all a long build shows otherwise.
        if ((k + 1) * 10 / numSectors != k * 10 / numSectors) {
            // With 25 sectors the first line comes after the third, as 30 / 25 is 1 while 20 / 25
            // is 0. With ten sectors or fewer there is a line after each one drawn.
            sys->Printf("buildvis: %i of %i sectors done (Escape stops, writing the rows done)\n", k + 1, numSectors);
        }
        if (rows.AddChunk(m_row.data(), static_cast<int>(m_row.size())) < 0) {
            sys->Warning("zavVisBuilder: the rows do not fit in memory\n");
            stored = false;
            break;
        }
    }
    zavFree(m_pixels);
    m_pixels = nullptr;
    return stored;
}

// Draws one pass at one sample point: every yaw, and for each yaw every eye height, or a single
// low one in a crawl sector. p lies on the floor, so its z is the base for the heights. It may
// return between two views once a stop is asked for.
void zavVisRun::SampleAt(float pitch, int yaws, const zavVec3 &p, const visSector_s &sector) {
    m_view.origin.x = p.x;
    m_view.origin.y = p.y;

    const bool crawl = (sector.flags & SF_CRAWL) != 0;
    float limit = p.z + HEIGHT_LIMIT;
    if ((sector.flags & SF_LOW_CEILING) != 0 && !crawl) {
        // The ceiling can slope, so its height is taken right above the point. With the floor at 0
        // and the ceiling at 150 the limit is 98.8, and the four eyes stand at 20.48, 51.2, 98.8
        // and 98.8.
        limit = zavVisBuilder::PlaneHeight(sector.ceiling, p.x, p.y) - CEILING_GAP;
    }

    const float step = TWO_PI_F / static_cast<float>(yaws);
    for (int i = 0; i < yaws; i++) {
        const float yaw = WrapAngle(static_cast<float>(i) * step);
        m_view.yaw = yaw;
        m_view.pitch = WrapAngle(pitch);
        m_view.roll = 0.0f;
        // The quaternion is built from half angles, with the pitch negated and half a turn added
        // to the yaw. For pitch 0 and yaw 0, P is 0 and Y is pi, which gives about (0, 0, 1, 0).
        const float P = WrapAngle(-pitch);
        const float Y = WrapAngle(yaw + PI_F);
        const float sp = std::sin(P * 0.5f), cp = std::cos(P * 0.5f);
        const float sy = std::sin(Y * 0.5f), cy = std::cos(Y * 0.5f);
        m_view.rotation = zavQuat(cy * sp, -sy * sp, sy * cp, cy * cp);
        m_view.fov = VIEW_FOV;

        if (crawl) {
            if (StopRequested()) {
                return;
            }
            // The crawl height is used as it is, without the limit, even if the sector also has
            // the low-ceiling flag.
            m_view.origin.z = p.z + CRAWL_EYE;
            zavRenderView::SetupMatrices(m_view);
            zavRenderView::MakeClipPlanes(m_view);
            RenderView();
            continue;
        }
        for (float eye : EYE_HEIGHTS) {
            if (StopRequested()) {
                return;
            }
            float z = p.z + eye;
            if (z > limit) {
                z = limit;
            }
            // Matrices and clip planes are made anew after each move of the eye, because
            // RenderView takes both from m_view and would otherwise draw or cull for the view
            // before.
            m_view.origin.z = z;
            zavRenderView::SetupMatrices(m_view);
            zavRenderView::MakeClipPlanes(m_view);
            RenderView();
        }
    }
}

// Draws the candidates in view with the depth test on, so that a pixel ends up with the colour of
// the nearest surface, and then has ReadBack turn the colours left into bits. m_view must be
// complete and m_candidates chosen before the call.
void zavVisRun::RenderView() {
    rhiState->Clear(RHI_CLEAR_ALL);
    m_shader->Bind();
    rhiMatrixStack.SetProjectionMatrix(m_view.projection);
    rhiMatrixStack.SetModelViewMatrix(m_view.modelView);

    m_inView.clear();
    for (visEntry_s *e : m_candidates) {
        if (zavRenderView::TestBoundingBox(m_view.planes, e->box)) {
            m_inView.push_back(e);
        }
    }
    for (visEntry_s *e : m_inView) {
        rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
        rhiMatrixStack.MultMatrix(e->transform);
        m_shader->SetUniformVec3ByName("uVisColor", e->color);
        // Only the first object of the first node is drawn. A placement that has none leaves no
        // pixel and so gets no bit.
        if (e->model != nullptr && e->model->Nodes().Length() > 0 && e->model->Nodes()[0].objects.Length() > 0) {
            zavArray<modelSurface_s> &surfaces = e->model->Nodes()[0].objects[0].surfaces;
            for (unsigned s = 0; s < surfaces.Length(); s++) {
                modelSurface_s &surface = surfaces[s];
                zavMaterial *material = surface.material.Get();
                const int sort = material != nullptr ? material->GetSort() : SORT_DEFAULT;
                // One such surface is enough for the whole placement: it counts as seen once its
                // box is in view, even behind a wall. Its remaining surfaces are skipped, while
                // those already drawn stay in the frame.
                if (sort == SORT_TRANSLUCENT || sort == SORT_WATER) {
                    // Seen through, so it never hides itself from the read-back.
                    SetBit(e->index);
                    break;
                }
                // A masked surface needs its material's samplers bound for the shader, and is
                // drawn from both sides.
                if (sort == SORT_MASKED) {
                    m_shader->SetUniformIntByName("uIsMasked", 1);
                    material->BindSamplers(-1);
                    rhiState->SetCull(false);
                } else {
                    m_shader->SetUniformIntByName("uIsMasked", 0);
                    // Without a material the back faces are culled. The state is set for each
                    // surface, as the one before may have switched culling off.
                    rhiState->SetCull(material == nullptr || (material->GetStateFlags() & MF_CULL) != 0);
                }
                if (surface.vertexBuffer.Get() != nullptr && surface.indexBuffer.Get() != nullptr) {
                    rhiState->DrawElementsFromBuffers(false, surface.vertexBuffer.Get(), surface.indexBuffer.Get(), 3);
                }
            }
        }
        rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
    }
    rhiState->UnbindVertexBuffer();
    rhiState->UnbindIndexBuffer();
    rhiState->Finish();
    ReadBack();
}

// Reduces the frame to a sorted list of its distinct colours and looks up each placement in view.
// Only entries in m_inView are looked up, so a colour can set no bit for a placement that was
// culled.
void zavVisRun::ReadBack() {
    rhiState->ReadPixels(nullptr, m_pixels);
    // Sized again for each view, because the erasing below shrank it to the distinct colours of
    // the last one.
    m_distinct.resize(m_numPixels);
    const uint8_t *p = m_pixels;
    for (size_t i = 0; i < m_numPixels; i++, p += 4) {
        m_distinct[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    // Frames are mostly runs of one colour: drop those first.
    m_distinct.erase(std::unique(m_distinct.begin(), m_distinct.end()), m_distinct.end());
    // Sorting brings equal colours from separate runs together, so the second pass can drop them:
    // A A B B A becomes A B A, then A A B, then A B. The order is also what the binary search
    // needs.
    std::sort(m_distinct.begin(), m_distinct.end());
    m_distinct.erase(std::unique(m_distinct.begin(), m_distinct.end()), m_distinct.end());

    for (visEntry_s *e : m_inView) {
        // A bit already set by an earlier view needs no search. Opaque black is the clear colour,
        // so finding it in the frame says nothing about a placement.
        if (CheckBit(e->index) || e->colorValue == 0xFF000000u) {
            continue;
        }
        if (std::binary_search(m_distinct.begin(), m_distinct.end(), e->colorValue)) {
            SetBit(e->index);
        }
    }
}

}  // namespace

zavVisBuildHost *visBuildHost = &s_visBuildHostLocal;

// ---------------------------------------------------------------------------
// The window

int zavVisBuildHostLocal::WindowWidth() { return sys->m_width; }

int zavVisBuildHostLocal::WindowHeight() { return sys->m_height; }

// The aspect held by the system wins when it is set. Otherwise it comes from the window's size, or
// is 1 when the height is zero.
float zavVisBuildHostLocal::WindowAspect() {
    if (sys->m_aspect > 0.0f) {
        return sys->m_aspect;
    }
    const int h = WindowHeight();
    return h > 0 ? static_cast<float>(WindowWidth()) / static_cast<float>(h) : 1.0f;
}

// Reads the event queue to its end, so key presses and other events that arrive during a build are
// thrown away and do not reach the game afterwards.
bool zavVisBuildHostLocal::EscapePressed() {
    // A quit signal stops the build as Escape does; the input poll would quit
    // from inside the drawing, so it waits for the main loop's.
    if (zavSystem::QuitSignalled()) {
        return true;
    }
    if (inputSys != nullptr) {
        inputSys->PollInput();
    }
    bool escape = false;
    gameEvent_s ev;
    while (session.m_eventQueue.Read(ev)) {
        if (ev.type == ev_keydown && ev.data1 == KEY_ESCAPE) {
            escape = true;
        }
    }
    return escape;
}

// Draws over the last view of the sample point and swaps, so the window shows that view under the
// counters. It leaves another projection, shader and depth state behind; BuildRows sets the shader
// and depth test again, and RenderView the matrices. Both counters start at zero.
void zavVisBuildHostLocal::ShowProgress(int point, int numPoints, int sector, int numSectors) {
    zavRenderUtils::SetOrtho(0.0f, 0.0f, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight()));
    zavFont *font = console != nullptr ? console->GetFont() : nullptr;
    if (font != nullptr) {
        static const uint8_t yellow[4] = {255, 255, 0, 255};
        rhiShaderManager->BindDefaultShader();
        rhiState->SetDepthTest(false);
        font->DrawString(zavStr::Format("a: %02d/%02d", point, numPoints), 8.0f, 8.0f, 1.0f, false, yellow, yellow);
        font->DrawString(zavStr::Format("sc #%04d/%04d", sector, numSectors), 8.0f, 24.0f, 1.0f, false, yellow, yellow);
    }
    sys->SwapBuffers();
}

// ---------------------------------------------------------------------------
// The builder

uint32_t zavVisBuilder::NextColorId(uint32_t id) {
    // Steps by FIRST_COLOR_ID and wraps on overflow. Neither 0 nor 0xFFFFFFFF is ever returned:
    // the latter is raised to 0, and 0 sends the loop round once more.
    do {
        id += FIRST_COLOR_ID;
        if (id == 0xFFFFFFFFu) {
            id++;
        }
    } while (id == 0);
    return id;
}

// Expects components from 0 to 1 and cuts off fractions: (1, 0.5, 0) gives 255, 127 and 0, packed
// as 0xFF007FFF. The layout has to match the way ReadBack packs a pixel, or no placement would be
// found.
uint32_t zavVisBuilder::ColorValue(const zavVec3 &color) {
    const uint32_t r = static_cast<uint32_t>(color.x * 255.0f);
    const uint32_t g = static_cast<uint32_t>(color.y * 255.0f);
    const uint32_t b = static_cast<uint32_t>(color.z * 255.0f);
    return 0xFF000000u | (b << 16) | (g << 8) | r;
}

// One bit a placement, rounded up to whole groups of 8 bytes: 1 and 64 placements take 8 bytes, 65
// take 16.
int zavVisBuilder::RowBytes(int count) { return count <= 0 ? 0 : 8 * ((count + 63) / 64); }

// Takes the plane's normal as the cross product of two edges and solves for z at (x, y). For
// corners (0,0,0), (10,0,10) and (0,10,0) the normal is (-100, 0, 100), so at (5, 0) the height is
// 5.
float zavVisBuilder::PlaneHeight(const zavVec3 corners[3], float x, float y) {
    const zavVec3 &a = corners[0];
    const double e1x = corners[1].x - a.x, e1y = corners[1].y - a.y, e1z = corners[1].z - a.z;
    const double e2x = corners[2].x - a.x, e2y = corners[2].y - a.y, e2z = corners[2].z - a.z;
    const double nx = e1y * e2z - e1z * e2y;
    const double ny = e1z * e2x - e1x * e2z;
    const double nz = e1x * e2y - e1y * e2x;
    // Seen from above the corners lie on one line, so the plane gives no single height there. The
    // mean of the three stands in and avoids the division by zero.
    if (nz == 0.0) {
        return (corners[0].z + corners[1].z + corners[2].z) / 3.0f;
    }
    return static_cast<float>(a.z - (nx * (x - a.x) + ny * (y - a.y)) / nz);
}

// Splits the triangle until no side is longer than the spacing and keeps the corners that are not
// too close to a point already kept. With corners (0,0), (100,0) and (0,100) and a spacing of 50,
// the result is the three corners and the three midpoints of the sides. False means a limit was
// reached, and points then holds what was found up to there.
bool zavVisBuilder::SamplePoints(const zavVec3 corners[3], float spacing, zavArray<zavVec3> &points) {
    const float s2 = spacing * spacing;
    points.Reset();
    for (int i = 0; i < 3; i++) {
        points.Push(corners[i]);
    }
    std::vector<zavVec3> stack(corners, corners + 3);

    // A point exactly one spacing away from the others is kept, only a nearer one is dropped. The
    // three corners went in before this test, so a tiny triangle still has three points.
    auto offer = [&](const zavVec3 &q) {
        for (const zavVec3 &have : points) {
            if (DistanceSquared(have, q) < s2) {
                return;
            }
        }
        points.Push(q);
    };
    auto push = [&](std::initializer_list<zavVec3> list) { stack.insert(stack.end(), list); };

    int splits = 0;
    while (stack.size() >= 3) {
        // Each triangle taken from the stack counts, including those too small to split. The
        // number of points is looked at only between triangles, so it can end up to two above
        // MAX_SAMPLE_POINTS.
        if (splits++ >= MAX_SUBDIVISIONS || points.Length() >= static_cast<unsigned>(MAX_SAMPLE_POINTS)) {
            return false;
        }
        const zavVec3 a = stack.back();
        stack.pop_back();
        const zavVec3 b = stack.back();
        stack.pop_back();
        const zavVec3 c = stack.back();
        stack.pop_back();
        const bool longBC = DistanceSquared(b, c) > s2;
        const bool longAB = DistanceSquared(a, b) > s2;
        const bool longCA = DistanceSquared(c, a) > s2;
        const int numLong = static_cast<int>(longBC) + static_cast<int>(longAB) + static_cast<int>(longCA);
        // No side is longer than the spacing, so the triangle is not split further and its corners
        // are offered as points.
        if (numLong == 0) {
            offer(c);
            offer(b);
            offer(a);
        } else if (numLong == 1) {
            // Only the long side is halved, which gives two triangles that share the line from its
            // midpoint to the opposite corner.
            if (longBC) {
                const zavVec3 m = Midpoint(b, c);
                push({a, b, m, a, m, c});
            } else if (longAB) {
                const zavVec3 m = Midpoint(a, b);
                push({a, m, c, m, b, c});
            } else {
                const zavVec3 m = Midpoint(c, a);
                push({a, b, m, m, b, c});
            }
        } else {
            // Two or three long sides: all three are halved, which gives a middle triangle and one
            // at each corner, every side half as long as before.
            const zavVec3 mAB = Midpoint(a, b);
            const zavVec3 mBC = Midpoint(b, c);
            const zavVec3 mCA = Midpoint(c, a);
            push({mCA, mAB, mBC, a, mAB, mCA, mAB, b, mBC, mCA, mBC, c});
        }
    }
    return true;
}

// Returns the number of rows put into the map, STOPPED when a quit signal ended the run, or -1
// when there is no visibility to add. The map is only read until the rows are finished, and the
// models are loaded only after the map has passed its checks.
int zavVisBuilder::Build(zavLumpFile &map, float spacing, zavVisBuildHost &host) {
    if (rhiState == nullptr || rhiShaderManager == nullptr) {
        return -1;
    }
    zavRHIShader *shader = rhiShaderManager->Compile("progs/vistest");
    // A missing program comes back as the default one.
    if (shader == nullptr || shader == rhiShaderManager->DefaultShader() || shader->HasLinkError()) {
        sys->Warning("zavVisBuilder: progs/vistest is missing\n");
        return -1;
    }
    shader->Bind();
    shader->SetUniformIntByName("uDiffuse", 0);
    shader->SetUniformIntByName("uIsMasked", 0);

    zavVisMap vis;
    const char *why = nullptr;
    if (!vis.Read(map, why)) {
        sys->Warning("zavVisBuilder: invalid map (%s)\n", why);
        return -1;
    }
    if (vis.numPlacements <= 0) {
        sys->Warning("zavVisBuilder: the map places no static mesh: there is no visibility to compute\n");
        return -1;
    }
    vis.LoadEntries(map);

    sys->Printf("buildvis: %i sectors, %i static meshes; each sector drawn from its sample points (Escape stops)\n",
                static_cast<int>(vis.sectors.size()), vis.numPlacements);
    zavChunkFile rows;
    rows.Create();
    zavVisRun run(vis, shader, host);
    const bool stored = run.BuildRows(spacing, rows);
    const int numSectors = static_cast<int>(vis.sectors.size());
    if (run.Stopped() && zavSystem::QuitSignalled()) {
        sys->Printf("buildvis: stopped after %i of %i sectors, the program is quitting: nothing written\n",
                    rows.GetChunkCount(), numSectors);
        return STOPPED;
    }
    if (run.Stopped()) {
        // The rows done are kept for the modder; the loader takes a
        // visibility block only with a row for every sector.
        sys->Printf(
            "buildvis: Escape: stopped after %i of %i sectors; writing the rows done (a map with fewer rows than "
            "sectors is drawn without visibility)\n",
            rows.GetChunkCount(), numSectors);
    }
    // Escape during the first sector leaves no row at all. The map has not been touched at this
    // point, so Run can still write it out as it was read.
    if (!stored || rows.GetChunkCount() == 0) {
        return -1;
    }

    void *data = nullptr;
    int size = 0;
    rows.GetData(data, size);
    zavLumpFile out;
    out.Create();
    out.AddBlock(data, size);
    if (out.WriteFile("visibility.bin")) {
        sys->Printf(
            "buildvis: wrote visibility.bin: %i rows (of %i sectors) of %i bytes for %i static meshes, %i "
            "bytes\n",
            rows.GetChunkCount(), numSectors, rows.GetChunkSize(), vis.numPlacements, out.GetSize());
    }

    // A visibility block already in the map would be the one the loader
    // reads: the new rows take its place.
    if (map.GetBlockCount() > MAP_BLOCK_VISIBILITY) {
        // Keeps blocks 0 to 6 and drops the rest, so that AddBlock, which adds at the end, puts
        // the rows at index 7.
        zavLumpFile trimmed;
        trimmed.Create();
        for (int b = 0; b < MAP_BLOCK_VISIBILITY; b++) {
            trimmed.AddBlock(map.GetBlock(b), map.GetBlockSize(b));
        }
        map.Copy(trimmed);
    }
    if (map.AddBlock(data, size) < 0) {
        sys->Warning("zavVisBuilder: the map does not fit in memory\n");
        return -1;
    }
    return rows.GetChunkCount();
}

// Checks the spacing before it touches a file, then writes out.map in the end even if Build
// returned -1. Each return after the read frees the buffer first.
void zavVisBuilder::Run(const char *fileName, const char *subdivArg, zavVisBuildHost &host) {
    float spacing = DEFAULT_SPACING;
    if (subdivArg != nullptr) {
        // The argument is in units that GAME_SCALE converts, while DEFAULT_SPACING is used as it
        // stands.
        spacing = static_cast<float>(std::atof(subdivArg)) * GAME_SCALE;
    }
    // Zero (or text that is no number) would subdivide without end.
    if (!(spacing > 0.0f) || !std::isfinite(spacing)) {
        sys->Printf("%s", USAGE);
        return;
    }

    uint8_t *buffer = nullptr;
    // A size of zero is an empty file and a negative one a failed read. The two get different
    // messages, and a buffer may have to be freed in either case.
    const int size = zavPakFile::ReadLooseFile(fileName, &buffer);
    if (size <= 0) {
        if (buffer != nullptr) {
            zavFree(buffer);
        }
        if (size == 0) {
            Tool_NothingWritten("buildvis", "the map %s is empty", fileName);
        } else {
            Tool_LooseNotFound("buildvis", "the map", fileName);
        }
        return;
    }
    zavLumpFile in;
    if (!in.SetData(buffer, size)) {
        Tool_NothingWritten("buildvis", "%s is not a map", fileName);
        zavFree(buffer);
        return;
    }
    zavLumpFile copy;
    copy.Copy(in);
    zavLumpFile map;
    map.Copy(copy);
    const int rows = Build(map, spacing, host);
    // The program is quitting, so not even the copy of the map is written.
    if (rows == STOPPED) {
        zavFree(buffer);
        return;
    }
    if (map.WriteFile("out.map")) {
        if (rows > 0) {
            sys->Printf("buildvis: wrote out.map: %s with its visibility block of %i rows, %i blocks, %i bytes\n",
                        fileName, rows, map.GetBlockCount(), map.GetSize());
        } else {
            sys->Printf("buildvis: wrote out.map: %s unchanged, without visibility, %i blocks, %i bytes\n", fileName,
                        map.GetBlockCount(), map.GetSize());
        }
    }
    zavFree(buffer);
}
