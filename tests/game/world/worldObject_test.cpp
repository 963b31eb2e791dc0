// World objects: defaults and spawn, world bounds, links into the object
// tree and sectors, height, water and ground queries, traces through the
// collision model, and damage definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/dict.h"
#include "framework/str.h"
#include "game/actors/actor.h"
#include "game/world/objectManager.h"
#include "game/world/worldObject.h"
#include "support/worldFakes.h"
#include "worldEventsFixture.h"

namespace {

// Holds the arguments of one OnDamage call as given. The pointers are borrowed: def and instigator
// mostly point at locals of a test's loop, so a record has to be read before those go out of
// scope.
struct DamageCall {
    zavWorldObject *instigator;
    zavDict *def;
    int amount;
};

}  // namespace

// A concrete world object that records its events.
class zavTestWorldThing : public zavWorldObject {
    ZAV_CLASS_PROTOTYPE(zavTestWorldThing);

public:
    // The counter is static and runs on through the whole program, counting objects on the stack
    // as well. A test therefore takes its value first and compares the difference.
    ~zavTestWorldThing() override { destroyed++; }
    // The node the object hangs by in its sector's list (or, here, on
    // another object as an attachment).
    zavLinkList<zavWorldObject> &SectorLink() { return m_sectorLink; }
    // Counts the call without passing it to the base class, so the object stays as it is and the
    // test can still read its origin.
    void OnOutOfBounds() override { outOfBounds++; }
    // Records without calling the base, so a victim can be hit many times in a row and nothing but
    // the list changes.
    void OnDamage(zavWorldObject *instigator, zavDict *def, int amount) override {
        damage.push_back({instigator, def, amount});
    }
    // Counts and then does the real removal. The order matters little, but the base call must
    // stay: the attachments test expects the object to be stale afterwards, not just counted.
    void Remove() override {
        removes++;
        zavWorldObject::Remove();
    }
    void PlaySound(const zavStr &shader) override { sounds.push_back(shader.c_str()); }

    int outOfBounds = 0;
    int removes = 0;
    std::vector<DamageCall> damage;
    std::vector<std::string> sounds;
    static int destroyed;
};

int zavTestWorldThing::destroyed = 0;

ZAV_CLASS_DECLARATION(zavWorldObject, zavTestWorldThing)

namespace {

// Records the moves asked for and answers with a set trace result.
class WorldObjectTest : public WorldTest {
protected:
    // Sound intervals are judged by the level's tick, so each test starts at 0 and puts it back,
    // whatever tick it set itself.
    void SetUp() override { levelState.SetTicks(0); }
    void TearDown() override {
        // This runs before the fixture's destructor unloads the map, so objects still filed in a
        // sector leave its list while the sector exists.
        objectManager.RemoveAllObjects();
        levelState.SetTicks(0);
    }

