// The world's structures and queries: sector planes, FindSector through the
// sector tree, the object tree itself, the grid lookups, the mark set and the
// bridges between overlapping sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "worldFixture.h"

namespace {

// One cell without meshes, one actor: the smallest map that loads.
writtenMap_s BareMap() {
    writtenMap_s m;
    m.columns = 1;
    m.rows = 1;
    m.cells.resize(1);
    m.cells[0].max[0] = 1024;
    m.cells[0].max[1] = 1024;
    m.actors.resize(1);
    return m;
}

int AddVertex(writtenMap_s &m, float x, float y, float floorZ = 0, float ceilingZ = 256) {
    m.vertices.push_back({x, y, floorZ, ceilingZ});
    return static_cast<int>(m.vertices.size()) - 1;
}

int AddSector(writtenMap_s &m, int area, uint32_t flags, int v0, int v1, int v2) {
    writtenSector_s s;
    s.area = area;
    s.flags = flags;
    s.v[0] = v0;
    s.v[1] = v1;
    s.v[2] = v2;
    m.sectors.push_back(s);
    return static_cast<int>(m.sectors.size()) - 1;
}

// The sample square with a raised triangle (floor 100) above part of sector 0.
writtenMap_s StackedMap() {
    writtenMap_s m = SampleMap();
    const int a = AddVertex(m, 100, 50, 100, 300);
    const int b = AddVertex(m, 1000, 50, 100, 300);
    const int c = AddVertex(m, 1000, 950, 100, 300);
    AddSector(m, 0, 0, a, b, c);
    return m;
}

class World : public WorldTest {};

TEST_F(World, SectorPlanesFaceIntoTheTriangle) {
    writtenMap_s m = SampleMap();
    m.vertices[1].floorZ = 64;  // a slope
    ASSERT_TRUE(Load(m));
    const zavSector &s = w.Sectors()[0];  // V0 (0, 0), V1 (1024, 0), V2 (1024, 1024)
    EXPECT_EQ(s.edge[0].start, zavVec2(0, 0));
    EXPECT_EQ(s.edge[0].end, zavVec2(1024, 1024));
    EXPECT_EQ(s.edge[1].start, zavVec2(1024, 0));
    EXPECT_EQ(s.edge[1].end, zavVec2(0, 0));
    EXPECT_EQ(s.edge[2].start, zavVec2(1024, 1024));
    EXPECT_EQ(s.edge[2].end, zavVec2(1024, 0));
    const zavVec3 inside(800, 100, 0);
    const zavVec3 outside[3] = {zavVec3(100, 800, 0), zavVec3(500, -10, 0), zavVec3(1100, 500, 0)};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(std::sqrt(s.edgePlane[i].Normal().UnitSq()), 1.0f, 0.003f);  // fast inverse square root
        EXPECT_EQ(s.edgePlane[i].c, 0.0f);
        EXPECT_GT(s.edgePlane[i].Distance(inside), 0.0f);
        EXPECT_LT(s.edgePlane[i].Distance(outside[i]), 0.0f);
    }
    EXPECT_TRUE(s.ContainsPoint(inside));
    EXPECT_TRUE(s.ContainsPoint(zavVec3(512, 512, 0)));  // on the shared edge
    EXPECT_GT(s.floorPlane.c, 0.0f);
    EXPECT_NEAR(std::sqrt(s.floorPlane.Normal().UnitSq()), 1.0f, 1e-6f);
    EXPECT_EQ(s.ceilingPlane.Normal(), zavVec3(0, 0, -1));
    EXPECT_EQ(s.ceilingPlane.d, -256.0f);
    // The floor rises 64 from x = 0 to x = 1024 along y = 0 and is level along x = y.
    EXPECT_NEAR(s.FloorHeight(zavVec3(1024, 0, 0)), 64.0f, 1e-3f);
    EXPECT_NEAR(s.FloorHeight(zavVec3(512, 0, 0)), 32.0f, 1e-3f);
    EXPECT_NEAR(s.FloorHeight(zavVec3(700, 700, 0)), 0.0f, 1e-3f);
    EXPECT_EQ(s.bounds.max, zavVec3(1024, 1024, 64));
}

