// Actor construction by class name: the two front ends, yaw wrapping,
// sectors, spawn routines seeing the stamped fields, map records, and the
// warnings of bad class names and of blocks cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "../world/worldFixture.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/world/objectManager.h"
#include "support/fakeSystem.h"
#include "support/fatalCapture.h"

// An actor kind that checks what its spawn routine sees (type 0 makes the
// player's pawn).
class zavTestSeer : public zavActor {
    // Pairs with the ZAV_CLASS_DECLARATION lines below the classes, which register the class under
    // its name; the "classname" of a definition is looked up among those names.
    ZAV_CLASS_PROTOTYPE(zavTestSeer);

public:
    // Copies the fields at the moment the spawn routine runs. Reading them from the actor after
    // the factory returns could not tell a field set before Spawn from one set after it, and spawn
    // routines rely on the former.
    void Spawn() {
        sawDefinition = m_pDefinition != nullptr;
        sawType = m_type;
        sawOrigin = m_vOrigin;
        sawSector = m_pSector;
        sawRecord = m_pSpawnRecord;
    }
    // The starting values differ from what the tests expect (false against true, 0 against type
    // 12, null against a real sector), so a Spawn that never ran fails the checks.
    bool sawDefinition = false;
    int sawType = 0;
    zavVec3 sawOrigin;
    zavSector *sawSector = nullptr;
    zavSpawnRecord *sawRecord = nullptr;
};

// Registered, but no actor.
class zavTestNotActor : public zavGameObject {
    ZAV_CLASS_PROTOTYPE(zavTestNotActor);

public:
    void Tick() override {}
};

// The base class, the first argument, is what separates the two test classes: both are found by
// name, but only the one under zavActor may be spawned as an actor.
ZAV_CLASS_DECLARATION(zavActor, zavTestSeer)
ZAV_CLASS_DECLARATION(zavGameObject, zavTestNotActor)

namespace {

class ActorFactoryTest : public WorldTest {
protected:
    // Covers each way a definition can choose a class: 12 names an actor class, 13 names none and
    // so gives a plain zavActor, 14 and 16 name classes that exist but are not actors, and 15
    // names a class that does not exist.
    void SetUp() override {
        Parse(
            "imp 12 { classname zavTestSeer health 30 }\n"
            "plain 13 { health 40 }\n"
            "bad 14 { classname zavTestNotActor }\n"
            "ghost 15 { classname zavNoSuchClass }\n"
            "streak 16 { classname zavTrail }\n");
    }
    // Actors keep a pointer to their definition, so the objects go first, while the definitions
    // they refer to are still there.
    void TearDown() override {
        objectManager.RemoveAllObjects();
        gameDefs.ActorDefs().Clear();
    }
    // The text is copied with its terminating zero, but the length given to the lexer leaves that
    // byte out. The file name is made up; it matters because the factory's warnings quote it.
    static void Parse(const std::string &text, const char *file = "defs/actors/test.txt") {
        char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
        std::memcpy(buf, text.data(), text.size() + 1);
        zavLexer *lex = zavParser::OpenBuffer(file, buf, static_cast<int>(text.size()));
        gameDefs.ActorDefs().Parse(lex);
        zavParser::Close();
    }
};

// Type 0 has no definition and gives a zavPuppet, while other types without one, here 77 and -1,
// give a plain zavActor. Without a definition the health is 100.
TEST_F(ActorFactoryTest, SpawnByTypeTable) {
    struct Case {
        int type;
        const char *cls;
        bool hasDef;
        int16_t health;
    };
    const Case cases[] = {
        {12, "zavTestSeer", true, 30}, {13, "zavActor", true, 40},   {0, "zavPuppet", false, 100},
        {77, "zavActor", false, 100},  {-1, "zavActor", false, 100},
    };
    for (const Case &c : cases) {
        zavActor *a = actorFactory.Spawn(c.type, 1, 2, 3, 0.5f);
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->GetClassName(), c.cls) << c.type;
        EXPECT_EQ(a->ActorType(), c.type);
        EXPECT_EQ(a->Definition() != nullptr, c.hasDef);
        EXPECT_EQ(a->Health(), c.health);
        EXPECT_EQ(a->Origin(), zavVec3(1, 2, 3));
        EXPECT_FLOAT_EQ(a->Yaw(), 0.5f);
        // Actors of earlier cases stay in the list, so this holds only if each new object is
        // linked in at the front.
        EXPECT_EQ(gameObjectList.Next(), a);
    }
}