    // Makes an object on the heap and leaves it to TearDown. The sector is set and linked before
    // CallSpawn because the spawn reads the floor and ceiling heights from it. The origin is not
    // compared with the sector, so a test may file an object where it does not stand. With -1 the
    // object is in no sector, and no map need be loaded.
    zavTestWorldThing *Spawn(const zavVec3 &origin, int sector = -1) {
        auto *t = new zavTestWorldThing;
        t->SetOrigin(origin);
        if (sector >= 0) {
            t->AssumeSector(w.GetSector(sector));
            t->LinkToSector();
        }
        t->CallSpawn();
        return t;
    }
};

// An object scripts hold outlives the level's end until its last handle
// goes; when the scripts' engine is abandoned (a build left running at a
// quit) its handles never go, and what they held is freed with it, once.
TEST_F(WorldObjectTest, ObjectsKeptForScriptHandlesAreFreedOnceByTheirLastHandleOrWithTheEngine) {
    zavTestWorldThing *byHandle = Spawn(zavVec3(0, 0, 0));
    zavTestWorldThing *byEngine = Spawn(zavVec3(0, 0, 0));
    Spawn(zavVec3(0, 0, 0));
    // The first two objects get one script reference each and the third none, so the level's end
    // has one object to free and two to keep.
    byHandle->AddScriptRef();
    byEngine->AddScriptRef();
    const int before = zavTestWorldThing::destroyed;

    objectManager.RemoveAllObjects();
    EXPECT_EQ(zavTestWorldThing::destroyed - before, 1) << "only the unheld object goes with the level";
    EXPECT_TRUE(byHandle->IsReleased());
    EXPECT_TRUE(byEngine->IsReleased());

    // Dropping the reference and freeing are two steps: the count has to reach zero before the
    // manager is asked to free the object.
    byHandle->ReleaseScriptRef();
    objectManager.FreeIfUnheld(byHandle);
    EXPECT_EQ(zavTestWorldThing::destroyed - before, 2) << "the last handle frees its object";

    // byEngine never had ReleaseScriptRef called, so this call has to give up the handle on its
    // own. The repeat below must find nothing left to free, and the count stays at 3.
    objectManager.FreeScriptHeld();
    EXPECT_EQ(zavTestWorldThing::destroyed - before, 3) << "the abandoned engine's handles free what they held";
    objectManager.FreeScriptHeld();
    EXPECT_EQ(zavTestWorldThing::destroyed - before, 3) << "an object was freed twice";
}

// An object the engine still holds by a counted reference at the level's end
// (a sound record playing on it, the way a script's OnEndLevel leaves one) is
// out of the world and freed by its holder's last RemoveRef, alone or with
// script handles on it too; nothing is left for the quit's heap purge, whose
// lack of destructors leaked what the objects owned.
TEST_F(WorldObjectTest, ObjectsHeldByTheEngineAtTheLevelsEndAreFreedByTheirLastHolder) {
    const int before = zavTestWorldThing::destroyed;
    std::vector<zavTestWorldThing *> held;
    for (int i = 0; i < 3000; i++) {
        held.push_back(Spawn(zavVec3(0, 0, 0)));
        held.back()->AddRef();
    }
    // Index 7 is odd and 8 is even, so each of the two passes below meets exactly one object with
    // a second holder.
    zavTestWorldThing *alsoByScript = held[7];
    alsoByScript->AddScriptRef();
    zavTestWorldThing *twice = held[8];
    twice->AddRef();

    objectManager.RemoveAllObjects();
    EXPECT_TRUE(gameObjectList.IsEmpty());
    EXPECT_EQ(zavTestWorldThing::destroyed, before) << "freed while still held";
    // Held objects leave the game's object list but are still counted by the manager, which is how
    // it knows what is waiting for a last holder.
    EXPECT_EQ(objectManager.NumKept(), 3000);
    for (zavTestWorldThing *t : held) {
        ASSERT_TRUE(t->IsReleased());
    }

    // Let go in an order unlike the keeping: each goes with its last holder.
    for (size_t i = 0; i < held.size(); i += 2) {
        // The even indices from 0 to 2998 are 1500 objects. Index 8 has two references and
        // survives its first RemoveRef, so 1499 are destroyed. The freed pointers stay in the
        // vector and must not be followed again.
        held[i]->RemoveRef();
    }
    EXPECT_EQ(zavTestWorldThing::destroyed - before, 1500 - 1) << "the one held twice stays";
    // Walks the odd indices from 2999 down to 1. The index is unsigned, so 1 - 2 wraps to a huge
    // value and the test against size() ends the loop. Of these 1500 objects, index 7 stays for
    // its script handle, which makes 1499 + 1499 = 2998 destroyed.
    for (size_t i = held.size() - 1; i < held.size(); i -= 2) {
        held[i]->RemoveRef();
    }
    EXPECT_EQ(zavTestWorldThing::destroyed - before, 3000 - 2) << "the ones held twice and by a script stay";
    twice->RemoveRef();
    EXPECT_EQ(zavTestWorldThing::destroyed - before, 3000 - 1);
    // The counted reference of this object went in the odd pass, when the script handle still kept
    // it. Now the handle is the last holder, and FreeIfUnheld does the freeing that RemoveRef did
    // for the others.
    alsoByScript->ReleaseScriptRef();
    objectManager.FreeIfUnheld(alsoByScript);
    EXPECT_EQ(zavTestWorldThing::destroyed - before, 3000);
    EXPECT_EQ(objectManager.NumKept(), 0);
}

// The abandoned scripts' engine lets go of its handles: an object the engine
// holds as well stays until that reference goes too, then goes once.
TEST_F(WorldObjectTest, AnObjectHeldByBothOutlivesTheAbandonedEngineUntilItsLastReference) {
    zavTestWorldThing *both = Spawn(zavVec3(0, 0, 0));
    both->AddRef();
    both->AddScriptRef();
    const int before = zavTestWorldThing::destroyed;
    objectManager.RemoveAllObjects();
    // Gives up the script's hold only. The counted reference remains, so nothing may be destroyed
    // here.
    objectManager.FreeScriptHeld();
    EXPECT_EQ(zavTestWorldThing::destroyed, before);
    // The last RemoveRef frees the object by itself, with no call to the manager. The
    // FreeScriptHeld after it shows that no entry for the dead object was left behind.
    both->RemoveRef();
    EXPECT_EQ(zavTestWorldThing::destroyed - before, 1);
    objectManager.FreeScriptHeld();
    EXPECT_EQ(zavTestWorldThing::destroyed - before, 1) << "an object was freed twice";
    EXPECT_EQ(objectManager.NumKept(), 0);
}

// Checks the values a bare object has before any spawn or map. The wall radius is three times the
// radius, 3 * 10.24 = 30.72, and the rotation is the identity.
TEST_F(WorldObjectTest, NewWorldObjectHasTheDefaultBody) {
    zavTestWorldThing t;
    EXPECT_FLOAT_EQ(t.Radius(), 10.24f);
    EXPECT_FLOAT_EQ(t.Height(), 10.24f);
    EXPECT_FLOAT_EQ(t.WallRadius(), 30.72f);
    EXPECT_FLOAT_EQ(t.Friction(), 0.5f);
    EXPECT_FLOAT_EQ(t.AirFriction(), 1.0f);
    EXPECT_FLOAT_EQ(t.WaterFriction(), 0.5f);
    EXPECT_FLOAT_EQ(t.Gravity(), 0.75f);
    EXPECT_FLOAT_EQ(t.Mass(), 10.24f);
    EXPECT_FLOAT_EQ(t.BounceDamp(), 0.0f);
    EXPECT_EQ(t.Rotation(), zavQuat(0, 0, 0, 1));
    EXPECT_EQ(t.Sector(), nullptr);
    EXPECT_EQ(t.TreeLink().node, nullptr);
    // Both links name the object as their owner from construction on. A walk along a list relies
    // on this to get from a node to its object.
    EXPECT_EQ(t.TreeLink().list.Owner(), &t);
    EXPECT_EQ(t.SectorLink().Owner(), &t);
    EXPECT_TRUE(t.Attachments().IsEmpty());
    EXPECT_EQ(t.ImpactType(), 0);
    EXPECT_EQ(t.GetInfo(), &zavTestWorldThing::Type);
    // The class itself cannot be made by name.
    EXPECT_EQ(zavRTTI::CreateObject("zavWorldObject"), nullptr);
    EXPECT_EQ(zavWorldObject::Type.GetSuper(), &zavGameObject::Type);
}

TEST_F(WorldObjectTest, SpawnSetsPreviousOriginHeightsAndTree) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    auto *t = new zavTestWorldThing;
    t->SetOrigin(zavVec3(256, 128, 5));
    // A velocity other than zero is set before the spawn so that the check below can tell that the
    // spawn cleared it.
    t->SetVelocity(zavVec3(1, 2, 3));
    t->AssumeSector(w.GetSector(0));
    t->LinkToSector();
    t->CallSpawn();
    EXPECT_EQ(t->PrevOrigin(), zavVec3(256, 128, 5));
    EXPECT_EQ(t->Velocity(), zavVec3(0, 0, 0));
    EXPECT_FLOAT_EQ(t->FloorHeight(), 0.0f);
    EXPECT_FLOAT_EQ(t->CeilingHeight(), 256.0f);
    EXPECT_NE(t->TreeLink().node, nullptr);
    // The map's own actors were removed after loading, so t is the only object and must come first
    // in the game's list, as it does in its sector's.
    EXPECT_EQ(gameObjectList.Next(), t);
    EXPECT_EQ(w.GetSector(0)->objects.Next(), t);
}

