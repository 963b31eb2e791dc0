// Trails: definitions read from "trails/" (times in frame units, edge records
// from edge and vertex definitions), spawning (origin-following and node
// trails, the view distance), the tick (edge drops, ageing, outliving the
// owner), edge transforms, the pools, attachments and the stattrail overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/effects/trail.h"
#include "game/effects/trailManager.h"
#include "game/world/objectManager.h"
#include "platform/system.h"
#include "renderer/fakeRHI.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiMatrixStack.h"
#include "support/fatalCapture.h"
#include "support/posedRenderModel.h"
#include "support/printedLines.h"
#include "support/worldFakes.h"

// An effect that stands still: only its transform matters to a trail.
class zavTrailTestFx : public zavFx {
    // NewFx constructs this class from its name as a string, so that string has to match the name
    // declared here and in the declaration below.
    ZAV_CLASS_PROTOTYPE(zavTrailTestFx);

public:
    // The object walk behind Tick() would otherwise run the base class's tick on the effect;
    // empty, it leaves the origin and state exactly as a test set them, however many ticks pass.
    void Tick() override {}
};
ZAV_CLASS_DECLARATION(zavFx, zavTrailTestFx)

// An actor standing still; the test places the nodes of its render model.
class zavTrailTestOwner : public zavActor {
    ZAV_CLASS_PROTOTYPE(zavTrailTestOwner);

public:
    // Empty for the same reason as the effect's: a test may run dozens of ticks and still expect
    // the owner where it put it.
    void Tick() override {}
    // An owner has no render model until this is first called, and
    // NodeMatricesComeOnlyFromAnActorsRenderModelWithThatNode relies on that. Node trails need the
    // call before SpawnTrail, since a node that is not there means no trail.
    void SetNode(int node, const zavMatrix &m) { zavPosedRenderModel::Of(this).SetNode(node, m); }
};
ZAV_CLASS_DECLARATION(zavActor, zavTrailTestOwner)

namespace {

// Console output of the running test. SetUp empties it, and tests that check one message among
// several loads empty it again in between.
std::vector<std::string> g_trailPrinted;
// A plain function, since the capture hook is handed a function pointer; the text is copied into a
// string, so it doesn't matter how long the caller's buffer lives.
void CaptureTrailPrint(uint32_t, const char *text) { g_trailPrinted.push_back(text); }

// Matches a whole captured entry, not a part of it, so the expected text has to include the
// closing newline.
bool Printed(const std::string &text) {
    for (const std::string &line : g_trailPrinted) {
        if (line == text) {
            return true;
        }
    }
    return false;
}

// A definition with one edge whose two vertices are given.
const char *const FIREBALL =
    "fireball { lifeTime 2 fadeOutTime 0.5 edgeLifeTime 1 scale 2 bCloseEdges 1 edge_1 fbEdge }\n"
    "fbEdge { vertex_start fbTop vertex_end fbBottom }\n"
    "fbTop { pos \"1 2 3\" color \"0.5 0.25 1\" alpha 0.75 }\n"
    "fbBottom { pos \"-1 -2 -3\" color \"1 0 0\" alpha 0.125 }\n";

// The managers and the object list are globals shared by the whole test program, so the fixture
// empties them on both sides of a test. Without that, pool counts such as NumFreeTrails would
// carry over from the test before.
class TrailTest : public ::testing::Test {
protected:
    void SetUp() override {
        worldFakes.Install();
        zavSetConsoleCapture(CaptureTrailPrint);
        g_trailPrinted.clear();
        trailManager.Clear();
        trailManager.FreePools();
    }
    void TearDown() override {
        // Objects go first: releasing them hands trails and edges back to the pools, so freeing
        // the pools before this would leave them filled again.
        objectManager.RemoveAllObjects();
        trailManager.Clear();
        trailManager.FreePools();
        fxManager.Shutdown();
        // TrailDropTest changes the time scale, and the tick counts in the other tests hold at a
        // scale of 1.
        runState.SetTimeScale(1.0f);
        zavWorldFakes::Uninstall();
        zavSetConsoleCapture(nullptr);
        zavPakFile::Shutdown();
    }

    // gtest builds a new fixture object for each test, so the fakes are new each time too.
    zavWorldFakes worldFakes;

    // Mounts the files and reads the definitions.
    static void Define(const std::vector<zipItem> &files) {
        // The pak lives only as long as this call, so the definitions are read here by Init; later
        // calls to Load work from what Init has taken in.
        MountedPak pak(files);
        // A fatal assertion in a helper leaves the helper and not the test. If the pak can't be
        // mounted, the test runs on without definitions and its own null checks stop it.
        ASSERT_TRUE(pak.ok);
        trailManager.Init();
    }
    static void Define(const std::string &text) { Define({{"trails/test.txt", text}}); }

    // The origin is set before CallSpawn, so the effect is already in place when it spawns. The
    // caller gets a bare pointer; the object list keeps the object and TearDown removes it.
    static zavTrailTestFx *NewFx(const zavVec3 &pos = zavVec3(0.0f, 0.0f, 0.0f)) {
        auto *fx = static_cast<zavTrailTestFx *>(objectManager.ConstructObject("zavTrailTestFx"));
        fx->SetOrigin(pos);
        fx->CallSpawn();
        return fx;
    }
    static zavTrailTestOwner *NewOwner(const zavVec3 &pos = zavVec3(0.0f, 0.0f, 0.0f)) {
        auto *o = static_cast<zavTrailTestOwner *>(objectManager.ConstructObject("zavTrailTestOwner"));
        o->SetOrigin(pos);
        o->CallSpawn();
        return o;
    }

    // One tick is one walk over the object list. New objects go to the front, so a walk meets
    // edges before the trail that dropped them, and the trail before an owner made earlier.
    // Several tests below count on that order.
    static void Tick(int n = 1) {
        for (int i = 0; i < n; i++) {
            objectManager.UpdateGameObjects();
        }
    }

    // Compares addresses and never looks into obj, so it can be asked about an object that has
    // already been released. A pooled object that is taken out again counts as listed once more.
    static bool Listed(zavGameObject *obj) {
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
            if (o == obj) {
                return true;
            }
        }
        return false;
    }

    // Stale objects count too, for as long as they are still in the list; it is the next walk that
    // takes them out.
    static int CountListed(const zavRTTI *type) {
        int n = 0;
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
            if (o->InstanceOf(type)) {
                n++;
            }
        }
        return n;
    }
};

