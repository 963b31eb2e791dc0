// Game objects: construction and spawn, counted references and targets, the
// object tick with its release of stale objects, the level-end sweep,
// construction by class name, sounds and the information dump.
#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "framework/session.h"
#include "framework/str.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/gameObject.h"
#include "game/base/gameRun.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/gameLocal.h"
#include "game/world/objectManager.h"
#include "game/world/worldObject.h"
#include "support/fatalCapture.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"

namespace {

// What the test objects did, in order: "tick 3", "remove 3", "destroy 3".
std::vector<std::string> g_events;

void Log(const char *what, int32_t id) { g_events.push_back(std::string(what) + " " + std::to_string(id)); }

}  // namespace

// A concrete game object that logs its ticks, removals and destruction; a
// test can give it extra work to do in its tick.
class zavTestThing : public zavGameObject {
    ZAV_CLASS_PROTOTYPE(zavTestThing);

public:
    ~zavTestThing() override { Log("destroy", ObjID()); }
    void Tick() override {
        Log("tick", ObjID());
        m_ticks++;
        if (m_onTick) {
            m_onTick(this);
        }
    }
    void Remove() override {
        Log("remove", ObjID());
        zavGameObject::Remove();
    }

    int m_ticks = 0;
    std::function<void(zavTestThing *)> m_onTick;
};

// Pooled kinds, as effects and trails are.
class zavTestPooled : public zavTestThing {
    ZAV_CLASS_PROTOTYPE(zavTestPooled);
};

class zavTestPooledChild : public zavTestPooled {
    ZAV_CLASS_PROTOTYPE(zavTestPooledChild);
};

// The player's pawn, the one class that ticks during a cinematic freeze,
// logging as the test objects do (its own think is not run).
class zavTestPawn : public zavPuppet {
    ZAV_CLASS_PROTOTYPE(zavTestPawn);

public:
    ~zavTestPawn() override { Log("destroy", ObjID()); }
    void Tick() override { Log("tick", ObjID()); }
    void Remove() override {
        Log("remove", ObjID());
        zavPuppet::Remove();
    }
};

// Overrides the sound slot, to see that the indexed form goes through it.
class zavTestLoud : public zavTestThing {
    ZAV_CLASS_PROTOTYPE(zavTestLoud);

public:
    void PlaySound(const zavStr &shader) override { g_events.push_back(std::string("loud ") + shader.c_str()); }
};

// A world object, the first kind whose own sound calls reach the shaders.
class zavTestSounding : public zavWorldObject {
public:
    void Tick() override {}
};

// Run-time typed, but no game object.
class zavTestNotGameObject : public zavObject {
    ZAV_CLASS_PROTOTYPE(zavTestNotGameObject);
};

ZAV_CLASS_DECLARATION(zavGameObject, zavTestThing)
ZAV_CLASS_DECLARATION(zavTestThing, zavTestPooled)
ZAV_CLASS_DECLARATION(zavTestPooled, zavTestPooledChild)
ZAV_CLASS_DECLARATION(zavPuppet, zavTestPawn)
ZAV_CLASS_DECLARATION(zavTestThing, zavTestLoud)
ZAV_CLASS_DECLARATION(zavObject, zavTestNotGameObject)

namespace {

template <typename T = zavTestThing>
T *SpawnThing(const char *className = "zavTestThing") {
    zavGameObject *o = objectManager.ConstructObject(className);
    o->CallSpawn();
    return static_cast<T *>(o);
}

// objIDs of gameObjectList, front to back.
std::vector<int32_t> ListedIDs() {
    std::vector<int32_t> ids;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        ids.push_back(o->ObjID());
    }
    return ids;
}

bool Listed(const zavGameObject *obj) {
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        if (o == obj)
            return true;
    }
    return false;
}

std::string Ev(const char *what, const zavGameObject *o) {
    return std::string(what) + " " + std::to_string(o->ObjID());
}

// The very first spawn of the run happens here, before any test.
int32_t g_idBeforeAnySpawn = -1;
int32_t g_firstSpawnedID = -1;

class FirstSpawnEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Before any case's run: the level's end below clears the run's pawn.
        EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
        g_idBeforeAnySpawn = nextObjectID;
        zavGameObject *o = SpawnThing();
        g_firstSpawnedID = o->ObjID();
        objectManager.RemoveAllObjects();
        EXPECT_EQ(std::string(gameRun.End().c_str()), "");
    }
};

