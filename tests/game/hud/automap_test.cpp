// The automap: zoom, fade and the toggle rules; the marking flood over the
// sectors around the player (and its persistent bits); the drawing of
// sector edges, markers and the compass on a recording render state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../playLoopFixture.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/actors/pickup.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/playerCmd.h"
#include "game/base/runState.h"
#include "game/hud/automap.h"
#include "game/view/camera.h"
#include "platform/system.h"
#include "renderer/fakeRHI.h"
#include "renderer/glContext.h"
#include "renderer/renderResources.h"
#include "renderer/renderView.h"
#include "rhi/rhiMatrixStack.h"
#include "support/fatalCapture.h"
#include "support/hubTableAccess.h"

namespace {

// --- Maps -------------------------------------------------------------------

struct MapBuilder {
    // Tests patch this directly after the helpers have filled it, setting flags, areas and their
    // tail bytes, so a change to the written map must come before it is loaded.
    writtenMap_s m;

    // Sectors name area 0 unless told otherwise, so one area has to exist from the start. The
    // single cell reaches to x = 65536, which takes in the longest strip (40 squares, 20480 units)
    // and the lone triangle at x = 21000.
    MapBuilder() {
        m.text = "automap test";
        m.cells.resize(1);
        m.cells[0].min[0] = -4096;
        m.cells[0].min[1] = -4096;
        m.cells[0].max[0] = 65536;
        m.cells[0].max[1] = 4096;
        m.actors.resize(1);
        m.areas.resize(1);
        m.sectorRecordSize = 18;  // carries the automap group
    }
    // The fourth value stored is z plus 256. The returned index is what Sector takes; vertices are
    // only appended, so an index stays good.
    int Vertex(float x, float y, float z = 0) {
        m.vertices.push_back({x, y, z, z + 256});
        return static_cast<int>(m.vertices.size()) - 1;
    }
    // Link i is the sector across edge i, or -1 for none. Edge i runs from corner i back to the
    // corner before it: edge 0 joins v0 and v2, edge 1 v1 and v0, edge 2 v2 and v1. A link may
    // name a sector that is added later, as the first one of the square does.
    int Sector(int v0, int v1, int v2, int l0 = -1, int l1 = -1, int l2 = -1, int area = 0, uint32_t flags = 0,
               uint32_t group = 0) {
        writtenSector_s s;
        s.area = area;
        s.flags = flags;
        s.v[0] = v0;
        s.v[1] = v1;
        s.v[2] = v2;
        s.link[0] = l0;
        s.link[1] = l1;
        s.link[2] = l2;
        s.automapGroup = group;
        m.sectors.push_back(s);
        return static_cast<int>(m.sectors.size()) - 1;
    }
};

// A 1024 square of two triangles: S0 (0,0) (1024,0) (1024,1024) and
// S1 (0,0) (1024,1024) (0,1024), sharing the diagonal (S0 edge 0, S1 edge 1).
MapBuilder SquareMap(uint32_t group0 = 0, uint32_t group1 = 0) {
    MapBuilder b;
    const int p0 = b.Vertex(0, 0), p1 = b.Vertex(1024, 0), p2 = b.Vertex(1024, 1024), p3 = b.Vertex(0, 1024);
    // The diagonal p0-p2 is edge 0 here, so link 0 names sector 1. In the next sector the same
    // diagonal is edge 1, which is why its link sits in the second place.
    b.Sector(p0, p1, p2, 1, -1, -1, 0, 0, group0);
    b.Sector(p0, p2, p3, -1, 0, -1, 0, 0, group1);
    return b;
}

// A strip of squares 512 wide along x. Square k: sector 2k (A B C), sector
// 2k+1 (A C D); neighbours across the diagonal and the shared sides.
MapBuilder StripMap(int squares) {
    MapBuilder b;
    // One more pair than there are squares, as neighbouring squares share a side. Pair k is vertex
    // 2k at y = 0 and vertex 2k + 1 at y = 512.
    for (int k = 0; k <= squares; k++) {
        b.Vertex(512.0f * k, 0);
        b.Vertex(512.0f * k, 512);
    }
    for (int k = 0; k < squares; k++) {
        // For square 0 this gives a = 0, d = 1, bb = 2, c = 3: bottom left, top left, bottom
        // right, top right.
        const int a = 2 * k, d = 2 * k + 1, bb = 2 * k + 2, c = 2 * k + 3;
        // The right side belongs to A B C and is met by the next square's A C D, an odd sector;
        // the left side belongs to A C D and is met by the previous square's A B C, an even one.
        // Both ends of the strip get -1.
        const int next = k + 1 < squares ? 2 * (k + 1) + 1 : -1;
        const int prev = k > 0 ? 2 * (k - 1) : -1;
        b.Sector(a, bb, c, 2 * k + 1, -1, next);
        b.Sector(a, c, d, prev, 2 * k, -1);
    }
    return b;
}

// The player stands near P0 (0,0) in S (P0, P1, P2). F lies across S's far
// edge with every corner far away; N across S's bottom and N2 beyond N are
// near. With F present the flood reaches F before N2 and stops there.
MapBuilder FanMap(bool withFar) {
    MapBuilder b;
    const int p0 = b.Vertex(0, 0), p1 = b.Vertex(2000, 0), p2 = b.Vertex(0, 2000), p3 = b.Vertex(2000, 2000);
    const int p4 = b.Vertex(0, -2000), p5 = b.Vertex(-2000, -2000);
    // Without the far neighbour only this link is cut. F stays in the map and still links back to
    // S, but no link leads into it.
    b.Sector(p0, p1, p2, -1, 1, withFar ? 3 : -1);  // 0: S
    b.Sector(p4, p1, p0, 2, -1, 0);                 // 1: N
    b.Sector(p4, p0, p5, -1, 1, -1);                // 2: N2
    b.Sector(p1, p3, p2, -1, -1, 0);                // 3: F
    return b;
}

// --- Recording --------------------------------------------------------------

class AutomapRHI : public FakeRHI {
public:
    // Recorded as a list, so a test can see how often the state was set as well as its last value.
    void SetDepthTest(bool on) override { depthTest.push_back(on); }
    void SetScissorTest(bool on) override { scissorTest.push_back(on); }
    // Unlike the depth and scissor tests, only the latest pair is kept.
    void SetBlendFunc(int src, int dst) override {
        blendSrc = src;
        blendDst = dst;
    }
    // The matrices are read at the moment of the draw because they differ from batch to batch. One
    // of each is added per call, so entry i belongs to draw i as long as a test clears the draws
    // and both matrix lists together.
    void DrawElements(bool bLines, const void *v, const void *i, int nv, int ni, int comps, int stride,
                      int indexSize) override {
        FakeRHI::DrawElements(bLines, v, i, nv, ni, comps, stride, indexSize);
        modelViews.push_back(rhiMatrixStack.GetMatrix(RHI_MATRIX_MODELVIEW));
        projections.push_back(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION));
    }
    std::vector<bool> depthTest, scissorTest;
    int blendSrc = -1, blendDst = -1;
    std::vector<zavMatrix> modelViews, projections;
};

// One drawn line with its two ends. The colour check reads the first end only, so it takes both
// ends to share a colour.
struct Line {
    zavBatchVertex a, b;
    bool Is(uint8_t r, uint8_t g, uint8_t bl) const { return a.r == r && a.g == g && a.b == bl; }
};

