// Every passage of every demo map, walked. The plan of each map is read from
// the generator's own description (the tile rows of the hub, the arena and
// the training map, the sectors of the demo level), cut into 128-unit cells;
// the pawn the package defines, moved by its movement code from player
// commands in the real collision model, walks from the middle of each open
// cell to the middle of each open neighbour (jumping when it stalls, as a
// player would) and must arrive; walked into each solid neighbour it must be
// held on its own side. From the map's start, every open cell must be
// reached by walks that arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "demoPawnFixture.h"
#include "game/world/sector.h"
#include "mkpak.h"
#include "worldBuild.h"
#include "writers/mapWriter.h"

namespace {

constexpr float CELL = 128.0f;  // the tile maps' tile
// A tile's middle lies on the diagonal its two sectors share, where the
// world's sector search finds neither: walks start and end a few units off.
constexpr float OFF_DIAGONAL = 3.0f;
// Near enough the target's middle to have arrived: well inside the cell.
constexpr float ARRIVED = 16.0f;
constexpr int WALK_TICKS = 240;
constexpr int BLOCKED_TICKS = 120;
// Ticks without this much progress count as a stall, which a player meets
// with a jump.
constexpr int STALL_TICKS = 10;
constexpr float STALL_DISTANCE = 4.0f;

// One 128-unit cell of a map's plan: open when the description puts floor
// under its middle.
struct cell_s {
    bool open = false;
    char tile = '#';  // the tile letter; 0 where the description has sectors, not tiles
    int area = -1;
};

// A map's plan as its description draws it; row 0 is the north edge.
struct plan_s {
    std::string name;
    int columns = 0;
    int rows = 0;
    std::vector<cell_s> cells;
    int startColumn = 0;
    int startRow = 0;

    const cell_s *At(int column, int row) const {
        if (column < 0 || row < 0 || column >= columns || row >= rows) {
            return nullptr;
        }
        return &cells[static_cast<size_t>(row * columns + column)];
    }
    bool Open(int column, int row) const {
        const cell_s *c = At(column, row);
        return c != nullptr && c->open;
    }
    // The cell's middle in world units (y grows to the north).
    zavVec2 Middle(int column, int row) const {
        return zavVec2((static_cast<float>(column) + 0.5f) * CELL, (static_cast<float>(rows - 1 - row) + 0.5f) * CELL);
    }
    std::string Name(int column, int row) const {
        const cell_s *c = At(column, row);
        char text[96];
        if (c == nullptr) {
            std::snprintf(text, sizeof(text), "outside the map (column %d, row %d)", column, row);
        } else if (!c->open) {
            std::snprintf(text, sizeof(text), "the solid tile '%c' at column %d, row %d", c->tile, column, row);
        } else if (c->tile != 0) {
            std::snprintf(text, sizeof(text), "tile '%c' (area %d) at column %d, row %d", c->tile, c->area, column,
                          row);
        } else {
            std::snprintf(text, sizeof(text), "area %d at column %d, row %d", c->area, column, row);
        }
        return text;
    }
};

// A tile map from the generator's rows and tile kinds: a letter with a kind
// is floor, anything else solid.
plan_s TilePlan(const worldMapDesc &d) {
    plan_s p;
    p.name = d.name;
    p.rows = static_cast<int>(d.rows.size());
    for (const std::string &r : d.rows) {
        p.columns = std::max(p.columns, static_cast<int>(r.size()));
    }
    p.cells.resize(static_cast<size_t>(p.columns * p.rows));
    for (int row = 0; row < p.rows; row++) {
        const std::string &r = d.rows[static_cast<size_t>(row)];
        for (int column = 0; column < p.columns; column++) {
            cell_s &c = p.cells[static_cast<size_t>(row * p.columns + column)];
            c.tile = static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)] : '#';
            const auto kind = d.kinds.find(c.tile);
            if (kind != d.kinds.end()) {
                c.open = true;
                c.area = kind->second.area;
            }
        }
    }
    for (const worldPlacement &a : d.actors) {
        if (a.definition == "player") {
            p.startColumn = static_cast<int>(a.column);
            p.startRow = static_cast<int>(a.row);
        }
    }
    return p;
}

