// The actor's render model: made by SetModel by class name, gone with Remove,
// the initial animation started on the actor, the animation state reaching
// animation files through it, poses read from the actor's animation state,
// the actor's scale sources (actor effects, tiny enemies, AI squash), head
// tracking with big heads, and trails through the hooks and the trail manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../ai/aiAccess.h"
#include "framework/memHeap.h"
#include "game/actors/actor.h"
#include "game/actors/actorRenderModel.h"
#include "game/actors/animState.h"
#include "game/ai/ai.h"
#include "game/animation/animation.h"
#include "game/base/runState.h"
#include "game/effects/trail.h"
#include "game/effects/trailManager.h"
#include "game/world/objectManager.h"
#include "game/world/sector.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiState.h"
#include "support/actorAnimation.h"
#include "support/animStateAccess.h"
#include "support/worldFakes.h"
#include "writers/animWriter.h"
#include "writers/modelWriter.h"

namespace {

// Something hung on an actor's attachment list, as a trail is.
struct attached_s {
    // The link belongs to the new actor but sits in the attachment list of `to`, so one attached_s
    // counts as one entry for GetNumAttachedTrails. The owner is set before Attach so that the
    // list does not hold a link without an owner.
    explicit attached_s(zavActor *to) : object(new zavActor) {
        link.SetOwner(object.get());
        to->Attach(link);
    }
    // Takes the link out of the list before the members go. Members die in reverse order, so the
    // link is destroyed before the object it names as owner.
    ~attached_s() { link.Remove(); }
    std::unique_ptr<zavActor> object;
    zavLinkList<zavWorldObject> link;
};

// Node 0 -> 1 -> 2, one triangle each.
std::string ChainModelBytes() {
    // The nodes form one chain with no siblings, so a pose error in node 0 carries on to nodes 1
    // and 2. The tests depend on the node count of three and on these parent indices.
    writtenModel_s m;
    m.nodes.resize(3);
    m.nodes[0].children = {1};
    m.nodes[1].children = {2};
    for (writtenNode_s &n : m.nodes) {
        n.objects = {writtenObject_s{{TriangleSurface("models/arm/skin")}}};
    }
    return WriteModel(m);
}

// Fixture that swaps out global state (rhiState, the world fakes, the mounted pak, the cheat
// flags) around each test. The old rhiState is saved in the initializer list, which runs before
// the constructor body sets the global to null. Tests reach actors through Actor() or Chain(), and
// the fixture deletes them.
class ActorRenderModel : public ::testing::Test {
protected:
    ActorRenderModel() : m_savedState(rhiState) {
        rhiState = nullptr;  // no GPU: models load without buffers, no queries
        worldFakes.Install();
        // Must be mounted before a test calls SetModel, since the model and animation files are
        // looked up by these names. The empty.bin file is a valid animation file with no
        // animations in it, which is a different case from a missing file.
        pak.reset(new MountedPak({{"models/arm/chain.bin", ChainModelBytes()},
                                  {"anims/arm/chain.bin", WriteAnimFile(File())},
                                  {"anims/arm/empty.bin", WriteAnimFile(writtenAnimFile_s())}}));
        EXPECT_TRUE(pak->ok);
    }
    ~ActorRenderModel() override {
        // Actors go first because their render models hold references to the models. PurgeUnused
        // then finds those models free of actors, and the fakes are uninstalled after everything
        // that may use them.
        actors.clear();
        runState.SetCheatFlags(0);
        zavModelManager::PurgeUnused();
        zavWorldFakes::Uninstall();
        rhiState = m_savedState;
    }

    // Two animations with ids 7 and 9. Their order matters: the tests expect the first one, id 7,
    // to start by itself, and use id 9 as the one to switch to. The last argument matches the
    // three nodes of the chain model.
    static writtenAnimFile_s File() {
        writtenAnimFile_s f;
        f.anims = {RootMotionAnim(7, 4, 3), RootMotionAnim(9, 2, 3)};
        return f;
    }

    // Builds a record that is zero except for a unit scale and the two bytes under test. The
    // activation is stored as an unsigned byte and the texture as a signed one, so values must fit
    // those ranges.
    static zavSpawnRecord Record(int activation, int texture) {
        zavSpawnRecord r;
        std::memset(&r, 0, sizeof(r));
        r.scale[0] = r.scale[1] = r.scale[2] = 1.0f;
        r.ubytes[1] = static_cast<uint8_t>(activation);
        r.sbytes[1] = static_cast<int8_t>(texture);
        return r;
    }