::testing::Environment *const g_firstSpawnEnv = ::testing::AddGlobalTestEnvironment(new FirstSpawnEnvironment);

std::vector<zavGameObject *> g_pooled;
void PoolFree(zavGameObject *o) {
    Log("pool", o->ObjID());
    g_pooled.push_back(o);
}

class GameObjects : public ::testing::Test {
protected:
    void SetUp() override {
        objectManager.RemoveAllObjects();
        m_liveBlocks = g_heapObject.LiveBlocks();
        g_events.clear();
        g_pooled.clear();
        runState.FreezeObjects(false);
    }
    void TearDown() override {
        runState.FreezeObjects(false);
        objectManager.RemoveAllObjects();
        objectManager.SetObjectPool(&zavTestPooled::Type, nullptr);
        for (zavGameObject *o : g_pooled)
            delete o;
        g_pooled.clear();
        gameDefs.SoundLookup().Reset();
        // Every object a test made is gone again.
        EXPECT_EQ(g_heapObject.LiveBlocks(), m_liveBlocks);
        EXPECT_TRUE(gameObjectList.IsEmpty());
    }

    int m_liveBlocks = 0;
};

TEST(GameObjectClass, RecordIsAbstractWithItsSpawnRoutine) {
    const zavRTTI *r = zavRTTI::Get("zavGameObject");
    ASSERT_EQ(r, &zavGameObject::Type);
    EXPECT_EQ(r->GetSuper(), &zavObject::Type);
    ASSERT_NE(r->GetCreate(), nullptr);
    EXPECT_EQ(r->GetCreate()(), nullptr);
    EXPECT_EQ(r->GetSpawn(), static_cast<zavSpawnFunction>(&zavGameObject::Spawn));
    EXPECT_EQ(zavRTTI::CreateObject("zavGameObject"), nullptr);
}

TEST(GameObjectClass, FirstObjectOfTheRunIsNumberOne) {
    EXPECT_EQ(g_idBeforeAnySpawn, 0);
    EXPECT_EQ(g_firstSpawnedID, 1);
}

TEST(GameState, DefaultsOfANewGameObject) {
    zavGameLocal game;
    EXPECT_EQ(runState.GameSpeed(), 1.0f);
    EXPECT_EQ(runState.TimeScale(), 1.0f);
    EXPECT_EQ(runState.CheatFlags(), 0u);
    EXPECT_EQ(levelPawn.Puppet(), nullptr);
    EXPECT_EQ(gameDefs.SoundLookup().Length(), 0u);
    EXPECT_EQ(GCF_BIGHEADS | GCF_TINYENEMIES | GCF_PURDYCOLORS, 0xBu);
}

TEST_F(GameObjects, ConstructedObjectIsNotListed) {
    zavTestThing *o = static_cast<zavTestThing *>(objectManager.ConstructObject("zavTestThing"));
    EXPECT_EQ(o->Origin(), zavVec3(0, 0, 0));
    EXPECT_EQ(o->Scale(), zavVec3(1, 1, 1));
    EXPECT_EQ(static_cast<float>(o->Yaw()), 0.0f);
    EXPECT_EQ(static_cast<float>(o->Pitch()), 0.0f);
    EXPECT_EQ(static_cast<float>(o->Roll()), 0.0f);
    EXPECT_EQ(o->GetTarget(), nullptr);
    EXPECT_EQ(o->RefCount(), 0);
    EXPECT_EQ(o->TimeStamp(), 0);
    EXPECT_EQ(o->ObjID(), 0);
    EXPECT_FALSE(o->IsStale());
    EXPECT_FALSE(o->InObjectList());
    EXPECT_EQ(o->ListOwner(), nullptr);
    EXPECT_TRUE(gameObjectList.IsEmpty());
    // Unlinking an object that is in no list does no harm.
    o->Unlink();
    o->Unlink();
    EXPECT_FALSE(o->InObjectList());
    delete o;
}

