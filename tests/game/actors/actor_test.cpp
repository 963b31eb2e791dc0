// Actors: defaults, the definition keys, clip and actor flags, spawn records,
// models and script objects, damage, death, activation, triggering, level
// events, footsteps, head tracking and counted references.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../world/worldFixture.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/str.h"
#include "game/actors/actor.h"
#include "game/animation/animation.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/world/objectManager.h"
#include "platform/achievements.h"
#include "support/actorAnimation.h"
#include "support/fakeAchievements.h"
#include "support/hubTableAccess.h"
#include "support/posedRenderModel.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"

namespace {

// Shared log of script events in call order. SetUp empties it, and tests empty it again after
// spawning, because spawning an actor with a scriptClass already writes "create ..." and
// "OnSpawn".
std::vector<std::string> g_script;

// Script double that writes one log line per event, so a test can compare which events reached the
// script and in what order. An argument is written out where a test depends on it.
class RecordingScript : public zavFakeActorScript {
public:
    explicit RecordingScript(const std::string &cls) : m_class(cls) { g_script.push_back("create " + cls); }
    // Logged apart from "release", so a test can see that the actor both releases the instance and
    // deletes the object, in that order.
    ~RecordingScript() override { g_script.push_back("delete " + m_class); }
    void ReleaseInstance() override { g_script.push_back("release"); }
    void OnTick() override { g_script.push_back("OnTick"); }
    void OnBeginLevel() override { g_script.push_back("OnBeginLevel"); }
    void OnSpawn() override { g_script.push_back("OnSpawn"); }
    void OnPostBeginLevel() override { g_script.push_back("OnPostBeginLevel"); }
    void OnEndLevel() override { g_script.push_back("OnEndLevel"); }
    void OnActivate() override { g_script.push_back("OnActivate"); }
    void OnDeactivate() override { g_script.push_back("OnDeactivate"); }
    // Logs the amount that reached the script, which for impact damage is the computed figure and
    // not the one passed to OnDamage. The suffix tells whether an instigator came along.
    void OnDamage(zavActor *instigator, zavDict *, int amount) override {
        g_script.push_back("OnDamage " + std::to_string(amount) + (instigator ? " actor" : " null"));
    }
    void OnDeath(zavActor *killer, zavDict *) override {
        g_script.push_back(std::string("OnDeath") + (killer ? " actor" : " null"));
    }
    void OnSleep() override { g_script.push_back("OnSleep"); }
    void OnWake() override { g_script.push_back("OnWake"); }
    void OnTouch(zavActor *) override { g_script.push_back("OnTouch"); }
    void OnRestore() override { g_script.push_back("OnRestore"); }
    void OnCollide(zavCModel *) override { g_script.push_back("OnCollide"); }

private:
    std::string m_class;
};

// Factory double that the fixture installs in gameScripts, so a scriptClass key or
// CreateScriptObject yields a RecordingScript.
class RecordingScripts : public zavFakeGameScripts {
public:
    // Makes a new object per call and keeps no pointer to it. The actor becomes the owner: the
    // "delete" entries in the tests come from Remove or from a replacement.
    zavActorScript *CreateActorScript(zavActor *, const zavStr &cls) override {
        return new RecordingScript(cls.c_str());
    }
};

// Keeps the achievement numbers in the order they were reported, duplicates included, so a second
// report of the same death would show up as an extra entry.
class RecordingAchievements : public zavFakeAchievements {
public:
    bool SetAchievement(int n) override {
        set.push_back(n);
        return true;
    }
    std::vector<int> set;
};

using RecordingSounds = zavRecordingShaderSounds;

// Feeds definition text to a manager as if it had been read from a file. The copy is one byte
// longer than the text so that it carries the terminating zero, while the length given to the
// parser leaves that byte out.
void ParseDefs(zavDefManager &m, const std::string &text) {
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/test.txt", buf, static_cast<int>(text.size()));
    m.Parse(lex);
    zavParser::Close();
}

// Swaps the global services for recording doubles around a test and puts them back afterwards. The
// tests drive real actors and read the results from the actor, from g_script, from the played
// sounds or from the achievements list.
class ActorTest : public WorldTest {
protected:
    void SetUp() override {
        g_script.clear();
        gameScripts.Install(&scripts);
        sounds.Install();
        // Registers the three sound names that the footstep definitions in the tests below refer
        // to.
        zavRecordingShaderSounds::Mount({"step/water", "step/default", "step/soft"});
        // socialAchievements is a global pointer. The old value is kept so that TearDown can
        // restore it before the fixture's own object dies.
        m_savedAchievements = socialAchievements;
        socialAchievements = &achievements;
    }
    void TearDown() override {
        // Must come first: deleting actors releases their script objects and may call into the
        // doubles, which are still installed at this point.
        objectManager.RemoveAllObjects();
        // The definition tables are global, so entries parsed by one test would otherwise still be
        // found by the next.
        gameDefs.FootstepDefs().Clear();
        gameDefs.HeadTrackDefs().Clear();
        gameScripts.Install(nullptr);
        sounds.Uninstall();
        socialAchievements = m_savedAchievements;
        masks.actorMask.Free();
    }

    // An actor of def spawned the way the factory does it.
    zavActor *Spawn(zavDict *def, zavSpawnRecord *record = nullptr, int sector = -1) {
        // The definition and the record have to be attached before CallSpawn, since spawning reads
        // the definition's keys and skips the initial model when there is a record. Both may be
        // null.
        auto *a = new zavActor;
        a->UseDefinition(def);
        a->AttachSpawnRecord(record);
        // A negative sector, the default, leaves the actor outside the world's sectors. Tests that
        // need a floor, water or a surface pass an index into the loaded map.
        if (sector >= 0) {
            a->AssumeSector(w.GetSector(sector));
            a->LinkToSector();
        }
        a->CallSpawn();
        return a;
    }

    // A neutral record: zero flags, no activation and no trigger delay. The scale is set to one
    // because InitFromSpawnRecord copies it to the actor, and zero would collapse it.
    static zavSpawnRecord Record() {
        zavSpawnRecord r;
        std::memset(&r, 0, sizeof(r));
        r.scale[0] = r.scale[1] = r.scale[2] = 1.0f;
        return r;
    }

    RecordingScripts scripts;
    RecordingSounds sounds;
    RecordingAchievements achievements;
    zavWorldPersistentMasks masks;

private:
    zavSocialAchievements *m_savedAchievements = nullptr;
};

// The actor is built but not spawned, so these are the constructor's values. Spawning with a
// definition replaces some of them, for example the radius 40.96 becomes 10.24 when the key is
// absent.
TEST_F(ActorTest, NewActorHasTheDefaultBodyAndState) {
    zavActor a;
    EXPECT_FLOAT_EQ(a.Radius(), 40.96f);
    EXPECT_FLOAT_EQ(a.Height(), 76.8f);
    EXPECT_FLOAT_EQ(a.Mass(), 10.24f);
    EXPECT_FLOAT_EQ(a.Friction(), 0.5f);
    EXPECT_FLOAT_EQ(a.Gravity(), 0.0f);
    EXPECT_FLOAT_EQ(a.WallRadius(), 30.72f);
    EXPECT_FLOAT_EQ(a.StepHeight(), 16.0f);
    EXPECT_EQ(a.Health(), 100);
    EXPECT_EQ(a.ActorType(), -1);
    EXPECT_EQ(a.Flags(), 0u);
    EXPECT_EQ(a.BBox().min, zavVec3(-128, -128, -128));
    EXPECT_EQ(a.BBox().max, zavVec3(128, 128, 128));
    EXPECT_FLOAT_EQ(a.AnimSpeed(), 4.0f);
    EXPECT_FLOAT_EQ(a.SleepRange(), 16777216.0f);
    EXPECT_FLOAT_EQ(a.FxState().fxTrans, 255.0f);
    EXPECT_FALSE(a.FxState().bFxActive);
    EXPECT_EQ(a.ScriptObject(), nullptr);
    EXPECT_EQ(a.GetInfo(), &zavActor::Type);
    EXPECT_STREQ(zavActor::Type.GetSuper()->GetName(), "zavWorldObject");
    // Creating by name must give an object of the registered class, and the caller owns it.
    zavObject *made = zavRTTI::CreateObject("zavActor");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->InstanceOf(&zavWorldObject::Type));
    delete made;
}