// The type comes from the definition that the name finds: "imp" gives 12. An unknown name is no
// error; it gives a plain zavActor of type -1.
TEST_F(ActorFactoryTest, SpawnByNameTable) {
    struct Case {
        const char *name;
        const char *cls;
        int type;
        int16_t health;
    };
    const Case cases[] = {
        {"imp", "zavTestSeer", 12, 30},
        {"plain", "zavActor", 13, 40},
        {"unknown", "zavActor", -1, 100},
    };
    for (const Case &c : cases) {
        zavActor *a = actorFactory.Spawn(zavStr(c.name), 0, 0, 0, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->GetClassName(), c.cls) << c.name;
        EXPECT_EQ(a->ActorType(), c.type) << c.name;
        EXPECT_EQ(a->Health(), c.health) << c.name;
    }
}

TEST_F(ActorFactoryTest, SpawnRoutinesSeeTheStampedFields) {
    ASSERT_TRUE(LoadWithoutActors(SampleMap()));
    zavSpawnRecord record;
    std::memset(&record, 0, sizeof(record));
    // Type 12 names zavTestSeer, which is what makes the static_cast valid. The record is all
    // zeros because only its address is compared.
    auto *a = static_cast<zavTestSeer *>(actorFactory.Spawn(12, 256, 128, 0, 0, 0, &record));
    EXPECT_TRUE(a->sawDefinition);
    EXPECT_EQ(a->sawType, 12);
    EXPECT_EQ(a->sawOrigin, zavVec3(256, 128, 0));
    EXPECT_EQ(a->sawSector, w.GetSector(0));
    EXPECT_EQ(a->sawRecord, &record);
    EXPECT_EQ(w.GetSector(0)->objects.Next(), a);
}

TEST_F(ActorFactoryTest, SectorIndexTable) {
    ASSERT_TRUE(Load(SampleMap()));
    struct Case {
        int index;
        int expected;
    };
    // An index outside the map's sectors, whether negative, just past the end (2) or far past it,
    // leaves the actor with index -1 and out of any sector list instead of failing.
    const Case cases[] = {{-1, -1}, {0, 0}, {1, 1}, {2, -1}, {100000, -1}};
    for (const Case &c : cases) {
        zavActor *a = actorFactory.Spawn(13, 0, 0, 0, 0, c.index);
        EXPECT_EQ(a->SectorIndex(), c.expected) << c.index;
        EXPECT_EQ(a->InSectorList(), c.expected >= 0);
    }
}

TEST_F(ActorFactoryTest, YawWrapTable) {
    struct Case {
        float in;
        float out;
    };
    // The expected values are worked out in double and rounded to float once at the end, so they
    // can be compared exactly: 7.0 becomes about 0.717. The two values at the ends of the range
    // must come back unchanged, neither one turned into the other.
    const Case cases[] = {
        {7.0f, static_cast<float>(7.0 - 6.2831854820251465)},
        {3.1415927410125732f, 3.1415927410125732f},
        {-3.1415927410125732f, -3.1415927410125732f},
        {-7.0f, static_cast<float>(-7.0 + 6.2831854820251465)},
        {0.25f, 0.25f},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zavActorFactory::WrapYaw(c.in), c.out) << c.in;
        EXPECT_FLOAT_EQ(actorFactory.Spawn(13, 0, 0, 0, c.in)->Yaw(), c.out);
    }
}