TEST_F(WorldObjectTest, OriginsOutsideTheWorldAreOutOfBounds) {
    struct Case {
        zavVec3 origin;
        int outOfBounds;
    };
    // The world is a ball of radius 20480 around the origin, its edge included. The last case is
    // out although no coordinate passes the limit: the length of (15000, 15000, 0) is about 21213.
    const Case cases[] = {
        {zavVec3(20480.0f, 0, 0), 0}, {zavVec3(0, 0, -20480.0f), 0},       {zavVec3(20480.5f, 0, 0), 1},
        {zavVec3(0, 30000.0f, 0), 1}, {zavVec3(15000.0f, 15000.0f, 0), 1},
    };
    for (const Case &c : cases) {
        zavTestWorldThing t;
        t.SetOrigin(c.origin);
        t.Tick();
        EXPECT_EQ(t.outOfBounds, c.outOfBounds);
        if (c.outOfBounds) {
            EXPECT_NEAR(std::sqrt(t.Origin().UnitSq()), 20480.0f, 0.01f);
            // Pulled straight back toward the world's origin.
            const float cosine =
                t.Origin().Dot(c.origin) / (std::sqrt(t.Origin().UnitSq()) * std::sqrt(c.origin.UnitSq()));
            EXPECT_NEAR(cosine, 1.0f, 1e-5f);
        } else {
            EXPECT_EQ(t.Origin(), c.origin);
        }
    }
}

TEST_F(WorldObjectTest, GroundHeightsAndDeathPitsAreReadWhereTheObjectStands) {
    writtenMap_s m = SampleMap();
    m.areas[1].flags = AAF_DEATHPIT;
    ASSERT_TRUE(Load(m));
    struct Case {
        zavVec3 origin;
        int sector;
        bool onGround;
    };
    // The floor is at 0 and an object counts as standing up to half a unit above it: 0.5 is on the
    // ground, 0.51 is not. Below the floor counts too. A death pit gives no ground even at floor
    // height, nor does having no sector.
    const Case cases[] = {
        {zavVec3(256, 128, 0.5f), 0, true},   {zavVec3(256, 128, 0.51f), 0, false},
        {zavVec3(256, 128, -3.0f), 0, true},  {zavVec3(128, 900, 0.0f), 1, false},  // death pit
        {zavVec3(256, 128, 0.0f), -1, false},                                       // no sector
    };
    for (const Case &c : cases) {
        zavTestWorldThing *t = Spawn(c.origin, c.sector);
        EXPECT_EQ(t->OnGround(), c.onGround) << c.origin.z << " sector " << c.sector;
        if (!c.onGround) {
            // Off the ground there is no floor to lean with, so the rotation asked for is the
            // identity.
            EXPECT_EQ(t->GetFloorRotation(), zavQuat(0, 0, 0, 1));
        }
    }
}

TEST_F(WorldObjectTest, WaterLevelTable) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));  // area 1: water at 32
    struct Case {
        float z;
        float height;
        int sector;
        int level;
        bool inWater;
    };
    // Feet at z and top at z + height are compared with the surface at 32. From 0 the top is at
    // 10, which is under. From 22 it is at exactly 32, which is already between. Feet at 32 are
    // over. Only the level under counts as being in water.
    const Case cases[] = {
        {0.0f, 10.0f, 1, WLT_UNDER, true},     {22.0f, 10.0f, 1, WLT_BETWEEN, false},  // top exactly at the surface
        {31.0f, 10.0f, 1, WLT_BETWEEN, false}, {32.0f, 10.0f, 1, WLT_OVER, false},
        {50.0f, 10.0f, 1, WLT_OVER, false},    {0.0f, 10.0f, 0, WLT_INVALID, false},  // area without water
        {0.0f, 10.0f, -1, WLT_INVALID, false},                                        // no sector
    };
    for (const Case &c : cases) {
        zavTestWorldThing *t = Spawn(zavVec3(128, 900, c.z), c.sector);
        t->SetHeight(c.height);
        EXPECT_EQ(t->GetWaterLevel(), c.level) << c.z;
        EXPECT_EQ(t->InWater(), c.inWater) << c.z;
    }
}

TEST_F(WorldObjectTest, AntigravityIsNeverInWater) {
    writtenMap_s m = SampleMap();
    // The area has both flags, so the level is still reported as under while InWater says no. Code
    // that asks for the level alone does not see the difference.
    m.areas[1].flags = AAF_WATER | AAF_ANTIGRAVITY;
    ASSERT_TRUE(Load(m));
    zavTestWorldThing *t = Spawn(zavVec3(128, 900, 0), 1);
    EXPECT_EQ(t->GetWaterLevel(), WLT_UNDER);
    EXPECT_FALSE(t->InWater());
}

// The object is neither spawned nor filed, so each query must cope with a null sector: heights
// come out as 0, indices as -1 and the yes or no questions as no.
TEST_F(WorldObjectTest, SectorQueriesWithoutSector) {
    zavTestWorldThing t;
    EXPECT_FLOAT_EQ(t.GetFloorHeight(), 0.0f);
    EXPECT_FLOAT_EQ(t.GetCeilingHeight(), 0.0f);
    EXPECT_FLOAT_EQ(t.GetWaterHeight(), 0.0f);
    EXPECT_EQ(t.AreaID(), -1);
    EXPECT_EQ(t.SectorIndex(), -1);
    EXPECT_FALSE(t.OnGround());
    EXPECT_FALSE(t.InWater());
}

TEST_F(WorldObjectTest, SectorAreaAndWaterAreThoseOfTheObjectsSector) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    zavTestWorldThing *t = Spawn(zavVec3(128, 900, 0), 1);
    EXPECT_EQ(t->SectorIndex(), 1);
    EXPECT_EQ(t->AreaID(), 1);
    EXPECT_FLOAT_EQ(t->GetWaterHeight(), 32.0f);
    EXPECT_FLOAT_EQ(t->GetCeilingHeight(), 256.0f);
}

