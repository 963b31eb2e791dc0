// The demo level: two square rooms side by side, the player start in the
// west one and a health vial in the east one. Built with the map writer the
// world's tests use, so the package and the tests agree on the file layout.
// The world draws only static meshes, so the floors, ceilings and walls are
// generated models placed in the map's grid cell; the vial's model is named
// by its actor record.
#include "mkpak.h"

#include <cmath>

#include "writers/mapWriter.h"
#include "writers/modelWriter.h"

namespace {

constexpr float ROOM_SIZE = 1024.0f;
constexpr float ROOM_HEIGHT = 256.0f;
constexpr float TEXTURE_REPEAT = 256.0f;  // world units per texture repeat
// The areas' static-mesh group: every mesh belongs to it, so both rooms see all.
constexpr uint32_t MESH_GROUP = 0x1;
// The player's radius and wall radius (defs/actors/player.txt). The sectors
// reach the drawn walls; the collision keeps the player its wall radius off
// their edges.
constexpr float PLAYER_RADIUS = 30.72f;

// A rectangle as two triangles: corner o, edges u and v (lengths in world
// units), texture coordinates from the edge lengths so the pattern keeps its
// size whatever the rectangle's.
writtenSurface_s Quad(const std::string &material, const float o[3], const float u[3], const float v[3], float uLength,
                      float vLength) {
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float &c : n) {
        c /= len;
    }
    writtenSurface_s s;
    s.material = material;
    const float su = uLength / TEXTURE_REPEAT;
    const float sv = vLength / TEXTURE_REPEAT;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto &c : corners) {
        testVertex vert;
        for (int k = 0; k < 3; k++) {
            vert[static_cast<size_t>(k)] = o[k] + u[k] * uLength * c[0] + v[k] * vLength * c[1];
        }
        vert[3] = su * c[0];
        vert[4] = sv * c[1];
        vert[5] = n[0];
        vert[6] = n[1];
        vert[7] = n[2];
        s.vertices.push_back(vert);
    }
    s.indices = {0, 1, 2, 0, 2, 3};
    return s;
}

std::string OneSurfaceModel(const writtenSurface_s &surface, const float mins[3], const float maxs[3]) {
    writtenModel_s m;
    for (int k = 0; k < 3; k++) {
        m.bounds[k] = mins[k];
        m.bounds[3 + k] = maxs[k];
    }
    m.nodes.resize(1);
    m.nodes[0].objects.push_back({{surface}});
    return WriteModel(m);
}

writtenStaticMesh_s Place(const std::string &model, float x, float y, float z, float yawDegrees, const float mins[3],
                          const float maxs[3]) {
    return PlaceMesh(model, x, y, z, yawDegrees, mins, maxs, MESH_GROUP);
}

const char *const FLOOR_WEST = "models/demo/floor_west.bin";
const char *const FLOOR_EAST = "models/demo/floor_east.bin";
const char *const CEILING = "models/demo/ceiling.bin";
const char *const WALL_LIT = "models/demo/wall_lit.bin";
const char *const WALL_SHADE = "models/demo/wall_shade.bin";

const char *const HEALTH_VIAL = "models/demo/health_vial.bin";

const float FLAT_MIN[3] = {0, 0, 0};
const float FLAT_MAX[3] = {ROOM_SIZE, ROOM_SIZE, 0};
const float WALL_MIN[3] = {0, 0, 0};
const float WALL_MAX[3] = {ROOM_SIZE, 0, ROOM_HEIGHT};

// The health vial: a squat bottle standing on its origin, a 10 x 10 x 10 body
// under a 4 x 4 x 6 neck, every face showing the whole vial picture.
constexpr float VIAL_BODY = 10.0f;
constexpr float VIAL_NECK = 4.0f;
constexpr float VIAL_NECK_HEIGHT = 6.0f;
const float VIAL_MIN[3] = {-VIAL_BODY / 2, -VIAL_BODY / 2, 0};
const float VIAL_MAX[3] = {VIAL_BODY / 2, VIAL_BODY / 2, VIAL_BODY + VIAL_NECK_HEIGHT};