// ---------------------------------------------------------------------------
// Definitions.

TEST_F(TrailTest, TimesAreStoredInFrameUnitsAndTheOtherKeysAsRead) {
    Define(FIREBALL);
    const trailInfo_s *info = trailManager.Load("fireball");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->loaded);
    // Multiplying by 2 or 0.5 is exact in floating point, so the stored times can be compared for
    // equality. One second of definition time is 14.999999 units, while scale is kept as written.
    EXPECT_EQ(info->lifeTime, 2.0f * 14.999999f);
    EXPECT_FLOAT_EQ(info->lifeTime, 29.999998f);
    EXPECT_EQ(info->fadeOutTime, 0.5f * 14.999999f);
    EXPECT_EQ(info->edgeLifeTime, 14.999999f);
    EXPECT_EQ(info->scale, 2.0f);
    EXPECT_TRUE(info->bCloseEdges);
}

// The value is read as an integer and then tested against zero: "0.9" stops at the point and gives
// 0, "abc" has no digits and gives 0, and "-1" is true because the sign doesn't matter.
TEST_F(TrailTest, BCloseEdgesIsTrueForAnyNonZeroInteger) {
    struct Case {
        const char *value;  // null: the key is missing
        bool expected;
    };
    const Case cases[] = {
        {nullptr, false}, {"0", false}, {"1", true}, {"3", true}, {"-1", true}, {"abc", false}, {"0.9", false},
    };
    std::string text;
    for (size_t i = 0; i < std::size(cases); i++) {
        // Puts all cases in one file as t0, t1 and so on, so the index of a case is enough to find
        // its definition again.
        text += "t" + std::to_string(i) + " { edge_1 e ";
        if (cases[i].value != nullptr) {
            text += std::string("bCloseEdges \"") + cases[i].value + "\"";
        }
        text += " }\n";
    }
    Define(text + "e { }\n");
    for (size_t i = 0; i < std::size(cases); i++) {
        const trailInfo_s *info = trailManager.Load(("t" + std::to_string(i)).c_str());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->bCloseEdges, cases[i].expected) << "bCloseEdges " << (cases[i].value ? cases[i].value : "-");
    }
}

