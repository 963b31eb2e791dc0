// Where the playthrough's player can walk and shoot (playthroughTiles.h).
#include "playthroughTiles.h"
#include "game/world/worldObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "game/world/sector.h"
#include "game/world/world.h"
#include "playthroughReport.h"

namespace zavPlaythrough {

// Samples the loaded map into a 32 by 32 grid of sector pointers and floor heights, then answers
// questions about walking, shooting and seeing from that grid and the sectors it points to.
// Refresh has to come first after a map load, since the const queries read m_sector and m_floor as
// they stand. Joined is the single rule for stepping between tiles. Path searches the grid with
// it, and Clear tests a straight walk with it, while Shootable and ViewRay compare heights along a
// line instead.
void walkableTiles::Refresh(int loads) {
    // The sector array and its count are compared as well as the load number, because the grid
    // holds plain pointers into that array.
    if (loads == m_loads && world.Sectors() == m_sectors && world.NumSectors() == m_numSectors) {
        return;
    }
    m_loads = loads;
    m_sectors = world.Sectors();
    m_numSectors = world.NumSectors();
    // A tile is free when sectors lie under four points around its
    // middle, off the lines a lookup may split the map on.
    const float offsets[4][2] = {{-29.3f, -31.7f}, {31.1f, -27.9f}, {-27.7f, 30.9f}, {30.3f, 29.1f}};
    for (int i = 0; i < SIZE; i++) {
        for (int j = 0; j < SIZE; j++) {
            m_sector[i][j] = nullptr;
            m_floor[i][j] = 0.0f;
            zavSector *first = nullptr;
            float floor = 0.0f;
            int found = 0;
            for (const auto &o : offsets) {
                const zavVec3 point(Middle(i) + o[0], Middle(j) + o[1], 4096.0f);
                // With no world loaded every lookup counts as a miss, so the whole grid ends up
                // not free.
                zavSector *s = world.IsLoaded() ? world.FindSector(nullptr, point) : nullptr;
                if (s != nullptr) {
                    first = first != nullptr ? first : s;
                    floor += s->FloorHeight(point);
                    found++;
                }
            }
            // One miss out of four leaves the tile not free. The first point's sector stands for
            // the whole tile, flags and area included, while the floor is the mean: heights 0, 0,
            // 32 and 32 give 16.
            if (found == 4) {
                m_sector[i][j] = first;
                m_floor[i][j] = floor / 4.0f;
            }
        }
    }
    // The free tiles as the map draws them, north first.
    for (int j = SIZE - 1; j >= 0; j--) {
        std::string row;
        for (int i = 0; i < SIZE; i++) {
            row += !Free(i, j) ? '#' : m_floor[i][j] < -40.0f ? 'v' : m_floor[i][j] > 40.0f ? '^' : '.';
        }
        if (row.find_first_not_of('#') != std::string::npos) {
            Report("event tiles %2d %s", j, row.c_str());
        }
    }
}

uint32_t walkableTiles::AreaFlags(int i, int j) const {
    const zavSector *s = Free(i, j) ? m_sector[i][j] : nullptr;
    return s != nullptr && s->area != nullptr ? s->area->flags : 0u;
}

bool walkableTiles::Joined(int i0, int j0, int i1, int j1) const {
    if (!Free(i0, j0) || !Free(i1, j1) || std::abs(i1 - i0) > 1 || std::abs(j1 - j0) > 1) {
        return false;
    }
    if (std::fabs(m_floor[i0][j0] - m_floor[i1][j1]) > 40.0f) {
        return false;
    }
    // A diagonal needs all four straight steps around the square, so a wall or a high floor at
    // either side blocks it. Those steps are never diagonal, which ends the recursion.
    if (i0 != i1 && j0 != j1) {
        return Joined(i0, j0, i1, j0) && Joined(i0, j0, i0, j1) && Joined(i1, j0, i1, j1) && Joined(i0, j1, i1, j1);
    }
    return true;
}

bool walkableTiles::Clear(spot a, spot b, float radius, uint32_t avoid) const {
    // Out of the kind of area he stands in he may walk.
    avoid &= ~AreaFlags(Tile(a.x), Tile(a.y));
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    // Samples lie less than 16 units apart (a length of 100 gives 7 steps of about 14.3), so no
    // tile's full width is skipped. The added 1 also prevents a division by zero when a equals b.
    const int samples = 1 + static_cast<int>(length / 16.0f);
    int lastI = Tile(a.x), lastJ = Tile(a.y);
    for (int k = 0; k <= samples; k++) {
        const float t = static_cast<float>(k) / static_cast<float>(samples);
        const float x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
        const int ci = Tile(x), cj = Tile(y);
        if (!(ci == lastI && cj == lastJ) && !Joined(lastI, lastJ, ci, cj)) {
            return false;
        }
        lastI = ci;
        lastJ = cj;
        // Nine points of a square around the sample stand for the body. With radius 32 at x = 100,
        // the right-hand points at 132 already test the next tile.
        for (const float ox : {-radius, 0.0f, radius}) {
            for (const float oy : {-radius, 0.0f, radius}) {
                const int i = Tile(x + ox), j = Tile(y + oy);
                if (!(i == ci && j == cj) && !Joined(ci, cj, i, j)) {
                    return false;
                }
                if ((AreaFlags(i, j) & avoid) != 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool walkableTiles::Shootable(spot a, spot b, float height) const {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const float ux = (b.x - a.x) / std::max(1.0f, length), uy = (b.y - a.y) / std::max(1.0f, length);
    // Right of the line, as the view's right hand.
    const float rx = uy, ry = -ux;
    // Fine enough that a line past a corner is seen in the tile it crosses.
    const int samples = 1 + static_cast<int>(length / 2.0f);
    for (int k = 0; k <= samples; k++) {
        const float t = static_cast<float>(k) / static_cast<float>(samples);
        const float along = length * t;
        // At a length of 200 the side lines count from 24 to 176; below 48 only the centre line is
        // tested.
        const bool swept = along >= MUZZLE_AHEAD && along <= length - TARGET_RADIUS;
        // The sides come to 0, -2 and 14: the line of sight, then both edges of a band 16 wide
        // centred 6 to the right.
        for (const float side : {0.0f, MUZZLE_RIGHT - ROUND_RADIUS, MUZZLE_RIGHT + ROUND_RADIUS}) {
            if (side != 0.0f && !swept) {
                continue;
            }
            const float x = a.x + (b.x - a.x) * t + rx * side, y = a.y + (b.y - a.y) * t + ry * side;
            const int i = Tile(x), j = Tile(y);
            if (!Free(i, j) || m_floor[i][j] > height) {
                return false;
            }
            const zavSector *s = m_sector[i][j];
            if ((s->flags & (AAF_BLOCK | AAF_CRAWL)) != 0 ||
                ((s->flags & AAF_CEILING) != 0 && Sector_CeilingHeight(s, x, y) < height)) {
                return false;
            }
        }
    }
    return true;
}

walkableTiles::rayEnd walkableTiles::ViewRay(const zavVec3 &eye, const zavVec3 &dir, float far, float *height) const {
    // The ceiling of the last tile passed, and whether it is open: a wall's
    // top beside an open tile is that tile's ceiling, the sky above it.
    float top = 0.0f;
    bool open = false;
    for (float s = 0.0f; s <= far; s += 4.0f) {
        const zavVec3 p = eye + dir * s;
        if (height != nullptr) {
            *height = p.z;
        }
        const int i = Tile(p.x), j = Tile(p.y);
        if (!Free(i, j)) {
            // If the last sample in an open tile with its top at 256 was at 255, a wall sample at
            // 257 is sky, while one at 200 is solid.
            return open && p.z > top ? RAY_SKY : RAY_SOLID;
        }
        const zavSector *sector = m_sector[i][j];
        if (p.z < m_floor[i][j]) {
            return RAY_SOLID;
        }
        top = Sector_CeilingHeight(sector, p.x, p.y);
        open = (sector->flags & AAF_CEILING) == 0;
        if (p.z > top) {
            return open ? RAY_SKY : RAY_SOLID;
        }
    }
    return RAY_FAR;
}

std::vector<spot> walkableTiles::Path(spot a, spot b, uint32_t avoid) const {
    const int ai = Tile(a.x), aj = Tile(a.y), bi = Tile(b.x), bj = Tile(b.y);
    avoid &= ~AreaFlags(ai, aj);
    // The start need only lie inside the grid, not be free; the goal must be free.
    if (!Free(bi, bj) || ai < 0 || aj < 0 || ai >= SIZE || aj >= SIZE) {
        return {};
    }
    // Breadth-first search: each entry holds the tile it was reached from, -1 means unvisited, and
    // the start points to itself. Tile (2, 5) is stored as 69.
    std::vector<int> from(SIZE * SIZE, -1);
    std::vector<int> queue = {ai * SIZE + aj};
    from[queue[0]] = queue[0];
    for (size_t q = 0; q < queue.size() && from[bi * SIZE + bj] < 0; q++) {
        const int i = queue[q] / SIZE, j = queue[q] % SIZE;
        for (int di = -1; di <= 1; di++) {
            for (int dj = -1; dj <= 1; dj++) {
                const int ni = i + di, nj = j + dj;
                const bool start = q == 0 && !Free(ai, aj);
                // Joined and Free turn down tiles outside the grid, so they must be tested before
                // from is indexed. A start that is not free may step to any free neighbour, and
                // the goal is exempt from avoid.
                if ((di == 0 && dj == 0) || !(Joined(i, j, ni, nj) || (start && Free(ni, nj))) ||
                    from[ni * SIZE + nj] >= 0 || ((AreaFlags(ni, nj) & avoid) != 0 && !(ni == bi && nj == bj))) {
                    continue;
                }
                from[ni * SIZE + nj] = queue[q];
                queue.push_back(ni * SIZE + nj);
            }
        }
    }
    if (from[bi * SIZE + bj] < 0) {
        return {};
    }
    std::vector<spot> out = {b};
    // Walks back from the goal, leaving out the start's own middle. From tile (0, 0) to (2, 0) the
    // result is (192, 64), then b; within one tile it is b alone.
    for (int c = from[bi * SIZE + bj]; c != ai * SIZE + aj; c = from[c]) {
        out.push_back({Middle(c / SIZE), Middle(c % SIZE)});
    }
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace zavPlaythrough
