// The map builder of the demo episode: a map drawn as rows of tile letters
// (128 units a tile) becomes sectors, areas, one static model holding every
// floor, wall, ceiling and water surface, and the actors placed on it.
//
//   worldMapDesc d;                     // rows, tile kinds, areas, actors
//   worldBuilt b = BuildWorldMap(d, defs, warnings);
//   files: b.map (the ".map"), b.model (the ".bin" the map places)
//
// Corners are shared by every tile that touches them, so neighbouring floors
// meet without steps: a corner takes the highest floor and the lowest
// ceiling of its tiles. A ramp's rows must therefore have walls along its
// sides, and a pool (sunk floor) slopes down over its rim tiles.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Area flag values the maps use (the game's area flags).
enum : uint32_t {
    WORLD_AREA_WATER = 0x1,
    WORLD_AREA_EVENT = 0x10000,
    WORLD_AREA_DRAWSKY = 0x100000,
    WORLD_AREA_CHECKPOINT = 0x4000000,  // a death brings the player back to the warp destination of its tag
    WORLD_AREA_SAVEGAME = 0x8000000,    // offers to save on entry; also a checkpoint
    WORLD_AREA_DRAWSUN = 0x40000000,
};

struct worldAreaDesc {
    uint32_t flags = 0;
    uint8_t fog[3] = {0, 0, 0};       // fog and clear colour
    uint8_t underFog[3] = {0, 0, 0};  // the same under water
    float fogNear = 1024.0f;
    float fogFar = 4096.0f;  // also the view's depth
    float sky = 0.0f;        // sky value: cloud height (value - 5.4) x 10.24 above the eye
    float water = 0.0f;      // water height with WORLD_AREA_WATER
    int environment = 0;     // 1-based entry of defs/environmentInfo.txt (reverb, ambience); 0 none
    int music = -1;          // entry of the music list; -1 stops the music
    int event = 0;           // map script (or target id) of WORLD_AREA_EVENT
    int footstep = 0;        // footstep surface 0..9
    int checkpoint = 0;      // checkpoint tag of WORLD_AREA_CHECKPOINT or WORLD_AREA_SAVEGAME
};

struct worldTileKind {
    int area = 0;
    float floor = 0.0f;
    float ceiling = 256.0f;
    // A ramp rises by rampRise a tile along rampAxis (0 x east, 1 y north),
    // with height floor at tile coordinate rampStart.
    int rampAxis = -1;
    float rampStart = 0.0f;
    float rampRise = 0.0f;
    std::string floorMaterial;
    std::string wallMaterialX;    // walls facing east or west
    std::string wallMaterialY;    // walls facing north or south
    std::string ceilingMaterial;  // empty: open to the sky
};

// An actor by definition name at a tile position (column, row from the top;
// fractions place it inside the tile).
struct worldPlacement {
    std::string definition;
    float column = 0.0f;
    float row = 0.0f;
    float yawDegrees = 0.0f;  // 0 east, 90 north
    int tid = 0;
    int keyIndex = 0;  // the key pickups' bit
    // An enemy only: asleep at its post until its target id is triggered
    // (DemoSleeper).
    bool sleeps = false;
};

struct worldMapDesc {
    std::string name;  // "hub": maps/hub.map, models/world/hub.bin
    std::string text;  // the map's text block
    std::string sky;   // sky material; empty: no cloud layers
    float lightDirection[3] = {0.3f, 0.5f, -0.8f};
    std::vector<std::string> rows;  // first row is the north edge; '#' and ' ' are solid
    std::map<char, worldTileKind> kinds;
    std::vector<worldAreaDesc> areas;
    std::vector<worldPlacement> actors;
    std::string waterMaterial;  // drawn over water areas at their water height
};

// The demo episode's tile maps (world.cpp): the hub, the arena and the
// training map, as the package builds them. Tests read their plans, areas and
// placements.
std::vector<worldMapDesc> DemoWorldMaps();

// What the builder needs of an actor definition ("name type { ... }" under
// defs/actors/).
struct worldActorDef {
    int type = -1;
    std::string classname;
    float radius = 0.0f;
    float wallRadius = 0.0f;
    float height = 0.0f;
    float stepHeight = 0.0f;
    int health = 0;
    std::string model;         // initialModel
    std::string anim;          // initialAnim
    uint32_t spawnFlags1 = 0;  // map.spawnFlags1, the placement's flags
    uint32_t spawnFlags2 = 0;  // map.spawnFlags2
    bool hasSpawnFlags1 = false;
};

using worldActorDefs = std::map<std::string, worldActorDef>;

// Reads every "*.txt" under dir (defs/actors/). Definitions it cannot read
// are skipped with a line in warnings.
worldActorDefs ReadWorldActorDefs(const std::string &dir, std::string &warnings);

struct worldBuilt {
    std::string map;    // the ".map" file
    std::string model;  // the ".bin" of the level's surfaces
    std::string error;  // not empty: the description is broken
};

// Actors whose definition is missing are left out with a line in warnings.
worldBuilt BuildWorldMap(const worldMapDesc &desc, const worldActorDefs &defs, std::string &warnings);
