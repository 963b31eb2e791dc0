// The actor types from scripts: zActor's fields and queries, the virtual
// bindings, the casts, zAnimState, zScriptObject's handle, the pawn's and the
// weapon's extras on a real pawn and weapon, and the enumerations.
#include <climits>
#include <cstring>

#include "../game/ai/aiAccess.h"
#include "framework/memHeap.h"
#include "game/actors/actor.h"
#include "game/actors/noiseEvents.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/base/levelPawn.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "renderer/modelManager.h"
#include "rhi/rhiState.h"
#include "script/scriptObject.h"
#include "scriptFixtures.h"
#include "support/actorAnimation.h"
#include "support/puppetAccess.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"
#include "writers/mapWriter.h"

namespace {

// Removes are counted; the actor's own Remove still runs.
class CountingActor : public zavActor {
public:
    // Scripts hold this object as a plain zActor, so the override is reached only if the binding
    // calls Remove virtually.
    void Remove() override {
        removes++;
        zavActor::Remove();
    }
    // One script call must bring this to exactly 1; a count of 0 would mean the base class's
    // Remove was called directly.
    int removes = 0;
};

// A world object that is not an actor.
class PlainObject : public zavWorldObject {};

using RecordingSounds = zavRecordingShaderSounds;

// The core module for these tests. Thing takes the actor it belongs to in its constructor, and its
// marker of 42 is the value that ScriptObjectRefPropertyFromCore reads back through the actor's
// script handle.
const char *const CORE = R"(
class Thing : ScriptObject {
    int marker = 42;
    Thing(zActor @a) {}
    void OnTick() {}
    void OnSpawn() {}
}
void main() {}
)";

// Brings up the script engine with CORE, fake sounds and a small sample map. Tests spawn actors
// with Spawn, then drive them with RunInt and RunFloat, which build a short script, run it and
// read its globals, so that an effect can be checked from both the script's side and the C++ side.
class ScriptActorTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The global is set aside and nulled for the length of the test. TearDown puts it back as
        // its last step, once the objects, the world and the engine have been taken down without
        // it.
        m_savedRhi = rhiState;
        rhiState = nullptr;
        sounds.Install();
        zavRecordingShaderSounds::Mount("sounds/shaders/door.zsnd");
        MountMain(CORE);
        // Init gives back the text of a fatal error, so this literal stands for a clean start. If
        // it fails, the ASSERT leaves SetUp early, and TearDown still runs with m_ctx null.
        ASSERT_EQ(Init(), "<no fatal error>");
        // A registration that the engine refused is counted, not thrown. Checking here makes it
        // show at once rather than as an odd build error in some later script.
        ASSERT_EQ(zavScriptBinder::Failures(), 0);
        UseScriptObjects();
        ASSERT_TRUE(world.LoadMapBuffer("test.map", m_map.data(), static_cast<int>(m_map.size())));
        m_ctx = Engine()->CreateContext();
        noiseEvents.Clear();
    }
    void TearDown() override {
        if (m_ctx) {
            m_ctx->Release();
        }
        // The level's pawn and the player's lock are let go before RemoveAllObjects, so neither
        // global still names an object that is being taken away.
        levelPawn.Set(nullptr);
        gamePlayer.Unlock();
        fxManager.Shutdown();
        objectManager.RemoveAllObjects();
        // These objects were made with new and not spawned, so they are deleted here by hand,
        // after the spawned ones have gone.
        for (zavGameObject *o : m_loose) {
            delete o;
        }
        // Spawned actors may be linked to the map's sectors, so the world is unloaded only after
        // the objects.
        world.UnloadMap();
        zavModelManager::PurgeUnused();
        noiseEvents.Clear();
        sounds.Uninstall();
        ScriptTest::TearDown();
        rhiState = m_savedRhi;
    }

    // An actor spawned the way the factory does it, in sector (or none).
    template <typename T = zavActor>
    T *Spawn(int sector = -1) {
        T *a = new T;
        // The sector is assumed and linked before CallSpawn, so spawning already finds the actor
        // in its place. The default of -1 skips both steps and leaves the actor without a sector,
        // which the sector query test relies on. Tests don't delete what they get back;
        // RemoveAllObjects clears it in TearDown.
        if (sector >= 0) {
            a->AssumeSector(world.GetSector(sector));
            a->LinkToSector();
        }
        a->CallSpawn();
        return a;
    }

    // Runs "void run(<params>)" of text with the handles as arguments; the
    // exception text, or "" when it finished.
    std::string Run(const std::string &text, const char *decl, std::initializer_list<void *> args = {}) {
        return BuildAndRun(m_ctx, "t", text, decl, args);
    }

    // The value of "int r" after body ran with the actor as a.
    int RunInt(const std::string &body, zavActor *a, const char *type = "zActor") {
        // Both globals are declared whatever the body uses, so one wrapper serves RunInt and
        // RunFloat. With type zPuppet the text reads "void run(zPuppet @a)", and nothing here
        // checks that the actor really is a puppet; some tests pass another kind on purpose.
        const std::string text = "int r; float f;\nvoid run(" + std::string(type) + " @a) {\n" + body + "\n}\n";
        const std::string decl = "void run(" + std::string(type) + " @)";
        const std::string result = Run(text, decl.c_str(), {a});
        EXPECT_EQ(result, "") << body;
        // INT_MIN marks a failed run, which has already been reported by the EXPECT above. A
        // script that really sets r to INT_MIN returns the same number, so such a test reads r
        // from the module again.
        if (!result.empty()) {
            return INT_MIN;
        }
        return Global<int>(Engine()->GetModule("t"), "r");
    }
    float RunFloat(const std::string &body, zavActor *a, const char *type = "zActor") {
        // The body runs through RunInt and f is read from the same module afterwards. A body that
        // set r to INT_MIN would be taken for a failure, so float bodies leave r alone.
        if (RunInt(body, a, type) == INT_MIN) {
            return -1e30f;
        }
        return Global<float>(Engine()->GetModule("t"), "f");
    }

    RecordingSounds sounds;
    asIScriptContext *m_ctx = nullptr;
    // Objects that were not spawned and so must be deleted by TearDown.
    std::vector<zavGameObject *> m_loose;

