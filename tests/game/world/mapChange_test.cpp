// The game object's map changes: requests by map id, new games in and out of
// a level, the hub lookup of the map load, the save game's part in it, key
// information, the extended draw distance, music by index and the listener.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../playLoopFixture.h"
#include "../saveWriter.h"
#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/flow/gameCommands.h"
#include "game/flow/hubManager.h"
#include "game/save/saveGame.h"
#include "game/sound/gameSound.h"
#include "game/view/levelRules.h"
#include "renderer/renderView.h"
#include "renderer/rendererFixtures.h"
#include "support/cameraAccess.h"
#include "support/gameFakes.h"
#include "support/hubTableAccess.h"
#include "writers/modelWriter.h"

namespace {

// Drives map changes through the global game objects, on a fixture that parses two hub definitions
// and builds the hub table from them. A test makes a request through hubTable, hubManager or a
// console command and then reads what it left behind: the pending state in runState, the map name
// in hubTable or levelRules, and the flags on the camera. A request is only recorded until LookUp
// or a game tick runs the load. The hub maps have no files behind them, so that load gets as far
// as the hub lookup and ends in GS_NONE. Because the objects are shared, tests put back the
// pending state, cvar, definitions or camera setting they changed.
void ParseDefs(zavIndexDefManager &m, const std::string &text) {
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/mapInfo.txt", buf, static_cast<int>(text.size()));
    m.Parse(lex);
    zavParser::Close();
}

// Two hubs; "shared.map" is listed by both.
const char *const HUBS =
    "first 0 { title \"First\" map_1 \"a.map\" mapid_1 10 map_2 \"shared.map\" mapid_2 11 keys 2\n"
    "          maxDistance_1 100 maxDistance_2 250 }\n"
    "second 1 { title \"Second\" map_1 \"shared.map\" mapid_1 20 map_2 \"b.map\" mapid_2 21 mapid_3 22 }\n";

class MapChangeTest : public PlayFixture {
protected:
    // The definitions must be parsed before Build, which makes the hub list from them. A test that
    // parses other definitions has to call Build again before it reads the table.
    void SetUp() override {
        PlayFixture::SetUp();
        ParseDefs(gameDefs.MapDefs(), HUBS);
        hubTable.Build();
    }
    // A save game request survives a failed load, so it is cancelled here, before the base fixture
    // shuts down. Otherwise it would still be standing after the test that made it.
    void TearDown() override {
        saveGames.CancelLoad();
        PlayFixture::TearDown();
    }
    // The GS_LOADMAP tick's lookup of name (the file itself is not there).
    void LookUp(const char *name) {
        // ChangeMap only records the name and the request; LoadNewMap does the lookup. The current
        // hub, map id and persistent record stay readable afterwards although the load itself
        // fails.
        hubTable.ChangeMap(name);
        hubManager.LoadNewMap();
    }
};

// An id belongs to one hub entry even when two hubs share a file: 11 and 20 both lead to
// shared.map, from the first and the second hub. Id 22 has a mapid_3 but no map_3, so it must
// behave like the unknown id 99.
TEST_F(MapChangeTest, ChangeMapFromIDRequestsTheFirstHubMapWithTheId) {
    struct Case {
        int id;
        const char *map;  // null: nothing requested
    };
    const Case cases[] = {{10, "a.map"}, {11, "shared.map"}, {20, "shared.map"},
                          {21, "b.map"}, {22, nullptr},  // an id without a file name
                          {99, nullptr}};
    for (const Case &c : cases) {
        // Planting the marker name is itself a request, so the state is cleared again after it. An
        // id that is not found must then leave both the state at 0 and the name as planted.
        runState.SetPendingState(0);
        hubTable.ChangeMap("untouched");
        runState.SetPendingState(0);
        hubTable.ChangeMapFromID(static_cast<uint16_t>(c.id));
        if (c.map != nullptr) {
            EXPECT_EQ(runState.PendingState(), GS_LOADMAP) << c.id;
            EXPECT_STREQ(hubTable.PendingMapName().c_str(), c.map) << c.id;
        } else {
            EXPECT_EQ(runState.PendingState(), 0) << c.id;
            EXPECT_STREQ(hubTable.PendingMapName().c_str(), "untouched") << c.id;
        }
    }
    runState.SetPendingState(0);
}

// The index is the map's place within its hub, counted from 0: b.map is map_2 of the second hub,
// so it gives hub 1, id 21 and record 1.
TEST_F(MapChangeTest, TheLoadFindsTheFirstHubAndItsPersistentRecord) {
    struct Case {
        const char *map;
        int hub;  // -1: none
        int id;
        int index;
    };
    const Case cases[] = {
        {"a.map", 0, 10, 0}, {"shared.map", 0, 11, 1},  // the first hub in list order wins
        {"b.map", 1, 21, 1}, {"A.map", -1, 0, 0},       // letter case counts
        {"none", -1, 0, 0},
    };
    for (const Case &c : cases) {
        LookUp(c.map);
        EXPECT_EQ(runState.PendingState(), GS_NONE) << "the file does not exist: " << c.map;
        // The cases without a hub come after ones that found a hub, so the null checks also show
        // that a lookup drops the previous hub instead of keeping it.
        if (c.hub < 0) {
            EXPECT_EQ(hubTable.CurrentHub(), nullptr) << c.map;
            EXPECT_EQ(zavHubTableTestAccess::PersistentData(hubTable), nullptr) << c.map;
            continue;
        }
        zavHubInfo &hub = zavHubTableTestAccess::Hubs(hubTable)[static_cast<size_t>(c.hub)];
        EXPECT_EQ(hubTable.CurrentHub(), &hub) << c.map;
        EXPECT_EQ(hubTable.CurrentMapId(), c.id) << c.map;
        // Compares addresses: the current record has to be the hub's own element, not a copy, or
        // changes made during play would not reach the hub.
        EXPECT_EQ(zavHubTableTestAccess::PersistentData(hubTable), &hub.persistData[static_cast<size_t>(c.index)])
            << c.map;
    }
    // A changed request while one is pending replaces the name.
    hubTable.ChangeMap("a.map");
    hubTable.ChangeMap("b.map");
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "b.map");
    runState.SetPendingState(0);
}