TEST_F(WorldObjectTest, SetSectorIgnoresIndexOutOfRange) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    zavTestWorldThing *t = Spawn(zavVec3(256, 128, 0), 0);
    // The sample map has sectors 0 and 1, so 2 is the first index past the end. The call must
    // leave the sector and the links as they were.
    t->SetSector(2);
    EXPECT_EQ(t->Sector(), w.GetSector(0));
    // This is -1 turned into a 32-bit unsigned number, and -1 is what SectorIndex gives for an
    // object in no sector.
    t->SetSector(0xFFFFFFFFu);
    EXPECT_EQ(t->Sector(), w.GetSector(0));
    t->SetSector(1);
    EXPECT_EQ(t->Sector(), w.GetSector(1));
    EXPECT_TRUE(w.GetSector(0)->objects.IsEmpty());
    EXPECT_EQ(w.GetSector(1)->objects.Next(), t);
}

TEST_F(WorldObjectTest, EnterSectorMovesTheObjectToThatSectorsListOrOutOfEvery) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    zavTestWorldThing *t = Spawn(zavVec3(256, 128, 0), 0);
    ASSERT_EQ(w.GetSector(0)->objects.Next(), t);
    t->EnterSector(w.GetSector(1));
    EXPECT_EQ(t->Sector(), w.GetSector(1));
    EXPECT_TRUE(w.GetSector(0)->objects.IsEmpty());
    EXPECT_EQ(w.GetSector(1)->objects.Next(), t);
    // The object is alone in the list, so the walk must end in null and not come round to the
    // list's head or to the object itself.
    EXPECT_EQ(t->NextInSector(), nullptr);
    t->EnterSector(nullptr);
    EXPECT_EQ(t->Sector(), nullptr);
    EXPECT_TRUE(w.GetSector(1)->objects.IsEmpty());
}

TEST_F(WorldObjectTest, SetPositionFindsSectorAndLinks) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    zavTestWorldThing *t = Spawn(zavVec3(256, 128, 0), 0);
    // The point lies in sector 1. SetPosition looks the sector up and moves the object between the
    // lists, which SetOrigin leaves to its caller.
    t->SetPosition(zavVec3(128, 900, 4));
    EXPECT_EQ(t->Sector(), w.GetSector(1));
    EXPECT_EQ(t->Origin(), zavVec3(128, 900, 4));
    EXPECT_EQ(w.GetSector(1)->objects.Next(), t);
    // Outside the map: the sector stays, the origin moves.
    t->SetPosition(zavVec3(-500, -500, 0));
    EXPECT_EQ(t->Sector(), w.GetSector(1));
    EXPECT_EQ(t->Origin(), zavVec3(-500, -500, 0));
}

TEST_F(WorldObjectTest, DistanceToPointIsSquaredFromCentre) {
    zavTestWorldThing t;
    t.SetOrigin(zavVec3(10, 20, 30));
    t.SetHeight(8);
    // The centre is half the height above the origin, at z = 30 + 8 / 2 = 34. The point at z 37 is
    // 3 away, giving 9. The next one differs by 3 and 4 in the plane and not in height, giving 9 +
    // 16 = 25.
    EXPECT_FLOAT_EQ(t.DistanceToPoint(10, 20, 37), 9.0f);
    EXPECT_FLOAT_EQ(t.DistanceToPoint(zavVec3(13, 24, 34)), 25.0f);
}

TEST_F(WorldObjectTest, LinkToGridSkipsStaleObjects) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    zavTestWorldThing *t = Spawn(zavVec3(256, 128, 0), 0);
    ASSERT_NE(t->TreeLink().node, nullptr);
    t->UnlinkFromGrid();
    EXPECT_EQ(t->TreeLink().node, nullptr);
    // The qualified call skips the overrides of both derived classes and makes the object stale by
    // the base step alone. LinkToGrid must then refuse it, or the tree would hold an object that
    // is on its way out.
    t->zavGameObject::Remove();
    t->LinkToGrid();
    EXPECT_EQ(t->TreeLink().node, nullptr);
}

TEST_F(WorldObjectTest, UnlinkRemovesAttachmentsAndLeavesEveryList) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    zavTestWorldThing *t = Spawn(zavVec3(256, 128, 0), 0);
    // These are spawned without a sector, which leaves their sector links free to hang on t.
    zavTestWorldThing *a = Spawn(zavVec3(300, 100, 0));
    zavTestWorldThing *b = Spawn(zavVec3(300, 100, 0));
    zavTestWorldThing *other = Spawn(zavVec3(300, 100, 0));
    // Attachments hang by their sector link here; any node of theirs will do.
    t->Attach(a->SectorLink());
    t->Attach(b->SectorLink());
    t->SetTarget(other);
    // The target is held by a counted reference. Unlink has to drop it, or the target would be
    // kept past the level's end.
    ASSERT_EQ(other->RefCount(), 1);

    // One call takes the object out of the tree, its sector and the game's list, clears its target
    // and calls Remove on each attachment. The attachments go through the virtual Remove, which is
    // why the counters see them.
    t->Unlink();
    EXPECT_EQ(a->removes, 1);
    EXPECT_EQ(b->removes, 1);
    EXPECT_TRUE(a->IsStale());
    EXPECT_TRUE(t->Attachments().IsEmpty());
    EXPECT_FALSE(a->InSectorList());
    EXPECT_EQ(t->TreeLink().node, nullptr);
    EXPECT_FALSE(t->TreeLink().list.InList());
    EXPECT_TRUE(w.GetSector(0)->objects.IsEmpty());
    EXPECT_FALSE(t->InObjectList());
    EXPECT_EQ(t->GetTarget(), nullptr);
    EXPECT_EQ(other->RefCount(), 0);
    // After Unlink the object is no longer in the game's list, so the removal in TearDown would
    // not reach it and the test has to delete it.
    delete t;
}

// The sample map with sector 1 dry: the sweeps of the finds keep out of water.
writtenMap_s DryMap() {
    writtenMap_s m = SampleMap();
    m.areas[1].flags = 0;
    return m;
}