private:
    std::string m_map = WriteMap(SampleMap());
    zavRHIState *m_savedRhi = nullptr;
};

TEST_F(ScriptActorTest, FieldsAreTheActorsOwn) {
    zavActor *a = Spawn();
    // The script's accessors give references, so an assignment to a call writes the actor's own
    // field, and += reads and writes it. Yaw is given 4.0, which lies past pi, and must be held as
    // 4.0 - 2 pi, about -2.283.
    RunInt(
        "a.Health() = 55; a.Origin().x = 3; a.Velocity().z = -2; a.Radius() = 7;"
        " a.Type() = 12; a.ClipFlags() = CF_DROPOFF; a.Yaw() = 4.0f; a.Gravity() += 1;",
        a);
    EXPECT_EQ(a->Health(), 55);
    EXPECT_FLOAT_EQ(a->Origin().x, 3.0f);
    EXPECT_FLOAT_EQ(a->Velocity().z, -2.0f);
    EXPECT_FLOAT_EQ(a->Radius(), 7.0f);
    EXPECT_EQ(a->ActorType(), 12);
    // Compared with the bare number, so that a wrong value registered for the script's CF_DROPOFF
    // would show.
    EXPECT_EQ(a->ClipFlags(), 4u);
    // Angles stay wrapped into [-pi, pi].
    EXPECT_NEAR(static_cast<float>(a->Yaw()), 4.0f - 2.0f * zavMath::pi, 1e-5f);
}

TEST_F(ScriptActorTest, FlagsWithNoMovementSetBit31) {
    zavActor *a = Spawn();
    // Leaves AF_SOLID, bit 0, as the one flag set, so the result must be exactly bits 31 and 0.
    a->ReplaceFlags(AF_SOLID);
    RunInt("a.Flags() = a.Flags() | AF_NOMOVEMENT; r = AF_NOMOVEMENT;", a);
    EXPECT_EQ(a->Flags(), 0x80000001u);
    // A script enumerator is a signed 32-bit int, so bit 31 alone reads as INT_MIN. That is also
    // RunInt's failure mark, hence the second look at the global.
    EXPECT_EQ(Global<int>(Engine()->GetModule("t"), "r"), INT_MIN);
}

