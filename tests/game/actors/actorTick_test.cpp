// Actor tick and movement: the order of a tick, sleeping and waking,
// friction, gravity, bouncing and sliding, the move through the collision
// hook, the delayed activation, rotation, floor alignment, head tracking,
// and the script helpers that aim, probe positions and hit other actors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../extendedDrawDistance.h"
#include "../world/worldFixture.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/str.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/collision/cmodel.h"
#include "game/world/objectManager.h"
#include "platform/achievements.h"
#include "renderer/rendererFixtures.h"
#include "support/fakeAchievements.h"
#include "support/playerFakes.h"
#include "support/worldFakes.h"
#include "writers/modelWriter.h"

namespace {

constexpr float TICK_PI = zavMath::pi;

// Log shared by all TickScript objects, in the order of the calls. It does not say which actor
// wrote an entry, so tests clear it just before the tick they look at.
std::vector<std::string> g_tickScript;

// Calls of a script function, by the actor and the four floats.
struct TickScriptCall {
    zavActor *actor;
    float a, b, c, d;
};

class TickScript : public zavFakeActorScript {
public:
    void OnTick() override { g_tickScript.push_back("OnTick"); }
    void OnActivate() override { g_tickScript.push_back("OnActivate"); }
    void OnSleep() override { g_tickScript.push_back("OnSleep"); }
    void OnWake() override { g_tickScript.push_back("OnWake"); }

    void *FindModuleFunction(const char *decl) override {
        // Recorded before the outcome is decided, so a test can see which name was asked for even
        // when the lookup fails.
        lastDecl = decl;
        return hasFunction ? this : nullptr;
    }
    bool CallModuleFunction(void *fn, zavActor *actor, float a, float b, float c, float d) override {
        EXPECT_EQ(fn, this);
        // The call is recorded first and the test's callback runs after it, so the callback may
        // change or kill the actor. The return value then reports success or failure as the test
        // has set it.
        calls.push_back({actor, a, b, c, d});
        if (onCall) {
            onCall(actor);
        }
        return executes;
    }

    // Switches for a test: a false hasFunction makes lookups fail, and a false executes makes
    // calls report failure after they have been recorded.
    bool hasFunction = true;
    bool executes = true;
    std::string lastDecl;
    std::vector<TickScriptCall> calls;
    std::function<void(zavActor *)> onCall;
};

class TickScripts : public zavFakeGameScripts {
public:
    // Ignores the class name, so any name gives a TickScript. The cast in ActorTickTest::Script
    // depends on this.
    zavActorScript *CreateActorScript(zavActor *, const zavStr &) override { return new TickScript; }
};

// A one-triangle model with the given bounds.
std::string BoundsModel(float x0, float y0, float z0, float x1, float y1, float z1) {
    writtenModel_s m;
    m.nodes.resize(1);
    m.nodes[0].objects = {writtenObject_s{{TriangleSurface("models/tick/skin")}}};
    // The order is the minimum corner and then the maximum corner. The values are given directly
    // and need not enclose the triangle, so a test can choose flat or oversized bounds.
    const float bounds[6] = {x0, y0, z0, x1, y1, z1};
    std::memcpy(m.bounds, bounds, sizeof(bounds));
    return WriteModel(m);
}

class TickAchievements : public zavFakeAchievements {
public:
    // Keeps the numbers in order and without removing repeats, so an achievement given twice would
    // show up as two entries.
    bool SetAchievement(int n) override {
        set.push_back(n);
        return true;
    }
    std::vector<int> set;
};

// Feeds definition text to a manager without a file. The text is copied with its terminating null,
// which is why the buffer is one byte larger than the length handed to the lexer. The parser is
// closed again so that the next call can open its own buffer.
void ParseTickDefs(zavDefManager &m, const std::string &text) {
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/test.txt", buf, static_cast<int>(text.size()));
    m.Parse(lex);
    zavParser::Close();
}

// Compares each component with a strict less-than, so an eps of zero would match nothing.
bool QuatNear(const zavQuat &a, const zavQuat &b, float eps = 1e-5f) {
    // q and -q are the same rotation.
    const bool same = std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps &&
                      std::fabs(a.w - b.w) < eps;
    const bool flipped = std::fabs(a.x + b.x) < eps && std::fabs(a.y + b.y) < eps && std::fabs(a.z + b.z) < eps &&
                         std::fabs(a.w + b.w) < eps;
    return same || flipped;
}

::testing::AssertionResult VecNear(const zavVec3 &v, float x, float y, float z, float eps) {
    // Less-or-equal here lets a test pass an eps of zero to demand exact equality, as the checks
    // for an untouched velocity or box do.
    if (std::fabs(v.x - x) <= eps && std::fabs(v.y - y) <= eps && std::fabs(v.z - z) <= eps) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ") is not (" << x << ", " << y
                                         << ", " << z << ")";
}
// A macro and not a function, so that a failure is reported at the line of the test and the caller
// can append its own text with <<.
#define EXPECT_VEC_NEAR(v, ex, ey, ez, eps) EXPECT_TRUE(VecNear((v), (ex), (ey), (ez), (eps)))

// Quaternion for a turn by the full angle about a unit axis; the halving is done inside. A quarter
// turn about z gives (0, 0, 0.707, 0.707). The axis is not normalized here.
zavQuat Half(float angle, float x, float y, float z) {
    const float s = std::sin(angle * 0.5f);
    return zavQuat(x * s, y * s, z * s, std::cos(angle * 0.5f));
}

// Fixture for actors that are ticked by hand. It replaces the script factory and the achievement
// service and resets the player pawn and the game speed, all of which are globals that would
// otherwise carry over from one test to the next.
class ActorTickTest : public WorldTest {
protected:
    void SetUp() override {
        g_tickScript.clear();
        // Has to be in place before the first Spawn, because an actor gets its script object from
        // this factory.
        gameScripts.Install(&scripts);
        // The player is the game's pawn: none until a test spawns one.
        levelPawn.Set(nullptr);
        m_savedAchievements = socialAchievements;
        socialAchievements = &achievements;
        runState.SetCurrentGameSpeed(1.0f);
    }
    void TearDown() override {
        // Actors go before the definitions are cleared, since a spawned actor can point at a head
        // track record. The script factory and the achievement service are put back after that.
        objectManager.RemoveAllObjects();
        gameDefs.DamageDefs().Clear();
        gameDefs.HeadTrackDefs().Clear();
        runState.SetCurrentGameSpeed(1.0f);
        gameScripts.Install(nullptr);
        levelPawn.Set(nullptr);
        socialAchievements = m_savedAchievements;
    }

    // An actor spawned the way the factory does it, at origin in sector; a
    // pawn's spawn makes it the game's player.
    template <class T = zavActor>
    T *Spawn(zavDict *def, const zavVec3 &origin = zavVec3(), int sector = -1, zavSpawnRecord *record = nullptr) {
        // The definition, record, origin and sector are all set before CallSpawn, because spawning
        // reads them. The caller gets a borrowed pointer: RemoveAllObjects in TearDown takes care
        // of the actor.
        auto *a = new T;
        a->UseDefinition(def);
        a->AttachSpawnRecord(record);
        a->SetOrigin(origin);
        // A negative sector number leaves the actor in no sector and unlinked. With a number, a
        // map has to be loaded first.
        if (sector >= 0) {
            a->AssumeSector(w.GetSector(sector));
            a->LinkToSector();
        }
        a->CallSpawn();
        return a;
    }

    // An actor standing on the floor of the sample map's sector 0.
    zavActor *Grounded(float gravity, const zavVec3 &velocity) {
        // z = 0 is the floor height there. Gravity and velocity are set after spawning, so the
        // spawn cannot overwrite them. A map must be loaded.
        zavActor *a = Spawn(nullptr, zavVec3(700, 200, 0), 0);
        a->SetGravity(gravity);
        a->SetVelocity(velocity);
        return a;
    }

    // The cast is unchecked and relies on TickScripts making nothing but TickScript objects. Use
    // it for actors spawned with a script class.
    TickScript *Script(zavActor *a) { return static_cast<TickScript *>(a->ScriptObject()); }