    // Takes ownership of the given actor, or makes a plain one when given null. The returned
    // pointer is borrowed and stays good while the vector grows, since only the unique_ptr moves;
    // it ends when the destructor clears the vector.
    zavActor *Actor(zavActor *a = nullptr) {
        actors.emplace_back(a != nullptr ? a : new zavActor);
        return actors.back().get();
    }

    // The record is attached before SetModel because making the render model reads it, for the
    // root motion flag and the texture variant. The actor outlives a record on the test's stack,
    // so a caller that passes one detaches it before returning.
    zavActor *Chain(const char *anim = "anims/arm/chain.bin", zavSpawnRecord *record = nullptr) {
        zavActor *a = Actor();
        a->AttachSpawnRecord(record);
        a->SetModel(zavStr("models/arm/chain.bin"), zavStr(anim));
        EXPECT_NE(a->RenderModel(), nullptr);
        return a;
    }

    std::unique_ptr<MountedPak> pak;
    std::vector<std::unique_ptr<zavActor>> actors;
    zavWorldFakes worldFakes;

private:
    zavRHIState *m_savedState;
};

// ---- creation and removal ----

TEST_F(ActorRenderModel, SetModelMakesTheRenderModelByClassName) {
    struct testCase {
        const char *anim;
        const char *cls;
    };
    // The animation string picks the class as well as the file. Only the exact string "_morph"
    // gives the morph class: "_morph2" starts the same way and still gets the plain one, so a
    // prefix comparison would fail here.
    const testCase cases[] = {{"", "zavRenderModel"},
                              {"anims/arm/chain.bin", "zavRenderModel"},
                              {"_morph", "zavRenderModelMorph"},
                              {"_morph2", "zavRenderModel"}};
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.anim);
        zavActor *a = Actor();
        a->SetModel(zavStr("models/arm/chain.bin"), zavStr(c.anim));
        zavRenderModel *rm = a->RenderModel();
        ASSERT_NE(rm, nullptr);
        EXPECT_STREQ(rm->GetClassName(), c.cls);
        EXPECT_EQ(RenderModelActor(rm), a);
        ASSERT_NE(rm->Model(), nullptr);
        EXPECT_STREQ(rm->Model()->Name().c_str(), "models/arm/chain.bin");
    }
}

TEST_F(ActorRenderModel, TheFirstModelStays) {
    zavActor *a = Chain("");
    zavRenderModel *rm = a->RenderModel();
    // Both arguments differ from the first call, and "_morph" would ask for another class. The
    // unchanged pointer shows that a second SetModel leaves the existing render model in place.
    a->SetModel(zavStr("models/arm/other.bin"), zavStr("_morph"));
    EXPECT_EQ(a->RenderModel(), rm);
}

TEST_F(ActorRenderModel, RemoveAndDeleteFreeTheRenderModel) {
    // Both usages are read before any actor exists, so the comparison at the end covers the two
    // ways out together: Remove followed by delete, and delete alone.
    const int before = zavHeap::Usage(&g_heapObject);
    const int staticBefore = zavHeap::Usage(&g_heapStatic);
    {
        auto *a = new zavActor;
        a->SetModel(zavStr("models/arm/chain.bin"), zavStr(""));
        ASSERT_EQ(a->RenderModel()->NumNodes(), 3);
        // The model pointer is kept aside because RenderModel() is null after Remove, while the
        // model itself lives on with one reference.
        zavHalvoModel *model = a->RenderModel()->Model();
        // Two references while the actor uses the model and one after Remove, so the render model
        // gives back exactly the one it took.
        EXPECT_EQ(model->RefCount(), 2);
        a->Remove();
        EXPECT_EQ(a->RenderModel(), nullptr);
        EXPECT_EQ(model->RefCount(), 1);
        delete a;
    }
    {
        // Deleted without Remove: still nothing left behind.
        auto *a = new zavActor;
        a->SetModel(zavStr("models/arm/chain.bin"), zavStr(""));
        delete a;
    }
    EXPECT_EQ(zavHeap::Usage(&g_heapObject), before);
    EXPECT_EQ(zavHeap::Usage(&g_heapStatic), staticBefore);
    EXPECT_EQ(RenderModelActor(nullptr), nullptr);
}