TEST_F(MapChangeTest, ASaveGameLoadFramesTheWorldsLoad) {
    LookUp("a.map");
    EXPECT_FALSE(saveGames.LoadRequested()) << "no save game requested";

    // An empty save of map 10 ("a.map") for the game's two hubs.
    saveWriter::Save save;
    save.mapId = 10;
    // The save's array sizes follow the running game: one owned entry for each weapon and two ammo
    // entries for each, so 10 weapons would need 20. The counts are read from the game so that
    // added weapons do not break the test.
    save.weaponsOwned.resize(static_cast<size_t>(gamePlayer.NumWeapons()));
    save.ammo.resize(2 * save.weaponsOwned.size());
    save.hubs.resize(hubTable.HubInfoList().Length());
    // Each hub needs as many secrets as the live hub has, and one sector mask and one actor mask
    // for each persistent record. The masks themselves stay empty.
    for (size_t i = 0; i < save.hubs.size(); i++) {
        const zavHubInfo &hub = hubTable.HubInfoList()[i];
        save.hubs[i].secrets.resize(hub.secrets.Length());
        save.hubs[i].sectorMasks.resize(hub.numPersistData);
        save.hubs[i].actorMasks.resize(hub.numPersistData);
    }
    const std::string bytes = saveWriter::Write(save);
    ASSERT_TRUE(saveGames.LoadBuffer(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int>(bytes.size()),
                                     "mapTen.sav"));
    ASSERT_TRUE(saveGames.LoadPending());
    LookUp("a.map");
    // Applied before the world's load; the failed load keeps the request.
    EXPECT_FALSE(saveGames.LoadPending());
    EXPECT_TRUE(saveGames.LoadRequested());
    runState.SetPendingState(0);
}