TEST_F(World, FindSectorPicksTheSmallestFloorGap) {
    ASSERT_TRUE(Load(StackedMap()));
    zavSector *s0 = &w.Sectors()[0];
    zavSector *s1 = &w.Sectors()[1];
    zavSector *top = &w.Sectors()[2];
    const struct {
        const char *name;
        zavVec3 point;
        const zavSector *skip;
        zavSector *expected;
    } cases[] = {
        {"lower floor", zavVec3(800, 100, 10), nullptr, s0},
        {"above the raised floor", zavVec3(800, 100, 150), nullptr, top},
        {"raised floor skipped", zavVec3(800, 100, 150), top, s0},
        {"other half", zavVec3(100, 800, 10), nullptr, s1},
        {"shared edge: the first found on a tie", zavVec3(512, 512, 10), nullptr, s0},
        {"shared edge with the first skipped", zavVec3(512, 512, 10), s0, s1},
        {"corner", zavVec3(0, 0, 0), nullptr, s0},
        {"just below the floor", zavVec3(800, 100, -0.0005f), nullptr, s0},
        {"too far below the floor", zavVec3(800, 100, -0.01f), nullptr, nullptr},
        {"outside the map", zavVec3(2000, 2000, 0), nullptr, nullptr},
        {"not a number", zavVec3(std::nanf(""), 100, 0), nullptr, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(w.FindSector(c.skip, c.point), c.expected) << c.name;
    }
}

TEST_F(World, FindSectorWalksDownTheSectorTree) {
    // A strip of 16 squares of 512, two sectors each: the tree splits it.
    writtenMap_s m = BareMap();
    m.areas.resize(1);
    for (int i = 0; i <= 16; i++) {
        AddVertex(m, 512.0f * static_cast<float>(i), 0);
        AddVertex(m, 512.0f * static_cast<float>(i), 512);
    }
    for (int i = 0; i < 16; i++) {
        const int b0 = 2 * i, t0 = 2 * i + 1, b1 = 2 * i + 2, t1 = 2 * i + 3;
        AddSector(m, 0, 0, b0, b1, t1);
        AddSector(m, 0, 0, b0, t1, t0);
    }
    ASSERT_TRUE(Load(m));
    const zavObjectTree &tree = w.SectorTree();
    EXPECT_GT(tree.NumNodes(), 1u);
    int filed = 0;
    int belowRoot = 0;
    for (uint32_t n = 0; n < tree.NumNodes(); n++) {
        const int here = tree.Node(n)->links.Num();
        filed += here;
        belowRoot += n > 0 ? here : 0;
    }
    EXPECT_EQ(filed, 32);
    EXPECT_GT(belowRoot, 0);
    for (uint32_t s = 0; s < w.NumSectors(); s++) {
        const zavSector &sector = w.Sectors()[s];
        const zavVec3 centre = zavVec3((sector.vertex[0]->x + sector.vertex[1]->x + sector.vertex[2]->x) / 3.0f,
                                       (sector.vertex[0]->y + sector.vertex[1]->y + sector.vertex[2]->y) / 3.0f, 1.0f);
        EXPECT_EQ(w.FindSector(nullptr, centre), &sector) << s;
    }
}

// A 16 x 1 grid whose static meshes span x and y from 0 to 4096.
writtenMap_s WideGridMap() {
    writtenMap_s m = SampleMap();
    m.columns = 16;
    m.rows = 1;
    m.cells.assign(16, writtenCell_s());
    writtenStaticMesh_s a;
    a.boundsMin[0] = a.boundsMin[1] = 0;
    a.boundsMax[0] = 16;
    a.boundsMax[1] = 4096;
    a.model = "models/none.bin";
    writtenStaticMesh_s b;
    b.origin[0] = 4096;
    b.boundsMin[0] = -16;
    b.boundsMin[1] = 0;
    b.boundsMax[0] = 0;
    b.boundsMax[1] = 16;
    b.model = "models/none.bin";
    m.cells[0].meshes.push_back(a);
    m.cells[15].meshes.push_back(b);
    return m;
}

TEST_F(World, PointToGridUsesTheStaticMeshExtent) {
    ASSERT_TRUE(Load(WideGridMap()));
    ASSERT_EQ(w.ExtentSize(), zavVec2(4096, 4096));
    // q = floor(16 / 4096 * 2) = 0 -> 1; column = (trunc(x) + 16 - 0) / 256.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        int column;
    } cases[] = {{0, 0},    {239, 0},  {239.9f, 0}, {240, 1},    {1000, 3}, {4095, 15},
                 {-100, 0}, {-300, 0}, {1e30f, 15}, {-1e30f, 0}, {inf, 15}, {std::nanf(""), 0}};
    for (const auto &c : cases) {
        int column = -1;
        int row = -1;
        w.PointToGrid(zavVec3(c.x, 100, 0), column, row);
        EXPECT_EQ(column, c.column) << c.x;
        EXPECT_EQ(row, 0) << c.x;
    }
}

TEST_F(World, GridLookupsClampIntoTheGrid) {
    ASSERT_TRUE(Load(SampleMap()));  // 2 x 2; extent 92..908, so cells are 408 wide
    zavGridCell *cells = w.GridCells();
    const struct { int column, row, index; } clamp[] = {{-5, 1000, 2}, {0, 0, 0}, {1, 0, 1}, {1, 1, 3}, {99, -3, 1}};
    for (const auto &c : clamp) {
        EXPECT_EQ(w.GetGridCell(c.column, c.row), &cells[c.index]) << c.column << " " << c.row;
    }
    const struct {
        zavVec3 point;
        int index;
    } at[] = {{zavVec3(100, 100, 0), 0},
              {zavVec3(600, 100, 0), 1},
              {zavVec3(100, 600, 0), 2},
              {zavVec3(5000, 5000, 0), 3},
              {zavVec3(-5000, -5000, 0), 0}};
    for (const auto &c : at) {
        EXPECT_EQ(w.GetGridCellAtPoint(c.point), &cells[c.index]) << c.point.x << " " << c.point.y;
    }
}

// Each cell knows how many solid meshes lie in it and the eight cells
// around it (those that exist), so that a sweep ending there passes over
// the nine at once when there are none: counted against the layout itself,
// corners, edges and inner cells alike.
TEST_F(World, EachCellCountsTheSolidMeshesInItAndAroundIt) {
    writtenMap_s m = SampleMap();
    constexpr int COLUMNS = 5;
    constexpr int ROWS = 4;
    m.columns = COLUMNS;
    m.rows = ROWS;
    m.cells.assign(COLUMNS * ROWS, writtenCell_s{});
    // Solid meshes (flag 0x1) at a few cells, one of them twice, and a mesh
    // that is not solid beside them.
    const struct { int column, row, solid; } layout[] = {{0, 0, 1}, {4, 0, 2}, {2, 2, 1}, {4, 3, 1}, {1, 3, 0}};
    int solid[ROWS][COLUMNS] = {};
    for (const auto &l : layout) {
        writtenCell_s &cell = m.cells[static_cast<size_t>(l.row * COLUMNS + l.column)];
        cell.min[0] = static_cast<float>(l.column) * 200;
        cell.min[1] = static_cast<float>(l.row) * 200;
        cell.max[0] = cell.min[0] + 200;
        cell.max[1] = cell.min[1] + 200;
        for (int k = 0; k < std::max(l.solid, 1); k++) {
            writtenStaticMesh_s mesh;
            mesh.origin[0] = cell.min[0] + 100;
            mesh.origin[1] = cell.min[1] + 100;
            mesh.flags = l.solid > 0 ? 0x1u : 0x4u;
            mesh.radius = 10;
            mesh.height = 50;
            cell.meshes.push_back(mesh);
        }
        solid[l.row][l.column] += l.solid;
    }
    ASSERT_TRUE(Load(m));
    ASSERT_EQ(w.GridColumns(), COLUMNS);
    ASSERT_EQ(w.GridRows(), ROWS);
    int empty = 0;
    uint32_t total = 0;
    for (int r = 0; r < ROWS; r++) {
        for (int c = 0; c < COLUMNS; c++) {
            uint32_t around = 0;
            for (int nr = std::max(0, r - 1); nr <= std::min(ROWS - 1, r + 1); nr++) {
                for (int nc = std::max(0, c - 1); nc <= std::min(COLUMNS - 1, c + 1); nc++) {
                    around += static_cast<uint32_t>(solid[nr][nc]);
                }
            }
            const zavGridCell &cell = w.GridCells()[r * COLUMNS + c];
            EXPECT_EQ(cell.solidCount, static_cast<uint32_t>(solid[r][c])) << "cell " << c << ", " << r;
            EXPECT_EQ(cell.solidAround, around) << "cell " << c << ", " << r;
            empty += around == 0 ? 1 : 0;
            total += static_cast<uint32_t>(solid[r][c]);
        }
    }
    // Some cells have nothing solid near, so the count decides somewhere.
    EXPECT_GT(empty, 0);
    EXPECT_EQ(w.NumSolidStaticMeshes(), total);
    EXPECT_EQ(w.NumStaticMeshes(), total + 1);
    w.UnloadMap();
    EXPECT_EQ(w.NumSolidStaticMeshes(), 0u);
}

