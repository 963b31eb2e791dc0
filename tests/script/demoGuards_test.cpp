// The demo's guards sleep at their posts until the area event that their
// map's level script names wakes them: the hub's at the courtyard door, the
// arena's at its entry. Played by the real script system on the generated
// package: the level scripts (maps/hub.txt, maps/arena.txt), the enemies'
// own script classes (scripts/actors.txt), the game's actor factory and
// world. A player who stands in front of a sleeping guard, in its sight and
// running, does not wake it; stepping into the event's area does, and each
// guard then rises (after its record's trigger delay), hunts him and hurts
// him.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../game/demoSpawner.h"
#include "demoActors.h"
#include "game/actors/actorFactory.h"
#include "game/ai/ai.h"
#include "game/effects/fxManager.h"
#include "game/effects/trailManager.h"
#include "game/gameLocal.h"
#include "game/playLoop.h"
#include "game/world/worldLocal.h"
#include "renderer/fakeRHI.h"
#include "renderer/modelManager.h"
#include "script/scriptSystem.h"
#include "scriptFixtures.h"
#include "support/gamePak.h"
#include "support/skip.h"
#include "support/translationFakes.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

// A map, the area event its level script wakes the guards from, and the
// message shown then ("" for none).
struct guardedMap {
    const char *map;
    const char *levelScript;
    const char *event;  // what the player steps into
    int eventScript;    // the area's event number: the map script it runs
    const char *message;
};

void PrintTo(const guardedMap &m, std::ostream *os) { *os << m.map; }

const guardedMap kMaps[] = {
    {"maps/hub.map", "maps/hub.txt", "the courtyard door", 2, "$str_200"},
    {"maps/arena.map", "maps/arena.txt", "the arena's entry", 1, ""},
};

class DemoGuards : public ScriptTest, public ::testing::WithParamInterface<guardedMap> {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        if (!MountGamePak(ZAV_GAME_PAK)) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        // The package's own main script opens the title menu; the actors'
        // and the world's script classes are its includes, taken as they are.
        MountMain("#include \"scripts/actors.txt\"\n#include \"scripts/world.txt\"\nvoid main(void) {}\n");
        static bool loaded = false;
        if (!loaded) {
            // Once: cached effects keep pointers to the damage classes they name.
            loaded = true;
            gameLocal.LoadDefinitions();
            gameLocal.BuildAmmoTable();
            fxManager.SetDamageDefinitions(&gameLocal.DamageDefs());
        }
        m_savedTranslation = translation;
        translation = &m_translation;
        gameplay.tick = &m_tick;
        scriptManagerLocal.SetGameplay(&gameplay);
        ASSERT_EQ(Init(), "<no fatal error>");
        ScriptSystem_InstallGameHooks();
        trailManager.Init();
        zavAI::ClearNoiseEvents();
        zavMath::SetRawSeed(4242);
        worldLocal.SetActorSpawner(&m_spawner);
        ASSERT_TRUE(worldLocal.LoadMap(GetParam().map));
        ASSERT_TRUE(scriptManager->LoadLevelScript(GetParam().levelScript));
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->m_link.Next()) {
            if (o->InstanceOf(&zavAI::Type)) {
                zavAI *ai = static_cast<zavAI *>(o);
                ai->OnBeginLevel();
                m_guards.push_back({ai, ai->m_vOrigin});
            }
        }
    }
    void TearDown() override {
        gameLocal.RemoveAllObjects();
        gameLocal.m_pPlayerPuppet = nullptr;
        scriptManager->ClearLevelScript();
        ScriptSystem_RemoveGameHooks();
        trailManager.Shutdown();
        zavAI::ClearNoiseEvents();
        worldLocal.SetActorSpawner(&actorFactory);
        worldLocal.UnloadMap();
        zavModelManager::PurgeUnused();
        playLoop.SetTicks(0);
        if (m_savedTranslation != nullptr) {
            translation = m_savedTranslation;
        }
        ScriptTest::TearDown();
    }

    // The player's body, solid and player-sized, where it stands.
    void PlacePlayer(const zavVec3 &at) {
        if (m_player == nullptr) {
            zavSector *sector = worldLocal.FindSector(nullptr, at);
            ASSERT_NE(sector, nullptr) << at.x << " " << at.y;
            m_player = actorFactory.SpawnActor("zavPuppet", nullptr, 99, at.x, at.y, at.z, 0,
                                               static_cast<int>(sector - worldLocal.GetSector(0)));
            ASSERT_NE(m_player, nullptr);
            m_player->m_flags |= AF_SOLID;
            m_player->m_radius = 30.72f;
            m_player->m_height = 81.92f;
            m_player->m_health = 10000;
            return;
        }
        m_player->SetPosition(at);
    }
    // One tick of the play loop's world step; the player's body, as its
    // movement does every tick, runs the event of the area it stands in.
    void Tick(bool running = false) {
        m_tick++;
        playLoop.SetTicks(playLoop.Ticks() + 1);
        if (running) {
            zavAI::AddNoiseEvent(AINOISE_LOUD, m_player->m_vOrigin, 0);
        }
        worldLocal.TriggerArea(m_player);
        gameLocal.UpdateGameObjects();
        scriptManager->UpdateScriptThreads();
        if (running && m_tick % 4 == 0) {
            zavAI::ClearNoiseEvents();
        }
    }
    // A point of the area whose event runs the map script: the middle of
    // its first sector.
    zavVec3 EventSpot(int script) const {
        for (uint32_t i = 0; i < worldLocal.NumSectors(); i++) {
            const zavSector *s = worldLocal.GetSector(static_cast<int>(i));
            if (s->area != nullptr && (s->area->flags & AAF_EVENT) != 0 && s->area->args[3] == script) {
                zavVec3 c;
                for (const zavMapVertex *v : s->vertex) {
                    c += zavVec3(v->x, v->y, v->floorZ) * (1.0f / 3.0f);
                }
                return c;
            }
        }
        ADD_FAILURE() << "no area of " << GetParam().map << " runs map script " << script;
        return zavVec3();
    }
    static std::string Name(const zavAI *ai) {
        const char *kind = ai->m_type == FindDemoActor("demoGrunt")->type ? "demoGrunt" : "demoSpitter";
        return std::string(kind) + " (target id " + std::to_string(ai->TID()) + ")";
    }
    static bool Asleep(const zavAI *ai) {
        return (ai->m_flags & AF_TRIGGERANIMATION) != 0 && ai->GetTarget() == nullptr && ai->AgitationState() == 0;
    }

    struct guard {
        zavAI *ai;
        zavVec3 post;
    };
    FakeRHI rhi;
    LineRecordingGameplay gameplay;
    DemoActorSpawner m_spawner{"demoGrunt", "demoSpitter"};
    std::vector<guard> m_guards;
    zavActor *m_player = nullptr;
    int m_tick = 0;