// A failed model load still yields a render model, so callers have to test Model() and not just
// RenderModel(). The animation file exists in the pak, yet nothing starts without a model to play
// it on.
TEST_F(ActorRenderModel, AMissingModelGivesARenderModelWithoutOne) {
    zavActor *a = Actor();
    a->SetModel(zavStr("models/arm/missing.bin"), zavStr("anims/arm/chain.bin"));
    ASSERT_NE(a->RenderModel(), nullptr);
    EXPECT_EQ(a->RenderModel()->Model(), nullptr);
    EXPECT_EQ(a->AnimState().Anim(), nullptr);
    EXPECT_FALSE(a->AnimState().HasAnimations());
    // There is no expectation on this call; the point is that posing with no model returns
    // normally.
    a->RenderModel()->UpdateNodeTransforms();
}

// ---- initial animation ----

TEST_F(ActorRenderModel, InitialAnimationStartsOnTheActor) {
    // The rows vary what the start depends on. A record with a nonzero activation adds root motion
    // to the looping flag, and a disabled actor starts nothing although its animation file is
    // still loaded.
    struct testCase {
        const char *what;
        bool record;
        int activation;
        uint32_t actorFlags;
        bool started;
        uint32_t flags;
    };
    const uint32_t LOOP = zavAnimState::ANF_LOOP, ROOT = zavAnimState::ANF_ROOTMOTION;
    const testCase cases[] = {
        {"no record", false, 0, 0, true, LOOP},
        {"record, not activated", true, 0, 0, true, LOOP},
        {"record, activation 2", true, 2, 0, true, LOOP | ROOT},
        {"disabled actor", true, 2, AF_DISABLED, false, 0},
    };
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        zavSpawnRecord record = Record(c.activation, 0);
        zavActor *a = Actor();
        a->ReplaceFlags(c.actorFlags);
        // Set before SetModel, because the animation starts inside that call and takes the actor's
        // speed as its frame time, 6.0 below.
        a->SetAnimSpeed(6.0f);
        a->AttachSpawnRecord(c.record ? &record : nullptr);
        a->SetModel(zavStr("models/arm/chain.bin"), zavStr("anims/arm/chain.bin"));
        // Looking the file up by name gives the same block the render model holds, so the checks
        // can compare pointers, including the address of the first animation.
        animBlock_s *file = zavAnimManager::Find("anims/arm/chain.bin");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(a->RenderModel()->InitialAnim(), file);
        const zavAnimState &s = a->AnimState();
        if (c.started) {
            EXPECT_EQ(s.Anim(), &file->animations[0]);
            EXPECT_EQ(s.PlayingID(), 7);
            EXPECT_EQ(s.Flags(), c.flags);
            EXPECT_EQ(s.FrameTime(), 6.0f);
        } else {
            EXPECT_EQ(s.Anim(), nullptr);
        }
        // The record is a local of this loop pass, while the actor lives until the fixture is torn
        // down. Detaching it keeps the actor from pointing at a dead record.
        a->AttachSpawnRecord(nullptr);
    }
}

TEST_F(ActorRenderModel, AFileWithoutAnimationsStartsNothing) {
    zavActor *a = Chain("anims/arm/empty.bin");
    // The file did load, so a null test on InitialAnim is not enough before using its first
    // animation.
    EXPECT_NE(a->RenderModel()->InitialAnim(), nullptr);
    EXPECT_EQ(a->AnimState().Anim(), nullptr);
    EXPECT_FALSE(a->AnimState().HasAnimations());
}

TEST_F(ActorRenderModel, TheAnimationStateFindsAnimationsThroughTheRenderModel) {
    zavActor *a = Chain();
    // Id 9 is the second animation of the file, so the lookup has to go past the first entry; 8 is
    // in neither.
    EXPECT_TRUE(a->AnimState().CheckAnimID(9));
    EXPECT_FALSE(a->AnimState().CheckAnimID(8));
    AnimationOf(a).Set(9, 4.0f, 0);
    EXPECT_EQ(a->AnimState().PlayingID(), 9);
    EXPECT_STREQ(ActorRenderModel_ModelName(a), "models/arm/chain.bin");

    // The hooks are called for actors that have no render model, and one is called with no actor
    // at all. They have to answer null or do nothing.
    zavActor *bare = Actor();
    EXPECT_EQ(ActorRenderModel_AnimFile(bare), nullptr);
    EXPECT_EQ(ActorRenderModel_ModelName(bare), nullptr);
    ActorRenderModel_RemoveTrailEffect(bare);
    EXPECT_EQ(ActorRenderModel_AnimFile(nullptr), nullptr);
}