TEST_F(World, GridWithoutStaticMeshesPutsEveryPointInTheFirstCell) {
    writtenMap_s m = SampleMap();
    for (writtenCell_s &c : m.cells) {
        c.meshes.clear();
    }
    ASSERT_TRUE(Load(m));
    EXPECT_EQ(w.NumStaticMeshes(), 0u);
    EXPECT_EQ(w.ExtentMin(), zavVec2(1e30f, 1e30f));
    EXPECT_EQ(w.ExtentMax(), zavVec2(-1e30f, -1e30f));
    for (const zavVec3 &p : {zavVec3(0, 0, 0), zavVec3(1000, 1000, 0), zavVec3(-1e30f, 1e30f, 0)}) {
        int column = -1;
        int row = -1;
        w.PointToGrid(p, column, row);
        EXPECT_EQ(column, 0);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(w.GetGridCellAtPoint(p), &w.GridCells()[0]);
    }
}

TEST_F(World, QueriesWithoutAMapFindNothing) {
    int column = -1;
    int row = -1;
    w.PointToGrid(zavVec3(10, 10, 0), column, row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(w.GetGridCell(0, 0), nullptr);
    EXPECT_EQ(w.GetGridCellAtPoint(zavVec3(0, 0, 0)), nullptr);
    EXPECT_EQ(w.FindSector(nullptr, zavVec3(0, 0, 0)), nullptr);
    EXPECT_FALSE(w.IsSectorIndexMarked(0));
    EXPECT_EQ(w.GetSector(0), nullptr);
    EXPECT_EQ(w.SectorIndex(nullptr), -1);
    zavStaticMesh mesh{};
    zavSector sector;
    EXPECT_TRUE(w.IsVisibleFromSector(&sector, mesh));
}

TEST_F(World, SectorMarksFollowTheSectorIndex) {
    ASSERT_TRUE(Load(SampleMap()));
    zavSector *s0 = &w.Sectors()[0];
    zavSector *s1 = &w.Sectors()[1];
    w.MarkSectorIndex(1);
    EXPECT_TRUE(w.IsSectorIndexMarked(1));
    EXPECT_TRUE(w.IsSectorMarked(s1));
    EXPECT_FALSE(w.IsSectorMarked(s0));
    w.MarkSector(s0);
    EXPECT_TRUE(w.IsSectorIndexMarked(0));
    w.MarkSectorIndex(-1);
    w.MarkSector(nullptr);
    EXPECT_FALSE(w.IsSectorIndexMarked(-1));
    zavSector stranger;
    EXPECT_FALSE(w.IsSectorMarked(&stranger));
    EXPECT_EQ(w.SectorIndex(&stranger), -1);
    // A sector that names a place in the map is not the map's sector there.
    stranger.index = 0;
    EXPECT_EQ(w.SectorIndex(&stranger), -1);
    w.ClearSectorMarks();
    w.MarkSector(&stranger);
    EXPECT_FALSE(w.IsSectorMarked(&stranger));
    EXPECT_FALSE(w.IsSectorIndexMarked(0));
    EXPECT_FALSE(w.IsSectorIndexMarked(0));
    EXPECT_FALSE(w.IsSectorIndexMarked(1));
    w.MarkSectorIndex(1);
    w.UnloadMap();
    EXPECT_FALSE(w.IsSectorIndexMarked(1));  // no set without a map
}

TEST_F(World, EveryMeshIsVisibleWithoutVisibilityData) {
    ASSERT_TRUE(Load(SampleMap()));
    for (uint32_t s = 0; s < w.NumSectors(); s++) {
        EXPECT_TRUE(w.IsVisibleFromSector(&w.Sectors()[s], w.GridCells()[0].meshes[0]));
        EXPECT_TRUE(w.IsVisibleFromSector(&w.Sectors()[s], w.GridCells()[3].meshes[0]));
    }
}

// Sector 0: (0, 0) (1000, 0) (0, 1000), ceilings at 256; sector 1 the
// candidate, on its own vertices unless it shares one.
struct bridgeCase {
    const char *name;
    float b[3][2];
    float floorZ;
    uint32_t areaFlags;
    uint32_t candidateFlags;
    uint32_t sectorFlags;
    bool shareVertex;
    uint32_t bridges;
};

TEST_F(World, OneSidedSectorsOverlappingASectorBecomeItsBridges) {
    const bridgeCase cases[] = {
        {"inside", {{100, 100}, {200, 100}, {100, 200}}, 50, 0x20, 0x20, 0, false, 1},
        {"across an edge", {{-100, 100}, {300, 100}, {-100, 300}}, 50, 0x20, 0x20, 0, false, 1},
        {"far away", {{5000, 5000}, {5100, 5000}, {5000, 5100}}, 50, 0x20, 0x20, 0, false, 0},
        {"bounds overlap, triangles do not", {{600, 600}, {1000, 600}, {1000, 1000}}, 50, 0x20, 0x20, 0, false, 0},
        {"shares a vertex", {{100, 100}, {200, 100}, {100, 200}}, 50, 0x20, 0x20, 0, true, 0},
        {"area not one-sided", {{100, 100}, {200, 100}, {100, 200}}, 50, 0, 0x20, 0, false, 0},
        {"sector not one-sided", {{100, 100}, {200, 100}, {100, 200}}, 50, 0x20, 0, 0, false, 0},
        {"above a ceiling", {{100, 100}, {200, 100}, {100, 200}}, 300, 0x20, 0x20, 0x40, false, 0},
        {"below a ceiling", {{100, 100}, {200, 100}, {100, 200}}, 50, 0x20, 0x20, 0x40, false, 1},
    };
    for (const bridgeCase &c : cases) {
        SCOPED_TRACE(c.name);
        writtenMap_s m = BareMap();
        m.areas.resize(2);
        m.areas[1].flags = c.areaFlags;
        AddVertex(m, 0, 0);
        AddVertex(m, 1000, 0);
        AddVertex(m, 0, 1000);
        AddSector(m, 0, c.sectorFlags, 0, 1, 2);
        int v[3];
        for (int i = 0; i < 3; i++) {
            v[i] = AddVertex(m, c.b[i][0], c.b[i][1], c.floorZ, c.floorZ + 100);
        }
        if (c.shareVertex) {
            v[0] = 0;
        }
        AddSector(m, 1, c.candidateFlags, v[0], v[1], v[2]);
        ASSERT_TRUE(Load(m));
        const zavSector &s = w.Sectors()[0];
        ASSERT_EQ(s.numBridges, c.bridges);
        if (c.bridges > 0) {
            EXPECT_EQ(s.bridges[0], &w.Sectors()[1]);
        }
        // A candidate never bridges itself.
        EXPECT_EQ(w.Sectors()[1].numBridges, 0u);
        w.UnloadMap();
    }
}

TEST(ObjectTree, SmallRootStaysOneLeaf) {
    const struct {
        zavVec3 max;
        uint32_t nodes;
    } cases[] = {{zavVec3(100, 100, 0), 1},
                 {zavVec3(1000, 0, 0), 1},
                 {zavVec3(700, 700, 0), 1},
                 {zavVec3(1200, 0, 0), 3},
                 {zavVec3(800, 800, 0), 3}};
    for (const auto &c : cases) {
        zavObjectTree tree;
        tree.Init();
        tree.AddBounds(zavBBox(zavVec3(0, 0, 0), c.max));
        tree.Build();
        EXPECT_EQ(tree.NumNodes(), c.nodes) << c.max.x << " " << c.max.y;
        EXPECT_EQ(tree.Root()->index, 0);
        EXPECT_EQ(tree.Root()->radius, zavBBox(zavVec3(0, 0, 0), c.max).Radius());
    }
}

TEST(ObjectTree, DepthLimitsTheTreeTo511Nodes) {
    zavObjectTree tree;
    tree.Init();
    tree.AddBounds(zavBBox(zavVec3(0, 0, 0), zavVec3(1e6f, 1e6f, 1e6f)));
    tree.Build();
    EXPECT_EQ(tree.NumNodes(), 511u);
    // Children are built in order: child 0 right after its parent.
    const zavObjectTreeNode *root = tree.Root();
    EXPECT_EQ(root->child[0]->index, 1);
    EXPECT_EQ(root->child[1]->index, 256);
    for (uint32_t n = 0; n < tree.NumNodes(); n++) {
        EXPECT_NE(tree.Node(n)->axis, 2) << n;  // x and y only
    }
}

TEST(ObjectTree, SplitAxisFollowsTheLongerSide) {
    const struct {
        zavVec3 size;
        bool splitZ;
        int axis;
    } cases[] = {
        {zavVec3(4096, 1024, 0), false, 0}, {zavVec3(1024, 4096, 0), false, 1},   {zavVec3(4096, 4096, 0), false, 1},
        {zavVec3(10, 10, 1e5f), false, 1},  {zavVec3(1e5f, 10, 10), true, 0},     {zavVec3(10, 10, 1e5f), true, 2},
        {zavVec3(10, 1e5f, 10), true, 1},   {zavVec3(4096, 4096, 4096), true, 2},
    };
    for (const auto &c : cases) {
        zavObjectTree tree;
        tree.Init();
        const zavBBox box(zavVec3(-c.size.x, 0, 0), zavVec3(0, c.size.y, c.size.z));
        const zavObjectTreeNode *root = tree.BuildNode(0, box, c.splitZ);
        EXPECT_EQ(root->axis, c.axis) << c.size.x << " " << c.size.y << " " << c.size.z;
        EXPECT_EQ(root->split, (box.min[c.axis] + box.max[c.axis]) / 2);
        EXPECT_EQ(root->plane.Normal()[c.axis], 1.0f);
        EXPECT_EQ(root->child[0]->bounds.min[c.axis], root->split);
        EXPECT_EQ(root->child[1]->bounds.max[c.axis], root->split);
    }
}

// A tree over 2048 x 1024: the root splits x at 1024.
void BuildWideTree(zavObjectTree &tree) {
    tree.Init();
    tree.AddBounds(zavBBox(zavVec3(0, 0, 0), zavVec3(2048, 1024, 0)));
    tree.Build();
}

TEST(ObjectTree, LinksFileAtTheDeepestNodeHoldingTheBox) {
    zavObjectTree tree;
    BuildWideTree(tree);
    const zavObjectTreeNode *root = tree.Root();
    ASSERT_EQ(root->axis, 0);
    ASSERT_EQ(root->split, 1024.0f);
    const struct {
        const char *name;
        zavBBox box;
        const zavObjectTreeNode *node;
    } cases[] = {
        {"straddles the root split", zavBBox(zavVec3(1000, 10, 0), zavVec3(1100, 20, 0)), root},
        {"touches the split from above", zavBBox(zavVec3(1024, 10, 0), zavVec3(1100, 20, 0)), root},
        {"above the split, across the next", zavBBox(zavVec3(1100, 500, 0), zavVec3(1200, 600, 0)), root->child[0]},
        {"below the split, across the next", zavBBox(zavVec3(10, 500, 0), zavVec3(20, 600, 0)), root->child[1]},
    };
    int tag = 0;
    for (const auto &c : cases) {
        zavObjectTreeLink link;
        link.list.SetOwner(&tag);
        tree.Link(c.box, link);
        EXPECT_EQ(link.node, c.node) << c.name;
        EXPECT_EQ(c.node->links.Next(), &tag) << c.name;
        link.Unlink();
        EXPECT_EQ(link.node, nullptr);
        EXPECT_TRUE(c.node->links.IsEmpty());
    }
}

// A node's records follow its list: filed at the end, taken out in place,
// last again when filed anew, each with its thing's footprint.
TEST(ObjectTree, RecordsFollowTheListOrder) {
    zavObjectTree tree;
    BuildWideTree(tree);
    const zavBBox straddling(zavVec3(1000, 10, 0), zavVec3(1100, 30, 0));
    int tags[4] = {};
    zavObjectTreeLink links[4];
    for (int i = 0; i < 4; i++) {
        links[i].list.SetOwner(&tags[i]);
        tree.Link(straddling, links[i]);
    }
    const zavObjectTreeNode *root = tree.Root();
    const auto order = [&] {
        std::vector<int> fromList, fromRecords;
        for (const zavLinkList<void> *l = root->links.NextNode(); l != &root->links; l = l->NextNode()) {
            fromList.push_back(static_cast<int *>(l->Owner()) - tags);
        }
        for (const zavObjectTreeRecord &r : root->records) {
            fromRecords.push_back(static_cast<int *>(r.owner) - tags);
        }
        EXPECT_EQ(fromList, fromRecords);
        return fromRecords;
    };
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
    tree.Link(straddling, links[1]);
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 3, 1}));
    links[2].Unlink();
    EXPECT_EQ(order(), (std::vector<int>{0, 3, 1}));
    // Filed elsewhere: out of this node's records, into the other's.
    tree.Link(zavBBox(zavVec3(1500, 10, 0), zavVec3(1510, 20, 0)), links[0]);
    EXPECT_EQ(order(), (std::vector<int>{3, 1}));
    ASSERT_NE(links[0].node, root);
    ASSERT_EQ(links[0].node->records.size(), 1u);
    // The filing box's footprint, then the thing's own.
    const zavObjectTreeRecord &r = links[0].node->records[0];
    EXPECT_EQ(r.owner, &tags[0]);
    EXPECT_EQ(r.minX, 1500.0f);
    EXPECT_EQ(r.maxY, 20.0f);
    EXPECT_EQ(r.x, 1505.0f);
    EXPECT_EQ(r.y, 15.0f);
    EXPECT_EQ(r.radius, 5.0f);
    links[0].SetFootprint(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(r.minX, 1.0f);
    EXPECT_EQ(r.maxY, 4.0f);
    EXPECT_EQ(r.radius, 7.0f);
    tree.Clear();
    EXPECT_TRUE(root->records.empty());
    zavObjectTreeLink loose;
    loose.SetFootprint(1, 2, 3, 4, 5, 6, 7);  // not filed: nothing to write
    EXPECT_EQ(loose.node, nullptr);
}