TEST_F(GameObjects, SpawnListsNewestFirstWithSerialNumbersAndTime) {
    const int32_t before = nextObjectID;
    session.m_time = 4321;
    zavTestThing *a = SpawnThing();
    session.m_time = 4338;
    zavTestThing *b = SpawnThing();
    zavTestThing *c = SpawnThing();

    EXPECT_EQ(a->ObjID(), before + 1);
    EXPECT_EQ(b->ObjID(), before + 2);
    EXPECT_EQ(c->ObjID(), before + 3);
    EXPECT_EQ(nextObjectID, before + 3);
    EXPECT_EQ(a->TimeStamp(), 4321);
    EXPECT_EQ(c->TimeStamp(), 4338);
    EXPECT_EQ(a->ListOwner(), a);
    EXPECT_EQ(ListedIDs(), (std::vector<int32_t>{c->ObjID(), b->ObjID(), a->ObjID()}));
    session.m_time = 0;
}

TEST_F(GameObjects, IdsAreNeverReusedAcrossLevels) {
    zavTestThing *a = SpawnThing();
    const int32_t first = a->ObjID();
    objectManager.RemoveAllObjects();
    zavTestThing *b = SpawnThing();
    EXPECT_EQ(b->ObjID(), first + 1);
}

TEST_F(GameObjects, SpawnAgainResetsTheObject) {
    zavTestThing *holder = SpawnThing();
    zavTestThing *target = SpawnThing();
    zavTestThing *o = SpawnThing();
    o->SetTarget(target);
    holder->SetTarget(o);
    o->SetScale(zavVec3(2, 3, 4));
    o->Remove();
    const int32_t oldID = o->ObjID();

    o->CallSpawn();
    EXPECT_EQ(o->RefCount(), 0);
    EXPECT_EQ(o->GetTarget(), nullptr);
    EXPECT_EQ(target->RefCount(), 0);
    EXPECT_FALSE(o->IsStale());
    EXPECT_EQ(o->Scale(), zavVec3(1, 1, 1));
    EXPECT_GT(o->ObjID(), oldID);
    // Listed once, at the front.
    EXPECT_EQ(ListedIDs(), (std::vector<int32_t>{o->ObjID(), target->ObjID(), holder->ObjID()}));
    holder->SetTarget(nullptr);
}

TEST_F(GameObjects, ReferenceCountsNeverGoBelowZero) {
    // '+' is AddRef, '-' RemoveRef; each returns the count after it.
    struct Case {
        const char *ops;
        std::vector<int> counts;
    } cases[] = {
        {"-", {0}},
        {"--", {0, 0}},
        {"+", {1}},
        {"+-", {1, 0}},
        {"++-", {1, 2, 1}},
        {"+---+", {1, 0, 0, 0, 1}},
        {"++--+", {1, 2, 1, 0, 1}},
    };
    for (const Case &c : cases) {
        zavTestThing *o = SpawnThing();
        std::vector<int> got;
        for (const char *p = c.ops; *p; p++) {
            got.push_back(*p == '+' ? o->AddRef() : o->RemoveRef());
            EXPECT_EQ(o->RefCount(), got.back());
        }
        EXPECT_EQ(got, c.counts) << c.ops;
        while (o->RefCount() > 0)
            o->RemoveRef();
    }
}

TEST_F(GameObjects, TargetsHoldACountedReference) {
    zavTestThing *a = SpawnThing();
    zavTestThing *b = SpawnThing();
    zavTestThing *holder = SpawnThing();
    zavTestThing *other = SpawnThing();

    // Each row: the target to set, then a's and b's counts afterwards.
    struct Step {
        zavGameObject *target;
        int aCount, bCount;
    } steps[] = {
        {a, 1, 0},       {a, 1, 0},  // the same target again changes nothing
        {b, 0, 1},                   // switching lets go of the old one
        {nullptr, 0, 0}, {nullptr, 0, 0}, {b, 0, 1},
    };
    for (const Step &s : steps) {
        holder->SetTarget(s.target);
        EXPECT_EQ(holder->GetTarget(), s.target);
        EXPECT_EQ(a->RefCount(), s.aCount);
        EXPECT_EQ(b->RefCount(), s.bCount);
    }
    // Two holders count twice.
    other->SetTarget(b);
    EXPECT_EQ(b->RefCount(), 2);
    // A count already taken to 0 by someone else stays at 0 when the holder lets go.
    b->RemoveRef();
    b->RemoveRef();
    holder->SetTarget(nullptr);
    EXPECT_EQ(b->RefCount(), 0);
    other->SetTarget(nullptr);
    EXPECT_EQ(b->RefCount(), 0);
}

