// The AI's data model and set-up: class record, constructor values, the
// "ai." definition keys, difficulty scaling, level start from the spawn
// record, the noise-event stack, agitation and the animation helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "aiAccess.h"
#include "aiFixture.h"
#include "framework/object.h"
#include "support/actorAnimation.h"

namespace {

constexpr float GS = 10.24f;

// PrintInfo writes only to a C stream, so the text goes through a temporary file that disappears
// when it is closed. A line longer than the buffer arrives in pieces, which are joined again, so
// nothing is lost.
std::string PrintToString(zavAI *ai) {
    FILE *f = std::tmpfile();
    ai->PrintInfo(f);
    // Required between writing and reading on the same stream. Without it the read would start at
    // the end and find nothing.
    std::rewind(f);
    std::string s;
    char buf[512];
    while (std::fgets(buf, sizeof(buf), f) != nullptr)
        s += buf;
    std::fclose(f);
    return s;
}

// ---- class and constructor ----

TEST_F(AITest, ClassRecordIsRegisteredUnderActor) {
    const zavRTTI *info = zavRTTI::Get("zavAI");
    ASSERT_NE(info, nullptr);
    // Compares addresses: the parent must be the one zavActor record, not merely a record of equal
    // content.
    EXPECT_EQ(info->GetSuper(), &zavActor::Type);
    zavObject *o = zavRTTI::CreateObject("zavAI");
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->InstanceOf(&zavActor::Type));
    EXPECT_EQ(o->GetInfo(), &zavAI::Type);
    // CreateObject hands over a new object, so the test has to delete it.
    delete o;
}

TEST_F(AITest, NewEnemyHasNeutralSpeedsAndNoWait) {
    // Built directly, without Spawn, so these are the constructor's values alone. The sight range
    // is still 0 here, whereas spawning with a definition fills it in.
    zavAI ai;
    EXPECT_EQ(ai.AttackWaitTime(), 0.0f);
    EXPECT_EQ(ai.DesiredYaw(), 0.0f);
    EXPECT_EQ(ai.DesiredYawSpeed(), 1.0f);
    EXPECT_EQ(ai.ChaseSpeed(), 1.0f);
    EXPECT_EQ(ai.AnimScalar(), 1.0f);
    EXPECT_EQ(ai.BlendScalar(), 10.0f);
    EXPECT_EQ(ai.AIFlags(), 0u);
    EXPECT_EQ(ai.Agitation(), 0);
    EXPECT_EQ(ai.AttackChance(), 100);
    EXPECT_EQ(ai.SightFOV(), 0.785f);
    EXPECT_EQ(ai.SpanWidth(), 2.5f);
    EXPECT_EQ(ai.DrawDistanceFactor(), 1.0f);
    EXPECT_EQ(ai.DifficultyMode(), 1);
    EXPECT_EQ(ai.SightRange(), 0.0f);
    // Joined with "or", so a single switch that starts on fails the check.
    EXPECT_FALSE(ai.AltStance() || ai.NoKnockBack() || ai.CanTeleport() || ai.MovesToTeleport() ||
                 ai.NoSharpTurning() || ai.ChaseInWater() || ai.DiscoDances() || ai.TurnIdle());
}

TEST_F(AITest, ScriptFlagTable) {
    const zavAIScriptFlag expected[] = {
        {"AIF_ATTACKING", 0x1},  {"AIF_WASSOLID", 0x2},   {"AIF_BLOWNAWAY", 0x10},       {"AIF_NOCHASE", 0x400},
        {"AIF_NOTHINK", 0x1000}, {"AIF_RUNNING", 0x2000}, {"AIF_TELEPORTING", 0x100000},
    };
    // Compared by index, so the order of the table is fixed as well as its names and values.
    for (int i = 0; i < 7; i++) {
        EXPECT_STREQ(aiScriptFlags[i].name, expected[i].name);
        EXPECT_EQ(aiScriptFlags[i].value, expected[i].value);
    }
    // The masks are pinned as plain numbers, so a moved bit shows up here. Both contain 0x100000,
    // the bit of AIF_TELEPORTING.
    EXPECT_EQ(AIF_TELEPORTMASK, 0x340000u);
    EXPECT_EQ(AIF_TELEPORTBUSY, 0x700000u);
}

// ---- definition keys ----

TEST_F(AITest, DefinitionWithoutKeysGivesSquaredDefaults) {
    zavDict def;
    def.Add("health", "50");
    zavAI *ai = Spawn(&def);
    // The defaults are squares: 81.92 for melee, 819.2 for attack, 2048 for the leash, 204.8 for
    // quiet and 1536 for loud noises. Distances can then be compared squared, without a root.
    EXPECT_NEAR(ai->MeleeRange(), 6710.886f, 0.01f);
    EXPECT_NEAR(ai->AttackRange(), 671088.6f, 0.5f);
    EXPECT_FLOAT_EQ(ai->LeashRadius(), 4194304.0f);
    EXPECT_NEAR(ai->QuietRange(), 41943.04f, 0.01f);
    EXPECT_FLOAT_EQ(ai->LoudRange(), 2359296.0f);
    // One spawned by a script has no map record to see by: 200 units by default.
    EXPECT_FLOAT_EQ(ai->SightRange(), 4194304.0f);
    EXPECT_EQ(ai->AttackChance(), 100);
}