// A thing no sweep can hit is filed in the list but keeps no record: the
// records are the swept things in the list's order, however the list changes,
// and their blocks of four hold only those.
TEST(ObjectTree, UnsweptLinksAreListedWithoutRecords) {
    zavObjectTree tree;
    BuildWideTree(tree);
    const zavBBox straddling(zavVec3(1000, 10, 0), zavVec3(1100, 30, 0));
    const bool swept[6] = {true, false, false, true, false, true};
    int tags[6] = {};
    zavObjectTreeLink links[6];
    for (int i = 0; i < 6; i++) {
        links[i].list.SetOwner(&tags[i]);
        links[i].swept = swept[i];
        tree.Link(straddling, links[i]);
    }
    const zavObjectTreeNode *root = tree.Root();
    // The list's order, and the records' (which must be its swept part).
    const auto order = [&] {
        std::vector<int> fromList, sweptInList, fromRecords;
        for (const zavLinkList<void> *l = root->links.NextNode(); l != &root->links; l = l->NextNode()) {
            const int i = static_cast<int>(static_cast<int *>(l->Owner()) - tags);
            fromList.push_back(i);
            if (swept[i]) {
                sweptInList.push_back(i);
            }
        }
        for (const zavObjectTreeRecord &r : root->records) {
            fromRecords.push_back(static_cast<int>(static_cast<int *>(r.owner) - tags));
        }
        EXPECT_EQ(sweptInList, fromRecords);
        EXPECT_EQ(root->quads.size(), (root->records.size() + 3) / 4);
        return fromList;
    };
    const struct {
        const char *change;
        std::function<void()> apply;
        std::vector<int> list;
    } steps[] = {
        {"filed", [] {}, {0, 1, 2, 3, 4, 5}},
        {"a swept one filed again", [&] { tree.Link(straddling, links[0]); }, {1, 2, 3, 4, 5, 0}},
        {"an unswept one filed again", [&] { tree.Link(straddling, links[1]); }, {2, 3, 4, 5, 0, 1}},
        {"an unswept one unlinked", [&] { links[4].Unlink(); }, {2, 3, 5, 0, 1}},
        {"a swept one unlinked", [&] { links[3].Unlink(); }, {2, 5, 0, 1}},
        {"an unswept one given a footprint", [&] { links[2].SetFootprint(1, 2, 3, 4, 5, 6, 7); }, {2, 5, 0, 1}},
    };
    for (const auto &step : steps) {
        step.apply();
        EXPECT_EQ(order(), step.list) << step.change;
    }
    // The footprint went nowhere: the swept ones keep their filing boxes.
    for (const zavObjectTreeRecord &r : root->records) {
        EXPECT_EQ(r.minX, 1000.0f);
        EXPECT_EQ(r.radius, 50.0f);
    }
    tree.Clear();
    EXPECT_TRUE(root->records.empty());
    EXPECT_EQ(links[1].node, nullptr);
}