TEST_F(GameObjects, UnlinkLeavesTheListAndDropsTheTarget) {
    zavTestThing *target = SpawnThing();
    zavTestThing *o = SpawnThing();
    o->SetTarget(target);
    o->Unlink();
    EXPECT_FALSE(Listed(o));
    EXPECT_FALSE(o->InObjectList());
    EXPECT_EQ(o->GetTarget(), nullptr);
    EXPECT_EQ(target->RefCount(), 0);
    o->Unlink();
    EXPECT_EQ(ListedIDs(), std::vector<int32_t>{target->ObjID()});
    delete o;
}

TEST_F(GameObjects, RemoveOnlyMarksStale) {
    zavTestThing *target = SpawnThing();
    zavTestThing *o = SpawnThing();
    o->SetTarget(target);
    o->Remove();
    EXPECT_TRUE(o->IsStale());
    EXPECT_TRUE(Listed(o));
    EXPECT_EQ(o->GetTarget(), target);
    EXPECT_EQ(target->RefCount(), 1);
    o->SetTarget(nullptr);
}

TEST_F(GameObjects, TickRunsFrontToBack) {
    zavTestThing *a = SpawnThing();
    zavTestThing *b = SpawnThing();
    zavTestThing *c = SpawnThing();
    objectManager.UpdateGameObjects();
    EXPECT_EQ(g_events, (std::vector<std::string>{Ev("tick", c), Ev("tick", b), Ev("tick", a)}));
    EXPECT_EQ(objectManager.NumTickedObjects(), 3);

    // The level's end ticked nobody: the statistics line says so before the
    // next level's first tick.
    objectManager.RemoveAllObjects();
    EXPECT_EQ(objectManager.NumTickedObjects(), 0);
    g_events.clear();
    objectManager.UpdateGameObjects();
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(objectManager.NumTickedObjects(), 0);
}

TEST_F(GameObjects, StaleObjectsAreFreedRightAfterTheirTickWhenUnreferenced) {
    // Newest first: holder, c, b, a. An unreferenced stale object goes
    // right after its own tick; the walk goes on behind it.
    zavTestThing *a = SpawnThing();
    zavTestThing *b = SpawnThing();
    zavTestThing *c = SpawnThing();
    zavTestThing *holder = SpawnThing();
    const std::string bID = std::to_string(b->ObjID());
    b->Remove();
    g_events.clear();
    objectManager.UpdateGameObjects();
    EXPECT_EQ(g_events, (std::vector<std::string>{Ev("tick", holder), Ev("tick", c), "tick " + bID, "destroy " + bID,
                                                  Ev("tick", a)}));
    EXPECT_EQ(objectManager.NumTickedObjects(), 4);
    EXPECT_EQ(ListedIDs(), (std::vector<int32_t>{holder->ObjID(), c->ObjID(), a->ObjID()}));

    // A targeted object is neither freed nor unlinked; it keeps ticking.
    holder->SetTarget(a);
    a->Remove();
    for (int i = 0; i < 3; i++) {
        g_events.clear();
        objectManager.UpdateGameObjects();
        EXPECT_EQ(g_events, (std::vector<std::string>{Ev("tick", holder), Ev("tick", c), Ev("tick", a)}));
        EXPECT_TRUE(Listed(a));
    }
    // The first tick after the last reference goes frees it.
    holder->SetTarget(nullptr);
    const std::string aID = std::to_string(a->ObjID());
    g_events.clear();
    objectManager.UpdateGameObjects();
    EXPECT_EQ(g_events, (std::vector<std::string>{Ev("tick", holder), Ev("tick", c), "tick " + aID, "destroy " + aID}));
    EXPECT_EQ(ListedIDs(), (std::vector<int32_t>{holder->ObjID(), c->ObjID()}));
}

TEST_F(GameObjects, FreeingAStaleObjectLetsGoOfItsTarget) {
    zavTestThing *target = SpawnThing();
    zavTestThing *o = SpawnThing();
    o->SetTarget(target);
    target->Remove();
    o->Remove();
    // o is ticked first (newest), freed, and lets go of target, which is
    // then freed after its own tick in the same update.
    objectManager.UpdateGameObjects();
    EXPECT_TRUE(gameObjectList.IsEmpty());
}