private:
    zavUntranslated m_translation;
    zavTranslation *m_savedTranslation = nullptr;
};

// Before its event each guard sleeps: a player who runs about in front of
// it, in its sight, for five seconds, neither moves it nor becomes its
// target; the map's event then wakes it, after the trigger delay its record
// holds, and it comes for him.
TEST_P(DemoGuards, SleepUntilTheirEventThenHunt) {
    const guardedMap &m = GetParam();
    ASSERT_FALSE(m_guards.empty()) << m.map << " has no guards";
    for (const guard &g : m_guards) {
        // Two steps in front of it, running.
        const float yaw = static_cast<float>(g.ai->m_yaw);
        PlacePlayer(g.post + zavVec3(std::sin(yaw), std::cos(yaw), 0) * 160.0f);
        for (int t = 0; t < 300; t++) {
            Tick(true);
        }
        for (const guard &other : m_guards) {
            const float moved = (other.ai->m_vOrigin - other.post).Unit();
            EXPECT_TRUE(Asleep(other.ai) && moved < 1.0f)
                << Name(other.ai) << " of " << m.map << " woke before " << m.event << "'s event, with the player "
                << "running before " << Name(g.ai) << ": moved " << moved << ", agitation "
                << other.ai->AgitationState() << ", target "
                << (other.ai->GetTarget() == m_player ? "the player" : "-");
        }
    }
    ASSERT_TRUE(gameplay.lines.empty()) << gameplay.lines[0].text;

    // Into the event's area: it runs once.
    PlacePlayer(EventSpot(m.eventScript));
    const int event = m_tick + 1;
    struct seen {
        int awake = -1;  // the tick it left its sleep
        float nearest = 1e9f;
        bool hunted = false;
    };
    std::vector<seen> seen(m_guards.size());
    for (int t = 0; t < 1200; t++) {
        Tick();
        for (size_t i = 0; i < m_guards.size(); i++) {
            zavAI *ai = m_guards[i].ai;
            if (seen[i].awake < 0 && !Asleep(ai)) {
                seen[i].awake = m_tick;
            }
            seen[i].nearest = std::min(seen[i].nearest, std::sqrt(ai->DistanceToPoint(m_player->m_vOrigin)));
            seen[i].hunted = seen[i].hunted || (ai->GetTarget() == m_player && ai->AgitationState() == 2);
        }
    }
    if (m.message[0] != '\0') {
        const auto shown = std::find_if(gameplay.lines.begin(), gameplay.lines.end(),
                                        [&](const LineRecordingGameplay::line &l) { return l.text == m.message; });
        ASSERT_NE(shown, gameplay.lines.end()) << "no " << m.message << " at " << m.event;
        EXPECT_EQ(shown->tick, event) << m.message << " came later than " << m.event << "'s event";
    }
    // Their blows are the package's own scripts' (DemoMelee, DemoSpit).
    EXPECT_LT(m_player->m_health, 10000) << "no guard of " << m.map << " hurt the player in 20 s awake";
    EXPECT_TRUE(rec.warnings.empty()) << rec.warnings[0];
    for (size_t i = 0; i < m_guards.size(); i++) {
        const zavAI *ai = m_guards[i].ai;
        const float start = (m_guards[i].post - m_player->m_vOrigin).Unit();
        // The record's trigger delay runs down by 0.05 a tick.
        const int delay = static_cast<int>(std::lround(ai->m_pSpawnRecord->TriggerDelay() / 0.05f));
        ASSERT_GE(seen[i].awake, 0) << Name(ai) << " of " << m.map << " still asleep 20 s after " << m.event
                                    << "'s event";
        EXPECT_GE(seen[i].awake - event, delay - 1) << Name(ai) << " woke before its trigger delay";
        EXPECT_LE(seen[i].awake - event, delay + 120) << Name(ai) << " rose long after its trigger delay";
        EXPECT_TRUE(seen[i].hunted) << Name(ai) << " woke but never hunted the player";
        EXPECT_LT(seen[i].nearest, start - 256.0f)
            << Name(ai) << " came no nearer than " << seen[i].nearest << " from " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Episode, DemoGuards, ::testing::ValuesIn(kMaps),
                         [](const ::testing::TestParamInfo<guardedMap> &info) {
                             return std::string(info.param.map).substr(5, std::string(info.param.map).size() - 9);
                         });

}  // namespace