TEST_F(MapChangeTest, NewGameOutsideALevelRequestsTheMapAtOnce) {
    // Spoils the first hub's progress first, so that a reset can be told from values that were
    // never touched. The keys left must return to 2, the hub's keys value, and not to 0.
    zavHubInfo &hub = zavHubTableTestAccess::Hubs(hubTable)[0];
    hub.remainingKeys = 0;
    hub.keyBits = 3;
    hub.secrets[1] = 5;
    // The lookup makes a.map's record the current one; without it there is no record whose mask
    // could be set. Four bytes hold bits 0 to 31, so bit 7 is in range.
    LookUp("a.map");
    ASSERT_NE(zavHubTableTestAccess::PersistentData(hubTable), nullptr);
    zavHubTableTestAccess::PersistentData(hubTable)->actorMask.CreateBytes(4);
    zavHubTableTestAccess::PersistentData(hubTable)->actorMask.Set(7);
    // Clears what the lookup left pending, so the GS_LOADMAP seen below can only come from
    // StartTraining.
    runState.SetPendingState(0);

    runState.GameVariables().Add("g_trainingmap", "none");
    hubManager.StartTraining();
    EXPECT_EQ(runState.PendingState(), GS_LOADMAP);
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "none");
    zavStr value;
    runState.GameVariables().GetString("g_newgame", value);
    EXPECT_STREQ(value.c_str(), "1");
    EXPECT_TRUE(PlayLogged("script void newgame(void)"));
    EXPECT_EQ(hub.remainingKeys, 2);
    EXPECT_EQ(hub.keyBits, 0);
    EXPECT_EQ(hub.secrets[1], 0);
    EXPECT_FALSE(zavHubTableTestAccess::PersistentData(hubTable)->actorMask.Check(7));
    zavHubTableTestAccess::PersistentData(hubTable)->actorMask.Free();

    // The "none" map then fails to load and the game stays out of a level.
    game.Tick();
    // Two ticks are needed: the first runs the failing load and leaves GS_NONE pending, the second
    // makes it the game's state.
    EXPECT_EQ(runState.PendingState(), GS_NONE);
    game.Tick();
    EXPECT_EQ(runState.GameState(), GS_NONE);

    // A missing variable requests nothing.
    runState.SetPendingState(0);
    hubManager.NewGame("g_nosuchmap");
    EXPECT_EQ(runState.PendingState(), 0);
}

// Inside a level the map name goes to levelRules and the camera gets CINF_CHANGEMAP, while the
// pending state stays 0. Code that reads only the pending state does not see this request yet.
TEST_F(MapChangeTest, NewGameInALevelGoesThroughThePlayLoopsFade) {
    EnterLevel();
    hubManager.StartNewGame();
    EXPECT_EQ(runState.PendingState(), 0) << "the fade asks later";
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "maps/start.map");
    EXPECT_EQ(camera.CinematicFlags() & CINF_CHANGEMAP, static_cast<uint32_t>(CINF_CHANGEMAP));
}

TEST_F(MapChangeTest, TheCreditsCommandInALevelFadesOutToTheCreditsMap) {
    EnterLevel();
    runState.GameVariables().Add("g_creditsmap", "maps/credits.map");
    // Clears the cinematic flags after entering the level, so the CINF_CHANGEMAP checked below
    // comes from the command.
    camera.Reset();
    Cmd_Execute("showcredits");
    EXPECT_EQ(runState.PendingState(), 0) << "the fade asks later";
    EXPECT_STREQ(levelRules.PendingMap().c_str(), "maps/credits.map");
    EXPECT_EQ(camera.CinematicFlags() & CINF_CHANGEMAP, static_cast<uint32_t>(CINF_CHANGEMAP));
}

TEST_F(MapChangeTest, PurdyColorsRecoloursTheLevelsStaticMeshes) {
    writtenModel_s model;
    model.nodes.resize(1);
    const std::string modelBytes = WriteModel(model);
    // The models must be mounted before EnterLevel, which loads the level's meshes. The pak stays
    // in scope until the test ends.
    MountedPak pak({{"models/world/crate.bin", modelBytes}, {"models/world/pillar.bin", modelBytes}});
    ASSERT_TRUE(pak.ok);
    EnterLevel();
    zavHalvoModel *crate = w.GridCells()[0].meshes[0].model;
    ASSERT_NE(crate, nullptr);
    EXPECT_FALSE(crate->RandomColors());
    // The command is a toggle: the first call turns the colours on, the second turns them off.
    // Neither may mark the run as cheated.
    Cmd_Execute("purdycolors");
    EXPECT_TRUE(crate->RandomColors());
    Cmd_Execute("purdycolors");
    EXPECT_FALSE(crate->RandomColors());
    EXPECT_FALSE(runState.CheatsUsed());
}