// Leaving a map of many sectors filed at one node (stacked floors) unlinks
// them at once: work in proportion to the sectors, where unlinking each on
// its own shifted every record after it (a pause that grew with the square
// of the map).
TEST_F(World, LeavingAMapOfStackedSectorsIsLinearInItsSize) {
    for (const int floors : {1024, 4096}) {
        SCOPED_TRACE(floors);
        writtenMap_s m = SampleMap();
        for (int f = 0; f < floors; f++) {
            const float z = 8.0f * static_cast<float>(f);
            const int a = AddVertex(m, 100, 50, z, z + 4);
            const int b = AddVertex(m, 1000, 50, z, z + 4);
            const int c = AddVertex(m, 1000, 950, z, z + 4);
            AddSector(m, 0, 0, a, b, c);
        }
        ASSERT_TRUE(Load(m));
        ASSERT_NE(world.SectorTree().Root(), nullptr);
        const int64_t before = zavObjectTree::RecordSteps();
        world.UnloadMap();
        EXPECT_LE(zavObjectTree::RecordSteps() - before, 2 * int64_t(floors + 8));
        EXPECT_EQ(world.SectorTree().Root(), nullptr);
        // The next map files its sectors afresh.
        ASSERT_TRUE(Load(StackedMap()));
        EXPECT_NE(world.FindSector(nullptr, zavVec3(500, 100, 150)), nullptr);
        world.UnloadMap();
    }
}

