// The demo's enemies deal their blows through the package's own scripts
// (scripts/actors.txt: DemoMelee for animation action 1001, DemoSpit for
// 1002), run by the real script system: the claw lands only within a step of
// the body, and the hub's spitter deals a fair fight and does not hear a
// player in the hall.
#include <cmath>
#include <string>
#include <vector>

#include "../game/demoRoom.h"
#include "demoActors.h"
#include "demoScriptFixture.h"
#include "game/actors/animActions.h"
#include "game/actors/noiseEvents.h"
#include "support/actorAnimation.h"

namespace {

using DemoEnemyBlows = DemoScriptTest;

// The claw's blow as the enemies' melee animation fires it (action 1001:
// reach, the point ahead and up) into the package's DemoMelee, through the
// game's melee rule: it lands on a player about touching the enemy and where
// the AI swings from (ai.meleeRange to the player's middle), not on one a
// step further off nor behind. A reach of 4 from 40 ahead clawed players 180
// units away.
TEST_F(DemoEnemyBlows, ClawsLandOnlyWithinAStepOfTheBody) {
    struct Case {
        float gap;  // between the bodies' edges, negative for a player behind
        bool lands;
    };
    for (const char *name : {"demoGrunt", "demoSpitter"}) {
        const demoActorKind *k = FindDemoActor(name);
        const animAction_s *claw = DemoAction(name, demoAnim::MELEE, 1001);
        ASSERT_NE(claw, nullptr) << name << " has no claw action";
        // The AI swings at a player on its floor this far off, edge to edge.
        const float swing = std::sqrt(k->meleeRange - DemoSquare(PLAYER_HEIGHT * 0.5f)) - k->radius - PLAYER_RADIUS;
        EXPECT_GT(swing, 0.0f) << name;
        const Case cases[] = {{4.0f, true}, {swing, true}, {64.0f, false}, {128.0f, false}, {-4.0f, false}};
        for (const Case &c : cases) {
            // Facing +x from the room's middle.
            LoadTestMap(DemoRoom({DemoActorRecord(name, 1024, 512, 0, 1.5707964f, DemoRoomSector(1024, 512))}));
            zavAI *enemy = Enemy(name);
            ASSERT_NE(enemy, nullptr) << name;
            const float side = c.gap < 0.0f ? -1.0f : 1.0f;
            zavActor *player =
                SpawnPlayer(zavVec3(1024 + side * (k->radius + PLAYER_RADIUS + std::fabs(c.gap)), 512, 0), 100);
            ASSERT_NE(player, nullptr);
            animActions.ExecuteAction(AnimationOf(enemy), *claw);
            EXPECT_EQ(player->Health() < 100, c.lands)
                << name << " clawing a player " << c.gap << " units from its body (it swings from " << swing
                << "): health " << player->Health();
        }
    }
    EXPECT_TRUE(rec.warnings.empty()) << rec.warnings[0];
}

// The hub with only its enemies, the grunt disabled, and a player that
// stands at the spot.
class HubSpitterTest : public DemoScriptTest {
protected:
    void LoadHub(float x, float y) {
        LoadDemoMap("maps/hub.map", {"demoGrunt", "demoSpitter"});
        m_spitter = Enemy("demoSpitter");
        ASSERT_NE(m_spitter, nullptr);
        for (zavAI *ai : Enemies()) {
            ai->RaiseFlags(ai == m_spitter ? 0u : static_cast<uint32_t>(AF_DISABLED));
        }
        m_player = SpawnPlayer(zavVec3(x, y, 0), 10000);
        ASSERT_NE(m_player, nullptr);
    }
    zavAI *m_spitter = nullptr;
    zavActor *m_player = nullptr;
};

// A new player with the pistol (12 a round, four rounds for the spitter's
// 40) has time to answer the hub's spitter: woken by the courtyard door's
// event while he stands on the grass below the pool, it takes under 150
// health a minute from him on average, its teleports beside him and its
// globs from afar together. Spit and claw at the grunt's pace took about
// 280, a new player's health and armour in half a minute.
TEST_F(HubSpitterTest, DealsAFairFightInTheCourtyard) {
    const int seeds[] = {4242, 7, 99, 1234, 1, 2, 3, 5};
    int total = 0;
    int fromAfar = 0;  // lost while the spitter stood well beyond its claws' reach: to its globs
    for (const int seed : seeds) {
        zavMath::SetRawSeed(seed);
        // On the grass below the pool.
        LoadHub(1600, 602);
        world.TriggerActorsByTID(m_player, m_spitter->TID());
        for (int t = 0; t < 3600; t++) {
            const int16_t before = m_player->Health();
            Tick();
            if (std::sqrt(m_spitter->DistanceToPoint(m_player->Origin())) > 256.0f) {
                fromAfar += before - m_player->Health();
            }
        }
        const int lost = 10000 - m_player->Health();
        EXPECT_GT(lost, 0) << "seed " << seed << ": the spitter never hurt the player";
        total += lost;
    }
    EXPECT_LT(total / static_cast<int>(std::size(seeds)), 150)
        << "the spitter took " << total << " health in " << std::size(seeds) << " minutes";
    EXPECT_GT(fromAfar, 0) << "the spitter's globs never hurt the player in " << std::size(seeds) << " minutes";
}

// A player running in the hall, the noise every forward step makes, does
// not bring the hub's spitter (asleep until the courtyard door's event; it
// used to hear him through the wall): it came to him through the door
// before he had his pistol ready.
TEST_F(HubSpitterTest, DoesNotHearAPlayerRunningInTheHall) {
    const struct {
        const char *where;
        float x, y;
    } spots[] = {{"the pistol", 576, 960}, {"the launcher", 832, 960}, {"before the door", 960, 1216}};
    for (const auto &spot : spots) {
        LoadHub(spot.x, spot.y);
        for (int tick = 0; tick < 240; tick++) {
            noiseEvents.Add(AINOISE_LOUD, m_player->Origin(), 0);
            Tick();
            if (tick % 4 == 3) {
                noiseEvents.Clear();
            }
        }
        EXPECT_EQ(m_spitter->AgitationState(), 0)
            << "the spitter woke to a player running at " << spot.where << ", "
            << std::sqrt(m_spitter->DistanceToPoint(m_player->Origin())) << " units off";
    }
}

}  // namespace