TEST_F(ActorRenderModel, TextureVariantComesFromTheSpawnRecord) {
    // The record's number is one higher than the variant: 4 in the record becomes 3 on the nodes.
    // All three nodes are checked because the variant is stored per node.
    zavSpawnRecord record = Record(0, 4);
    zavActor *a = Chain("", &record);
    for (int n = 0; n < 3; n++) {
        EXPECT_EQ(a->RenderModel()->Node(n).textureVariant, 3);
    }
    a->AttachSpawnRecord(nullptr);
}

// ---- posing ----

TEST_F(ActorRenderModel, NodesArePosedFromTheActorsAnimationState) {
    // With root motion the x and y of node 0 are taken out of the pose and z stays, so (1, 2, 10)
    // becomes (0, 0, 10). A stationary actor keeps the whole offset even when the root motion flag
    // is set.
    struct testCase {
        const char *what;
        int activation;  // 1 or more: root motion
        uint32_t actorFlags;
        zavVec3 node0;
    };
    // Frame 1 of animation 7: node 0 at (1, 2, 10); node 1 rests at (1, 0, 0).
    const testCase cases[] = {
        {"plain", 0, 0, {1, 2, 10}},
        {"root motion", 1, 0, {0, 0, 10}},
        {"root motion, stationary", 1, AF_STATIONARY, {1, 2, 10}},
    };
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        zavSpawnRecord record = Record(c.activation, 0);
        zavActor *a = Chain("anims/arm/chain.bin", &record);
        a->ReplaceFlags(c.actorFlags);
        a->SetOrigin(zavVec3(100, 200, 300));
        // The sine and cosine take half the angle, so this is a turn of 0.6 radians about z.
        // Together with the origin it makes sure the pose goes through the actor's transform.
        a->TurnTo(zavQuat(0, 0, std::sin(0.3f), std::cos(0.3f)));
        zavAnimState &s = AnimationOf(a);
        // The state is put on frame 1 by hand. A delta time of zero leaves the pose exactly on
        // that frame, with nothing blended in from frame 2, so the expected positions are plain
        // numbers.
        zavAnimStateTestAccess::Fields(s).frame = 1;
        zavAnimStateTestAccess::Fields(s).nextFrame = 2;
        zavAnimStateTestAccess::Fields(s).deltaTime = 0.0f;
        zavRenderModel *rm = a->RenderModel();
        rm->UpdateNodeTransforms();

        zavMatrix root;
        rm->BuildTransform(root);
        EXPECT_EQ(root.Translation(), zavVec3(100, 200, 300));
        const zavVec3 p0 = rm->Node(0).matrix.Translation();
        // The expected point is carried through the actor's own root matrix, so the table can give
        // node 0 in model space. Node 1 is then checked through node 0's matrix, which proves that
        // a child is placed relative to its parent.
        const zavVec3 want0 = root.TransformPoint(c.node0);
        EXPECT_NEAR(p0.x, want0.x, 1e-3f);
        EXPECT_NEAR(p0.y, want0.y, 1e-3f);
        EXPECT_NEAR(p0.z, want0.z, 1e-3f);
        const zavVec3 p1 = rm->Node(1).matrix.Translation();
        const zavVec3 want1 = rm->Node(0).matrix.TransformPoint(zavVec3(1, 0, 0));
        EXPECT_NEAR(p1.x, want1.x, 1e-3f);
        EXPECT_NEAR(p1.y, want1.y, 1e-3f);
        EXPECT_NEAR(p1.z, want1.z, 1e-3f);
        a->AttachSpawnRecord(nullptr);
    }
}

