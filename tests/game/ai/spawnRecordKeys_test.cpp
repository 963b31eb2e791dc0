// What a map's spawn record overrides of an enemy's definition, measured, and
// held against the list the modding guide gives (docs/modding.md, between its
// spawn-record-keys markers): an enemy spawned from a record and one spawned by
// name from the same definition, both through their level's start; a key whose
// value differs between the two is one the record overrides.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "../world/worldFixture.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "game/actors/actorFactory.h"
#include "game/ai/ai.h"
#include "game/base/gameDefs.h"
#include "game/world/objectManager.h"

namespace {

// Every key of the definition, with a value unlike the record's below.
const char DEFINITION[] =
    "tester 20 {\n"
    "  classname zavAI\n"
    "  radius 11 wallRadius 12 height 13 stepHeight 14 mass 15 friction 0.25 airFriction 0.75\n"
    "  waterFriction 0.35 gravity 0.45 bounceDamp 0.55 animSpeed 3 sleepRange 1000 health 300 impactType 5\n"
    "  modelVariation 2 initialModel \"models/tester.bin\" initialAnim \"anims/tester.bin\" initialScale \"3 3 3\"\n"
    "  ai.meleeRange 21 ai.attackRange 22 ai.leashRadius 23 ai.sightFOV 0.5 ai.spanWidth 1.5 ai.quietRange 24\n"
    "  ai.loudRange 25 ai.desiredYawSpeed 2.5 ai.drawDistanceFactor 1.75 ai.attackChance 40 ai.altstance 1\n"
    "  ai.noKnockBack 1 ai.teleport 1 ai.teleportMove 1 ai.noSharpTurning 1 ai.chaseInWater 1 ai.discoDances 1\n"
    "  ai.maxRegenerations 1000000 ai.sightRange 26 spawnFlags1 2 spawnFlags2 4 spawnFlags3 128\n"
    "}\n";

// The type is 20, the number in the definition's header, which ties this record to the same
// definition that is later spawned by name. Fields set here are given values unlike the
// definition's, such as scale 2 against initialScale 3, because an override with an equal value
// would go unnoticed. The memset leaves every field not set below at zero.
zavSpawnRecord Record() {
    zavSpawnRecord r;
    std::memset(&r, 0, sizeof(r));
    r.type = 20;
    r.sector = -1;
    for (float &s : r.scale) {
        s = 2.0f;
    }
    // These fifteen floats fill the front of r.values, so that array must hold at least as many.
    // The numbers from 31 up keep clear of the definition's 11 to 15 and 21 to 26, so a reading
    // shows which source it came from.
    const float values[] = {-1, -1, 0, 1, 1, 2, 31, 32, 33, 34, 41, 42, 43, 44, 45};
    std::memcpy(r.values, values, sizeof(values));
    // The two setters run after the memcpy, so the block copy cannot overwrite what they store in
    // the record.
    aiSpawnRecord::SetQuietRange(r, 46.0f);
    aiSpawnRecord::SetSightFOV(r, 0.9f);
    r.shorts[0] = 77;
    r.ubytes[aiSpawnRecord::ATTACK_CHANCE] = 60;
    r.sbytes[0] = 5;
    // Zero here stands against 1000000 in the definition. The ai.maxRegenerations reader reduces
    // its result to whether it is above zero, so it gives "1" or "0" and not a count.
    r.sbytes[aiSpawnRecord::REGENERATIONS] = 0;
    return r;
}

// A stream prints six significant digits by default, so 0.9f becomes "0.9" and floats that differ
// only beyond that precision compare as equal.
std::string Text(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Each key the definition gives and what the enemy made of it.
const struct {
    // Spelled exactly as in the definition and the guide, since it is looked up as a whole string
    // among the documented keys.
    const char *key;
    // Returns text whatever the value's type, so floats, integers and names share one comparison
    // and can be printed in a failure message.
    std::function<std::string(zavAI &)> read;
} KEYS[] = {
    {"radius", [](zavAI &a) { return Text(a.Radius()); }},
    {"wallRadius", [](zavAI &a) { return Text(a.WallRadius()); }},
    {"height", [](zavAI &a) { return Text(a.Height()); }},
    {"stepHeight", [](zavAI &a) { return Text(a.StepHeight()); }},
    {"mass", [](zavAI &a) { return Text(a.Mass()); }},
    {"friction", [](zavAI &a) { return Text(a.Friction()); }},
    {"airFriction", [](zavAI &a) { return Text(a.AirFriction()); }},
    {"waterFriction", [](zavAI &a) { return Text(a.WaterFriction()); }},
    {"gravity", [](zavAI &a) { return Text(a.Gravity()); }},
    {"bounceDamp", [](zavAI &a) { return Text(a.BounceDamp()); }},
    {"animSpeed", [](zavAI &a) { return Text(a.AnimSpeed()); }},
    {"sleepRange", [](zavAI &a) { return Text(a.SleepRange()); }},
    {"health", [](zavAI &a) { return std::to_string(a.Health()); }},
    {"impactType", [](zavAI &a) { return std::to_string(a.ImpactType()); }},
    {"modelVariation", [](zavAI &a) { return std::to_string(a.ModelVariation()); }},
    {"initialModel", [](zavAI &a) { return std::string(a.ModelName().c_str()); }},
    {"initialAnim", [](zavAI &a) { return std::string(a.HasModel() ? "a model" : "none"); }},
    {"initialScale", [](zavAI &a) { return Text(a.Scale().x); }},
    {"ai.meleeRange", [](zavAI &a) { return Text(a.MeleeRange()); }},
    {"ai.attackRange", [](zavAI &a) { return Text(a.AttackRange()); }},
    {"ai.leashRadius", [](zavAI &a) { return Text(a.LeashRadius()); }},
    {"ai.sightFOV", [](zavAI &a) { return Text(a.SightFOV()); }},
    {"ai.spanWidth", [](zavAI &a) { return Text(a.SpanWidth()); }},
    {"ai.quietRange", [](zavAI &a) { return Text(a.QuietRange()); }},
    {"ai.loudRange", [](zavAI &a) { return Text(a.LoudRange()); }},
    {"ai.desiredYawSpeed", [](zavAI &a) { return Text(a.DesiredYawSpeed()); }},
    {"ai.drawDistanceFactor", [](zavAI &a) { return Text(a.DrawDistanceFactor()); }},
    {"ai.attackChance", [](zavAI &a) { return std::to_string(a.AttackChance()); }},
    {"ai.altstance", [](zavAI &a) { return std::to_string(a.AltStance()); }},
    {"ai.noKnockBack", [](zavAI &a) { return std::to_string(a.NoKnockBack()); }},
    {"ai.teleport", [](zavAI &a) { return std::to_string(a.CanTeleport()); }},
    {"ai.teleportMove", [](zavAI &a) { return std::to_string(a.MovesToTeleport()); }},
    {"ai.noSharpTurning", [](zavAI &a) { return std::to_string(a.NoSharpTurning()); }},
    {"ai.chaseInWater", [](zavAI &a) { return std::to_string(a.ChaseInWater()); }},
    {"ai.discoDances", [](zavAI &a) { return std::to_string(a.DiscoDances()); }},
    {"ai.maxRegenerations", [](zavAI &a) { return std::to_string(a.Regenerate() > 0); }},
    {"ai.sightRange", [](zavAI &a) { return Text(a.SightRange()); }},
    {"spawnFlags1", [](zavAI &a) { return std::to_string(a.SpawnFlags1()); }},
    {"spawnFlags2", [](zavAI &a) { return std::to_string(a.SpawnFlags2()); }},
    {"spawnFlags3", [](zavAI &a) { return std::to_string(a.SpawnFlags3()); }},
};

// The keys the guide says a record overrides.
std::set<std::string> DocumentedKeys() {
    // If the file cannot be opened, the first getline fails and the result is an empty set, which
    // the test rejects before comparing anything.
    std::ifstream f(std::string(ZAV_SOURCE_DIR) + "/docs/modding.md");
    std::string line;
    bool inside = false;
    std::set<std::string> keys;
    const std::regex code("`([^`]+)`");
    while (std::getline(f, line)) {
        // Only the start of the line is matched, so the marker comment may carry more text after
        // its name.
        if (line.find("<!-- spawn-record-keys") == 0) {
            inside = true;
        } else if (line.find("<!-- end spawn-record-keys") == 0) {
            break;
        } else if (inside && line.rfind("| `", 0) == 0) {
            // The search for the closing bar starts at 1 to skip the one that opens the row: "|
            // `health` | text |" gives "| `health` ". Code words in later columns are therefore
            // not taken for keys.
            const std::string first = line.substr(0, line.find('|', 1));
            // One cell may name several keys, each in its own backticks, and capture group 1 drops
            // the backticks. The iterator refers to both first and code, so both have to be named
            // objects that outlive the loop.
            for (std::sregex_iterator m(first.begin(), first.end(), code), end; m != end; ++m) {
                keys.insert((*m)[1]);
            }
        }
    }
    return keys;
}

class SpawnRecordOverrides : public WorldTest {
protected:
    void TearDown() override {
        // Both calls clear global state that would otherwise carry over into the next test. The
        // objects go before the definitions they were spawned from.
        objectManager.RemoveAllObjects();
        gameDefs.ActorDefs().Clear();
    }
};

TEST_F(SpawnRecordOverrides, AreTheKeysTheModdingGuideLists) {
    const std::string text = DEFINITION;
    // The parser is handed a writable buffer, so the constant text is copied. The extra byte holds
    // the terminating null, which the length passed to OpenBuffer leaves out.
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/actors/tester.txt", buf, static_cast<int>(text.size()));
    gameDefs.ActorDefs().Parse(lex);
    zavParser::Close();

    zavSpawnRecord record = Record();
    // The definition must already be parsed, because the record names its enemy only by type
    // number.
    ASSERT_TRUE(actorFactory.SpawnMapActor(record, nullptr, nullptr));
    // The placed enemy is fetched from the object list, so this happens before the second spawn
    // adds another object. The later check that the two pointers differ guards against comparing
    // an enemy with itself.
    auto *placed = dynamic_cast<zavAI *>(AsActor(gameObjectList.Next()));
    ASSERT_NE(placed, nullptr);
    auto *named = dynamic_cast<zavAI *>(actorFactory.Spawn(zavStr("tester"), 0, 0, 0, 0));
    ASSERT_NE(named, nullptr);
    ASSERT_NE(placed, named);
    placed->OnBeginLevel();
    named->OnBeginLevel();

    const std::set<std::string> documented = DocumentedKeys();
    ASSERT_FALSE(documented.empty()) << "no spawn-record-keys list in docs/modding.md";
    std::set<std::string> measured;
    for (const auto &k : KEYS) {
        measured.insert(k.key);
        const std::string fromRecord = k.read(*placed);
        const std::string byName = k.read(*named);
        // For ai.attackChance the definition says 40 and the record 60: readings of "60" and "40"
        // make this true, and the guide must then list the key.
        const bool overridden = fromRecord != byName;
        // This fails in both directions, for an override the guide omits and for a listed key that
        // does not differ. EXPECT lets the loop go on, so one run reports every mismatch.
        EXPECT_EQ(overridden, documented.count(k.key) == 1)
            << k.key << ": placed by a map " << fromRecord << ", spawned by name " << byName << "; the guide "
            << (documented.count(k.key) ? "lists it as overridden" : "does not list it");
    }
    // The loop above visits only the keys in KEYS, so a documented key that is misspelled or has
    // no reader there would pass unseen without this reverse check.
    for (const std::string &key : documented) {
        EXPECT_EQ(measured.count(key), 1u) << "the guide lists " << key << ", which this test does not measure";
    }
}

}  // namespace