// Many things filed at one node (actors spawned on one spot): filing each and
// refreshing each one's footprint (every tick does) finds its record at once,
// also after things before it left, where a search of the node's records made
// spawning and ticking grow with the square of their number. The records stay
// right all the while.
TEST(ObjectTree, FootprintsOfThingsAtOneNodeAreFoundInLinearWork) {
    zavObjectTree tree;
    BuildWideTree(tree);
    const zavBBox straddling(zavVec3(1000, 10, 0), zavVec3(1100, 30, 0));
    const int count = 4096;
    std::vector<int> tags(count);
    std::vector<zavObjectTreeLink> links(count);
    const int64_t before = zavObjectTree::RecordSteps();
    for (int i = 0; i < count; i++) {
        links[i].list.SetOwner(&tags[i]);
        tree.Link(straddling, links[i]);
        links[i].SetFootprint(0, 0, 1, 1, 0.5f, 0.5f, float(i));
    }
    EXPECT_LE(zavObjectTree::RecordSteps() - before, int64_t(count));
    // Every tenth leaves; the rest refresh twice.
    for (int i = 0; i < count; i += 10) {
        links[i].Unlink();
    }
    const int64_t afterLeaving = zavObjectTree::RecordSteps();
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < count; i++) {
            links[i].SetFootprint(0, 0, 1, 1, 0.5f, 0.5f, float(i + pass));
        }
    }
    EXPECT_LE(zavObjectTree::RecordSteps() - afterLeaving, 2 * int64_t(count));
    const std::vector<zavObjectTreeRecord> &records = tree.Root()->records;
    ASSERT_EQ(records.size(), size_t(count - (count + 9) / 10));
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        if (i % 10 == 0) {
            continue;
        }
        ASSERT_EQ(records[at].owner, &tags[i]) << i;
        EXPECT_EQ(records[at].radius, float(i + 1)) << i;
        at++;
    }
    tree.UnlinkAll();
}

// Clearing a tree unlinks every thing at once, records and all.
TEST(ObjectTree, ClearUnlinksEveryThingInLinearWork) {
    zavObjectTree tree;
    BuildWideTree(tree);
    const zavBBox straddling(zavVec3(1000, 10, 0), zavVec3(1100, 30, 0));
    const int count = 4096;
    std::vector<int> tags(count);
    std::vector<zavObjectTreeLink> links(count);
    for (int i = 0; i < count; i++) {
        links[i].list.SetOwner(&tags[i]);
        links[i].swept = i % 3 != 0;
        tree.Link(straddling, links[i]);
    }
    zavObjectTreeNode *root = tree.Root();
    ASSERT_EQ(root->records.size(), static_cast<size_t>(count - (count + 2) / 3));
    const int64_t before = zavObjectTree::RecordSteps();
    tree.UnlinkAll();
    EXPECT_LE(zavObjectTree::RecordSteps() - before, int64_t(count));
    EXPECT_TRUE(root->links.IsEmpty());
    EXPECT_TRUE(root->records.empty());
    EXPECT_TRUE(root->quads.empty());
    EXPECT_FALSE(root->RecordsMayOverlap(straddling)) << "no records, nothing to meet";
    for (const zavObjectTreeLink &link : links) {
        ASSERT_EQ(link.node, nullptr);
        ASSERT_FALSE(link.list.InList());
    }
    // The nodes stay: things file again.
    tree.Link(straddling, links[5]);
    EXPECT_EQ(links[5].node, root);
    ASSERT_EQ(root->records.size(), 1u);
    EXPECT_EQ(root->records[0].owner, &tags[5]);
    EXPECT_TRUE(root->RecordsMayOverlap(straddling));
}