TEST_F(ScriptActorTest, SpawnParamsAndTID) {
    struct Case {
        int index;
        int expected;
    };
    zavActor *a = Spawn();
    // Fills the parameters with 10, 11 and so on, so index 7 must read 17. Indices outside the
    // range, negative ones included, must give -1 and not a neighbouring field.
    for (int i = 0; i < zavActor::NUM_ACTOR_PARAMS; i++) {
        a->SetSpawnParam(i, static_cast<int16_t>(10 + i));
    }
    const Case cases[] = {{0, 10}, {7, 17}, {8, -1}, {-1, -1}, {1000, -1}};
    for (const Case &c : cases) {
        EXPECT_EQ(RunInt("r = a.SpawnParams(" + std::to_string(c.index) + ");", a), c.expected) << c.index;
    }
    // No map spawn record.
    EXPECT_EQ(RunInt("r = a.TID();", a), -1);
}

TEST_F(ScriptActorTest, SetSectorIgnoresIndexPastTheSectors) {
    zavActor *a = Spawn(0);
    const int count = static_cast<int>(world.NumSectors());
    // NumSectors is the first index past the end. The actor must stay in sector 0, where it was
    // spawned; index 1 is then accepted, which shows that the call does work.
    EXPECT_EQ(RunInt("a.SetSector(" + std::to_string(count) + "); r = a.SectorIndex();", a), 0);
    EXPECT_EQ(RunInt("a.SetSector(1); r = a.SectorIndex();", a), 1);
    EXPECT_EQ(a->Sector(), world.GetSector(1));
}

TEST_F(ScriptActorTest, SectorQueriesWithoutASector) {
    // Without a sector the queries answer with neutral values: -1 for the two indices, false for
    // the ground and 0 for the water height. The second actor, in sector 1, shows the real values
    // from the sample map.
    zavActor *a = Spawn();
    EXPECT_EQ(RunInt("r = a.AreaID();", a), -1);
    EXPECT_EQ(RunInt("r = a.SectorIndex();", a), -1);
    EXPECT_EQ(RunInt("r = a.OnGround() ? 1 : 0;", a), 0);
    EXPECT_FLOAT_EQ(RunFloat("f = a.GetWaterHeight();", a), 0.0f);
    zavActor *b = Spawn(1);
    EXPECT_EQ(RunInt("r = a.AreaID();", b), 1);
    EXPECT_FLOAT_EQ(RunFloat("f = a.GetWaterHeight();", b), 32.0f);
}

TEST_F(ScriptActorTest, RemoveRunsTheObjectsOwnClass) {
    auto *a = Spawn<CountingActor>();
    // Remove marks the object stale and doesn't free it, so both the script and the checks below
    // can still read it after the call.
    RunInt("a.Remove(); r = a.IsStale() ? 1 : 0;", a);
    EXPECT_EQ(a->removes, 1);
    EXPECT_TRUE(a->IsStale());
    EXPECT_EQ(Global<int>(Engine()->GetModule("t"), "r"), 1);
}

TEST_F(ScriptActorTest, RemoveThroughZActorOnAnEnemyRunsTheEnemysRemove) {
    auto *ai = static_cast<zavAI *>(objectManager.ConstructObject("zavAI"));
    ai->CallSpawn();
    // The enemy is put into its attacking state first, so that Remove is called on one that is
    // busy and not on a fresh one.
    zavAITestAccess::Fields(ai).aiFlags = AIF_ATTACKING;
    RunInt("a.Remove();", ai);
    EXPECT_TRUE(ai->IsStale());
}