// Two indices make a line. Testing i + 1 against the size drops an odd last index and copes with
// an empty draw without the unsigned size wrapping below zero.
std::vector<Line> Lines(const FakeDraw &d) {
    std::vector<Line> out;
    for (size_t i = 0; i + 1 < d.indices.size(); i += 2) {
        out.push_back({d.vertices[d.indices[i]], d.vertices[d.indices[i + 1]]});
    }
    return out;
}

std::vector<Line> LinesOf(const FakeDraw &d, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<Line> out;
    for (const Line &l : Lines(d)) {
        if (l.Is(r, g, b)) {
            out.push_back(l);
        }
    }
    return out;
}

// The height must be exactly 0: the map is expected flat even where the sector corners have other
// heights, as in the test of the height fade.
bool Near(const zavBatchVertex &v, float x, float y) {
    return std::fabs(v.x - x) < 0.01f && std::fabs(v.y - y) < 0.01f && v.z == 0.0f;
}

// The two lines of a chevron at (x, y) facing r, in either order.
bool HasMarker(const std::vector<Line> &lines, float x, float y, float r) {
    // Angle 0 points along +y and the facing is (sin r, cos r). Each line runs from the tip to a
    // point 80 units behind it and 30 to one side: for r = 0 at (0, 0) the ends are (-30, -80) and
    // (30, -80).
    const float s = std::sin(r), c = std::cos(r);
    const float ex1 = x - 80 * s - 30 * c, ey1 = y - 80 * c + 30 * s;
    const float ex2 = x - 80 * s + 30 * c, ey2 = y - 80 * c - 30 * s;
    bool first = false, second = false;
    for (const Line &l : lines) {
        // Both strokes must start at the tip; a stroke drawn from its tail would not count.
        if (!Near(l.a, x, y)) {
            continue;
        }
        first |= Near(l.b, ex1, ey1);
        second |= Near(l.b, ex2, ey2);
    }
    return first && second;
}

// A world object that is neither an actor nor a pickup.
class TestProp : public zavWorldObject {};

// The automap of a running level: the play loop's fixture, a map of the
// test's own and no persistent record.
class AutomapLevel : public PlayFixture {
protected:
    // The marking's memory of the player's last sector is static, shared by all automaps, so it
    // would otherwise carry over from one test to the next.
    void SetUp() override {
        PlayFixture::SetUp();
        zavAutomap::ResetMarking();
    }
    void TearDown() override {
        zavAutomap::ResetMarking();
        PlayFixture::TearDown();
    }

    // The game goes into the loaded map's level with a pawn outside every
    // sector and the play view at (512, 512) with a 74 degree view of the
    // screen; the level start's fade is cut short.
    bool EnterTheLevel() {
        // A map must already be loaded. The tick below is the one that makes the state switch, so
        // the state can be checked straight after it.
        puppet = SpawnPawn();
        runState.SetPendingState(GS_LEVEL);
        game.Tick();
        if (runState.GameState() != GS_LEVEL) {
            return false;
        }
        // With no sector under the pawn, automap ticks mark nothing, and tests that preset the
        // mapped flags see just those. A test of the marking puts the pawn into a sector through
        // StandIn.
        puppet->AssumeSector(nullptr);
        camera.Reset();
        view.origin.Set(512, 512, 0);
        view.yaw = 0.0f;
        view.fov = 74.0f;
        // Taken from the screen size in force now, so a fixture has to set its width and height
        // before the level is entered.
        view.aspect = static_cast<float>(sys->m_width) / static_cast<float>(sys->m_height);
        return true;
    }

    zavPuppet *puppet = nullptr;
    // A reference to the level's own view, so what a test writes here is what the automap draws
    // from.
    zavRenderView &view = levelState.RenderView();
};

// On a recording render state, the screen 640 x 480.
class AutomapTest : public AutomapLevel {
protected:
    void SetUp() override {
        AutomapLevel::SetUp();
        rhiMatrixStack.Init();
        renderResources.Init();
        // The system object outlives the fixture, so its screen size is saved here and put back in
        // TearDown.
        m_savedWidth = sys->m_width;
        m_savedHeight = sys->m_height;
        sys->m_width = 640;
        sys->m_height = 480;
    }
    void TearDown() override {
        renderResources.Release();
        sys->m_width = m_savedWidth;
        sys->m_height = m_savedHeight;
        // Runs for each test, also for those that created neither mask.
        ownMasks.actorMask.Free();
        ownMasks.sectorMask.Free();
        AutomapLevel::TearDown();
    }

    // The map, then the level; a level already running ends first (its end
    // unloads its map).
    bool LoadMap(const MapBuilder &b) {
        // This lets a test go through a table of cases with a fresh map for each one.
        if (runState.GameState() == GS_LEVEL) {
            runState.SetPendingState(GS_NONE);
            game.Tick();
        }
        return Load(b.m) && EnterTheLevel();
    }

    // The pawn stands at (x, y) in sector; the play view is there too.
    void StandIn(int sector, float x, float y, float z = 0) {
        // The sector is taken as given and not checked against the position. Marking goes by the
        // pawn and drawing by the view, so both are moved together; a test that wants them apart
        // changes one of them afterwards.
        puppet->AssumeSector(w.GetSector(sector));
        puppet->SetOrigin(zavVec3(x, y, z));
        view.origin.Set(x, y, z);
    }

    // Open and tick until fully faded in.
    static void OpenFully(zavAutomap &map) {
        // Forty steps of 0.025 bring the fade to 1 but for float rounding; the extra tick lands it
        // exactly on the target. These ticks also run the marking, so a pawn standing in a sector
        // gets its surroundings mapped here.
        map.SetOpen(true);
        for (int i = 0; i < 41; i++) {
            map.Tick();
        }
    }

    template <class T = zavActor>
    T *SpawnActor(float x, float y, float yaw = 0) {
        // Position and yaw are set before the spawn call, so the object is already in place when
        // it spawns.
        auto *a = new T;
        a->SetOrigin(zavVec3(x, y, 0));
        a->SetYaw(yaw);
        a->CallSpawn();
        return a;
    }

    // The indices come out in ascending order, whatever order the flood took, so they can be
    // compared with a literal list.
    std::vector<int> MappedSectors() const {
        std::vector<int> out;
        for (uint32_t i = 0; i < w.NumSectors(); i++) {
            if (w.Sectors()[i].flags & AAF_MAPPED) {
                out.push_back(static_cast<int>(i));
            }
        }
        return out;
    }

    AutomapRHI rhi;
    zavWorldPersistentMasks ownMasks;

private:
    int32_t m_savedWidth = 0, m_savedHeight = 0;
};

// --- State ------------------------------------------------------------------

TEST_F(AutomapTest, NewAutomapIsClosedAndShowsNothingExtra) {
    zavAutomap map;
    EXPECT_FALSE(map.IsOpen());
    EXPECT_FALSE(map.IsVisible());
    EXPECT_FALSE(map.MapAll());
    EXPECT_FALSE(map.ShowEnemies());
    EXPECT_FLOAT_EQ(map.Height(), 2048.0f);
    EXPECT_FLOAT_EQ(map.Fade(), 0.0f);
}