// Collision's quick actor test answers as the class walk does, for every
// world object class the program registers (actors, effects, the player's pawn...).
TEST_F(ActorTest, IsActorMatchesTheClassWalkForEveryWorldObjectClass) {
    // Both kinds are counted because a walk that found no classes, or just one kind, would pass
    // the comparison without proving anything.
    int actors = 0;
    int others = 0;
    for (const zavRTTI *r = zavRTTI::First(); r != nullptr; r = r->Next()) {
        // The registry also holds classes that are not world objects. They have no IsActor, so
        // they must be left out before the cast below.
        if (!zavRTTI::InstanceOf("zavWorldObject", r)) {
            continue;
        }
        zavObject *made = zavRTTI::CreateObject(r->GetName());
        if (made == nullptr) {
            continue;  // abstract
        }
        auto *obj = static_cast<zavWorldObject *>(made);
        const bool actor = obj->InstanceOf(&zavActor::Type);
        EXPECT_EQ(obj->IsActor(), actor) << r->GetName();
        (actor ? actors : others)++;
        delete made;
    }
    // Both answers were seen: zavActor and its kinds, and zavWorldObject itself.
    EXPECT_GE(actors, 2);
    EXPECT_GE(others, 1);
}

// Spawns one actor per key with that key alone in its definition, then reads the value back
// through the matching accessor.
TEST_F(ActorTest, DefinitionKeysTable) {
    struct Case {
        const char *key;
        const char *value;
        float (*read)(zavActor *);
        float expected;
    };
    // Values read back as written, except sleepRange, which is stored squared: "100" gives 100 *
    // 100 = 10000. Its default of 16777216 is likewise 4096 squared.
    const Case cases[] = {
        {"radius", "3", [](zavActor *a) { return a->Radius(); }, 3},
        {"height", "4", [](zavActor *a) { return a->Height(); }, 4},
        {"stepHeight", "5", [](zavActor *a) { return a->StepHeight(); }, 5},
        {"wallRadius", "6", [](zavActor *a) { return a->WallRadius(); }, 6},
        {"mass", "7", [](zavActor *a) { return a->Mass(); }, 7},
        {"friction", "0.25", [](zavActor *a) { return a->Friction(); }, 0.25f},
        {"airFriction", "0.75", [](zavActor *a) { return a->AirFriction(); }, 0.75f},
        {"waterFriction", "0.125", [](zavActor *a) { return a->WaterFriction(); }, 0.125f},
        {"gravity", "1.5", [](zavActor *a) { return a->Gravity(); }, 1.5f},
        {"bounceDamp", "0.5", [](zavActor *a) { return a->BounceDamp(); }, 0.5f},
        {"animSpeed", "2", [](zavActor *a) { return a->AnimSpeed(); }, 2},
        {"sleepRange", "100", [](zavActor *a) { return a->SleepRange(); }, 10000},
        {"bottomOffset", "72", [](zavActor *a) { return a->SweepBottom(); }, 72},
    };
    for (const Case &c : cases) {
        zavDict def;
        def.Add(c.key, c.value);
        zavActor *a = Spawn(&def);
        EXPECT_FLOAT_EQ(c.read(a), c.expected) << c.key;
    }
}

// Having a definition at all matters: absent keys are then filled with spawn defaults, which are
// smaller than the constructor's body (radius 10.24 against 40.96). The unrelated key shows that
// an unknown name changes nothing here.
TEST_F(ActorTest, DefinitionWithoutKeysGivesTheSpawnDefaults) {
    zavDict def;
    def.Add("unrelated", "1");
    zavActor *a = Spawn(&def);
    EXPECT_FLOAT_EQ(a->Radius(), 10.24f);
    EXPECT_FLOAT_EQ(a->Height(), 10.24f);
    EXPECT_FLOAT_EQ(a->WallRadius(), 5.12f);
    EXPECT_FLOAT_EQ(a->SleepRange(), 16777216.0f);  // 4096 squared
    // The base height follows the height chosen at spawn, here the default 10.24.
    EXPECT_FLOAT_EQ(a->BaseHeight(), 10.24f);
    EXPECT_FLOAT_EQ(a->SweepBottom(), 0.0f);
    EXPECT_EQ(a->Health(), 100);
    EXPECT_EQ(a->GameTicks(), 0);

    zavDict ints;
    ints.Add("health", "70000");  // kept in 16 bits, as the dictionary converts
    ints.Add("impactType", "3");
    ints.Add("modelVariation", "2");
    zavActor *b = Spawn(&ints);
    // 70000 does not fit in 16 bits and becomes 70000 - 65536 = 4464. Health from a definition
    // wraps, unlike damage, which saturates.
    EXPECT_EQ(b->Health(), static_cast<int16_t>(70000));
    EXPECT_EQ(b->ImpactType(), 3);
    EXPECT_EQ(b->ModelVariation(), 2);

    // Without a definition the constructor's values stay.
    zavActor *c = Spawn(nullptr);
    EXPECT_FLOAT_EQ(c->Radius(), 40.96f);
    EXPECT_FLOAT_EQ(c->SleepRange(), 16777216.0f);
}

// Spawns one actor per table entry and expects exactly that entry's bit, which also shows that
// spawning adds no clip flags of its own. The size check makes a new or dropped key fail here.
TEST_F(ActorTest, ClipFlagKeysTable) {
    ASSERT_EQ(sizeof(actorClipFlagKeys) / sizeof(actorClipFlagKeys[0]), 26u);
    uint32_t all = 0;
    for (const zavClipFlagKey &k : actorClipFlagKeys) {
        zavDict def;
        def.Add(k.key, "1");
        zavActor *a = Spawn(&def);
        EXPECT_EQ(a->ClipFlags(), k.bit) << k.key;
        // The bits seen so far are gathered in all, so two keys sharing a bit fail at the second
        // one.
        EXPECT_EQ(all & k.bit, 0u) << k.key;
        all |= k.bit;
    }
    EXPECT_EQ(all & 0x400000u, 0u);  // no key
    // Pins the first entry and the one at index 17, so inserting or reordering keys before them is
    // noticed.
    EXPECT_EQ(actorClipFlagKeys[0].bit, CF_CLIPEDGES);
    EXPECT_STREQ(actorClipFlagKeys[17].key, "clipFlag.noCollideFunction");
}