TEST_F(MapChangeTest, HubKeyInfo) {
    // Starts from -1, which no successful call here returns, so an output that was not written can
    // be recognised.
    int keys = -1, remaining = -1, bits = -1;
    EXPECT_TRUE(hubTable.GetHubKeyInfo(0, keys, remaining, bits));
    EXPECT_EQ(keys, 2);
    EXPECT_EQ(remaining, 2);
    EXPECT_EQ(bits, 0);
    keys = -1;
    EXPECT_FALSE(hubTable.GetHubKeyInfo(2, keys, remaining, bits));
    EXPECT_FALSE(hubTable.GetHubKeyInfo(-1, keys, remaining, bits));
    EXPECT_EQ(keys, -1);
    // A number between blocks (as the demo's 0 is, its hubs being 1 and 2) is no hub,
    // and the outputs stay as they were.
    gameDefs.MapDefs().Clear();
    ParseDefs(gameDefs.MapDefs(),
              "demo 1 { title \"Demo\" map_1 \"a.map\" keys 1 }\n"
              "training 3 { title \"T\" map_1 \"t.map\" }\n");
    hubTable.Build();
    // The list runs up to the highest hub number: hubs 1 and 3 give 4 slots, with 0 and 2 as gaps
    // that still exist as entries. A valid index alone therefore does not mean there is a hub.
    ASSERT_EQ(hubTable.HubInfoList().Length(), 4u);
    for (int hub : {0, 2}) {
        keys = remaining = bits = -1;
        EXPECT_FALSE(hubTable.GetHubKeyInfo(hub, keys, remaining, bits)) << hub;
        EXPECT_EQ(keys + remaining + bits, -3) << hub;
    }
    EXPECT_TRUE(hubTable.GetHubKeyInfo(1, keys, remaining, bits));
    EXPECT_EQ(keys, 1);
    // The training block has no keys entry, which counts as 0 keys; the call still succeeds,
    // unlike one for a gap.
    EXPECT_TRUE(hubTable.GetHubKeyInfo(3, keys, remaining, bits));
    EXPECT_EQ(keys, 0);
    // Puts the standard hubs back. The old definitions are cleared before parsing, and the table
    // is rebuilt last so that it matches them.
    gameDefs.MapDefs().Clear();
    ParseDefs(gameDefs.MapDefs(), HUBS);
    hubTable.Build();
}

TEST_F(MapChangeTest, ExtendedDrawDistanceOfTheCurrentMap) {
    zavCvar *option = Cvar_Find("g_extendeddrawdistance");
    // The camera's far distance adds the map's extended distance to the
    // default 1024.
    zavCameraTestAccess::Fields(camera).drawDistanceSource = nullptr;
    struct Case {
        const char *map;
        bool on;
        float distance;
    };
    const Case cases[] = {
        {"a.map", true, 100.0f}, {"shared.map", true, 250.0f},
        {"b.map", true, 0.0f},                                 // the second hub has no distances
        {"a.map", false, 0.0f},  {"nowhere.map", true, 0.0f},  // no hub
    };
    for (const Case &c : cases) {
        LookUp(c.map);
        // Without the cvar the extension has to be 0 for every map, and there is nothing to
        // switch.
        if (option == nullptr) {
            EXPECT_EQ(hubTable.ExtendedDrawDistance(), 0.0f);
            continue;
        }
        // The option is set for each case because a.map is tried both ways. For shared.map, second
        // in its hub, maxDistance_2 gives 250, a square of 62500 and a far plane of 1274.
        option->Set(c.on ? "1" : "0");
        EXPECT_EQ(hubTable.ExtendedDrawDistance(), c.distance) << c.map;
        EXPECT_EQ(hubTable.ExtendedDrawDistanceSquared(), c.distance * c.distance) << c.map;
        zavRenderView view;
        camera.SetupView(view);
        EXPECT_FLOAT_EQ(view.zFar, 1024.0f + c.distance) << c.map;
    }
    if (option != nullptr) {
        option->Set("0");
    }
    runState.SetPendingState(0);
}

TEST_F(MapChangeTest, MusicByIndexPlaysOnlyListedEntries) {
    // Slot 1 is left without a name, and -1, 3 and 1000 lie outside the three entries. Comparing
    // the whole log shows that these four indices play nothing.
    gameDefs.MusicLookup().Reset();
    gameDefs.MusicLookup().Resize(3);
    gameDefs.MusicLookup()[0] = "music/one.ogg";
    gameDefs.MusicLookup()[2] = "music/three.ogg";
    for (int index : {-1, 0, 1, 2, 3, 1000}) {
        Game_PlayMusicByIndex(index);
    }
    EXPECT_EQ(PlayLog(), (std::vector<std::string>{"music music/one.ogg loop", "music music/three.ogg loop"}));
    gameDefs.MusicLookup().Reset();
}

