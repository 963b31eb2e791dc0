// The trail pass: rows of edges joined into quad strips, where a strip stops,
// closing the ring, the start-to-end blend of positions and colours by edge
// age and trail fade, which collected lists are drawn, and the render state.
// Trails are put together by hand (no ticking): a definition of n records and
// rows of n edges, newest first, as the trail objects drop them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/effects/fx.h"
#include "game/effects/trail.h"
#include "game/effects/trailManager.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderResources.h"
#include "rhi/rhiMatrixStack.h"
#include "scene/renderScene.h"
#include "scene/sceneEffects.h"
#include "scene/sceneRecordRHI.h"
#include "scene/sceneTrails.h"
#include "support/fakeSystem.h"

namespace {

// One vertex record: start at (x, 0, 0) coloured c0, end at (x, 0, 10) coloured c1.
trailEdge_s Record(float x, float c0, float a0, float c1, float a1) {
    // The height tells how far a vertex has moved from start to end: z 0 is the start, 5 is half
    // way, 10 is the end. x is free to identify the record.
    trailEdge_s r;
    r.startPos = zavVec3(x, 0.0f, 0.0f);
    r.startColor = zavVec3(c0, c0, c0);
    r.startAlpha = a0;
    r.endPos = zavVec3(x, 0.0f, 10.0f);
    r.endColor = zavVec3(c1, c1, c1);
    r.endAlpha = a1;
    return r;
}

// A trail on its owner's attachment list and in the manager's live list.
class TrailRig {
public:
    // The trail's life of 100 is far above the fade time of 4, so by default the age of the edges
    // alone sets the blend. The trail points into info, a member of this object, so a rig must
    // stay where it was built.
    explicit TrailRig(int n, bool close = false) : owner(new zavFx()), trail(new zavTrail()) {
        info.edgeLifeTime = 8.0f;
        info.fadeOutTime = 4.0f;
        info.lifeTime = 100.0f;
        info.bCloseEdges = close;
        info.edges.Resize(static_cast<unsigned>(n));
        for (int i = 0; i < n; i++) {
            info.edges[static_cast<unsigned>(i)] = Record(static_cast<float>(i), 200.0f, 250.0f, 100.0f, 50.0f);
        }
        info.loaded = true;
        trail->m_pDefinition = &info;
        trail->m_life = 100.0f;
        owner->Attach(trail->m_attachLink);
        trail->m_activeLink.AddToEnd(trailManager.ActiveList());
    }
    // Taken down from the inside out: the edges, which are linked into the trail's list, then the
    // trail, which is attached to the owner, then the owner. info is a member and is destroyed
    // after this body, so it outlasts the objects that point to it.
    ~TrailRig() {
        for (zavTrailEdge *e : edges) {
            delete e;
        }
        delete trail;
        delete owner;
    }

    // Drops one row at origin with the given life; later rows are newer.
    void Drop(const zavVec3 &origin, float life, const zavMatrix &m = zavMatrix()) {
        // Each edge goes to the front, so a row lies in the list with its last record first: two
        // records give 1, 0. The pass still puts out vertices in record order, which
        // IndicesJoinTheTwoRowsAndCloseTheRing checks.
        for (unsigned i = 0; i < info.edges.Length(); i++) {
            zavTrailEdge *e = new zavTrailEdge();
            e->m_pEdgeDef = &info.edges[i];
            e->m_life = life;
            e->SetOrigin(origin);
            e->m_transform = m;
            e->m_edgeLink.AddToFront(trail->m_edges);
            // Kept in the order of dropping, oldest first: record i of drop r is edges[r * n + i].
            // This vector is also what the destructor deletes from.
            edges.push_back(e);
        }
    }

    const zavLinkList<zavWorldObject> *List() { return &owner->Attachments(); }

