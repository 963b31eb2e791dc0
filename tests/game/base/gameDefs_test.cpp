// The game object's definition tables: the file lookup lists, the ammunition
// table, the weapon slots, the hub table and the environment table, and the
// hub lookups that map loads and bug reports use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/dataTestSupport.h"
#include "framework/lexer.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/flow/hubManager.h"
#include "game/gameLocal.h"
#include "game/player/player.h"
#include "game/world/world.h"
#include "renderer/rendererFixtures.h"
#include "support/fatalCapture.h"
#include "support/gameFakes.h"
#include "support/hubTableAccess.h"
#include "support/playerAccess.h"

namespace {

// Replaces the definitions held by m with those in text. It only fills the definition manager: the
// tables under test change when the caller then runs the matching Build function.
void ParseDefs(zavDefManager &m, const std::string &text) {
    m.Clear();
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    // Copies size() + 1 bytes so that the terminating zero goes along, while the length given to
    // OpenBuffer below leaves it out.
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/test.txt", buf, static_cast<int>(text.size()));
    m.Parse(lex);
    zavParser::Close();
}

// Mounts text under a name no other test uses and loads it as the file lookup.
void LoadLookup(const std::string &text) {
    // Counts across all tests of the run, so the first call mounts defs/fileLookup0.txt, the next
    // defs/fileLookup1.txt, and so on.
    static int s_count = 0;
    const std::string name = "defs/fileLookup" + std::to_string(s_count++) + ".txt";
    MountedPak pak({{name, text}});
    // A failed ASSERT returns from this helper only. The calling test goes on and compares
    // whatever the lists held before.
    ASSERT_TRUE(pak.ok);
    gameDefs.LoadFileLookup(name.c_str());
}

// Copies a list into standard strings, so that one EXPECT_EQ checks length, order and content
// together. An empty entry becomes "", which is how the cases below spell a gap.
std::vector<std::string> StringsOf(const zavArray<zavStr> &list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list.Length(); i++) {
        out.emplace_back(list[i].c_str());
    }
    return out;
}

// The tables are globals shared by every test in the program, so each test fills what it needs and
// TearDown puts them back to their empty state.
class GameDefs : public ::testing::Test {
protected:
    void SetUp() override { m_gameFakes.Install(); }
    void TearDown() override {
        zavGameObjectFakes::Uninstall();
        // The definitions are emptied first because the Build calls below derive the tables from
        // them. In the other order the tables would be rebuilt from the last test's definitions.
        gameDefs.MapDefs().Clear();
        gameDefs.EnvironmentDefs().Clear();
        gameDefs.AmmoDefs().Clear();
        gameDefs.WeaponDefs().Clear();
        hubTable.Build();
        gameDefs.BuildEnvironmentTable();
        gameDefs.BuildAmmoTable();
        // Set to zero directly: BuildWeaponSlots leaves the old count in place when there are no
        // weapon definitions, so it could not undo a test's slots.
        gamePlayer.SetupWeapons(0);
        // The lookup lists are filled straight from a file and have no definitions to rebuild
        // from, so they are reset themselves.
        gameDefs.SoundLookup().Reset();
        gameDefs.MusicLookup().Reset();
        gameDefs.FxLookup().Reset();
    }
    zavGameLocal &m_game = gameLocal;
    zavGameObjectFakes m_gameFakes;
};

// --- File lookup ---

struct LookupCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char *name;
    const char *text;
    // The whole list expected after the load, where position n holds the string given for $n.
    std::vector<std::string> sounds;
    std::vector<std::string> music;
    std::vector<std::string> fx;
};

class FileLookup : public GameDefs, public ::testing::WithParamInterface<LookupCase> {};

// Compares all three lists for every case, so an entry that lands in the wrong list fails as
// surely as a missing one.
TEST_P(FileLookup, FillsTheSelectedLists) {
    const LookupCase &c = GetParam();
    LoadLookup(c.text);
    EXPECT_EQ(StringsOf(gameDefs.SoundLookup()), c.sounds);
    EXPECT_EQ(StringsOf(gameDefs.MusicLookup()), c.music);
    EXPECT_EQ(StringsOf(gameDefs.FxLookup()), c.fx);
}