TEST_F(WorldObjectTest, FindSectorAtPointRestoresState) {
    ASSERT_TRUE(LoadWithoutActors(DryMap()));
    zavTestWorldThing *t = Spawn(zavVec3(256, 128, 0), 0);
    // Movement and floor height get values that neither the spawn nor the map would give, so that
    // a sweep which forgets to restore them shows up.
    t->SetMovement(zavVec3(1, 2, 3));
    t->SetFloorHeight(7.0f);

    struct Case {
        uint32_t clipFlags;
        uint32_t mask;
        int sector;  // without edge clipping the sweep walks no sectors
    };
    // The bits passed in are taken off a fixed mask: 0x140A02FF without 0x1 is 0x140A02FE, and all
    // bits off leaves 0. Without bit 0x1 the sweep ends in sector 0, where it began, though the
    // point lies in sector 1.
    const Case cases[] = {{0, 0x140A02FF, 1}, {0x1, 0x140A02FE, 0}, {0xFFFFFFFF, 0, 0}};
    for (const Case &c : cases) {
        // Clears the record of the last move, so that the checks below can only be met by a sweep
        // made in this round.
        ForgetLastMove();
        zavSector *s = t->FindSectorAtPoint(zavVec3(128, 900, 0), c.clipFlags);
        EXPECT_EQ(s, w.GetSector(c.sector));
        ASSERT_EQ(cmodel.MoveObjectPtr(), t);
        EXPECT_EQ(cmodel.ClipFlags(), c.mask);
        EXPECT_EQ(cmodel.Start(), zavVec3(256, 128, 0));
        EXPECT_EQ(cmodel.Movement(), zavVec3(128 - 256, 900 - 128, 0));
        EXPECT_EQ(t->Origin(), zavVec3(256, 128, 0));
        EXPECT_EQ(t->Movement(), zavVec3(1, 2, 3));
        EXPECT_FLOAT_EQ(t->FloorHeight(), 7.0f);
        EXPECT_EQ(t->Sector(), w.GetSector(0));
        EXPECT_EQ(w.GetSector(0)->objects.Next(), t);
        EXPECT_TRUE(w.GetSector(1)->objects.IsEmpty());
    }
    EXPECT_EQ(t->GetSectorIndexAtLocation(zavVec3(128, 900, 0)), 1);
    // A point off the map does not give -1 but 0, the object's own sector. Callers cannot use the
    // index to tell whether the point is on the map.
    EXPECT_EQ(t->GetSectorIndexAtLocation(zavVec3(-100, -100, 0)), 0);
}

TEST_F(WorldObjectTest, FindSectorAtPointWithoutSectorStaysOutOfEveryList) {
    ASSERT_TRUE(LoadWithoutActors(DryMap()));
    // Putting the object back must not link it into a list it was not in before, neither the null
    // sector's nor that of the sector at the point.
    zavTestWorldThing *t = Spawn(zavVec3(256, 128, 0));
    EXPECT_EQ(t->FindSectorAtPoint(zavVec3(128, 900, 0), 0), nullptr) << "no sweep from no sector";
    EXPECT_EQ(t->Sector(), nullptr);
    EXPECT_FALSE(t->InSectorList());
    EXPECT_TRUE(w.GetSector(1)->objects.IsEmpty());
}

// The trial sweep starts where it is told, not at the origin, and reports
// where it ended; the object is put back as it was, in its sector's list or
// in none.
TEST_F(WorldObjectTest, TrialSweepReportsTheEndAndPutsTheObjectBack) {
    ASSERT_TRUE(LoadWithoutActors(DryMap()));
    struct Case {
        const char *name;
        int sector;  // the object's, -1 for none
        zavVec3 end;
    };
    // The start differs from the object's origin of (256, 128, 0), so the comparison with
    // cmodel.Start() tells which of the two the sweep used.
    const zavVec3 start(250, 120, 5);
    const zavVec3 target(128, 900, 5);
    const Case cases[] = {
        {"from a sector", 0, target},
        {"without a sector nothing moves", -1, start},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavTestWorldThing *t = Spawn(zavVec3(256, 128, 0), c.sector);
        t->SetMovement(zavVec3(1, 2, 3));
        t->SetFloorHeight(7.0f);
        ForgetLastMove();
        // The end is returned by value because the object itself is put back before the call
        // returns and no longer shows where the sweep got to.
        const zavWorldObject::sweepEnd_s end = t->TrialSweep(start, target - start, 0x140A02FF);
        EXPECT_EQ(end.sector, c.sector >= 0 ? w.GetSector(1) : nullptr);
        EXPECT_NEAR(end.origin.x, c.end.x, 0.01f);
        EXPECT_NEAR(end.origin.y, c.end.y, 0.01f);
        if (c.sector >= 0) {
            ASSERT_EQ(cmodel.MoveObjectPtr(), t);
            EXPECT_EQ(cmodel.Start(), start);
            EXPECT_EQ(cmodel.Movement(), target - start);
        }
        EXPECT_EQ(t->Origin(), zavVec3(256, 128, 0));
        EXPECT_EQ(t->Movement(), zavVec3(1, 2, 3));
        EXPECT_FLOAT_EQ(t->FloorHeight(), 7.0f);
        EXPECT_EQ(t->Sector(), c.sector >= 0 ? w.GetSector(0) : nullptr);
        EXPECT_EQ(t->InSectorList(), c.sector >= 0);
        EXPECT_TRUE(w.GetSector(1)->objects.IsEmpty());
        t->Remove();
    }
}

// Sectors 0 and 1 share the diagonal of the square; sector 2 stands apart.
writtenMap_s ApartMap() {
    writtenMap_s m = SampleMap();
    m.vertices.push_back({2000, 0, 0, 256});
    m.vertices.push_back({3000, 0, 0, 256});
    m.vertices.push_back({3000, 1000, 0, 256});
    writtenSector_s apart;
    // The sample map has four vertices, 0 to 3, so the three added above are 4 to 6. They share no
    // edge with the others, which leaves the new sector, index 2, with no neighbour.
    apart.v[0] = 4;
    apart.v[1] = 5;
    apart.v[2] = 6;
    m.sectors.push_back(apart);
    return m;
}