// Clip flags are rewritten from the definition at spawn: a zero or absent key clears its bit and a
// non-zero value such as "2" sets it. Actor flags behave differently, see ActorFlagKeysOnlySet.
TEST_F(ActorTest, ClipFlagsAreClearedByZeroOrAbsentKeys) {
    zavDict def;
    def.Add("clipFlag.edges", "0");
    def.Add("clipFlag.hitScan", "2");
    auto *a = new zavActor;
    a->UseDefinition(&def);
    // Starting with all 32 bits set makes clearing visible. The 26 keyed bits and 0x400000 fill
    // the low 27 bits, so what survives is 0x400000, the top five bits and the hit scan bit set by
    // its key.
    a->ReplaceClipFlags(0xFFFFFFFF);
    a->CallSpawn();
    // Every keyed bit is rewritten; bit 0x400000 and the high bits have no key.
    EXPECT_EQ(a->ClipFlags(), CF_HITSCAN | 0x400000u | 0xF8000000u);
}

// Actor flag keys can raise a flag but not lower it, so code that sets flags before the spawn
// keeps them whatever the definition says.
TEST_F(ActorTest, ActorFlagKeysOnlySet) {
    struct Case {
        const char *key;
        uint32_t bit;
    };
    const Case cases[] = {
        {"flags.castShadow", AF_CASTSHADOW},
        {"flags.avoidWater", AF_AVOIDWATER},
        {"flags.stayInWater", AF_STAYINWATER},
        {"flags.removeOnCompletion", AF_REMOVEONCOMPLETION},
        {"flags.noBlood", AF_NOBLOOD},
        {"flags.seeTargetInWater", 0x4000},
        {"flags.alignToFloor", AF_ALIGNTOFLOOR},
        {"flags.hidden", AF_HIDDEN},
        {"flags.noDraw", AF_NODRAW},
        {"flags.fullVolume", AF_FULLVOLUME},
        {"flags.canBeTouched", AF_CANBETOUCHED},
        {"flags.alwaysActive", AF_ALWAYSACTIVE},
        {"flags.allowTinyEnemyCheat", AF_ALLOWTINYENEMYCHEAT},
        {"flags.noMovement", AF_NOMOVEMENT},
    };
    for (const Case &c : cases) {
        zavDict def;
        def.Add(c.key, "1");
        // A fresh actor starts with no flags, so equality with the single bit also proves that
        // spawning raises nothing else.
        EXPECT_EQ(Spawn(&def)->Flags(), c.bit) << c.key;
        // "0" or absent leaves a flag that is already set.
        zavDict zero;
        zero.Add(c.key, "0");
        auto *a = new zavActor;
        a->UseDefinition(&zero);
        // AF_SOLID has no key in this table. It rides along to show that flags outside the
        // definition survive the spawn too.
        a->ReplaceFlags(c.bit | AF_SOLID);
        a->CallSpawn();
        EXPECT_EQ(a->Flags(), c.bit | AF_SOLID) << c.key;
    }
}

// Follows a script object through its life: created while the actor spawns, told OnSpawn
// afterwards, then released and deleted on removal.
TEST_F(ActorTest, ScriptObjectIsCreatedAndHearsSpawn) {
    zavDict def;
    def.Add("scriptClass", "ScriptedThing");
    zavActor *a = Spawn(&def);
    ASSERT_NE(a->ScriptObject(), nullptr);
    EXPECT_EQ(g_script, (std::vector<std::string>{"create ScriptedThing", "OnSpawn"}));
    // Remove releases the instance and frees the object at once.
    g_script.clear();
    // Remove marks the actor stale but does not free it, so it may still be read below. Its memory
    // goes later, when the object manager updates with no references left.
    a->Remove();
    EXPECT_EQ(a->ScriptObject(), nullptr);
    EXPECT_TRUE(a->IsStale());
    EXPECT_EQ(g_script, (std::vector<std::string>{"release", "delete ScriptedThing"}));
}

// The old instance is released and deleted before the new one is made, so an actor does not hold
// two script objects at once.
TEST_F(ActorTest, CreateScriptObjectReplacesTheOldOne) {
    zavActor *a = Spawn(nullptr);
    a->CreateScriptObject(zavStr("A"));
    a->CreateScriptObject(zavStr("B"));
    EXPECT_EQ(g_script, (std::vector<std::string>{"create A", "release", "delete A", "create B"}));
}

// The initial model, animation and scale of a definition serve actors spawned from code. An actor
// with a spawn record ignores them.
TEST_F(ActorTest, InitialModelOnlyWithoutSpawnRecord) {
    zavDict def;
    def.Add("initialModel", "models/thing.bin");
    def.Add("initialAnim", "_morph");
    def.Add("initialScale", "2 3 4");
    zavActor *a = Spawn(&def);
    EXPECT_TRUE(a->HasModel());
    EXPECT_STREQ(a->ModelName().c_str(), "models/thing.bin");
    // The initial animation "_morph" is what selects the morph model class. SetModel takes the
    // same string as its second argument.
    EXPECT_STREQ(a->ModelClass(), "zavRenderModelMorph");
    EXPECT_EQ(a->Scale(), zavVec3(2, 3, 4));

    zavSpawnRecord record = Record();
    // Same definition, but now with a record: no model is made and the scale stays at one and not
    // 2, 3, 4.
    zavActor *b = Spawn(&def, &record);
    EXPECT_FALSE(b->HasModel());
    EXPECT_EQ(b->Scale(), zavVec3(1, 1, 1));
}

// Once an actor has a model, a further SetModel is ignored completely, name and class alike.
// Remove drops the model.
TEST_F(ActorTest, SetModelKeepsTheFirst) {
    zavActor *a = Spawn(nullptr);
    a->SetModel(zavStr("first.bin"), zavStr(""));
    a->SetModel(zavStr("second.bin"), zavStr("_morph"));
    EXPECT_STREQ(a->ModelName().c_str(), "first.bin");
    EXPECT_STREQ(a->ModelClass(), "zavRenderModel");
    a->Remove();
    EXPECT_FALSE(a->HasModel());
}