float Cross2(const zavVec2 &a, const zavVec2 &b) { return a.x * b.y - a.y * b.x; }

// The demo level from its sectors: a cell is open when its middle lies in
// one of them.
plan_s SectorPlan(const writtenMap_s &m) {
    plan_s p;
    p.name = "demo";
    float maxX = 0.0f, maxY = 0.0f;
    for (const writtenVertex3_s &v : m.vertices) {
        maxX = std::max(maxX, v.x);
        maxY = std::max(maxY, v.y);
    }
    p.columns = static_cast<int>(std::ceil(maxX / CELL));
    p.rows = static_cast<int>(std::ceil(maxY / CELL));
    p.cells.resize(static_cast<size_t>(p.columns * p.rows));
    for (int row = 0; row < p.rows; row++) {
        for (int column = 0; column < p.columns; column++) {
            const zavVec2 mid = p.Middle(column, row) + zavVec2(OFF_DIAGONAL, -OFF_DIAGONAL);
            cell_s &c = p.cells[static_cast<size_t>(row * p.columns + column)];
            c.tile = 0;
            for (const writtenSector_s &s : m.sectors) {
                bool inside = true;
                for (int k = 0; k < 3; k++) {
                    const writtenVertex3_s &a = m.vertices[static_cast<size_t>(s.v[k])];
                    const writtenVertex3_s &b = m.vertices[static_cast<size_t>(s.v[(k + 1) % 3])];
                    inside = inside && Cross2(zavVec2(b.x - a.x, b.y - a.y), mid - zavVec2(a.x, a.y)) >= 0.0f;
                }
                if (inside) {
                    c.open = true;
                    c.area = s.area;
                }
            }
        }
    }
    for (const writtenActor_s &a : m.actors) {
        if (a.type == 0) {
            p.startColumn = static_cast<int>(a.origin[0] / CELL);
            p.startRow = p.rows - 1 - static_cast<int>(a.origin[1] / CELL);
        }
    }
    return p;
}

std::vector<plan_s> Plans() {
    std::vector<plan_s> out = {SectorPlan(DemoMapDescription())};
    for (const worldMapDesc &d : DemoWorldMaps()) {
        out.push_back(TilePlan(d));
    }
    return out;
}

const plan_s &PlanOf(const std::string &file) {
    static const std::vector<plan_s> plans = Plans();
    for (const plan_s &p : plans) {
        if (file == "maps/" + p.name + ".map") {
            return p;
        }
    }
    static const plan_s none;
    return none;
}

std::string Point(const zavVec3 &p) {
    char text[80];
    std::snprintf(text, sizeof(text), "(%.0f, %.0f, %.0f)", static_cast<double>(p.x) + 0.0,
                  static_cast<double>(p.y) + 0.0, static_cast<double>(p.z) + 0.0);
    return text;
}

class DemoPassages : public DemoPawnTest {
protected:
    // The pawn standing still at p on the floor the world has there.
    bool Place(const zavVec2 &p) {
        const zavSector *s = w.FindSector(nullptr, zavVec3(p.x, p.y, 1e4f));
        if (s == nullptr) {
            return false;
        }
        PlacePawn(zavVec3(p.x, p.y, s->FloorHeight(zavVec3(p.x, p.y, 0.0f))), 0.0f);
        return true;
    }

    // One tick toward target: facing it, forward held, and a jump held
    // for a while when the last ticks made no way.
    void Step(const zavVec2 &target, int tick, std::vector<zavVec2> &trail) {
        const zavVec2 here(pawn->Origin().x, pawn->Origin().y);
        const zavVec2 to = target - here;
        pawn->SetYaw(std::atan2(to.x, to.y));
        gamePlayer.cmd.buttons = BC_FORWARD;
        if (tick >= STALL_TICKS) {
            const zavVec2 moved = here - trail[static_cast<size_t>(tick - STALL_TICKS)];
            if (moved.Dot(moved) < STALL_DISTANCE * STALL_DISTANCE && tick % 12 < 8) {
                gamePlayer.cmd.buttons |= BC_JUMP;
            }
        }
        trail.push_back(here);
        pawn->Tick();
    }

