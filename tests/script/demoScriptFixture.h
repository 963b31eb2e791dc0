// The generated package played by the real script system: the actors' and
// the world's script classes (scripts/actors.txt, scripts/world.txt) built
// as the package's main script includes them, the script manager in the
// game.scripts slot, and a map of the package (or one the test draws)
// loaded with only the actors of the named definitions spawned. Their
// animation actions, cries, blows and actor effects are the package's own.
//
//   class MyTest : public DemoScriptTest {};
//   TEST_F(MyTest, X) {
//       LoadDemoMap("maps/hub.map", {"demoSpitter"});
//       zavActor *player = SpawnPlayer(zavVec3(1600, 602, 0), 10000);
//       for (int t = 0; t < 600; t++) Tick();
//   }
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../game/demoPak.h"
#include "../game/demoSpawner.h"
#include "demoActors.h"
#include "game/actors/actorFactory.h"
#include "game/actors/actorFx.h"
#include "game/actors/noiseEvents.h"
#include "game/ai/ai.h"
#include "game/animation/animation.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/effects/trailManager.h"
#include "game/flow/playLoop.h"
#include "game/player/player.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "renderer/fakeRHI.h"
#include "renderer/modelManager.h"
#include "script/scriptSystem.h"
#include "scriptFixtures.h"
#include "support/gamePak.h"
#include "support/skip.h"
#include "support/translationFakes.h"
#include "writers/mapWriter.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

class DemoScriptTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        if (!MountDemoPak(ZAV_GAME_PAK)) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        // Another fixture may have dropped the actor definitions.
        if (gameDefs.ActorDefs().Find("player") == nullptr) {
            gameDefs.ActorDefs().LoadDirectory("defs/actors/");
        }
        // The package's own main script opens the title menu; the actors'
        // and the world's script classes are its includes, taken as they are.
        MountMain("#include \"scripts/actors.txt\"\n#include \"scripts/world.txt\"\nvoid main(void) {}\n");
        m_savedTranslation = translation;
        translation = &m_translation;
        hudLines.Start();
        ASSERT_EQ(Init(), "<no fatal error>");
        gameScripts.Install(&scriptManager);
        m_bHooked = true;
        trailManager.Init();
        // The actor effects, as the game's start loads them.
        actorFxManager.Init();
        noiseEvents.Clear();
        // Both generators, as a level start seeds them: the actors' decisions
        // take the shared one's seed (an earlier level start took the clock's).
        zavMath::SetRawSeed(4242);
        runState.Reseed(zavMath::GetSeed());
    }
    void TearDown() override {
        if (m_bHooked) {
            objectManager.RemoveAllObjects();
            levelPawn.Set(nullptr);
            scriptManager.ClearLevelScript();
            gameScripts.Install(nullptr);
            trailManager.Shutdown();
            actorFxManager.Clear();
            noiseEvents.Clear();
            world.SetActorSpawner(&actorFactory);
            world.UnloadMap();
            zavModelManager::PurgeUnused();
            levelState.SetTicks(0);
            // A later test's map records must not meet the package's script classes.
            gameDefs.ActorDefs().Clear();
        }
        if (m_savedTranslation != nullptr) {
            translation = m_savedTranslation;
        }
        ScriptTest::TearDown();
    }

    // A map of the package with only the actors of these definitions, and
    // its level script when one is named; each actor begins the level.
    void LoadDemoMap(const char *map, std::vector<std::string> actors, const char *levelScript = nullptr) {
        Unload();
        m_spawner.reset(new DemoActorSpawner(std::move(actors)));
        world.SetActorSpawner(m_spawner.get());
        ASSERT_TRUE(world.LoadMap(map)) << map;
        if (levelScript != nullptr) {
            ASSERT_TRUE(scriptManager.LoadLevelScript(levelScript)) << levelScript;
        }
        BeginLevel();
    }
    // A map the test draws (or its bytes), every record spawned by the
    // game's factory.
    void LoadTestMap(const writtenMap_s &m) { LoadTestMap(WriteMap(m)); }
    void LoadTestMap(const std::string &bytes) {
        Unload();
        world.SetActorSpawner(&actorFactory);
        ASSERT_TRUE(world.LoadMapBuffer("test.map", bytes.data(), static_cast<int>(bytes.size())));
        BeginLevel();
    }
    // The enemies of the map, in the order of its records.
    std::vector<zavAI *> Enemies() const {
        std::vector<zavAI *> out;
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
            if (o->InstanceOf(&zavAI::Type)) {
                out.push_back(static_cast<zavAI *>(o));
            }
        }
        return out;
    }
    // The first enemy of the definition, or null.
    zavAI *Enemy(const char *definition) const {
        for (zavAI *ai : Enemies()) {
            if (ai->ActorType() == gameDefs.ActorDefs().GetEntries().GetIndex(definition)) {
                return ai;
            }
        }
        return nullptr;
    }
    // The first action of a type in an animation of the definition's
    // animation file (the package's actor catalogue names it), or null.
    static const animAction_s *DemoAction(const char *definition, int anim, int32_t type) {
        const demoActorKind *kind = FindDemoActor(definition);
        animBlock_s *file = kind != nullptr && kind->anim != nullptr ? zavAnimManager::Load(kind->anim) : nullptr;
        const zavAnimation *a = file != nullptr ? file->FindAnim(anim) : nullptr;
        for (uint32_t i = 0; a != nullptr && i < a->numActions; i++) {
            if (a->actions[i].type == type) {
                return &a->actions[i];
            }
        }
        return nullptr;
    }
    // The player's body, solid and player-sized, where it stands; null off the map.
    zavActor *SpawnPlayer(const zavVec3 &at, int16_t health) {
        zavSector *sector = world.FindSector(nullptr, at + zavVec3(0, 0, 10));
        EXPECT_NE(sector, nullptr) << "no sector at " << at.x << " " << at.y;
        if (sector == nullptr) {
            return nullptr;
        }
        zavActor *player = actorFactory.SpawnActor("zavPuppet", nullptr, 99, at.x, at.y, at.z, 0,
                                                   static_cast<int>(sector - world.GetSector(0)));
        gamePlayer.TakePawn();
        player->RaiseFlags(AF_SOLID);
        player->SetRadius(PLAYER_RADIUS);
        player->SetHeight(PLAYER_HEIGHT);
        player->SetHealth(health);
        return player;
    }
    // One tick of the play loop's world step and the script threads: the
    // clock moves on, then what the tick does (a test's own steps go between).
    void Tick() {
        AdvanceClock();
        StepWorld();
    }
    void AdvanceClock() {
        m_tick++;
        levelState.SetTicks(levelState.Ticks() + 1);
    }
    void StepWorld() {
        objectManager.UpdateGameObjects();
        scriptManager.UpdateScriptThreads();
        hudLines.Watch(m_tick);
    }

    static constexpr float PLAYER_RADIUS = 30.72f;
    static constexpr float PLAYER_HEIGHT = 81.92f;
    FakeRHI rhi;
    HudLineWatch hudLines;
    int m_tick = 0;

private:
    void Unload() {
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
        scriptManager.ClearLevelScript();
        world.UnloadMap();
    }
    void BeginLevel() {
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
            if (o->InstanceOf(&zavActor::Type)) {
                static_cast<zavActor *>(o)->OnBeginLevel();
            }
        }
    }

    std::unique_ptr<DemoActorSpawner> m_spawner;
    zavUntranslated m_translation;
    zavTranslation *m_savedTranslation = nullptr;
    bool m_bHooked = false;
};