// Fills the record's slots with mostly distinct numbers and checks where they land, so two swapped
// slots would be caught. InitFromSpawnRecord is called directly, without a spawn.
TEST_F(ActorTest, InitFromSpawnRecordFields) {
    zavSpawnRecord r = Record();
    r.scale[0] = 2;
    r.sbytes[0] = -3;  // model variation
    r.values[0] = -1;  // box
    r.values[1] = -2;
    r.values[2] = 0;
    r.values[3] = 1;
    r.values[4] = 2;
    r.values[5] = 5;
    r.values[6] = 11;  // radius
    r.values[7] = 12;  // wall radius
    r.values[8] = 13;  // height
    r.values[9] = 14;  // step height
    r.shorts[0] = 55;  // health
    r.shorts[1] = 77;  // second id
    r.shorts[2] = 42;  // target id
    r.shorts[3] = -2;  // third flag word, sign-extended
    r.words0[0] = 0x1;
    r.words0[1] = 0x8000;
    r.ubytes[0] = 200;
    r.ubytes[1] = 3;
    r.sbytes[1] = -1;
    r.sbytes[2] = 7;
    r.sbytes[3] = -128;
    zavActor a;
    a.InitFromSpawnRecord(&r);
    EXPECT_EQ(a.SpawnRecord(), &r);
    EXPECT_EQ(a.Scale(), zavVec3(2, 1, 1));
    EXPECT_EQ(a.ModelVariation(), -3);
    EXPECT_FLOAT_EQ(a.BBox().min.x, -2);
    EXPECT_FLOAT_EQ(a.BBox().max.x, 2);
    EXPECT_FLOAT_EQ(a.BBox().max.z, 5);
    EXPECT_FLOAT_EQ(a.Radius(), 11);
    EXPECT_FLOAT_EQ(a.WallRadius(), 12);
    EXPECT_FLOAT_EQ(a.Height(), 13);
    // The height slot sets both the current and the base height.
    EXPECT_FLOAT_EQ(a.BaseHeight(), 13);
    EXPECT_FLOAT_EQ(a.StepHeight(), 14);
    EXPECT_EQ(a.Health(), 55);
    EXPECT_EQ(a.SpawnFlags1(), 0x1u);
    EXPECT_EQ(a.SpawnFlags2(), 0x8000u);
    // The third flag word is stored as a signed short, so -2 widens to 0xFFFFFFFE and its upper 16
    // bits come out set.
    EXPECT_EQ(a.SpawnFlags3(), 0xFFFFFFFEu);
    EXPECT_EQ(a.TID(), 42);
    // The parameters gather values from several slots: 42 is shorts[2], 3 is ubytes[1], 55 and 77
    // are shorts[0] and shorts[1], 200 is ubytes[0], and the last three are sbytes[1] to
    // sbytes[3]. The unsigned 200 must not turn negative, while -128 must stay so.
    const int16_t params[] = {42, 3, 55, 77, 200, -1, 7, -128};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(a.SpawnParams(i), params[i]) << i;
    }
    // Indices outside 0 to 7 answer -1. A parameter can hold -1 as well, as index 5 does here, so
    // the value alone does not tell the two apart.
    EXPECT_EQ(a.SpawnParams(8), -1);
    EXPECT_EQ(a.SpawnParams(-1), -1);
    // The two flags come from the words above: 0x1 makes the actor solid and 0x8000 turns blood
    // off.
    EXPECT_EQ(a.Flags(), AF_SOLID | AF_NOBLOOD);
}

// Maps single bits of the first two flag words to actor and clip flags. One bit, 0x8000000, raises
// two actor flags, and the last row shows bits that raise none.
TEST_F(ActorTest, SpawnRecordFlagsTable) {
    struct Case {
        uint32_t flags1;
        uint32_t flags2;
        uint32_t actorFlags;
        uint32_t clipFlags;
    };
    const Case cases[] = {
        {0x1, 0, AF_SOLID, 0},
        {0x8, 0, AF_SNAPTOFLOOR, 0},
        {0x20000, 0, AF_CASTSHADOW, 0},
        {0x8000000, 0, AF_TRIGGERSTUFF | AF_STAYINWATER, 0},
        {0x200000, 0, AF_STATIONARY, 0},
        {0x800000, 0, AF_AVOIDWATER, 0},
        {0x20, 0, 0, CF_WALKWALLS},
        {0, 0x8000, AF_NOBLOOD, 0},
        {0, 0x4000, AF_REMOVEONCOMPLETION, 0},
        {0x2, 0x1, 0, 0},
    };
    for (const Case &c : cases) {
        zavSpawnRecord r = Record();
        r.words0[0] = c.flags1;
        r.words0[1] = c.flags2;
        zavActor a;
        a.ReplaceFlags(AF_DEAD);  // only ever added
        // As with AF_DEAD, a clip flag that was set beforehand has to survive, so the record's
        // bits are merged in and do not replace the word.
        a.ReplaceClipFlags(CF_HITSCAN);
        a.InitFromSpawnRecord(&r);
        EXPECT_EQ(a.Flags(), c.actorFlags | AF_DEAD) << std::hex << c.flags1 << " " << c.flags2;
        EXPECT_EQ(a.ClipFlags(), c.clipFlags | CF_HITSCAN);
    }
}

// An actor made by code has no record: its target id is -1, it has no persistent bit, and both
// calls below must accept that state.
TEST_F(ActorTest, NoSpawnRecordDefaults) {
    zavActor a;
    EXPECT_EQ(a.TID(), -1);
    EXPECT_FALSE(a.IsPersistentMarked());
    a.MarkPersistentBit(false);  // nothing to mark
    a.InitFromSpawnRecord(nullptr);
    EXPECT_EQ(a.SpawnRecord(), nullptr);
}

// Death fires when health goes from above zero to zero or below, so 10 - 10 dies while 0 - 5 just
// sinks further. A negative amount heals: 5 - (-10) = 15.
TEST_F(ActorTest, DamageToDeath) {
    struct Case {
        int16_t health;
        int amount;
        int deaths;
        int16_t after;
    };
    // Health is clamped at the 16-bit minimum: -32760 - 100 = -32860 would wrap to 32676 and bring
    // a dead actor back to high health.
    const Case cases[] = {
        {10, 10, 1, 0},
        {10, 9, 0, 1},
        {10, 11, 1, -1},
        {0, 5, 0, -5},
        {-3, 5, 0, -8},
        {100, 70000, 1, INT16_MIN},  // saturates, no wrap to positive
        {-32760, 100, 0, INT16_MIN},
        {5, -10, 0, 15},
    };
    for (const Case &c : cases) {
        zavDict def;
        def.Add("scriptClass", "S");
        zavActor *a = Spawn(&def);
        a->SetHealth(c.health);
        // Drops the "create" and "OnSpawn" entries, leaving just what the damage causes.
        g_script.clear();
        a->OnDamage(nullptr, nullptr, c.amount);
        int deaths = 0;
        // Counts the entries that begin with "OnDeath"; the rest of such an entry names the
        // killer.
        for (const std::string &s : g_script)
            deaths += s.rfind("OnDeath", 0) == 0;
        EXPECT_EQ(deaths, c.deaths) << c.health << " " << c.amount;
        EXPECT_EQ(a->Health(), c.after) << c.health << " " << c.amount;
        EXPECT_EQ((a->Flags() & AF_DEAD) != 0, c.deaths == 1);
        // The damage event is the last entry even when the actor dies, so the script hears OnDeath
        // before OnDamage and already sees the new health.
        EXPECT_EQ(g_script.back(), "OnDamage " + std::to_string(c.amount) + " null");
    }
}

// Any one of these three flags makes OnDamage return without effect: 500 would kill an actor with
// 100 health, yet neither the health nor the script notices.
TEST_F(ActorTest, DamageIgnoredByBlockingFlags) {
    const uint32_t blocking[] = {AF_INVINCIBLE, AF_HOLDTRIGGERANIM, AF_TRIGGERNAIMDELAY};
    for (uint32_t f : blocking) {
        zavDict def;
        def.Add("scriptClass", "S");
        zavActor *a = Spawn(&def);
        a->RaiseFlags(f);
        g_script.clear();
        a->OnDamage(nullptr, nullptr, 500);
        EXPECT_EQ(a->Health(), 100);
        EXPECT_TRUE(g_script.empty());
    }
}