    // Walks from the middle of one cell to the other's; empty when it
    // arrived, else where it stopped.
    std::string WalkOpen(const zavVec2 &from, const zavVec2 &to) {
        const zavVec2 off(OFF_DIAGONAL, -OFF_DIAGONAL);
        if (!Place(from + off)) {
            return "no floor at its start";
        }
        std::vector<zavVec2> trail;
        for (int tick = 0; tick < WALK_TICKS; tick++) {
            const zavVec2 left = to + off - zavVec2(pawn->Origin().x, pawn->Origin().y);
            if (left.Dot(left) < ARRIVED * ARRIVED) {
                return "";
            }
            Step(to + off, tick, trail);
        }
        return "stopped at " + Point(pawn->Origin()) + " after " + std::to_string(WALK_TICKS) + " ticks";
    }

    // Walks from the middle of an open cell toward a closed neighbour's;
    // empty when held on its own side of the edge between them, else where
    // it got through.
    std::string WalkBlocked(const zavVec2 &from, const zavVec2 &to) {
        const zavVec2 off(OFF_DIAGONAL, -OFF_DIAGONAL);
        if (!Place(from + off)) {
            return "no floor at its start";
        }
        const zavVec2 edge = (from + to) * 0.5f;
        const zavVec2 out = (to - from) * (1.0f / CELL);
        std::vector<zavVec2> trail;
        for (int tick = 0; tick < BLOCKED_TICKS; tick++) {
            Step(to + off, tick, trail);
            const zavVec2 here(pawn->Origin().x, pawn->Origin().y);
            if ((here - edge).Dot(out) > 0.0f) {
                return "reached " + Point(pawn->Origin()) + " at tick " + std::to_string(tick);
            }
        }
        return "";
    }
};

// Each pair of neighbouring cells, each way round: an open pair is walked
// through, an open cell's solid neighbour holds the pawn back; then every
// open cell is reached from the start over the passages walked.
TEST_P(DemoPassages, EveryOpenPassageWalksAndEveryClosedOneHolds) {
    const plan_s &plan = PlanOf(GetParam());
    ASSERT_GT(plan.columns, 0) << GetParam() << ": no description of it in the generator";
    ASSERT_TRUE(plan.Open(plan.startColumn, plan.startRow))
        << plan.name << ": the player starts in " << plan.Name(plan.startColumn, plan.startRow);
    const int STEPS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    // walked[cell][k]: the walk toward neighbour k arrived.
    std::vector<std::array<bool, 4>> walked(plan.cells.size(), {false, false, false, false});
    int open = 0, closed = 0;
    for (int row = 0; row < plan.rows; row++) {
        for (int column = 0; column < plan.columns; column++) {
            if (!plan.Open(column, row)) {
                continue;
            }
            for (int k = 0; k < 4; k++) {
                const int c = column + STEPS[k][0], r = row + STEPS[k][1];
                const zavVec2 from = plan.Middle(column, row), to = plan.Middle(c, r);
                if (plan.Open(c, r)) {
                    open++;
                    const std::string stop = WalkOpen(from, to);
                    walked[static_cast<size_t>(row * plan.columns + column)][k] = stop.empty();
                    EXPECT_EQ(stop, "") << "map " << plan.name << ": the passage from " << plan.Name(column, row)
                                        << " to " << plan.Name(c, r)
                                        << " is open in the map's description but the player cannot walk through ("
                                        << stop << ")";
                } else {
                    closed++;
                    const std::string through = WalkBlocked(from, to);
                    EXPECT_EQ(through, "")
                        << "map " << plan.name << ": the way from " << plan.Name(column, row) << " to "
                        << plan.Name(c, r) << " is closed in the map's description but the player walked through ("
                        << through << ")";
                }
            }
        }
    }
    EXPECT_GT(open, 0) << plan.name;
    EXPECT_GT(closed, 0) << plan.name;

    std::vector<bool> reached(plan.cells.size(), false);
    std::deque<int> next = {plan.startRow * plan.columns + plan.startColumn};
    reached[static_cast<size_t>(next.front())] = true;
    while (!next.empty()) {
        const int at = next.front();
        next.pop_front();
        for (int k = 0; k < 4; k++) {
            const int c = at % plan.columns + STEPS[k][0], r = at / plan.columns + STEPS[k][1];
            const int to = r * plan.columns + c;
            if (walked[static_cast<size_t>(at)][k] && !reached[static_cast<size_t>(to)]) {
                reached[static_cast<size_t>(to)] = true;
                next.push_back(to);
            }
        }
    }
    // One line an area: its first cell out of reach and how many more.
    std::map<int, std::pair<std::string, int>> lost;
    for (int row = 0; row < plan.rows; row++) {
        for (int column = 0; column < plan.columns; column++) {
            if (plan.Open(column, row) && !reached[static_cast<size_t>(row * plan.columns + column)]) {
                auto &area = lost[plan.At(column, row)->area];
                area.first = area.second++ == 0 ? plan.Name(column, row) : area.first;
            }
        }
    }
    for (const auto &area : lost) {
        ADD_FAILURE() << "map " << plan.name << ": " << area.second.first << " (and " << area.second.second - 1
                      << " more cells of area " << area.first
                      << ") is open in the map's description but the player cannot reach it from his start in "
                      << plan.Name(plan.startColumn, plan.startRow);
    }
}