TEST_F(AITest, DefinitionKeysTable) {
    // Ranges come out squared and plain numbers do not: "10" gives 100 for melee, but "1.5" stays
    // 1.5 for the sight angle. Squaring drops the sign, so "-20" gives 400. Reading stops at the
    // first character that is not part of a number, so "12abc" counts as 12 and gives 144.
    struct Case {
        const char *key;
        const char *value;
        // A pointer to the getter, so that one loop can check a different field in each row.
        float (zavAI::*field)() const;
        float expected;
    } cases[] = {
        {"ai.meleeRange", "10", &zavAI::MeleeRange, 100.0f},
        {"ai.attackRange", "-20", &zavAI::AttackRange, 400.0f},
        {"ai.leashRadius", "0", &zavAI::LeashRadius, 0.0f},
        {"ai.sightFOV", "1.5", &zavAI::SightFOV, 1.5f},
        {"ai.spanWidth", "4", &zavAI::SpanWidth, 4.0f},
        {"ai.quietRange", "3", &zavAI::QuietRange, 9.0f},
        {"ai.loudRange", "12abc", &zavAI::LoudRange, 144.0f},
        {"ai.desiredYawSpeed", "2.5", &zavAI::DesiredYawSpeed, 2.5f},
        {"ai.drawDistanceFactor", "0.5", &zavAI::DrawDistanceFactor, 0.5f},
        // Text without digits is 0, never NaN or infinity.
        {"ai.sightFOV", "nan", &zavAI::SightFOV, 0.0f},
        {"ai.loudRange", "inf", &zavAI::LoudRange, 0.0f},
        {"ai.spanWidth", "abc", &zavAI::SpanWidth, 0.0f},
        {"ai.spanWidth", ".5", &zavAI::SpanWidth, 0.5f},
    };
    for (const Case &c : cases) {
        zavDict def;
        def.Add(c.key, c.value);
        zavAI *ai = Spawn(&def);
        EXPECT_FLOAT_EQ((ai->*c.field)(), c.expected) << c.key << " = " << c.value;
    }
}

TEST_F(AITest, DefinitionIntAndBoolKeys) {
    struct Case {
        const char *key;
        bool (zavAI::*field)() const;
    } cases[] = {
        {"ai.altstance", &zavAI::AltStance},           {"ai.noKnockBack", &zavAI::NoKnockBack},
        {"ai.teleport", &zavAI::CanTeleport},          {"ai.teleportMove", &zavAI::MovesToTeleport},
        {"ai.noSharpTurning", &zavAI::NoSharpTurning}, {"ai.chaseInWater", &zavAI::ChaseInWater},
        {"ai.discoDances", &zavAI::DiscoDances},
    };
    for (const Case &c : cases) {
        // Switches are read as integers: 7 is on just like 1, but the word "true" has no digits,
        // reads as 0 and so means off.
        for (const char *v : {"1", "7", "0", "true"}) {
            zavDict def;
            def.Add(c.key, v);
            zavAI *ai = Spawn(&def);
            EXPECT_EQ((ai->*c.field)(), std::atoi(v) != 0) << c.key << " = " << v;
        }
    }
    zavDict def;
    def.Add("ai.attackChance", "35");
    EXPECT_EQ(Spawn(&def)->AttackChance(), 35);
}

// Each "ai." key and the tuning field it fills.
enum tuningKind { RANGE, NUMBER, SWITCH };  // a range is kept squared
// Ties a key to the field it should fill. Reading as double gives floats, integers and switches
// one signature, with a switch coming out as 0 or 1.
struct TuningKey {
    const char *key;
    tuningKind kind;
    std::function<double(const aiTuning_s &)> read;
};
// Shared by both AITuning tests. A new key must be entered here and in the guide, or the
// comparison of the two lists fails.
const TuningKey TUNING_KEYS[] = {
    {"ai.meleeRange", RANGE, [](const aiTuning_s &t) { return t.meleeRange; }},
    {"ai.attackRange", RANGE, [](const aiTuning_s &t) { return t.attackRange; }},
    {"ai.leashRadius", RANGE, [](const aiTuning_s &t) { return t.leashRadius; }},
    {"ai.sightRange", RANGE, [](const aiTuning_s &t) { return t.sightRange; }},
    {"ai.quietRange", RANGE, [](const aiTuning_s &t) { return t.quietRange; }},
    {"ai.loudRange", RANGE, [](const aiTuning_s &t) { return t.loudRange; }},
    {"ai.sightFOV", NUMBER, [](const aiTuning_s &t) { return t.sightFOV; }},
    {"ai.spanWidth", NUMBER, [](const aiTuning_s &t) { return t.spanWidth; }},
    {"ai.desiredYawSpeed", NUMBER, [](const aiTuning_s &t) { return t.desiredYawSpeed; }},
    {"ai.drawDistanceFactor", NUMBER, [](const aiTuning_s &t) { return t.drawDistanceFactor; }},
    {"ai.attackChance", NUMBER, [](const aiTuning_s &t) { return t.attackChance; }},
    {"ai.maxRegenerations", NUMBER, [](const aiTuning_s &t) { return t.maxRegenerations; }},
    {"ai.altstance", SWITCH, [](const aiTuning_s &t) { return t.altStance; }},
    {"ai.noKnockBack", SWITCH, [](const aiTuning_s &t) { return t.noKnockBack; }},
    {"ai.teleport", SWITCH, [](const aiTuning_s &t) { return t.canTeleport; }},
    {"ai.teleportMove", SWITCH, [](const aiTuning_s &t) { return t.teleportMove; }},
    {"ai.noSharpTurning", SWITCH, [](const aiTuning_s &t) { return t.noSharpTurning; }},
    {"ai.chaseInWater", SWITCH, [](const aiTuning_s &t) { return t.chaseInWater; }},
    {"ai.discoDances", SWITCH, [](const aiTuning_s &t) { return t.discoDances; }},
};