// In OtherIdentifierKeepsSelection neither "other" nor the lower-case "sounds" selects a list, so
// both blocks go to Music: $0 gives "m", $1 gives "n", and Sounds stays empty. In LaterWins $1 =
// "b" comes first, $0 = "a" fills the front, and the second $1 replaces "b" with "c".
INSTANTIATE_TEST_SUITE_P(
    Cases, FileLookup,
    ::testing::Values(
        LookupCase{"OneOfEach",
                   "Sounds { $0 = \"s0.zsnd\" $1 = \"s1.zsnd\" }\nMusic { $0 = \"m0.ogg\" }\nFx { $0 = \"f0.zfx\" }",
                   {"s0.zsnd", "s1.zsnd"},
                   {"m0.ogg"},
                   {"f0.zfx"}},
        // A number past the end grows the list; the gap stays empty.
        LookupCase{"GapsStayEmpty", "Sounds { $5 = \"five\" }", {"", "", "", "", "", "five"}, {}, {}},
        // Out of order and overwritten: the later entry wins.
        LookupCase{"LaterWins", "Fx { $1 = \"b\" $0 = \"a\" $1 = \"c\" }", {}, {}, {"a", "c"}},
        // A block before any selection is passed over token by token.
        LookupCase{"NoSelectionYet", "{ $0 = \"lost\" } Music { $0 = \"m\" }", {}, {"m"}, {}},
        // Another identifier keeps the selection; names are case-sensitive.
        LookupCase{
            "OtherIdentifierKeepsSelection", "Music other { $0 = \"m\" } sounds { $1 = \"n\" }", {}, {"m", "n"}, {}},
        // Tokens other than '$' inside a block are passed over.
        LookupCase{"StrayTokens", "Sounds { junk 12 ; $0 = \"x\" }", {"x"}, {}, {}},
        LookupCase{"Empty", "", {}, {}, {}}),
    [](const ::testing::TestParamInfo<LookupCase> &info) { return std::string(info.param.name); });

struct LookupErrorCase {
    const char *name;
    const char *text;
    // A piece of the expected message, not the whole: the test looks for it anywhere in the
    // captured output and then examines the line around it.
    const char *error;
};

class FileLookupError : public GameDefs, public ::testing::WithParamInterface<LookupErrorCase> {};

// A damaged lookup file from a package: a warning names the file, the fault
// and its position; the entries before the fault stay, the rest are refused.
TEST_P(FileLookupError, IsRefusedWithAWarning) {
    const LookupErrorCase &c = GetParam();
    zavPrintCapture prints;
    // Damage in the file must not reach the fatal error path, so the catch has to come back with
    // its "nothing happened" text.
    EXPECT_EQ(zavCatchFatal([&] { LoadLookup(std::string("Music { $0 = \"kept.ogg\" } ") + c.text); }),
              "<no fatal error>");
    const std::string &text = zavPrintCapture::Text();
    const size_t at = text.find(c.error);
    ASSERT_NE(at, std::string::npos) << text;
    // Start of the line holding the error. With no newline before it, rfind gives npos, and adding
    // 1 wraps to 0, the start of the text.
    const size_t line = text.rfind('\n', at) + 1;
    // With no newline after the error the count is huge, and substr cuts it off at the end of the
    // text.
    const std::string warning = text.substr(line, text.find('\n', at) - line);
    // rfind with position 0 can match only at the start, so this asks whether the warning begins
    // with the file name. The running number is left out because it depends on how many loads came
    // before.
    EXPECT_EQ(warning.rfind("defs/fileLookup", 0), 0u) << warning;
    EXPECT_NE(warning.find("(line = 1, pos = "), std::string::npos) << warning;
    EXPECT_TRUE(prints.Contains("is damaged: the entries after the error are refused"));
    EXPECT_EQ(StringsOf(gameDefs.MusicLookup()), std::vector<std::string>{"kept.ogg"});
    // The error path must close its lexer too, or it would stay open for later parses.
    EXPECT_EQ(zavParser::NumLexers(), 0);
}

// 2147483647 still fits an int, but a list reaching that index would need 2147483648 entries, one
// more than an int can count. 99999999999 does not fit 32 bits at all, so that case asks only for
// "out of range" without naming the number.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileLookupError,
    ::testing::Values(LookupErrorCase{"NoNumber", "Sounds { $ = \"a\" }", "Expected a number"},
                      LookupErrorCase{"NoEquals", "Sounds { $1 \"a\" }", "Invalid token"},
                      LookupErrorCase{"NoString", "Sounds { $1 = a }", "Expected a string"},
                      LookupErrorCase{"Unclosed", "Sounds { $1 = \"a\"", "Expected }"},
                      LookupErrorCase{"Negative", "Sounds { $-1 = \"a\" }", "out of range"},
                      LookupErrorCase{"LargestInt", "Sounds { $2147483647 = \"a\" }", "number 2147483647 out of range"},
                      LookupErrorCase{"Huge", "Sounds { $99999999999 = \"a\" }", "out of range"}),
    [](const ::testing::TestParamInfo<LookupErrorCase> &info) { return std::string(info.param.name); });

