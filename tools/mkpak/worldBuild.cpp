// The tile map builder of the demo episode (worldBuild.h).
#include "worldBuild.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "demoActors.h"
#include "writers/mapWriter.h"
#include "writers/modelWriter.h"

namespace fs = std::filesystem;

namespace {

// Side of a square map tile in world units. Grid coordinates count tiles from the south-west
// corner, and multiplying by this gives world x (east) and y (north).
constexpr float TILE = 128.0f;
// Exactly two tiles. Wall relies on that ratio to keep its texture continuous where a side runs in
// the negative direction.
constexpr float TEXTURE_REPEAT = 256.0f;  // world units per texture repeat
// Every mesh and area share one draw group, so every area sees the level.
constexpr uint32_t MESH_GROUP = 0x1;
// Turns a placement's yaw from degrees into radians in BuildWorldMap. There 90 degrees becomes 0,
// 0 becomes about 1.571 and 270 becomes about -3.142, as the result is not wrapped into one turn.
constexpr float PI = 3.14159265f;

// --- Actor definitions ---

// Tokens of a definition file: words, numbers and quoted strings, with the
// braces as tokens of their own; comments dropped.
std::vector<std::string> Tokens(const std::string &text) {
    // Each pass looks at the character at i, and either skips a stretch or takes one token.
    // Comment marks count only where a token could start, so "a//b" stays a single word. Quotes
    // are stripped, so after this step a quoted word and a bare one look the same to
    // ReadDefinitions.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
        } else if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            i = i == std::string::npos ? text.size() : i;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            i = i == std::string::npos ? text.size() : i + 2;
        } else if (c == '"') {
            const size_t end = text.find('"', i + 1);
            if (end == std::string::npos) {
                // An unclosed quote takes everything up to the end of the text as its string.
                out.push_back(text.substr(i + 1));
                break;
            }
            out.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '{' || c == '}') {
            out.emplace_back(1, c);
            i++;
        } else {
            // A word also ends at a brace or a quote, so "name{" yields two tokens without a space
            // between them.
            size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '{' &&
                   text[end] != '}' && text[end] != '"') {
                end++;
            }
            out.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// True only when the whole string is a number, so "12a" and the empty string are refused. Base 0
// lets the prefix choose the notation: "0x10" gives 16, "010" gives 8 and "10" gives 10. out is
// written even on failure, so use it only after a true result.
bool ParseInt(const std::string &s, long &out) {
    char *end = nullptr;
    out = std::strtol(s.c_str(), &end, 0);
    return !s.empty() && end != nullptr && *end == '\0';
}

// Text that does not start with a number gives 0 rather than an error.
float ToFloat(const std::string &s) { return static_cast<float>(std::atof(s.c_str())); }

// Copies one key and value pair into the definition. Keys not listed here are passed over
// silently, since definition files may hold more than the map builder needs. A spawn flag value
// that is not a whole number matches no branch and leaves the default in place.
void ApplyKey(worldActorDef &d, const std::string &key, const std::string &value) {
    long n = 0;
    if (key == "classname") {
        d.classname = value;
    } else if (key == "radius") {
        d.radius = ToFloat(value);
    } else if (key == "wallRadius") {
        d.wallRadius = ToFloat(value);
    } else if (key == "height") {
        d.height = ToFloat(value);
    } else if (key == "stepHeight") {
        d.stepHeight = ToFloat(value);
    } else if (key == "health") {
        d.health = std::atoi(value.c_str());
    } else if (key == "initialModel") {
        d.model = value;
    } else if (key == "initialAnim") {
        d.anim = value;
    } else if (key == "map.spawnFlags1" && ParseInt(value, n)) {
        d.spawnFlags1 = static_cast<uint32_t>(n);
        // Tells a given value of 0 from no value at all: BuildWorldMap falls back to its own
        // default flags only when this stays false.
        d.hasSpawnFlags1 = true;
    } else if (key == "map.spawnFlags2" && ParseInt(value, n)) {
        d.spawnFlags2 = static_cast<uint32_t>(n);
    }
}