// NextOverlap stands for a scan of the records with the sweep's box test:
// from every starting record and for boxes that touch, straddle, miss and
// cover, it must name the first record that test keeps, through filings at
// the end, removals that shift later records across blocks of four, and new
// footprints. The crowd straddles the root's split, as a crowd around the
// player does, and holds boxes no sweep may keep (NaN) or keeps oddly
// (inverted: kept by a box spanning it backwards).
TEST(ObjectTree, NextOverlapNamesTheFirstRecordTheBoxTestKeeps) {
    zavObjectTree tree;
    BuildWideTree(tree);
    zavObjectTreeNode *root = tree.Root();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Footprint {
        float minX, minY, maxX, maxY;
    };
    const Footprint crowd[] = {
        {1000, 100, 1040, 140}, {1010, 300, 1050, 340}, {990, 100, 1030, 140},  {1000, nan, 1040, 140},
        {1020, 500, 1060, 540}, {1060, 100, 1000, 140}, {1000, 120, 1040, 160}, {1030, 700, 1070, 740},
        {1000, 100, 1040, 140}, {nan, nan, nan, nan},   {1040, 140, 1080, 180}, {1001, 900, 1041, 940},
    };
    constexpr int COUNT = sizeof(crowd) / sizeof(crowd[0]);
    int tags[COUNT] = {};
    zavObjectTreeLink links[COUNT];
    for (int i = 0; i < COUNT; i++) {
        links[i].list.SetOwner(&tags[i]);
        tree.Link(zavBBox(zavVec3(1000, 10, 0), zavVec3(1100, 30, 0)), links[i]);
        const Footprint &f = crowd[i];
        links[i].SetFootprint(f.minX, f.minY, f.maxX, f.maxY, f.minX + 20, f.minY + 20, 20.0f + static_cast<float>(i));
    }
    ASSERT_EQ(root->records.size(), static_cast<size_t>(COUNT));
    const zavBBox boxes[] = {
        zavBBox(zavVec3(1040, 140, 0), zavVec3(1100, 200, 0)),    // touches corners: kept
        zavBBox(zavVec3(1041, 141, 0), zavVec3(1100, 200, 0)),    // just past them
        zavBBox(zavVec3(960, 60, 0), zavVec3(1000, 100, 0)),      // touches min corners from below
        zavBBox(zavVec3(960, 60, 0), zavVec3(999, 99, 0)),        // just short of them
        zavBBox(zavVec3(900, 0, 0), zavVec3(1200, 1024, 0)),      // everything sane
        zavBBox(zavVec3(990, 110, 0), zavVec3(1070, 115, 0)),     // spans the inverted one backwards
        zavBBox(zavVec3(1015, 880, 0), zavVec3(1020, 890, 0)),    // above the last: misses all
        zavBBox(zavVec3(1025, 320, 0), zavVec3(1025, 320, 0)),    // a point
        zavBBox(zavVec3(0, 0, 0), zavVec3(500, 500, 0)),          // away from the whole crowd
        zavBBox(zavVec3(1990, 1990, 0), zavVec3(2010, 2010, 0)),  // where one goes later
        zavBBox(zavVec3(985, 200, 0), zavVec3(995, 210, 0)),      // left of all but one taken out later
        zavBBox(zavVec3(2500, 2500, 0), zavVec3(2600, 2600, 0)),  // between the two that go furthest
    };
    const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    const auto expectAgrees = [&](const char *when) {
        const std::vector<zavObjectTreeRecord> &records = root->records;
        // Each lane holds its record's footprint; the sweep reads circles there too.
        ASSERT_EQ(root->quads.size(), (records.size() + 3) / 4) << when;
        for (size_t i = 0; i < records.size(); i++) {
            const zavObjectTreeQuad &q = root->quads[i / 4];
            const size_t l = i % 4;
            const zavObjectTreeRecord &r = records[i];
            EXPECT_TRUE(same(q.minX[l], r.minX) && same(q.minY[l], r.minY) && same(q.maxX[l], r.maxX) &&
                        same(q.maxY[l], r.maxY) && same(q.x[l], r.x) && same(q.y[l], r.y) &&
                        same(q.radius[l], r.radius))
                << when << ", record " << i;
        }
        for (size_t b = 0; b < sizeof(boxes) / sizeof(boxes[0]); b++) {
            const zavBBox &box = boxes[b];
            for (size_t first = 0; first <= records.size(); first++) {
                size_t expected = first;
                while (expected < records.size()) {
                    const zavObjectTreeRecord &r = records[expected];
                    if (r.minX <= box.max.x && box.min.x <= r.maxX && r.minY <= box.max.y && box.min.y <= r.maxY) {
                        break;
                    }
                    expected++;
                }
                EXPECT_EQ(root->NextOverlap(first, box), expected) << when << ", box " << b << ", from " << first;
            }
            // The records' bounds a sweep may pass a node by: around every
            // footprint's figures that are numbers, as they stand now.
            const float inf = std::numeric_limits<float>::infinity();
            float minX = inf, minY = inf, maxX = -inf, maxY = -inf;
            for (const zavObjectTreeRecord &r : records) {
                minX = std::isnan(r.minX) ? minX : std::min(minX, r.minX);
                minY = std::isnan(r.minY) ? minY : std::min(minY, r.minY);
                maxX = std::isnan(r.maxX) ? maxX : std::max(maxX, r.maxX);
                maxY = std::isnan(r.maxY) ? maxY : std::max(maxY, r.maxY);
            }
            const bool bounded = minX <= box.max.x && box.min.x <= maxX && minY <= box.max.y && box.min.y <= maxY;
            EXPECT_EQ(root->RecordsMayOverlap(box), bounded) << when << ", box " << b;
            if (root->NextOverlap(0, box) < records.size()) {
                EXPECT_TRUE(root->RecordsMayOverlap(box)) << when << ", box " << b << " overlaps a record";
            }
        }
    };
    expectAgrees("filed");
    // The scan finds something to skip and something to keep.
    EXPECT_EQ(root->NextOverlap(0, boxes[0]), 0u);
    EXPECT_EQ(root->NextOverlap(1, boxes[0]), 6u);
    EXPECT_EQ(root->NextOverlap(0, boxes[6]), static_cast<size_t>(COUNT));
    links[1].Unlink();
    expectAgrees("one taken out near the front");
    tree.Link(zavBBox(zavVec3(1000, 10, 0), zavVec3(1100, 30, 0)), links[4]);
    links[4].SetFootprint(1040, 140, 1041, 141, 1040.5f, 140.5f, 0.5f);
    expectAgrees("one filed again at the end with a new footprint");
    links[6].SetFootprint(2000, 2000, 2001, 2001, 2000.5f, 2000.5f, 0.5f);
    expectAgrees("one moved away in place");
    links[4].SetFootprint(3000, 3000, 3001, 3001, 3000.5f, 3000.5f, 0.5f);
    expectAgrees("the last moved further");
    links[4].Unlink();
    expectAgrees("the last taken out");
    for (int i : {0, 2, 3, 5}) {
        links[i].Unlink();
    }
    expectAgrees("down to fewer blocks");
    for (int i = 0; i < COUNT; i++) {
        links[i].Unlink();
    }
    EXPECT_TRUE(root->quads.empty());
    EXPECT_EQ(root->NextOverlap(0, boxes[2]), 0u);
    EXPECT_FALSE(root->RecordsMayOverlap(boxes[4]));
}