TEST_F(ScriptActorTest, TargetsAreCountedAndOnlyActorsComeBack) {
    zavActor *a = Spawn();
    zavActor *b = Spawn();
    const std::string text = "zActor @got; void run(zActor @a, zActor @b) { a.SetTarget(b); @got = a.GetTarget(); }";
    ASSERT_EQ(Run(text, "void run(zActor @, zActor @)", {a, b}), "");
    EXPECT_EQ(a->GetTarget(), b);
    // Two things refer to b now, a's target link and the script's global got, yet the count is 1:
    // the link is counted and a script's handle is not.
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(Global<zavActor *>(Engine()->GetModule("t"), "got"), b);

    // Null clears the link.
    ASSERT_EQ(Run("void run(zActor @a) { a.SetTarget(null); }", "void run(zActor @)", {a}), "");
    EXPECT_EQ(a->GetTarget(), nullptr);
    EXPECT_EQ(b->RefCount(), 0);

    // A target that is no actor is not handed to scripts as one.
    auto *plain = new PlainObject;
    // Not spawned, so it has to be handed to m_loose to be deleted.
    m_loose.push_back(plain);
    a->SetTarget(plain);
    EXPECT_EQ(RunInt("r = a.GetTarget() is null ? 1 : 0;", a), 1);
    // Drops the link, so that no target still points to plain when TearDown deletes it.
    a->SetTarget(nullptr);
}

TEST_F(ScriptActorTest, InstanceOfAndCasts) {
    struct Case {
        const char *name;
        int expected;
    };
    zavActor *a = Spawn();
    // InstanceOf says yes for the actor's own class and for its bases. A class derived from it, an
    // unknown name and an empty one give a plain no, without an exception.
    const Case cases[] = {{"zavActor", 1}, {"zavWorldObject", 1}, {"zavGameObject", 1},
                          {"zavAI", 0},    {"NoSuchClass", 0},    {"", 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(RunInt(std::string("r = a.InstanceOf(\"") + c.name + "\") ? 1 : 0;", a), c.expected) << c.name;
    }
    // An actor that is no enemy gives no zAI.
    EXPECT_EQ(RunInt("r = a.CastToAI() is null ? 1 : 0;", a), 1);
    EXPECT_EQ(RunInt("r = a.CastToActor() is a ? 1 : 0;", a), 1);

    auto *ai = static_cast<zavAI *>(objectManager.ConstructObject("zavAI"));
    ai->CallSpawn();
    // Starts from no flags, so that the bit set through the cast handle must be the only one found
    // below. That proves the zAI handle names the same object and not a copy.
    zavAITestAccess::Fields(ai).aiFlags = 0;
    EXPECT_EQ(RunInt("zAI @e = a.CastToAI(); r = e is null ? 0 : 1; e.AIFlags() |= AIF_NOTHINK;", ai), 1);
    EXPECT_EQ(ai->AIFlags(), static_cast<uint32_t>(AIF_NOTHINK));
}

TEST_F(ScriptActorTest, VirtualSoundsGoThroughTheObject) {
    zavActor *a = Spawn();
    RunInt("a.PlaySound(\"sounds/shaders/door.zsnd\");", a);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0], "sounds/shaders/door.zsnd");
    // The recorded source must be this very actor, so the call went through the object and not
    // just to the sound system.
    EXPECT_EQ(sounds.sources[0], a);
}

TEST_F(ScriptActorTest, QueriesWithoutPartners) {
    zavActor *a = Spawn();
    // No other actor to see, no render model, no script object, no head tracking.
    // A bare null matches both CanSee forms; scripts pass a typed handle.
    EXPECT_EQ(RunInt("zActor @none; r = a.CanSee(none) ? 1 : 0;", a), 0);
    EXPECT_EQ(RunInt("r = a.RenderModel() is null ? 1 : 0;", a), 1);
    EXPECT_EQ(RunInt("r = a.ScriptObject() is null ? 1 : 0;", a), 1);
    EXPECT_EQ(RunInt("r = a.Definition() is null ? 1 : 0;", a), 1);
    // This actor has no head tracking, so both a null and a real target must be taken quietly and
    // leave no target behind.
    RunInt("a.SetHeadTrackTarget(null); a.SetHeadTrackTarget(a);", a);
    EXPECT_EQ(a->HeadTrackTarget(), nullptr);
    // One bit always decides yes.
    EXPECT_EQ(RunInt("r = a.RandomDecision(1) ? 1 : 0;", a), 1);
}