// Impact damage grows with the instigator's speed: s = speed * 60 / damp, with damp at least 1,
// then amount * s / falloff, cut to an integer and raised to at least 1. Without a falloff key the
// division drops out, as in 2 * 60 = 120.
TEST_F(ActorTest, ImpactDamageTable) {
    struct Case {
        const char *damp;
        const char *falloff;
        float speed;  // per tick
        uint32_t flags1;
        int amount;
        int expected;
        bool mortal;
    };
    // Row four: 0.1 * 60 = 6, and 2 * 6 / 1000 is cut to 0 and raised to 1. The last two rows set
    // a spawn flag that allows a mortal wound: 60 + 2 = 62 exceeds 50, so the damage becomes
    // 999999, but it stays below 63, leaving 2 * 60 / 63, cut to 1.
    const Case cases[] = {
        {nullptr, nullptr, 1.0f, 0, 2, 120, false},  // s = 60
        {"2", "10", 1.0f, 0, 2, 6, false},           // s = 30: 2 * 30 / 10
        {"0.5", nullptr, 1.0f, 0, 2, 120, false},    // damp raised to 1
        {nullptr, "1000", 0.1f, 0, 2, 1, false},     // 0 becomes 1
        {nullptr, "0", 1.0f, 0, 2, INT_MAX, false},  // no undefined conversion
        {nullptr, "50", 1.0f, 0x4000000, 2, 999999, true},
        {nullptr, "63", 1.0f, 0x4000000, 2, 1, false},  // 60 + 2 < 63
    };
    for (const Case &c : cases) {
        zavDict def;
        def.Add("bImpact", "1");
        if (c.damp)
            def.Add("impactDamp", c.damp);
        if (c.falloff)
            def.Add("impactFalloff", c.falloff);
        zavDict scriptDef;
        scriptDef.Add("scriptClass", "S");
        zavActor *a = Spawn(&scriptDef);
        a->SetSpawnFlags1(c.flags1);
        // With health already at zero no death can fire, so the huge amounts in the table exercise
        // the formula alone.
        a->SetHealth(0);
        zavActor instigator;
        // Moves along one axis, so the speed equals the number in the table.
        instigator.SetVelocity(zavVec3(0, c.speed, 0));
        g_script.clear();
        a->OnDamage(&instigator, &def, c.amount);
        ASSERT_FALSE(g_script.empty());
        EXPECT_EQ(g_script.back(), "OnDamage " + std::to_string(c.expected) + " actor")
            << (c.falloff ? c.falloff : "-");
        EXPECT_EQ((a->Flags() & AF_WOUNDEDMORTALLY) != 0, c.mortal);
    }
}

// Damage with bKnockback pushes the victim away from the instigator. The amount is 0, so the
// velocity is the sole effect looked at.
TEST_F(ActorTest, KnockbackPushesAwayHorizontally) {
    zavDict def;
    def.Add("bKnockback", "1");
    def.Add("knockBackForce", "20");
    zavActor *a = Spawn(nullptr);
    a->SetOrigin(zavVec3(100, 0, 0));
    a->SetHeight(0);
    zavActor instigator;
    a->OnDamage(&instigator, &def, 0);
    // push = sqrt(204.8^2 - 100^2) * 0.3; f = (100/65)^2
    const float push = std::sqrt(204.8f * 204.8f - 100.0f * 100.0f) * 0.3f;
    // With these numbers push is about 53.6 and f about 2.37, so the expected speed is 53.6 * 3.75
    // / 2.37, roughly 85 along x. The push falls as the distance of 100 grows.
    const float f = (100.0f / 65.0f) * (100.0f / 65.0f);
    EXPECT_NEAR(a->Velocity().x, push * 3.75f / f, 1e-3f);
    EXPECT_FLOAT_EQ(a->Velocity().y, 0.0f);
    EXPECT_FLOAT_EQ(a->Velocity().z, 0.0f);

    // At the instigator's own origin there is no direction: no push, no NaN.
    zavActor *b = Spawn(nullptr);
    b->OnDamage(&instigator, &def, 0);
    EXPECT_EQ(b->Velocity(), zavVec3(0, 0, 0));
    // Without an instigator nothing pushes.
    zavActor *c = Spawn(nullptr);
    c->SetOrigin(zavVec3(50, 0, 0));
    c->OnDamage(nullptr, &def, 0);
    EXPECT_EQ(c->Velocity(), zavVec3(0, 0, 0));
}

// OnDeath does two things with different rules: the achievement is reported on the first death
// only, while the actors sharing the target id are triggered on each call.
TEST_F(ActorTest, DeathAchievementsAndTrigger) {
    struct Case {
        int type;
        int achievement;  // -1 none
    };
    // Four actor types in a row map to achievements in no regular order. 999 and 1004 sit just
    // outside the range and must report nothing.
    const Case cases[] = {{1000, 3}, {1001, 4}, {1002, 7}, {1003, 2}, {999, -1}, {1004, -1}};
    for (const Case &c : cases) {
        achievements.set.clear();
        // The world triggers the actors sharing the dying one's target id.
        zavSpawnRecord r = Record();
        r.shorts[2] = 17;
        zavSpawnRecord other = Record();
        other.shorts[2] = 18;
        zavActor *listener = Spawn(nullptr, &r);
        zavActor *bystander = Spawn(nullptr, &other);
        zavActor *a = Spawn(nullptr, &r);
        // The type is set after the spawn, which is early enough because OnDeath reads it when
        // called.
        a->SetActorType(c.type);
        a->OnDeath(nullptr, nullptr);
        EXPECT_TRUE(listener->Flags() & AF_ACTIVATED);
        EXPECT_FALSE(bystander->Flags() & AF_ACTIVATED);
        EXPECT_FALSE(a->Flags() & AF_ACTIVATED) << "never the instigator";
        // Without this the flag left by the first death would hide whether the second call
        // triggers again.
        listener->ClearFlags(AF_ACTIVATED);
        a->OnDeath(nullptr, nullptr);  // already dead: no second report, still a trigger
        EXPECT_EQ(achievements.set, c.achievement < 0 ? std::vector<int>{} : std::vector<int>{c.achievement});
        EXPECT_TRUE(listener->Flags() & AF_ACTIVATED);
        EXPECT_TRUE(a->Flags() & AF_DEAD);
        // Listeners left over from this round would share id 17 with the next round's actors and
        // be triggered as well.
        objectManager.RemoveAllObjects();
    }
    // Without a spawn record nothing is triggered.
    zavSpawnRecord r = Record();
    zavActor *listener = Spawn(nullptr, &r);
    Spawn(nullptr)->OnDeath(nullptr, nullptr);
    EXPECT_FALSE(listener->Flags() & AF_ACTIVATED);
}