TEST_F(GameDefs, MissingLookupFileLeavesEmptyLists) {
    // Gives the load something to throw away; with a list that was empty already the check below
    // would prove nothing.
    gameDefs.SoundLookup().Push(zavStr("old"));
    gameDefs.LoadFileLookup("defs/noSuchLookup.txt");
    EXPECT_EQ(gameDefs.SoundLookup().Length(), 0u);
}

// --- Ammunition ---

TEST_F(GameDefs, AmmoTableReadsEveryKeyWithDefaults) {
    ParseDefs(gameDefs.AmmoDefs(),
              "shells { max 50 maxBackpack 100 offset 1.5 yoffset -2 icon_width 16 icon_height 8 icon \"gfx/s.png\" }\n"
              "bare { }\n");
    gameDefs.BuildAmmoTable();

    const ammoInfo_s *shells = gameDefs.FindAmmo("shells");
    // Stops the test here if the lookup fails, since the lines below read through the pointer.
    ASSERT_NE(shells, nullptr);
    EXPECT_EQ(shells->amount, 0);
    EXPECT_EQ(shells->max, 50);
    EXPECT_EQ(shells->maxBackpack, 100);
    EXPECT_FLOAT_EQ(shells->offset, 1.5f);
    EXPECT_FLOAT_EQ(shells->yoffset, -2.0f);
    EXPECT_FLOAT_EQ(shells->iconWidth, 16.0f);
    EXPECT_FLOAT_EQ(shells->iconHeight, 8.0f);
    EXPECT_STREQ(shells->icon.c_str(), "gfx/s.png");

    // Without "max" the maximum is 1.
    const ammoInfo_s *bare = gameDefs.FindAmmo("bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->max, 1);
    EXPECT_EQ(bare->maxBackpack, 1);
    EXPECT_EQ(bare->unused, 0);
    EXPECT_STREQ(bare->icon.c_str(), "");
    // Names are exact.
    EXPECT_EQ(gameDefs.FindAmmo("Shells"), nullptr);

    // A rebuild starts over.
    ParseDefs(gameDefs.AmmoDefs(), "cells { max 3 }");
    // ParseDefs has already dropped "shells" from the definitions; this build must drop its record
    // from the table as well.
    gameDefs.BuildAmmoTable();
    EXPECT_EQ(gameDefs.FindAmmo("shells"), nullptr);
    ASSERT_NE(gameDefs.FindAmmo("cells"), nullptr);
    EXPECT_EQ(gameDefs.FindAmmo("cells")->max, 3);
}

// --- Weapon slots ---

TEST_F(GameDefs, WeaponSlotsGetTheNumberOfWeaponDefinitions) {
    // Starts from no slots, so the 3 expected below can come only from BuildWeaponSlots.
    gamePlayer.SetupWeapons(0);
    ParseDefs(gameDefs.WeaponDefs(), "knife 0 { } pistol 1 { } shotgun 2 { }");
    gamePlayer.BuildWeaponSlots();
    EXPECT_EQ(gamePlayer.NumWeapons(), 3);
    EXPECT_EQ(PlayerFields().weaponOwned.Length(), 3u);

    // No weapons: the set-up is skipped rather than sized to nothing.
    gameDefs.WeaponDefs().Clear();
    // The 3 slots of the earlier build must survive this call.
    gamePlayer.BuildWeaponSlots();
    EXPECT_EQ(gamePlayer.NumWeapons(), 3);
}

// --- Hubs ---

TEST_F(GameDefs, HubIndicesZeroOneAndThreeGiveFourRecordsWithAnEmptyOne) {
    // Keys count from 1 and lists from 0, so map_1 becomes maps[0]. The gap at index 2 and the
    // uneven numbers of maps, scripts and ids are deliberate: the checks below depend on them.
    ParseDefs(gameDefs.MapDefs(),
              "hubA 0 { title \"Start\" map_1 \"maps/a1.map\" mapid_1 10 script_1 \"s/a1.txt\" keys 2 }\n"
              "hubB 1 { title \"Second\" map_1 \"maps/b1.map\" map_2 \"maps/b2.map\" mapid_1 20 mapid_2 21 mapid_3 22\n"
              "         maxDistance_1 4096 }\n"
              "hubD 3 { title \"Fourth\" script_1 \"s/d.txt\" }\n");
    hubTable.Build();

    zavArray<zavHubInfo> &hubs = zavHubTableTestAccess::Hubs(hubTable);
    ASSERT_EQ(hubs.Length(), 4u);

    EXPECT_STREQ(hubs[0].title.c_str(), "Start");
    EXPECT_EQ(StringsOf(hubs[0].maps), std::vector<std::string>{"maps/a1.map"});
    EXPECT_EQ(StringsOf(hubs[0].scripts), std::vector<std::string>{"s/a1.txt"});
    ASSERT_EQ(hubs[0].mapIds.Length(), 1u);
    EXPECT_EQ(hubs[0].mapIds[0], 10);
    EXPECT_EQ(hubs[0].keyCount, 2);
    // The single "keys 2" sets both the total and the number still to be found, while keyBits
    // starts with none set.
    EXPECT_EQ(hubs[0].remainingKeys, 2);
    EXPECT_EQ(hubs[0].keyBits, 0);

    // Per-map records follow the longest of maps, scripts and ids; the draw
    // distances may be fewer.
    EXPECT_EQ(hubs[1].maps.Length(), 2u);
    EXPECT_EQ(hubs[1].mapIds.Length(), 3u);
    // hubB has 2 maps, no scripts and 3 ids, so the longest list gives 3 records, though the third
    // has no map.
    EXPECT_EQ(hubs[1].numPersistData, 3u);
    ASSERT_EQ(hubs[1].secrets.Length(), 3u);
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_EQ(hubs[1].secrets[i], 0);
    }
    ASSERT_EQ(hubs[1].drawDistances.Length(), 1u);
    EXPECT_FLOAT_EQ(hubs[1].drawDistances[0], 4096.0f);

    // Index 2 has no definition: an empty record.
    EXPECT_STREQ(hubs[2].title.c_str(), "");
    EXPECT_EQ(hubs[2].maps.Length(), 0u);
    EXPECT_EQ(hubs[2].numPersistData, 0u);
    EXPECT_EQ(hubs[2].persistData, nullptr);

    // Scripts alone are enough for the per-map records.
    EXPECT_EQ(hubs[3].numPersistData, 1u);
    EXPECT_EQ(hubs[3].maps.Length(), 0u);
}