// Appends the six faces of the box mins..maxs to s, each face's normal
// pointing out and its texture coordinates spanning 0..1.
void AddBox(writtenSurface_s &s, const float mins[3], const float maxs[3]) {
    // Per face: outward axis and sign, then the two axes across it.
    const struct {
        int axis;
        float sign;
        int u;
        int v;
    } faces[] = {{0, 1, 1, 2}, {0, -1, 1, 2}, {1, 1, 0, 2}, {1, -1, 0, 2}, {2, 1, 0, 1}, {2, -1, 0, 1}};
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto &f : faces) {
        const int base = static_cast<int>(s.vertices.size());
        for (const auto &c : corners) {
            testVertex vert{};
            vert[static_cast<size_t>(f.axis)] = f.sign > 0 ? maxs[f.axis] : mins[f.axis];
            vert[static_cast<size_t>(f.u)] = mins[f.u] + (maxs[f.u] - mins[f.u]) * c[0];
            vert[static_cast<size_t>(f.v)] = mins[f.v] + (maxs[f.v] - mins[f.v]) * c[1];
            vert[3] = c[0];
            vert[4] = 1.0f - c[1];  // picture top row at the top of the face
            vert[5 + static_cast<size_t>(f.axis)] = f.sign;
            s.vertices.push_back(vert);
        }
        for (int i : {0, 1, 2, 0, 2, 3}) {
            s.indices.push_back(base + i);
        }
    }
}

writtenSurface_s VialSurface() {
    writtenSurface_s s;
    s.material = "materials/demo/health_vial";
    const float neckMin[3] = {-VIAL_NECK / 2, -VIAL_NECK / 2, VIAL_BODY};
    const float neckMax[3] = {VIAL_NECK / 2, VIAL_NECK / 2, VIAL_BODY + VIAL_NECK_HEIGHT};
    const float bodyMax[3] = {VIAL_BODY / 2, VIAL_BODY / 2, VIAL_BODY};
    AddBox(s, VIAL_MIN, bodyMax);
    AddBox(s, neckMin, neckMax);
    return s;
}

}  // namespace