TEST_F(AutomapTest, ZoomStaysWithinRange) {
    struct Case {
        const char *name;
        bool open;
        uint32_t buttons;
        int ticks;
        float expected;
    };
    // One tick moves the height by 128, so ten give 2048 + 1280 = 3328. With both buttons held the
    // zoom in acts first and is stopped at 2048, then the zoom out adds 128: each tick ends at
    // 2176. The other order would end at 2048.
    const Case cases[] = {
        {"closed: no zoom", false, BC_MAPZOOMOUT, 10, 2048},
        {"out once", true, BC_MAPZOOMOUT, 1, 2176},
        {"out ten times", true, BC_MAPZOOMOUT, 10, 3328},
        {"out held long", true, BC_MAPZOOMOUT, 1000, 32768},
        {"in from the start", true, BC_MAPZOOMIN, 1000, 2048},
        {"both in one tick", true, BC_MAPZOOMIN | BC_MAPZOOMOUT, 5, 2176},
        {"other buttons", true, BC_JUMP | BC_ATTACK, 5, 2048},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavAutomap map;
        map.SetOpen(c.open);
        for (int i = 0; i < c.ticks; i++) {
            // The limits are checked after each tick, so a height that overshoots and is pulled
            // back later would be caught too.
            map.Zoom(c.buttons);
            ASSERT_GE(map.Height(), 2048.0f);
            ASSERT_LE(map.Height(), 32768.0f);
        }
        EXPECT_FLOAT_EQ(map.Height(), c.expected);
    }
}

TEST_F(AutomapTest, ZoomInComesBackDown) {
    zavAutomap map;
    map.SetOpen(true);
    // The way from 2048 to 32768 takes 240 steps of 128; the other 760 ticks push against the
    // limit.
    for (int i = 0; i < 1000; i++)
        map.Zoom(BC_MAPZOOMOUT);
    map.Zoom(BC_MAPZOOMIN);
    // Nothing is stored up at the limit: the first zoom in takes effect at once.
    EXPECT_FLOAT_EQ(map.Height(), 32768.0f - 128.0f);
    for (int i = 0; i < 1000; i++)
        map.Zoom(BC_MAPZOOMIN);
    EXPECT_FLOAT_EQ(map.Height(), 2048.0f);
}

TEST_F(AutomapTest, FadeTakesFortyTicksAndVisibilityLagsOneTick) {
    zavAutomap map;
    map.SetOpen(true);
    map.Tick();
    EXPECT_FALSE(map.IsVisible());  // fade was 0 before this tick's step
    EXPECT_FLOAT_EQ(map.Fade(), 0.025f);
    map.Tick();
    EXPECT_TRUE(map.IsVisible());
    // Two ticks have already run, so the count starts at 2 and forty are done when the loop ends.
    for (int i = 2; i < 40; i++)
        map.Tick();
    EXPECT_NEAR(map.Fade(), 1.0f, 1e-5);
    map.Tick();
    EXPECT_FLOAT_EQ(map.Fade(), 1.0f);  // stops at the target

    map.SetOpen(false);
    int ticks = 0;
    // The bound of 100 keeps a fade that never reaches 0 from hanging the test. Visibility is
    // decided from the fade before the step, so even the tick that reaches 0 still reports
    // visible.
    while (map.Fade() > 0.0f && ticks < 100) {
        map.Tick();
        ticks++;
        EXPECT_TRUE(map.IsVisible());
    }
    // Forty subtractions of 0.025 may leave a tiny rest through rounding, and clearing that costs
    // one more tick.
    EXPECT_GE(ticks, 40);
    EXPECT_LE(ticks, 41);
    EXPECT_FLOAT_EQ(map.Fade(), 0.0f);
    map.Tick();
    EXPECT_FALSE(map.IsVisible());
}

TEST_F(AutomapTest, ToggleOnlyInALevelWithoutCinematic) {
    ASSERT_TRUE(Load(SquareMap().m));
    // Out of the level has to come first: the level is entered on the second pass and stays
    // entered. The map is loaded in both, so a loaded map alone does not allow the toggle.
    for (bool inLevel : {false, true}) {
        if (inLevel) {
            ASSERT_TRUE(EnterTheLevel());
        }
        // The value 1 stands for any state other than idle.
        for (int state : {static_cast<int>(CINSTATE_IDLE), 1}) {
            SCOPED_TRACE(testing::Message() << "inLevel " << inLevel << " cinematic state " << state);
            camera.SetCinematicState(state);
            const bool toggles = inLevel && state == CINSTATE_IDLE;
            zavAutomap map;
            // The result says whether the command took effect. A second call closes the map again,
            // so it ends closed in all four cases, either toggled twice or refused twice.
            EXPECT_EQ(map.ToggleCommand(), toggles);
            EXPECT_EQ(map.IsOpen(), toggles);
            EXPECT_EQ(map.ToggleCommand(), toggles);
            EXPECT_FALSE(map.IsOpen());
        }
    }
    camera.Reset();
}

// --- Marking ----------------------------------------------------------------

TEST_F(AutomapTest, MarksSectorsWithinRangeOfTheViewPoint) {
    // Eight squares make sectors 0 to 15, with x running from 0 to 4096.
    ASSERT_TRUE(LoadMap(StripMap(8)));
    StandIn(0, 300, 100);
    zavAutomap map;
    map.Tick();
    // Corners within 819.2 of (300, 100): x = 0, 512 and 1024 (1024 - 300 = 724).
    // Squares 0 and 1 have them; square 2 starts at 1024 and is reached too.
    std::vector<int> mapped = MappedSectors();
    ASSERT_FALSE(mapped.empty());
    // This checks one direction only: whatever was marked has a near corner. That the nearest
    // sectors are in fact marked is checked below.
    for (int s : mapped) {
        const zavSector &sec = w.Sectors()[s];
        bool near = false;
        for (const zavMapVertex *v : sec.vertex) {
            // Squared distances, with the limit close to 819.2 squared, and one near corner is
            // enough. The corner (1024, 0) gives 724² + 100² = 534176 and is near; (1536, 0) gives
            // 1236² + 100², over 1.5 million, and is not.
            near |= (v->x - 300) * (v->x - 300) + (v->y - 100) * (v->y - 100) < 671088.56f;
        }
        EXPECT_TRUE(near) << "sector " << s;
    }
    EXPECT_TRUE(w.Sectors()[0].flags & AAF_MAPPED);
    EXPECT_TRUE(w.Sectors()[1].flags & AAF_MAPPED);
    // Sector 15 belongs to the last square, whose nearest corners are at x = 3584.
    EXPECT_FALSE(w.Sectors()[15].flags & AAF_MAPPED);
}

// The marking measures from the pawn itself: the view last drawn may be the
// previous level's, none at all, or a cinematic camera's far away.
TEST_F(AutomapTest, MarksAroundThePawnWhereverTheLastViewWas) {
    // The first view is at the pawn, the second far outside the map, and the third over the last
    // square, which would be the one marked if the view were the centre.
    const float views[][2] = {{300, 100}, {-60000, -60000}, {3900, 300}};
    for (const auto &v : views) {
        SCOPED_TRACE(testing::Message() << "view at (" << v[0] << ", " << v[1] << ")");
        zavAutomap::ResetMarking();
        ASSERT_TRUE(LoadMap(StripMap(8)));
        StandIn(0, 300, 100);
        // StandIn has just moved the view to the pawn, so the view is displaced only after it.
        view.origin.Set(v[0], v[1], 0);
        zavAutomap map;
        map.Tick();
        // Squares 0 and 1 (sectors 0 to 3) have corners within 819.2 of the
        // pawn at (300, 100); the last square (sectors 14, 15) has none.
        for (int s : {0, 1, 2, 3}) {
            EXPECT_TRUE(w.Sectors()[s].flags & AAF_MAPPED) << "sector " << s;
        }
        for (int s : {14, 15}) {
            EXPECT_FALSE(w.Sectors()[s].flags & AAF_MAPPED) << "sector " << s;
        }
    }
}