TEST_F(WorldObjectTest, CanSeeTable) {
    // Sector 2 stands apart: walls all round, and a ceiling that pushes down
    // what rises through it.
    writtenMap_s m = ApartMap();
    m.sectors[2].flags = AAF_CEILING;
    ASSERT_TRUE(LoadWithoutActors(m));
    zavTestWorldThing *t = Spawn(zavVec3(256, 128, 0), 0);
    t->SetHeight(10);
    struct Case {
        const char *name;
        zavVec3 target;  // o's origin
        int sector;
        uint32_t clipFlags;
        bool sees;
        uint32_t mask;
    };
    // The flags passed in are taken off the mask, so 0x1C0243E7 without 0x3 is 0x1C0243E4. The
    // last two cases differ in nothing else, which shows that the answer hangs on those bits.
    const Case cases[] = {
        {"in the open", zavVec3(128, 900, 10), 1, 0, true, 0x1C0243E7},
        {"in the open, clip flags off the mask", zavVec3(128, 900, 10), 1, 0x3, true, 0x1C0243E4},
        {"beyond a wall", zavVec3(2900, 100, 10), 2, 0, false, 0x1C0243E7},
        // Without edge clipping the sight line passes walls.
        {"beyond a wall, clip flags off the mask", zavVec3(2900, 100, 10), 2, 0x3, true, 0x1C0243E4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zavTestWorldThing *o = Spawn(c.target, c.sector);
        o->SetHeight(20);
        ForgetLastMove();
        EXPECT_EQ(t->CanSee(o, c.clipFlags), c.sees);
        ASSERT_EQ(cmodel.MoveObjectPtr(), t);
        EXPECT_EQ(cmodel.ClipFlags(), c.mask);
        // The sight line starts at four fifths of the height, 0.8 * 10 = 8, and ends at 0.8 * 20 =
        // 16 above the target's origin. For a target at z 10 the line rises 10 + 16 - 8 = 18.
        EXPECT_EQ(cmodel.Start(), zavVec3(256, 128, 8));
        if (c.sees) {
            EXPECT_EQ(cmodel.Movement(), c.target + zavVec3(-256, -128, 16 - 8));
        }
        // The object is moved along the sight line to test it, so its origin and sector have to be
        // back afterwards.
        EXPECT_EQ(t->Origin(), zavVec3(256, 128, 0));
        EXPECT_EQ(t->Sector(), w.GetSector(0));
        o->Remove();
    }
    EXPECT_FALSE(t->CanSee(nullptr));
}

TEST_F(WorldObjectTest, MoveToPositionKeepsHeightAboveFloor) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    zavTestWorldThing *t = Spawn(zavVec3(256, 128, 6), 0);
    // The movement is borrowed for the trace and must be given back. The z of 6 is the height
    // above a floor at 0, and it is kept because the floor of sector 1 is at 0 as well.
    t->SetMovement(zavVec3(4, 5, 6));
    t->MoveToPosition(128, 900);
    EXPECT_EQ(cmodel.MoveObjectPtr(), t);
    EXPECT_EQ(cmodel.ClipFlags(), 0x1C023285u);
    EXPECT_EQ(t->Sector(), w.GetSector(1));
    EXPECT_FLOAT_EQ(t->Origin().z, 6.0f);
    EXPECT_EQ(t->Movement(), zavVec3(4, 5, 6));
    EXPECT_EQ(w.GetSector(1)->objects.Next(), t);
}

TEST_F(WorldObjectTest, MoveToPositionClipMaskFollowsTheActorsFlags) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    struct Case {
        const char *name;
        uint32_t spawnFlags1, clipFlags, mask;
    };
    // Against 0x18023285, being allowed into restricted areas adds 0x4000000 and the wall radius
    // adds 0x200000. Spawn flag 0x2000000 adds 0x8, while spawn flag 0x4000000 takes away
    // 0x8000000 and 0x84. With both spawn flags the two changes simply combine, giving 0x14023209.
    const Case cases[] = {
        {"plain actor: no restricted areas", 0, 0, 0x18023285u},
        {"allowed into restricted areas", 0, CF_ALLOWRESTRICTEDAREAS, 0x1C023285u},
        {"spawn flag 0x2000000", 0x2000000, 0, 0x1802328Du},
        {"both spawn flags", 0x2000000 | 0x4000000, CF_ALLOWRESTRICTEDAREAS, 0x14023209u},
        {"spawn flag 0x4000000", 0x4000000, CF_ALLOWRESTRICTEDAREAS, 0x14023201u},
        {"wall radius", 0, CF_USEWALLRADIUS | CF_ALLOWRESTRICTEDAREAS, 0x1C223285u},
    };
    for (const Case &c : cases) {
        auto *a = new zavActor;
        a->SetOrigin(zavVec3(600, 200, 0));
        a->AssumeSector(w.GetSector(0));
        a->LinkToSector();
        a->CallSpawn();
        // The flags are replaced after the spawn, so the mask depends on the case alone and not on
        // anything the spawn has set.
        a->SetSpawnFlags1(c.spawnFlags1);
        a->ReplaceClipFlags(c.clipFlags);
        ForgetLastMove();
        a->MoveToPosition(700, 300);
        ASSERT_EQ(cmodel.MoveObjectPtr(), a) << c.name;
        EXPECT_EQ(cmodel.ClipFlags(), c.mask) << c.name;
        EXPECT_EQ(cmodel.Start(), zavVec3(600, 200, 0)) << c.name;
        EXPECT_EQ(cmodel.Movement(), zavVec3(100, 100, 0)) << c.name;
    }
}