// The modding guide's "ai." keys (between its ai-keys markers) and the value
// each takes when left out.
std::map<std::string, std::string> GuideTuningKeys() {
    // Read from the source tree, whose path the build supplies. If the file does not open, the
    // loop never runs and the empty map fails the comparison of keys.
    std::ifstream f(std::string(ZAV_SOURCE_DIR) + "/docs/modding.md");
    std::string line;
    bool inside = false;
    std::map<std::string, std::string> keys;
    // Matches a table row with the key in backquotes in its first column and a default without
    // spaces in its second. A row with `ai.spanWidth` and 2.5 would give that key and the text
    // "2.5".
    const std::regex row(R"(^\| `(ai\.\w+)` \| ([^ |]+) \|)");
    while (std::getline(f, line)) {
        // Finding the marker at position 0 means that the line begins with it. A mention further
        // along a line does not count.
        if (line.find("<!-- ai-keys") == 0) {
            inside = true;
        } else if (line.find("<!-- end ai-keys") == 0) {
            break;
        } else if (std::smatch m; inside && std::regex_search(line, m, row)) {
            // If a key is listed twice, the later row replaces the earlier one.
            keys[m[1]] = m[2];
        }
    }
    return keys;
}

TEST(AITuning, KeysAreTheOnesTheModdingGuideListsWithItsDefaults) {
    const std::map<std::string, std::string> guide = GuideTuningKeys();
    std::set<std::string> read;
    for (const TuningKey &k : TUNING_KEYS) {
        read.insert(k.key);
    }
    std::set<std::string> listed;
    for (const auto &[key, value] : guide) {
        listed.insert(key);
    }
    // Equal sets catch both kinds of drift: a key the guide lacks and a listed key that the table
    // does not have.
    EXPECT_EQ(listed, read) << "docs/modding.md's ai-keys table against the keys the AI reads";

    zavDict none;
    none.Add("health", "50");
    const aiTuning_s t = AI_ReadTuning(none);
    for (const TuningKey &k : TUNING_KEYS) {
        const auto found = guide.find(k.key);
        // A key missing from the guide has already failed the comparison above. Skipping it here
        // avoids reading a value that does not exist.
        if (found == guide.end()) {
            continue;
        }
        // A default that does not start with a number makes stod throw, which fails the test, so
        // the guide must give switches as numbers too.
        const double plain = std::stod(found->second);
        // The guide gives ranges as plain distances while the tuning holds squares: 2048 for the
        // leash becomes 4194304.
        const double expected = k.kind == RANGE ? plain * plain : plain;
        // The tolerance grows with the value. It is 1e-6 for a default of 0 and about 4.2 for the
        // squared leash, where a float is coarse.
        EXPECT_NEAR(k.read(t), expected, 1e-6 * (1.0 + expected))
            << k.key << " left out: the guide says " << found->second;
    }
}

// A key fills its own field and no other: a definition with one key at 7
// (a value no field has by default) differs from an empty one in that field
// alone, which holds what the text says.
TEST(AITuning, EachKeyFillsItsOwnFieldAndNoOther) {
    const aiTuning_s defaults = AI_ReadTuning(zavDict());
    for (const TuningKey &k : TUNING_KEYS) {
        zavDict def;
        def.Add(k.key, "7");
        const aiTuning_s t = AI_ReadTuning(def);
        // The same text gives 49 as a range, 7 as a number and 1 as a switch.
        EXPECT_EQ(k.read(t), k.kind == RANGE ? 49.0 : k.kind == NUMBER ? 7.0 : 1.0) << k.key << " 7";
        for (const TuningKey &other : TUNING_KEYS) {
            // Told apart by address, so the entry under test is the only one left out.
            if (&other != &k) {
                EXPECT_EQ(other.read(t), other.read(defaults)) << k.key << " 7 changed " << other.key;
            }
        }
    }
}