    TickScripts scripts;
    zavRuledTrialMoves trials;
    ExtendedDrawDistance extended;
    TickAchievements achievements;

private:
    zavSocialAchievements *m_savedAchievements = nullptr;
};

// ---- the tick ----

TEST_F(ActorTickTest, StaleActorTicksOnlyWhileReferenced) {
    zavDict def;
    def.Add("scriptClass", "S");
    zavActor *a = Spawn(&def);
    a->Remove();
    // Nobody holds this actor, so its tick must do nothing, and the tick count stays at zero.
    a->Tick();
    EXPECT_EQ(a->GameTicks(), 0);

    zavActor *held = Spawn(nullptr);
    // The reference is taken before Remove. It keeps the stale actor ticking, and the count goes
    // up by one. RemoveRef at the end balances it.
    held->AddRef();
    held->Remove();
    held->Tick();
    EXPECT_EQ(held->GameTicks(), 1);
    held->RemoveRef();
}

TEST_F(ActorTickTest, CollidedWithWallIsClearedEachTick) {
    zavActor *a = Spawn(nullptr);
    // Stands for a wall hit in the tick before. The actor has no sector, so nothing in this tick
    // can raise the flag again.
    a->RaiseFlags(AF_COLLIDEDWITHWALL);
    a->Tick();
    EXPECT_FALSE(a->Flags() & AF_COLLIDEDWITHWALL);
}

TEST_F(ActorTickTest, AvoidWaterActorInWaterSectorRemovesItself) {
    writtenMap_s m = SampleMap();
    // Marks sector 1 as the water sector, while sector 0 stays dry for the second row.
    m.sectors[1].flags = 0x1;
    ASSERT_TRUE(Load(m));
    zavDict def;
    def.Add("scriptClass", "S");
    struct Case {
        uint32_t flags;
        int sector;
        bool removed;
    } cases[] = {
        {AF_AVOIDWATER, 1, true},
        {AF_AVOIDWATER, 0, false},
        {0, 1, false},
        {AF_AVOIDWATER, -1, false},
    };
    for (const Case &c : cases) {
        // All rows stand at the same place and differ in the sector they are given. The removal
        // therefore follows the actor's sector and not its coordinates, and an actor without a
        // sector is left alone.
        zavActor *a = Spawn(&def, zavVec3(200, 700, 0), c.sector);
        a->RaiseFlags(c.flags);
        g_tickScript.clear();
        a->Tick();
        EXPECT_EQ(a->IsStale(), c.removed) << c.sector;
        // A removed actor stops: no OnTick, no tick counted.
        EXPECT_EQ(a->GameTicks(), c.removed ? 0 : 1);
        EXPECT_EQ(g_tickScript.empty(), c.removed);
    }
}

TEST_F(ActorTickTest, SleepAndWakeByDistanceToThePlayer) {
    // Spawning a puppet makes it the player, at the origin. The distances below are therefore just
    // the actor's x.
    Spawn<zavPuppet>(nullptr);
    zavDict def;
    def.Add("scriptClass", "S");
    def.Add("sleepRange", "100");  // squared: 10000
    zavActor *a = Spawn(&def, zavVec3(99, 0, 0));
    ASSERT_FLOAT_EQ(a->SleepRange(), 10000.0f);

    // The steps run on one actor, so each starts from the state the last one left. For the wake-up
    // at 150 the squared distance is 22500: neither 10000 nor 12544 reaches it, but their sum,
    // 22544, is just above it.
    struct Step {
        float x;
        float extended;
        bool dormant;
        std::vector<std::string> script;
    } steps[] = {
        {99, 0, false, {"OnTick"}},
        {100, 0, true, {"OnSleep"}},              // d2 == limit sleeps; no OnTick while dormant
        {150, 0, true, {}},                       // already dormant: no second OnSleep
        {150, 112, false, {"OnWake", "OnTick"}},  // the extended draw distance (112² = 12544) widens the limit
        {99, 0, false, {"OnTick"}},
    };
    for (const Step &s : steps) {
        // Moves along x alone; y and z are read back so that the actor keeps whatever the ticks
        // left there.
        a->SetOrigin(zavVec3(s.x, a->Origin().y, a->Origin().z));
        extended.Set(s.extended);
        g_tickScript.clear();
        a->Tick();
        EXPECT_EQ(static_cast<bool>(a->Flags() & AF_DORMANT), s.dormant) << s.x;
        EXPECT_EQ(g_tickScript, s.script) << s.x;
    }
}

TEST_F(ActorTickTest, AlwaysActiveNeverSleeps) {
    Spawn<zavPuppet>(nullptr);
    zavActor *a = Spawn(nullptr, zavVec3(5000, 0, 0));
    // This setter takes the squared range directly, unlike the "sleepRange" key, which is squared
    // on the way in. At 5000 units the actor is far outside it.
    a->SetSleepRange(1.0f);
    a->RaiseFlags(AF_ALWAYSACTIVE);
    a->Tick();
    EXPECT_FALSE(a->Flags() & AF_DORMANT);
    // And one already dormant is not woken either.
    a->RaiseFlags(AF_DORMANT);
    a->SetOrigin(zavVec3(0, a->Origin().y, a->Origin().z));
    a->Tick();
    EXPECT_TRUE(a->Flags() & AF_DORMANT);
}

TEST_F(ActorTickTest, WithoutAPlayerNothingSleeps) {
    // SetUp has cleared the player, so there is no distance to measure, and the actor stays awake
    // however small its range is.
    zavActor *a = Spawn(nullptr, zavVec3(10000, 0, 0));
    a->SetSleepRange(1.0f);
    a->Tick();
    EXPECT_FALSE(a->Flags() & AF_DORMANT);
}

TEST_F(ActorTickTest, MovementRunsUnlessNoMovementOrDormant) {
    ASSERT_TRUE(Load(SampleMap()));
    struct Case {
        uint32_t flags;
        bool moves;
    } cases[] = {
        {0, true},
        {AF_NOMOVEMENT, false},
        {AF_DORMANT, false},
        {AF_DISABLED, true},
    };
    for (const Case &c : cases) {
        zavActor *a = Grounded(0.0f, zavVec3(1, 0, 0));
        a->RaiseFlags(c.flags);
        // Keeps the distance check from touching the dormant flag, so each row is decided by the
        // flag it names. Disabled actors are expected to go on moving.
        a->RaiseFlags(AF_ALWAYSACTIVE);
        // The collision model keeps its last move in a shared object. Clearing it means that
        // finding this actor there afterwards proves a move in this tick.
        ForgetLastMove();
        a->Tick();
        EXPECT_EQ(cmodel.MoveObjectPtr() == a, c.moves) << c.flags;
    }
}

TEST_F(ActorTickTest, DelayedActivationCountsDownByTwentiethsOfATick) {
    zavDict def;
    def.Add("scriptClass", "S");
    zavSpawnRecord r;
    std::memset(&r, 0, sizeof(r));
    r.scale[0] = r.scale[1] = r.scale[2] = 1.0f;
    // This value of the record supplies the trigger delay. Each tick takes off 0.05, so it goes
    // 0.12, 0.07, 0.02, -0.03, and the actor activates in the third tick, when the delay has
    // dropped below zero.
    r.values[15] = 0.12f;
    zavActor *activator = Spawn(nullptr);
    zavActor *a = Spawn(&def, zavVec3(), -1, &r);
    // Raised before Trigger, so the trigger waits for the countdown and does not activate at once.
    a->RaiseFlags(AF_TRIGGERNAIMDELAY);
    a->Trigger(activator);
    ASSERT_TRUE(a->IsTriggering());
    // The waiting actor holds a reference to its activator. It is given back when the activation
    // runs, as the zero count further down shows.
    ASSERT_EQ(activator->RefCount(), 1);

    const bool activatedAfter[] = {false, false, true};
    for (bool expected : activatedAfter) {
        // Cleared for each tick, so after the loop the log holds the entries of the third tick
        // alone.
        g_tickScript.clear();
        a->Tick();
        EXPECT_EQ(static_cast<bool>(a->Flags() & AF_ACTIVATED), expected);
    }
    EXPECT_NEAR(a->TriggerDelay(), -0.03f, 1e-5f);
    EXPECT_FALSE(a->IsTriggering());
    EXPECT_FALSE(a->Flags() & AF_TRIGGERNAIMDELAY);
    EXPECT_EQ(a->Activator(), nullptr);
    EXPECT_EQ(activator->RefCount(), 0);
    // OnActivate runs before the script's OnTick of that tick.
    EXPECT_EQ(g_tickScript, (std::vector<std::string>{"OnActivate", "OnTick"}));
}

TEST_F(ActorTickTest, RotationIsRollPitchYaw) {
    struct Case {
        float yaw, pitch, roll;
    } cases[] = {{0, 0, 0}, {1.0f, 0, 0}, {0, 0.5f, 0}, {0, 0, -0.7f}, {2.0f, -0.3f, 0.4f}};
    // The rows with one angle check the axis of each turn: y for roll, x for pitch, z for yaw. The
    // last row sets all three and so checks the order, since quaternion products do not commute.
    for (const Case &c : cases) {
        zavActor *a = Spawn(nullptr);
        a->SetYaw(c.yaw);
        a->SetPitch(c.pitch);
        a->SetRoll(c.roll);
        a->Tick();
        // With zavQuat's product the roll comes first and the yaw last. Swapping two factors would
        // pass the single-angle rows and fail the last one.
        const zavQuat expected = Half(c.roll, 0, 1, 0) * Half(c.pitch, 1, 0, 0) * Half(c.yaw, 0, 0, 1);
        EXPECT_TRUE(QuatNear(a->Rotation(), expected)) << c.yaw << " " << c.pitch << " " << c.roll;
    }
}

TEST_F(ActorTickTest, BBoxFollowsTheRenderModelBounds) {
    MountedPak pak({{"models/tick/box.bin", BoundsModel(-1, -2, 0, 3, 4, 5)},
                    {"models/tick/flat.bin", BoundsModel(1, 1, 1, 1, 1, 1)},
                    {"models/tick/big.bin", BoundsModel(-9, -9, -9, 9, 9, 9)}});
    ASSERT_TRUE(pak.ok);
    zavActor *a = Spawn(nullptr);
    a->SetModel(zavStr("models/tick/box.bin"), zavStr(""));
    ASSERT_NE(a->RenderModel(), nullptr);
    // The half turn maps x from -1..3 to -3..1 and y from -2..4 to -4..2; z stays 0..5. Doubling
    // gives -6..2, -8..4 and 0..10.
    a->SetScale(zavVec3(2, 2, 2));
    a->Tick();
    // A half turn about z, then the scale.
    EXPECT_VEC_NEAR(a->BBox().min, -6.0f, -8.0f, 0.0f, 1e-4f);
    EXPECT_VEC_NEAR(a->BBox().max, 2.0f, 4.0f, 10.0f, 1e-4f);

    // Degenerate bounds, or no model: the bbox stays.
    const zavBBox kept = a->BBox();
    // The model is changed on the render model itself, because a second SetModel on the actor
    // would keep the first one. Minimum equal to maximum is the degenerate case.
    a->RenderModel()->SetModel(zavStr("models/tick/flat.bin"), zavStr(""));
    a->Tick();
    EXPECT_VEC_NEAR(a->BBox().min, kept.min.x, kept.min.y, kept.min.z, 0.0f);
    zavActor *bare = Spawn(nullptr);
    bare->SetBBox(kept);
    bare->Tick();
    EXPECT_VEC_NEAR(bare->BBox().max, kept.max.x, kept.max.y, kept.max.z, 0.0f);
    // A dormant actor keeps it too.
    a->RenderModel()->SetModel(zavStr("models/tick/big.bin"), zavStr(""));
    // The big model would widen the box to 18 if the tick still followed it. AF_ALWAYSACTIVE keeps
    // the dormant flag from being changed during the tick.
    a->RaiseFlags(AF_DORMANT | AF_ALWAYSACTIVE);
    a->Tick();
    EXPECT_VEC_NEAR(a->BBox().max, kept.max.x, kept.max.y, kept.max.z, 0.0f);
}

// ---- movement ----

TEST_F(ActorTickTest, NoMovementWithoutSectorOrWhileHeld) {
    ASSERT_TRUE(Load(SampleMap()));
    struct Case {
        const char *name;
        int sector;
        uint32_t flags;
        uint32_t spawnFlags3;
        bool moves;
    } cases[] = {
        {"free", 0, 0, 0, true},
        {"no sector", -1, 0, 0, false},
        {"hold trigger anim", 0, AF_HOLDTRIGGERANIM, 0, false},
        {"trigger delay", 0, AF_TRIGGERNAIMDELAY, 0, false},
        {"idle variation", 0, 0, 0x20, false},
        {"other spawn flag", 0, 0, 0x10, true},
    };
    for (const Case &c : cases) {
        zavActor *a = Spawn(nullptr, zavVec3(700, 200, 50), c.sector);
        // The actor hangs 50 above the floor under gravity. Had UpdateMovement gone on to the
        // physics, z would have changed, so an untouched velocity shows that it returned before
        // that and not merely before the move.
        a->SetGravity(1.0f);
        a->SetVelocity(zavVec3(3, 0, 0));
        a->RaiseFlags(c.flags);
        a->SetSpawnFlags3(c.spawnFlags3);
        ForgetLastMove();
        a->UpdateMovement();
        EXPECT_EQ(cmodel.MoveObjectPtr() == a, c.moves) << c.name;
        if (!c.moves) {
            EXPECT_VEC_NEAR(a->Velocity(), 3.0f, 0.0f, 0.0f, 0.0f);
        }
    }
}

TEST_F(ActorTickTest, ZeroGravityKeepsVelocityWithoutFriction) {
    ASSERT_TRUE(Load(SampleMap()));
    struct Case {
        float z;  // above the floor
    } cases[] = {{0}, {100}};
    // One row on the floor and one in the air. Both frictions are 0.5 and would halve the velocity
    // if either were applied.
    for (const Case &c : cases) {
        zavActor *a = Spawn(nullptr, zavVec3(700, 200, c.z), 0);
        a->SetGravity(0.0f);
        a->SetFriction(0.5f);
        a->SetAirFriction(0.5f);
        a->SetVelocity(zavVec3(2, -1, 0.5f));
        ForgetLastMove();
        a->UpdateMovement();
        EXPECT_VEC_NEAR(a->Velocity(), 2.0f, -1.0f, 0.5f, 0.0f);
        ASSERT_EQ(cmodel.MoveObjectPtr(), a);
        // At a game speed of 1 the movement handed to the collision model equals the velocity.
        EXPECT_VEC_NEAR(cmodel.Movement(), 2.0f, -1.0f, 0.5f, 0.0f);
    }
}

TEST_F(ActorTickTest, MovesOnlyAboveATenthSquared) {
    ASSERT_TRUE(Load(SampleMap()));
    // Some (x, y) whose squares add up to exactly 0.1f.
    float ex = 0, ey = 0;
    bool found = false;
    // Few float pairs have squares that sum to exactly 0.1f, so the loop searches for one. It
    // steps x by the smallest float step, solves for y and also tries the two neighbours of y to
    // make up for rounding. The test needs the exact value to tell a strict comparison from a
    // loose one.
    for (float x = 0.2f; x < 0.3f && !found; x = std::nextafter(x, 1.0f)) {
        const float y = std::sqrt(0.1f - x * x);
        for (float yy : {y, std::nextafter(y, 0.0f), std::nextafter(y, 1.0f)}) {
            if (zavVec3(x, yy, 0).UnitSq() == 0.1f) {
                ex = x;
                ey = yy;
                found = true;
            }
        }
    }
    ASSERT_TRUE(found);
    // Exactly at the limit there is no move, and the next larger x is enough to cause one. The
    // last row has 0.25 from z alone, so vertical speed counts as well.
    struct Case {
        zavVec3 v;
        bool moves;
    } cases[] = {
        {zavVec3(ex, ey, 0), false},
        {zavVec3(std::nextafter(ex, 1.0f), ey, 0), true},
        {zavVec3(0, 0, 0), false},
        {zavVec3(0, 0, -0.5f), true},
    };
    for (const Case &c : cases) {
        zavActor *a = Grounded(0.0f, c.v);
        ForgetLastMove();
        a->UpdateMovement();
        EXPECT_EQ(cmodel.MoveObjectPtr() == a, c.moves) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
}

TEST_F(ActorTickTest, InTheAirAirFrictionAndGravityScaledByGameSpeed) {
    ASSERT_TRUE(Load(SampleMap()));
    struct Case {
        float airFriction, gravity, gameSpeed;
        zavVec3 v;
        zavVec3 expected;
    } cases[] = {
        {1.0f, 0.75f, 1.0f, zavVec3(4, 2, 0), zavVec3(4, 2, -0.75f)},
        {0.5f, 2.0f, 0.5f, zavVec3(10, -4, 3), zavVec3(5, -2, 2)},
        {0.0f, -1.0f, 2.0f, zavVec3(10, 10, 0), zavVec3(0, 0, 2)},  // negative gravity lifts
    };
    for (const Case &c : cases) {
        runState.SetCurrentGameSpeed(c.gameSpeed);
        zavActor *a = Spawn(nullptr, zavVec3(700, 200, 100), 0);
        a->SetAirFriction(c.airFriction);
        a->SetFriction(0.1f);  // not used in the air
        a->SetGravity(c.gravity);
        a->SetVelocity(c.v);
        ForgetLastMove();
        a->UpdateMovement();
        EXPECT_VEC_NEAR(a->Velocity(), c.expected.x, c.expected.y, c.expected.z, 1e-5f);
        ASSERT_EQ(cmodel.MoveObjectPtr(), a);
        // Game speed enters twice: in the gravity added to the velocity, and again when the
        // velocity becomes a movement. The second row moves (2.5, -1, 1) out of a velocity of (5,
        // -2, 2).
        const zavVec3 m = c.expected * c.gameSpeed;
        EXPECT_VEC_NEAR(cmodel.Movement(), m.x, m.y, m.z, 1e-5f);
    }
}

TEST_F(ActorTickTest, OnFlatGroundFrictionLandingAndBounce) {
    ASSERT_TRUE(Load(SampleMap()));
    struct Case {
        const char *name;
        float bounceDamp;
        zavVec3 v;
        zavVec3 expected;
    } cases[] = {
        {"slow landing kept", 0.0f, zavVec3(4, 0, -0.005f), zavVec3(2, 0, -0.005f)},
        {"landing stopped", 0.0f, zavVec3(4, 0, -0.02f), zavVec3(2, 0, 0)},
        {"rising kept", 0.0f, zavVec3(0, 4, 3), zavVec3(0, 2, 3)},
        {"bounce", 0.5f, zavVec3(0, 0, -10), zavVec3(0, 0, 5.5f)},
        {"bounce too small", 0.5f, zavVec3(0, 0, -0.2f), zavVec3(0, 0, 0)},
    };
    for (const Case &c : cases) {
        zavActor *a = Grounded(1.0f, c.v);
        a->SetFriction(0.5f);
        a->SetBounceDamp(c.bounceDamp);
        a->UpdateMovement();
        EXPECT_VEC_NEAR(a->Velocity(), c.expected.x, c.expected.y, c.expected.z, 1e-5f) << c.name;
    }
}

TEST_F(ActorTickTest, SteepGroundWalkWallsOrGravity) {
    writtenMap_s m = SampleMap();
    m.sectors[0].flags = AAF_CLIFF;  // steep without the slope test
    ASSERT_TRUE(Load(m));
    struct Case {
        const char *name;
        uint32_t clipFlags;
        zavVec3 v;
        zavVec3 expected;
    } cases[] = {
        {"walks walls", CF_WALKWALLS, zavVec3(4, 0, -3), zavVec3(2, 0, 0)},
        {"falls", 0, zavVec3(4, 0, -3), zavVec3(2, 0, -5)},
        {"falls even rising", 0, zavVec3(0, 0, 1), zavVec3(0, 0, -1)},
    };
    for (const Case &c : cases) {
        zavActor *a = Grounded(2.0f, c.v);
        a->ReplaceClipFlags(c.clipFlags);
        a->SetFriction(0.5f);
        a->SetBounceDamp(1.0f);  // never bounces on steep ground
        a->UpdateMovement();
        EXPECT_VEC_NEAR(a->Velocity(), c.expected.x, c.expected.y, c.expected.z, 1e-5f) << c.name;
    }
}

TEST_F(ActorTickTest, DeadActorSlidesDownASteepSlope) {
    // Floor z = x over sector 0, marked steep.
    writtenMap_s m = SampleMap();
    // Raises the two corners at the far x side to 1024, which makes the floor height equal to x.
    // An actor at x 700 therefore has to be at z 700 to stand on it.
    m.vertices[1].floorZ = 1024;
    m.vertices[2].floorZ = 1024;
    m.sectors[0].flags = AAF_CLIFF;
    ASSERT_TRUE(Load(m));
    zavActor *a = Spawn(nullptr, zavVec3(700, 200, 700), 0);
    // The slide applies to an actor standing on the slope, so a wrong spawn height should fail
    // here and not in the numbers below.
    ASSERT_TRUE(a->OnGround());
    a->RaiseFlags(AF_DEAD);
    a->ReplaceClipFlags(CF_WALKWALLS);  // the dead do not walk walls
    a->SetGravity(2.0f);
    a->SetMass(3.0f);
    a->SetFriction(0.5f);
    a->UpdateMovement();

    const float r = std::sqrt(0.5f);
    const zavVec3 n(-r, 0, r);
    // d = (-r, 0, -r), S = d * g * r = (-1, 0, -1); downhill, so k = 1.
    const zavVec3 slide(3 * -1.0f + n.x * 5.12f, 0, 3 * -1.0f + n.z * 5.12f);
    EXPECT_VEC_NEAR(a->Velocity(), slide.x * 0.5f, 0.0f, slide.z - 2.0f, 1e-4f);

    // A living actor does not slide.
    zavActor *b = Spawn(nullptr, zavVec3(700, 200, 700), 0);
    b->SetGravity(2.0f);
    b->SetFriction(0.5f);
    b->UpdateMovement();
    // Same place, gravity and friction, but alive: gravity is all that is left in the velocity.
    EXPECT_VEC_NEAR(b->Velocity(), 0.0f, 0.0f, -2.0f, 1e-5f);
}

TEST_F(ActorTickTest, MoveMaskAndWallFlag) {
    // Sector 0's ceiling pushes down what rises through it; its edge at x
    // 1024 is a wall.
    writtenMap_s m = SampleMap();
    m.sectors[0].flags = AAF_CEILING;
    ASSERT_TRUE(Load(m));
    // In the wall row the move ends at 1030, past the edge. In the wall radius row it ends at
    // 1010, short of the edge, so it is the radius that touches it. A dead actor gets extra bits
    // in its mask for the move, and hitting a ceiling does not count as a wall.
    struct Case {
        const char *name;
        uint32_t flags;
        uint32_t clipFlags;
        zavVec3 origin;  // moving 10 along x
        uint32_t expectedMask;
        uint32_t hit;  // the model's result
        bool wall;
    } cases[] = {
        {"open floor", 0, 0x5, zavVec3(700, 200, 0), 0x5, 0, false},
        {"dead", AF_DEAD, 0x5, zavVec3(700, 200, 0), 0x5 | 0x8000140, 0, false},
        {"into the wall", 0, 0x5, zavVec3(1020, 200, 0), 0x5, CLIPRESULT_WALL, true},
        {"wall radius on the wall", 0, 0x5 | CF_USEWALLRADIUS, zavVec3(1000, 200, 0), 0x5 | CF_USEWALLRADIUS,
         CLIPRESULT_WALLRADIUS, true},
        {"through the ceiling", 0, 0x5, zavVec3(700, 200, 300), 0x5, CLIPRESULT_CEILING, false},
    };
    for (const Case &c : cases) {
        zavActor *a = Grounded(0.0f, zavVec3());
        a->SetPosition(c.origin);
        // Sets z to the height of the row while keeping the x and y that SetPosition gave, so the
        // ceiling row really starts in the air.
        a->SetOrigin(zavVec3(a->Origin().x, a->Origin().y, c.origin.z));
        a->ReplaceClipFlags(c.clipFlags);
        a->RaiseFlags(c.flags);
        // Move is called directly here and takes its displacement from the movement, not from the
        // velocity, which is zero.
        a->SetMovement(zavVec3(10, 0, 0));
        ForgetLastMove();
        a->Move();
        ASSERT_EQ(cmodel.MoveObjectPtr(), a) << c.name;
        EXPECT_EQ(cmodel.ClipFlags(), c.expectedMask) << c.name;
        // Checks that the expected bits are present and allows others beside them. The rows that
        // expect no hit need the stricter check below, as this one would pass them with any
        // result.
        EXPECT_EQ(cmodel.ClipResult() & c.hit, c.hit) << c.name << " " << cmodel.ClipResult();
        if (c.hit == 0) {
            EXPECT_EQ(cmodel.ClipResult(), 0u) << c.name;
        }
        EXPECT_EQ(static_cast<bool>(a->Flags() & AF_COLLIDEDWITHWALL), c.wall) << c.name;
    }
    zavActor *still = Grounded(0.0f, zavVec3());
    // The flag is checked in Move itself, so a direct call does not reach the collision model
    // either.
    still->RaiseFlags(AF_NOMOVEMENT);
    ForgetLastMove();
    still->Move();
    EXPECT_NE(cmodel.MoveObjectPtr(), still);
}

TEST_F(ActorTickTest, MoveGoesThroughTheCollisionHook) {
    ASSERT_TRUE(Load(SampleMap()));
    zavActor *a = Grounded(0.0f, zavVec3(5, 3, 0));
    // Goes through a whole tick: the velocity (5, 3, 0) becomes a movement, the collision model
    // accepts it, and the actor ends at the new origin, still in sector 0.
    a->RaiseFlags(AF_ALWAYSACTIVE);
    a->Tick();
    EXPECT_VEC_NEAR(a->Origin(), 705.0f, 203.0f, 0.0f, 1e-4f);
    EXPECT_EQ(a->Sector(), w.GetSector(0));
}

// ---- floor alignment ----

TEST_F(ActorTickTest, AlignToFloorTurnsTowardTheSlope) {
    writtenMap_s m = SampleMap();
    m.vertices[1].floorZ = 1024;
    m.vertices[2].floorZ = 1024;
    ASSERT_TRUE(Load(m));
    zavActor *a = Spawn(nullptr, zavVec3(700, 200, 700), 0);
    // AF_NOMOVEMENT keeps the actor from falling or sliding, so the ground under it stays the same
    // over all the ticks. The alignment itself runs regardless of that flag.
    a->RaiseFlags(AF_ALIGNTOFLOOR | AF_ALWAYSACTIVE | AF_NOMOVEMENT);
    const zavQuat ground = a->GetFloorRotation();
    // On flat ground the target would be the identity, and the checks below would pass without any
    // turning.
    ASSERT_FALSE(QuatNear(ground, zavQuat()));

    // One step by hand: t from the angle between the two rotations.
    const float c = ground.Dot(zavQuat());
    const float angle = zavMath::ACos(std::fabs(c));
    // This works out to step / angle, with the step being (0.01 degrees + angle / 7.2) * 0.8. For
    // an angle of 22.5 degrees the step is 2.508 and t is 0.111. The constant part makes t grow as
    // the angle shrinks, and the clamp stops it at 1, so the turn arrives and does not creep on.
    float t = 1.0f - (angle - (zavMath::Deg2Rad(0.01f) + angle / 7.2f) * 0.8f) / angle;
    zavMath::Clamp(t, 0.0f, 1.0f);
    const zavQuat lerp = zavQuat().Slerp(ground, t);
    a->Tick();
    EXPECT_TRUE(QuatNear(a->GroundRotation(), ground));
    EXPECT_TRUE(QuatNear(a->LerpRotation(), lerp));
    // The floor rotation is put on top of the actor's own one, which is the identity here because
    // no yaw, pitch or roll was set.
    EXPECT_TRUE(QuatNear(a->Rotation(), lerp * zavQuat()));

    // It settles on the ground rotation.
    for (int i = 0; i < 200; i++) {
        a->Tick();
    }
    EXPECT_TRUE(QuatNear(a->LerpRotation(), ground, 1e-3f));
}

TEST_F(ActorTickTest, AlignToFloorNeedsTheFlagAndASector) {
    writtenMap_s m = SampleMap();
    m.vertices[1].floorZ = 1024;
    m.vertices[2].floorZ = 1024;
    ASSERT_TRUE(Load(m));
    // Stands on the same slope as in the test above but lacks the flag, so its yaw alone makes the
    // rotation.
    zavActor *noFlag = Spawn(nullptr, zavVec3(700, 200, 700), 0);
    noFlag->SetYaw(1.0f);
    noFlag->Tick();
    EXPECT_TRUE(QuatNear(noFlag->Rotation(), Half(1.0f, 0, 0, 1)));
    EXPECT_TRUE(QuatNear(noFlag->LerpRotation(), zavQuat()));

    // Has the flag but no sector, so there is no floor to align to, and the rotation stays as it
    // was.
    zavActor *noSector = Spawn(nullptr, zavVec3(700, 200, 700));
    noSector->RaiseFlags(AF_ALIGNTOFLOOR);
    noSector->Tick();
    EXPECT_TRUE(QuatNear(noSector->Rotation(), zavQuat()));
}

TEST_F(ActorTickTest, AlignToFloorInTheAirKeepsTheLastGroundRotation) {
    ASSERT_TRUE(Load(SampleMap()));
    zavActor *a = Spawn(nullptr, zavVec3(700, 200, 300), 0);
    a->RaiseFlags(AF_ALIGNTOFLOOR | AF_NOMOVEMENT);
    const zavQuat tilted = Half(0.4f, 1, 0, 0);
    // A tilt left over from earlier ground. In the air it is not replaced by the level floor
    // below, and the turn toward it continues.
    a->SetGroundRotation(tilted);
    a->Tick();
    EXPECT_TRUE(QuatNear(a->GroundRotation(), tilted));
    EXPECT_FALSE(QuatNear(a->LerpRotation(), zavQuat()));
}

// ---- head tracking ----

class HeadTrackTest : public ActorTickTest {
protected:
    void SetUp() override {
        // The base SetUp comes first, as it resets the shared state. The head track record has to
        // be parsed before any Spawn, because an actor looks it up by name while spawning.
        // TearDown of the base class clears it again.
        ActorTickTest::SetUp();
        ParseTickDefs(gameDefs.HeadTrackDefs(),
                      "tickHead { eyeHeight 50 turnOffset 0.1 maxTurn 1 maxTurnSpeed 0.3 minLookDown 0.5 "
                      "minLookSpeed 0.2 }\n");
        def.Add("headTrackDefinition", "tickHead");
    }
    zavDict def;
};

TEST_F(HeadTrackTest, TurnsAndTiltsTowardTheTarget) {
    zavActor *a = Spawn(&def);
    ASSERT_NE(a->HeadTrack(), nullptr);
    zavActor *target = Spawn(nullptr, zavVec3(100, 100, -200));
    target->SetHeight(40.0f);
    a->SetHeadTrackTarget(target);

    // The target is 45 degrees to the side. The turn wanted is (0.1 - 0.785) * 0.5 = -0.343, which
    // the speed limit cuts to -0.3, so the angle after one update is about -0.08.
    a->UpdateHeadTrack();
    EXPECT_NEAR(a->HeadTrackBlend(), 0.53333336f, 1e-6f);
    // Turn: ((0.1 - pi/4) - 0) * 0.5 is past -0.3, so -0.3 * 0.26666668.
    EXPECT_NEAR(a->HeadTurnAngle(), -0.3f * 0.26666668f, 1e-6f);
    // Tilt: the target's head is below the eye, pitch p < 0, step (-p) * 0.5 capped at 0.2.
    const float p = zavVec3(100, 100, -200 + 30 - 50).ToPitch();
    float step = -p * 0.5f;
    zavMath::Clamp(step, -0.2f, 0.2f);
    EXPECT_NEAR(a->HeadTiltAngle(), step * 0.26666668f, 1e-6f);

    a->UpdateHeadTrack();
    // Two steps of 0.533 would give 1.067, so the blend is cut at 1.
    EXPECT_FLOAT_EQ(a->HeadTrackBlend(), 1.0f);
    for (int i = 0; i < 100; i++) {
        a->UpdateHeadTrack();
    }
    // Settled: turn at turnOffset - the turn yaw, tilt at its limit.
    EXPECT_NEAR(a->HeadTurnAngle(), 0.1f - TICK_PI / 4, 1e-3f);
    EXPECT_NEAR(a->HeadTiltAngle(), 0.5f, 1e-5f);
}

TEST_F(HeadTrackTest, TurnIsClampedAroundTheOffset) {
    zavActor *a = Spawn(&def);
    zavActor *target = Spawn(nullptr, zavVec3(0, -100, 50));  // straight behind: turn yaw pi
    a->SetHeadTrackTarget(target);
    for (int i = 0; i < 100; i++) {
        a->UpdateHeadTrack();
    }
    // The full turn would be 0.1 - pi. The limit of 1 is measured from the turn offset and not
    // from zero, so the head stops at -0.9.
    EXPECT_NEAR(a->HeadTurnAngle(), 0.1f - 1.0f, 1e-5f);
}

TEST_F(HeadTrackTest, RelaxesWithoutTargetOrWhenDead) {
    struct Case {
        const char *name;
        bool target;
        int16_t health;
    } cases[] = {{"no target", false, 100}, {"dead", true, 0}};
    // The dead actor has a target and still relaxes, so a health of zero is enough to give up
    // tracking.
    for (const Case &c : cases) {
        zavActor *a = Spawn(&def);
        if (c.target) {
            a->SetHeadTrackTarget(Spawn(nullptr, zavVec3(0, 100, 0)));
        }
        a->SetHealth(c.health);
        // Arguments are blend, turn and tilt. The blend drops by 0.133 to 0.067. The turn is so
        // close to zero that one step would overshoot, which checks that it stops there; the tilt
        // is far away and takes a normal step of 0.0133.
        a->PoseHead(0.2f, -0.015f, 1.0f);
        a->UpdateHeadTrack();
        EXPECT_NEAR(a->HeadTrackBlend(), 0.2f - 0.13333334f, 1e-6f) << c.name;
        EXPECT_FLOAT_EQ(a->HeadTurnAngle(), 0.0f) << c.name;  // 0.02 step passes 0: stops there
        EXPECT_NEAR(a->HeadTiltAngle(), 1.0f - 0.2f * 0.06666667f, 1e-6f) << c.name;
        a->UpdateHeadTrack();
        // The blend had 0.067 left, less than one step, so it ends at exactly zero and not below.
        EXPECT_FLOAT_EQ(a->HeadTrackBlend(), 0.0f) << c.name;
    }
}

TEST_F(HeadTrackTest, OnlyInTickWhenAwakeAndNotHeld) {
    zavActor *target = Spawn(nullptr, zavVec3(0, 100, 0));
    struct Case {
        uint32_t flags;
        bool tracks;
    } cases[] = {{0, true}, {AF_HOLDTRIGGERANIM, false}, {AF_NOMOVEMENT, false}, {AF_DORMANT, false}};
    for (const Case &c : cases) {
        zavActor *a = Spawn(&def);
        a->SetHeadTrackTarget(target);
        a->RaiseFlags(c.flags | AF_ALWAYSACTIVE);
        // Goes through Tick and not UpdateHeadTrack, since the conditions in the table are checked
        // on the way there.
        a->Tick();
        EXPECT_EQ(a->HeadTrackBlend() > 0.0f, c.tracks) << c.flags;
    }
    // Without a record nothing happens.
    zavActor *plain = Spawn(nullptr);
    plain->UpdateHeadTrack();
    EXPECT_EQ(plain->HeadTrackBlend(), 0.0f);
}

// ---- helpers ----

TEST_F(ActorTickTest, GetTurnYawTable) {
    // Yaw 0 looks along +y, and positive angles go toward +x, which is why atan2 takes x first.
    // The last two rows cross the half turn: atan2(-1, -10) - 3 is about -6.04, and adding a full
    // turn gives 0.24.
    struct Case {
        float yaw;
        zavVec3 point;
        float expected;
    } cases[] = {
        {0, zavVec3(0, 10, 0), 0},
        {0, zavVec3(10, 0, 0), TICK_PI / 2},
        {0, zavVec3(-10, 0, 0), -TICK_PI / 2},
        {TICK_PI / 2, zavVec3(0, 10, 0), -TICK_PI / 2},
        {3.0f, zavVec3(-1, -10, 0), std::atan2(-1.0f, -10.0f) - 3.0f + 2 * TICK_PI},  // short way round
        {-3.0f, zavVec3(1, -10, 0), std::atan2(1.0f, -10.0f) + 3.0f - 2 * TICK_PI},
    };
    for (const Case &c : cases) {
        zavActor *a = Spawn(nullptr);
        a->SetYaw(c.yaw);
        const float r = a->GetTurnYaw(c.point);
        EXPECT_NEAR(r, c.expected, 1e-5f) << c.yaw << " " << c.point.x << " " << c.point.y;
        // Holds for each row: the result is the short way round and does not exceed half a turn
        // either way.
        EXPECT_LE(std::fabs(r), TICK_PI + 1e-6f);
    }
}

TEST_F(ActorTickTest, GetTransformedVectorTable) {
    // The offset is in the actor's own space, with y pointing forward. In the third row (1, 1, 1)
    // is scaled to (2, 3, 4), and the half turn then flips x and y.
    struct Case {
        float yaw;
        zavVec3 scale;
        zavVec3 offset;
        zavVec3 expected;  // relative to the origin
    } cases[] = {
        {0, zavVec3(1, 1, 1), zavVec3(0, 10, 5), zavVec3(0, 10, 5)},
        {TICK_PI / 2, zavVec3(1, 1, 1), zavVec3(0, 10, 0), zavVec3(10, 0, 0)},  // forward is the heading
        {TICK_PI, zavVec3(2, 3, 4), zavVec3(1, 1, 1), zavVec3(-2, -3, 4)},
        {-TICK_PI / 2, zavVec3(1, 1, 1), zavVec3(10, 0, 0), zavVec3(0, 10, 0)},
    };
    for (const Case &c : cases) {
        zavActor *a = Spawn(nullptr, zavVec3(100, 200, 300));
        a->SetYaw(c.yaw);
        a->SetScale(c.scale);
        const zavVec3 p = a->GetTransformedVector(c.offset) - a->Origin();
        EXPECT_VEC_NEAR(p, c.expected.x, c.expected.y, c.expected.z, 1e-4f) << c.yaw;
    }
    // The ground rotation turns after the yaw.
    zavActor *a = Spawn(nullptr);
    a->SetGroundRotation(Half(TICK_PI / 2, 1, 0, 0));
    // Yaw is zero here, so the whole change comes from the ground rotation. The expected value
    // applies the same quaternion directly.
    const zavVec3 p = a->GetTransformedVector(zavVec3(0, 10, 0));
    const zavVec3 expected = zavVec3(0, 10, 0) * a->GroundRotation();
    EXPECT_VEC_NEAR(p, expected.x, expected.y, expected.z, 1e-4f);
}

TEST_F(ActorTickTest, RandomDecisionTable) {
    // The same generator, spelled out.
    auto reference = [](uint32_t &seed, int bits, int ticks) {
        // Takes the seed by reference and moves it on once, so the check on RandomSeed also proves
        // that a decision draws exactly one number. The arithmetic is unsigned, so it wraps by
        // definition.
        seed = seed * 0x19660Du + 0x36071u;
        uint32_t r = ((seed >> 15) & 0x7FFF) + (seed >> 31) + (seed & 0x7FFF);
        r += r >> 15;
        // The mask leaves out the lowest bit. For 3 bits it is 8 - 2 = 6, so two bits of the
        // number have to match the same two bits of the tick count: one chance in four, not in
        // eight.
        const uint32_t m = (1u << bits) - 2u;
        return (r & m & 0x7FFF) == (static_cast<uint32_t>(ticks) & m);
    };
    zavActor *a = Spawn(nullptr);
    // Besides ordinary seeds the list has zero, the top bit alone and all bits set, which exercise
    // the wrap and the part that shifts by 31.
    for (uint32_t start : {0u, 1u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
        for (int bits : {1, 2, 3, 5, 8}) {
            for (int ticks : {0, 1, 6, 255}) {
                uint32_t seed = start;
                const bool expected = reference(seed, bits, ticks);
                runState.Reseed(start);
                a->SetGameTicks(ticks);
                EXPECT_EQ(a->RandomDecision(bits), expected) << start << " " << bits << " " << ticks;
                EXPECT_EQ(runState.RandomSeed(), seed);
            }
        }
    }
    // One bit: the mask is 0, always true.
    for (int i = 0; i < 50; i++) {
        a->SetGameTicks(i);
        EXPECT_TRUE(a->RandomDecision(1));
    }
    // Shifts a script could ask for that do not fit the word stay defined.
    a->RandomDecision(-4);
    a->RandomDecision(40);
}

TEST_F(ActorTickTest, CheckPositionMaskTable) {
    ASSERT_TRUE(Load(SampleMap()));
    // The actor starts with both water bits and floor collision set. The probe is expected to drop
    // these three and keep CF_CLIPEDGES, then add bits according to the actor's flags.
    const uint32_t base = CF_NOENTERWATER | CF_NOEXITWATER | CF_COLLIDEFLOORS | CF_CLIPEDGES;
    struct Case {
        uint32_t flags;
        uint32_t expected;
    } cases[] = {
        {0, CF_CLIPEDGES},
        {AF_AVOIDWATER, CF_CLIPEDGES | CF_NOENTERWATER},
        {AF_AVOIDWATER | 0x8, CF_CLIPEDGES | CF_NOENTERWATER | CF_WALKWALLS},
        {AF_STAYINWATER, CF_CLIPEDGES | CF_NOEXITWATER},
        {AF_AVOIDWATER | AF_STAYINWATER, CF_CLIPEDGES | CF_NOENTERWATER},
        {0x8, CF_CLIPEDGES},
    };
    for (const Case &c : cases) {
        zavActor *a = Spawn(nullptr, zavVec3(700, 200, 0), 0);
        a->ReplaceClipFlags(base);
        a->RaiseFlags(c.flags);
        EXPECT_TRUE(a->CheckPosition(zavVec3(800, 200, 0)));
        ASSERT_EQ(zavCModel::LastQuery().MoveObjectPtr(), a);
        EXPECT_EQ(zavCModel::LastQuery().ClipFlags(), c.expected) << c.flags;
        // The changed mask is for the query alone; the actor's own clip flags have to be the same
        // afterwards.
        EXPECT_EQ(a->ClipFlags(), base);
    }
}

TEST_F(ActorTickTest, CheckPositionLeavesTheActorWhereItWas) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    zavActor *a = Spawn(nullptr, zavVec3(700, 200, 0), 0);
    // Values that no probe would produce, so that a movement or floor height left over from the
    // probe shows up below.
    a->SetMovement(zavVec3(1, 2, 3));
    a->SetFloorHeight(7.0f);
    // Into sector 1 and back.
    EXPECT_TRUE(a->CheckPosition(zavVec3(200, 700, 0)));
    ASSERT_EQ(zavCModel::LastQuery().MoveObjectPtr(), a);
    // The query gets a displacement, not a target: (200, 700) minus the origin (700, 200).
    EXPECT_VEC_NEAR(zavCModel::LastQuery().Movement(), -500.0f, 500.0f, 0.0f, 0.0f);
    EXPECT_VEC_NEAR(a->Origin(), 700.0f, 200.0f, 0.0f, 0.0f);
    EXPECT_VEC_NEAR(a->Movement(), 1.0f, 2.0f, 3.0f, 0.0f);
    EXPECT_EQ(a->FloorHeight(), 7.0f);
    EXPECT_EQ(a->Sector(), w.GetSector(0));
    // The map was loaded without actors, so this one is the only object that could be in either
    // list. It has to be back in sector 0, with nothing left behind in sector 1.
    EXPECT_EQ(w.GetSector(0)->objects.Next(), a);
    EXPECT_TRUE(w.GetSector(1)->objects.IsEmpty());
    // Filed in the object tree where it stands, not where the probe ended.
    const zavObjectTreeNode *filed = a->TreeLink().node;
    // Filing the actor again from its present position has to give the same node; a different one
    // would mean that the tree still had it at the end of the probe.
    a->LinkToGrid();
    EXPECT_EQ(a->TreeLink().node, filed);

    // The angle form: sin for x, cos for y, in radii.
    a->SetRadius(10.0f);
    // Three radii of 10 at a quarter turn make 30 units along x.
    EXPECT_TRUE(a->CheckPosition(TICK_PI / 2, 3.0f));
    EXPECT_VEC_NEAR(zavCModel::LastQuery().Movement(), 30.0f, 0.0f, 0.0f, 1e-4f);

    // What the trial moves answer is the answer.
    a->AnswerTrialMovesWith(&trials);
    trials.blocked = [](const zavVec3 &p) { return p.x < 500; };
    EXPECT_FALSE(a->CheckPosition(zavVec3(200, 700, 0)));
    EXPECT_TRUE(a->CheckPosition(zavVec3(600, 200, 0)));
    ASSERT_EQ(trials.moves.size(), 2u);
    EXPECT_VEC_NEAR(trials.moves[0], -500.0f, 500.0f, 0.0f, 0.0f);
}

TEST_F(ActorTickTest, IsAreaBlockedProbesElevenAngles) {
    ASSERT_TRUE(Load(SampleMap()));
    zavActor *a = Spawn(nullptr, zavVec3(700, 200, 0), 0);
    a->AnswerTrialMovesWith(&trials);
    EXPECT_FALSE(a->IsAreaBlocked(zavVec3(700, 300, 0), 50.0f));
    ASSERT_EQ(trials.moves.size(), 11u);
    // The probes lie on a circle around the given centre, 11 degrees apart from 0 to 110, so they
    // cover part of the circle and not the whole. The actor's origin is added because the list
    // holds displacements.
    for (int i = 0; i < 11; i++) {
        const float ang = zavMath::Deg2Rad(11.0f * static_cast<float>(i));
        const zavVec3 end = a->Origin() + trials.moves[static_cast<size_t>(i)];
        EXPECT_VEC_NEAR(end, 700 + std::sin(ang) * 50, 300 + std::cos(ang) * 50, 0.0f, 1e-3f) << i;
    }
    // Stops at the first failing probe (110 degrees reaches x > 746).
    trials.blocked = [](const zavVec3 &p) { return p.x > 746.0f; };
    // Emptied so that the count below belongs to the second call: seven free probes and the one
    // that failed.
    trials.moves.clear();
    EXPECT_TRUE(a->IsAreaBlocked(zavVec3(700, 300, 0), 50.0f));
    EXPECT_EQ(trials.moves.size(), 8u);  // 0 to 66 degrees pass (66 reaches 745.68), 77 fails
}

TEST_F(ActorTickTest, FindClearSpotRings) {
    ASSERT_TRUE(Load(SampleMap()));
    zavActor *a = Spawn(nullptr, zavVec3(550, 100, 0), 0);
    a->AnswerTrialMovesWith(&trials);
    trials.blocked = [](const zavVec3 &p) { return p.x >= 600.0f; };
    zavVec3 out;
    // The return value reads the other way round from the name: false means that a spot was found,
    // and true that none was.
    EXPECT_FALSE(a->FindClearSpot(out, 200.0f));
    // Rings 0 and 51.2 never clear the wall; on 102.4 the first angle is 220.
    const float ang = zavMath::Deg2Rad(220.0f);
    // The spot at 220 degrees is about (484.2, 21.6), on the side away from the wall at x 600.
    EXPECT_VEC_NEAR(out, 550 + std::sin(ang) * 102.4f, 100 + std::cos(ang) * 102.4f, 0.0f, 1e-3f);

    // Inward from 102.4: the same ring comes first.
    EXPECT_FALSE(a->FindClearSpot(out, -102.4f));
    EXPECT_VEC_NEAR(out, 550 + std::sin(ang) * 102.4f, 100 + std::cos(ang) * 102.4f, 0.0f, 1e-3f);

    // Nothing clear: the origin and true.
    trials.blocked = [](const zavVec3 &) { return true; };
    // Filled with other values first, to show that a failed search does write the origin into the
    // result.
    out.Set(1, 2, 3);
    EXPECT_TRUE(a->FindClearSpot(out, 120.0f));
    EXPECT_VEC_NEAR(out, 550.0f, 100.0f, 0.0f, 0.0f);
    // With everything blocked, an unbounded or undefined distance could keep the search going for
    // good, so these two calls check above all that it ends.
    EXPECT_TRUE(a->FindClearSpot(out, INFINITY));
    EXPECT_TRUE(a->FindClearSpot(out, NAN));

    // Everything clear at once: the origin itself, false.
    trials.blocked = nullptr;
    // A distance of zero still tests the actor's own place before giving up.
    EXPECT_FALSE(a->FindClearSpot(out, 0.0f));
    EXPECT_VEC_NEAR(out, 550.0f, 100.0f, 0.0f, 0.0f);
}

TEST_F(ActorTickTest, GetAvoidanceAngleTable) {
    ASSERT_TRUE(Load(SampleMap()));
    // Added on top of the first free direction, to the same side. One step of 22.5 degrees plus
    // the nudge of 11.25 turns the actor by 33.75.
    const float nudge = zavMath::Deg2Rad(11.25f);
    struct Case {
        const char *name;
        std::function<bool(const zavVec3 &)> blocked;
        bool odd;
        float expected;
    } cases[] = {
        {"clear", nullptr, true, 0.0f},
        {"right free (odd)", [](const zavVec3 &p) { return p.x < 700.5f; }, true, TICK_PI / 8 + nudge},
        {"left free (odd)", [](const zavVec3 &p) { return p.x > 699.5f; }, true, -TICK_PI / 8 - nudge},
        {"left free (even)", [](const zavVec3 &p) { return p.x > 699.5f; }, false, -TICK_PI / 8 - nudge},
        {"nothing free", [](const zavVec3 &) { return true; }, true, 0.0f},
    };
    for (const Case &c : cases) {
        zavActor *a = nullptr;
        // An object id of the wanted parity.
        do {
            a = Spawn(nullptr, zavVec3(700, 200, 0), 0);
        } while (((a->ObjID() & 1) != 0) != c.odd);
        a->SetRadius(10.0f);
        a->AnswerTrialMovesWith(&trials);
        // Set for each row, since all the actors share the one trial object; a null rule blocks
        // nothing.
        trials.blocked = c.blocked;
        EXPECT_NEAR(a->GetAvoidanceAngle(zavVec3(700, 400, 0), 2.0f), c.expected, 1e-5f) << c.name;
    }
    trials.blocked = nullptr;

    zavActor *still = Spawn(nullptr, zavVec3(700, 200, 0), 0);
    still->RaiseFlags(AF_STATIONARY);
    still->SetYaw(1.25f);
    still->AnswerTrialMovesWith(&trials);
    trials.moves.clear();
    // A stationary actor gets its own yaw back without a single probe, whatever the target is.
    EXPECT_FLOAT_EQ(still->GetAvoidanceAngle(zavVec3(0, 0, 0), 2.0f), 1.25f);
    EXPECT_TRUE(trials.moves.empty());

    // A blocked direct way with wall hit flags marks the wall.
    zavActor *walled = Spawn(nullptr, zavVec3(700, 200, 0), 0);
    walled->AnswerTrialMovesWith(&trials);
    trials.blocked = [](const zavVec3 &p) { return p.y > 300; };
    // The wall flag depends on what the blocked probe reports as hit, so the test sets these bits
    // by hand.
    trials.hitFlags = 0x4;
    walled->GetAvoidanceAngle(zavVec3(700, 400, 0), 2.0f);
    EXPECT_TRUE(walled->Flags() & AF_COLLIDEDWITHWALL);
}

TEST_F(ActorTickTest, MeleeObjectHitsSolidActorsOfOtherTypesInReach) {
    ASSERT_TRUE(Load(SampleMap()));
    ParseTickDefs(gameDefs.DamageDefs(), "slash { damage 10 }\n");
    zavActor *attacker = Spawn(nullptr, zavVec3(700, 200, 0), 0);
    attacker->SetActorType(1);
    // The box is given explicitly, because the attack extends it by the offset point and the
    // checks at the end compare against these numbers.
    attacker->SetBBox(zavBBox(zavVec3(-10, -10, 0), zavVec3(10, 10, 50)));
    attacker->SetRadius(20.0f);

    struct Victim {
        const char *name;
        zavVec3 origin;
        int type;
        uint32_t flags;
        bool hit;
    } victims[] = {
        {"near", zavVec3(700, 260, 0), 2, AF_SOLID, true},
        {"same type", zavVec3(700, 260, 0), 1, AF_SOLID, false},
        {"not solid", zavVec3(700, 260, 0), 2, 0, false},
        {"far", zavVec3(700, 600, 0), 2, AF_SOLID, false},
        // Radius 1 + 20.48 > 0.5 * distance to the centre: inside at 42, not at 44.
        {"edge inside", zavVec3(700, 250 + 42, -20), 2, AF_SOLID, true},
        {"edge outside", zavVec3(700, 250 + 44, -20), 2, AF_SOLID, false},
    };
    // Kept in the same order as the table, so that an index finds both the actor and its row.
    std::vector<zavActor *> actors;
    for (const Victim &v : victims) {
        zavActor *a = Spawn(nullptr, v.origin, 0);
        a->SetActorType(v.type);
        a->RaiseFlags(v.flags);
        a->SetHeight(40.0f);
        a->SetRadius(1.0f);  // filed in the tree with its spawn radius, which reaches the search box
        a->SetHealth(100);
        actors.push_back(a);
    }
    // The attacker is solid too and stands within its own reach, so its unchanged health shows
    // that it does not hit itself.
    attacker->RaiseFlags(AF_SOLID);
    attacker->MeleeObject("slash", zavVec3(0, 50, 0), 2.0f);
    for (size_t i = 0; i < actors.size(); i++) {
        // One hit of the "slash" definition takes 10 off 100. A victim struck twice would end at
        // 80.
        EXPECT_EQ(actors[i]->Health(), victims[i].hit ? 90 : 100) << victims[i].name;
    }
    EXPECT_EQ(attacker->Health(), 100);
    // The bbox grew to hold the offset point, in its own terms.
    EXPECT_FLOAT_EQ(attacker->BBox().max.y, 50.0f);
    EXPECT_FLOAT_EQ(attacker->BBox().min.y, -10.0f);

    // An unknown damage name hits with no definition: nothing happens.
    attacker->MeleeObject("none", zavVec3(0, 50, 0), 2.0f);
    EXPECT_EQ(actors[0]->Health(), 90);
}

TEST_F(ActorTickTest, InteractActorsAtPositionCallsTheScriptFunction) {
    ASSERT_TRUE(Load(SampleMap()));
    zavDict def;
    def.Add("scriptClass", "S");
    zavActor *caller = Spawn(&def, zavVec3(700, 200, 0), 0);
    caller->RaiseFlags(AF_SOLID);
    caller->SetBBox(zavBBox(zavVec3(-10, -10, 0), zavVec3(10, 10, 50)));
    caller->SetRadius(20.0f);
    zavActor *near1 = Spawn(nullptr, zavVec3(800, 310, 0), 0);
    zavActor *near2 = Spawn(nullptr, zavVec3(810, 300, 0), 0);
    // Stands exactly on the point but is not solid, so the nearest actor is the one that must not
    // be called.
    zavActor *soft = Spawn(nullptr, zavVec3(800, 300, 0), 0);
    zavActor *far = Spawn(nullptr, zavVec3(300, 900, 0), 1);
    near1->RaiseFlags(AF_SOLID);
    near2->RaiseFlags(AF_SOLID);
    far->RaiseFlags(AF_SOLID);
    (void)soft;

    // The function is looked up in the caller's script and gets the found actor as its argument.
    // This is why the victims need no script of their own.
    TickScript *s = Script(caller);
    caller->InteractActorsAtPosition(zavVec3(800, 300, 0), "Poke", 1, 2, 3, 4);
    EXPECT_EQ(s->lastDecl, "Poke");
    ASSERT_EQ(s->calls.size(), 2u);
    for (const TickScriptCall &c : s->calls) {
        // The order in which the two are found is left open on purpose, as it depends on how they
        // are filed.
        EXPECT_TRUE(c.actor == near1 || c.actor == near2);
        EXPECT_EQ(c.a, 1.0f);
        EXPECT_EQ(c.b, 2.0f);
        EXPECT_EQ(c.c, 3.0f);
        EXPECT_EQ(c.d, 4.0f);
    }

    // A missing declaration calls nothing, nor does an empty name.
    s->calls.clear();
    s->hasFunction = false;
    caller->InteractActorsAtPosition(zavVec3(800, 300, 0), "Gone");
    // The lookup would succeed again, so it is the empty name that prevents the second call.
    s->hasFunction = true;
    caller->InteractActorsAtPosition(zavVec3(800, 300, 0), "");
    EXPECT_TRUE(s->calls.empty());
    // A failed call stops the walk of that node.
    s->executes = false;
    caller->InteractActorsAtPosition(zavVec3(800, 300, 0), "Poke");
    // Two actors are in reach, but the first failure ends the walk, so one call is recorded.
    EXPECT_EQ(s->calls.size(), 1u);
}

TEST_F(ActorTickTest, KnifeAttackAchievementForThreeKillsByThePlayer) {
    ASSERT_TRUE(Load(SampleMap()));
    zavDict def;
    def.Add("scriptClass", "S");
    struct Case {
        const char *name;
        bool player;
        const char *function;
        int victims;
        int16_t health;  // of each victim before
        bool achieved;
    } cases[] = {
        {"three kills", true, "KnifeAttack", 3, 5, true},      {"two kills", true, "KnifeAttack", 2, 5, false},
        {"not the player", false, "KnifeAttack", 3, 5, false}, {"other function", true, "Stab", 3, 5, false},
        {"already dead", true, "KnifeAttack", 3, 0, false},
    };
    for (const Case &c : cases) {
        // Victims of the row before would still stand at the same point and be counted, so every
        // row starts with no objects.
        objectManager.RemoveAllObjects();
        achievements.set.clear();
        zavActor *caller =
            c.player ? Spawn<zavPuppet>(&def, zavVec3(700, 200, 0), 0) : Spawn(&def, zavVec3(700, 200, 0), 0);
        caller->SetBBox(zavBBox(zavVec3(-10, -10, 0), zavVec3(10, 10, 50)));
        for (int i = 0; i < c.victims; i++) {
            // One unit apart, so that all the victims lie within reach of the same point.
            zavActor *v = Spawn(nullptr, zavVec3(800.0f + static_cast<float>(i), 300, 0), 0);
            v->RaiseFlags(AF_SOLID);
            v->SetHealth(c.health);
        }
        // Kills the victim from within the script call, as a real knife function would. A kill
        // counts when the health drops to zero or less during the call, so victims with no health
        // to begin with add nothing.
        Script(caller)->onCall = [](zavActor *victim) { victim->SetHealth(-1); };
        caller->InteractActorsAtPosition(zavVec3(800, 300, 0), c.function);
        // Compares the whole list, so the achievement has to be set exactly once and no other
        // number may be set with it.
        EXPECT_EQ(achievements.set, c.achieved ? std::vector<int>{5} : std::vector<int>{}) << c.name;
    }
}

TEST_F(ActorTickTest, InflictGenericDamageAndRunFxEvent) {
    zavActor *a = Spawn(nullptr);
    zavActor *b = Spawn(nullptr);
    a->SetHealth(50);
    a->InflictGenericDamage(b, 20);
    EXPECT_EQ(a->Health(), 30);
    // An attacker is optional. The health goes from 30 to -10 and is not held at zero, and the
    // actor is marked dead by the same call.
    a->InflictGenericDamage(nullptr, 40);
    EXPECT_EQ(a->Health(), -10);
    EXPECT_TRUE(a->Flags() & AF_DEAD);
    // An unknown event leaves the actor idle.
    a->RunFxEvent("noSuchEvent");
    // -1 is the value of an actor with no effect command running, so a name that is not found must
    // not leave a command half started.
    EXPECT_EQ(a->FxState().fxCommand, -1);
}

}  // namespace