// Reads a sequence of "name type { key value ... }" blocks into defs. The first block whose head
// does not fit this form ends the file with a warning, because there is no mark to resume from;
// definitions read before it are kept.
void ReadDefinitions(const std::string &file, const std::string &text, worldActorDefs &defs, std::string &warnings) {
    const std::vector<std::string> t = Tokens(text);
    size_t i = 0;
    while (i < t.size()) {
        long type = 0;
        if (i + 2 >= t.size() || t[i + 2] != "{" || !ParseInt(t[i + 1], type)) {
            warnings += file + ": cannot read the definitions from '" + t[i] + "' on\n";
            return;
        }
        worldActorDef d;
        d.type = static_cast<int>(type);
        const std::string name = t[i];
        i += 3;
        // Steps by whole pairs and looks for the closing brace only where a key would stand, so
        // each key must have its value.
        while (i + 1 < t.size() && t[i] != "}") {
            ApplyKey(d, t[i], t[i + 1]);
            i += 2;
        }
        if (i >= t.size()) {
            warnings += file + ": " + name + " is not closed\n";
            return;
        }
        i++;
        // Replaces an earlier definition of the same name as a whole; the keys of the two are not
        // merged.
        defs[name] = d;
    }
}

// --- Geometry ---

struct Corner {
    // The start values lose against any real height, so the first open tile around the corner sets
    // both. Corners touched only by solid tiles keep them, but no vertex or surface is made from
    // such a corner.
    float floor = -1e30f;
    float ceiling = 1e30f;
    // Index into the map's vertices, or -1 until vertexOf first needs this corner.
    int vertex = -1;
};

// Reads the drawn tile rows as a grid. It only points at the description, which must outlive it.
struct Grid {
    int columns = 0;
    int rows = 0;
    const worldMapDesc *desc = nullptr;

    // Tile (x, y) with y counted from the south edge; null when solid.
    const worldTileKind *Kind(int x, int y) const {
        // Positions outside the map count as solid, so callers can ask for the neighbour of an
        // edge tile without a check of their own.
        if (x < 0 || y < 0 || x >= columns || y >= rows) {
            return nullptr;
        }
        // Rows are drawn north first while y grows northward, hence the flip: with 13 rows, y = 2
        // reads rows[10].
        const std::string &row = desc->rows[static_cast<size_t>(rows - 1 - y)];
        // Rows may differ in length; a short one is filled up with '#'. A character is solid
        // simply because kinds has no entry for it, so a mistyped letter becomes a wall.
        const char c = static_cast<size_t>(x) < row.size() ? row[static_cast<size_t>(x)] : '#';
        const auto it = desc->kinds.find(c);
        return it == desc->kinds.end() ? nullptr : &it->second;
    }
};

// Floor height of a tile kind at a corner given in tile units. A ramp is a plane that is not
// clamped to its ends: the hub's ramp with start 4 and rise 32 gives 0 at corner 4 and 32 * (8 -
// 4) = 128 at corner 8, meeting the gallery's floor. With rampAxis 1, rampStart counts from the
// south edge.
float FloorAt(const worldTileKind &k, float cx, float cy) {
    if (k.rampAxis < 0) {
        return k.floor;
    }
    const float along = k.rampAxis == 0 ? cx : cy;
    return k.floor + k.rampRise * (along - k.rampStart);
}

testVertex Vertex(float x, float y, float z, float s, float t, const float n[3]) {
    return {x, y, z, s, t, n[0], n[1], n[2]};
}

// Surfaces by material, in the order first used.
class SurfaceSet {
public:
    // The returned reference points into the vector, so it holds only until a call that adds
    // another material.
    writtenSurface_s &Get(const std::string &material) {
        for (writtenSurface_s &s : surfaces) {
            if (s.material == material) {
                return s;
            }
        }
        surfaces.push_back(writtenSurface_s{});
        surfaces.back().material = material;
        return surfaces.back();
    }
    // A quad of four corners in order around it; both faces drawn by the
    // material, so the winding only sets the normal.
    void Quad(const std::string &material, const float p[4][3], const float st[4][2], const float n[3]) {
        writtenSurface_s &s = Get(material);
        // The indices are relative to the surface's own vertex list, so they must be offset by
        // what it already holds.
        const int base = static_cast<int>(s.vertices.size());
        for (int i = 0; i < 4; i++) {
            s.vertices.push_back(Vertex(p[i][0], p[i][1], p[i][2], st[i][0], st[i][1], n));
        }
        // Splits the quad along corners 0 and 2. With corners starting in the south-west this is
        // the diagonal that also divides a tile into its two sectors, so the drawn floor matches
        // the sector floor even where the four corners are not in one plane.
        for (int i : {0, 1, 2, 0, 2, 3}) {
            s.indices.push_back(base + i);
        }
    }
    std::vector<writtenSurface_s> surfaces;
};