    trailInfo_s info;
    zavFx *owner;
    zavTrail *trail;
    std::vector<zavTrailEdge *> edges;
};

void OpenPlanes(zavRenderView &v) {
    for (zavVec4 &p : v.planes) {
        // A zero normal leaves w as the distance, so each point counts as 1 unit inside.
        p = zavVec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// Puts a recording state in place of the global one and draws the trails of the global scene's
// attachedLists. Tests build rigs, push their lists and call Draw; the lists are borrowed, so a
// rig has to live until the drawing is done.
class SceneTrails : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the recording state is made and put back after it is destroyed, so the
        // global never points to a dead object.
        m_savedState = rhiState;
        rhi = std::make_unique<SceneRecordRHI>();
        rhiMatrixStack.Init();
        renderResources.Init();
        // The stack belongs to the global scene and may still hold lists pushed elsewhere.
        scene.attachedLists.Reset();
        scene.debug = zavSceneDebug();
        OpenPlanes(view);
    }
    void TearDown() override {
        scene.attachedLists.Reset();
        // The resources were created with the recording state in place, so they are released
        // before it goes.
        renderResources.Release();
        rhi.reset();
        rhiState = m_savedState;
    }

    void Draw() { SceneTrails_Draw(scene, view); }

    zavRenderScene &scene = renderScene;
    zavRenderView view;
    std::unique_ptr<SceneRecordRHI> rhi;

private:
    zavRHIState *m_savedState = nullptr;
};

// ---------------------------------------------------------------------------

TEST_F(SceneTrails, EmptyStackTouchesNoState) {
    Draw();
    EXPECT_TRUE(rhi->calls.empty());
    EXPECT_TRUE(rhi->draws.empty());
    EXPECT_EQ(rhi->shaders.defaultBinds, 0);
    EXPECT_TRUE(rhi->textureBinds.empty());
}

TEST_F(SceneTrails, SetsAndRestoresItsState) {
    TrailRig rig(2);
    rig.Drop(zavVec3(0, 0, 0), 8.0f);
    rig.Drop(zavVec3(0, 10, 0), 8.0f);
    scene.attachedLists.Push(rig.List());
    Draw();
    // Depth writes and culling are off during the strips, as trails are see-through and visible
    // from both sides, and both are switched on again at the end. The exact list also shows that
    // the state is set once for the pass.
    EXPECT_EQ(rhi->calls,
              (std::vector<std::string>{"blend 1", "blendfunc 4 5", "depthmask 0", "cull 0", "cull 1", "depthmask 1"}));
    EXPECT_EQ(rhi->shaders.defaultBinds, 1);
    ASSERT_EQ(rhi->draws.size(), 1u);
    EXPECT_EQ(rhi->draws[0].boundTexture, renderResources.whiteTexture->RHITexture());
    // The pass loads the view's projection itself and doesn't rely on what an earlier pass left.
    EXPECT_EQ(rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION), view.projection);
}