TEST_F(TrailTest, MissingNumbersAreZeroAndANaNTimeCountsAsZero) {
    // Ordered comparisons with NaN are false, so a NaN time would never be seen to run out; it has
    // to become 0 on reading. The plain fadeOutTime beside the two NaN keys shows that the rest of
    // the definition is still read.
    Define("bare { edge_1 e }\nnan { lifeTime nan edgeLifeTime \"-nan\" fadeOutTime 1 edge_1 e }\ne { }\n");
    const trailInfo_s *bare = trailManager.Load("bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->lifeTime, 0.0f);
    EXPECT_EQ(bare->fadeOutTime, 0.0f);
    EXPECT_EQ(bare->edgeLifeTime, 0.0f);
    EXPECT_EQ(bare->scale, 0.0f);
    EXPECT_FALSE(bare->bCloseEdges);

    const trailInfo_s *nan = trailManager.Load("nan");
    ASSERT_NE(nan, nullptr);
    EXPECT_EQ(nan->lifeTime, 0.0f);
    EXPECT_EQ(nan->edgeLifeTime, 0.0f);
    EXPECT_EQ(nan->fadeOutTime, 14.999999f);
}

TEST_F(TrailTest, EdgeRecordsComeFromTheirVertexDefinitionsInListOrder) {
    // A record's index is its place among the edges that were found, not the number in its key:
    // edge_1 becomes edges[0], edge_3 edges[1] and edge_4 edges[2]. The search ends at the first
    // number without a key, which is 5.
    Define(std::string(FIREBALL) +
           "two { edge_1 fbEdge edge_2 missingEdge edge_3 halfEdge edge_4 partEdge edge_6 afterGap }\n"
           "halfEdge { vertex_start fbTop vertex_end nowhere }\n"
           "partEdge { vertex_start short vertex_end fbTop }\n"
           "short { pos \"7 8\" }\n"
           "afterGap { vertex_start fbTop vertex_end fbTop }\n");
    const trailInfo_s *info = trailManager.Load("two");
    ASSERT_NE(info, nullptr);
    // The missing edge definition makes no record; edge_6 is past the gap at 5.
    ASSERT_EQ(info->edges.Length(), 3u);

    const trailEdge_s &full = info->edges[0];
    EXPECT_EQ(full.startPos, zavVec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(full.startColor, zavVec3(0.5f, 0.25f, 1.0f));
    EXPECT_EQ(full.startAlpha, 0.75f);
    EXPECT_EQ(full.endPos, zavVec3(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(full.endColor, zavVec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(full.endAlpha, 0.125f);

    // One vertex missing: the whole record stays zero.
    const trailEdge_s &half = info->edges[1];
    EXPECT_EQ(half.startPos, zavVec3(0.0f, 0.0f, 0.0f));
    // fbTop was found and has alpha 0.75, yet the start stays 0: a record is filled when both
    // vertices exist, or not at all.
    EXPECT_EQ(half.startAlpha, 0.0f);
    EXPECT_EQ(half.endColor, zavVec3(0.0f, 0.0f, 0.0f));

    // Missing components and keys are 0.
    const trailEdge_s &part = info->edges[2];
    // The pos of "short" has two numbers, so x and y are read and z stays 0.
    EXPECT_EQ(part.startPos, zavVec3(7.0f, 8.0f, 0.0f));
    EXPECT_EQ(part.startColor, zavVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(part.startAlpha, 0.0f);
    EXPECT_EQ(part.endPos, zavVec3(1.0f, 2.0f, 3.0f));
}

TEST_F(TrailTest, AMissingDefinitionIsReportedEachTimeAndNotCached) {
    Define(FIREBALL);
    EXPECT_EQ(trailManager.Load("nothing"), nullptr);
    EXPECT_TRUE(Printed("zavTrailManager::Load: nothing not found\n"));
    // A failed lookup must leave no entry behind, or the next Load could return an empty
    // definition instead of null.
    EXPECT_EQ(trailManager.FindCached("nothing"), nullptr);
    g_trailPrinted.clear();
    // The cast picks the overload that takes a C string. A null name is handled like an empty one,
    // which is why the expected message has two spaces in a row.
    EXPECT_EQ(trailManager.Load(static_cast<const char *>(nullptr)), nullptr);
    EXPECT_TRUE(Printed("zavTrailManager::Load:  not found\n"));
}

TEST_F(TrailTest, ADefinitionWithoutEdgesLoadsWithAMessage) {
    // Two ways to end up without edges: no edge key at all, and a key naming a definition that
    // doesn't exist.
    Define("empty { lifeTime 1 }\nbroken { edge_1 nowhere }\n");
    for (const char *name : {"empty", "broken"}) {
        g_trailPrinted.clear();
        const trailInfo_s *info = trailManager.Load(name);
        // Having no edges is not a failure, in contrast to a missing definition: the pointer is
        // valid and a trail can be spawned from it, as
        // ATrailWithoutEdgesGoesAtOnceWhenItsOwnerIsStale does.
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->loaded);
        EXPECT_EQ(info->edges.Length(), 0u);
        // Exactly one line, so the edge name that leads nowhere in "broken" is not reported
        // separately.
        EXPECT_EQ(g_trailPrinted.size(), 1u);
        EXPECT_TRUE(Printed(std::string("zavTrailManager::Load: ") + name + " has no edge defs\n"));
    }
}

TEST_F(TrailTest, LoadCachesUntilShutdownAndReadsAgainAfterIt) {
    Define(FIREBALL);
    trailInfo_s *first = trailManager.Load("fireball");
    ASSERT_NE(first, nullptr);
    // Both overloads of Load must lead to the same cached entry.
    EXPECT_EQ(trailManager.Load(zavStr("fireball")), first);
    EXPECT_EQ(trailManager.FindCached("fireball"), first);

    // Shutdown empties the entries but keeps them where they are, so a pointer held by a live
    // trail stays usable. The definitions read by Init stay as well: the Load below works without
    // a second Init.
    trailManager.Shutdown();
    EXPECT_FALSE(first->loaded);
    EXPECT_EQ(first->edges.Length(), 0u);

    // Same entry, filled again.
    EXPECT_EQ(trailManager.Load("fireball"), first);
    EXPECT_TRUE(first->loaded);
    EXPECT_EQ(first->edges.Length(), 1u);
}

// Subdirectories are searched too, so b is found. The name c fails on its extension and d on its
// directory.
TEST_F(TrailTest, InitReadsEveryTxtFileUnderTrails) {
    Define({{"trails/a.txt", "a { edge_1 e }\ne { }\n"},
            {"trails/sub/b.txt", "b { edge_1 e }\n"},
            {"trails/c.def", "c { edge_1 e }\n"},
            {"other/d.txt", "d { edge_1 e }\n"}});
    EXPECT_NE(trailManager.Load("a"), nullptr);
    EXPECT_NE(trailManager.Load("b"), nullptr);
    EXPECT_EQ(trailManager.Load("c"), nullptr);
    EXPECT_EQ(trailManager.Load("d"), nullptr);
}

TEST_F(TrailTest, ASyntaxErrorIsAWarningNamingTheFileAndTheTrailIsRefused) {
    // The pak is mounted here and not through Define because Init has to run inside
    // DamagedLoadWarning, which returns the warning's text. The second definition lacks its
    // closing brace.
    MountedPak pak({{"trails/bad.txt", "good { lifeTime 1 }\nbad { lifeTime 1\n"}});
    ASSERT_TRUE(pak.ok);
    const std::string msg = DamagedLoadWarning([] { trailManager.Init(); });
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the file name.
    EXPECT_EQ(msg.rfind("trails/bad.txt : ", 0), 0u) << msg;
    EXPECT_NE(msg.find("(line = "), std::string::npos) << msg;
    // The error costs the definition it occurs in; the complete one before it in the same file
    // stays usable.
    EXPECT_NE(trailManager.Load("good"), nullptr);
    EXPECT_EQ(trailManager.Load("bad"), nullptr);
}

// ---------------------------------------------------------------------------
// Spawning.

TEST_F(TrailTest, AnEffectTrailStartsAtItsOwnerAndHoldsIt) {
    Define(FIREBALL);
    // Three different coordinates, so a trail left at the world origin or with mixed-up axes
    // shows.
    zavTrailTestFx *fx = NewFx(zavVec3(10.0f, 20.0f, 30.0f));
    zavTrail *trail = trailManager.SpawnTrail(zavStr("fireball"), fx);
    ASSERT_NE(trail, nullptr);
    EXPECT_TRUE(trail->m_bFollowOrigin);
    EXPECT_EQ(trail->m_nodeIndex, -1);
    EXPECT_EQ(trail->Origin(), zavVec3(10.0f, 20.0f, 30.0f));
    // No test code called Load here: spawning loads the definition by itself and leaves it in the
    // cache.
    EXPECT_EQ(trail->Definition(), trailManager.FindCached("fireball"));
    EXPECT_EQ(trail->m_life, 2.0f * 14.999999f);
    // The timer starts full, so the first tick drops edges at once instead of after one interval.
    EXPECT_EQ(trail->m_spawnTimer, 1.0f);
    EXPECT_EQ(trail->Owner(), fx);
    // The single reference is the trail's hold on its owner. It keeps the effect from being
    // released while the trail still points to it.
    EXPECT_EQ(fx->RefCount(), 1);
    EXPECT_EQ(zavTrailManager::NumAttachedTrails(fx), 1);
    EXPECT_EQ(gameObjectList.Next(), trail);
    EXPECT_EQ(trailManager.ActiveList().Next(), trail);
    EXPECT_FALSE(trail->IsStale());
    EXPECT_EQ(trail->Edges().Num(), 0);
}

TEST_F(TrailTest, AnEffectTrailIsRefusedFartherThan1024UnitsFromTheView) {
    Define(FIREBALL);
    struct Case {
        zavVec3 view;
        zavVec3 owner;
        bool spawns;
    };
    // The limit itself still spawns: 1024 passes and 1025 fails. The cases with the view at (100,
    // 100, 0) show that the distance runs from the view and not from the world origin, and the
    // diagonal ones that it is a straight line: 724 on two axes is within the limit, although the
    // two add up to 1448.
    const Case cases[] = {
        {{0, 0, 0}, {1024, 0, 0}, true},        {{0, 0, 0}, {1025, 0, 0}, false},
        {{0, 0, 0}, {0, 0, -1024}, true},       {{100, 100, 0}, {100, 1124, 0}, true},
        {{100, 100, 0}, {100, 1125, 0}, false}, {{0, 0, 0}, {724, 724, 0}, true},  // 1023.89 away
        {{0, 0, 0}, {725, 725, 0}, false},                                         // 1025.3 away
    };
    for (const Case &c : cases) {
        levelState.RenderView().origin = c.view;
        zavTrailTestFx *fx = NewFx(c.owner);
        zavTrail *trail = trailManager.SpawnTrail(zavStr("fireball"), fx);
        EXPECT_EQ(trail != nullptr, c.spawns) << c.owner.x << " " << c.owner.y << " " << c.owner.z;
        // A refused spawn must leave no reference behind, or the effect could never be released.
        EXPECT_EQ(fx->RefCount(), c.spawns ? 1 : 0);
    }
}

TEST_F(TrailTest, NoTrailForANullOrStaleEffectOrAMissingDefinition) {
    Define(FIREBALL);
    // SpawnTrail has overloads for effects and for world objects, so the null needs a type to
    // select one.
    EXPECT_EQ(trailManager.SpawnTrail(zavStr("fireball"), static_cast<zavFx *>(nullptr)), nullptr);
    zavTrailTestFx *stale = NewFx();
    // Remove marks the effect stale but it stays allocated until a later walk, so it can still be
    // passed to SpawnTrail, which has to turn it down.
    stale->Remove();
    EXPECT_EQ(trailManager.SpawnTrail(zavStr("fireball"), stale), nullptr);
    zavTrailTestFx *fx = NewFx();
    EXPECT_EQ(trailManager.SpawnTrail(zavStr("nothing"), fx), nullptr);
    EXPECT_EQ(CountListed(&zavTrail::Type), 0);
    // Neither a listed trail nor a pooled one: the refusals come before a trail is made, so there
    // is nothing to give back.
    EXPECT_EQ(trailManager.NumFreeTrails(), 0u);
}

TEST_F(TrailTest, ANodeTrailStartsAtTheNodeWithoutADistanceTest) {
    Define(FIREBALL);
    levelState.RenderView().origin = zavVec3(0.0f, 0.0f, 0.0f);
    // Far beyond the 1024 units at which an effect's trail would be refused.
    zavTrailTestOwner *owner = NewOwner(zavVec3(5000.0f, 0.0f, 0.0f));
    zavMatrix node;
    node.SetTranslation(zavVec3(5000.0f, 10.0f, 64.0f));
    owner->SetNode(3, node);

    zavTrail *trail = trailManager.SpawnTrail(zavStr("fireball"), owner, 3);
    ASSERT_NE(trail, nullptr);
    EXPECT_FALSE(trail->m_bFollowOrigin);
    EXPECT_EQ(trail->m_nodeIndex, 3);
    // The node's position, not the owner's origin, which is at (5000, 0, 0).
    EXPECT_EQ(trail->Origin(), zavVec3(5000.0f, 10.0f, 64.0f));
    EXPECT_EQ(owner->RefCount(), 1);
    EXPECT_EQ(zavTrailManager::NumAttachedTrails(owner), 1);

    // A node the owner does not have, or no owner: nothing.
    EXPECT_EQ(trailManager.SpawnTrail(zavStr("fireball"), owner, 4), nullptr);
    EXPECT_EQ(trailManager.SpawnTrail(zavStr("fireball"), owner, -1), nullptr);
    EXPECT_EQ(trailManager.SpawnTrail(zavStr("fireball"), static_cast<zavWorldObject *>(nullptr), 3), nullptr);
    // The three refused calls added nothing to the owner's one trail.
    EXPECT_EQ(zavTrailManager::NumAttachedTrails(owner), 1);
}

TEST_F(TrailTest, NodeMatricesComeOnlyFromAnActorsRenderModelWithThatNode) {
    // No SetNode yet, so this actor has no render model; the first check below needs that state.
    zavTrailTestOwner *owner = NewOwner();
    zavMatrix m;
    // No render model, no actor, no owner: nothing.
    EXPECT_FALSE(Trail_NodeMatrix(owner, 0, m));
    EXPECT_FALSE(Trail_NodeMatrix(NewFx(), 0, m));
    EXPECT_FALSE(Trail_NodeMatrix(nullptr, 0, m));
    zavMatrix node;
    node.SetTranslation(zavVec3(1.0f, 2.0f, 3.0f));
    owner->SetNode(1, node);
    ASSERT_TRUE(Trail_NodeMatrix(owner, 1, m));
    EXPECT_EQ(m.Translation(), zavVec3(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(Trail_NodeMatrix(owner, 2, m));
    EXPECT_FALSE(Trail_NodeMatrix(owner, -1, m));
}

// ---------------------------------------------------------------------------
// The tick.

struct DropCase {
    // True for a trail on an owner's node, false for one that follows an effect; the two kinds
    // drop edges by different rules.
    bool node;
    // Passed to SetTimeScale before the trail is spawned.
    float frameTime;
    std::vector<int> dropTicks;  // ticks (from 1) on which edges are dropped, up to tick 12
};

class TrailDropTest : public TrailTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(TrailDropTest, EdgesAreDroppedOnTheExpectedTicks) {
    const DropCase &c = GetParam();
    runState.SetTimeScale(c.frameTime);
    // Two edge records, long-lived edges.
    Define("t { lifeTime 100 edgeLifeTime 100 scale 1 edge_1 e1 edge_2 e2 }\ne1 { }\ne2 { }\n");
    zavTrail *trail = nullptr;
    if (c.node) {
        zavTrailTestOwner *owner = NewOwner();
        // Node 0 has to exist for the spawn to succeed; where it is doesn't matter for counting
        // drops.
        owner->SetNode(0, zavMatrix());
        trail = trailManager.SpawnTrail(zavStr("t"), owner, 0);
    } else {
        trail = trailManager.SpawnTrail(zavStr("t"), NewFx());
    }
    ASSERT_NE(trail, nullptr);
    std::vector<int> drops;
    int before = 0;
    for (int tick = 1; tick <= 12; tick++) {
        Tick();
        const int now = trail->Edges().Num();
        // The edges far outlive the 12 ticks, so the count can only grow, and a rise marks a tick
        // with a drop. The step must be 2, one edge for each record of the definition.
        if (now > before) {
            EXPECT_EQ(now - before, 2) << "tick " << tick;
            drops.push_back(tick);
        }
        before = now;
    }
    EXPECT_EQ(drops, c.dropTicks);
    // Each edge in the trail's list must also be in the object list, since that is the list whose
    // walk makes it tick.
    EXPECT_EQ(CountListed(&zavTrailEdge::Type), before);
}

// The effect cases fit a timer that starts full and gains a quarter of the frame time per tick. At
// 1.0 it refills in four ticks (1, 5, 9), at 0.5 in eight (1, 9) and at 2.0 in two (1, 3, 5 and
// on). Node trails drop on every tick, whatever the frame time.
INSTANTIATE_TEST_SUITE_P(Trails, TrailDropTest,
                         ::testing::Values(DropCase{false, 1.0f, {1, 5, 9}}, DropCase{false, 0.5f, {1, 9}},
                                           DropCase{false, 2.0f, {1, 3, 5, 7, 9, 11}},
                                           DropCase{true, 1.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                                           DropCase{true, 0.5f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}));

TEST_F(TrailTest, ATrailOfLifeTimeTwoLives120TicksAtFrameTimeOne) {
    Define("t { lifeTime 2 edge_1 e }\ne { }\n");
    zavTrail *trail = trailManager.SpawnTrail(zavStr("t"), NewFx());
    ASSERT_NE(trail, nullptr);
    // A tick at frame time 1 takes 0.25 units. The life is 29.999998, so 119 ticks use 29.75 and
    // leave a little under 0.25, which the next tick uses up.
    Tick(119);
    EXPECT_FALSE(trail->IsStale());
    EXPECT_TRUE(Listed(trail));
    Tick();
    // Removed on its 120th tick and released straight after it.
    EXPECT_FALSE(Listed(trail));
    EXPECT_EQ(trailManager.NumFreeTrails(), 1u);
    // The trail can still be read here because a released trail goes to the pool and is not freed.
    // Its link must be out of the active list, or the list would lead to a pooled object.
    EXPECT_FALSE(trail->m_activeLink.InList());
}

TEST_F(TrailTest, AnEdgeLivesItsEdgeLifeTimeFromTheTickAfterItsDrop) {
    // edgeLifeTime 1 is 14.999999 frame units: 60 ticks at frame time 1.
    Define("t { lifeTime 1000 edgeLifeTime 1 edge_1 e }\ne { }\n");
    zavTrail *trail = trailManager.SpawnTrail(zavStr("t"), NewFx());
    ASSERT_NE(trail, nullptr);
    Tick();
    zavTrailEdge *first = trail->Edges().Next();
    ASSERT_NE(first, nullptr);
    // Still the full life: the tick that drops an edge doesn't age it.
    EXPECT_EQ(first->Life(), 14.999999f);
    EXPECT_EQ(first->m_spare, -1);
    EXPECT_EQ(first->Origin(), trail->Origin());
    // Dropped at the front of the object list during the walk, so its own
    // ticks start with the next walk.
    zavTrailTestFx *fx = static_cast<zavTrailTestFx *>(trail->Owner());
    Tick(59);
    EXPECT_TRUE(Listed(first));
    EXPECT_FALSE(first->IsStale());
    // The newest edge is at the front of the trail's list.
    EXPECT_NE(trail->Edges().Next(), first);
    // 60 ticks have passed, with drops on ticks 1, 5, 9 and so on up to 57, which makes 15. The
    // next drop would come on tick 61, the same tick on which the first edge ends.
    EXPECT_EQ(trail->Edges().Num(), 15);
    // No more drops, so the pooled edge stays in the pool.
    fx->Remove();
    Tick();
    EXPECT_FALSE(Listed(first));
    EXPECT_FALSE(first->m_edgeLink.InList());
    // 15 less the expired one. Without the removed owner, tick 61 would have dropped a new edge
    // and kept the count at 15.
    EXPECT_EQ(trail->Edges().Num(), 14);
    EXPECT_EQ(trailManager.NumFreeEdges(), 1u);
}

TEST_F(TrailTest, ATrailOutlivesItsOwnerUntilItsEdgesAreGone) {
    Define("t { lifeTime 1000 edgeLifeTime 1 edge_1 e }\ne { }\n");
    // Effect, trail and edge are made in this order and each goes to the front, so a walk meets
    // the edge first, then the trail, then the effect. That is why all three can go in a single
    // walk at the end.
    zavTrailTestFx *fx = NewFx(zavVec3(1.0f, 2.0f, 3.0f));
    zavTrail *trail = trailManager.SpawnTrail(zavStr("t"), fx);
    ASSERT_NE(trail, nullptr);
    Tick();  // one edge
    fx->Remove();
    // Moved after the removal on purpose: a trail that still followed its owner would end up at
    // (50, 50, 50).
    fx->SetOrigin(zavVec3(50.0f, 50.0f, 50.0f));
    // The trail holds the effect: not released while the trail lives.
    Tick(59);
    EXPECT_TRUE(Listed(fx));
    // The effect is stale but the trail's reference remains, and that alone keeps it in the list.
    EXPECT_EQ(fx->RefCount(), 1);
    // Tick 5 would have brought a second edge, so a stale owner also stops the drops.
    EXPECT_EQ(trail->Edges().Num(), 1);
    // No following once the owner is stale.
    EXPECT_EQ(trail->Origin(), zavVec3(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(trail->IsStale());
    // The edge goes on its 60th tick; walked after it, the trail finds no
    // living edge and goes, letting go of the effect, walked last.
    Tick();
    EXPECT_FALSE(Listed(trail));
    EXPECT_FALSE(Listed(fx));
}

TEST_F(TrailTest, ATrailWithoutEdgesGoesAtOnceWhenItsOwnerIsStale) {
    Define("t { lifeTime 1000 }\n");
    zavTrailTestFx *fx = NewFx();
    zavTrail *trail = trailManager.SpawnTrail(zavStr("t"), fx);
    ASSERT_NE(trail, nullptr);
    // With a living owner, having no edges is no reason to end: the trail stays. It is the stale
    // owner that makes the empty edge list count.
    Tick(3);
    EXPECT_EQ(CountListed(&zavTrailEdge::Type), 0);
    EXPECT_TRUE(Listed(trail));
    fx->Remove();
    Tick();
    EXPECT_FALSE(Listed(trail));
    Tick();
    EXPECT_FALSE(Listed(fx));
}

TEST_F(TrailTest, ANodeTrailFollowsItsNode) {
    Define("t { lifeTime 1000 edgeLifeTime 1000 edge_1 e }\ne { }\n");
    zavTrailTestOwner *owner = NewOwner();
    zavMatrix node;
    node.SetTranslation(zavVec3(1.0f, 1.0f, 1.0f));
    owner->SetNode(2, node);
    zavTrail *trail = trailManager.SpawnTrail(zavStr("t"), owner, 2);
    ASSERT_NE(trail, nullptr);
    node.SetTranslation(zavVec3(9.0f, 8.0f, 7.0f));
    // Moved between the spawn and the tick, so the tick has to read the node again and can't use
    // the position taken at the spawn.
    owner->SetNode(2, node);
    Tick();
    EXPECT_EQ(trail->Origin(), zavVec3(9.0f, 8.0f, 7.0f));
    // The edge has the new position, so the trail moves first and drops afterwards within the same
    // tick.
    EXPECT_EQ(trail->Edges().Next()->Origin(), zavVec3(9.0f, 8.0f, 7.0f));
    // The node went away with a new model: the owner's origin stands in.
    zavPosedRenderModel::Drop(owner);
    owner->SetOrigin(zavVec3(-4.0f, 0.0f, 0.0f));
    Tick();
    EXPECT_EQ(trail->Origin(), zavVec3(-4.0f, 0.0f, 0.0f));
    // Losing the node doesn't end the trail; it drops its edge on that tick too.
    EXPECT_EQ(trail->Edges().Num(), 2);
}

TEST_F(TrailTest, EdgeTransformsAreTheOwnersOrientationScaledBy1024TimesScale) {
    Define("t { lifeTime 1000 edgeLifeTime 1000 scale 0.5 edge_1 e }\ne { }\n");
    // The factor on the orientation is 10.24 times the definition's scale, here 5.12.
    const float s = 0.5f * 10.24f;

    // A node: its matrix without the translation row.
    zavTrailTestOwner *owner = NewOwner();
    zavMatrix node(0.5f, 2);  // a turn about z
    node.SetTranslation(zavVec3(3.0f, 4.0f, 5.0f));
    owner->SetNode(0, node);
    zavTrail *nodeTrail = trailManager.SpawnTrail(zavStr("t"), owner, 0);
    ASSERT_NE(nodeTrail, nullptr);

    // An effect: its transform (drawType 4 turns it by its rotation).
    static fxInfo_s s_def;
    // The definition is a local static and not one loaded by fxManager; the test sets just the
    // field the transform needs.
    s_def.drawType = 4;
    zavTrailTestFx *fx = NewFx();
    fx->m_pDefinition = &s_def;
    // A quaternion holds half the angle, so 0.25 here is a turn of 0.5 about z, the same as the
    // node's matrix above.
    fx->TurnTo(zavQuat(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)));
    fx->m_angle = 0.0f;
    zavTrail *fxTrail = trailManager.SpawnTrail(zavStr("t"), fx);
    ASSERT_NE(fxTrail, nullptr);

    Tick();
    const zavMatrix &nm = nodeTrail->Edges().Next()->Transform();
    zavMatrix fxm;
    // Taken after the tick, which is valid because this effect's Tick does nothing and its
    // transform is still the one the edge was made from.
    fx->GetTransform(&fxm);
    const zavMatrix &em = fxTrail->Edges().Next()->Transform();
    // The first twelve elements are the three axis rows, which carry the scale. The last row is
    // checked separately.
    for (int i = 0; i < 12; i++) {
        EXPECT_FLOAT_EQ(nm.m[i], node.m[i] * s) << "node m[" << i << "]";
        EXPECT_FLOAT_EQ(em.m[i], fxm.m[i] * s) << "fx m[" << i << "]";
    }
    // The node's translation (3, 4, 5) must not show up in the matrix; an edge keeps its position
    // in its origin.
    EXPECT_EQ(nm.m[12], 0.0f);
    EXPECT_EQ(nm.m[13], 0.0f);
    EXPECT_EQ(nm.m[14], 0.0f);
    EXPECT_EQ(nm.m[15], 1.0f);
    EXPECT_EQ(em.m[15], fxm.m[15]);
    // Takes the borrowed definition away before TearDown releases the effect and shuts fxManager
    // down.
    fx->m_pDefinition = nullptr;
}

TEST_F(TrailTest, RemoveTakesTheEdgesAndDropsTheOwner) {
    Define("t { lifeTime 1000 edgeLifeTime 1000 edge_1 e edge_2 e }\ne { }\n");
    zavTrailTestFx *fx = NewFx();
    zavTrail *trail = trailManager.SpawnTrail(zavStr("t"), fx);
    ASSERT_NE(trail, nullptr);
    Tick();
    // Remove empties the trail's edge list, so the edges have to be collected before it.
    std::vector<zavTrailEdge *> edges;
    for (zavTrailEdge *e = trail->Edges().Next(); e != nullptr; e = e->m_edgeLink.Next()) {
        edges.push_back(e);
    }
    ASSERT_EQ(edges.size(), 2u);
    trail->Remove();
    EXPECT_TRUE(trail->IsStale());
    // All of this holds right after Remove, without a tick: the edges are stale and unlinked and
    // the owner is let go. What waits for the next walk is leaving the object list and going to
    // the pools.
    EXPECT_TRUE(trail->Edges().IsEmpty());
    EXPECT_EQ(trail->Owner(), nullptr);
    EXPECT_EQ(fx->RefCount(), 0);
    for (zavTrailEdge *e : edges) {
        EXPECT_TRUE(e->IsStale());
    }
    Tick();
    EXPECT_EQ(CountListed(&zavTrailEdge::Type), 0);
    EXPECT_EQ(CountListed(&zavTrail::Type), 0);
    EXPECT_EQ(trailManager.NumFreeEdges(), 2u);
    EXPECT_EQ(trailManager.NumFreeTrails(), 1u);
}

// ---------------------------------------------------------------------------
// Pools, attachments, shutdown.

TEST_F(TrailTest, ReleasedObjectsGoBackToTheirPoolsAndAreReused) {
    // At 0.25 units a tick, the trail's 1.4999999 units last six ticks and an edge's 0.75 last
    // three. The edge dropped on tick 1 ages on ticks 2, 3 and 4, and tick 5 is the next drop.
    Define("t { lifeTime 0.1 edgeLifeTime 0.05 edge_1 e }\ne { }\n");
    zavTrailTestFx *fx = NewFx();
    zavTrail *trail = trailManager.SpawnTrail(zavStr("t"), fx);
    ASSERT_NE(trail, nullptr);
    Tick();
    zavTrailEdge *edge = trail->Edges().Next();
    ASSERT_NE(edge, nullptr);
    // The first edge ends on the fourth walk and is pooled; the next drop,
    // on the fifth, takes it back.
    Tick(4);
    EXPECT_EQ(trail->Edges().Next(), edge);
    EXPECT_FALSE(edge->IsStale());
    Tick(10);
    EXPECT_EQ(CountListed(&zavTrail::Type), 0);
    EXPECT_EQ(CountListed(&zavTrailEdge::Type), 0);
    EXPECT_EQ(trailManager.NumFreeTrails(), 1u);
    // The pool's size is its storage and not its content: one returned trail already makes room
    // for 128.
    EXPECT_EQ(trailManager.TrailPoolSize(), 128u);
    EXPECT_EQ(trailManager.EdgePoolSize(), 128u);
    // One edge object served both drops; two would be in the pool if the second drop had made a
    // new one.
    EXPECT_EQ(trailManager.NumFreeEdges(), 1u);

    // The pooled trail comes back, fully set up again.
    zavTrail *again = trailManager.SpawnTrail(zavStr("t"), fx);
    EXPECT_EQ(again, trail);
    EXPECT_FALSE(again->IsStale());
    // A reused trail comes back with an empty life and a used timer, so the spawn has to set each
    // field again. A timer left as it was would delay the first drop.
    EXPECT_EQ(again->m_spawnTimer, 1.0f);
    EXPECT_EQ(again->m_life, 0.1f * 14.999999f);
    EXPECT_EQ(again->Owner(), fx);
    EXPECT_EQ(trailManager.NumFreeTrails(), 0u);
    Tick();
    // Its edge comes from the pool too.
    EXPECT_EQ(trailManager.NumFreeEdges(), 0u);
    EXPECT_EQ(again->Edges().Next(), edge);
    EXPECT_EQ(again->Edges().Num(), 1);
}

// Releasing n objects must cost O(n): the storage doubles (128, 256, 512),
// where a fixed step (128, 256, 384) copied it all at each step, which made
// a level with a million edges take half a minute to unload.
TEST_F(TrailTest, APoolDoublesAsItFills) {
    // 512 plus one, enough to cross the three limits at 128, 256 and 512.
    std::vector<zavTrail *> trails(513);
    for (zavTrail *&t : trails) {
        // Made directly and never spawned, so they have no owner or definition; the pool only
        // needs the pointers.
        t = static_cast<zavTrail *>(objectManager.ConstructObject("zavTrail"));
    }
    const struct {
        // Pairs on both sides of a limit: the 128th return still fits into 128, while the 129th
        // makes it 256.
        unsigned returned;
        unsigned size;
    } steps[] = {{1, 128}, {128, 128}, {129, 256}, {256, 256}, {257, 512}, {513, 1024}};
    unsigned given = 0;
    for (const auto &step : steps) {
        // The counter runs on from step to step, so a step returns just the trails still lacking:
        // from 129 to 256 that is 127.
        for (; given < step.returned; given++) {
            trailManager.ReturnTrail(trails[given]);
        }
        // A null must be ignored; if it took a slot, the free count below would be one too high.
        trailManager.ReturnTrail(nullptr);
        EXPECT_EQ(trailManager.TrailPoolSize(), step.size) << step.returned << " returned";
        EXPECT_EQ(trailManager.NumFreeTrails(), step.returned);
    }
    // Last in, first out; taking them keeps the storage.
    EXPECT_EQ(trailManager.AllocTrail(), trails[512]);
    EXPECT_EQ(trailManager.TrailPoolSize(), 1024u);
    // Put back so that all 513 are in the pool again when TearDown frees it.
    trailManager.ReturnTrail(trails[512]);
}

// A script's AddTrailEffect in a loop, or an effect with a trail spawned
// many times: past 2048 trails alive no more is made, with one warning; an
// effect's trail meets the same count. All of them go back to the pool at
// the level's end, and then trails are made again.
TEST_F(TrailTest, TrailsStopAtTheirCapWithOneWarningAndAllGoBackAtTheEnd) {
    const int cap = 2048;  // the guide's limits table
    Define("t { lifeTime 1000 edgeLifeTime 0.1 edge_1 e }\ne { }\n");
    zavTrailTestOwner *owner = NewOwner();
    owner->SetNode(0, zavMatrix());
    int made = 0;
    // No tick runs in this loop, so no trail ages or ends, and the cap alone limits the count.
    // Almost 10000 of the calls are refused, which would print as many lines if the warning
    // weren't held to one.
    for (int i = 0; i < 12000; i++) {
        made += trailManager.SpawnTrail(zavStr("t"), owner, 0) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(made, cap);
    EXPECT_EQ(CountListed(&zavTrail::Type), cap);
    EXPECT_EQ(trailManager.NumLiveTrails(), cap);
    // An effect right at the view, so the distance can't be the reason for the refusal.
    EXPECT_EQ(trailManager.SpawnTrail(zavStr("t"), NewFx()), nullptr);
    EXPECT_EQ(zavTest::LinesContaining(g_trailPrinted, "at most 2048 trails alive"), 1);
    EXPECT_EQ(zavTest::LinesContaining(g_trailPrinted, "AddTrailEffect"), 1);

    objectManager.RemoveAllObjects();
    EXPECT_TRUE(gameObjectList.IsEmpty());
    EXPECT_TRUE(trailManager.ActiveList().IsEmpty());
    EXPECT_EQ(trailManager.NumLiveTrails(), 0);
    // The pool grew from nothing to hold the whole cap, so none of the trails was lost on the way.
    EXPECT_EQ(trailManager.NumFreeTrails(), static_cast<unsigned>(cap));
    // The cap counts living trails and not trails ever made, so there is room again after the
    // release.
    EXPECT_NE(trailManager.SpawnTrail(zavStr("t"), NewFx()), nullptr);
    EXPECT_EQ(zavTest::LinesContaining(g_trailPrinted, "at most 2048 trails alive"), 1);
}

// Edges of long-lived trails pile up one a tick each: past 65536 alive the
// trails drop no more, with one warning, and go on.
TEST_F(TrailTest, EdgesStopAtTheirCapWithOneWarning) {
    const int cap = 65536;  // the guide's limits table
    Define("t { lifeTime 1000 edgeLifeTime 1000 edge_1 e edge_2 e }\ne { }\n");
    zavTrailTestOwner *owner = NewOwner();
    owner->SetNode(0, zavMatrix());
    // Half the trail cap, so no spawn here is refused. Node trails are used because they drop on
    // each tick, which fills the edge cap soonest.
    for (int i = 0; i < 1024; i++) {
        ASSERT_NE(trailManager.SpawnTrail(zavStr("t"), owner, 0), nullptr);
    }
    // Two edges a tick from each trail: full after 32 ticks.
    Tick(40);
    // 1024 trails with 2 edges a tick make 2048, and 32 ticks of that are exactly 65536. The last
    // 8 of the 40 ticks run against the cap.
    EXPECT_EQ(trailManager.NumLiveEdges(), cap);
    EXPECT_EQ(CountListed(&zavTrailEdge::Type), cap);
    // Trails that can't drop are not ended by it.
    EXPECT_EQ(CountListed(&zavTrail::Type), 1024);
    EXPECT_EQ(zavTest::LinesContaining(g_trailPrinted, "at most 65536 trail edges alive"), 1);
    objectManager.RemoveAllObjects();
    EXPECT_EQ(trailManager.NumLiveEdges(), 0);
    EXPECT_EQ(trailManager.NumFreeEdges(), static_cast<unsigned>(cap));
}

TEST_F(TrailTest, RemoveAttachedTrailsRemovesOnlyThatOwnersTrails) {
    Define("t { lifeTime 1000 edgeLifeTime 1000 edge_1 e }\ne { }\n");
    zavTrailTestOwner *a = NewOwner();
    zavTrailTestOwner *b = NewOwner();
    a->SetNode(0, zavMatrix());
    a->SetNode(1, zavMatrix());
    b->SetNode(0, zavMatrix());
    zavTrail *a0 = trailManager.SpawnTrail(zavStr("t"), a, 0);
    // A second trail on the same owner, so removing has to carry on past the first match while it
    // takes trails out of the list it is walking.
    zavTrail *a1 = trailManager.SpawnTrail(zavStr("t"), a, 1);
    zavTrail *b0 = trailManager.SpawnTrail(zavStr("t"), b, 0);
    ASSERT_TRUE(a0 && a1 && b0);
    EXPECT_EQ(zavTrailManager::NumAttachedTrails(a), 2);
    EXPECT_EQ(zavTrailManager::NumAttachedTrails(b), 1);
    EXPECT_EQ(zavTrailManager::NumAttachedTrails(nullptr), 0);

    trailManager.RemoveAttachedTrails(a);
    trailManager.RemoveAttachedTrails(nullptr);
    EXPECT_EQ(zavTrailManager::NumAttachedTrails(a), 0);
    EXPECT_TRUE(a0->IsStale());
    EXPECT_TRUE(a1->IsStale());
    EXPECT_FALSE(b0->IsStale());
    // Both trails gave up their reference, so the owner can be released.
    EXPECT_EQ(a->RefCount(), 0);
    EXPECT_EQ(b->RefCount(), 1);
}

TEST_F(TrailTest, AnOwnerReleasedWithEverythingLeavesNoLinkBehind) {
    Define("t { lifeTime 1000 edgeLifeTime 1000 edge_1 e }\ne { }\n");
    zavTrailTestFx *fx = NewFx();
    zavTrailTestOwner *owner = NewOwner();
    owner->SetNode(0, zavMatrix());
    ASSERT_NE(trailManager.SpawnTrail(zavStr("t"), fx), nullptr);
    ASSERT_NE(trailManager.SpawnTrail(zavStr("t"), owner, 0), nullptr);
    Tick(2);
    objectManager.RemoveAllObjects();
    EXPECT_TRUE(gameObjectList.IsEmpty());
    EXPECT_TRUE(trailManager.ActiveList().IsEmpty());
    EXPECT_EQ(trailManager.NumFreeTrails(), 2u);
    // Effect trails drop on the first of the two ticks and not on the second, which makes one
    // edge; the node trail drops on both, which makes two.
    EXPECT_EQ(trailManager.NumFreeEdges(), 3u);
}

TEST_F(TrailTest, ShutdownTakesTheRecordsFromLiveEdgesAndClearEndsLiveTrails) {
    Define("t { lifeTime 1000 edgeLifeTime 1000 edge_1 e }\ne { }\n");
    zavTrail *trail = trailManager.SpawnTrail(zavStr("t"), NewFx());
    ASSERT_NE(trail, nullptr);
    Tick();
    zavTrailEdge *edge = trail->Edges().Next();
    ASSERT_NE(edge, nullptr);
    EXPECT_NE(edge->EdgeDefinition(), nullptr);
    // The records belong to the definition that is emptied here, so living edges must lose their
    // pointers to them or they would point into released storage.
    trailManager.Shutdown();
    EXPECT_EQ(edge->EdgeDefinition(), nullptr);
    // A trail whose definition is empty drops nothing.
    Tick(8);
    // The eight ticks include two on which a drop was due, ticks 5 and 9. The count stays at 1,
    // and the old edge lives on without its record.
    EXPECT_EQ(trail->Edges().Num(), 1);
    // Goes further than Shutdown, which keeps the entries: the trail loses its definition pointer
    // as well, and a trail without one ends on its next tick.
    trailManager.Clear();
    EXPECT_EQ(trail->Definition(), nullptr);
    Tick();
    EXPECT_FALSE(Listed(trail));
}

// ---------------------------------------------------------------------------
// Statistics.

TEST_F(TrailTest, StatTrailTogglesFourLinesAndABlankOne) {
    // Declared first so that it outlives the render resources, which are released at the end of
    // the test.
    FakeRHI rhi;
    rhiMatrixStack.Init();
    renderResources.Init();
    EXPECT_FALSE(trailManager.StatTrail());
    zavRenderUtils::SetStatLineCursor(32.0f);
    // While the overlay is off, drawing must not move the shared cursor, or it would leave a gap
    // above whatever is drawn next.
    trailManager.DrawStats();
    EXPECT_FLOAT_EQ(zavRenderUtils::GetStatLineCursor(), 32.0f);

    Cmd_Execute("stattrail");
    EXPECT_TRUE(trailManager.StatTrail());
    trailManager.DrawStats();
    // Four lines and the blank one, at 16 units each, move the cursor by 80, from 32 to 112.
    EXPECT_FLOAT_EQ(zavRenderUtils::GetStatLineCursor(), 32.0f + 5 * 16.0f);

    // The second command turns the overlay off again, which also leaves the global manager as the
    // next test expects it.
    Cmd_Execute("stattrail");
    EXPECT_FALSE(trailManager.StatTrail());
    renderResources.Release();
}

}  // namespace