TEST_F(GameObjects, WorkDoneInsideATick) {
    zavTestThing *a = SpawnThing();
    zavTestThing *b = SpawnThing();
    zavTestThing *spawned = nullptr;
    // b spawns a new object and removes itself; a removes itself.
    b->m_onTick = [&](zavTestThing *self) {
        if (self->m_ticks == 1) {
            spawned = SpawnThing();
            self->Remove();
        }
    };
    a->m_onTick = [](zavTestThing *self) { self->Remove(); };
    const std::string aID = std::to_string(a->ObjID()), bID = std::to_string(b->ObjID());
    objectManager.UpdateGameObjects();
    // The new object went in front of b and waits for the next update.
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(g_events, (std::vector<std::string>{"tick " + bID, "remove " + bID, "destroy " + bID, "tick " + aID,
                                                  "remove " + aID, "destroy " + aID}));
    EXPECT_EQ(objectManager.NumTickedObjects(), 2);
    EXPECT_EQ(ListedIDs(), std::vector<int32_t>{spawned->ObjID()});
    g_events.clear();
    objectManager.UpdateGameObjects();
    EXPECT_EQ(g_events, std::vector<std::string>{Ev("tick", spawned)});
}

TEST_F(GameObjects, ARemovedNeighbourStillTicksOnceBeforeItIsFreed) {
    zavTestThing *a = SpawnThing();
    zavTestThing *b = SpawnThing();
    b->m_onTick = [a](zavTestThing *) { a->Remove(); };
    const std::string aID = std::to_string(a->ObjID());
    objectManager.UpdateGameObjects();
    EXPECT_EQ(g_events, (std::vector<std::string>{Ev("tick", b), "remove " + aID, "tick " + aID, "destroy " + aID}));
    EXPECT_EQ(ListedIDs(), std::vector<int32_t>{b->ObjID()});
}

TEST_F(GameObjects, FreezeObjectsTicksOnlyThePuppet) {
    zavTestThing *a = SpawnThing();
    zavTestPawn *puppet = SpawnThing<zavTestPawn>("zavTestPawn");
    zavTestThing *b = SpawnThing();
    a->Remove();
    levelPawn.Set(puppet);
    runState.FreezeObjects(true);
    g_events.clear();
    objectManager.UpdateGameObjects();
    EXPECT_EQ(g_events, std::vector<std::string>{Ev("tick", puppet)});
    EXPECT_EQ(objectManager.NumTickedObjects(), 1);
    // The stale object was not ticked, so it was not freed either.
    EXPECT_TRUE(Listed(a));

    runState.FreezeObjects(false);
    g_events.clear();
    const std::string aID = std::to_string(a->ObjID());
    objectManager.UpdateGameObjects();
    EXPECT_EQ(g_events, (std::vector<std::string>{Ev("tick", b), Ev("tick", puppet), "tick " + aID, "destroy " + aID}));
    EXPECT_EQ(levelPawn.Puppet(), puppet);
}

TEST_F(GameObjects, RemoveAllObjectsRemovesEveryoneBeforeFreeingAnyone) {
    zavTestThing *a = SpawnThing();
    zavTestThing *b = SpawnThing();
    zavTestPawn *puppet = SpawnThing<zavTestPawn>("zavTestPawn");
    // Targets in a ring: nobody would ever be unreferenced without the first pass.
    a->SetTarget(b);
    b->SetTarget(puppet);
    puppet->SetTarget(a);
    levelPawn.Set(puppet);
    const std::string aID = std::to_string(a->ObjID()), bID = std::to_string(b->ObjID()),
                      pID = std::to_string(puppet->ObjID());

    objectManager.RemoveAllObjects();
    EXPECT_EQ(g_events, (std::vector<std::string>{"remove " + pID, "remove " + bID, "remove " + aID, "destroy " + pID,
                                                  "destroy " + bID, "destroy " + aID}));
    EXPECT_TRUE(gameObjectList.IsEmpty());
    EXPECT_EQ(levelPawn.Puppet(), nullptr);
    // Nothing is left to tick or free.
    g_events.clear();
    objectManager.RemoveAllObjects();
    objectManager.UpdateGameObjects();
    EXPECT_TRUE(g_events.empty());
}