TEST_F(AITest, NoDefinitionStillReadsDifficultyAndSetsOrigins) {
    w.UnloadMap();  // no floor for the leash origin to take
    // Must come before Spawn, which reads the difficulty even when there is no definition. Mode 3
    // gives the 0.6 checked below.
    SetDifficulty(3);
    zavAI *ai = Spawn(nullptr, zavVec3(10, 20, 30));
    EXPECT_EQ(ai->DifficultyMode(), 3);
    EXPECT_FLOAT_EQ(ai->AnimScalar(), 0.6f);
    // The constructor's zero ranges squared stay 0.
    EXPECT_EQ(ai->MeleeRange(), 0.0f);
    EXPECT_EQ(ai->LeashRadius(), 0.0f);
    EXPECT_EQ(ai->LeashOrigin(), zavVec3(10, 20, 30));
    EXPECT_EQ(ai->StartOrigin(), zavVec3(10, 20, 30));
}

TEST_F(AITest, LeashOriginTakesTheSectorFloor) {
    writtenMap_s m = SampleMap();
    // Raises the floor under the AI to 64 while it spawns at height 100. The leash origin must
    // drop to the floor and the start origin must keep the spawn height.
    m.vertices[0].floorZ = 64;
    m.vertices[1].floorZ = 64;
    m.vertices[2].floorZ = 64;
    ASSERT_TRUE(Load(m));
    zavAI *ai = Spawn(nullptr, zavVec3(700, 200, 100), 0);
    EXPECT_FLOAT_EQ(ai->LeashOrigin().z, 64.0f);
    EXPECT_FLOAT_EQ(ai->StartOrigin().z, 100.0f);
    EXPECT_EQ(ai->DesiredYaw(), 0.0f);
}

TEST_F(AITest, HardDifficultiesSpeedUpAnimationAndBlend) {
    // Only 2 and 3 shorten the scalars. Any other tabled value, even 4 or -1, gives the normal 1
    // and 10, though the mode is stored unchanged.
    struct Case {
        int difficulty;
        float anim, blend;
    } cases[] = {{0, 1.0f, 10.0f}, {1, 1.0f, 10.0f}, {2, 0.85f, 6.0f},
                 {3, 0.6f, 4.0f},  {4, 1.0f, 10.0f}, {-1, 1.0f, 10.0f}};
    // One AI goes through all rows, so the step from 3 to 4 also proves that the fast values are
    // set back and do not linger.
    zavAI *ai = Spawn();
    for (const Case &c : cases) {
        SetDifficulty(c.difficulty);
        ai->UpdateDifficulty();
        EXPECT_EQ(ai->DifficultyMode(), c.difficulty);
        EXPECT_FLOAT_EQ(ai->AnimScalar(), c.anim) << c.difficulty;
        EXPECT_FLOAT_EQ(ai->BlendScalar(), c.blend) << c.difficulty;
    }
}

// ---- level start ----