TEST_F(WorldObjectTest, MoveToPositionFindsTheSectorByNeighbourSearchOrFallsBackToTheCentroid) {
    ASSERT_TRUE(Load(ApartMap()));
    struct Case {
        const char *name;
        zavVec3 from;  // filed in sector 0 wherever it is
        float x, y;
        int sector;
        zavVec3 origin;
    };
    // The wall case stops at x = 1024, after 424 of the 2300 units asked for, so y has fallen by
    // 100 * 424 / 2300, about 18.4. The search case changes the sector but leaves the object at
    // its starting point. The last case ends at the centroid of sector 0, about (682.7, 341.3), at
    // height 0 and not at the old 6.
    const Case cases[] = {
        {"stays in its sector", zavVec3(600, 200, 6), 700, 300, 0, zavVec3(700, 300, 6)},
        {"into the neighbour", zavVec3(600, 200, 6), 300, 700, 1, zavVec3(300, 700, 6)},
        {"toward a sector beyond a wall", zavVec3(600, 200, 6), 2900, 100, 0,
         zavVec3(1024, 200.0f - 100.0f * 424.0f / 2300.0f, 6)},
        // Filed in the wrong sector, as nothing the trace crosses tells it.
        {"in the neighbour, filed in sector 0", zavVec3(300, 700, 6), 310, 700, 1, zavVec3(310, 700, 6)},
        // A trace from outside its sector does not move it.
        {"found by search", zavVec3(2900, 100, 6), 2950, 100, 2, zavVec3(2900, 100, 6)},
        // Nowhere on the map: the middle of the sector it was in.
        {"off the map", zavVec3(5000, 5000, 6), 5000, 6000, 0, zavVec3(2048.0f / 3.0f, 1024.0f / 3.0f, 0.0f)},
    };
    for (const Case &c : cases) {
        zavTestWorldThing *t = Spawn(c.from, 0);
        t->MoveToPosition(c.x, c.y);
        EXPECT_EQ(t->Sector(), w.GetSector(c.sector)) << c.name;
        EXPECT_NEAR(t->Origin().x, c.origin.x, 1e-3f) << c.name;
        EXPECT_NEAR(t->Origin().y, c.origin.y, 1e-3f) << c.name;
        EXPECT_NEAR(t->Origin().z, c.origin.z, 1e-3f) << c.name;
    }
}

TEST_F(WorldObjectTest, RotationToTargetAimsAtTheTargetsChest) {
    struct Case {
        const char *name;
        zavVec3 target;
        float yaw, pitch;  // of the aim
    };
    // The aim point is 30.72 above the target's origin.
    const Case cases[] = {
        {"ahead", zavVec3(0, 100, -30.72f), 0.0f, 0.0f},
        {"to the right", zavVec3(100, 0, -30.72f), zavMath::pi / 2, 0.0f},
        {"behind", zavVec3(0, -100, -30.72f), zavMath::pi, 0.0f},
    };
    for (const Case &c : cases) {
        zavTestWorldThing shooter;
        zavTestWorldThing target;
        target.SetOrigin(c.target);
        shooter.SetTarget(&target);
        const zavQuat q = shooter.GetRotationToTarget(zavVec3(0, 0, 0));
        // A turn about z by the yaw alone: (0, 0, sin(yaw / 2), cos(yaw / 2)) up to sign.
        const float s = std::sin(c.yaw * 0.5f), co = std::cos(c.yaw * 0.5f);
        EXPECT_NEAR(q.x, 0.0f, 1e-4f) << c.name;
        EXPECT_NEAR(q.y, 0.0f, 1e-4f) << c.name;
        // A quaternion and its negative are the same turn, so only the sizes are compared. For the
        // quarter turn both z and w are sin(45 degrees), about 0.707.
        EXPECT_NEAR(std::fabs(q.z), std::fabs(s), 1e-4f) << c.name;
        EXPECT_NEAR(std::fabs(q.w), std::fabs(co), 1e-4f) << c.name;
        // The target is declared after the shooter and so is destroyed first. Clearing the pointer
        // here keeps the shooter from holding a reference to a dead object.
        shooter.SetTarget(nullptr);
    }
    // Above: pitched up, no yaw; a target overhead keeps a yaw of 0.
    zavTestWorldThing shooter;
    zavTestWorldThing target;
    target.SetOrigin(zavVec3(0, 100, 100.0f - 30.72f));
    shooter.SetTarget(&target);
    const zavQuat up = shooter.GetRotationToTarget(zavVec3(0, 0, 0));
    // The aim point is 100 ahead and 100 up, a pitch of 45 degrees. The quaternion holds the sine
    // of half of that, sin(pi / 8), about 0.383, on the x axis.
    EXPECT_NEAR(std::fabs(up.x), std::sin(zavMath::pi / 8), 1e-3f);
    EXPECT_NEAR(up.z, 0.0f, 1e-4f);
    shooter.SetTarget(nullptr);
}

TEST_F(WorldObjectTest, RotationToTargetWithoutTargetIsIdentity) {
    zavTestWorldThing t;
    EXPECT_EQ(t.GetRotationToTarget(zavVec3(1, 2, 3)), zavQuat(0, 0, 0, 1));
}

TEST_F(WorldObjectTest, DamageAmountTable) {
    struct Case {
        const char *damage;
        const char *randomFactor;
        int low;
        int high;
    };
    // The amount is drawn between damage * factor and damage, with the factor held to the range 0
    // to 1: 0.5 of 100 gives 50 to 100, -1 counts as 0 and gives 0 to 100. Without a factor the
    // amount is fixed, and without a damage key it is 1.
    const Case cases[] = {
        {"10", "1", 10, 10},      {"10", "1.5", 10, 10},  // counts as 1
        {nullptr, nullptr, 1, 1}, {"7", nullptr, 7, 7},  {"100", "-1", 0, 100}, {"100", "0.5", 50, 100},
    };
    for (const Case &c : cases) {
        zavDict def;
        if (c.damage)
            def.Add("damage", c.damage);
        if (c.randomFactor)
            def.Add("randomFactor", c.randomFactor);
        zavTestWorldThing victim;
        // The draw is random, so one call would prove little. Twenty calls check the bounds,
        // though not that the ends are reached.
        for (int i = 0; i < 20; i++) {
            zavWorldObject::InflictDamage(&def, &victim, nullptr);
        }
        ASSERT_EQ(victim.damage.size(), 20u);
        for (const DamageCall &d : victim.damage) {
            EXPECT_GE(d.amount, c.low);
            EXPECT_LE(d.amount, c.high);
            EXPECT_EQ(d.def, &def);
        }
    }
}