TEST_F(ActorRenderModel, DrawnScaleComesFromTheActorEffectOrCheat) {
    struct testCase {
        const char *what;
        bool fxActive;
        uint32_t cheats, actorFlags;
        zavVec3 want;  // vScale (1, 2, 3); effect scale (5, 5, 5)
    };
    // A running effect replaces the actor's scale and does not multiply it: (5, 5, 5), not (5, 10,
    // 15). The tiny enemy cheat multiplies by 0.4, so (1, 2, 3) becomes (0.4, 0.8, 1.2), and it
    // needs both the global cheat flag and the actor's permission flag.
    const testCase cases[] = {
        {"scale", false, 0, 0, {1, 2, 3}},
        {"running effect", true, 0, 0, {5, 5, 5}},
        {"tiny enemies", false, GCF_TINYENEMIES, AF_ALLOWTINYENEMYCHEAT, {0.4f, 0.8f, 1.2f}},
        {"tiny enemies, not allowed", false, GCF_TINYENEMIES, 0, {1, 2, 3}},
    };
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        zavActor *a = Actor();
        a->SetModel(zavStr("models/arm/chain.bin"), zavStr(""));
        a->SetScale(zavVec3(1, 2, 3));
        // The state is copied, changed and written back whole, so the fields not named here keep
        // their values.
        actorFxState_s fx = a->FxState();
        fx.bFxActive = c.fxActive;
        fx.fxScale = zavVec3(5, 5, 5);
        a->SetFxState(fx);
        a->ReplaceFlags(c.actorFlags);
        runState.SetCheatFlags(c.cheats);
        zavMatrix root;
        a->RenderModel()->BuildTransform(root);
        // Identity rotation turned a half turn about z.
        EXPECT_NEAR(root.m[0], -c.want.x, 1e-5f);
        EXPECT_NEAR(root.m[5], -c.want.y, 1e-5f);
        EXPECT_NEAR(root.m[10], c.want.z, 1e-5f);
    }
}

// A dead enemy that will rise again lies decaying (0.25 a think) and its
// body flattens with it: t = decay / 60 widens x and y by t^2 / 2 + 1 and
// lowers z by 1 - t^2. Rising again puts it back in shape.
TEST_F(ActorRenderModel, ADecayingEnemyFlattensAndRisesInShape) {
    zavAI *ai = new zavAI;
    // Hands the AI to the fixture for deletion. The local pointer stays because the calls below
    // need the zavAI type.
    Actor(ai);
    ai->SetModel(zavStr("models/arm/chain.bin"), zavStr(""));
    ai->SetScale(zavVec3(1, 2, 3));
    ai->RaiseFlags(AF_DEAD);
    ai->SetHealth(0);
    zavAITestAccess::Fields(ai).deadThreshold = 0.0f;
    zavAITestAccess::Fields(ai).regenerate = 1;
    ai->SetSpawnFlags1(ai->SpawnFlags1() | 0x400000);  // the body decays before it rises

    struct testCase {
        int thinks;  // regeneration steps since the last row
        zavVec3 want;
    };
    // The rows run on one AI and add up. After 120 thinks the decay is 120 * 0.25 = 30, so t =
    // 0.5: x is 1 * (0.125 + 1) = 1.125 and z is 3 * (1 - 0.25) = 2.25. Another 120 bring the
    // decay to 60 and t to 1, which leaves z at 0.
    const testCase cases[] = {
        {0, {1, 2, 3}},
        {120, {1.125f, 2.25f, 2.25f}},  // decay 30: t = 0.5
        {120, {1.5f, 3.0f, 0.0f}},      // decay 60: t = 1, flat
    };
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.thinks);
        for (int i = 0; i < c.thinks; i++) {
            // False means the enemy is still down; it has to hold for each step until the delay
            // set further below has run out.
            EXPECT_FALSE(ai->RegenerationStep());
        }
        zavMatrix root;
        ai->RenderModel()->BuildTransform(root);
        EXPECT_NEAR(root.m[0], -c.want.x, 1e-4f);
        EXPECT_NEAR(root.m[5], -c.want.y, 1e-4f);
        EXPECT_NEAR(root.m[10], c.want.z, 1e-4f);
    }

    // The same value on a plain actor changes nothing.
    zavActor *plain = Actor();
    plain->SetModel(zavStr("models/arm/chain.bin"), zavStr(""));
    plain->SetScale(zavVec3(1, 2, 3));
    zavMatrix root;
    plain->RenderModel()->BuildTransform(root);
    EXPECT_NEAR(root.m[10], 3.0f, 1e-5f);

    // Risen: the regeneration's end resets the decay.
    zavAITestAccess::Fields(ai).aiFlags |= AIF_REGENDELAY;
    zavAITestAccess::Fields(ai).regenDelayTime = 0.0f;
    EXPECT_TRUE(ai->RegenerationStep());
    EXPECT_EQ(ai->DecayTime(), 0.0f);
    ai->RenderModel()->BuildTransform(root);
    EXPECT_NEAR(root.m[0], -1.0f, 1e-5f);
    EXPECT_NEAR(root.m[10], 3.0f, 1e-5f);
}