TEST_F(ScriptActorTest, DistanceAndTransformQueriesMatchTheActors) {
    zavActor *a = Spawn();
    a->SetOrigin(zavVec3(10, 20, 30));
    // The answers are compared with what the C++ method gives for the same point rather than with
    // a number, and the form with three floats must agree with the vector form.
    const float d = RunFloat("f = a.DistanceToPoint(zVec3(10, 20, 33));", a);
    EXPECT_FLOAT_EQ(d, a->DistanceToPoint(zavVec3(10, 20, 33)));
    EXPECT_FLOAT_EQ(RunFloat("f = a.DistanceToPoint(10, 20, 33);", a), d);
    RunInt("zVec3 v = a.GetTransformedVector(zVec3(0, 0, 0)); f = v.z;", a);
    EXPECT_FLOAT_EQ(Global<float>(Engine()->GetModule("t"), "f"), a->GetTransformedVector(zavVec3()).z);
}

TEST_F(ScriptActorTest, AnimStateWithoutAnimation) {
    zavActor *a = Spawn();
    struct Case {
        const char *body;
        int expected;
    };
    // A fresh actor has nothing to play. Queries give 0 frames, id -1 or false, and the last two
    // cases show that even a setter leaves no trace: Set with ANF_LOOP is followed by Looping
    // still saying no.
    const Case cases[] = {
        {"r = a.AnimState().NumFrames();", 0},
        {"r = a.AnimState().PlayingID();", -1},
        {"r = a.AnimState().IsPlaying(0) ? 1 : 0;", 0},
        {"r = a.AnimState().CheckAnimID(0) ? 1 : 0;", 0},
        {"a.AnimState().SetLastFrame(true); r = a.AnimState().Stopped() ? 1 : 0;", 0},
        {"a.AnimState().Set(3, 4.0f, ANF_LOOP); r = a.AnimState().Looping() ? 1 : 0;", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RunInt(c.body, a), c.expected) << c.body;
    }
}

TEST_F(ScriptActorTest, AnimStateFlags) {
    zavActor *a = Spawn();
    // The flags are written directly, because Set has no effect on an actor without an animation.
    // They start as ANF_LOOP alone, 4; Stop leaves that number and Pause adds 32 to it.
    zavAnimStateTestAccess::Fields(AnimationOf(a)).flags = zavAnimState::ANF_LOOP;
    EXPECT_EQ(RunInt("a.AnimState().Stop(); r = a.AnimState().flags;", a), 4);
    EXPECT_EQ(RunInt("a.AnimState().Pause(); r = a.AnimState().flags;", a), 4 | 32);
    EXPECT_EQ(RunInt("a.AnimState().Resume(); r = a.AnimState().Stopped() ? 1 : 0;", a), 1);
    RunInt("a.AnimState().flags = ANF_CYCLECOMPLETED | ANF_BLEND; a.AnimState().ChangeSpeed(8);", a);
    // 65 is ANF_CYCLECOMPLETED, 64, plus ANF_BLEND, 1. ChangeSpeed sets the frame time to 8 and
    // must leave both bits as they were, so the two queries below add up to 1 + 2 = 3.
    EXPECT_EQ(a->AnimState().Flags(), 65u);
    EXPECT_FLOAT_EQ(a->AnimState().FrameTime(), 8.0f);
    EXPECT_EQ(RunInt("r = (a.AnimState().CycleCompleted() ? 1 : 0) + (a.AnimState().Blending() ? 2 : 0);", a), 3);
}