// Released while held (a sound playing on it as its level ends): out of the
// list and kept, then freed by the holder's last RemoveRef, which nobody
// else would ever free it after.
TEST_F(GameObjects, AHeldObjectIsUnlinkedAndFreedByItsHoldersLastRemoveRef) {
    zavTestThing *o = SpawnThing();
    o->AddRef();
    o->AddRef();
    o->Remove();
    g_events.clear();
    EXPECT_FALSE(objectManager.ReleaseObject(o));
    EXPECT_FALSE(Listed(o));
    EXPECT_TRUE(o->IsReleased());
    EXPECT_EQ(g_events, std::vector<std::string>{});
    // Out of the list: the tick no longer sees it.
    objectManager.UpdateGameObjects();
    EXPECT_EQ(objectManager.NumTickedObjects(), 0);
    const std::string id = std::to_string(o->ObjID());
    EXPECT_EQ(o->RemoveRef(), 1);
    EXPECT_EQ(g_events, std::vector<std::string>{});
    EXPECT_EQ(o->RemoveRef(), 0);
    EXPECT_EQ(g_events, std::vector<std::string>{"destroy " + id});
    EXPECT_EQ(objectManager.NumKept(), 0);
}

TEST_F(GameObjects, PooledClassesGoBackToTheirPool) {
    objectManager.SetObjectPool(&zavTestPooled::Type, PoolFree);
    // Class made, and whether the release pools it.
    struct Case {
        const char *className;
        bool pooled;
    } cases[] = {
        {"zavTestPooled", true},
        {"zavTestPooledChild", true},  // subclasses too
        {"zavTestThing", false},
    };
    for (const Case &c : cases) {
        g_events.clear();
        zavTestThing *o = SpawnThing(c.className);
        const std::string id = std::to_string(o->ObjID());
        o->Remove();
        objectManager.UpdateGameObjects();
        EXPECT_EQ(g_events,
                  (std::vector<std::string>{"remove " + id, "tick " + id, (c.pooled ? "pool " : "destroy ") + id}))
            << c.className;
        EXPECT_TRUE(gameObjectList.IsEmpty());
    }
    EXPECT_EQ(g_pooled.size(), 2u);

    // Without its hook the class is deleted like any other.
    objectManager.SetObjectPool(&zavTestPooled::Type, nullptr);
    zavTestThing *o = SpawnThing("zavTestPooled");
    const std::string id = std::to_string(o->ObjID());
    g_events.clear();
    objectManager.RemoveAllObjects();
    EXPECT_EQ(g_events, (std::vector<std::string>{"remove " + id, "destroy " + id}));
}