// Node 1 is the only head node, which leaves node 0 as an unscaled parent and node 2 as a child to
// compare with. The head track info is a local, so it is taken off the actor before the test ends.
TEST_F(ActorRenderModel, BigHeadsScaleTheHeadNodes) {
    headTrackInfo_s info;
    info.minHeadNode = 1;
    info.maxHeadNode = 1;
    info.bigHeadScale = 2.0f;
    info.nodeFlags.Push(HTN_TURNAXIS_Z);
    zavActor *a = Chain();
    a->UseHeadTrack(&info);
    // Sets the blend to 1 and the turn to 0.5 and passes the tilt back unchanged, so the head is
    // fully turned without running the tracking.
    a->PoseHead(1.0f, 0.5f, a->HeadTiltAngle());
    zavRenderModel *rm = a->RenderModel();
    // The length of the first row is the scale along x, as a rotation does not change it. Dividing
    // by the parent's length leaves the scale a node adds by itself.
    auto rowLength = [](const zavMatrix &m) { return std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2]); };
    for (bool on : {false, true}) {
        runState.SetCheatFlags(on ? static_cast<uint32_t>(GCF_BIGHEADS) : 0u);
        rm->UpdateNodeTransforms();
        EXPECT_NEAR(rowLength(rm->Node(1).matrix) / rowLength(rm->Node(0).matrix), on ? 2.0f : 1.0f, 1e-4f);
        // Node 2 inherits the doubled size once through its parent. A ratio other than 1 would
        // mean the head scale had been applied to it again.
        EXPECT_NEAR(rowLength(rm->Node(2).matrix) / rowLength(rm->Node(1).matrix), 1.0f, 1e-4f);
    }
    // The head turns: node 1's rotation differs from its parent's.
    runState.SetCheatFlags(0);
    rm->UpdateNodeTransforms();
    EXPECT_GT(std::fabs(rm->Node(1).matrix.m[1] - rm->Node(0).matrix.m[1]), 0.1f);
    a->UseHeadTrack(nullptr);
}

TEST_F(ActorRenderModel, NodesUnrotatedAreTheUnturnedActorsAndTheTurnStays) {
    zavActor *a = Chain();
    zavRenderModel *rm = a->RenderModel();
    a->TurnTo(zavQuat());
    rm->UpdateNodeTransforms();
    // Reference pose without any turn, copied by value because the later updates overwrite the
    // node's matrix.
    const zavMatrix unturned = rm->Node(2).matrix;
    const zavQuat turn(0.0f, 0.0f, std::sin(0.6f), std::cos(0.6f));
    a->TurnTo(turn);
    rm->UpdateNodeTransforms();
    // Makes sure the turn does move node 2. Without this the comparison after UpdateNodesUnrotated
    // could pass even if that call did nothing.
    ASSERT_GT(std::fabs(rm->Node(2).matrix.m[12] - unturned.m[12]) + std::fabs(rm->Node(2).matrix.m[0] - unturned.m[0]),
              0.01f);
    a->UpdateNodesUnrotated(rm);
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(rm->Node(2).matrix.m[i], unturned.m[i], 1e-5f) << "element " << i;
    }
    const zavQuat kept = a->Rotation();
    // Compared exactly: the actor's rotation has to come back as the same floats, not as a
    // recomputed near value.
    EXPECT_EQ(kept.z, turn.z);
    EXPECT_EQ(kept.w, turn.w);
}

// ---- trails ----

TEST_F(ActorRenderModel, RemoveTrailEffectEmptiesTheAttachments) {
    zavActor *a = Chain("");
    // Both links are already out of the list when the destructors run, so Remove is called on each
    // of them a second time.
    attached_s first(a), second(a);
    zavRenderModel *rm = a->RenderModel();
    EXPECT_EQ(rm->GetNumAttachedTrails(), 2);
    rm->RemoveTrailEffect();
    EXPECT_EQ(rm->GetNumAttachedTrails(), 0);
    EXPECT_FALSE(first.link.InList());
    EXPECT_FALSE(second.link.InList());
}