TEST_F(AutomapTest, AFarSectorEndsTheFloodEvenWithNearOnesWaiting) {
    struct Case {
        bool withFar;
        std::vector<int> mapped;
    };
    // From S the flood takes N across edge 1 and F across edge 2. N touches (0, 0), about 71 from
    // the pawn, so it is mapped and N2 is left waiting. F comes next; its closest corner is some
    // 1950 away, and that ends the whole flood although N2 also touches (0, 0).
    const Case cases[] = {{true, {0, 1}}, {false, {0, 1, 2}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.withFar ? "far neighbour" : "no far neighbour");
        zavAutomap::ResetMarking();
        ASSERT_TRUE(LoadMap(FanMap(c.withFar)));
        StandIn(0, 50, 50);
        zavAutomap map;
        map.Tick();
        EXPECT_EQ(MappedSectors(), c.mapped);
    }
}

TEST_F(AutomapTest, BlockingNeighboursStopTheFlood) {
    struct Case {
        uint32_t flags;
        bool crossed;
    };
    // Only a neighbour with the block flag and without the toggle flag stops the flood; toggle
    // lifts the block, and water has no effect.
    const Case cases[] = {
        {0, true}, {AAF_BLOCK, false}, {AAF_BLOCK | AAF_TOGGLE, true}, {AAF_TOGGLE, true}, {AAF_WATER, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        zavAutomap::ResetMarking();
        MapBuilder b = SquareMap();
        b.m.sectors[1].flags = c.flags;
        ASSERT_TRUE(LoadMap(b));
        // From here both sectors have corners within range, (0, 0) at 721 and (1024, 1024) at
        // about 754, so an unmapped sector 1 can only be the work of its flags.
        StandIn(0, 600, 400);
        zavAutomap map;
        map.Tick();
        EXPECT_TRUE(w.Sectors()[0].flags & AAF_MAPPED);
        EXPECT_EQ((w.Sectors()[1].flags & AAF_MAPPED) != 0, c.crossed);
    }
}

TEST_F(AutomapTest, MarkingRunsOnlyWhenThePlayerChangesSector) {
    ASSERT_TRUE(LoadMap(SquareMap()));
    StandIn(0, 600, 400);
    zavAutomap map;
    map.Tick();
    ASSERT_TRUE(w.Sectors()[1].flags & AAF_MAPPED);
    // The flag is cleared by hand as a probe: if the marking ran again it would come back.
    w.Sectors()[1].flags &= ~AAF_MAPPED;
    map.Tick();  // same sector: nothing happens
    EXPECT_FALSE(w.Sectors()[1].flags & AAF_MAPPED);
    // A different sector under the pawn is what sets the marking off again.
    StandIn(1, 100, 900);
    map.Tick();
    EXPECT_TRUE(w.Sectors()[1].flags & AAF_MAPPED);
    w.Sectors()[1].flags &= ~AAF_MAPPED;
    map.Tick();
    EXPECT_FALSE(w.Sectors()[1].flags & AAF_MAPPED);
    zavAutomap::ResetMarking();
    map.Tick();  // forgotten: marks again from the same sector
    EXPECT_TRUE(w.Sectors()[1].flags & AAF_MAPPED);
}

TEST_F(AutomapTest, NoPuppetOrNoSectorMarksNothing) {
    ASSERT_TRUE(LoadMap(SquareMap()));
    zavAutomap map;
    map.Tick();
    EXPECT_TRUE(MappedSectors().empty());
    StandIn(0, 100, 100);
    // The pawn now has a position inside the map but no sector, so the position alone must not be
    // enough.
    puppet->AssumeSector(nullptr);
    map.Tick();
    EXPECT_TRUE(MappedSectors().empty());
    // A sector but no pawn of the game.
    puppet->AssumeSector(w.GetSector(0));
    // The opposite case: the pawn object stands in a sector, but the level no longer names it as
    // its pawn.
    levelPawn.Set(nullptr);
    map.Tick();
    EXPECT_TRUE(MappedSectors().empty());
    // Put back so that the level ends with its pawn in place.
    levelPawn.Set(puppet);
}

TEST_F(AutomapTest, NewlyMappedSectorsSetTheirPersistentBits) {
    MapBuilder b = StripMap(4);
    b.m.sectors[1].flags = AAF_MAPPED;  // explored before: its bit is not written again
    ASSERT_TRUE(LoadMap(b));
    // One bit per sector of this map, so each one the flood can reach has its place in the mask.
    ownMasks.sectorMask.Create(static_cast<int>(w.NumSectors()), &g_heapStatic);
    zavHubTableTestAccess::PersistentData(hubTable) = &ownMasks;
    StandIn(0, 100, 100);
    zavAutomap map;
    map.Tick();
    // The bit is written only when a sector's flag goes from unset to set. Sector 1 came mapped
    // from the file, so its bit stays clear while its neighbours' bits are set.
    for (int s : MappedSectors()) {
        EXPECT_EQ(ownMasks.sectorMask.Check(s), s != 1) << "sector " << s;
    }
    // Sector 7 lies in the fourth square, whose nearest corners are at x = 1536, out of range from
    // x = 100.
    EXPECT_FALSE(ownMasks.sectorMask.Check(7));
}

TEST_F(AutomapTest, WithoutPersistentRecordNoBitIsWritten) {
    ASSERT_TRUE(LoadMap(SquareMap()));
    zavHubTableTestAccess::PersistentData(hubTable) = nullptr;
    StandIn(0, 600, 400);
    zavAutomap map;
    map.Tick();
    // The flags in the level are set all the same; the record only adds the lasting copy.
    EXPECT_EQ(MappedSectors(), (std::vector<int>{0, 1}));
}

TEST_F(AutomapTest, RecordWithoutStorageFailsItsCheck) {
    ASSERT_TRUE(LoadMap(SquareMap()));
    // A record handed to the hub table must have its sector mask created before the first marking;
    // one without storage is fatal and is not skipped.
    zavHubTableTestAccess::PersistentData(hubTable) = &ownMasks;  // sector mask never created
    StandIn(0, 600, 400);
    zavAutomap map;
    EXPECT_FATAL(map.Tick(), "Assertion failed: m_pMask");
}

TEST_F(AutomapTest, AShorterMaskIsLeftAlonePastItsEnd) {
    ASSERT_TRUE(LoadMap(StripMap(40)));  // 80 sectors; the mask holds 64 bits
    ownMasks.sectorMask.Create(1, &g_heapStatic);
    ASSERT_EQ(ownMasks.sectorMask.Bits(), 64u);
    zavHubTableTestAccess::PersistentData(hubTable) = &ownMasks;
    // The sectors within reach of this place are numbered 66 and up, all past the last bit of the
    // mask, so the tick has flags to set and no bit to write.
    StandIn(70, 35 * 512 + 100, 400);
    zavAutomap map;
    map.Tick();
    EXPECT_TRUE(w.Sectors()[70].flags & AAF_MAPPED);
    StandIn(0, 100, 100);
    map.Tick();
    // Sectors that do fit in the short mask still get their bits.
    EXPECT_TRUE(ownMasks.sectorMask.Check(0));
}

// --- Drawing ----------------------------------------------------------------

TEST_F(AutomapTest, NothingIsDrawnUnlessVisibleWithAView) {
    ASSERT_TRUE(Load(SquareMap().m));
    zavAutomap map;
    map.Draw();
    EXPECT_TRUE(rhi.draws.empty());
    // The map is now fully faded in, so only the lack of a running level keeps it from drawing.
    OpenFully(map);
    map.Draw();  // out of a level: no play view
    EXPECT_TRUE(rhi.draws.empty());
    ASSERT_TRUE(EnterTheLevel());
    map.Draw();
    EXPECT_EQ(rhi.draws.size(), 3u);
}

TEST_F(AutomapTest, RenderStateAndBatches) {
    ASSERT_TRUE(LoadMap(SquareMap()));
    zavAutomap map;
    OpenFully(map);
    // Cleared after the fade-in, so the counts below belong to this one draw.
    rhi.draws.clear();
    rhi.lineWidths.clear();
    map.Draw();
    ASSERT_EQ(rhi.draws.size(), 3u);  // map, letter N, needle
    for (const FakeDraw &d : rhi.draws) {
        EXPECT_TRUE(d.bLines);
        EXPECT_TRUE(d.blend);
        EXPECT_EQ(d.boundTexture, renderResources.whiteTexture->RHITexture());
        EXPECT_GE(d.defaultShaderBinds, 1);
    }
    // These two lists were not cleared above, so a single entry also shows that nothing had set
    // them earlier in the test.
    EXPECT_EQ(rhi.depthTest, std::vector<bool>{false});
    EXPECT_EQ(rhi.scissorTest, std::vector<bool>{false});
    EXPECT_EQ(rhi.blendSrc, RHI_BLEND_SRC_ALPHA);
    EXPECT_EQ(rhi.blendDst, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    // The order counts: width 2 is set first and width 1 last.
    EXPECT_EQ(rhi.lineWidths, (std::vector<float>{2.0f, 1.0f}));
}

TEST_F(AutomapTest, TheMapViewLooksDownWithTheViewAhead) {
    ASSERT_TRUE(LoadMap(SquareMap()));
    struct Case {
        float yaw;
    };
    const Case cases[] = {{0.0f}, {zavMath::halfPi}, {-2.0f}, {3.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw);
        view.yaw = c.yaw;
        zavAutomap map;
        OpenFully(map);
        rhi.draws.clear();
        rhi.modelViews.clear();
        rhi.projections.clear();
        map.Draw();
        ASSERT_FALSE(rhi.projections.empty());
        const zavMatrix &p = rhi.projections[0];
        const zavMatrix &mv = rhi.modelViews[0];
        // Takes a point on the ground through model-view and projection to screen coordinates from
        // -1 to 1. The matrices are stored by columns, so row r of column k is at k * 4 + r, and
        // the division by the last component applies the perspective.
        auto ndc = [&](float x, float y) {
            float e[4], cl[4];
            const float in[4] = {x, y, 0, 1};
            for (int r = 0; r < 4; r++) {
                e[r] = 0;
                for (int k = 0; k < 4; k++)
                    e[r] += mv.m[k * 4 + r] * in[k];
            }
            for (int r = 0; r < 4; r++) {
                cl[r] = 0;
                for (int k = 0; k < 4; k++)
                    cl[r] += p.m[k * 4 + r] * e[k];
            }
            return zavVec2(cl[0] / cl[3], cl[1] / cl[3]);
        };
        const float s = std::sin(c.yaw), k = std::cos(c.yaw);
        const zavVec2 centre = ndc(512, 512);
        EXPECT_NEAR(centre.x, 0, 1e-3);
        EXPECT_NEAR(centre.y, 0, 1e-3);
        // Ahead is (sin yaw, cos yaw) and right is (cos yaw, -sin yaw): at yaw 0 these are +y and
        // +x.
        const zavVec2 ahead = ndc(512 + 500 * s, 512 + 500 * k);
        EXPECT_NEAR(ahead.x, 0, 1e-3);
        // From a height of 2048 half the screen covers 2048 * tan 37°, about 1543 units, so 500
        // units ahead come out near 0.32; the bound leaves room and mainly tests the direction.
        EXPECT_GT(ahead.y, 0.1f);  // up the screen
        const zavVec2 right = ndc(512 + 500 * k, 512 - 500 * s);
        EXPECT_GT(right.x, 0.1f);
        EXPECT_NEAR(right.y, 0, 1e-3);
    }
}

TEST_F(AutomapTest, SharedEdgesFollowTheEdgeKeys) {
    struct Case {
        uint32_t group0, group1;
        size_t lines;
    };
    // Four outer edges always; the diagonal only from the lower key.
    const Case cases[] = {{1, 1, 4}, {0, 0, 4}, {1, 2, 5}, {2, 1, 5}};
    // The keys are the automap groups of the two sectors. Equal keys hide the edge between them;
    // different ones draw it once and not from both sides, which would give six lines.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "keys " << c.group0 << ", " << c.group1);
        MapBuilder b = SquareMap(c.group0, c.group1);
        // Mapped in the file itself, since the pawn stands in no sector and nothing gets marked
        // while the map opens.
        b.m.sectors[0].flags = AAF_MAPPED;
        b.m.sectors[1].flags = AAF_MAPPED;
        ASSERT_TRUE(LoadMap(b));
        zavAutomap map;
        OpenFully(map);
        rhi.draws.clear();
        map.Draw();
        ASSERT_FALSE(rhi.draws.empty());
        const std::vector<Line> white = LinesOf(rhi.draws[0], 255, 255, 255);
        EXPECT_EQ(white.size(), c.lines);
        bool diagonal = false;
        for (const Line &l : white) {
            // Both directions count because the sector with the lower key draws the edge: sector 0
            // runs it from (0, 0), sector 1 from (1024, 1024).
            diagonal |= (Near(l.a, 0, 0) && Near(l.b, 1024, 1024)) || (Near(l.a, 1024, 1024) && Near(l.b, 0, 0));
        }
        EXPECT_EQ(diagonal, c.lines == 5);
    }
}

TEST_F(AutomapTest, EdgesRunBetweenTheStoredEndPoints) {
    // The equal keys hide the diagonal even though sector 1 is not mapped, so two lines are left
    // and not three.
    MapBuilder b = SquareMap(0, 0);
    b.m.sectors[0].flags = AAF_MAPPED;
    ASSERT_TRUE(LoadMap(b));
    zavAutomap map;
    OpenFully(map);
    rhi.draws.clear();
    map.Draw();
    const std::vector<Line> white = LinesOf(rhi.draws[0], 255, 255, 255);
    ASSERT_EQ(white.size(), 2u);  // S0 edge 1 (1024,0)->(0,0), edge 2 (1024,1024)->(1024,0)
    EXPECT_TRUE(Near(white[0].a, 1024, 0) && Near(white[0].b, 0, 0));
    EXPECT_TRUE(Near(white[1].a, 1024, 1024) && Near(white[1].b, 1024, 0));
}

TEST_F(AutomapTest, SectorsDrawInTheirColourOnlyOnceMapped) {
    struct Case {
        int color;
        bool mapped, mapAll;
        bool drawn;
        uint8_t r, g, b;
    };
    // Colours 0 to 10 have their own entries; 11 and 200 fall back to the green of colour 1.
    // Showing the whole map draws unmapped sectors in grey and leaves mapped ones in their own
    // colour.
    const Case cases[] = {
        {0, true, false, true, 255, 255, 255}, {1, true, false, true, 0, 255, 0},
        {2, true, false, true, 0, 0, 255},     {3, true, false, true, 255, 0, 0},
        {4, true, false, true, 255, 0, 128},   {5, true, false, true, 255, 0, 255},
        {6, true, false, true, 128, 64, 0},    {7, true, false, true, 0, 255, 255},
        {8, true, false, true, 255, 255, 0},   {9, true, false, true, 255, 128, 0},
        {10, true, false, true, 0, 0, 0},      {11, true, false, true, 0, 255, 0},
        {200, true, false, true, 0, 255, 0},   {3, false, false, false, 0, 0, 0},
        {3, false, true, true, 128, 128, 128}, {3, true, true, true, 255, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.color << " mapped " << c.mapped << " mapall " << c.mapAll);
        MapBuilder b = SquareMap();
        // The second area is for sector 0 alone; sector 1 stays in area 0, so the colour under
        // test belongs to one sector.
        b.m.areas.resize(2);
        b.m.areas[1].tail[3] = static_cast<uint8_t>(c.color);
        b.m.sectors[0].area = 1;
        b.m.sectors[0].flags = c.mapped ? uint32_t{AAF_MAPPED} : 0u;
        ASSERT_TRUE(LoadMap(b));
        zavAutomap map;
        map.SetMapAll(c.mapAll);
        OpenFully(map);
        rhi.draws.clear();
        map.Draw();
        std::vector<Line> lines = Lines(rhi.draws[0]);
        std::vector<Line> own;
        for (const Line &l : lines) {
            // With the whole map shown, sector 1 is drawn as well. This edge belongs to sector 0
            // only, so it tells whether that sector was drawn and in which colour.
            if (Near(l.a, 1024, 0) && Near(l.b, 0, 0))
                own.push_back(l);  // S0's bottom edge
        }
        ASSERT_EQ(own.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_TRUE(own[0].Is(c.r, c.g, c.b))
                << int(own[0].a.r) << " " << int(own[0].a.g) << " " << int(own[0].a.b);
            EXPECT_EQ(own[0].a.a, 255);
        }
    }
}

TEST_F(AutomapTest, HiddenAreasAndSectorsOutsideTheViewAreSkipped) {
    MapBuilder b = SquareMap();
    b.m.areas.resize(2);
    b.m.areas[1].flags = AAF_HIDDEN;
    b.m.sectors[1].area = 1;
    // A third sector far outside the view.
    const int f0 = b.Vertex(20000, 0), f1 = b.Vertex(21000, 0), f2 = b.Vertex(21000, 1000);
    // It has no neighbours, so all three of its edges are outer ones and are drawn once it is in
    // view.
    b.Sector(f0, f1, f2);
    for (writtenSector_s &s : b.m.sectors)
        s.flags = AAF_MAPPED;
    ASSERT_TRUE(LoadMap(b));
    zavAutomap map;
    OpenFully(map);
    rhi.draws.clear();
    map.Draw();
    const std::vector<Line> white = LinesOf(rhi.draws[0], 255, 255, 255);
    EXPECT_EQ(white.size(), 2u);  // S0's two outer edges only
    for (const Line &l : white) {
        EXPECT_LT(l.a.x, 2000.0f);
    }
    // Zoomed out far enough, the far sector comes into view.
    for (int i = 0; i < 1000; i++)
        map.Zoom(BC_MAPZOOMOUT);
    rhi.draws.clear();
    map.Draw();
    // The two edges of sector 0 plus the three of the far triangle. The hidden area stays out at
    // any height. At 32768 the view reaches over 32000 units to each side, against about 2000 at
    // the start.
    EXPECT_EQ(LinesOf(rhi.draws[0], 255, 255, 255).size(), 5u);
}

TEST_F(AutomapTest, LinesFadeByHeightFromTheViewDownToAFloor) {
    struct Case {
        float viewZ, z0, z1;
        int alpha;
    };
    // d = |view z - corner z| / 10.24 x 4; above 50 the larger d fades 255 - (d - 50), at least 75.
    const Case cases[] = {
        {0, 0, 0, 255},    {128, 0, 0, 255},   {256, 0, 0, 205}, {0, 256, 0, 205},
        {0, 0, -256, 205}, {0, 512, 256, 105}, {1000, 0, 0, 75}, {-5000, 0, 0, 75},
    };
    // Worked through: 256 units give d = 100 and 255 - 50 = 205; 512 give 200 and 105, which beats
    // the other corner's 100; 128 give exactly 50, so no fade yet; 1000 give about 391, which runs
    // into the floor of 75. The negative view height shows that only the distance counts.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.viewZ << " corners " << c.z0 << ", " << c.z1);
        MapBuilder b;
        const int p0 = b.Vertex(0, 0, c.z0), p1 = b.Vertex(1024, 0, c.z1), p2 = b.Vertex(1024, 1024, c.z1);
        b.Sector(p0, p1, p2, -1, -1, -1, 0, AAF_MAPPED);
        ASSERT_TRUE(LoadMap(b));
        // Set after the load, because entering the level puts the view back to height 0.
        view.origin.Set(512, 512, c.viewZ);
        zavAutomap map;
        OpenFully(map);
        rhi.draws.clear();
        map.Draw();
        // Edge 1 runs from V1 to V0: corners z1 and z0.
        bool found = false;
        for (const Line &l : LinesOf(rhi.draws[0], 255, 255, 255)) {
            if (Near(l.a, 1024, 0) && Near(l.b, 0, 0)) {
                EXPECT_NEAR(l.a.a, c.alpha, 1);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(AutomapTest, AlphaFollowsTheFade) {
    MapBuilder b = SquareMap();
    b.m.sectors[0].flags = AAF_MAPPED;
    ASSERT_TRUE(LoadMap(b));
    zavAutomap map;
    map.SetOpen(true);
    for (int i = 0; i < 21; i++)
        map.Tick();
    rhi.draws.clear();
    map.Draw();
    // After 21 ticks the fade is about 0.525, which truncates to 133. All heights here are 0, so
    // no height fade mixes in, and the compass batches must carry the same alpha as the map.
    const uint8_t expected = static_cast<uint8_t>(map.Fade() * 255.0f);
    ASSERT_EQ(rhi.draws.size(), 3u);
    for (const FakeDraw &d : rhi.draws) {
        for (const zavBatchVertex &v : d.vertices)
            EXPECT_EQ(v.a, expected);
    }
}

TEST_F(AutomapTest, PlayerMarkerAtTheViewTurnedByItsYaw) {
    ASSERT_TRUE(LoadMap(SquareMap()));
    // The pawn is left where it was: the marker has to follow the view's position and yaw.
    view.origin.Set(300, 700, 0);
    view.yaw = 0.7f;
    zavAutomap map;
    OpenFully(map);
    rhi.draws.clear();
    map.Draw();
    const std::vector<Line> yellow = LinesOf(rhi.draws[0], 255, 255, 0);
    EXPECT_EQ(yellow.size(), 2u);
    EXPECT_TRUE(HasMarker(yellow, 300, 700, 0.7f));
}

class AutomapMarkers : public AutomapTest {
protected:
    // One object of each kind, spaced so that a marker's tip tells which object it belongs to. The
    // tests then compare which of them are shown.
    void SetUp() override {
        AutomapTest::SetUp();
        ASSERT_TRUE(LoadMap(SquareMap()));
        // Zeroed first, so that the spawn flag set below is the only thing the record says.
        std::memset(&record, 0, sizeof(record));
        record.words0[0] = zavAutomap::SPAWN_NOT_ON_MAP;
        enemyDef.Add("autoMap.showAsEnemy", "1");
        notEnemyDef.Add("autoMap.showAsEnemy", "0");

        puppet->SetOrigin(zavVec3(100, 100, 0));
        puppet->SetYaw(1.0f);
        plain = SpawnActor(200, 200, 0.5f);
        pickup = SpawnActor<zavPickup>(300, 300, 2.0f);
        enemy = SpawnActor<zavAI>(400, 400, -1.0f);
        deadEnemy = SpawnActor<zavAI>(500, 500, 0.25f);
        deadEnemy->SetHealth(0);
        defEnemy = SpawnActor(600, 600, 1.5f);
        defEnemy->UseDefinition(&enemyDef);
        // Has the key, but with the value 0: the key being present must not make it an enemy.
        defNotEnemy = SpawnActor(650, 650, 1.5f);
        defNotEnemy->UseDefinition(&notEnemyDef);
        triggerOnly = SpawnActor<zavAI>(700, 700);
        triggerOnly->RaiseFlags(AF_TRIGGERANIMATION);
        delayOnly = SpawnActor(750, 750);
        delayOnly->RaiseFlags(AF_TRIGGERNAIMDELAY);
        offMap = SpawnActor<zavAI>(800, 800);
        offMap->AttachSpawnRecord(&record);
        prop = new TestProp;
        prop->SetOrigin(zavVec3(900, 100, 0));
        prop->TurnTo(zavQuat(zavMath::halfPi, zavVec3(0, 0, 1)));
        prop->CallSpawn();
        plainProp = new TestProp;
        plainProp->SetOrigin(zavVec3(950, 150, 0));
        plainProp->CallSpawn();
    }

    // Relies on no sector being mapped: the sectors are then grey or not drawn at all, and yellow
    // is left to the player. A mapped sector would be drawn white and pass this filter as a
    // marker.
    std::vector<Line> MarkerLines(bool mapAll, bool showEnemies) {
        zavAutomap map;
        map.SetMapAll(mapAll);
        map.SetShowEnemies(showEnemies);
        OpenFully(map);
        rhi.draws.clear();
        map.Draw();
        std::vector<Line> out;
        for (const Line &l : Lines(rhi.draws[0])) {
            if (!l.Is(255, 255, 0) && !l.Is(128, 128, 128))
                out.push_back(l);  // not the pawn's, not the sectors
        }
        return out;
    }

    zavSpawnRecord record;
    zavDict enemyDef, notEnemyDef;
    zavActor *plain, *pickup, *enemy, *deadEnemy, *defEnemy, *defNotEnemy, *triggerOnly, *delayOnly, *offMap;
    TestProp *prop, *plainProp;
};

TEST_F(AutomapMarkers, NoneWithoutTheCheats) { EXPECT_TRUE(MarkerLines(false, false).empty()); }

TEST_F(AutomapMarkers, MapAllMarksEveryObjectButThePlayer) {
    const std::vector<Line> lines = MarkerLines(true, false);
    std::vector<Line> red, cyan, pink;
    for (const Line &l : lines) {
        if (l.Is(255, 0, 0))
            red.push_back(l);
        if (l.Is(0, 255, 255))
            cyan.push_back(l);
        if (l.Is(255, 128, 255))
            pink.push_back(l);
    }
    // No line may be in any colour beyond these three.
    EXPECT_EQ(lines.size(), red.size() + cyan.size() + pink.size());
    // The pickup was spawned with yaw 2 but is expected at angle 0: pickups are marked without
    // regard to their yaw.
    EXPECT_TRUE(HasMarker(cyan, 300, 300, 0.0f));
    EXPECT_EQ(cyan.size(), 2u);
    // Actors by yaw, the dead enemy too; trigger-only and off-map ones not.
    EXPECT_TRUE(HasMarker(red, 200, 200, 0.5f));
    EXPECT_TRUE(HasMarker(red, 400, 400, -1.0f));
    EXPECT_TRUE(HasMarker(red, 500, 500, 0.25f));
    EXPECT_TRUE(HasMarker(red, 600, 600, 1.5f));
    EXPECT_TRUE(HasMarker(red, 650, 650, 1.5f));
    // Five actors with two strokes each: the plain one, the living and the dead enemy, and the two
    // with definitions.
    EXPECT_EQ(red.size(), 10u);
    // Other world objects by where their rotation turns the y axis.
    const zavVec3 facing = zavVec3(0, 1, 0) * prop->Rotation();
    // The arguments are x then y because a marker's angle is measured from the y axis. The prop
    // without a rotation therefore comes out at 0.
    EXPECT_TRUE(HasMarker(pink, 900, 100, std::atan2(facing.x, facing.y)));
    // Checks that the prop really is turned by a quarter; the sign is left open, as it depends on
    // the sense in which the quaternion turns.
    EXPECT_NEAR(std::fabs(std::atan2(facing.x, facing.y)), zavMath::halfPi, 1e-4);
    EXPECT_TRUE(HasMarker(pink, 950, 150, 0.0f));
    EXPECT_EQ(pink.size(), 4u);
    for (const Line &l : lines) {
        EXPECT_FALSE(Near(l.a, 100, 100)) << "the player's pawn has no object marker";
    }
}

TEST_F(AutomapMarkers, ShowEnemiesMarksOnlyLivingEnemies) {
    const std::vector<Line> lines = MarkerLines(false, true);
    for (const Line &l : lines)
        EXPECT_TRUE(l.Is(255, 0, 0));
    EXPECT_TRUE(HasMarker(lines, 400, 400, -1.0f));  // an enemy
    EXPECT_TRUE(HasMarker(lines, 600, 600, 1.5f));   // "autoMap.showAsEnemy"
    EXPECT_EQ(lines.size(), 4u);                     // not the dead one, plain actors, pickups, props or hidden ones
}

TEST_F(AutomapMarkers, AnEnemyWithNoHealthIsMarkedOnlyWithMapAll) {
    // Negative health counts as dead just as 0 does. The second check has both options on: showing
    // the enemies does not take away what the whole map shows.
    deadEnemy->SetHealth(-5);
    EXPECT_FALSE(HasMarker(MarkerLines(false, true), 500, 500, 0.25f));
    EXPECT_TRUE(HasMarker(MarkerLines(true, true), 500, 500, 0.25f));
}

TEST_F(AutomapTest, CompassTurnsWithTheViewsYaw) {
    ASSERT_TRUE(LoadMap(SquareMap()));
    view.yaw = 0.6f;
    zavAutomap map;
    OpenFully(map);
    rhi.draws.clear();
    rhi.modelViews.clear();
    rhi.projections.clear();
    map.Draw();
    ASSERT_EQ(rhi.draws.size(), 3u);

    // The letter's points are around its own origin; the model-view matrix checked below puts them
    // on the screen. The projection has y growing downwards, so the last stroke runs from top left
    // to bottom right, as in an N.
    const std::vector<Line> letter = Lines(rhi.draws[1]);
    ASSERT_EQ(letter.size(), 3u);
    EXPECT_TRUE(Near(letter[0].a, -7, -7) && Near(letter[0].b, -7, 10.6f));
    EXPECT_TRUE(Near(letter[1].a, 8, -7) && Near(letter[1].b, 8, 10.6f));
    EXPECT_TRUE(Near(letter[2].a, -7, -7) && Near(letter[2].b, 8, 10.6f));
    const std::vector<Line> needle = Lines(rhi.draws[2]);
    ASSERT_EQ(needle.size(), 3u);
    // The shaft starts 15 above the centre, which leaves room for the letter, and ends at 64; the
    // two head strokes fall back 16 from the tip and 6 to each side.
    EXPECT_TRUE(Near(needle[0].a, 0, -15) && Near(needle[0].b, 0, -64));
    EXPECT_TRUE(Near(needle[1].a, 0, -64) && Near(needle[1].b, 6, -48));
    EXPECT_TRUE(Near(needle[2].a, 0, -64) && Near(needle[2].b, -6, -48));
    for (int d = 1; d <= 2; d++) {
        for (const Line &l : Lines(rhi.draws[d])) {
            EXPECT_TRUE(l.Is(255, 0, 255));
            EXPECT_EQ(l.a.a, 255);
        }
    }

    // A 640 x 480 screen; the letter sits at (320, 408), the needle turned by -yaw.
    const zavMatrix &p = rhi.projections[1];
    // A flat projection over 640 by 480 units; the minus sign in the next line turns y downwards.
    EXPECT_FLOAT_EQ(p.m[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(p.m[5], -2.0f / 480);
    const zavMatrix &n = rhi.modelViews[1];
    // Elements 12 and 13 hold the translation, and a 1 in element 0 shows that the letter itself
    // is not rotated.
    EXPECT_FLOAT_EQ(n.m[12], 320);
    EXPECT_FLOAT_EQ(n.m[13], 408);
    EXPECT_FLOAT_EQ(n.m[0], 1);
    const zavMatrix &r = rhi.modelViews[2];
    EXPECT_FLOAT_EQ(r.m[12], 320);
    EXPECT_FLOAT_EQ(r.m[13], 408);
    // The needle turns against the view, so it keeps pointing north while the player turns.
    EXPECT_NEAR(r.m[0], std::cos(-0.6f), 1e-6);
    EXPECT_NEAR(r.m[1], std::sin(-0.6f), 1e-6);
    // The model-view is given back.
    const zavMatrix after = rhiMatrixStack.GetMatrix(RHI_MATRIX_MODELVIEW);
    // Compared with a fresh matrix, so whatever the compass pushed or loaded must be undone before
    // Draw returns.
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(after.m[i], zavMatrix().m[i]) << i;
}

// --- On OpenGL ----------------------------------------------------------------

// The real render state, taken before the world's fixture puts none in, and
// put back while the window is alive.
struct RealRHI {
    zavRHIState *const real = rhiState;
};
// Puts the given render state in for its own lifetime and leaves none behind. Copying is ruled out
// because the end of a copy would clear the state while the original still needs it.
struct UseRHI {
    explicit UseRHI(zavRHIState *state) { rhiState = state; }
    ~UseRHI() { rhiState = nullptr; }
    UseRHI(const UseRHI &) = delete;
    UseRHI &operator=(const UseRHI &) = delete;
};

// The order of the bases matters: they are constructed as listed, so the real state is read before
// the level fixture replaces it.
class AutomapGL : private RealRHI, public AutomapLevel {
protected:
    void SetUp() override {
        AutomapLevel::SetUp();
        if (!gl.ok) {
            ZAV_SKIP() << "no OpenGL context: " << gl.why;
        }
        renderResources.Init();
        m_savedWidth = sys->m_width;
        m_savedHeight = sys->m_height;
        sys->m_width = gl.w;
        sys->m_height = gl.h;
        // A known black background, which the check for an empty spot inside the square depends
        // on.
        rhiState->SetClearColor(0, 0, 0, 1);
        rhiState->Clear(RHI_CLEAR_ALL);
    }
    void TearDown() override {
        // TearDown also runs after a skip, and then neither the resources nor the screen size were
        // touched.
        if (gl.ok) {
            renderResources.Release();
            sys->m_width = m_savedWidth;
            sys->m_height = m_savedHeight;
        }
        AutomapLevel::TearDown();
    }
    // Whether a pixel of that colour lies within 3 pixels of (x, y).
    bool ColourNear(const std::vector<uint8_t> &px, int x, int y, uint8_t r, uint8_t g, uint8_t b) const {
        // Seven by seven pixels, to allow for rounding and for how a driver places thin lines.
        for (int dy = -3; dy <= 3; dy++) {
            for (int dx = -3; dx <= 3; dx++) {
                if (GLWindow::At(px, gl.w, x + dx, y + dy) == std::vector<uint8_t>{r, g, b}) {
                    return true;
                }
            }
        }
        return false;
    }

    // Declared before the window, so it is constructed first and destroyed last: the real state is
    // in place while the window is made and while it goes away.
    UseRHI useReal{real};
    GLWindow gl{320, 240};

private:
    int32_t m_savedWidth = 0, m_savedHeight = 0;
};

TEST_F(AutomapGL, OutlinesMarkerAndCompassReachTheScreen) {
    MapBuilder b = SquareMap();
    b.m.areas[0].tail[3] = 2;  // blue
    b.m.sectors[0].flags = AAF_MAPPED;
    b.m.sectors[1].flags = AAF_MAPPED;
    ASSERT_TRUE(Load(b.m));
    ASSERT_TRUE(EnterTheLevel());
    zavAutomap map;
    map.SetOpen(true);
    for (int i = 0; i < 41; i++)
        map.Tick();
    map.Draw();
    const std::vector<uint8_t> px = gl.Read();

    // 2048 above the square with a 74 degree view: about 12.9 units a pixel,
    // so the square's sides lie about 40 pixels from the centre, +y up.
    const float unitsPerPixel = 2048.0f * std::tan(37.0f * zavMath::deg2Rad) / (gl.h * 0.5f);
    // 512 / 12.9 rounds to 40 pixels.
    const int offset = static_cast<int>(std::lround(512.0f / unitsPerPixel));
    const int cx = gl.w / 2, cy = gl.h / 2;
    EXPECT_TRUE(ColourNear(px, cx + offset, cy, 0, 0, 255)) << "right side";
    EXPECT_TRUE(ColourNear(px, cx - offset, cy, 0, 0, 255)) << "left side";
    EXPECT_TRUE(ColourNear(px, cx, cy - offset, 0, 0, 255)) << "top side";
    EXPECT_TRUE(ColourNear(px, cx, cy + offset, 0, 0, 255)) << "bottom side";
    EXPECT_TRUE(ColourNear(px, cx, cy, 255, 255, 0)) << "player marker";
    // This point is on the diagonal between the two triangles. Their keys are equal, so that edge
    // is not drawn and the pixel keeps the background colour.
    EXPECT_EQ(GLWindow::At(px, gl.w, cx + offset / 2, cy - offset / 2), (std::vector<uint8_t>{0, 0, 0}));
    // The compass needle points up from (320, 408) of a 640 x 480 screen.
    EXPECT_TRUE(ColourNear(px, cx, (408 - 40) * gl.h / 480, 255, 0, 255)) << "needle";
    // The compass is laid out for 480 units of height and the window has 240 rows, so 408 becomes
    // row 204, and the needle's 368 above becomes row 184.
    EXPECT_TRUE(ColourNear(px, cx, 408 * gl.h / 480, 255, 0, 255)) << "letter N";
}

}  // namespace