// What OpenAL is given from the listener matrix: at = minus column 2, up =
// column 1 (rows 0-2); OpenAL's right is at x up.
struct ListenerAxes {
    zavVec3 at, up, right, origin;
};
// Element m[4 * row + column] is read, with the origin in row 3. For an identity matrix at is (0,
// 0, -1) and up is (0, 1, 0), so their cross product gives right as (1, 0, 0). Swapping the
// operands would exchange left and right.
ListenerAxes AxesOf(const float *m) {
    ListenerAxes a;
    a.at = zavVec3(-m[2], -m[6], -m[10]);
    a.up = zavVec3(m[1], m[5], m[9]);
    a.right = a.at.Cross(a.up);
    a.origin = zavVec3(m[12], m[13], m[14]);
    return a;
}

// A sound on the listener's left or right is heard there, whatever way it
// faces: the listener looks where the viewer looks, with up above it.
TEST_F(MapChangeTest, TheListenerHearsLeftAndRightWhereTheViewerFaces) {
    // Points at the sound system's own matrix, so the values written by each UpdateSoundListener
    // call are read through it without fetching it again.
    const float *m = soundSystem->m_listener;
    ASSERT_TRUE(Load(SampleMap()));
    zavPuppet *pawn = SpawnPawn();
    const float quarter = zavMath::halfPi;
    const struct {
        float yaw, pitch;  // facing (sin yaw, cos yaw); positive pitch looks down
        bool camera;       // a cinematic camera instead of the pawn
    } cases[] = {
        {0.0f, 0.0f, false},        {quarter, 0.0f, false}, {-quarter, 0.0f, false},
        {2 * quarter, 0.0f, false}, {0.5f, 0.0f, false},    {quarter, 0.6f, false},
        {-2.0f, -0.4f, false},      {quarter, 0.0f, true},  {-quarter, 0.3f, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.yaw) + " " + std::to_string(c.pitch) + (c.camera ? " camera" : " pawn"));
        zavVec3 origin = pawn->Origin();
        // The active flag decides whose position and angles the listener should take, so the
        // expected origin changes along with it.
        zavCameraTestAccess::Fields(camera).active = c.camera;
        if (c.camera) {
            origin = zavVec3(5, 6, 7);
            zavCameraTestAccess::Fields(camera).origin = origin;
            zavCameraTestAccess::Fields(camera).yaw = c.yaw;
            zavCameraTestAccess::Fields(camera).pitch = c.pitch;
        } else {
            pawn->SetYaw(c.yaw);
            pawn->SetPitch(c.pitch);
        }
        game.UpdateSoundListener();
        const ListenerAxes a = AxesOf(m);
        EXPECT_FLOAT_EQ(a.origin.x, origin.x);
        EXPECT_FLOAT_EQ(a.origin.y, origin.y);
        EXPECT_FLOAT_EQ(a.origin.z, origin.z);
        // The last column must be 0, 0, 0, 1, so that the matrix holds only a rotation and a
        // position.
        EXPECT_FLOAT_EQ(m[15], 1.0f);
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[7], 0.0f);
        EXPECT_EQ(m[11], 0.0f);

        // The game's own directions: forward and the strafe-right axis.
        const zavVec3 forward(std::sin(c.yaw) * std::cos(c.pitch), std::cos(c.yaw) * std::cos(c.pitch),
                              -std::sin(c.pitch));
        // The strafe axis ignores pitch and stays level. At a quarter turn of yaw, forward without
        // pitch is (1, 0, 0) and right is (0, -1, 0).
        const zavVec3 right(std::cos(c.yaw), -std::sin(c.yaw), 0.0f);
        const zavVec3 leftSound = origin - right * 100.0f;
        const zavVec3 rightSound = origin + right * 100.0f;
        // The sounds lie 100 units to each side, so a right axis that matches gives -100 and 100.
        // The limit of 99 allows for rounding but fails on a swapped or clearly turned axis.
        EXPECT_LT(a.right.Dot(leftSound - origin), -99.0f);
        EXPECT_GT(a.right.Dot(rightSound - origin), 99.0f);
        EXPECT_NEAR(a.at.Dot(forward), 1.0f, 1e-5f) << "at looks where the viewer looks";
        EXPECT_NEAR(a.up.Dot(forward), 0.0f, 1e-5f);
        // Being at right angles to forward would also hold for an up vector pointing down, so the
        // sign is checked too. At a pitch of 0.6 the z part should be about 0.83.
        EXPECT_GT(a.up.z, 0.0f) << "up is above, never the floor";
        EXPECT_NEAR(a.up.UnitSq(), 1.0f, 1e-5f);
    }
    // The last case leaves the cinematic camera on, and it was switched on directly in the shared
    // camera, so it is switched off here.
    zavCameraTestAccess::Fields(camera).active = false;
}

}  // namespace
