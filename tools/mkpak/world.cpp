// The demo episode's world: the hub (first map of a new game), the arena
// (second and last map, the credits roll at its exit) and the training map
// of the title menu, drawn as tile rows for the map builder; and the
// textures their materials (materials/world.zmat) and the sun's lens flare
// sample.
#include <cmath>
#include <cstdint>

#include "mkpak.h"
#include "worldBuild.h"
#include "writers/modelWriter.h"

namespace {

const char *const FLOOR_STONE = "materials/world/floor_stone";
const char *const FLOOR_METAL = "materials/world/floor_metal";
const char *const FLOOR_GRASS = "materials/world/floor_grass";
const char *const FLOOR_POOL = "materials/world/floor_pool";
const char *const FLOOR_SAND = "materials/world/floor_sand";
const char *const WALL_BRICK_X = "materials/world/wall_brick_x";
const char *const WALL_BRICK_Y = "materials/world/wall_brick_y";
const char *const WALL_METAL_X = "materials/world/wall_metal_x";
const char *const WALL_METAL_Y = "materials/world/wall_metal_y";
const char *const WALL_COURT_X = "materials/world/wall_court_x";
const char *const WALL_COURT_Y = "materials/world/wall_court_y";
const char *const CEILING = "materials/world/ceiling";
const char *const WATER = "materials/world/water";
const char *const SKY = "materials/world/sky";

// Map ids, script numbers and target ids the level scripts, the hub
// definition and the key definition share.
constexpr int ARENA_ENTRY_TID = 100;  // warp destination of the gold key's exit warp; the entry's checkpoint
constexpr int ARENA_SAVE_TID = 101;   // the save alcove's checkpoint: a load puts the player there

worldTileKind Room(int area, float floor, float ceiling, const char *floorMat, const char *wallX, const char *wallY,
                   const char *ceilingMat) {
    worldTileKind k;
    k.area = area;
    k.floor = floor;
    k.ceiling = ceiling;
    k.floorMaterial = floorMat;
    k.wallMaterialX = wallX;
    k.wallMaterialY = wallY;
    k.ceilingMaterial = ceilingMat != nullptr ? ceilingMat : "";
    return k;
}

worldTileKind Indoor(int area, float floor, float ceiling, const char *floorMat) {
    return Room(area, floor, ceiling, floorMat, WALL_BRICK_X, WALL_BRICK_Y, CEILING);
}

worldTileKind Outdoor(int area, float floor, const char *floorMat) {
    return Room(area, floor, 640.0f, floorMat, WALL_COURT_X, WALL_COURT_Y, nullptr);
}

worldTileKind Ramp(worldTileKind k, int axis, float start, float rise) {
    k.rampAxis = axis;
    k.rampStart = start;
    k.rampRise = rise;
    return k;
}

worldAreaDesc Area(uint32_t flags, const uint8_t fog[3], int environment, int music, int event = 0) {
    worldAreaDesc a;
    a.flags = flags | (event != 0 ? WORLD_AREA_EVENT : 0u);
    for (int k = 0; k < 3; k++) {
        a.fog[k] = fog[k];
        a.underFog[k] = static_cast<uint8_t>(fog[k] / 3);
    }
    a.environment = environment;
    a.music = music;
    a.event = event;
    return a;
}

// Outdoor areas: sky and sun, a far fog in the sky's colour and clouds. The
// cloud layers' height follows the sky value: from about 80 up their edges
// stay above the top of a level view, and below about 51 the lowest layer
// comes under the 320-unit ceilings of the rooms that look out (LookingOut),
// where it would be drawn over them; 56 keeps the clouds in sight over the
// courtyard's walls and above those ceilings.
worldAreaDesc OpenSky(const uint8_t fog[3], int environment, int music, int event = 0) {
    worldAreaDesc a = Area(WORLD_AREA_DRAWSKY | WORLD_AREA_DRAWSUN, fog, environment, music, event);
    a.fogNear = 1536.0f;
    a.fogFar = 6144.0f;
    a.sky = 56.0f;
    return a;
}

// A roofed area from which an open one can be seen. The scene draws the sky
// (the clear colour is the fog colour, the clouds and the sun) of the area
// the viewer stands in, so such an area takes the open area's sky and fog to
// show it through the opening; its ceiling hides the rest.
worldAreaDesc LookingOut(worldAreaDesc a, const worldAreaDesc &open) {
    a.flags |= open.flags & (WORLD_AREA_DRAWSKY | WORLD_AREA_DRAWSUN);
    for (int k = 0; k < 3; k++) {
        a.fog[k] = open.fog[k];
    }
    a.fogNear = open.fogNear;
    a.fogFar = open.fogFar;
    a.sky = open.sky;
    return a;
}

worldAreaDesc Pool(worldAreaDesc a, float water) {
    a.flags |= WORLD_AREA_WATER;
    a.water = water;
    a.underFog[0] = 20;
    a.underFog[1] = 70;
    a.underFog[2] = 90;
    a.footstep = 3;
    return a;
}

worldPlacement At(const char *def, float column, float row, float yaw = 0.0f, int tid = 0) {
    worldPlacement p;
    p.definition = def;
    p.column = column;
    p.row = row;
    p.yawDegrees = yaw;
    p.tid = tid;
    return p;
}

// A guard asleep at its post until its target id is triggered (the level
// script of an area event).
worldPlacement Guard(const char *def, float column, float row, float yaw, int tid) {
    worldPlacement p = At(def, column, row, yaw, tid);
    p.sleeps = true;
    return p;
}

// A warp destination (also a checkpoint) where the player arrives facing
// facingDegrees: arriving turns the player half round from the
// destination's own yaw, so the destination faces the other way.
worldPlacement Arrival(float column, float row, float facingDegrees, int tid) {
    return At("warpDestination", column, row, facingDegrees + 180.0f, tid);
}

// Environment entries (defs/environmentInfo.txt, 1-based here) and music
// list entries (defs/fileLookup.txt).
enum { ENV_HALL = 1, ENV_OUTDOOR = 2, ENV_CORRIDOR = 3, ENV_POOL = 4, ENV_ARENA = 5 };
enum { MUSIC_HUB = 0, MUSIC_ARENA = 1, MUSIC_TRAINING = 2 };

const uint8_t FOG_HALL[3] = {40, 36, 32};
const uint8_t FOG_CORRIDOR[3] = {28, 30, 38};
const uint8_t FOG_SKY[3] = {118, 150, 196};
const uint8_t FOG_ARENA[3] = {150, 120, 96};

// The hub: a hall with the player start and every pickup, a courtyard under
// the sky with a pool and the enemies, and a corridor whose ramp climbs to a
// gallery holding the gold key and the beacon. Map scripts (maps/hub.txt):
// 0 level start and its opening shot over the courtyard, 1 hall exit,
// 2 courtyard door, 3 pool, 4 the delayed one.
worldMapDesc Hub() {
    worldMapDesc d;
    d.name = "hub";
    d.text = "Demo hub";
    d.sky = SKY;
    d.waterMaterial = WATER;
    d.lightDirection[0] = 0.45f;
    d.lightDirection[1] = 0.6f;
    d.lightDirection[2] = -0.66f;
    d.rows = {
        "####################", "#hhhhhhh#yyyyyyyyyy#", "#hhhhhhh#yyyyyyyyyy#", "#hhhhhhhgyyppppppyy#",
        "#hhhhhhh#yyppppppyy#", "#hhhhhhh#yyppppppyy#", "#hhhhhhh#yyppppppyy#", "#hhhhhhh#yyyyyyyyyy#",
        "###e#####yyyyyyyyyy#", "###c################", "###crrrruuuuuu######", "###crrrruuuuuu######",
        "####################",
    };
    // The hall and its exit see the courtyard through the door.
    const worldAreaDesc courtyard = OpenSky(FOG_SKY, ENV_OUTDOOR, MUSIC_HUB);
    d.areas = {
        LookingOut(Area(0, FOG_HALL, ENV_HALL, MUSIC_HUB), courtyard),     // 0 hall
        LookingOut(Area(0, FOG_HALL, ENV_HALL, MUSIC_HUB, 1), courtyard),  // 1 hall exit
        Area(0, FOG_CORRIDOR, ENV_CORRIDOR, MUSIC_HUB),                    // 2 corridor and ramp
        Area(0, FOG_CORRIDOR, ENV_CORRIDOR, MUSIC_HUB),                    // 3 gallery
        LookingOut(Area(0, FOG_HALL, ENV_HALL, MUSIC_HUB, 2), courtyard),  // 4 courtyard door
        courtyard,                                                         // 5 courtyard
        Pool(OpenSky(FOG_SKY, ENV_POOL, MUSIC_HUB, 3), -24.0f),            // 6 pool
    };
    d.kinds['h'] = Indoor(0, 0, 320, FLOOR_STONE);
    d.kinds['e'] = Indoor(1, 0, 256, FLOOR_STONE);
    d.kinds['c'] = Indoor(2, 0, 256, FLOOR_METAL);
    // Up 128 over four tiles, from column 4 to the gallery at column 8.
    d.kinds['r'] = Ramp(Room(2, 0, 384, FLOOR_METAL, WALL_METAL_X, WALL_METAL_Y, CEILING), 0, 4.0f, 32.0f);
    d.kinds['u'] = Room(3, 128, 384, FLOOR_METAL, WALL_METAL_X, WALL_METAL_Y, CEILING);
    d.kinds['g'] = Indoor(4, 0, 256, FLOOR_STONE);
    d.kinds['y'] = Outdoor(5, 0, FLOOR_GRASS);
    d.kinds['p'] = Outdoor(6, -128, FLOOR_POOL);
    d.actors = {
        At("player", 2.5f, 6.5f, 0.0f),
        At("healthVial", 2.5f, 2.5f),
        At("armourShard", 3.5f, 2.5f),
        At("ammoPistol", 4.5f, 2.5f),
        At("ammoLauncher", 5.5f, 2.5f),
        At("backpack", 6.5f, 2.5f),
        At("weaponPistol", 4.5f, 5.5f),
        At("weaponLauncher", 6.5f, 5.5f),
        At("spiritOrb", 10.5f, 7.5f),
        At("lifeForce", 17.5f, 1.5f),
        Guard("demoGrunt", 15.5f, 2.0f, 315.0f, 10),    // over the pool, its back to the door
        Guard("demoSpitter", 17.5f, 7.5f, 250.0f, 11),  // its back to the door too
        At("demoBeacon", 12.5f, 11.5f, 0.0f, 50),
        At("keyGold", 13.5f, 10.5f),
    };
    return d;
}

// The arena: entered from the south, where the gold key's exit warp lands,
// beside an alcove that offers to save the game, an open square with the
// guards, and the exit gate in the north whose event rolls the credits. The
// guards sleep until the player comes: the entry wakes a grunt and the
// spitter, the square's middle row the other grunt. The entry and the
// alcove, the checkpoints a dead player is reborn at, leave room for the
// reborn shot, which circles him some 123 units away: a smaller room puts
// the camera behind its walls. Map scripts (maps/arena.txt): 0 level start,
// 1 entry, 2 exit, 3 the square's middle.
worldMapDesc Arena() {
    worldMapDesc d;
    d.name = "arena";
    d.text = "Demo arena";
    d.sky = SKY;
    d.lightDirection[0] = -0.5f;
    d.lightDirection[1] = 0.4f;
    d.lightDirection[2] = -0.76f;
    d.rows = {
        "################", "######xxx#######", "######ggg#######", "#aaaaaaaaaaaaaa#", "#aaaaaaaaaaaaaa#",
        "#aaaaaaaaaaaaaa#", "#mmmmmmmmmmmmmm#", "#aaaaaaaaaaaaaa#", "#aaaaaaaaaaaaaa#", "######nnn#######",
        "###vvvsss#######", "###vvvsss#######", "################",
    };
    // Every passage opens onto the square.
    const worldAreaDesc open = OpenSky(FOG_ARENA, ENV_ARENA, MUSIC_ARENA);
    worldAreaDesc save = LookingOut(Area(WORLD_AREA_SAVEGAME, FOG_CORRIDOR, ENV_CORRIDOR, MUSIC_ARENA), open);
    save.checkpoint = ARENA_SAVE_TID;
    // The key that led here is used up: a player who dies before the save
    // alcove is reborn where he arrived, not in the hub without the key.
    worldAreaDesc entry = LookingOut(Area(WORLD_AREA_CHECKPOINT, FOG_CORRIDOR, ENV_CORRIDOR, MUSIC_ARENA), open);
    entry.checkpoint = ARENA_ENTRY_TID;
    d.areas = {
        open,                                                                   // 0 the square
        entry,                                                                  // 1 entry
        LookingOut(Area(0, FOG_CORRIDOR, ENV_CORRIDOR, MUSIC_ARENA, 1), open),  // 2 entry event
        LookingOut(Area(0, FOG_CORRIDOR, ENV_CORRIDOR, MUSIC_ARENA), open),     // 3 gate
        LookingOut(Area(0, FOG_CORRIDOR, ENV_CORRIDOR, MUSIC_ARENA, 2), open),  // 4 exit
        save,                                                                   // 5 the save alcove
        OpenSky(FOG_ARENA, ENV_ARENA, MUSIC_ARENA, 3),                          // 6 the square's middle row
    };
    d.kinds['a'] = Outdoor(0, 0, FLOOR_SAND);
    d.kinds['s'] = Indoor(1, 0, 256, FLOOR_METAL);
    d.kinds['n'] = Indoor(2, 0, 256, FLOOR_METAL);
    d.kinds['g'] = Indoor(3, 0, 256, FLOOR_METAL);
    d.kinds['x'] = Indoor(4, 0, 256, FLOOR_METAL);
    d.kinds['v'] = Indoor(5, 0, 256, FLOOR_STONE);
    d.kinds['m'] = Outdoor(6, 0, FLOOR_SAND);
    d.actors = {
        At("player", 7.5f, 10.5f, 90.0f),
        Arrival(7.5f, 10.5f, 90.0f, ARENA_ENTRY_TID),  // north, up the entry to the square
        Arrival(4.5f, 11.0f, 0.0f, ARENA_SAVE_TID),    // east, out of the save alcove
        Guard("demoGrunt", 3.5f, 4.5f, 270.0f, 20),    // woken by the entry
        Guard("demoGrunt", 12.5f, 4.5f, 270.0f, 21),   // by the square's middle row
        Guard("demoSpitter", 7.5f, 3.5f, 270.0f, 22),  // by the entry
        At("ammoPistol", 2.5f, 8.5f),
        At("ammoLauncher", 13.5f, 8.5f),
        At("healthVial", 7.5f, 6.5f),
        At("armourShard", 10.5f, 6.5f),
    };
    return d;
}

// Training: a room with a pool, a ramp up to the upper room and the goal.
// Map scripts (maps/training.txt): 0 start, 1 pool, 2 ramp, 3 goal.
worldMapDesc Training() {
    worldMapDesc d;
    d.name = "training";
    d.text = "Demo training";
    d.waterMaterial = WATER;
    d.rows = {
        "################", "#ttttttt#uuuuu##", "#ttttttt#uuuuu##", "#tpppppt#uuuuu##", "#tpppppt#uuuuu##",
        "#tpppppt#uuuuu##", "#ttttttt#uuuuu##", "#tttt####uuxuu##", "#tttvrrrruuuuu##", "################",
    };
    d.areas = {
        Area(0, FOG_HALL, ENV_HALL, MUSIC_TRAINING),                   // 0 room
        Pool(Area(0, FOG_HALL, ENV_POOL, MUSIC_TRAINING, 1), -24.0f),  // 1 pool
        Area(0, FOG_CORRIDOR, ENV_CORRIDOR, MUSIC_TRAINING, 2),        // 2 foot of the ramp
        Area(0, FOG_CORRIDOR, ENV_CORRIDOR, MUSIC_TRAINING),           // 3 ramp and upper room
        Area(0, FOG_CORRIDOR, ENV_CORRIDOR, MUSIC_TRAINING, 3),        // 4 goal
    };
    d.kinds['t'] = Indoor(0, 0, 320, FLOOR_STONE);
    d.kinds['p'] = Indoor(1, -128, 320, FLOOR_POOL);
    d.kinds['v'] = Indoor(2, 0, 320, FLOOR_STONE);
    d.kinds['r'] = Ramp(Room(3, 0, 384, FLOOR_METAL, WALL_METAL_X, WALL_METAL_Y, CEILING), 0, 5.0f, 32.0f);
    d.kinds['u'] = Room(3, 128, 384, FLOOR_METAL, WALL_METAL_X, WALL_METAL_Y, CEILING);
    d.kinds['x'] = Room(4, 128, 384, FLOOR_METAL, WALL_METAL_X, WALL_METAL_Y, CEILING);
    d.actors = {
        // Clear of the walls by more than the reborn shot's circle (see Arena).
        At("player", 2.5f, 2.5f, 0.0f),
        At("healthVial", 6.5f, 6.5f),
    };
    return d;
}

// --- Textures ---

// Smooth value noise that repeats every period texels.
double Hash(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return static_cast<double>(h & 0xFFFFFF) / 16777215.0;
}

double Noise(double x, double y, int period, uint32_t seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) {
        return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Four octaves over a size-texel picture, in 0..1, tileable.
double Fractal(int x, int y, int size, int cells, uint32_t seed) {
    double sum = 0, weight = 0, amp = 1;
    for (int o = 0; o < 4; o++) {
        const int c = cells << o;
        sum += amp * Noise(x * static_cast<double>(c) / size, y * static_cast<double>(c) / size, c, seed + o);
        weight += amp;
        amp *= 0.5;
    }
    return sum / weight;
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

// A size x size picture from f(x, y, rgba[4]) in 0..255.
template <typename F>
mkpakImage Picture(int size, F f) {
    mkpakImage image;
    image.width = image.height = size;
    image.rgba.resize(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            double c[4] = {0, 0, 0, 255};
            f(x, y, c);
            uint8_t *p = &image.rgba[(static_cast<size_t>(y) * size + x) * 4];
            for (int k = 0; k < 4; k++) {
                p[k] = Byte(c[k]);
            }
        }
    }
    return image;
}

// Base colour shaded by noise; mortar lines where line(x, y) says so.
template <typename Line>
mkpakImage Surface(const double rgb[3], uint32_t seed, double depth, Line line) {
    return Picture(128, [&](int x, int y, double *c) {
        double s = 1.0 - depth + 2.0 * depth * Fractal(x, y, 128, 4, seed);
        s *= line(x, y);
        for (int k = 0; k < 3; k++) {
            c[k] = rgb[k] * s;
        }
    });
}

double Plain(int, int) { return 1.0; }

mkpakImage Clouds() {
    return Picture(256, [](int x, int y, double *c) {
        const double n = Fractal(x, y, 256, 4, 71);
        const double cover = std::fmax(0.0, (n - 0.42) / 0.58);
        c[0] = c[1] = c[2] = 235 + 20 * cover;
        c[3] = 255 * std::pow(cover, 0.8);
    });
}

// A soft round spot; ring: a bright band at radius 0.75 instead.
mkpakImage Flare(bool ring) {
    return Picture(64, [ring](int x, int y, double *c) {
        const double dx = (x + 0.5) / 32.0 - 1.0, dy = (y + 0.5) / 32.0 - 1.0;
        const double r = std::sqrt(dx * dx + dy * dy);
        double a = ring ? std::exp(-std::pow((r - 0.75) / 0.08, 2.0)) : std::exp(-r * r * 4.0);
        a = r >= 1.0 ? 0.0 : a;
        c[0] = 255;
        c[1] = ring ? 200 : 240;
        c[2] = ring ? 140 : 200;
        c[3] = 255 * a;
    });
}

// The beacon: a crystal standing on its tip, 24 wide and 64 high, every
// face showing the whole glow picture.
std::string BeaconModel() {
    const float r = 12.0f, mid = 40.0f, top = 64.0f;
    const float ring[4][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
    writtenSurface_s s;
    s.material = "materials/world/beacon";
    for (int i = 0; i < 4; i++) {
        const float *a = ring[i];
        const float *b = ring[(i + 1) % 4];
        for (float tip : {0.0f, top}) {
            const float nx = (a[0] + b[0]) * 0.5f, ny = (a[1] + b[1]) * 0.5f;
            const float nz = tip > 0 ? 0.5f : -0.5f;
            const int base = static_cast<int>(s.vertices.size());
            s.vertices.push_back({a[0], a[1], mid, 0, 1, nx, ny, nz});
            s.vertices.push_back({b[0], b[1], mid, 1, 1, nx, ny, nz});
            s.vertices.push_back({0, 0, tip, 0.5f, 0, nx, ny, nz});
            for (int k : {0, 1, 2}) {
                s.indices.push_back(base + k);
            }
        }
    }
    writtenModel_s m;
    const float bounds[6] = {-r, -r, 0, r, r, top};
    for (int k = 0; k < 6; k++) {
        m.bounds[k] = bounds[k];
    }
    m.nodes.resize(1);
    m.nodes[0].objects.push_back({{s}});
    return WriteModel(m);
}

}  // namespace

std::vector<mkpakPicture> MakeWorldTextures() {
    const double stone[3] = {150, 142, 128}, metal[3] = {110, 118, 128}, grass[3] = {84, 130, 62},
                 pool[3] = {70, 150, 160}, sand[3] = {200, 170, 120}, brick[3] = {160, 92, 70},
                 court[3] = {176, 168, 150}, ceiling[3] = {96, 90, 84}, water[3] = {40, 110, 150};
    auto flags = [](int x, int y) { return (x % 64 < 2 || y % 64 < 2) ? 0.55 : 1.0; };
    auto bricks = [](int x, int y) {
        const int row = y / 16;
        const int bx = (x + (row % 2) * 16) % 32;
        return (y % 16 < 2 || bx < 2) ? 0.5 : 1.0;
    };
    auto plates = [](int x, int y) {
        const int px = x % 64, py = y % 64;
        const bool rivet = (px - 6) * (px - 6) + (py - 6) * (py - 6) < 5;
        return px < 2 || py < 2 ? 0.45 : (rivet ? 1.35 : 1.0);
    };
    auto blocks = [](int x, int y) { return (y % 64 < 3 || (x + (y / 64) * 32) % 64 < 3) ? 0.6 : 1.0; };
    auto poolTiles = [](int x, int y) { return (x % 16 == 0 || y % 16 == 0) ? 0.7 : 1.0; };
    std::vector<mkpakPicture> out = {
        {"textures/world/floor_stone.png", Surface(stone, 11, 0.25, flags)},
        {"textures/world/floor_metal.png", Surface(metal, 12, 0.15, plates)},
        {"textures/world/floor_grass.png", Surface(grass, 13, 0.35, Plain)},
        {"textures/world/floor_pool.png", Surface(pool, 14, 0.1, poolTiles)},
        {"textures/world/floor_sand.png", Surface(sand, 15, 0.2, Plain)},
        {"textures/world/wall_brick.png", Surface(brick, 16, 0.2, bricks)},
        {"textures/world/wall_metal.png", Surface(metal, 17, 0.12, plates)},
        {"textures/world/wall_court.png", Surface(court, 18, 0.2, blocks)},
        {"textures/world/ceiling.png", Surface(ceiling, 19, 0.2, flags)},
        {"textures/world/water.png", Surface(water, 20, 0.3, Plain)},
        {"textures/world/clouds.png", Clouds()},
        {"textures/world/flare_glow.png", Flare(false)},
        {"textures/world/flare_ring.png", Flare(true)},
    };
    return out;
}

std::vector<worldMapDesc> DemoWorldMaps() { return {Hub(), Arena(), Training()}; }

bool MakeWorldFiles(const std::string &dataDir, std::vector<mkpakFile> &files, std::string &warnings,
                    std::string &error) {
    const worldActorDefs defs = ReadWorldActorDefs(dataDir + "/defs/actors", warnings);
    for (const worldMapDesc &d : DemoWorldMaps()) {
        const worldBuilt b = BuildWorldMap(d, defs, warnings);
        if (!b.error.empty()) {
            error = b.error;
            return false;
        }
        files.push_back({"maps/" + d.name + ".map", std::vector<uint8_t>(b.map.begin(), b.map.end())});
        files.push_back({"models/world/" + d.name + ".bin", std::vector<uint8_t>(b.model.begin(), b.model.end())});
    }
    const std::string beacon = BeaconModel();
    files.push_back({"models/world/beacon.bin", std::vector<uint8_t>(beacon.begin(), beacon.end())});
    return true;
}