// A wall quad along the tile edge a-b (2-D), from the bottom heights to the
// top heights at a and b, facing n.
void Wall(SurfaceSet &set, const std::string &material, const float a[2], const float b[2], float bottomA,
          float bottomB, float topA, float topB, const float n[3]) {
    // Skipped only when neither end has any height; a wall that shrinks to nothing at one end is
    // still drawn.
    if (material.empty() || (topA <= bottomA && topB <= bottomB)) {
        return;
    }
    const float p[4][3] = {{a[0], a[1], bottomA}, {b[0], b[1], bottomB}, {b[0], b[1], topB}, {a[0], a[1], topA}};
    // One of a[0] and a[1] is the same along a straight wall, so their sum advances with the
    // other. On sides running in the negative direction, neighbouring tiles differ by one whole
    // repeat at their common corner, for example 3.5 against 2.5, which shows no seam in a
    // repeating texture.
    const float across = (a[0] + a[1]) / TEXTURE_REPEAT;
    const float st[4][2] = {{across, bottomA / TEXTURE_REPEAT},
                            {across + TILE / TEXTURE_REPEAT, bottomB / TEXTURE_REPEAT},
                            {across + TILE / TEXTURE_REPEAT, topB / TEXTURE_REPEAT},
                            {across, topA / TEXTURE_REPEAT}};
    set.Quad(material, p, st, n);
}

}  // namespace

// Collects the definitions of the ".txt" files directly in dir, without descending into
// subdirectories. A directory that cannot be read gives an empty set, not an exception, and
// BuildWorldMap then ends in an error as no actor can be placed.
worldActorDefs ReadWorldActorDefs(const std::string &dir, std::string &warnings) {
    worldActorDefs defs;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".txt") {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified. Sorting fixes which file wins when two define the same name,
    // and keeps the order of the warnings the same from run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path &p : files) {
        std::ifstream in(p, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ReadDefinitions(p.filename().string(), text, defs, warnings);
    }
    return defs;
}