INSTANTIATE_TEST_SUITE_P(Episode, DemoPassages, ::testing::ValuesIn(DEMO_MAPS), DemoMapTestName);

// The guide's door (docs/modding.md): a doorway that is an area of its own is
// shut by the block flag on the sectors of the area under its middle, as the
// script's World.FloodFillAreaFlags(point, AAF_BLOCK, true) sets it, and
// opened by clearing it. Shut, the pawn walking at it from the room is held
// on the room's side; open, it walks through to the room beyond.
class DemoDoors : public DemoPassages {};

struct door_s {
    const char *map;
    const char *name;
    int column, row;  // the doorway's cell; the pawn walks along the column or the row
    int fromColumn, fromRow, toColumn, toRow;
};

const door_s DOORS[] = {
    {"maps/hub.map", "the hub's courtyard door", 8, 3, 7, 3, 9, 3},
    {"maps/arena.map", "the arena's gate", 7, 2, 7, 3, 7, 1},
};

TEST_P(DemoDoors, TheGuidesDoorShutsAndOpensADoorway) {
    const plan_s &plan = PlanOf(GetParam());
    const door_s *door = nullptr;
    for (const door_s &d : DOORS) {
        if (GetParam() == std::string(d.map)) {
            door = &d;
        }
    }
    ASSERT_NE(door, nullptr);
    SCOPED_TRACE(door->name);
    const cell_s *cell = plan.At(door->column, door->row);
    ASSERT_TRUE(cell != nullptr && cell->open);
    // An area of its own: neither room beside it shares it.
    EXPECT_NE(plan.At(door->fromColumn, door->fromRow)->area, cell->area);
    EXPECT_NE(plan.At(door->toColumn, door->toRow)->area, cell->area);

    const zavVec2 middle = plan.Middle(door->column, door->row) + zavVec2(OFF_DIAGONAL, -OFF_DIAGONAL);
    const zavVec2 from = plan.Middle(door->fromColumn, door->fromRow);
    const zavVec2 to = plan.Middle(door->toColumn, door->toRow);
    w.FloodFillAreaFlags(zavVec3(middle.x, middle.y, 0.0f), AAF_BLOCK, true);
    EXPECT_EQ(WalkBlocked(from, plan.Middle(door->column, door->row)), "") << "shut, the doorway let the pawn in";
    w.FloodFillAreaFlags(zavVec3(middle.x, middle.y, 0.0f), AAF_BLOCK, false);
    EXPECT_EQ(WalkOpen(from, to), "") << "open, the pawn cannot walk through";
}

INSTANTIATE_TEST_SUITE_P(Guide, DemoDoors, ::testing::Values("maps/hub.map", "maps/arena.map"), DemoMapTestName);

}  // namespace