struct HubCountCase {
    const char *text;
    size_t hubs;
};

class HubCount : public GameDefs, public ::testing::WithParamInterface<HubCountCase> {};

// The count is the largest index plus one, not the number of definitions: a lone index 5 gives 6
// records. A largest index below 1 gives none, and a huge one stops at MAX_HUBS.
TEST_P(HubCount, FollowsTheLargestIndex) {
    ParseDefs(gameDefs.MapDefs(), GetParam().text);
    hubTable.Build();
    EXPECT_EQ(hubTable.HubInfoList().Length(), GetParam().hubs);
}

INSTANTIATE_TEST_SUITE_P(Cases, HubCount,
                         ::testing::Values(
                             // Only index 0: the largest index is below 1, so no hub.
                             HubCountCase{"only 0 { map_1 \"a\" }", 0}, HubCountCase{"", 0},
                             HubCountCase{"a 0 { map_1 \"a\" } b 1 { map_1 \"b\" }", 2},
                             HubCountCase{"late 5 { map_1 \"x\" }", 6},
                             // Negative indices do not count.
                             HubCountCase{"neg -4 { map_1 \"x\" }", 0},
                             // A runaway index is capped rather than allocated.
                             HubCountCase{"a 1 { map_1 \"a\" } far 2000000000 { map_1 \"x\" }",
                                          static_cast<size_t>(zavHubTable::MAX_HUBS)}));

// No maps, scripts or ids means a longest list of 0, hence no records. The hub still takes its
// place in the table, with its title and key count read as usual.
TEST_F(GameDefs, AHubWithoutMapsKeepsNoPerMapRecords) {
    ParseDefs(gameDefs.MapDefs(), "a 0 { map_1 \"a\" } broken 1 { title \"Nothing\" keys 3 }");
    hubTable.Build();
    ASSERT_EQ(hubTable.HubInfoList().Length(), 2u);
    const zavHubInfo &broken = hubTable.HubInfoList()[1];
    EXPECT_STREQ(broken.title.c_str(), "Nothing");
    EXPECT_EQ(broken.keyCount, 3);
    EXPECT_EQ(broken.numPersistData, 0u);
    EXPECT_EQ(broken.secrets.Length(), 0u);
}