// Turns a tile description into a map file and the model drawn for it. Corner heights come first,
// because sectors, surfaces and actor heights are all derived from them; then areas, sectors with
// their links, surfaces and finally actors. A broken description returns early with error set,
// possibly with the model already filled in, so callers must check error before using the rest.
worldBuilt BuildWorldMap(const worldMapDesc &desc, const worldActorDefs &defs, std::string &warnings) {
    worldBuilt out;
    Grid g;
    g.desc = &desc;
    g.rows = static_cast<int>(desc.rows.size());
    for (const std::string &r : desc.rows) {
        g.columns = std::max(g.columns, static_cast<int>(r.size()));
    }
    // Checked for every kind, even those the rows do not use, so the code below can index
    // desc.areas by a tile's area without further tests.
    for (const auto &k : desc.kinds) {
        if (k.second.area < 0 || static_cast<size_t>(k.second.area) >= desc.areas.size()) {
            out.error = desc.name + ": tile '" + std::string(1, k.first) + "' names no area";
            return out;
        }
    }

    // Corner heights: the highest floor and lowest ceiling of the tiles
    // around each corner.
    const int cw = g.columns + 1;
    std::vector<Corner> corners(static_cast<size_t>(cw) * static_cast<size_t>(g.rows + 1));
    auto corner = [&](int x, int y) -> Corner & { return corners[static_cast<size_t>(y) * cw + x]; };
    for (int y = 0; y < g.rows; y++) {
        for (int x = 0; x < g.columns; x++) {
            const worldTileKind *k = g.Kind(x, y);
            if (k == nullptr) {
                continue;
            }
            for (int dy = 0; dy <= 1; dy++) {
                for (int dx = 0; dx <= 1; dx++) {
                    Corner &c = corner(x + dx, y + dy);
                    // Neighbours share their corners, so floors always meet and no walls between
                    // floor heights are needed. A lower tile slopes instead: the hub's pool has
                    // its floor at -128, but its rim corners take the courtyard's 0, and only
                    // corners surrounded by pool tiles reach the full depth.
                    c.floor = std::max(c.floor, FloorAt(*k, static_cast<float>(x + dx), static_cast<float>(y + dy)));
                    c.ceiling = std::min(c.ceiling, k->ceiling);
                }
            }
        }
    }

    writtenMap_s m;
    m.text = desc.text;
    m.skyMaterial = desc.sky;
    for (int k = 0; k < 3; k++) {
        m.lightDirection[k] = desc.lightDirection[k];
    }
    for (const worldAreaDesc &a : desc.areas) {
        writtenArea_s r;
        r.flags = a.flags;
        for (int k = 0; k < 3; k++) {
            r.bytes[k] = a.fog[k];
            r.bytes[3 + k] = a.underFog[k];
        }
        r.bytes[6] = MESH_GROUP;
        r.values[0] = a.sky;
        r.values[1] = a.fogNear;
        // A quarter of the near distance: 384 for the open sky's 1536.
        r.values[2] = a.fogNear * 0.25f;
        r.values[3] = a.fogFar;
        r.values[4] = a.water;
        r.values[5] = a.fogFar * 0.25f;
        r.values[6] = 1.0f;  // fog blend time
        r.args[0] = static_cast<int16_t>(a.checkpoint);
        r.args[3] = static_cast<int16_t>(a.event);
        r.tail[0] = static_cast<uint8_t>(a.footstep);
        r.tail[2] = static_cast<uint8_t>(a.environment);
        // The field is a byte, so a negative music number is stored as 255.
        r.tail[4] = static_cast<uint8_t>(a.music < 0 ? 255 : a.music);
        m.areas.push_back(r);
    }

    // Two sectors a tile: (A B C) and (A C D), A the south-west corner,
    // counter-clockwise from above.
    auto vertexOf = [&](int x, int y) {
        // Makes one vertex per corner on first use and hands the same index to every tile around
        // it. Call it only for corners of open tiles, whose heights are set.
        Corner &c = corner(x, y);
        if (c.vertex < 0) {
            c.vertex = static_cast<int>(m.vertices.size());
            m.vertices.push_back({x * TILE, y * TILE, c.floor, c.ceiling});
        }
        return c.vertex;
    };
    // Index of the first of a tile's two sectors, -1 for solid tiles. The second sector is always
    // the next index; the links and the actor placement depend on that.
    std::vector<int> firstSector(static_cast<size_t>(g.columns) * static_cast<size_t>(g.rows), -1);
    for (int y = 0; y < g.rows; y++) {
        for (int x = 0; x < g.columns; x++) {
            const worldTileKind *k = g.Kind(x, y);
            if (k == nullptr) {
                continue;
            }
            const int a = vertexOf(x, y), b = vertexOf(x + 1, y), c = vertexOf(x + 1, y + 1), d = vertexOf(x, y + 1);
            firstSector[static_cast<size_t>(y) * g.columns + x] = static_cast<int>(m.sectors.size());
            writtenSector_s s1, s2;
            s1.area = s2.area = k->area;
            // Sectors carry only the low 16 bits of their area's flags.
            s1.flags = s2.flags = desc.areas[static_cast<size_t>(k->area)].flags & 0xFFFF;
            s1.v[0] = a, s1.v[1] = b, s1.v[2] = c;
            s2.v[0] = a, s2.v[1] = c, s2.v[2] = d;
            m.sectors.push_back(s1);
            m.sectors.push_back(s2);
        }
    }
    // At two sectors a tile this allows up to 16383 open tiles. Refusing an empty map also
    // guarantees at least one floor quad, so the model's bounds below become real numbers.
    if (m.sectors.empty() || m.sectors.size() > 32767) {
        out.error = desc.name + ": the map needs 1 to 32767 sectors";
        return out;
    }
    // Links: s1's edge 0 (A-C) meets s2's edge 1, s1's edge 1 (the south
    // side) the south tile's s2 edge 2, s1's edge 2 (the east side) the east
    // tile's s2 edge 0; the rest follows by symmetry.
    auto sectorAt = [&](int x, int y) {
        // Asking Kind first keeps positions outside the grid from being used as an index.
        return g.Kind(x, y) != nullptr ? firstSector[static_cast<size_t>(y) * g.columns + x] : -1;
    };
    for (int y = 0; y < g.rows; y++) {
        for (int x = 0; x < g.columns; x++) {
            const int s = sectorAt(x, y);
            if (s < 0) {
                continue;
            }
            // These references stay valid because no sector is added after this point.
            writtenSector_s &s1 = m.sectors[static_cast<size_t>(s)];
            writtenSector_s &s2 = m.sectors[static_cast<size_t>(s) + 1];
            const int south = sectorAt(x, y - 1), east = sectorAt(x + 1, y);
            const int west = sectorAt(x - 1, y), north = sectorAt(x, y + 1);
            // link[i] is the edge that ends at v[i]: for A B C, link 0 is C-A, link 1 is A-B and
            // link 2 is B-C. -1 marks an edge with a solid tile or the map's end behind it.
            s1.link[0] = s + 1;
            s1.link[1] = south >= 0 ? south + 1 : -1;
            s1.link[2] = east >= 0 ? east + 1 : -1;
            s2.link[0] = west >= 0 ? west : -1;
            s2.link[1] = s;
            s2.link[2] = north >= 0 ? north : -1;
        }
    }

    // Surfaces: floors, ceilings, walls against solid tiles and the wall
    // between two ceilings of different height.
    SurfaceSet set;
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    for (int y = 0; y < g.rows; y++) {
        for (int x = 0; x < g.columns; x++) {
            const worldTileKind *k = g.Kind(x, y);
            if (k == nullptr) {
                continue;
            }
            // Corners counter-clockwise from the south-west, the order that Quad's diagonal and
            // the side table below rely on.
            const int cx[4] = {x, x + 1, x + 1, x};
            const int cy[4] = {y, y, y + 1, y + 1};
            float floorP[4][3], ceilP[4][3], st[4][2];
            for (int i = 0; i < 4; i++) {
                const Corner &c = corner(cx[i], cy[i]);
                floorP[i][0] = ceilP[i][0] = cx[i] * TILE;
                floorP[i][1] = ceilP[i][1] = cy[i] * TILE;
                floorP[i][2] = c.floor;
                ceilP[i][2] = c.ceiling;
                st[i][0] = cx[i] * TILE / TEXTURE_REPEAT;
                st[i][1] = cy[i] * TILE / TEXTURE_REPEAT;
            }
            set.Quad(k->floorMaterial, floorP, st, up);
            if (!k->ceilingMaterial.empty()) {
                set.Quad(k->ceilingMaterial, ceilP, st, down);
            }
            const worldAreaDesc &area = desc.areas[static_cast<size_t>(k->area)];
            if ((area.flags & WORLD_AREA_WATER) != 0 && !desc.waterMaterial.empty()) {
                float waterP[4][3];
                for (int i = 0; i < 4; i++) {
                    waterP[i][0] = floorP[i][0];
                    waterP[i][1] = floorP[i][1];
                    // Water lies flat at the area's height, whatever the floor does. In the hub it
                    // is at -24, so along a straight rim, where the floor falls from 0 to -128
                    // over one tile, it meets the slope 24 units in.
                    waterP[i][2] = area.water;
                }
                set.Quad(desc.waterMaterial, waterP, st, up);
            }
            // Each side: its two corners, the tile across it and the normal
            // pointing back into this tile.
            const struct { int a, b, nx, ny; } sides[4] = {{0, 1, 0, -1}, {1, 2, 1, 0}, {2, 3, 0, 1}, {3, 0, -1, 0}};
            for (const auto &sd : sides) {
                const float pa[2] = {cx[sd.a] * TILE, cy[sd.a] * TILE};
                const float pb[2] = {cx[sd.b] * TILE, cy[sd.b] * TILE};
                const float n[3] = {static_cast<float>(-sd.nx), static_cast<float>(-sd.ny), 0};
                // Walls on the east and west sides take the X material, those on the north and
                // south sides the Y material.
                const std::string &material = sd.nx != 0 ? k->wallMaterialX : k->wallMaterialY;
                const Corner &ca = corner(cx[sd.a], cy[sd.a]);
                const Corner &cb = corner(cx[sd.b], cy[sd.b]);
                // A side between two open tiles is visited from both, but only the tile with the
                // lower ceiling builds the face above it, so it is made once and equal ceilings
                // make none. Between the hub's door (256) and its courtyard (640) the face spans
                // 256 to 640.
                const worldTileKind *other = g.Kind(x + sd.nx, y + sd.ny);
                if (other == nullptr) {
                    // Up to this tile's own ceiling, so open courtyards keep
                    // their high walls next to a low doorway.
                    Wall(set, material, pa, pb, ca.floor, cb.floor, k->ceiling, k->ceiling, n);
                } else if (other->ceiling > k->ceiling) {
                    // The face above a doorway, seen from the higher side.
                    const float back[3] = {-n[0], -n[1], 0};
                    Wall(set,
                         other->wallMaterialX.empty() ? material
                                                      : (sd.nx != 0 ? other->wallMaterialX : other->wallMaterialY),
                         pa, pb, k->ceiling, k->ceiling, other->ceiling, other->ceiling, back);
                }
            }
        }
    }
    writtenModel_s model;
    // Starts inverted, so the first vertex sets both the minimum and the maximum.
    model.bounds[0] = model.bounds[1] = model.bounds[2] = 1e30f;
    model.bounds[3] = model.bounds[4] = model.bounds[5] = -1e30f;
    for (const writtenSurface_s &s : set.surfaces) {
        // With four vertices a quad, one material can hold at most 8191 quads in a map.
        if (s.vertices.size() > 32767) {
            out.error = desc.name + ": too many vertices for " + s.material;
            return out;
        }
        for (const testVertex &v : s.vertices) {
            for (int k = 0; k < 3; k++) {
                model.bounds[k] = std::min(model.bounds[k], v[static_cast<size_t>(k)]);
                model.bounds[3 + k] = std::max(model.bounds[3 + k], v[static_cast<size_t>(k)]);
            }
        }
    }
    model.nodes.resize(1);
    model.nodes[0].objects.push_back({set.surfaces});
    out.model = WriteModel(model);

    // The whole map is a single cell that holds the level's one mesh.
    m.columns = 1;
    m.rows = 1;
    m.cells.resize(1);
    m.cells[0].max[0] = g.columns * TILE;
    m.cells[0].max[1] = g.rows * TILE;
    writtenStaticMesh_s mesh;
    // Must equal the name under which MakeWorldFiles stores the model in the package.
    mesh.model = "models/world/" + desc.name + ".bin";
    for (int k = 0; k < 3; k++) {
        mesh.boundsMin[k] = model.bounds[k];
        mesh.boundsMax[k] = model.bounds[3 + k];
    }
    mesh.drawMask = MESH_GROUP;
    m.cells[0].meshes.push_back(mesh);

    // Actors, each on the floor of the sector under it.
    for (const worldPlacement &p : desc.actors) {
        const auto def = defs.find(p.definition);
        if (def == defs.end()) {
            warnings += desc.name + ": no actor definition " + p.definition + "; not placed\n";
            continue;
        }
        const worldActorDef &d = def->second;
        float px = p.column * TILE;
        // Placements count rows from the north edge. In the hub's 13 rows, column 13.5 and row
        // 10.5 give x 1728, y 320 and tile (13, 2). A whole row number falls on the line between
        // two tiles and counts for the northern one: row 2.0 gives y tile 11, which is rows[1].
        float py = (static_cast<float>(g.rows) - p.row) * TILE;
        const int tx = static_cast<int>(std::floor(p.column));
        const int ty = static_cast<int>(std::floor(static_cast<float>(g.rows) - p.row));
        const int s = sectorAt(tx, ty);
        if (s < 0) {
            out.error = desc.name + ": " + p.definition + " stands in a wall";
            return out;
        }
        // The tile's half holding the point, and the floor there. A point on
        // the diagonal between the halves moves into the lower one, clear of
        // the edge both share.
        if (std::fabs((py - ty * TILE) - (px - tx * TILE)) < 2.0f) {
            // A placement at the centre of a tile always comes here: its offset of 64, 64 becomes
            // 80, 48, inside the south-east half.
            px += 16.0f;
            py -= 16.0f;
        }
        const bool upper = (py - ty * TILE) > (px - tx * TILE);
        // The half north-west of the diagonal is the second sector (A C D).
        const int sector = s + (upper ? 1 : 0);
        const writtenSector_s &sec = m.sectors[static_cast<size_t>(sector)];
        const writtenVertex3_s &v0 = m.vertices[static_cast<size_t>(sec.v[0])];
        const writtenVertex3_s &v1 = m.vertices[static_cast<size_t>(sec.v[1])];
        const writtenVertex3_s &v2 = m.vertices[static_cast<size_t>(sec.v[2])];
        // Twice the triangle's area. For either half of a tile it is 128 * 128 = 16384, so the
        // divisions below cannot meet a zero.
        const float det = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
        const float l1 = ((px - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (py - v0.y)) / det;
        const float l2 = ((v1.x - v0.x) * (py - v0.y) - (px - v0.x) * (v1.y - v0.y)) / det;
        // l1 and l2 are the point's weights for v1 and v2, and v0 takes the remainder. This gives
        // the exact height on sloped floors as well, such as ramps and pool rims.
        const float z = v0.floorZ + l1 * (v1.floorZ - v0.floorZ) + l2 * (v2.floorZ - v0.floorZ);

        // The game's yaw turns from north toward east.
        const float yaw = (90.0f - p.yawDegrees) * PI / 180.0f;
        writtenActor_s a;
        const demoActorKind *kind = FindDemoActor(p.definition.c_str());
        // A positive melee range is what marks an enemy here. A sleeping pickup, or an actor
        // outside the catalogue, stops the build.
        if (p.sleeps && (kind == nullptr || kind->meleeRange <= 0.0f)) {
            out.error = desc.name + ": " + p.definition + " cannot sleep: only the catalogue's enemies wake";
            return out;
        }
        if (kind != nullptr) {
            // Enemies and pickups: their catalogue holds the record's sizes,
            // flags and AI ranges, and must agree with the definition.
            a = DemoActorRecord(p.definition.c_str(), px, py, z, yaw, sector, p.keyIndex);
            // In this branch the definition serves only for this comparison; the record's other
            // contents come from the catalogue.
            if (a.type != d.type) {
                out.error = desc.name + ": " + p.definition + " has type " + std::to_string(d.type) +
                            " in its definition but " + std::to_string(a.type) + " in the actor catalogue";
                return out;
            }
            if (p.sleeps) {
                DemoSleeper(a);
            }
        } else {
            a.type = d.type;
            a.origin[0] = px;
            a.origin[1] = py;
            a.origin[2] = z;
            a.sector = sector;
            a.yaw = yaw;
            // A map actor's size, health and model come from its record.
            const float r = d.radius;
            // A box centred on the origin in x and y that stands on it: from 0 up to the height.
            const float bounds[6] = {-r, -r, 0, r, r, d.height};
            for (int k = 0; k < 6; k++) {
                a.values[k] = bounds[k];
            }
            a.values[6] = d.radius;
            a.values[7] = d.wallRadius;
            a.values[8] = d.height;
            a.values[9] = d.stepHeight;
            a.shorts[0] = static_cast<int16_t>(d.health);
            a.ubytes[0] = static_cast<uint8_t>(p.keyIndex);
            // Without spawn flags of its own, an actor whose class name contains "AI" becomes
            // solid and snaps to the floor; others get no flags.
            const bool ai = d.classname.find("AI") != std::string::npos;
            a.words0[0] =
                d.hasSpawnFlags1 ? d.spawnFlags1 : (ai ? demoSpawnFlag::SOLID | demoSpawnFlag::SNAP_TO_FLOOR : 0u);
            a.words0[1] = d.spawnFlags2;
            if (!d.model.empty()) {
                a.hasModel = true;
                a.model = d.model;
                // The start animation is stored only along with a model.
                a.model2 = d.anim;
            }
        }
        // Set after both branches, as the catalogue branch replaces the whole record and is not
        // given the target id.
        a.shorts[2] = static_cast<int16_t>(p.tid);
        m.actors.push_back(a);
    }
    // Placements without a definition were skipped with a warning, so a map that lists actors can
    // still end up here.
    if (m.actors.empty()) {
        out.error = desc.name + ": a map needs at least one actor";
        return out;
    }
    out.map = WriteMap(m);
    return out;
}
