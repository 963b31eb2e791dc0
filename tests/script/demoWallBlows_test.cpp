// The demo's blows and splash stop at its walls. A small map drawn as the
// episode's maps are (tools/mkpak/worldBuild: tile walls 128 units thick),
// two rooms and a doorway, with a spitter of the package's catalogue; a
// player-sized target hugs the wall or stands round the doorway's corner,
// and the spitter, pressed to the other side, deals each of the package's
// blows at it: the claw and the glob as its animations fire them into the
// package's scripts (actions 1001 and 1002: DemoMelee, DemoSpit), and a
// launcher shell's blast. None lands behind the wall or round the corner out
// of sight; each lands on a target in the doorway.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "demoActors.h"
#include "demoScriptFixture.h"
#include "game/actors/animActions.h"
#include "game/effects/fxManager.h"
#include "support/actorAnimation.h"
#include "worldBuild.h"

namespace {

constexpr float TILE = 128.0f;

// West room (columns 1-2), a wall (column 3) with a doorway in row 3, east
// room (columns 4-5); rows count from the north edge.
worldMapDesc TwoRooms() {
    worldMapDesc d;
    d.name = "walltest";
    d.rows = {"#######", "#aa#bb#", "#aa#bb#", "#aaabb#", "#######"};
    d.areas.resize(1);
    d.areas[0].fogFar = 4096.0f;
    worldTileKind room;
    room.ceiling = 256.0f;
    d.kinds['a'] = room;
    d.kinds['b'] = room;
    worldPlacement spitter;
    spitter.definition = "demoSpitter";
    spitter.column = 4.5f;
    spitter.row = 1.5f;
    d.actors = {spitter};
    return d;
}

// A point of the map from tile coordinates (column, row from the north).
zavVec3 At(float column, float row) { return zavVec3(column * TILE, (5.0f - row) * TILE, 0.0f); }

class DemoWallBlows : public DemoScriptTest {
protected:
    void SetUp() override {
        DemoScriptTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        std::string warnings;
        const worldBuilt built = BuildWorldMap(
            TwoRooms(), ReadWorldActorDefs(ZAV_SOURCE_DIR "/tools/mkpak/pak/defs/actors", warnings), warnings);
        ASSERT_EQ(built.error, "");
        LoadTestMap(built.map);
        m_spitter = Enemy("demoSpitter");
        ASSERT_NE(m_spitter, nullptr);
        // It deals the blows; its own think stays out of it.
        m_spitter->RaiseFlags(AF_DISABLED);
    }

    // The spitter at one spot facing the other; a solid, player-sized target
    // at the other. The health the target lost to the blow, ticked out.
    int Lost(const zavVec3 &from, const zavVec3 &to, const std::function<void(zavActor *)> &blow) {
        m_spitter->SetPosition(from);
        m_spitter->SetYaw(std::atan2(to.x - from.x, to.y - from.y));
        zavActor *target = SpawnPlayer(to, 1000);
        if (target == nullptr) {
            return -1;
        }
        // Its target, as the think sets it: a projectile flies at the target of the one who threw it.
        m_spitter->SetTarget(target);
        blow(target);
        for (int t = 0; t < 90; t++) {
            Tick();
        }
        const int lost = 1000 - target->Health();
        m_spitter->SetTarget(nullptr);
        target->Remove();
        return lost;
    }

    zavAI *m_spitter = nullptr;
};

TEST_F(DemoWallBlows, StopAtTheWallAndRoundTheCorner) {
    const animAction_s *claw = DemoAction("demoSpitter", demoAnim::MELEE, 1001);
    const animAction_s *spit = DemoAction("demoSpitter", demoAnim::RANGED, 1002);
    ASSERT_NE(claw, nullptr);
    ASSERT_NE(spit, nullptr);
    const float spitterWall = FindDemoActor("demoSpitter")->wallRadius + 1.0f;
    const float playerWall = 30.72f + 1.0f;
    const struct {
        const char *where;
        zavVec3 spitter, target;
        bool lands;
    } spots[] = {
        // Each pressed to its side of the wall, face to face through it.
        {"behind the wall", At(4, 1.5f) + zavVec3(spitterWall, 0, 0), At(3, 1.5f) - zavVec3(playerWall, 0, 0), false},
        // The spitter in the doorway against its north side, the target in
        // the west room against the wall north of the doorway.
        {"round the doorway's corner", At(3.5f, 3) - zavVec3(0, spitterWall, 0),
         At(3, 3) + zavVec3(-playerWall, 40.0f, 0), false},
        // In sight from the doorway, as near as each blow is dealt from:
        // within the claw's reach, or across the room.
        {"in the doorway", At(3.5f, 3.5f), At(3.5f, 3.5f), true},
    };
    const struct {
        const char *name;
        float near;  // how far off a target in sight stands
        std::function<void(zavActor *)> deal;
    } blows[] = {
        {"claw", 80.0f, [&](zavActor *) { animActions.ExecuteAction(AnimationOf(m_spitter), *claw); }},
        {"glob", 256.0f, [&](zavActor *) { animActions.ExecuteAction(AnimationOf(m_spitter), *spit); }},
        // A shell fired from the spitter's side at the target: it bursts on
        // the wall (or on the target) and the blast reaches 160 units.
        {"blast", 256.0f,
         [&](zavActor *target) {
             const zavVec3 from = m_spitter->Origin() + zavVec3(0, 0, 40);
             const zavVec3 d = target->Origin() + zavVec3(0, 0, 40) - from;
             const float yaw = std::atan2(d.x, d.y);
             fxManager.Spawn(zavStr("fx/launcher_shell.zfx"), m_spitter, zavVec3(), from,
                             zavQuat(0.0f, 0.0f, std::sin(yaw * 0.5f), std::cos(yaw * 0.5f)), m_spitter->Sector(),
                             nullptr, true);
         }},
    };
    for (const auto &s : spots) {
        for (const auto &b : blows) {
            const zavVec3 target = s.lands ? s.target - zavVec3(b.near, 0, 0) : s.target;
            const int lost = Lost(s.spitter, target, b.deal);
            if (s.lands) {
                EXPECT_GT(lost, 0) << "the " << b.name << " missed a target " << s.where;
            } else {
                EXPECT_EQ(lost, 0) << "the " << b.name << " took " << lost << " from a target " << s.where;
            }
        }
    }
}

}  // namespace