TEST_F(SceneTrails, StripsByRowCountAndClosing) {
    struct Case {
        const char *name;
        int n, rows;
        bool close;
        size_t draws, indicesPerDraw;
    };
    // Each pair of neighbouring rows is one draw, so 4 rows give 3. A quad takes 6 indices: 3
    // vertices per row make 2 quads and 12 indices, or 3 quads and 18 when the ring is closed.
    const Case cases[] = {
        {"one row draws nothing", 3, 1, false, 0, 0},        {"two rows: n - 1 quads", 3, 2, false, 1, 12},
        {"two rows closed: n quads", 3, 2, true, 1, 18},     {"four rows: three draws", 2, 4, false, 3, 6},
        {"one vertex per row: no quads", 1, 3, false, 0, 0}, {"no rows", 4, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        TrailRig rig(c.n, c.close);
        for (int r = 0; r < c.rows; r++) {
            rig.Drop(zavVec3(0.0f, static_cast<float>(r), 0.0f), 8.0f);
        }
        rhi->draws.clear();
        // The list pushed in the round before belonged to a rig that no longer exists.
        scene.attachedLists.Reset();
        scene.attachedLists.Push(rig.List());
        Draw();
        // The batch skips a draw without indices.
        size_t withIndices = 0;
        for (const FakeDraw &d : rhi->draws) {
            if (d.nIndices > 0) {
                withIndices++;
                EXPECT_EQ(static_cast<size_t>(d.nIndices), c.indicesPerDraw) << c.name;
                // Both rows are in each draw, so an inner row is sent twice, once with each
                // neighbour.
                EXPECT_EQ(d.nVertices, 2 * c.n) << c.name;
            }
        }
        EXPECT_EQ(withIndices, c.indicesPerDraw > 0 ? c.draws : 0u) << c.name;
    }
}

// A definition of one vertex per row gives no strip, closed or not: nothing
// reaches the batch, so no frame warns of a draw without triangles.
TEST_F(SceneTrails, OneVertexPerRowReachesNoBatch) {
    // Replaces the global system to count warnings. The checks before it is put back are EXPECTs,
    // which don't leave the test early, so sys can't be left pointing at this local object.
    class WarningCount : public zavFakeSystem {
    public:
        void Warning(const char *, ...) override { warnings++; }
        int warnings = 0;
    } counter;
    zavSystem *saved = sys;
    sys = &counter;
    for (bool close : {false, true}) {
        TrailRig rig(1, close);
        for (int r = 0; r < 3; r++) {
            rig.Drop(zavVec3(0.0f, static_cast<float>(r), 0.0f), 8.0f);
        }
        rhi->draws.clear();
        scene.attachedLists.Reset();
        scene.attachedLists.Push(rig.List());
        Draw();
        EXPECT_TRUE(rhi->draws.empty()) << close;
        // Vertices left waiting in the shared batch would be added to whatever is drawn next.
        EXPECT_EQ(zavBatchedVertices::VertexCount(), 0) << close;
    }
    sys = saved;
    EXPECT_EQ(counter.warnings, 0);
}

TEST_F(SceneTrails, IndicesJoinTheTwoRowsAndCloseTheRing) {
    TrailRig rig(3, true);
    rig.Drop(zavVec3(0, 0, 0), 8.0f);
    rig.Drop(zavVec3(0, 5, 0), 8.0f);
    scene.attachedLists.Push(rig.List());
    Draw();
    ASSERT_EQ(rhi->draws.size(), 1u);
    // Quad i joins vertices i and j of the newer row to i + n and j + n of the older one, with j =
    // (i + 1) % n, as triangles (i, i + n, j + n) and (i, j + n, j). For i = 2 and n = 3, j wraps
    // to 0 and gives 2 5 3, 2 3 0, which closes the ring.
    EXPECT_EQ(rhi->draws[0].indices, (std::vector<uint16_t>{0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 3, 2, 3, 0}));
    // Rows 0..n-1 are the newest row, in record order (x = record index).
    const std::vector<zavBatchVertex> &v = rhi->draws[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(v[static_cast<size_t>(i)].x, static_cast<float>(i));
        EXPECT_FLOAT_EQ(v[static_cast<size_t>(i)].y, 5.0f);
        EXPECT_FLOAT_EQ(v[static_cast<size_t>(i + 3)].x, static_cast<float>(i));
        EXPECT_FLOAT_EQ(v[static_cast<size_t>(i + 3)].y, 0.0f);
    }
}

TEST_F(SceneTrails, ADeadEdgeEndsTheStrip) {
    struct Case {
        const char *name;
        float lives[4];  // oldest row first
        size_t draws;
    };
    // The walk starts at the newest row and stops at the first row with a life of 0 or less. With
    // the oldest dead, three rows remain and make two draws. With the second newest dead, the
    // newest has no partner, and the living rows behind it aren't reached, as joining across the
    // gap would draw a false piece of trail.
    const Case cases[] = {
        {"all alive", {8, 8, 8, 8}, 3},
        {"oldest dead", {0, 8, 8, 8}, 2},
        {"second newest dead: later ones alive", {8, 8, -1, 8}, 0},
        {"newest dead", {8, 8, 8, 0}, 0},
        {"barely alive", {0.001f, 8, 8, 8}, 3},
    };
    for (const Case &c : cases) {
        TrailRig rig(2);
        for (int r = 0; r < 4; r++) {
            rig.Drop(zavVec3(0.0f, static_cast<float>(r), 0.0f), c.lives[r]);
        }
        rhi->draws.clear();
        scene.attachedLists.Reset();
        scene.attachedLists.Push(rig.List());
        Draw();
        EXPECT_EQ(rhi->draws.size(), c.draws) << c.name;
    }
}

TEST_F(SceneTrails, EndWeightByEdgeAgeAndTrailFade) {
    struct Case {
        const char *name;
        float edgeLife, trailLife, want;
    };
    // edgeLifeTime 8, fadeOutTime 4.
    const Case cases[] = {
        {"new edge: start values", 8.0f, 100.0f, 0.0f},
        {"half its life", 4.0f, 100.0f, 0.5f},
        {"end of its life", 0.0f, 100.0f, 1.0f},
        {"a quarter left", 2.0f, 100.0f, 1.0f - (0.5f - 0.5f * std::cos(zavMath::pi * 0.25f))},
        {"fade starts at fadeOutTime", 8.0f, 4.0f, 0.0f},
        {"half faded", 8.0f, 2.0f, 0.5f},
        {"faded out", 8.0f, 0.0f, 1.0f},
        {"half life, half faded", 4.0f, 2.0f, 0.75f},
    };
    for (const Case &c : cases) {
        TrailRig rig(1);
        rig.trail->m_life = c.trailLife;
        rig.Drop(zavVec3(0, 0, 0), c.edgeLife);
        EXPECT_NEAR(SceneTrails_EndWeight(*rig.trail, *rig.edges[0]), c.want, 1e-5f) << c.name;
    }
}

TEST_F(SceneTrails, ZeroSpansDoNotDivideByZero) {
    TrailRig rig(1);
    // A span of 0 means no easing over time: the edge keeps its start values until the trail
    // itself has run out.
    rig.info.edgeLifeTime = 0.0f;
    rig.info.fadeOutTime = 0.0f;
    rig.Drop(zavVec3(0, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(SceneTrails_EndWeight(*rig.trail, *rig.edges[0]), 0.0f);
    rig.trail->m_life = 0.0f;  // at or below the fade time of 0
    EXPECT_FLOAT_EQ(SceneTrails_EndWeight(*rig.trail, *rig.edges[0]), 1.0f);
}

TEST_F(SceneTrails, VerticesBlendPositionColourAndAlpha) {
    TrailRig rig(1);
    // Start (0,0,0) colour 200 alpha 250, end (0,0,10) colour 100 alpha 50.
    zavMatrix m;
    // The edge's matrix applies to the record's offset and not to the edge's origin. Half way the
    // offset is z 5, scaled to 10, so the vertex is at 310; scaling the origin as well would give
    // 620.
    m.m[0] = 2.0f;  // the edge's axes are scaled
    m.m[5] = 2.0f;
    m.m[10] = 2.0f;
    rig.Drop(zavVec3(100.0f, 200.0f, 300.0f), 4.0f, m);  // half way: k = 0.5
    const zavTrailEdge *row[1] = {rig.edges[0]};
    // The batch is shared by the whole program, so it is emptied before the count is checked and
    // again at the end.
    zavBatchedVertices::Clear();
    SceneTrails_AddEdgeVertices(*rig.trail, row, 1);
    ASSERT_EQ(zavBatchedVertices::VertexCount(), 1);
    const zavBatchVertex &v = zavBatchedVertices::Vertices()[0];
    EXPECT_NEAR(v.x, 100.0f, 1e-4f);
    EXPECT_NEAR(v.y, 200.0f, 1e-4f);
    EXPECT_NEAR(v.z, 300.0f + 2.0f * 5.0f, 1e-3f);
    // Half way from 200 to 100 and from 250 to 50 is 150 in both cases, so colour and alpha agree
    // here although their ranges differ.
    EXPECT_EQ(v.r, 150);
    EXPECT_EQ(v.g, 150);
    EXPECT_EQ(v.b, 150);
    EXPECT_EQ(v.a, 150);
    EXPECT_FLOAT_EQ(v.u, 0.0f);
    EXPECT_FLOAT_EQ(v.v, 0.0f);
    zavBatchedVertices::Clear();
}

TEST_F(SceneTrails, ColoursOutsideTheByteRangeAreHeld) {
    TrailRig rig(1);
    // Start and end are equal, so the blend weight has no influence. Converting 300 or -20
    // straight to a byte is undefined for a float, so the values must be limited to 0 and 255
    // first.
    rig.info.edges[0] = Record(0.0f, 300.0f, -20.0f, 300.0f, -20.0f);
    rig.Drop(zavVec3(0, 0, 0), 8.0f);
    const zavTrailEdge *row[1] = {rig.edges[0]};
    zavBatchedVertices::Clear();
    SceneTrails_AddEdgeVertices(*rig.trail, row, 1);
    ASSERT_EQ(zavBatchedVertices::VertexCount(), 1);
    EXPECT_EQ(zavBatchedVertices::Vertices()[0].r, 255);
    EXPECT_EQ(zavBatchedVertices::Vertices()[0].a, 0);
    zavBatchedVertices::Clear();
}

TEST_F(SceneTrails, ListsDrawInPushOrderAndSkipWhatIsNotATrail) {
    TrailRig first(2);
    TrailRig second(2);
    // Each rig has one colour of its own, the same at start and end, so the red value of a vertex
    // tells which trail it came from.
    for (unsigned i = 0; i < 2; i++) {
        first.info.edges[i] = Record(0.0f, 10.0f, 255.0f, 10.0f, 255.0f);
        second.info.edges[i] = Record(0.0f, 20.0f, 255.0f, 20.0f, 255.0f);
    }
    for (TrailRig *rig : {&first, &second}) {
        rig->Drop(zavVec3(0, 0, 0), 8.0f);
        rig->Drop(zavVec3(0, 1, 0), 8.0f);
    }
    // An attached world object (owner set) and a stray node that is no trail.
    zavFx attached;
    zavLinkList<zavWorldObject> objectNode;
    objectNode.SetOwner(&attached);
    second.owner->Attach(objectNode);
    zavLinkList<zavWorldObject> strayNode;
    second.owner->Attach(strayNode);

    // Pushed in the opposite order to their creation, so that the draw order can come from the
    // stack alone.
    scene.attachedLists.Push(second.List());
    scene.attachedLists.Push(first.List());
    Draw();
    ASSERT_EQ(rhi->draws.size(), 2u);
    EXPECT_EQ(rhi->draws[0].vertices[0].r, 20);
    EXPECT_EQ(rhi->draws[1].vertices[0].r, 10);
    // Both nodes are locals linked into the list of a rig, so they are taken out before that list
    // is destroyed.
    objectNode.Remove();
    strayNode.Remove();
}

TEST_F(SceneTrails, EdgesWithoutRecordsEndTheStrip) {
    TrailRig rig(2);
    rig.Drop(zavVec3(0, 0, 0), 8.0f);
    rig.Drop(zavVec3(0, 1, 0), 8.0f);
    rig.Drop(zavVec3(0, 2, 0), 8.0f);
    // The definitions were shut down under the oldest row.
    rig.edges[0]->m_pEdgeDef = nullptr;
    scene.attachedLists.Push(rig.List());
    Draw();
    EXPECT_EQ(rhi->draws.size(), 1u);

    // A trail without a definition draws nothing.
    rhi->draws.clear();
    rig.trail->m_pDefinition = nullptr;
    Draw();
    EXPECT_TRUE(rhi->draws.empty());
}

TEST_F(SceneTrails, LeftoverEdgesOfAPartRowAreIgnored) {
    TrailRig rig(2);
    rig.Drop(zavVec3(0, 0, 0), 8.0f);
    rig.Drop(zavVec3(0, 1, 0), 8.0f);
    // One more edge than whole rows, as the oldest.
    zavTrailEdge *extra = new zavTrailEdge();
    extra->m_pEdgeDef = &rig.info.edges[0];
    extra->m_life = 8.0f;
    extra->m_edgeLink.AddToEnd(rig.trail->m_edges);
    // Handed to the rig, whose destructor deletes it with the others.
    rig.edges.push_back(extra);
    scene.attachedLists.Push(rig.List());
    Draw();
    EXPECT_EQ(rhi->draws.size(), 1u);
}

TEST_F(SceneTrails, TheEffectPassCollectsWhatThisPassDraws) {
    TrailRig rig(2);
    rig.Drop(zavVec3(0, 0, 0), 8.0f);
    rig.Drop(zavVec3(0, 1, 0), 8.0f);
    fxInfo_s def;
    def.visibilityType = 3;  // never drawn itself
    rig.owner->m_pDefinition = &def;
    zavLinkList<zavFx> effects;
    rig.owner->m_drawLink.AddToEnd(effects);
    // Called before the effect pass, as the sky tests do before theirs.
    scene.FillFrame();
    SceneFx_DrawList(scene, view, effects);
    // The effect itself isn't drawn, yet its attachments are collected: a trail must go on showing
    // when its owner is invisible.
    ASSERT_EQ(scene.attachedLists.CurrentLength(), 1u);
    Draw();
    EXPECT_EQ(rhi->draws.size(), 1u);
    // The effects list is a local declared after the rig and goes first, so the owner is unlinked
    // from it by hand.
    rig.owner->m_drawLink.Remove();
}

TEST_F(SceneTrails, PassIsInstalled) {
    // A new scene and not the global one, so the pass has to be in place from construction,
    // without any setup call.
    zavRenderScene s;
    EXPECT_EQ(s.Passes().trails, &SceneTrails_Draw);
}

}  // namespace
