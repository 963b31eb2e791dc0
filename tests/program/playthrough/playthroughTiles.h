// Where the playthrough's player can walk and shoot: the maps are drawn in
// tiles of 128 units (tools/mkpak/world.cpp), and walkableTiles reads the
// loaded map's tiles from the collision model, a tile free when sectors lie
// under its middle. A careful player walks from tile to tile through free
// ones, never cutting a corner, and keeps out of what he does not mean to
// enter.
//
//   tiles.Refresh(loads);  // after each map load
//   const std::vector<spot> way = tiles.Path(at, HubTile(8.5f, 10.5f), AAF_SAVEGAME);
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "math/mathlib.h"

struct zavSector;

namespace zavPlaythrough {

// Where a tile-map position lies: 128 units a tile, rows counted from the
// map's north edge (the maps' own drawing, tools/mkpak/world.cpp).
struct spot {
    float x, y;
};
constexpr float TILE = 128.0f;
inline spot HubTile(float column, float row) { return {column * TILE, (13.0f - row) * TILE}; }
inline spot ArenaTile(float column, float row) { return {column * TILE, (13.0f - row) * TILE}; }
inline spot TrainingTile(float column, float row) { return {column * TILE, (10.0f - row) * TILE}; }
// The arena's save alcove and its save point, where a saved game goes on.
inline spot ArenaSavePoint() { return ArenaTile(4.5f, 11.0f); }

class walkableTiles {
public:
    static constexpr int SIZE = 32;

    // The loaded map's tiles, read again after each map load.
    void Refresh(int loads);
    static int Tile(float v) { return static_cast<int>(std::floor(v / TILE)); }
    static float Middle(int i) { return (static_cast<float>(i) + 0.5f) * TILE; }
    bool Free(int i, int j) const { return i >= 0 && j >= 0 && i < SIZE && j < SIZE && m_sector[i][j] != nullptr; }
    // The flags of a free tile's area as they are now (an event's flag goes
    // once it has run); 0 for none.
    uint32_t AreaFlags(int i, int j) const;
    // Two tiles side by side (or corner to corner, their two common
    // neighbours joined too) a body walks between: both free, floors a step
    // or a ramp's tile apart.
    bool Joined(int i0, int j0, int i1, int j1) const;
    // Whether a body of the radius walks straight from a to b over joined
    // tiles none of whose areas has a flag of avoid (but one a's has).
    bool Clear(spot a, spot b, float radius, uint32_t avoid) const;
    // Whether a round flying level at the height from a to b crosses only
    // tiles that let it through, as the game's trace of a round does: a tile
    // with no floor (a wall), a blocker or a crawl space stops it, and so do
    // a floor above the round and a low ceiling below it. A drop (a pool's
    // rim, a ledge) does not: the round flies on over it.
    //
    // The round is a body too: it leaves from the weapon's muzzle, right of
    // the line of sight, and is as wide as its effect's radius, so a line
    // that grazes a corner leaves it in the wall. Between the muzzle and
    // the target's body the band it sweeps must be clear as well.
    static constexpr float MUZZLE_AHEAD = 24.0f, MUZZLE_RIGHT = 6.0f, ROUND_RADIUS = 8.0f, TARGET_RADIUS = 24.0f;
    bool Shootable(spot a, spot b, float height) const;
    // What a view ray from the eye meets first, read off the tiles: a wall,
    // a floor or a roofed tile's ceiling (RAY_SOLID), or the sky, over an
    // open tile's ceiling or over the top of a wall beside one (RAY_SKY);
    // RAY_FAR when neither comes within `far`. `height`, when given, takes
    // the height where it ended.
    enum rayEnd { RAY_SOLID, RAY_SKY, RAY_FAR };
    rayEnd ViewRay(const zavVec3 &eye, const zavVec3 &dir, float far, float *height = nullptr) const;
    // The middles of the tiles from a's to b's over joined tiles, b's last,
    // none (but b's) in an area with a flag of avoid that a's has not;
    // empty when there is no way.
    std::vector<spot> Path(spot a, spot b, uint32_t avoid) const;

private:
    int m_loads = -1;
    const zavSector *m_sectors = nullptr;
    uint32_t m_numSectors = 0;
    zavSector *m_sector[SIZE][SIZE] = {};
    float m_floor[SIZE][SIZE] = {};
};

}  // namespace zavPlaythrough