// OnActivate plays the animation whose id is 199 plus the record's activation number, so 2 plays
// 201. It does nothing of the kind when the number is 0 or the model has no animations.
TEST_F(ActorTest, ActivationAnimationTable) {
    struct Case {
        uint8_t activation;
        bool hasAnims;
        bool hidden;
        bool started;
        bool blended;
    };
    const Case cases[] = {
        {0, true, false, false, false},
        {2, false, false, false, false},
        {2, true, true, true, false},
        {2, true, false, true, true},
    };
    animBlock_s file;
    ASSERT_TRUE(file.Allocate(1));
    ASSERT_TRUE(file.animations[0].Allocate(1, 10, 0));
    file.animations[0].id = 201;
    file.ids[0] = 201;
    for (const Case &c : cases) {
        zavSpawnRecord r = Record();
        r.ubytes[1] = c.activation;
        zavActor *a = Spawn(nullptr, &r);
        zavPosedRenderModel::Of(a).SetInitialAnim(c.hasAnims ? &file : nullptr);
        // Puts the state in no-interrupt mode first. The activation animation has to start in
        // spite of it, and the flag must be gone afterwards.
        zavAnimStateTestAccess::Fields(AnimationOf(a)).flags = zavAnimState::ANF_NOINTERRUPT;
        a->ReplaceFlags(AF_DISABLED | AF_HOLDTRIGGERANIM | (c.hidden ? static_cast<uint32_t>(AF_HIDDEN) : 0u));
        a->OnActivate(nullptr);
        // Activation enables and shows the actor: the disabled, hidden and hold flags that were
        // set above are all cleared, whether or not an animation starts.
        EXPECT_EQ(a->Flags(), AF_ACTIVATED);
        EXPECT_EQ(a->AnimState().PlayingID(), c.started ? 199 + c.activation : -1);
        if (c.started) {
            // A visible actor blends into the animation with a blend time of 16; a hidden one
            // starts it directly with a blend time of 0.
            EXPECT_EQ(a->AnimState().Blending(), c.blended);
            // The blend bit is masked out because it was checked on the line before; the remaining
            // bits have to be the same in both cases.
            EXPECT_EQ(a->AnimState().Flags() & ~zavAnimState::ANF_BLEND, 0x10u);
            EXPECT_FLOAT_EQ(a->AnimState().FrameTime(), 4.0f);
            EXPECT_FLOAT_EQ(a->AnimState().BlendTime(), c.blended ? 16.0f : 0.0f);
            EXPECT_EQ(a->AnimState().Flags() & zavAnimState::ANF_NOINTERRUPT, 0u);
        }
    }
}

// The persistent mask holds one bit per actor record of the loaded map, and the bit's index is the
// record's position in that array. OnRestore reads the bit to decide whether the actor is removed.
TEST_F(ActorTest, PersistentMaskKeepsRemovedActorsOutOnReload) {
    ASSERT_TRUE(Load(SampleMap()));
    ASSERT_EQ(w.NumActors(), 2u);
    // The mask is sized to match the two actor records that the sample map was just checked to
    // have.
    masks.actorMask.Create(2, &g_heapStatic);
    zavHubTableTestAccess::PersistentData(hubTable) = &masks;
    zavSpawnRecord *records = w.SpawnRecords();

    zavActor *a = Spawn(nullptr, &records[1]);
    // With this bit in the third flag word, activation marks the actor in the mask. It uses
    // records[1], so bit 1 is set and bit 0 stays clear.
    a->SetSpawnFlags3(0x2);
    a->OnActivate(nullptr);
    EXPECT_TRUE(a->IsPersistentMarked());
    EXPECT_TRUE(masks.actorMask.Check(1));
    EXPECT_FALSE(masks.actorMask.Check(0));
    // Passing true clears the bit again, and passing false sets it.
    a->MarkPersistentBit(true);
    EXPECT_FALSE(a->IsPersistentMarked());

    // A record of no loaded map never touches the mask.
    zavSpawnRecord foreign = Record();
    zavActor *b = Spawn(nullptr, &foreign);
    b->MarkPersistentBit(false);
    EXPECT_FALSE(b->IsPersistentMarked());
    EXPECT_FALSE(masks.actorMask.Check(0));
    EXPECT_FALSE(masks.actorMask.Check(1));

    // OnRestore removes a completed actor whose bit is set.
    zavDict def;
    def.Add("scriptClass", "S");
    zavActor *c = Spawn(&def, &records[0]);
    c->RaiseFlags(AF_REMOVEONCOMPLETION);
    // The flag alone is not enough: with the bit still clear the actor stays. After the bit is set
    // below, the same call removes it.
    c->OnRestore();
    EXPECT_FALSE(c->IsStale());
    c->MarkPersistentBit(false);
    g_script.clear();
    c->OnRestore();
    EXPECT_TRUE(c->IsStale());
    // The script is told about the restore before the removal releases it, so "OnRestore" precedes
    // any release entry.
    EXPECT_EQ(g_script.front(), "OnRestore");
}

// The record's values[15] is the trigger delay. Without a delay Trigger activates within the call;
// with one it stores the activator and waits.
TEST_F(ActorTest, TriggerNowOrAfterDelay) {
    zavActor *activator = Spawn(nullptr);

    zavSpawnRecord now = Record();
    zavActor *a = Spawn(nullptr, &now);
    a->Trigger(activator);
    EXPECT_TRUE(a->Flags() & AF_ACTIVATED);
    EXPECT_FALSE(a->IsTriggering());
    // Immediate activation keeps no reference, so the activator's count is back at, or still at,
    // zero.
    EXPECT_EQ(activator->RefCount(), 0);

    zavSpawnRecord later = Record();
    later.values[15] = 2.5f;
    zavActor *b = Spawn(nullptr, &later);
    b->Trigger(activator);
    EXPECT_FALSE(b->Flags() & AF_ACTIVATED);
    EXPECT_TRUE(b->IsTriggering());
    EXPECT_FLOAT_EQ(b->TriggerDelay(), 2.5f);
    EXPECT_EQ(b->Activator(), activator);
    // While the trigger is pending the activator is held by a counted reference, which keeps it
    // allocated even if it is removed in the meantime.
    EXPECT_EQ(activator->RefCount(), 1);
    // A pending trigger ignores further ones.
    zavActor *other = Spawn(nullptr);
    // The first activator stays and the second is not counted, so a repeated trigger cannot leak a
    // reference or exchange the activator.
    b->Trigger(other);
    EXPECT_EQ(b->Activator(), activator);
    EXPECT_EQ(other->RefCount(), 0);
    // Removal lets the activator go at once.
    b->Remove();
    EXPECT_EQ(b->Activator(), nullptr);
    EXPECT_EQ(activator->RefCount(), 0);

    zavSpawnRecord broken = Record();
    // A delay that is not a number must not leave the actor waiting forever. It counts as no
    // delay, and the actor is activated at once.
    broken.values[15] = std::nanf("");
    zavActor *c = Spawn(nullptr, &broken);
    c->Trigger(activator);
    EXPECT_TRUE(c->Flags() & AF_ACTIVATED);

    zavActor *d = Spawn(nullptr);  // no record: no delay
    d->Trigger(nullptr);
    EXPECT_TRUE(d->Flags() & AF_ACTIVATED);
}