TEST_F(AITest, MaxRegenerationsGivesZeroToMax) {
    zavDict def;
    def.Add("ai.maxRegenerations", "2");
    bool seen[3] = {};
    // The count is drawn at random from 0 to 2, so the level start is repeated until each value
    // has very likely turned up.
    for (int i = 0; i < 60; i++) {
        zavAI *ai = Spawn(&def);
        ai->OnBeginLevel();
        // The two bounds are asserted, not just expected, because the count is used as an index
        // into the three entries below.
        ASSERT_GE(ai->Regenerate(), 0);
        ASSERT_LE(ai->Regenerate(), 2);
        seen[ai->Regenerate()] = true;
        EXPECT_GE(ai->DeadThreshold(), 8.0f);
        EXPECT_LT(ai->DeadThreshold(), 12.0f);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// The count is random, so the rows give only the highest value it may reach. A huge key is cut to
// 32767, the top of a signed 16-bit value. When a record is given it wins: a key of 9 with a
// record count of 1 gives at most 1.
TEST_F(AITest, RegenerationCountSourcesTable) {
    struct Case {
        const char *key;  // null: no key
        bool record;
        int recordCount;
        int maxExpected;
    } cases[] = {
        {nullptr, false, 0, 0},          {"0", false, 0, 0}, {"-5", false, 0, 0},  // a negative count means none
        {"2147483647", false, 0, 32767}, {"9", true, 1, 1},                        // the record replaces the key
        {nullptr, true, -3, 0},
    };
    for (const Case &c : cases) {
        zavDict def;
        if (c.key)
            def.Add("ai.maxRegenerations", c.key);
        zavSpawnRecord rec{};
        // With a record, the level start takes health from this slot.
        rec.shorts[0] = 10;
        rec.sbytes[aiSpawnRecord::REGENERATIONS] = static_cast<int8_t>(c.recordCount);
        for (int i = 0; i < 20; i++) {
            zavAI *ai = Spawn(&def, zavVec3(), -1, c.record ? &rec : nullptr);
            ai->OnBeginLevel();
            EXPECT_GE(ai->Regenerate(), 0);
            EXPECT_LE(ai->Regenerate(), c.maxExpected) << (c.key ? c.key : "none");
        }
    }
}

TEST_F(AITest, RegenerateAnimFlag) {
    zavSpawnRecord rec{};
    rec.sbytes[aiSpawnRecord::REGENERATIONS] = 1;
    for (uint32_t sf1 : {0u, 0x80000000u}) {
        // With a record count of 1 the AI gets 0 or 1 at random, so it takes repeats to cover both
        // outcomes for each spawn flag.
        for (int i = 0; i < 30; i++) {
            zavAI *ai = Spawn(nullptr, zavVec3(), -1, &rec);
            ai->SetSpawnFlags1(sf1);
            // Both flags are left over as if from an earlier life. The level start must clear the
            // regenerating one and decide the animation one afresh.
            zavAITestAccess::Fields(ai).aiFlags = AIF_REGENERATEANIM | AIF_REGENERATING;
            ai->OnBeginLevel();
            EXPECT_FALSE(ai->AIFlags() & AIF_REGENERATING);
            // The top spawn flag bit alone is not enough: with a count of 0 there is nothing to
            // regenerate and the flag must be off.
            const bool expected = ai->Regenerate() > 0 && sf1 != 0;
            EXPECT_EQ((ai->AIFlags() & AIF_REGENERATEANIM) != 0, expected);
        }
    }
}

TEST_F(AITest, SpawnRecordBitsTable) {
    // Each row but the last sets one bit, to show which result it feeds. The last combines them:
    // 0x42 gives 0x3, 0x40000000 gives 0x4 and 0x300 gives 0x300, together 0x307.
    struct Case {
        uint32_t sf1, sf2, sf3;
        uint32_t attack, melee, aiFlags;
        bool teleport, alt;
    } cases[] = {
        {0x2, 0, 0, 0x1, 0, 0, false, false},
        {0x40, 0, 0, 0x2, 0, 0, false, false},
        {0, 0x40000000, 0, 0x4, 0, 0, false, false},
        {0, 0x1000000, 0, 0x10, 0, 0, false, false},
        {0, 0x2000000, 0, 0x20, 0, 0, false, false},
        {0, 0x20000, 0, 0x40, 0, 0, false, false},
        {0, 0x40000, 0, 0x80, 0, 0, false, false},
        {0, 0, 0x100, 0x100, 0, 0, false, false},
        {0, 0, 0x200, 0x200, 0, 0, false, false},
        {0x10000, 0, 0, 0, 0, 0, true, false},
        {0x80000, 0, 0, 0, 0x1, 0, false, false},
        {0x100000, 0, 0, 0, 0x2, 0, false, false},
        {0, 0x200000, 0, 0, 0, 0, false, true},
        {0, 0, 0x20, 0, 0, AIF_NOTHINK, false, false},
        {0x42, 0x40000000, 0x300, 0x307, 0, 0, false, false},
    };
    for (const Case &c : cases) {
        zavSpawnRecord rec{};
        zavAI *ai = Spawn(nullptr, zavVec3(), -1, &rec);
        // The spawn flags are turned into attack bits and switches by OnBeginLevel, so they have
        // to be in place before it is called.
        ai->SetSpawnFlags1(c.sf1);
        ai->SetSpawnFlags2(c.sf2);
        ai->SetSpawnFlags3(c.sf3);
        ai->OnBeginLevel();
        EXPECT_EQ(ai->AttackBits(), c.attack) << std::hex << c.sf1 << " " << c.sf2 << " " << c.sf3;
        EXPECT_EQ(ai->MeleeAttackBits(), c.melee);
        EXPECT_EQ(ai->AIFlags() & AIF_NOTHINK, c.aiFlags);
        EXPECT_EQ(ai->CanTeleport(), c.teleport);
        EXPECT_EQ(ai->AltStance(), c.alt);
    }
}

TEST_F(AITest, SpawnRecordValuesAreCopiedAsStored) {
    zavDict def;
    def.Add("ai.meleeRange", "10");
    zavSpawnRecord rec{};
    rec.shorts[0] = 321;
    // Above 127, so reading the byte as signed would turn it negative.
    rec.ubytes[aiSpawnRecord::ATTACK_CHANCE] = 200;
    // Record ranges are taken over without squaring: 1000 stays 1000, whereas the same number in a
    // key would become 1000000. A record therefore has to hold squares already.
    rec.values[aiSpawnRecord::ATTACK_RANGE] = 1000.0f;
    rec.values[aiSpawnRecord::MELEE_RANGE] = 200.0f;
    rec.values[aiSpawnRecord::LEASH_RADIUS] = 300.0f;
    rec.values[aiSpawnRecord::SIGHT_RANGE] = 400.0f;
    rec.values[aiSpawnRecord::LOUD_RANGE] = 500.0f;
    aiSpawnRecord::SetQuietRange(rec, 600.0f);
    aiSpawnRecord::SetSightFOV(rec, 1.25f);
    zavAI *ai = Spawn(&def, zavVec3(), -1, &rec);
    // A marker value that the record's 321 must replace.
    ai->SetHealth(5);
    ai->OnBeginLevel();
    EXPECT_EQ(ai->Health(), 321);
    EXPECT_EQ(ai->AttackChance(), 200);
    EXPECT_EQ(ai->AttackRange(), 1000.0f);
    EXPECT_EQ(ai->MeleeRange(), 200.0f);
    EXPECT_EQ(ai->LeashRadius(), 300.0f);
    EXPECT_EQ(ai->SightRange(), 400.0f);
    EXPECT_EQ(ai->LoudRange(), 500.0f);
    EXPECT_EQ(ai->QuietRange(), 600.0f);
    EXPECT_EQ(ai->SightFOV(), 1.25f);
}

TEST_F(AITest, BeginLevelWithoutRecordKeepsKeysAndHealth) {
    zavDict def;
    def.Add("ai.meleeRange", "10");
    def.Add("ai.attackChance", "40");
    zavAI *ai = Spawn(&def);
    ai->SetHealth(77);
    ai->SetSpawnFlags1(0x2);  // not copied without a record
    ai->OnBeginLevel();
    EXPECT_EQ(ai->Health(), 77);
    EXPECT_EQ(ai->MeleeRange(), 100.0f);
    EXPECT_EQ(ai->AttackChance(), 40);
    EXPECT_EQ(ai->AttackBits(), 0u);
    // Without a record there is no other health to go back to, so the 77 set by hand remains.
    ai->ResetHealth();
    EXPECT_EQ(ai->Health(), 77);
}

TEST_F(AITest, WalkWallsClipFlagsAtLevelStart) {
    // The 0x80 bit brings in 0x4 and drops 0x100, so 0x180 becomes 0x84. Without 0x80 the flags
    // stay as they were, 0x100 included.
    struct Case {
        uint32_t in, out;
    } cases[] = {{0x80 | 0x100, 0x80 | 0x4}, {0x100, 0x100}, {0x80, 0x84}, {0, 0}};
    for (const Case &c : cases) {
        zavAI *ai = Spawn();
        ai->ReplaceClipFlags(c.in);
        ai->OnBeginLevel();
        EXPECT_EQ(ai->ClipFlags(), c.out) << std::hex << c.in;
    }
}

// ---- virtual slots ----

TEST_F(AITest, RemoveAndRestoreMarkStale) {
    zavAI *a = Spawn();
    a->Remove();
    EXPECT_TRUE(a->IsStale());
    zavAI *b = Spawn();
    // Restoring marks the AI stale just as removing it does, so a restored AI does not stay in
    // play.
    b->OnRestore();
    EXPECT_TRUE(b->IsStale());
}

TEST_F(AITest, PrintInfoAppendsAIFields) {
    w.UnloadMap();  // no floor for the leash origin to take
    zavAI *ai = Spawn(nullptr, zavVec3(1, 2, 3));
    zavAITestAccess::Fields(ai).agitation = 150;
    // Flags are printed in decimal, so 0x201 appears as 513.
    zavAITestAccess::Fields(ai).aiFlags = 0x201;
    const std::string s = PrintToString(ai);
    // Listed in printing order. The first line comes from the actor's own part, which must precede
    // the AI heading.
    const char *lines[] = {"health = ",
                           "------------AI Info-------------\n",
                           "desiredYaw = 0.000000\n",
                           "aiFlags = 513\n",
                           "agitation = 150\n",
                           "attackChance = 100\n",
                           "sightFOV = 0.785000\n",
                           "vLeashOrigin = 1.000000 2.000000 3.000000\n",
                           "difficultyMode = 1\n"};
    size_t pos = 0;
    for (const char *l : lines) {
        // Each search starts where the last match was found, so a line printed out of order is not
        // found.
        const size_t at = s.find(l, pos);
        ASSERT_NE(at, std::string::npos) << l;
        pos = at;
    }
}

// ---- noise events ----

TEST_F(AITest, NoiseStackHoldsTwentyEvents) {
    // One more than fits. The event with source 20 is dropped and the older twenty stay, so the
    // last slot still holds source 19, whose type is 19 & 1 = 1.
    for (int i = 0; i < 21; i++) {
        noiseEvents.Add(i & 1, zavVec3(static_cast<float>(i), 0, 0), i);
    }
    ASSERT_EQ(noiseEvents.Num(), 20);
    EXPECT_EQ(noiseEvents.At(19).source, 19);
    EXPECT_EQ(noiseEvents.At(19).type, 1);
    EXPECT_EQ(noiseEvents.At(3).point.x, 3.0f);
    noiseEvents.Clear();
    EXPECT_EQ(noiseEvents.Num(), 0);
    // After Clear the next event goes into slot 0 again.
    noiseEvents.Add(1, zavVec3(), 99);
    EXPECT_EQ(noiseEvents.At(0).source, 99);
}

// ---- agitation ----

TEST_F(AITest, RaiseAgitationTable) {
    // The sum is capped at 299, so 200 + 200 ends there and not at 400. That keeps the state,
    // agitation / 100, between 0 and 2: 150 gives 1 and 299 gives 2.
    struct Case {
        int start, amount, expected;
    } cases[] = {{0, 200, 200}, {200, 200, 299}, {299, 300, 299}, {0, 300, 299}, {100, 50, 150}};
    zavAI *ai = Spawn();
    for (const Case &c : cases) {
        zavAITestAccess::Fields(ai).agitation = c.start;
        // Not zero, to show that every raise restarts the decay clock.
        zavAITestAccess::Fields(ai).agitationTime = 0.5f;
        ai->RaiseAgitation(c.amount);
        EXPECT_EQ(ai->Agitation(), c.expected) << c.start << " + " << c.amount;
        EXPECT_EQ(ai->AgitationTime(), 0.0f);
        EXPECT_EQ(ai->AgitationState(), c.expected / 100);
    }
}

TEST_F(AITest, DecayHappensEveryFifteenthCall) {
    zavAI *ai = Spawn();
    zavAITestAccess::Fields(ai).agitation = 299;
    for (int i = 1; i <= 14; i++) {
        ai->DecayAgitation(7);
        ASSERT_EQ(ai->Agitation(), 299) << i;
    }
    ai->DecayAgitation(7);
    // The fifteenth call takes off the amount once, 299 - 7, and sets the clock back to 0. The
    // amounts of the other fourteen calls are not added up.
    EXPECT_EQ(ai->Agitation(), 292);
    EXPECT_EQ(ai->AgitationTime(), 0.0f);
    // The clock has just restarted, so another full fifteen calls are needed. Taking 7 from 3 must
    // stop at 0 and not go negative.
    zavAITestAccess::Fields(ai).agitation = 3;
    for (int i = 0; i < 15; i++)
        ai->DecayAgitation(7);
    EXPECT_EQ(ai->Agitation(), 0);
}

// ---- animation helpers ----

TEST_F(AITest, AnimFinishedTable) {
    using A = zavAnimState;
    // 1 means finished, 0 still busy, -1 that an uninterruptible animation was running and 2 that
    // an awaited cycle is over. The call also uses up flags: -1 clears ANF_NOINTERRUPT and 2
    // clears AIF_WAITFORCYCLE. In the row with both, -1 comes first and the wait flag stays for a
    // later call. A running blend or AIF_BLOWNAWAY holds the result at 0 even when stopped.
    struct Case {
        uint32_t aiFlags, animFlags;
        int result;
        uint32_t aiAfter, animAfter;
    } cases[] = {
        {0, A::ANF_STOPPED, 1, 0, A::ANF_STOPPED},
        {0, A::ANF_CYCLECOMPLETED, 1, 0, A::ANF_CYCLECOMPLETED},
        {0, A::ANF_STOPPED | A::ANF_BLEND, 0, 0, A::ANF_STOPPED | A::ANF_BLEND},
        {0, A::ANF_NOINTERRUPT, -1, 0, 0},
        {AIF_WAITFORCYCLE, A::ANF_CYCLECOMPLETED, 2, 0, A::ANF_CYCLECOMPLETED},
        {AIF_BLOWNAWAY, A::ANF_STOPPED, 0, AIF_BLOWNAWAY, A::ANF_STOPPED},
        {AIF_WAITFORCYCLE, A::ANF_NOINTERRUPT | A::ANF_CYCLECOMPLETED, -1, AIF_WAITFORCYCLE, A::ANF_CYCLECOMPLETED},
        {0, 0, 0, 0, 0},
    };
    zavAI *ai = Spawn();
    for (const Case &c : cases) {
        zavAITestAccess::Fields(ai).aiFlags = c.aiFlags;
        zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = c.animFlags;
        EXPECT_EQ(ai->AnimFinished(), c.result) << std::hex << c.aiFlags << " " << c.animFlags;
        EXPECT_EQ(ai->AIFlags(), c.aiAfter);
        EXPECT_EQ(ai->AnimState().Flags(), c.animAfter);
    }
}

TEST_F(AITest, IdleIdTable) {
    writtenMap_s m = SampleMap();
    ASSERT_TRUE(Load(m));
    MakeAnims({0, 129, 2509});
    // Water comes before stance: between or under the levels the id is 2509 for both stances.
    // Above the surface, or for an AI that avoids water, the stance decides again, giving 0 or
    // 129.
    struct Case {
        bool alt;
        uint32_t flags;
        int sector;
        float z;
        int id;
    } cases[] = {
        {false, 0, 0, 0, 0},
        {true, 0, 0, 0, 129},
        {false, 0, 1, 0, 2509},    // between the water's levels
        {true, 0, 1, -200, 2509},  // under
        {false, 0, 1, 100, 0},     // over
        {false, AF_AVOIDWATER, 1, 0, 0},
    };
    for (const Case &c : cases) {
        zavAI *ai = Spawn(nullptr, zavVec3(200, 700, c.z), c.sector);
        TuneAI(ai, [&](aiTuning_s &t) { t.altStance = c.alt; });
        ai->RaiseFlags(c.flags);
        EXPECT_EQ(ai->IdleAnimID(), c.id);
        // IdleAnimID only picks the id. Nothing plays until IdleAnimation is called.
        EXPECT_FALSE(ai->IdlePlaying());  // no animation yet
        ai->IdleAnimation();
        EXPECT_EQ(ai->AnimState().PlayingID(), c.id);
        EXPECT_TRUE(ai->IdlePlaying());
    }
}

TEST_F(AITest, PlayFromListTable) {
    MakeAnims({3, 7, 10});
    // Ids the model lacks are left out together with their weights. In the last row the absent 99
    // has a weight of 1000000, so 10, with a weight of 1, would hardly ever win if that weight
    // still counted.
    struct Case {
        std::vector<int> ids, weights;
        bool result;
    } cases[] = {
        {{11, 12}, {1, 1}, false},       // the model has none
        {{3, 7}, {0, 0}, false},         // zero sum
        {{99, 10}, {1000000, 1}, true},  // only 10 present
    };
    for (const Case &c : cases) {
        zavAI *ai = Spawn();
        EXPECT_EQ(ai->PlayFromList(c.ids.data(), c.weights.data(), static_cast<int>(c.ids.size()), true), c.result);
        if (c.result) {
            EXPECT_EQ(ai->AnimState().PlayingID(), 10);
        }
    }
}

TEST_F(AITest, PlayFromListPicksByRunningSum) {
    MakeAnims({3, 7, 10});
    const int ids[] = {10, 7, 3};
    const int weights[] = {1, 10000, 1000000};
    for (uint32_t seed = 1; seed < 40; seed++) {
        zavMath::SetRawSeed(seed);
        // Repeats the draw that PlayFromList will make. The weights add up to 1010001, so 0 picks
        // id 10, 1 to 10000 pick 7 and everything from 10001 up picks 3.
        const int r = zavMath::Rand() % 1010001;
        const int expected = r >= 10001 ? 3 : (r >= 1 ? 7 : 10);
        // Set back so that the real call gets the same number. Spawn comes in between, so it must
        // not draw a random number, or the prediction would be wrong.
        zavMath::SetRawSeed(seed);
        zavAI *ai = Spawn();
        // Both fields get unusual values, because starting a move has to put them back to 1 and
        // false.
        zavAITestAccess::Fields(ai).chaseSpeed = 0.3f;
        zavAITestAccess::Fields(ai).turnIdle = true;
        ASSERT_TRUE(ai->PlayFromList(ids, weights, 3, true));
        EXPECT_EQ(ai->AnimState().PlayingID(), expected) << seed;
        EXPECT_EQ(ai->ChaseSpeed(), 1.0f);
        EXPECT_FALSE(ai->TurnIdle());
    }
}

TEST_F(AITest, PlayFromListWithoutForceWaitsForTheCycle) {
    MakeAnims({3, 7});
    zavAI *ai = Spawn();
    AnimationOf(ai).Set(7, 4.0f, zavAnimState::ANF_LOOP);
    // Set may leave either bit up. With both down, the loop counts as being in the middle of its
    // cycle.
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags &=
        ~(zavAnimState::ANF_STOPPED | zavAnimState::ANF_CYCLECOMPLETED);
    zavAITestAccess::Fields(ai).turnIdle = true;
    // Returns true although nothing was started: the id exists and its turn has yet to come. The
    // turn-idle mark is left alone too, since it is reset only when a move really begins.
    EXPECT_TRUE(ai->PlayOne(3, false));
    EXPECT_EQ(ai->AnimState().PlayingID(), 7);
    EXPECT_TRUE(ai->TurnIdle());
    zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags |= zavAnimState::ANF_CYCLECOMPLETED;
    EXPECT_TRUE(ai->PlayOne(3, false));
    EXPECT_EQ(ai->AnimState().PlayingID(), 3);
    // Force skips the wait but cannot play an id that the model does not have.
    EXPECT_FALSE(ai->PlayOne(4, true));
}

TEST_F(AITest, YawStepTable) {
    const float pi = zavMath::pi;
    // The amount is divided by the chase speed, so 0.5 at speed 0.5 turns by 1. A speed of 0 or
    // below is ignored. The result wraps into the range around 0: 3 + 0.5 becomes 3.5 - 2 pi,
    // about -2.78.
    struct Case {
        float yaw, amount, chase, expected;
    } cases[] = {
        {0, 0.5f, 1.0f, 0.5f},          {0, 0.5f, 0.5f, 1.0f},
        {0, 0.5f, 0.0f, 0.5f},  // no division by 0
        {0, 0.5f, -2.0f, 0.5f},         {3.0f, 0.5f, 1.0f, 3.5f - 2 * pi},
        {0, 3.0f, 0.5f, 6.0f - 2 * pi},
    };
    zavAI *ai = Spawn();
    for (const Case &c : cases) {
        ai->SetYaw(c.yaw);
        zavAITestAccess::Fields(ai).chaseSpeed = c.chase;
        ai->YawStep(c.amount);
        EXPECT_NEAR(static_cast<float>(ai->Yaw()), c.expected, 1e-5f) << c.yaw << " " << c.amount;
    }
}

}  // namespace