TEST_F(ScriptActorTest, ScriptObjectHandleHoldsTheInstance) {
    zavActor *a = Spawn();
    a->CreateScriptObject(zavStr("Thing"));
    ASSERT_NE(dynamic_cast<zavScriptObject *>(a->ScriptObject()), nullptr);
    const std::string text =
        "int r;\n"
        "void run(zActor @a) { zScriptObject @so = a.ScriptObject(); r = so is null ? -1 : 1; }";
    ASSERT_EQ(Run(text, "void run(zActor @)", {a}), "");
    EXPECT_EQ(Global<int>(Engine()->GetModule("t"), "r"), 1);
    // The handle's object is the instance the script object made.
    auto *so = static_cast<zavScriptObject *>(a->ScriptObject());
    // The handle given to scripts holds the instance itself, and its reserved pointer leads back
    // to the actor.
    EXPECT_EQ(so->Handle().Object(), so->Instance());
    EXPECT_EQ(so->Handle().Reserved(), a);
}

TEST_F(ScriptActorTest, ScriptObjectRefPropertyFromCore) {
    // Read from a function of the core module, where Thing is the class.
    zavActor *a = Spawn();
    a->CreateScriptObject(zavStr("Thing"));
    // The class Thing is declared in the core module and the other tests' scripts are built in a
    // module of their own, so the function that casts to Thing is compiled into the core module.
    asIScriptModule *core = scriptManager.CoreModule();
    const char *code =
        "int ReadMarker(zActor @a) { Thing @t = cast<Thing>(a.ScriptObject().obj); "
        "return t is null ? -1 : t.marker; }";
    // CompileFunction hands over a reference of its own, which the Release at the end gives back.
    // The result is 42 if the handle holds a Thing, and -1 if the cast failed.
    asIScriptFunction *f = nullptr;
    ASSERT_GE(core->CompileFunction("marker", code, 0, 0, &f), 0);
    m_ctx->Prepare(f);
    m_ctx->SetArgObject(0, a);
    ASSERT_EQ(m_ctx->Execute(), asEXECUTION_FINISHED);
    EXPECT_EQ(static_cast<int>(m_ctx->GetReturnDWord()), 42);
    f->Release();
}

TEST_F(ScriptActorTest, PuppetMethodsReachTheBodyAndLeaveOtherActorsAlone) {
    zavPuppet *p = Spawn<zavPuppet>(1);
    p->SetOrigin(zavVec3(5, 6, 7));
    PawnFields(p).m_viewHeight = 40.0f;
    PawnFields(p).m_landingViewOffset = 2.5f;
    EXPECT_FLOAT_EQ(RunFloat("a.ViewHeight() += 2; f = a.ViewHeight();", p, "zPuppet"), 42.0f);
    EXPECT_FLOAT_EQ(PawnFields(p).m_viewHeight, 42.0f);
    EXPECT_FLOAT_EQ(RunFloat("f = a.LandingViewOffset();", p, "zPuppet"), 2.5f);
    RunInt("a.PlayerFlags() = PF_FLY | PF_GOD;", p, "zPuppet");
    // PF_FLY is 2 and PF_GOD is 8, so 10 must be read by the script and found in the pawn's field.
    EXPECT_EQ(RunInt("r = a.PlayerFlags();", p, "zPuppet"), 10);
    EXPECT_EQ(PawnFields(p).m_playerFlags, 10u);
    EXPECT_FLOAT_EQ(RunFloat("a.RecoilPitch() = 0.25f; f = a.RecoilPitch();", p, "zPuppet"), 0.25f);
    EXPECT_FLOAT_EQ(PawnFields(p).m_recoilPitch, 0.25f);
    // Another actor held as a zPuppet has none of the pawn's fields: what a
    // script writes there stays out of the actor.
    zavActor *other = Spawn();
    // Saved to show that writes made through a zPuppet handle to a plain actor don't land in the
    // actor's memory. The script still reads back the 8 it wrote to PlayerFlags, while
    // LandingViewOffset reads 0.
    const int16_t health = other->Health();
    const uint32_t flags = other->Flags();
    EXPECT_FLOAT_EQ(RunFloat("a.ViewHeight() = 9; a.RecoilPitch() = 3; f = a.LandingViewOffset();", other, "zPuppet"),
                    0.0f);
    EXPECT_EQ(RunInt("a.PlayerFlags() = PF_GOD; r = a.PlayerFlags();", other, "zPuppet"), 8);
    EXPECT_EQ(other->Health(), health);
    EXPECT_EQ(other->Flags(), flags);

    RunInt("a.QuietNoiseAlert(); a.LoudNoiseAlert(); r = a.Health();", p, "zPuppet");
    // SetUp emptied the list, so these are the two calls above, in their order and at the pawn's
    // origin.
    ASSERT_EQ(noiseEvents.Num(), 2);
    EXPECT_EQ(noiseEvents.At(0).type, AINOISE_QUIET);
    EXPECT_EQ(noiseEvents.At(1).type, AINOISE_LOUD);
    EXPECT_EQ(noiseEvents.At(1).point, zavVec3(5, 6, 7));
    EXPECT_EQ(noiseEvents.At(1).source, 1);
}