// Every node knows the splits above it, and the tree counts the swept
// things whose circle has left their node's sides (moved, not filed again)
// and keeps the largest circle given since everything was unlinked: what a
// sweep may pass over by the splits alone.
TEST(ObjectTree, FootprintsOutsideTheirNodesSidesAreCountedUntilFiledAgain) {
    zavObjectTree tree;
    BuildWideTree(tree);
    const zavObjectTreeNode *root = tree.Root();
    ASSERT_EQ(root->axis, 0);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(root->sides.min.x, -inf);
    EXPECT_EQ(root->sides.max.y, inf);
    EXPECT_EQ(root->child[0]->sides.min.x, 1024.0f);
    EXPECT_EQ(root->child[0]->sides.max.x, inf);
    EXPECT_EQ(root->child[1]->sides.max.x, 1024.0f);
    // The sides narrow down the tree, each split on its own axis.
    const zavObjectTreeNode *inner = root->child[0]->child[1];
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->sides.min.x, 1024.0f);
    EXPECT_EQ(inner->sides.max[root->child[0]->axis], root->child[0]->split);

    int tags[2] = {};
    zavObjectTreeLink link, wide;
    link.list.SetOwner(&tags[0]);
    wide.list.SetOwner(&tags[1]);
    const zavBBox upper(zavVec3(1500, 10, 0), zavVec3(1510, 20, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The circle given as (x, radius) at y 15, where the box stays.
    const auto circle = [&](float x, float radius) { link.SetFootprint(1500, 10, 1510, 20, x, 15, radius); };
    const struct {
        const char *step;
        std::function<void()> apply;
        int64_t stray;
        float largest;
    } steps[] = {
        {"filed above the root's split", [&] { tree.Link(upper, link); }, 0, 5},
        {"moved within its node's sides", [&] { circle(1400, 8); }, 0, 8},
        {"its circle over the root's split", [&] { circle(1030, 10); }, 1, 10},
        {"given again, still over it", [&] { circle(1031, 10); }, 1, 10},
        {"back within the sides", [&] { circle(1040, 10); }, 0, 10},
        {"over the split again", [&] { circle(900, 6); }, 1, 10},
        {"filed again where it stands", [&] { tree.Link(zavBBox(zavVec3(894, 9, 0), zavVec3(906, 21, 0)), link); }, 0,
         10},
        {"a circle of any size at the root, which no split bounds",
         [&] {
             tree.Link(zavBBox(zavVec3(1000, 10, 0), zavVec3(1100, 30, 0)), wide);
             wide.SetFootprint(1000, 10, 1100, 30, 1050, 20, 4000);
         },
         0, 4000},
        {"out of the sides, then unlinked",
         [&] {
             tree.Link(upper, link);
             circle(100, 5);
             link.Unlink();
         },
         0, 4000},
        {"a NaN circle",
         [&] {
             tree.Link(upper, link);
             circle(1505, nan);
         },
         1, inf},
        {"everything unlinked", [&] { tree.UnlinkAll(); }, 0, 0},
    };
    for (const auto &s : steps) {
        s.apply();
        EXPECT_EQ(tree.StrayRecords(), s.stray) << s.step;
        EXPECT_EQ(tree.LargestRadius(), s.largest) << s.step;
    }
    EXPECT_FALSE(link.stray);
}

TEST(ObjectTree, ClearAndDestroyUnlinkWhatIsFiled) {
    zavObjectTree tree;
    zavObjectTreeLink link;
    tree.Link(zavBBox(zavVec3(0, 0, 0), zavVec3(1, 1, 1)), link);  // no tree yet
    EXPECT_EQ(link.node, nullptr);
    EXPECT_FALSE(link.list.InList());
    tree.Init();
    tree.AddBounds(zavBBox(zavVec3(0, 0, 0), zavVec3(4096, 4096, 0)));
    tree.Build();
    tree.Link(zavBBox(zavVec3(0, 0, 0), zavVec3(1, 1, 1)), link);
    EXPECT_NE(link.node, nullptr);
    tree.Clear();
    EXPECT_EQ(tree.NumNodes(), 0u);
    EXPECT_EQ(link.node, nullptr);
    EXPECT_FALSE(link.list.InList());
    tree.AddBounds(zavBBox(zavVec3(0, 0, 0), zavVec3(4096, 4096, 0)));
    tree.Build();
    tree.Link(zavBBox(zavVec3(0, 0, 0), zavVec3(1, 1, 1)), link);
    tree.Destroy();
    EXPECT_EQ(tree.Root(), nullptr);
    EXPECT_EQ(link.node, nullptr);
    EXPECT_FALSE(link.list.InList());
}

}  // namespace