// OnBeginLevel derives the activation flags from the record's activation number, its delay and two
// flag words. The actor starts with flags set that the result may lack, so clearing is tested
// along with setting.
TEST_F(ActorTest, SetupActivationTable) {
    struct Case {
        uint8_t activation;
        float delay;
        uint32_t flags2;
        uint32_t flags3;
        uint32_t expected;
        int starts;
    };
    // A non-zero activation leaves the actor hidden, disabled and waiting for its trigger, and a
    // delay adds the delay flag. The 0x400 bit of the third word keeps it visible and enabled. The
    // last row also holds the trigger animation, which starts at once: 199 + 3 = 202.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, AF_TRIGGERANIMATION | AF_HIDDEN | AF_DISABLED, 0},
        {1, 1.0f, 0, 0, AF_TRIGGERANIMATION | AF_TRIGGERNAIMDELAY | AF_HIDDEN | AF_DISABLED, 0},
        {1, 0, 0, 0x400, AF_TRIGGERANIMATION, 0},
        {3, 0, 0x10000, 0x400, AF_TRIGGERANIMATION | AF_HOLDTRIGGERANIM, 1},
    };
    animBlock_s file;
    ASSERT_TRUE(file.Allocate(1));
    ASSERT_TRUE(file.animations[0].Allocate(1, 10, 0));
    file.animations[0].id = 202;
    file.ids[0] = 202;
    for (const Case &c : cases) {
        zavSpawnRecord r = Record();
        r.ubytes[1] = c.activation;
        r.values[15] = c.delay;
        zavActor *a = Spawn(nullptr, &r);
        zavPosedRenderModel::Of(a).SetInitialAnim(&file);
        // Setting the flag words after the spawn is early enough, since OnBeginLevel is what reads
        // them.
        a->SetSpawnFlags2(c.flags2);
        a->SetSpawnFlags3(c.flags3);
        a->ReplaceFlags(AF_HIDDEN | AF_DISABLED | AF_HOLDTRIGGERANIM | AF_TRIGGERNAIMDELAY);
        // An actor without activation starts with just the hidden and disabled flags, and the row
        // expects both to be cleared.
        if (c.activation == 0) {
            a->ReplaceFlags(AF_HIDDEN | AF_DISABLED);
        }
        a->OnBeginLevel();
        EXPECT_EQ(a->Flags(), c.expected) << static_cast<int>(c.activation) << " " << c.flags3;
        EXPECT_EQ(a->AnimState().PlayingID(), c.starts ? 202 : -1);
        if (c.starts) {
            EXPECT_EQ(a->AnimState().Flags(), 0x38u);
            EXPECT_FLOAT_EQ(a->AnimState().FrameTime(), 4.0f);
        }
    }
}

// An actor with the snap flag is put on the floor of its sector when the level begins: it is
// spawned at z = 50 and the floor is raised to 8, so it ends at 8 and counts as on the ground.
TEST_F(ActorTest, BeginLevelSnapsToFloor) {
    writtenMap_s m = SampleMap();
    m.vertices[0].floorZ = 8;
    m.vertices[1].floorZ = 8;
    m.vertices[2].floorZ = 8;
    ASSERT_TRUE(Load(m));
    zavDict def;
    def.Add("scriptClass", "S");
    auto *a = new zavActor;
    // Built by hand and not through Spawn because the origin has to be in place before the actor
    // is linked to its sector.
    a->UseDefinition(&def);
    a->SetOrigin(zavVec3(256, 128, 50));
    a->AssumeSector(w.GetSector(0));
    a->LinkToSector();
    a->CallSpawn();
    a->RaiseFlags(AF_SNAPTOFLOOR);
    g_script.clear();
    a->OnBeginLevel();
    EXPECT_FLOAT_EQ(a->Origin().z, 8.0f);
    EXPECT_EQ(g_script, (std::vector<std::string>{"OnBeginLevel"}));
    EXPECT_TRUE(a->OnGround());
}

// Calls the events one after another and expects one log entry for each, in the same order. Tick
// forwards OnTick and also advances the actor's tick count.
TEST_F(ActorTest, ScriptForwardingTable) {
    zavDict def;
    def.Add("scriptClass", "S");
    zavActor *a = Spawn(&def);
    zavActor *other = Spawn(nullptr);
    g_script.clear();
    a->OnTouch(other);
    a->OnDeactivate(nullptr);
    EXPECT_TRUE(a->OnCollide(nullptr));
    a->OnPostBeginLevel();
    a->OnEndLevel();
    a->OnSleep();
    a->OnWake();
    a->Tick();
    EXPECT_EQ(g_script, (std::vector<std::string>{"OnTouch", "OnDeactivate", "OnCollide", "OnPostBeginLevel",
                                                  "OnEndLevel", "OnSleep", "OnWake", "OnTick"}));
    EXPECT_EQ(a->GameTicks(), 1);
    // Without a script object every event is quiet.
    other->OnTouch(a);
    other->OnDeactivate(nullptr);
    // Without a script the collision still answers true, the same as with one.
    EXPECT_TRUE(other->OnCollide(nullptr));
}

// Tick notices that the actor has left the world, triggers the actors sharing its target id and
// removes it.
TEST_F(ActorTest, OutOfBoundsTriggersAndRemoves) {
    zavSpawnRecord r = Record();
    r.shorts[2] = 9;
    zavActor *listener = Spawn(nullptr, &r);
    zavActor *a = Spawn(nullptr, &r);
    a->SetOrigin(zavVec3(30000, 0, 0));
    a->Tick();
    EXPECT_TRUE(a->IsStale());
    EXPECT_TRUE(listener->Flags() & AF_ACTIVATED);

    listener->ClearFlags(AF_ACTIVATED);
    zavActor *dead = Spawn(nullptr, &r);
    // An actor that is already dead is removed without triggering. That differs from calling
    // OnDeath again, which does trigger.
    dead->ReplaceFlags(AF_DEAD);
    dead->OnOutOfBounds();
    EXPECT_TRUE(dead->IsStale());
    EXPECT_FALSE(listener->Flags() & AF_ACTIVATED);
}

// The actor's own water level ignores shallow water, while the base class still reports it. Code
// holding an actor gets the actor's answer unless it names the base class.
TEST_F(ActorTest, ShallowWaterCountsAsDry) {
    writtenMap_s m = SampleMap();
    m.areas[1].flags = AAF_WATER | AAF_SHALLOWWATER;
    ASSERT_TRUE(Load(m));
    zavActor *a = Spawn(nullptr, nullptr, 1);
    a->SetOrigin(zavVec3(128, 900, 0));
    a->SetHeight(10);
    EXPECT_EQ(a->GetWaterLevel(), WLT_INVALID);
    // The qualified name bypasses the override, which shows that the water is there and that the
    // difference lies in zavActor.
    EXPECT_EQ(a->zavWorldObject::GetWaterLevel(), WLT_UNDER);
}

// PlayFootstep looks up the actor's footstep definition, then the sound for the surface of the
// area it stands in.
TEST_F(ActorTest, FootstepsBySurface) {
    ParseDefs(gameDefs.FootstepDefs(),
              "boots { surface_0 \"step/default\" surface_3 \"step/water\" }\n"
              "socks { surface_1 \"step/soft\" }\n");
    writtenMap_s m = SampleMap();  // sector 1's area has surface 3
    ASSERT_TRUE(Load(m));
    struct Case {
        const char *footsteps;
        int sector;
        std::vector<std::string> played;
    };
    // A surface without an entry is silent and does not fall back to another one: "socks" has
    // surface 1, but the sectors have surfaces 3 and 0. An unknown definition name and an actor in
    // no sector are silent too.
    const std::vector<Case> cases = {
        {"boots", 1, {"step/water"}},
        {"boots", 0, {"step/default"}},
        {"socks", 1, {}},
        {"socks", 0, {}},
        {"missing", 1, {}},
        {"boots", -1, {}},
    };
    for (const Case &c : cases) {
        zavDict def;
        def.Add("footStepSound", c.footsteps);
        zavActor *a = Spawn(&def, nullptr, c.sector);
        // Sounds from earlier rows or from the spawn would otherwise count towards this row.
        sounds.Clear();
        a->PlayFootstep();
        EXPECT_EQ(sounds.played, c.played) << c.footsteps << " " << c.sector;
    }
}