TEST_F(WorldObjectTest, QuakeRadiusLimitsByDistance) {
    struct Case {
        const char *radius;  // null: no key
        float distance;
        bool damaged;
    };
    // No radius, 0 and a negative one all mean no limit. A radius of 10 reaches further than 10
    // units: the squared distance is held against 1024, which is 32 units.
    const Case cases[] = {
        {nullptr, 100000.0f, true}, {"0", 100000.0f, true},
        {"-5", 100000.0f, true},    {"10", 31.0f, true},  // 31^2 = 961 <= 1024
        {"10", 33.0f, false},                             // 1089 > 1024
    };
    for (const Case &c : cases) {
        zavDict def;
        def.Add("bQuake", "1");
        def.Add("damage", "5");
        if (c.radius)
            def.Add("radius", c.radius);
        zavTestWorldThing instigator;
        // With no height the centre of the instigator is its origin, so the squared distance is
        // just that along x.
        instigator.SetHeight(0);
        zavTestWorldThing victim;
        victim.SetOrigin(zavVec3(c.distance, 0, 0));
        zavWorldObject::InflictDamage(&def, &victim, &instigator);
        EXPECT_EQ(victim.damage.size(), c.damaged ? 1u : 0u) << (c.radius ? c.radius : "none") << " " << c.distance;
    }
}

TEST_F(WorldObjectTest, ExplodeGoesToRadiusDamage) {
    // The world's blast around the instigator: the actor near it is hurt,
    // the named victim out of range is not hit directly, the instigator is spared.
    ASSERT_TRUE(Load(GridMap(4, 4, 512, 1, [](int) { return 0; })));
    zavDict def;
    def.Add("bExplode", "1");
    def.Add("radius", "10");
    def.Add("damage", "7");
    // The actor has to be solid and filed in a sector before the blast. SetPosition does the
    // filing, and the flags are set after the spawn so that it cannot change them.
    auto spawn = [](const zavVec3 &at) {
        auto *a = new zavRecordingActor;
        a->CallSpawn();
        a->ReplaceFlags(AF_SOLID);
        a->SetPosition(at);
        return a;
    };
    zavRecordingActor *instigator = spawn(zavVec3(1000, 1000, 0));
    zavRecordingActor *nearby = spawn(zavVec3(1020, 1000, 0));
    zavRecordingActor *far = spawn(zavVec3(1500, 1000, 0));
    // The named victim is 500 units away and the actor nearby only 20. That the nearby one is hurt
    // and the named one is not shows that the call went to the blast and not to the victim.
    zavWorldObject::InflictDamage(&def, far, instigator);
    ASSERT_EQ(nearby->damage.size(), 1u);
    EXPECT_EQ(nearby->lastInstigator, instigator);
    EXPECT_TRUE(far->damage.empty());
    EXPECT_TRUE(instigator->damage.empty());
    // Without an instigator there is no centre: nothing happens.
    zavWorldObject::InflictDamage(&def, nearby, nullptr);
    EXPECT_EQ(nearby->damage.size(), 1u);
}

TEST_F(WorldObjectTest, DamageSoundInterval) {
    struct Case {
        const char *interval;
        int tick;
        bool played;
    };
    // The cases fit an interval used as a bit mask on the tick: 4 & 3 is 0 and plays, 5 & 3 is 1
    // and stays silent, 2 & 1 is 0 and plays. A remainder would not fit, as 4 % 3 is 1. No
    // interval, or 0, plays at any tick.
    const Case cases[] = {
        {nullptr, 5, true}, {"0", 5, true}, {"3", 4, true}, {"3", 5, false}, {"1", 2, true},
    };
    for (const Case &c : cases) {
        zavDict def;
        def.Add("sound", "hit/flesh");
        if (c.interval)
            def.Add("soundInterval", c.interval);
        levelState.SetTicks(c.tick);
        zavTestWorldThing victim;
        zavWorldObject::InflictDamage(&def, &victim, nullptr);
        EXPECT_EQ(victim.sounds.size(), c.played ? 1u : 0u) << (c.interval ? c.interval : "none") << " " << c.tick;
        // The interval silences the sound only. The damage arrives on each call, whether or not it
        // is heard.
        EXPECT_EQ(victim.damage.size(), 1u);
    }
}

TEST_F(WorldObjectTest, NullDefinitionOrVictimDoesNothing) {
    zavTestWorldThing victim;
    zavWorldObject::InflictDamage(nullptr, &victim, nullptr);
    EXPECT_TRUE(victim.damage.empty());
    zavDict def;
    // The victim stands in as the instigator here, so its empty list also shows that damage
    // without a victim does not fall back on the instigator.
    zavWorldObject::InflictDamage(&def, nullptr, &victim);
    zavWorldObject::InflictDamageByName(zavStr("no such damage"), &victim, nullptr);
    EXPECT_TRUE(victim.damage.empty());
}

TEST_F(WorldObjectTest, PrintInfoAppendsItsLines) {
    zavTestWorldThing t;
    t.SetRadius(3.0f);
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    t.PrintInfo(f);
    // A stream must be repositioned between writing and reading, and this also takes it back to
    // the start of the text.
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof(buf), f))
        text += buf;
    std::fclose(f);
    // With position 0, rfind can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(text.rfind("classname = zavTestWorldThing\n", 0), 0u);
    // The wall radius is cut short because 30.72 has no exact float and its last printed digits
    // would differ. The other values print exactly.
    const char *lines[] = {"radius = 3.000000\n", "wallRadius = 30.7", "sector = -1\n",
                           "qRotation = 0.000000 0.000000 0.000000 1.000000\n", "impactType = 0\n"};
    size_t at = text.find("bStale = 0\n");
    ASSERT_NE(at, std::string::npos);
    for (const char *l : lines) {
        const size_t next = text.find(l);
        // Checked apart from the order below, because npos is the largest size_t and would pass
        // the greater-than check for a line that was never printed. The lines are only held to
        // come after bStale, not to follow each other.
        EXPECT_NE(next, std::string::npos) << l;
        EXPECT_GT(next, at) << l;
    }
}

}  // namespace