// A definition's class name comes from a mod: one that names no class, or
// a class that is no actor, is a warning naming the definition's file and
// the class, and no actor; the game goes on.
TEST_F(ActorFactoryTest, BadClassNamesAreWarningsAndNoActor) {
    // The last case calls SpawnActor directly with a null definition, so its warning says "no
    // definition file" where the others quote a file name.
    const struct {
        const char *name;
        std::function<zavActor *()> spawn;
        const char *warning;
    } cases[] = {
        {"unknown, by type", [] { return actorFactory.Spawn(15, 0, 0, 0, 0); },
         "zavActorFactory: defs/actors/test.txt: class \"zavNoSuchClass\" of type 15: no such class"},
        {"unknown, by name", [] { return actorFactory.Spawn(zavStr("ghost"), 0, 0, 0, 0); },
         "zavActorFactory: defs/actors/test.txt: class \"zavNoSuchClass\" of type 15: no such class"},
        {"not an actor", [] { return actorFactory.Spawn(14, 0, 0, 0, 0); },
         "zavActorFactory: defs/actors/test.txt: class \"zavTestNotActor\" of type 14: a class of another kind"},
        {"a trail", [] { return actorFactory.Spawn(16, 0, 0, 0, 0); },
         "zavActorFactory: defs/actors/test.txt: class \"zavTrail\" of type 16: a class of another kind"},
        {"a world object", [] { return actorFactory.SpawnActor("zavWorldObject", nullptr, -1, 0, 0, 0, 0, -1); },
         "zavActorFactory: no definition file: class \"zavWorldObject\" of type -1: a class of another kind"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zavRecordingSystem warnings;
        zavSystem *previous = sys;
        // The global sys points at a local object from here on. It is put back before the ASSERT
        // below, which returns from the test on failure and would otherwise leave sys pointing at
        // a destroyed object.
        sys = &warnings;
        // zavCatchFatal returns the text of a fatal error, or this fixed string if there was none,
        // so the line checks both that the game goes on and that no actor came back.
        EXPECT_EQ(zavCatchFatal([&] { EXPECT_EQ(c.spawn(), nullptr); }), "<no fatal error>");
        sys = previous;
        ASSERT_EQ(warnings.warnings.size(), 1u);
        EXPECT_EQ(warnings.warnings[0], std::string(c.warning) + "; no actor spawned\n");
        EXPECT_TRUE(gameObjectList.IsEmpty());
    }
    // The good definitions still spawn.
    EXPECT_NE(actorFactory.Spawn(12, 0, 0, 0, 0), nullptr);
}

// A block cut short by a syntax error spawns nothing, by type or by name:
// a warning names its file and line. The blocks before it spawn.
TEST_F(ActorFactoryTest, ABlockCutShortByASyntaxErrorIsNotSpawned) {
    EXPECT_FALSE(zavParser::Recover(
        [] { Parse("whole 20 { health 5 }\n\ncut 21 { health 6\n  model { }\n}\n", "defs/actors/mod.txt"); }));
    // Both front ends must refuse the block, and each warning identifies it the way the caller
    // asked for it: by type number or by name.
    const struct {
        const char *name;
        std::function<zavActor *()> spawn;
        const char *warning;
    } cases[] = {
        {"by type", [] { return actorFactory.Spawn(21, 0, 0, 0, 0); },
         "zavActorFactory: defs/actors/mod.txt, line 3: definition of type 21 was cut short by a syntax error; no "
         "actor spawned\n"},
        {"by name", [] { return actorFactory.Spawn(zavStr("cut"), 0, 0, 0, 0); },
         "zavActorFactory: defs/actors/mod.txt, line 3: definition cut was cut short by a syntax error; no actor "
         "spawned\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zavRecordingSystem warnings;
        zavSystem *previous = sys;
        sys = &warnings;
        EXPECT_EQ(c.spawn(), nullptr);
        sys = previous;
        ASSERT_EQ(warnings.warnings.size(), 1u);
        EXPECT_EQ(warnings.warnings[0], c.warning);
        EXPECT_TRUE(gameObjectList.IsEmpty());
    }
    zavActor *whole = actorFactory.Spawn(20, 0, 0, 0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->Health(), 5);
    // An undefined type is a plain actor, as ever.
    EXPECT_NE(actorFactory.Spawn(22, 0, 0, 0, 0), nullptr);
}

TEST_F(ActorFactoryTest, MapRecordsSpawnWithRecordAndModel) {
    writtenMap_s m = SampleMap();
    m.actors[0].type = 13;
    m.actors[1].type = 12;
    // The spawner has to be set before Load, since the actors of the map records are made while
    // the map loads.
    w.SetActorSpawner(&actorFactory);
    ASSERT_TRUE(Load(m));
    int actors = 0;
    for (zavGameObject *o = gameObjectList.Next(); o; o = o->NextObject()) {
        ASSERT_TRUE(o->InstanceOf(&zavActor::Type));
        auto *a = static_cast<zavActor *>(o);
        ASSERT_NE(a->SpawnRecord(), nullptr);
        // The record's index is recovered by pointer subtraction from the start of the world's
        // record array, so the checks do not depend on the order of the object list.
        const int i = static_cast<int>(a->SpawnRecord() - w.SpawnRecords());
        ASSERT_TRUE(i == 0 || i == 1);
        EXPECT_EQ(a->ActorType(), m.actors[static_cast<size_t>(i)].type);
        if (i == 0) {
            EXPECT_EQ(a->TID(), 42);
            EXPECT_STREQ(a->ModelName().c_str(), "models/actors/thing.bin");
            EXPECT_STREQ(a->ModelClass(), "zavRenderModelMorph");
            EXPECT_EQ(a->Sector(), w.GetSector(0));
        } else {
            EXPECT_FALSE(a->HasModel());
            EXPECT_STREQ(a->GetClassName(), "zavTestSeer");
            // On the map path too, the record is already set when the spawn routine runs.
            EXPECT_EQ(static_cast<zavTestSeer *>(a)->sawRecord, a->SpawnRecord());
            EXPECT_FLOAT_EQ(a->Yaw(), 1.5f);
        }
        actors++;
    }
    // Without this count, a load that spawned nothing would pass, as the loop would never run.
    EXPECT_EQ(actors, 2);
    objectManager.RemoveAllObjects();
}

}  // namespace