// The surface number comes from map data and can exceed what the footstep table holds. Surface 10
// must produce no sound and no read past the table.
TEST_F(ActorTest, FootstepSurfaceBeyondTableIsSilent) {
    writtenMap_s m = SampleMap();
    m.areas[1].tail[0] = 10;
    ASSERT_TRUE(Load(m));
    ParseDefs(gameDefs.FootstepDefs(), "boots { surface_0 \"step/default\" }\n");
    zavDict def;
    def.Add("footStepSound", "boots");
    zavActor *a = Spawn(&def, nullptr, 1);
    a->PlayFootstep();
    EXPECT_TRUE(sounds.played.empty());
}

// Actors naming the same head track definition share one record, so a change made through one of
// them would affect the others.
TEST_F(ActorTest, HeadTrackRecordIsSharedAndFilled) {
    ParseDefs(gameDefs.HeadTrackDefs(),
              "testHead { eyeHeight 40 turnOffset 0.5 maxTurn 1 maxTurnSpeed 2 minLookUp 3 minLookDown 4 "
              "minLookSpeed 5 bigHeadScale 6 minHeadNode 2 maxHeadNode 3 "
              "nodeInfo_1 \"turnAxis_Z|tiltAxis_X\" nodeInfo_2 \"reverseConcat turnFlipDir bogus\" }\n");
    zavDict def;
    def.Add("headTrackDefinition", "testHead");
    zavActor *a = Spawn(&def);
    zavActor *b = Spawn(&def);
    ASSERT_NE(a->HeadTrack(), nullptr);
    EXPECT_EQ(a->HeadTrack(), b->HeadTrack());
    const headTrackInfo_s &h = *a->HeadTrack();
    EXPECT_FLOAT_EQ(h.eyeHeight, 40);
    EXPECT_FLOAT_EQ(h.turnOffset, 0.5f);
    EXPECT_FLOAT_EQ(h.maxTurn, 1);
    EXPECT_FLOAT_EQ(h.maxTurnSpeed, 2);
    EXPECT_FLOAT_EQ(h.minLookUp, 3);
    EXPECT_FLOAT_EQ(h.minLookDown, 4);
    EXPECT_FLOAT_EQ(h.minLookSpeed, 5);
    EXPECT_FLOAT_EQ(h.bigHeadScale, 6);
    EXPECT_EQ(h.minHeadNode, 2);
    EXPECT_EQ(h.maxHeadNode, 3);
    // The nodeInfo keys count from 1 while the array counts from 0, so nodeInfo_1 fills
    // nodeFlags[0]. Flag names may be separated by a bar or by spaces, and the unknown name
    // "bogus" adds no bit.
    ASSERT_EQ(h.nodeFlags.Length(), 2u);
    EXPECT_EQ(h.nodeFlags[0], HTN_TURNAXIS_Z | HTN_TILTAXIS_X);
    EXPECT_EQ(h.nodeFlags[1], HTN_REVERSECONCAT | HTN_TURNFLIPDIR);
    EXPECT_EQ(HeadTrackTable().Find("testHead"), a->HeadTrack());

    // Head-track targets are counted, and only actors with a record take one.
    zavActor *target = Spawn(nullptr);
    a->SetHeadTrackTarget(target);
    // Setting the same target twice must not count it twice, or one release at removal would leave
    // the target referenced.
    a->SetHeadTrackTarget(target);
    EXPECT_EQ(target->RefCount(), 1);
    zavActor *plain = Spawn(nullptr);
    plain->SetHeadTrackTarget(target);
    EXPECT_EQ(plain->HeadTrackTarget(), nullptr);
    EXPECT_EQ(target->RefCount(), 1);
    // Removal gives up the target at once, while the actor itself can still be inspected.
    a->Remove();
    EXPECT_EQ(target->RefCount(), 0);
    EXPECT_EQ(a->HeadTrackTarget(), nullptr);
}

TEST_F(ActorTest, NoHeadTrackWithoutKey) {
    zavActor *a = Spawn(nullptr);
    EXPECT_EQ(a->HeadTrack(), nullptr);
}

// A removed actor that someone still refers to stays in the object list through updates and is
// freed on the first update after the last reference is gone.
TEST_F(ActorTest, RemovedActorHeldByReferenceIsFreedAfterRelease) {
    zavActor *holder = Spawn(nullptr);
    zavActor *held = Spawn(nullptr);
    // SetTarget takes a counted reference, and this is the one that keeps the removed actor
    // allocated.
    holder->SetTarget(held);
    held->Remove();
    objectManager.UpdateGameObjects();
    // Still listed and allocated.
    bool listed = false;
    for (zavGameObject *o = gameObjectList.Next(); o; o = o->NextObject())
        listed |= o == held;
    EXPECT_TRUE(listed);
    holder->SetTarget(nullptr);
    objectManager.UpdateGameObjects();
    listed = false;
    // After the second update held may point to freed memory, so the walk compares addresses and
    // does not look into it.
    for (zavGameObject *o = gameObjectList.Next(); o; o = o->NextObject())
        listed |= o == held;
    EXPECT_FALSE(listed);
}

// Spawning builds the rotation from the angles set beforehand. Both are non-zero, because with one
// of them zero the order of the product would not show.
TEST_F(ActorTest, RotationFromPitchAndYaw) {
    auto *a = new zavActor;
    a->SetYaw(1.0f);
    a->SetPitch(0.5f);
    a->CallSpawn();
    // A quaternion holds half the angle: a pitch of 0.5 about x uses 0.25, and a yaw of 1.0 about
    // z uses 0.5.
    const zavQuat pitch(std::sin(0.25f), 0, 0, std::cos(0.25f));
    const zavQuat yaw(0, 0, std::sin(0.5f), std::cos(0.5f));
    const zavQuat q = pitch * yaw;
    EXPECT_FLOAT_EQ(a->Rotation().x, q.x);
    EXPECT_FLOAT_EQ(a->Rotation().y, q.y);
    EXPECT_FLOAT_EQ(a->Rotation().z, q.z);
    EXPECT_FLOAT_EQ(a->Rotation().w, q.w);
}

// Prints to a temporary file and looks for the actor's own lines in their order. Other lines may
// stand between them, so output from the base class does not disturb the test.
TEST_F(ActorTest, PrintInfoAppendsItsLines) {
    zavActor a;
    a.SetActorType(12);
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    a.PrintInfo(f);
    // The same stream is written and then read, so it has to be repositioned in between.
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof(buf), f))
        text += buf;
    std::fclose(f);
    const char *lines[] = {"impactType = 0\n",
                           "stepHeight = 16.000000\n",
                           "defType = 12\n",
                           "spawnParams0 = 0\n",
                           "spawnParams7 = 0\n",
                           "bTriggering = 0\n",
                           "sleepRange = 16777216.000000\n",
                           "on ground = 0\n"};
    size_t at = 0;
    for (const char *l : lines) {
        // Searching from the previous hit is what checks the order: a line printed too early is
        // not found.
        const size_t next = text.find(l, at);
        ASSERT_NE(next, std::string::npos) << l;
        at = next;
    }
}

}  // namespace
