// The benchmarks' arena: a square level built in code with the map writer
// the world's tests use, floored, roofed and walled with the demo package's
// room models, the player in the middle and the demo's two enemies on a grid
// around it (grunts and spitters in turn), plus a level script whose map
// script threads wake every few ticks. The fixed arena keeps its size for
// every number of enemies (the crowd thickens with their number); the scaled
// one grows with them, at the fixed arena's crowd at 256 enemies. The engaged
// arena is the scaled one with the enemies' sight and leash across the whole
// arena: every enemy sees the player and chases it, whatever the number.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "demoActors.h"
#include "writers/mapWriter.h"

namespace arena {

constexpr float SIZE = 4096.0f;       // the fixed arena's side
constexpr int DENSITY_ENEMIES = 256;  // the scaled arena has the fixed one's crowd at this number
constexpr float ROOM_SIZE = 1024.0f;  // the demo's floor, ceiling and wall models
constexpr float HEIGHT = 256.0f;
constexpr float INSET = 30.72f;  // the player's radius: sectors stop short of the walls
constexpr int SECTOR_GRID = 8;   // 8 x 8 squares of two triangles
constexpr uint32_t MESH_GROUP = 0x1;

// The scaled arena's side for `enemies`: the same area per enemy as the
// fixed arena at DENSITY_ENEMIES, in whole room sizes.
inline float ScaledSize(int enemies) {
    const double side = SIZE * std::sqrt(static_cast<double>(enemies) / DENSITY_ENEMIES);
    return ROOM_SIZE * static_cast<float>(std::max(1.0, std::round(side / ROOM_SIZE)));
}

// The sector under (x, y) of an arena of side size: square (i, j) holds
// triangle 2k (south-east of its diagonal) and 2k + 1 (north-west).
inline int SectorAt(float x, float y, float size = SIZE) {
    const float step = (size - 2 * INSET) / SECTOR_GRID;
    const float u = (x - INSET) / step;
    const float v = (y - INSET) / step;
    const int i = std::clamp(static_cast<int>(u), 0, SECTOR_GRID - 1);
    const int j = std::clamp(static_cast<int>(v), 0, SECTOR_GRID - 1);
    const bool south = (v - static_cast<float>(j)) <= (u - static_cast<float>(i));
    return 2 * (j * SECTOR_GRID + i) + (south ? 0 : 1);
}

// The demo's room models: local bounds (0, 0, 0) to (sx, sy, sz).
inline writtenStaticMesh_s Mesh(const char *model, float x, float y, float z, float yawDegrees, float sx, float sy,
                                float sz) {
    const float mins[3] = {0, 0, 0};
    const float maxs[3] = {sx, sy, sz};
    return PlaceMesh(model, x, y, z, yawDegrees, mins, maxs, MESH_GROUP);
}

// The arena with `enemies` enemies, of side size; reach > 0 is the enemies'
// sight and leash radius, else the demo's.
inline std::string MakeMap(int enemies, float size = SIZE, float reach = 0.0f) {
    const int cellGrid = std::max(1, static_cast<int>(size / ROOM_SIZE));
    writtenMap_s m;
    m.text = "arena";
    m.lightDirection[0] = 0.3f;
    m.lightDirection[1] = 0.5f;
    m.lightDirection[2] = -0.8f;
    const float step = (size - 2 * INSET) / SECTOR_GRID;
    for (int j = 0; j <= SECTOR_GRID; j++) {
        for (int i = 0; i <= SECTOR_GRID; i++) {
            m.vertices.push_back(
                {INSET + step * static_cast<float>(i), INSET + step * static_cast<float>(j), 0, HEIGHT});
        }
    }
    m.areas.resize(1);
    writtenArea_s &area = m.areas[0];
    area.bytes[0] = area.bytes[1] = area.bytes[2] = 24;  // fog and clear colour
    area.bytes[6] = MESH_GROUP;
    area.values[1] = 4096.0f;  // fog near
    area.values[3] = 8192.0f;  // fog far, also the view's depth and the enemies' sight
    // Counter-clockwise; link k is the neighbour across edge k (edge 0: v0-v2,
    // edge 1: v0-v1, edge 2: v1-v2), -1 a wall.
    const auto vertex = [](int i, int j) { return j * (SECTOR_GRID + 1) + i; };
    const auto south = [](int i, int j) { return 2 * (j * SECTOR_GRID + i); };
    for (int j = 0; j < SECTOR_GRID; j++) {
        for (int i = 0; i < SECTOR_GRID; i++) {
            writtenSector_s se;  // a, b, c
            se.v[0] = vertex(i, j);
            se.v[1] = vertex(i + 1, j);
            se.v[2] = vertex(i + 1, j + 1);
            se.link[0] = south(i, j) + 1;
            se.link[1] = j > 0 ? south(i, j - 1) + 1 : -1;
            se.link[2] = i + 1 < SECTOR_GRID ? south(i + 1, j) + 1 : -1;
            writtenSector_s nw;  // a, c, d
            nw.v[0] = vertex(i, j);
            nw.v[1] = vertex(i + 1, j + 1);
            nw.v[2] = vertex(i, j + 1);
            nw.link[0] = i > 0 ? south(i - 1, j) : -1;
            nw.link[1] = south(i, j);
            nw.link[2] = j + 1 < SECTOR_GRID ? south(i, j + 1) : -1;
            m.sectors.push_back(se);
            m.sectors.push_back(nw);
        }
    }

    // One room-sized mesh cell per floor tile: floor and ceiling, and the
    // walls of the cells on the border.
    m.columns = cellGrid;
    m.rows = cellGrid;
    m.cells.resize(cellGrid * cellGrid);
    for (int j = 0; j < cellGrid; j++) {
        for (int i = 0; i < cellGrid; i++) {
            writtenCell_s &cell = m.cells[static_cast<size_t>(j * cellGrid + i)];
            const float x = ROOM_SIZE * static_cast<float>(i);
            const float y = ROOM_SIZE * static_cast<float>(j);
            cell.min[0] = x;
            cell.min[1] = y;
            cell.max[0] = x + ROOM_SIZE;
            cell.max[1] = y + ROOM_SIZE;
            cell.meshes.push_back(Mesh((i + j) % 2 ? "models/demo/floor_east.bin" : "models/demo/floor_west.bin", x, y,
                                       0, 0, ROOM_SIZE, ROOM_SIZE, 0));
            cell.meshes.push_back(Mesh("models/demo/ceiling.bin", x, y, HEIGHT, 0, ROOM_SIZE, ROOM_SIZE, 0));
            if (j == 0) {
                cell.meshes.push_back(Mesh("models/demo/wall_lit.bin", x, y, 0, 0, ROOM_SIZE, 0, HEIGHT));
            }
            if (j == cellGrid - 1) {
                cell.meshes.push_back(
                    Mesh("models/demo/wall_lit.bin", x + ROOM_SIZE, y + ROOM_SIZE, 0, 180, ROOM_SIZE, 0, HEIGHT));
            }
            if (i == 0) {
                cell.meshes.push_back(
                    Mesh("models/demo/wall_shade.bin", x, y + ROOM_SIZE, 0, -90, ROOM_SIZE, 0, HEIGHT));
            }
            if (i == cellGrid - 1) {
                cell.meshes.push_back(
                    Mesh("models/demo/wall_shade.bin", x + ROOM_SIZE, y, 0, 90, ROOM_SIZE, 0, HEIGHT));
            }
        }
    }

    // The player in the middle, as the demo map places it.
    writtenActor_s start;
    start.type = 0;
    start.origin[0] = size / 2;
    start.origin[1] = size / 2;
    start.sector = SectorAt(start.origin[0], start.origin[1], size);
    const float playerMin[3] = {-INSET, -INSET, 0.0f};
    const float playerMax[3] = {INSET, INSET, 81.92f};
    for (int k = 0; k < 3; k++) {
        start.values[k] = playerMin[k];
        start.values[3 + k] = playerMax[k];
    }
    start.values[6] = INSET;
    start.values[7] = INSET;
    start.values[8] = 81.92f;
    start.values[9] = 16.0f;
    m.actors.push_back(start);

    // The enemies on a square grid over the arena, none on the player.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(enemies) + 4)));
    const float spacing = (size - 512.0f) / static_cast<float>(side);
    int placed = 0;
    for (int k = 0; placed < enemies; k++) {
        const int gx = k % side;
        const int gy = k / side;
        const float x = 256.0f + spacing * (static_cast<float>(gx) + 0.5f);
        const float y = 256.0f + spacing * (static_cast<float>(gy) + 0.5f);
        if (std::fabs(x - size / 2) < 96.0f && std::fabs(y - size / 2) < 96.0f) {
            continue;
        }
        const char *kind = placed % 2 == 0 ? "demoGrunt" : "demoSpitter";
        const float yaw = std::atan2(size / 2 - x, size / 2 - y);  // facing the middle
        writtenActor_s enemy = DemoActorRecord(kind, x, y, 0, yaw, SectorAt(x, y, size));
        if (reach > 0.0f) {
            enemy.values[12] = reach * reach;  // squared, as the record keeps them
            enemy.values[13] = reach * reach;
        }
        m.actors.push_back(enemy);
        placed++;
    }
    return WriteMap(m);
}

// The level script: map script 1 is a thread that wakes every few ticks,
// does a little work and sleeps again, as a level's doors and lights do.
inline const char *LevelScript() {
    return "int g_wakes = 0;\n"
           "void mapscript_1_root(zActor @instigator) {\n"
           "    for (;;) {\n"
           "        g_wakes++;\n"
           "        delay(0.05f);\n"
           "    }\n"
           "}\n";
}

}  // namespace arena