// The player's weapon, held by the pawn at x 100 facing along y: its offset
// and a script's are carried to the pawn's place, and its projectile starts
// there without the field-of-view correction unless asked.
TEST_F(ScriptActorTest, WeaponOffsetsAndProjectilesStartAtTheHoldersPlace) {
    Mount({{"fx/shot.kfx", "fx [1] = {\n{ instances = 1 lifeTime = 100 }\n}\n"}});
    zavPuppet *pawn = Spawn<zavPuppet>();
    pawn->SetOrigin(zavVec3(100, 0, 0));
    // The weapon's owner is the player object, not the pawn, so the pawn is set as the level's own
    // here. The projectile must come out with this pawn as its source.
    levelPawn.Set(pawn);
    auto *w = new zavPlayerWeapon;
    m_loose.push_back(w);
    w->m_vOffset.Set(1, 0, 0);
    w->SetOwner(&gamePlayer);
    RunInt("a.FireProjectile(\"fx/shot.kfx\", 1, 2, 3);", w, "zWeapon");
    const zavFx *shot = fxManager.DrawList().Next();
    ASSERT_NE(shot, nullptr) << "no projectile";
    EXPECT_EQ(fxManager.DrawList().Num(), 1);
    EXPECT_STREQ(shot->File()->fileName.c_str(), "fx/shot.kfx");
    EXPECT_EQ(shot->Source(), pawn);
    // The pawn's place, (100, 0, 0), plus the script's (1, 2, 3). The weapon's own offset of 1
    // takes no part here; it counts in TransformToOwnerPosition, which gives 100 + 1 = 101, or 106
    // with 5 more from the script.
    EXPECT_EQ(shot->Origin(), zavVec3(101, 2, 3));
    EXPECT_NE(PawnFields(pawn).m_playerFlags & PF_FIREDPROJECTILE, 0u);
    EXPECT_FLOAT_EQ(RunFloat("f = a.TransformToOwnerPosition().x;", w, "zWeapon"), 101.0f);
    EXPECT_FLOAT_EQ(RunFloat("f = a.TransformToOwnerPosition(zVec3(5, 0, 0)).x;", w, "zWeapon"), 106.0f);
    // A weapon without an owner: no pawn to carry it, its offset and the script's.
    w->SetOwner(nullptr);
    // With no pawn's place to add, x is the weapon's 1 plus the script's 4.
    EXPECT_FLOAT_EQ(RunFloat("f = a.TransformToOwnerPosition(zVec3(4, 5, 6)).x;", w, "zWeapon"), 5.0f);
    w->SetOwner(&gamePlayer);
    // Another actor held as a zWeapon fires nothing and stays where it is.
    zavActor *other = Spawn();
    other->SetOrigin(zavVec3(7, 8, 9));
    RunInt("a.FireProjectile(\"fx/shot.kfx\", 1, 2, 3);", other, "zWeapon");
    // Still the one projectile from before, so this call added none. For an actor that is no
    // weapon, the form without arguments gives its origin, and the form with a vector gives the
    // vector back unchanged.
    EXPECT_EQ(fxManager.DrawList().Num(), 1);
    EXPECT_FLOAT_EQ(RunFloat("f = a.TransformToOwnerPosition().y;", other, "zWeapon"), 8.0f);
    EXPECT_FLOAT_EQ(RunFloat("f = a.TransformToOwnerPosition(zVec3(5, 0, 0)).x;", other, "zWeapon"), 5.0f);
    // The owner is the player object.
    EXPECT_EQ(RunInt("a.Owner().Lock(); r = Player.Locked() ? 1 : 0;", w, "zWeapon"), 1);
}

