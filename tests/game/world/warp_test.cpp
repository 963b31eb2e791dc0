// Warps from a running level: the fade-out that freezes the world (also
// while paused), the placing at a destination actor or a free position, the
// fade-in that waits for the world, the same-tag rule, and a warp whose
// destination lies in another map: that map loads, and the level start
// places the pawn there without its usual opening fade.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../playLoopFixture.h"
#include "framework/dataTestSupport.h"
#include "framework/dict.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "game/actors/actorFactory.h"
#include "game/actors/pickup.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/view/levelRules.h"
#include "game/world/objectManager.h"
#include "renderer/rendererFixtures.h"
#include "support/fatalCapture.h"
#include "support/puppetAccess.h"

namespace {

constexpr int DEST_TAG = 7;

void ParseMapDefs(const std::string &text) {
    gameDefs.MapDefs().Clear();
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.data(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("defs/mapInfo.txt", buf, static_cast<int>(text.size()));
    gameDefs.MapDefs().Parse(lex);
    zavParser::Close();
    hubTable.Build();
}

// The sample map with the pawn (type 0) in sector 0 and a warp destination
// (type 4000, tag 7) at destX.
writtenMap_s WarpMap(float destX) {
    writtenMap_s m = SampleMap();
    m.actors.resize(2);
    m.actors[0] = writtenActor_s{};
    m.actors[0].type = 0;
    m.actors[0].origin[0] = 700;
    m.actors[0].origin[1] = 200;
    m.actors[0].sector = 0;
    m.actors[1] = writtenActor_s{};
    m.actors[1].type = zavLevelRules::WARP_DESTINATION_TYPE;
    m.actors[1].origin[0] = destX;
    m.actors[1].origin[1] = 100;
    m.actors[1].sector = 0;
    m.actors[1].shorts[2] = DEST_TAG;
    return m;
}

class WarpTest : public PlayFixture {
protected:
    void TearDown() override {
        PlayFixture::TearDown();
        world.SetActorSpawner(nullptr);
    }

    // A level with a destination of tag 7 at (900, 100), the pawn at (700, 200).
    void EnterWarpLevel() {
        EnterLevel();
        m_record = zavSpawnRecord{};
        m_record.type = zavLevelRules::WARP_DESTINATION_TYPE;
        m_record.shorts[2] = DEST_TAG;
        auto *dest = new zavActor;
        dest->SetActorType(zavLevelRules::WARP_DESTINATION_TYPE);
        dest->AttachSpawnRecord(&m_record);
        dest->CallSpawn();
        dest->SetPosition(zavVec3(900, 100, 0));
        // Past the settling ticks: the world steps from here on.
        for (int t = 0; t <= zavPlayLoop::SETTLE_TICKS + 1; t++) {
            PlayTick();
        }
    }

    void Ticks(int n) {
        for (int t = 0; t < n; t++) {
            PlayTick();
        }
    }

    zavPuppet *Pawn() { return levelPawn.Puppet(); }

    // Maps 1 and 2 of the hub "hub" (destinations of tag 7 at x 900 and
    // 400), the first one loaded and its level started.
    void EnterFirstOfTwoMaps() {
        m_pak = std::make_unique<MountedPak>(std::vector<zipItem>{{"maps/warpA.map", WriteMap(WarpMap(900))},
                                                                  {"maps/warpB.map", WriteMap(WarpMap(400))}});
        ASSERT_TRUE(m_pak->ok);
        // (A hub table needs a largest index of 1 or more.)
        ParseMapDefs(
            "hub 0 { title \"Keep\" map_1 \"maps/warpA.map\" map_2 \"maps/warpB.map\" mapid_1 1 "
            "mapid_2 2 keys 1 }\nother 1 { map_1 \"maps/other.map\" mapid_1 9 }\n");
        world.SetActorSpawner(&actorFactory);
        hubTable.ChangeMap("maps/warpA.map");
        game.Tick();  // the load
        game.Tick();  // the level starts
        ASSERT_EQ(runState.GameState(), GS_LEVEL);
        ASSERT_EQ(hubTable.CurrentMapId(), 1);
    }

    zavSpawnRecord m_record = {};
    std::unique_ptr<MountedPak> m_pak;
};

TEST_F(WarpTest, TheSameTagStartsAgainOnlyOnceTheWarpHasFinished) {
    EnterWarpLevel();
    levelRules.StartWarp(Pawn(), DEST_TAG, hubTable.CurrentMapId());
    Ticks(30);
    EXPECT_EQ(Pawn()->Origin(), zavVec3(900, 100, 0));
    EXPECT_EQ(levelRules.WarpTag(), -1);
    // Finished: the same tag is a new warp from the start of its fade.
    Ticks(30);
    EXPECT_EQ(levelRules.WarpFade(), 0.0f);
    Pawn()->SetPosition(zavVec3(700, 200, 0));
    levelRules.StartWarp(Pawn(), DEST_TAG, hubTable.CurrentMapId());
    EXPECT_TRUE(levelRules.WarpActive());
    EXPECT_EQ(levelRules.WarpTag(), DEST_TAG);
    Ticks(30);
    EXPECT_EQ(Pawn()->Origin(), zavVec3(900, 100, 0));
}

// The pawn's own placing: it faces away from the destination's facing,
// stops, looks level and takes the destination's area as its last one (an
// event area there fires only once the pawn moves into another).
TEST_F(WarpTest, TheWarpPlacesThePawnStoppedLevelAndInTheDestinationsArea) {
    EnterWarpLevel();
    zavActor *dest = world.GetActorByTID(DEST_TAG, zavLevelRules::WARP_DESTINATION_TYPE);
    ASSERT_NE(dest, nullptr);
    dest->SetYaw(0.5f);
    zavPuppet *p = Pawn();
    p->SetPitch(0.4f);
    p->SetRoll(0.2f);
    p->SetVelocity(zavVec3(5, 6, 7));
    // A stale last area: the water of sector 1.
    PawnFields(p).m_pLastArea = world.GetSector(1)->area;
    PawnFields(p).m_lastAreaFlags = 0x1234;

    levelRules.StartWarp(p, DEST_TAG, hubTable.CurrentMapId());
    Ticks(30);
    ASSERT_TRUE(levelRules.WarpArrived());
    EXPECT_EQ(p->Origin(), zavVec3(900, 100, 0));
    EXPECT_EQ(p->Sector(), world.GetSector(0));
    EXPECT_FLOAT_EQ(static_cast<float>(p->Yaw()), 0.5f - zavMath::pi);
    EXPECT_EQ(static_cast<float>(p->Pitch()), 0.0f);
    EXPECT_EQ(static_cast<float>(p->Roll()), 0.0f);
    EXPECT_EQ(p->Velocity(), zavVec3());
    EXPECT_EQ(PawnFields(p).m_pLastArea, world.GetSector(0)->area);
    EXPECT_EQ(PawnFields(p).m_lastAreaFlags, world.GetSector(0)->area->flags);
    EXPECT_EQ(p->FloorHeight(), 0.0f);
}

TEST_F(WarpTest, AStartDuringAFadeInBeginsAgainFromNoFade) {
    EnterWarpLevel();
    levelRules.StartWarp(Pawn(), DEST_TAG, hubTable.CurrentMapId());
    Ticks(30);
    Ticks(10);
    EXPECT_FLOAT_EQ(levelRules.WarpFade(), 40.0f);
    levelRules.StartFreeWarp(Pawn(), zavVec3(300, 100, 0), 0.5f, 0, hubTable.CurrentMapId());
    EXPECT_EQ(levelRules.WarpFade(), 0.0f);
    EXPECT_EQ(levelRules.WarpTag(), -1);
}

TEST_F(WarpTest, FadeOutGoesOnWhilePausedAndFadeInWaitsForTheWorld) {
    EnterWarpLevel();
    levelRules.StartWarp(Pawn(), DEST_TAG, hubTable.CurrentMapId());
    Ticks(5);
    playLoop.SetWorldPaused(true);
    Ticks(25);
    EXPECT_FALSE(levelRules.WarpActive());
    EXPECT_EQ(levelRules.WarpFade(), 60.0f);
    EXPECT_EQ(Pawn()->Origin(), zavVec3(900, 100, 0));

    // Paused: no world step, so no fade-in and no arrival sound yet.
    Ticks(10);
    EXPECT_EQ(levelRules.WarpFade(), 60.0f);
    EXPECT_TRUE(levelRules.WarpArrived());

    playLoop.SetWorldPaused(false);
    PlayTick();
    EXPECT_FALSE(levelRules.WarpArrived());
    EXPECT_FLOAT_EQ(levelRules.WarpFade(), 58.0f);
    Ticks(29);
    EXPECT_EQ(levelRules.WarpFade(), 0.0f);
    PlayTick();
    EXPECT_EQ(levelRules.WarpFade(), 0.0f);
}

TEST_F(WarpTest, ATagWarpNeedsThePawnInASector) {
    EnterWarpLevel();
    zavSector *sector = Pawn()->Sector();
    Pawn()->AssumeSector(nullptr);
    levelRules.StartWarp(Pawn(), DEST_TAG, hubTable.CurrentMapId());
    EXPECT_FALSE(levelRules.WarpActive());
    EXPECT_EQ(levelRules.WarpTag(), -1);

    // A free warp starts anyway, and ends without moving a pawn in no sector.
    levelRules.StartFreeWarp(Pawn(), zavVec3(300, 100, 0), 0.0f, 0, hubTable.CurrentMapId());
    EXPECT_TRUE(levelRules.WarpActive());
    Ticks(30);
    EXPECT_FALSE(levelRules.WarpActive());
    EXPECT_EQ(Pawn()->Origin(), zavVec3(700, 200, 0));
    EXPECT_FALSE(levelRules.WarpArrived());
    Pawn()->AssumeSector(sector);
}

TEST_F(WarpTest, AFreeWarpInTheMapPlacesAtItsPosition) {
    EnterWarpLevel();
    levelRules.StartFreeWarp(Pawn(), zavVec3(300, 100, 0), 1.0f, 0, hubTable.CurrentMapId());
    Ticks(30);
    EXPECT_EQ(Pawn()->Origin(), zavVec3(300, 100, 0));
    EXPECT_TRUE(levelRules.WarpArrived());
    EXPECT_EQ(levelRules.WarpMapID(), -1);
}

// Warp areas and scripts come with maps a mod can ship: a map id no map can
// have is refused when the warp starts, and a free warp to a sector the map
// lacks ends where the pawn stands; each with a warning naming the map.
TEST_F(WarpTest, WarpsToNoSuchMapOrSectorAreRefusedWithAWarning) {
    EnterWarpLevel();
    const zavVec3 start = Pawn()->Origin();
    for (const int mapId : {-1, -32768, 65536, 0x7FFFFFFF}) {
        zavPrintCapture prints;
        levelRules.StartWarp(Pawn(), DEST_TAG, mapId);
        levelRules.StartFreeWarp(Pawn(), zavVec3(300, 100, 0), 0.0f, 0, mapId);
        EXPECT_FALSE(levelRules.WarpActive()) << mapId;
        EXPECT_EQ(levelRules.WarpTag(), -1) << mapId;
        EXPECT_TRUE(
            prints.Contains("zavLevelRules::StartWarp: warp to tag 7 of map id " + std::to_string(mapId) + " in "))
            << zavPrintCapture::Text();
        EXPECT_TRUE(prints.Contains("zavLevelRules::StartFreeWarp: warp to tag -1 of map id " + std::to_string(mapId)));
        Ticks(30);
        EXPECT_EQ(Pawn()->Origin(), start);
        EXPECT_EQ(runState.GameState(), GS_LEVEL);
    }

    for (const int sector : {2, -1, 1 << 30}) {
        zavPrintCapture prints;
        levelRules.StartFreeWarp(Pawn(), zavVec3(300, 100, 0), 0.0f, sector, hubTable.CurrentMapId());
        EXPECT_EQ(zavCatchFatal([&] { Ticks(30); }), "<no fatal error>");
        EXPECT_EQ(Pawn()->Origin(), start) << sector;
        EXPECT_TRUE(
            prints.Contains("zavLevelRules::FinishWarp: free warp to sector " + std::to_string(sector) + " refused: "))
            << zavPrintCapture::Text();
        Ticks(30);
        EXPECT_FALSE(levelRules.WarpActive());
    }
    // The level goes on: a good warp still works.
    levelRules.StartWarp(Pawn(), DEST_TAG, hubTable.CurrentMapId());
    Ticks(30);
    EXPECT_EQ(Pawn()->Origin(), zavVec3(900, 100, 0));
}

TEST_F(WarpTest, AWarpToAnotherMapLoadsItAndPlacesThePawnWithoutTheOpeningFade) {
    EnterFirstOfTwoMaps();
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_NE(Pawn(), nullptr);
    Ticks(zavPlayLoop::SETTLE_TICKS + 2);
    camera.Reset();

    levelRules.StartWarp(Pawn(), DEST_TAG, 2);
    Ticks(30);
    // Tag 7 is here too, but in map 1: the warp asks for map 2's file.
    EXPECT_NE(Pawn()->Origin(), zavVec3(900, 100, 0));
    EXPECT_TRUE(levelRules.WarpMapChange());
    EXPECT_EQ(runState.PendingState(), GS_LOADMAP);
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "maps/warpB.map");
    EXPECT_EQ(levelRules.WarpTag(), DEST_TAG);
    EXPECT_EQ(levelRules.WarpMapID(), 2);

    PlayLog().clear();
    game.Tick();  // the load of map 2
    game.Tick();  // its level start finishes the warp
    ASSERT_EQ(runState.GameState(), GS_LEVEL);
    EXPECT_EQ(hubTable.CurrentMapId(), 2);
    ASSERT_NE(Pawn(), nullptr);
    EXPECT_EQ(Pawn()->Origin(), zavVec3(400, 100, 0));
    EXPECT_TRUE(levelRules.WarpArrived());
    EXPECT_FALSE(levelRules.WarpMapChange());
    EXPECT_EQ(levelRules.WarpTag(), -1);
    EXPECT_EQ(levelRules.WarpMapID(), -1);
    // No opening camera fade and no slides: the warp's own fade comes back.
    EXPECT_EQ(camera.CinematicState(), CINSTATE_IDLE);
    EXPECT_FALSE(PlayLogged("lives slide"));
    EXPECT_EQ(levelRules.WarpFade(), 60.0f);
}

// A key whose definition names an exit warp: touching it plays the key shot
// with the key's message, and after the shot the warp takes the pawn to the
// destination in the second map.
TEST_F(WarpTest, AKeyWithAnExitWarpEndsOnTheSecondMap) {
    EnterFirstOfTwoMaps();
    if (HasFatalFailure()) {
        return;
    }
    Ticks(zavPlayLoop::SETTLE_TICKS + 2);
    camera.Reset();

    zavDict def;
    def.Add("pickup.key.mapDef", "hub");
    def.Add("pickup.key.bExitWarp", "1");
    def.Add("pickup.key.exitWarpFromMap", "1");
    def.Add("pickup.key.exitWarpTID", "7");
    def.Add("pickup.key.exitWarpToMap", "2");
    zavSpawnRecord record = {};
    auto *key = static_cast<zavKeyPickup *>(objectManager.ConstructObject("zavKeyPickup"));
    key->UseDefinition(&def);
    key->AttachSpawnRecord(&record);
    key->CallSpawn();
    key->SetPosition(Pawn()->Origin());
    key->OnTouch(Pawn());
    levelRules.TakeRequests();  // as the play loop after the step
    ASSERT_EQ(camera.CinematicState(), CINSTATE_FADEOUT_GAME);
    EXPECT_EQ(hubTable.CurrentHub()->remainingKeys, 0);

    // The key's message, as it lands on the HUD.
    bool shown = false;
    auto look = [&] {
        for (int i = 0; i < zavHud::NUM_LINES; i++) {
            const zavHudLine &line = hud.Line(i);
            shown = shown || (std::string(line.text.c_str()) == "text 7 text 6 Keep" && line.time == 240);
        }
    };
    look();
    for (int t = 0; t < 1000 && hubTable.CurrentMapId() != 2; t++) {
        if (runState.PendingState() != 0) {
            game.Tick();
        } else {
            PlayTick();
        }
        look();
    }
    game.Tick();  // the second map's level starts
    ASSERT_EQ(hubTable.CurrentMapId(), 2);
    ASSERT_EQ(runState.GameState(), GS_LEVEL);
    ASSERT_NE(Pawn(), nullptr);
    EXPECT_EQ(Pawn()->Origin(), zavVec3(400, 100, 0));
    EXPECT_TRUE(levelRules.WarpArrived());
    EXPECT_EQ(camera.CinematicState(), CINSTATE_IDLE) << "no shot is left running";
    EXPECT_TRUE(shown);
}

}  // namespace