std::vector<mkpakFile> MakeDemoModels() {
    const float origin[3] = {0, 0, 0};
    const float far[3] = {ROOM_SIZE, 0, 0};
    const float minusX[3] = {-1, 0, 0};
    const float x[3] = {1, 0, 0};
    const float y[3] = {0, 1, 0};
    const float z[3] = {0, 0, 1};
    // Floors face up, the ceiling down (u and v swapped), walls face +y
    // (into the room once placed).
    const struct {
        const char *name;
        writtenSurface_s surface;
        const float *mins;
        const float *maxs;
    } models[] = {
        {FLOOR_WEST, Quad("materials/demo/floor_west", origin, x, y, ROOM_SIZE, ROOM_SIZE), FLAT_MIN, FLAT_MAX},
        {FLOOR_EAST, Quad("materials/demo/floor_east", origin, x, y, ROOM_SIZE, ROOM_SIZE), FLAT_MIN, FLAT_MAX},
        {CEILING, Quad("materials/demo/ceiling", origin, y, x, ROOM_SIZE, ROOM_SIZE), FLAT_MIN, FLAT_MAX},
        {WALL_LIT, Quad("materials/demo/wall_lit", far, minusX, z, ROOM_SIZE, ROOM_HEIGHT), WALL_MIN, WALL_MAX},
        {WALL_SHADE, Quad("materials/demo/wall_shade", far, minusX, z, ROOM_SIZE, ROOM_HEIGHT), WALL_MIN, WALL_MAX},
        {HEALTH_VIAL, VialSurface(), VIAL_MIN, VIAL_MAX},
    };
    std::vector<mkpakFile> files;
    for (const auto &m : models) {
        const std::string bytes = OneSurfaceModel(m.surface, m.mins, m.maxs);
        files.push_back({m.name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    return files;
}

writtenMap_s DemoMapDescription() {
    writtenMap_s m;
    m.text = "demo";
    m.lightDirection[0] = 0.3f;
    m.lightDirection[1] = 0.5f;
    m.lightDirection[2] = -0.8f;
    // Shared vertices share heights, so both rooms have one floor and ceiling.
    const float lo = 0.0f;
    const float mid = ROOM_SIZE;
    const float hiX = 2 * ROOM_SIZE;
    const float hiY = ROOM_SIZE;
    m.vertices = {
        {lo, lo, 0, ROOM_HEIGHT},  {mid, lo, 0, ROOM_HEIGHT}, {mid, hiY, 0, ROOM_HEIGHT},
        {lo, hiY, 0, ROOM_HEIGHT}, {hiX, lo, 0, ROOM_HEIGHT}, {hiX, hiY, 0, ROOM_HEIGHT},
    };
    m.areas.resize(2);
    for (writtenArea_s &a : m.areas) {
        a.bytes[0] = a.bytes[1] = a.bytes[2] = 24;  // fog and clear colour
        a.bytes[6] = MESH_GROUP;
        a.values[1] = 2048.0f;  // fog near
        a.values[3] = 4096.0f;  // fog far, also the view's depth
    }
    // Counter-clockwise triangles; link k is the neighbour across edge k
    // (edge 0: v0-v2, edge 1: v0-v1, edge 2: v1-v2), -1 a wall.
    struct Tri {
        int area;
        int v[3];
        int link[3];
    };
    const Tri tris[] = {
        {0, {0, 1, 2}, {1, -1, 3}},   // west room, south half
        {0, {0, 2, 3}, {-1, 0, -1}},  // west room, north half
        {1, {1, 4, 5}, {3, -1, -1}},  // east room, south half
        {1, {1, 5, 2}, {0, 2, -1}},   // east room, north half
    };
    for (const Tri &t : tris) {
        writtenSector_s s;
        s.area = t.area;
        for (int k = 0; k < 3; k++) {
            s.v[k] = t.v[k];
            s.link[k] = t.link[k];
        }
        m.sectors.push_back(s);
    }
    m.columns = 1;
    m.rows = 1;
    m.cells.resize(1);
    m.cells[0].max[0] = 2048;
    m.cells[0].max[1] = 1024;

    // Floors and ceilings per room; walls all round, the x-facing ones
    // shaded darker since the world program does no lighting.
    std::vector<writtenStaticMesh_s> &meshes = m.cells[0].meshes;
    meshes.push_back(Place(FLOOR_WEST, 0, 0, 0, 0, FLAT_MIN, FLAT_MAX));
    meshes.push_back(Place(FLOOR_EAST, ROOM_SIZE, 0, 0, 0, FLAT_MIN, FLAT_MAX));
    for (float x : {0.0f, ROOM_SIZE}) {
        meshes.push_back(Place(CEILING, x, 0, ROOM_HEIGHT, 0, FLAT_MIN, FLAT_MAX));
        meshes.push_back(Place(WALL_LIT, x, 0, 0, 0, WALL_MIN, WALL_MAX));                        // south
        meshes.push_back(Place(WALL_LIT, x + ROOM_SIZE, ROOM_SIZE, 0, 180, WALL_MIN, WALL_MAX));  // north
    }
    meshes.push_back(Place(WALL_SHADE, 0, ROOM_SIZE, 0, -90, WALL_MIN, WALL_MAX));     // west
    meshes.push_back(Place(WALL_SHADE, 2 * ROOM_SIZE, 0, 0, 90, WALL_MIN, WALL_MAX));  // east

    // Actor type 0: the player (defs/actors/player.txt).
    writtenActor_s start;
    start.type = 0;
    start.origin[0] = 256;
    start.origin[1] = 768;
    start.sector = 1;
    start.yaw = 1.5707964f;  // facing east, down both rooms
    // Map actors take their size from the record, not the definition: the
    // player's matches defs/actors/player.txt.
    const float playerMin[3] = {-PLAYER_RADIUS, -PLAYER_RADIUS, 0.0f};
    const float playerMax[3] = {PLAYER_RADIUS, PLAYER_RADIUS, 81.92f};
    for (int k = 0; k < 3; k++) {
        start.values[k] = playerMin[k];
        start.values[3 + k] = playerMax[k];
    }
    start.values[6] = PLAYER_RADIUS;  // radius
    start.values[7] = PLAYER_RADIUS;  // wall radius
    start.values[8] = 81.92f;         // height
    start.values[9] = 16.0f;          // step height
    m.actors.push_back(start);
    // Type 1: a health vial in the east room (defs/actors/pickups.txt).
    writtenActor_s vial;
    vial.type = 1;
    vial.origin[0] = 1664;
    vial.origin[1] = 384;
    vial.sector = 2;
    // A map actor's model and shape come from its record, not its
    // definition: values 0-5 the bounds the scene culls by (the model's),
    // 6-8 radius, wall radius and height (defs/actors/pickups.txt's).
    vial.hasModel = true;
    vial.model = HEALTH_VIAL;
    for (int k = 0; k < 3; k++) {
        vial.values[k] = VIAL_MIN[k];
        vial.values[3 + k] = VIAL_MAX[k];
    }
    vial.values[6] = 20.48f;
    vial.values[7] = 20.48f;
    vial.values[8] = 20.48f;
    m.actors.push_back(vial);
    return m;
}

std::string MakeDemoMap() { return WriteMap(DemoMapDescription()); }