// A mod pistol that fires 2,000 projectiles a shot, or one shot of an effect
// of 2,000 instances: both meet the projectiles' cap that every other spawn
// meets, with its one warning, and the weapon goes on.
TEST_F(ScriptActorTest, AWeaponsProjectilesMeetTheCapOfEverySpawn) {
    Mount({{"fx/shot.kfx", "fx [1] = {\n{ instances = 1 lifeTime = 100 bProjectile = 1 }\n}\n"},
           {"fx/burst.kfx", "fx [1] = {\n{ instances = 2000 lifeTime = 100 bProjectile = 1 }\n}\n"}});
    zavPuppet *pawn = Spawn<zavPuppet>();
    levelPawn.Set(pawn);
    auto *w = new zavPlayerWeapon;
    m_loose.push_back(w);
    w->SetOwner(&gamePlayer);
    const int cap = 256;  // the guide's limits table
    // The cap can be met by many calls of one instance or by one call of many. Both must stop at
    // 256 projectiles.
    for (const char *call : {"for (int i = 0; i < 2000; i++) { a.FireProjectile(\"fx/shot.kfx\", 1, 2, 3); }",
                             "a.FireProjectile(\"fx/burst.kfx\", 1, 2, 3);"}) {
        SCOPED_TRACE(call);
        rec.warnings.clear();
        RunInt(call, w, "zWeapon");
        EXPECT_EQ(fxManager.DrawList().Num(), cap);
        int warned = 0;
        for (const std::string &line : rec.warnings) {
            warned += line.find("at most 256 projectiles and bullets alive") != std::string::npos ? 1 : 0;
        }
        // One line about the cap, and the next check says that it was the only warning of all, so
        // the refused projectiles don't each add one.
        EXPECT_EQ(warned, 1);
        EXPECT_EQ(rec.warnings.size(), 1u);
        fxManager.RemoveAll();
        // The list must be empty before the second case, or the first case's 256 projectiles would
        // already fill the cap. The objects' update is run after RemoveAll before this is checked.
        objectManager.UpdateGameObjects();
        ASSERT_EQ(fxManager.DrawList().Num(), 0);
    }
}

TEST_F(ScriptActorTest, ActorEnumerationsHaveTheirValuesForScripts) {
    // The numbers beside the names are the sizes of the enumerations: 12 player flags end at 2048,
    // which is 1 << 11. AF_NOMOVEMENT is bit 31 and so INT_MIN as a signed value.
    const std::vector<ScriptEnumCase> cases = {
        {"EnumAnimStateFlags", 7, "ANF_CYCLECOMPLETED", 64}, {"EnumActorFlags", 31, "AF_WOUNDEDMORTALLY", 16},
        {"EnumActorFlags", 31, "AF_NOMOVEMENT", INT_MIN},    {"EnumPlayerFlags", 12, "PF_FIREDPROJECTILE", 2048},
        {"EnumAIFlags", 7, "AIF_TELEPORTING", 1048576},      {"EnumAIFlags", 7, "AIF_NOCHASE", 1024},
        {"EnumImpactType", 10, "IT_FORCEFIELD", 9},
    };
    ExpectScriptEnums(Engine(), cases);
}

TEST_F(ScriptActorTest, NullHandleIsStoppedByTheEngine) {
    // The engine raises this exception before it calls the bound method, so the binding isn't
    // entered with a null object.
    EXPECT_EQ(Run("void run(zActor @a) { a.Health() = 1; }", "void run(zActor @)", {nullptr}), "Null pointer access");
}

}  // namespace