// The trail manager makes real trails on the node.
class ActorRenderModelTrails : public ActorRenderModel {
protected:
    ActorRenderModelTrails() {
        // The trail manager is a global, so it is emptied before it reads this fixture's
        // definitions. The pak is a local of the constructor and has to be mounted while Init
        // runs. The definitions refer to each other by name: claw to clawEdge, and that to its two
        // end points.
        trailManager.Clear();
        trailManager.FreePools();
        MountedPak defs({{"trails/arm.txt",
                          "claw { lifeTime 2 edgeLifeTime 1 scale 1 edge_1 clawEdge }\n"
                          "clawEdge { vertex_start clawA vertex_end clawB }\n"
                          "clawA { pos \"0 0 1\" }\nclawB { pos \"0 0 -1\" }\n"}});
        EXPECT_TRUE(defs.ok);
        trailManager.Init();
    }
    ~ActorRenderModelTrails() override {
        // This destructor runs before the base one, so the trails go while the actors they hang on
        // still exist, and the pools are freed after the trails.
        objectManager.RemoveAllObjects();
        trailManager.Clear();
        trailManager.FreePools();
    }
};

TEST_F(ActorRenderModelTrails, TrailsHangOnTheActorAndGoWithNewAnimations) {
    zavActor *a = Chain();
    zavRenderModel *rm = a->RenderModel();
    rm->UpdateNodeTransforms();
    rm->AddTrailEffect(zavStr("claw"), 2);
    rm->AddTrailEffect(zavStr("claw"), 7);     // no such node: no trail
    rm->AddTrailEffect(zavStr("missing"), 1);  // no such definition
    ASSERT_EQ(rm->GetNumAttachedTrails(), 1);
    // The attachment list gives only a count, so the trail itself is taken from the manager's
    // active list, where it is the sole entry.
    zavTrail *trail = trailManager.ActiveList().Next();
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->m_pOwner, a);
    EXPECT_EQ(trail->m_nodeIndex, 2);

    // A new animation drops the trails through the render model.
    a->SetAnimation(9, 4.0f, 0);
    // The trail is stale but can still be read here; RemoveAllObjects at the end clears it away.
    EXPECT_TRUE(trail->IsStale());
    EXPECT_EQ(rm->GetNumAttachedTrails(), 0);

    rm->AddTrailEffect(zavStr("claw"), 1);
    EXPECT_EQ(rm->GetNumAttachedTrails(), 1);
    rm->RemoveTrailEffect();
    EXPECT_EQ(rm->GetNumAttachedTrails(), 0);
    objectManager.RemoveAllObjects();
}

// The no-trails spawn flag keeps every trail off the actor.
TEST_F(ActorRenderModelTrails, TheRecordCanForbidTrails) {
    zavActor *a = Chain();
    zavRenderModel *rm = a->RenderModel();
    rm->UpdateNodeTransforms();
    // The same actor gets a trail once the flag is cleared, so the flag is read on each
    // AddTrailEffect and is the one thing that held the first trail back.
    a->SetSpawnFlags2(0x4);
    rm->AddTrailEffect(zavStr("claw"), 2);
    EXPECT_EQ(rm->GetNumAttachedTrails(), 0);
    EXPECT_EQ(trailManager.ActiveList().Next(), nullptr);
    a->SetSpawnFlags2(0);
    rm->AddTrailEffect(zavStr("claw"), 1);
    EXPECT_EQ(rm->GetNumAttachedTrails(), 1);
    objectManager.RemoveAllObjects();
}

// ---- morph ----

TEST_F(ActorRenderModel, MorphModelPosesOnlyItsRoot) {
    zavActor *a = Actor();
    a->SetModel(zavStr("models/arm/chain.bin"), zavStr("_morph"));
    zavRenderModel *rm = a->RenderModel();
    ASSERT_NE(rm->Model(), nullptr);
    // The file has three nodes, but a morph render model exposes one. There is no initial
    // animation either, because the string "_morph" selected the class and named no file.
    EXPECT_EQ(rm->NumNodes(), 1);
    EXPECT_EQ(rm->InitialAnim(), nullptr);
    a->SetOrigin(zavVec3(4, 5, 6));
    rm->UpdateNodeTransforms();
    EXPECT_EQ(rm->Node(0).matrix.Translation(), zavVec3(4, 5, 6));
}

}  // namespace