TEST_F(GameDefs, MapAndHubNamesFromIds) {
    // Ids pair with maps by position within a hub: mapid_2 belongs to map_2, so id 2 leads to
    // maps/a2.map.
    ParseDefs(gameDefs.MapDefs(),
              "a 0 { title \"First\" map_1 \"maps/a1.map\" map_2 \"maps/a2.map\" mapid_1 1 mapid_2 2 }\n"
              "b 1 { title \"Second\" map_1 \"maps/b1.map\" mapid_1 7 }\n");
    hubTable.Build();
    EXPECT_STREQ(hubTable.GetMapNameFromID(2), "maps/a2.map");
    EXPECT_STREQ(hubTable.GetMapNameFromID(7), "maps/b1.map");
    EXPECT_STREQ(hubTable.GetHubNameFromID(7), "Second");
    // Unknown ids fall back to the first hub.
    EXPECT_STREQ(hubTable.GetMapNameFromID(0xFFFF), "maps/a1.map");
    EXPECT_STREQ(hubTable.GetHubNameFromID(0xFFFF), "First");

    gameDefs.MapDefs().Clear();
    hubTable.Build();
    // With no hubs there is no first one to fall back on. The result must be an empty string and
    // not null, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(hubTable.GetMapNameFromID(1), "");
    EXPECT_STREQ(hubTable.GetHubNameFromID(1), "");
}

// The map load finds the pending map's hub and persistent record before the
// world reads the map; these maps do not exist, so the load fails.
TEST_F(GameDefs, MapLoadFindsTheFirstHubListingTheMapExactly) {
    ParseDefs(gameDefs.MapDefs(),
              "a 0 { map_1 \"maps/x.map\" map_2 \"maps/shared.map\" mapid_1 4 mapid_2 5 }\n"
              "b 1 { map_1 \"maps/shared.map\" mapid_1 9 }\n");
    hubTable.Build();

    // ChangeMap names the pending map and LoadNewMap looks it up, so they must run in this order.
    hubTable.ChangeMap("maps/shared.map");
    hubManager.LoadNewMap();
    EXPECT_EQ(hubTable.CurrentHub(), &hubTable.HubInfoList()[0]);
    // shared.map is map_2 of hub 0, so its record is persistData[1] and its id 5. Hub 1 lists the
    // map as well, with id 9, but comes later.
    EXPECT_EQ(zavHubTableTestAccess::PersistentData(hubTable), &hubTable.HubInfoList()[0].persistData[1]);
    EXPECT_EQ(hubTable.CurrentMapId(), 5);
    // The failed load must still use up the pending state.
    EXPECT_EQ(runState.PendingState(), GS_NONE);

    // Letter case counts: no hub, no persistent record.
    hubTable.ChangeMap("maps/SHARED.map");
    hubManager.LoadNewMap();
    // The hub found by the first load must be given up when the second finds none, not carried
    // over.
    EXPECT_EQ(hubTable.CurrentHub(), nullptr);
    EXPECT_EQ(zavHubTableTestAccess::PersistentData(hubTable), nullptr);
    // Leaves no pending state behind for the tests that follow.
    runState.SetPendingState(0);
}

// --- Environments ---

TEST_F(GameDefs, EnvironmentsStopAtTheFirstMissingIndex) {
    // Index 2 is missing, so the build ends after 0 and 1 and "far" is never reached. The hub
    // table differs: there a gap becomes an empty record and later indices are kept.
    ParseDefs(gameDefs.EnvironmentDefs(),
              "cave 0 { randomFactor 30 reverbType 4 sound_1 \"drip.zsnd\" sound_2 \"wind.zsnd\" }\n"
              "plain 1 { }\n"
              "far 3 { reverbType 2 }\n");
    gameDefs.BuildEnvironmentTable();
    zavArray<zavEnvironmentInfo> &envs = gameDefs.Environments();
    ASSERT_EQ(envs.Length(), 2u);
    EXPECT_EQ(envs[0].randomFactor, 30);
    EXPECT_EQ(envs[0].reverbType, 4);
    // The extra parentheses keep the macro from taking the comma inside the braces as a separator
    // between its arguments.
    EXPECT_EQ(StringsOf(envs[0].sounds), (std::vector<std::string>{"drip.zsnd", "wind.zsnd"}));
    EXPECT_EQ(envs[1].randomFactor, 0);
    // Without a reverbType key the value is -1, whereas randomFactor falls back to 0.
    EXPECT_EQ(envs[1].reverbType, -1);
    EXPECT_EQ(envs[1].sounds.Length(), 0u);

    // Without index 0 there is none.
    ParseDefs(gameDefs.EnvironmentDefs(), "late 1 { }");
    gameDefs.BuildEnvironmentTable();
    EXPECT_EQ(gameDefs.Environments().Length(), 0u);
}

}  // namespace