TEST_F(GameObjects, ConstructObjectFailuresAreFatal) {
    struct Case {
        const char *className;
        const char *message;
    } cases[] = {
        {"zavNoSuchThing", "zavObjectManager::ConstructObject: unknown class (\"zavNoSuchThing\")\n"},
        {"zavtestthing", "zavObjectManager::ConstructObject: unknown class (\"zavtestthing\")\n"},
        {"", "zavObjectManager::ConstructObject: unknown class (\"\")\n"},
        {nullptr, "zavObjectManager::ConstructObject: unknown class (\"(null)\")\n"},
        // Abstract: its record creates nothing.
        {"zavGameObject", "zavObjectManager::ConstructObject: could not spawn (\"zavGameObject\")\n"},
        {"zavObject", "zavObjectManager::ConstructObject: could not spawn (\"zavObject\")\n"},
        // Created, but not a game object: it could never be listed.
        {"zavTestNotGameObject", "zavObjectManager::ConstructObject: could not spawn (\"zavTestNotGameObject\")\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zavCatchFatal([&] { objectManager.ConstructObject(c.className); }), c.message)
            << (c.className ? c.className : "null");
    }
    // Success gives an object of exactly that class, not yet listed.
    zavGameObject *o = objectManager.ConstructObject("zavTestPooledChild");
    EXPECT_EQ(o->GetInfo(), &zavTestPooledChild::Type);
    EXPECT_TRUE(gameObjectList.IsEmpty());
    delete o;
}

TEST_F(GameObjects, LevelUnloadFromInsideATickIsCaught) {
    zavTestThing *o = SpawnThing();
    o->m_onTick = [](zavTestThing *) { objectManager.RemoveAllObjects(); };
    EXPECT_FATAL(objectManager.UpdateGameObjects(), "Assertion failed: !m_bUpdatingObjects");
    // Nothing was freed under the walk, and the next update runs normally.
    o->m_onTick = nullptr;
    objectManager.UpdateGameObjects();
    EXPECT_EQ(objectManager.NumTickedObjects(), 1);
}

TEST_F(GameObjects, SoundsGoThroughTheSoundShaders) {
    // Declared first: they outlive the sounds that hold them.
    zavTestSounding sounding, otherSounding;
    zavRecordingShaderSounds sounds;
    sounds.Install();
    zavRecordingShaderSounds::Mount({"fx/hiss", "door/open", "step", "boom"});
    zavRecordingShaderSounds::Mount("fx/hum", true);
    gameDefs.SoundLookup().Push("door/open");
    gameDefs.SoundLookup().Push("step");
    gameDefs.SoundLookup().Push("boom");
    // A plain game object is silent; the world object plays.
    SpawnThing()->PlaySound("fx/hiss");
    EXPECT_TRUE(sounds.plays.empty());
    zavTestSounding *o = &sounding;
    o->SetOrigin(zavVec3(1, 2, 3));

    o->PlaySound("fx/hiss");
    ASSERT_EQ(sounds.plays.size(), 1u);
    const zavRecordingShaderSounds::Played &c = sounds.plays[0];
    EXPECT_EQ(c.shader, "fx/hiss");
    EXPECT_EQ(c.volume, 1.0f);
    EXPECT_EQ(c.source, o);
    EXPECT_EQ(c.position.x, 1.0f);
    EXPECT_EQ(c.position.y, 2.0f);
    EXPECT_EQ(c.position.z, 3.0f);
    EXPECT_FALSE(c.keepPosition);
    EXPECT_FALSE(c.environment);

    // Index into the lookup list, and the shader played ("" for none).
    struct Case {
        int index;
        const char *shader;
    } cases[] = {
        {0, "door/open"}, {2, "boom"}, {1, "step"}, {-1, ""}, {3, ""}, {INT_MIN, ""}, {INT_MAX, ""},
    };
    for (const Case &k : cases) {
        sounds.Clear();
        o->PlaySoundByIndex(k.index);
        if (*k.shader == '\0') {
            EXPECT_TRUE(sounds.played.empty()) << k.index;
        } else {
            ASSERT_EQ(sounds.played.size(), 1u) << k.index;
            EXPECT_EQ(sounds.played[0], k.shader);
            EXPECT_EQ(sounds.sources[0], o);
        }
    }

    // StopLoopingSounds ends the object's loops only, StopSounds the rest;
    // another object's sounds play on. Each stop gives back the count the
    // sound held.
    zavTestSounding *other = &otherSounding;
    const int refs = o->RefCount();
    sounds.holdOneShots = true;
    other->PlaySound("fx/hum");
    o->PlaySound("fx/hum");
    o->PlaySound("fx/hiss");
    EXPECT_EQ(o->RefCount(), refs + 2);
    sounds.Clear();
    o->StopLoopingSounds();
    EXPECT_EQ(sounds.stopped, std::vector<zavGameObject *>{o});
    EXPECT_EQ(o->RefCount(), refs + 1);
    o->StopSounds();
    EXPECT_EQ(sounds.stopped, (std::vector<zavGameObject *>{o, o}));
    EXPECT_EQ(o->RefCount(), refs);
    sounds.Clear();
    other->StopSounds();
    EXPECT_EQ(sounds.stopped, std::vector<zavGameObject *>{other});
    sounds.holdOneShots = false;

    // The indexed form plays through the object's own sound slot.
    zavTestLoud *loud = SpawnThing<zavTestLoud>("zavTestLoud");
    g_events.clear();
    sounds.Clear();
    loud->PlaySoundByIndex(2);
    EXPECT_EQ(g_events, std::vector<std::string>{"loud boom"});
    EXPECT_TRUE(sounds.played.empty());
    sounds.Uninstall();
}

// An id the Sounds list has no entry for (past either end, or a gap in its
// numbers) plays nothing and is named once per id, with its first asker (the
// one given, else the object); an id with an entry says nothing. Reading the
// list again forgets the ids named.
TEST_F(GameObjects, ASoundIdWithoutAnEntryIsNamedOncePerIdWithItsFirstAsker) {
    zavTestSounding sounding;
    zavRecordingShaderSounds sounds;
    sounds.Install();
    zavRecordingShaderSounds::Mount({"door/open"});
    gameDefs.LoadFileLookup("defs/gameObjectTest_none.txt");
    gameDefs.SoundLookup().Push("door/open");
    gameDefs.SoundLookup().Push("");
    gameDefs.SoundLookup().Push("door/open");
    const auto warning = [](const char *id, const char *asker) {
        return std::string("Sound lookup: sound id ") + id + " was not found (asked for by " + asker +
               "); it plays no sound (the Sounds list of defs/fileLookup.txt has no such entry)\n";
    };
    const std::string script = "zActor.PlaySoundWithLookupID in maps/x.txt, line 3";
    const std::string area = "an event area of maps/hub.map";
    const struct {
        int id;
        const char *asker;
        std::string warned;  // "" for none
    } asks[] = {
        {0, script.c_str(), ""},
        {7, script.c_str(), warning("7", script.c_str())},
        {7, area.c_str(), ""},
        {7, nullptr, ""},
        {2, area.c_str(), ""},
        {1, area.c_str(), warning("1", area.c_str())},
        {1, script.c_str(), ""},
        {-1, nullptr, warning("-1", sounding.Describe().c_str())},
        {INT_MIN, script.c_str(), warning("-2147483648", script.c_str())},
    };
    for (const auto &a : asks) {
        SCOPED_TRACE(std::to_string(a.id) + " asked for by " + (a.asker ? a.asker : "null"));
        zavPrintCapture prints;
        sounds.Clear();
        sounding.PlaySoundByIndex(a.id, a.asker);
        EXPECT_EQ(prints.Text(), a.warned);
        EXPECT_EQ(sounds.played.size(), a.id == 0 || a.id == 2 ? 1u : 0u);
    }
    // A new list: the ids are named again.
    gameDefs.LoadFileLookup("defs/gameObjectTest_none.txt");
    zavPrintCapture prints;
    sounding.PlaySoundByIndex(7, area.c_str());
    EXPECT_EQ(prints.Text(), warning("7", area.c_str()));
    sounds.Uninstall();
}

TEST_F(GameObjects, PrintInfoWritesEveryField) {
    zavTestThing *target = SpawnThing();
    session.m_time = 250;
    zavTestThing *o = SpawnThing();
    session.m_time = 0;
    o->SetOrigin(zavVec3(1.5f, -2, 0.25f));
    o->SetScale(zavVec3(2, 2, 2));
    o->SetYaw(0.5f);
    o->SetPitch(-0.25f);
    o->SetRoll(4.0f);  // kept within [-pi, pi]
    o->SetTarget(target);
    o->AddRef();
    o->Remove();

    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    o->PrintInfo(f);
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof(buf), f))
        text += buf;
    std::fclose(f);

    char targetLine[64];
    // One "0x" before the address, whatever the C library's %p writes.
    std::snprintf(targetLine, sizeof(targetLine), "target = 0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(target));
    const float roll = o->Roll();
    EXPECT_NEAR(roll, 4.0f - 6.2831855f, 1e-5f);
    char rollLine[64];
    std::snprintf(rollLine, sizeof(rollLine), "roll = %f\n", static_cast<double>(roll));
    const std::string expected = std::string("classname = zavTestThing\n") +
                                 "vOrigin = 1.500000 -2.000000 0.250000\n"
                                 "vScale = 2.000000 2.000000 2.000000\n"
                                 "yaw = 0.500000\n"
                                 "pitch = -0.250000\n" +
                                 rollLine + targetLine + "timeStamp = 250\n" + "refCount = 1\n" +
                                 "objID = " + std::to_string(o->ObjID()) + "\n" + "bStale = 1\n";
    EXPECT_EQ(text, expected);
    o->RemoveRef();
    o->SetTarget(nullptr);
}

}  // namespace
