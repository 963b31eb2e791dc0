// The demo episode's warps and rebirths through the real game code and
// package: the gold key's exit warp from the hub loads the arena and lands
// the player facing up the entry toward the square, as a start of the arena
// does, and a death before the save alcove brings him back there; a player
// reborn at a map's start faces as a new game does; the death and reborn
// shots see the player and hand control back in time; a free warp to the
// arena's save point lands it facing out of the alcove.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "demoLevelFixture.h"
#include "framework/dict.h"
#include "game/actors/pickup.h"
#include "game/base/hubTable.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "support/playerAccess.h"

namespace {

constexpr int WARP_HUB_MAP_ID = 1;
constexpr int ARENA_MAP_ID = 2;
constexpr int TRAINING_MAP_ID = 3;
constexpr int WARP_ARENA_ENTRY_TID = 100;  // where the gold key's warp arrives
constexpr int ARENA_SAVE_TID = 101;        // the arena's save point (its save area's checkpoint tag)

// A shot's clock adds 1/60 (0.016666668) a tick in single precision until it reaches the shot's length.
int ShotTicks(float seconds) {
    int ticks = 0;
    for (float time = 0.0f; time < seconds; ticks++) {
        time += 0.016666668f;
    }
    return ticks;
}

// From a death to control, as the cinematics' and the play loop's own numbers make it: a fade lasts 25 ticks (1/24
// a tick until past full), the death shot 6 s from its fade in, the reborn shot 8 + 3 s from its fade in; a map
// change takes the load's tick and the start's, then the new level's first tick only counts, and the world (the
// camera with it) steps once the count, taken again from the tick time, is above 4: five more ticks. The death shot
// fades out of the game and into the shot; the map change fades it to black; the reborn shot begins black, fades in,
// and ends by fading to black and back to the game, whose last state gives the view back a tick later.
constexpr int FADE_TICKS = 25;
constexpr int MAP_CHANGE_TICKS = 2 + 1 + zavPlayLoop::SETTLE_TICKS + 1;
const int DEATH_SHOT_TICKS = ShotTicks(6.0f);
const int REBORN_SHOT_TICKS = ShotTicks(8.0f) + ShotTicks(3.0f);
const int DEATH_TO_CONTROL_TICKS =
    FADE_TICKS + DEATH_SHOT_TICKS + FADE_TICKS + MAP_CHANGE_TICKS + REBORN_SHOT_TICKS + 2 * FADE_TICKS + 1;

class DemoWarp : public DemoLevelFixture {
protected:
    void SetUp() override {
        StartDemoMap("maps/hub.map", {"player", "warpDestination", "keyGold"});
        if (!Started()) {
            return;
        }
        ASSERT_EQ(hubTable.CurrentMapId(), WARP_HUB_MAP_ID);
    }

    // Play ticks, and the game's own ticks while a map change is pending,
    // until the map of that id has started.
    void RunUntilMap(int mapId) {
        for (int t = 0; t < 1000 && !(hubTable.CurrentMapId() == mapId && runState.PendingState() == 0); t++) {
            if (runState.PendingState() != 0) {
                game.Tick();
            } else {
                PlayTick();
            }
        }
    }

    // The hub's gold key taken: its warp, played until the arena has started.
    void TakeTheGoldKey() {
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
            if (o->InstanceOf(&zavKeyPickup::Type)) {
                static_cast<zavKeyPickup *>(o)->OnTouch(Pawn());
                break;
            }
        }
        RunUntilMap(ARENA_MAP_ID);
    }

    // The death handling the death shot's end runs, then play and the
    // game's own ticks until the reborn player's level has started.
    void DieAndWaitForTheReborn() {
        PlayerFields().lives = 2;
        levelRules.HandlePlayerDeath(true);
        for (int t = 0; t < 1000 && (levelRules.PlayerReborn() || runState.PendingState() != 0); t++) {
            if (runState.PendingState() != 0) {
                game.Tick();
            } else {
                PlayTick();
            }
        }
    }

    // The nearest wall (an edge of the map's sectors that has no neighbour)
    // along a heading from the pawn: its distance and its sector.
    struct WallHit {
        float distance = 1e30f;
        int sector = -1;
    };
    WallHit WallAlong(float yaw) {
        const zavPuppet *p = Pawn();
        const float dx = std::sin(yaw);
        const float dy = std::cos(yaw);
        WallHit hit;
        for (uint32_t i = 0; i < world.NumSectors(); i++) {
            const zavSector &s = world.Sectors()[i];
            for (int k = 0; k < 3; k++) {
                if (s.link[k] >= 0) {
                    continue;
                }
                const zavLine2D &e = s.edge[k];
                // origin + t (dx, dy) = start + u dir, t > 0 and u in [0, 1].
                const float det = e.dir.x * dy - e.dir.y * dx;
                if (std::fabs(det) < 1e-6f) {
                    continue;
                }
                const float ox = e.start.x - p->Origin().x;
                const float oy = e.start.y - p->Origin().y;
                const float t = (e.dir.x * oy - e.dir.y * ox) / det;
                const float u = (dx * oy - dy * ox) / det;
                if (t > 0.0f && u >= 0.0f && u <= 1.0f && t < hit.distance) {
                    hit.distance = t;
                    hit.sector = static_cast<int>(i);
                }
            }
        }
        return hit;
    }
    // How far the pawn sees along its facing before a wall.
    float OpenAhead() { return WallAlong(static_cast<float>(Pawn()->Yaw())).distance; }

    static float Wrapped(float yaw) { return std::remainder(yaw, 2.0f * zavMath::pi); }

    // A point of view for the collision model's sight trace: no size, so the
    // trace starts at its origin.
    class Eye : public zavWorldObject {
    public:
        Eye() { m_radius = m_height = 0.0f; }
        void Tick() override {}
    };
};

// The key, taken in the hub, warps to the arena: the pawn lands on the
// entry's destination facing as a start of the arena faces it, up the entry
// with the square ahead rather than nose to the wall behind.
TEST_F(DemoWarp, TheGoldKeysWarpLandsFacingUpTheArenaEntry) {
    zavKeyPickup *key = nullptr;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        key = o->InstanceOf(&zavKeyPickup::Type) ? static_cast<zavKeyPickup *>(o) : key;
    }
    ASSERT_NE(key, nullptr) << "the hub places the gold key";
    ASSERT_NE(key->Definition(), nullptr);
    int toMap = -1;
    int tid = -1;
    key->Definition()->GetInt("pickup.key.exitWarpToMap", toMap, -1);
    key->Definition()->GetInt("pickup.key.exitWarpTID", tid, -1);
    ASSERT_EQ(toMap, ARENA_MAP_ID);
    key->OnTouch(Pawn());

    RunUntilMap(ARENA_MAP_ID);
    ASSERT_EQ(hubTable.CurrentMapId(), ARENA_MAP_ID);
    ASSERT_EQ(runState.GameState(), GS_LEVEL);
    ASSERT_NE(Pawn(), nullptr);
    const zavActor *dest = world.GetActorByTID(tid, zavLevelRules::WARP_DESTINATION_TYPE);
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(Pawn()->Origin(), dest->Origin()) << "placed on the key's destination";
    const zavSpawnRecord *start = Pawn()->SpawnRecord();
    ASSERT_NE(start, nullptr);
    EXPECT_NEAR(Wrapped(static_cast<float>(Pawn()->Yaw())), Wrapped(start->yaw), 1e-4f)
        << "facing as the arena's start";
    EXPECT_GE(OpenAhead(), 512.0f) << "yaw " << static_cast<float>(Pawn()->Yaw());
}

// The key that led to the arena is used up: a player killed in the arena
// before its save alcove is reborn at the arena's entry, facing up it as he
// arrived, not at the hub's start where no key is left to go on with.
TEST_F(DemoWarp, ADeathBeforeTheSaveAlcoveBringsThePlayerBackToTheArenaEntry) {
    zavKeyPickup *key = nullptr;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
        key = o->InstanceOf(&zavKeyPickup::Type) ? static_cast<zavKeyPickup *>(o) : key;
    }
    ASSERT_NE(key, nullptr);
    // As a new game begun in the hub leaves them: no checkpoint yet, the hub to go back to.
    PlayerFields().currentCheckpoint = 0;
    PlayerFields().currentCheckpointMap = WARP_HUB_MAP_ID;
    key->OnTouch(Pawn());
    RunUntilMap(ARENA_MAP_ID);
    ASSERT_EQ(hubTable.CurrentMapId(), ARENA_MAP_ID);
    Ticks(30);  // the player stands in the entry

    DieAndWaitForTheReborn();
    ASSERT_FALSE(levelRules.PlayerReborn());
    ASSERT_NE(Pawn(), nullptr);
    ASSERT_EQ(hubTable.CurrentMapId(), ARENA_MAP_ID)
        << "reborn in map " << hubTable.CurrentMapId() << ", where the gold key is gone: a dead end";
    const zavActor *entry = world.GetActorByTID(WARP_ARENA_ENTRY_TID, zavLevelRules::WARP_DESTINATION_TYPE);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Pawn()->Origin(), entry->Origin()) << "back where the key's warp arrived";
    EXPECT_GE(OpenAhead(), 512.0f) << "yaw " << static_cast<float>(Pawn()->Yaw());
}

// A player reborn at a map's start (no checkpoint reached) faces as a new
// game begins there, not the wall behind it.
TEST_F(DemoWarp, APlayerRebornAtAMapsStartFacesAsANewGameBegins) {
    struct Case {
        const char *map;
        int mapId;
    } cases[] = {{"maps/hub.map", WARP_HUB_MAP_ID}, {"maps/training.map", TRAINING_MAP_ID}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.map);
        hubTable.ChangeMap(c.map);
        RunUntilMap(c.mapId);
        ASSERT_EQ(hubTable.CurrentMapId(), c.mapId);
        Ticks(zavPlayLoop::SETTLE_TICKS + 2);
        const float newGameYaw = static_cast<float>(Pawn()->Yaw());
        const zavVec3 start = Pawn()->Origin();
        PlayerFields().currentCheckpoint = 0;
        PlayerFields().currentCheckpointMap = c.mapId;

        DieAndWaitForTheReborn();
        ASSERT_FALSE(levelRules.PlayerReborn());
        ASSERT_EQ(hubTable.CurrentMapId(), c.mapId);
        EXPECT_EQ(Pawn()->Origin(), start);
        EXPECT_NEAR(Wrapped(static_cast<float>(Pawn()->Yaw())), Wrapped(newGameYaw), 1e-4f);
        EXPECT_GE(OpenAhead(), 256.0f) << "yaw " << static_cast<float>(Pawn()->Yaw());
    }
}

// A player killed in any demo map has the death shot and, reborn, the
// reborn shot: control comes back within the cinematics' own lengths, and
// the camera of both shots looks at him from inside the level with no wall
// in between (a shot of the wall behind the reborn point is all a player
// would see). The collision model traces the camera's line of sight, from
// its eye to the player it aims at, as a monster's sight is traced.
TEST_F(DemoWarp, FromADeathToControlTheShotsSeeThePlayerWithinTheirLengths) {
    struct Case {
        const char *where;
        int mapId;
        std::function<void()> arrive;
    };
    const Case cases[] = {
        {"the arena's entry", ARENA_MAP_ID,
         [&] {
             TakeTheGoldKey();
             Ticks(30);
             ASSERT_EQ(gamePlayer.Checkpoint(), WARP_ARENA_ENTRY_TID) << "the entry is the arena's checkpoint";
         }},
        {"the arena's save alcove (a game saved there)", ARENA_MAP_ID,
         [&] {
             PlayerFields().currentCheckpoint = ARENA_SAVE_TID;
             PlayerFields().currentCheckpointMap = ARENA_MAP_ID;
         }},
        {"the hub's start", WARP_HUB_MAP_ID,
         [&] {
             hubTable.ChangeMap("maps/hub.map");
             RunUntilMap(WARP_HUB_MAP_ID);
             Ticks(zavPlayLoop::SETTLE_TICKS + 2);
             PlayerFields().currentCheckpoint = 0;
             PlayerFields().currentCheckpointMap = WARP_HUB_MAP_ID;
         }},
        {"the training map's start", TRAINING_MAP_ID,
         [&] {
             hubTable.ChangeMap("maps/training.map");
             RunUntilMap(TRAINING_MAP_ID);
             Ticks(zavPlayLoop::SETTLE_TICKS + 2);
             PlayerFields().currentCheckpoint = 0;
             PlayerFields().currentCheckpointMap = TRAINING_MAP_ID;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        c.arrive();
        ASSERT_EQ(hubTable.CurrentMapId(), c.mapId);
        ASSERT_NE(Pawn(), nullptr);
        PlayerFields().lives = 2;
        Pawn()->InflictGenericDamage(nullptr, 10000);
        levelRules.TakeRequests();  // as the play loop after the step
        ASSERT_TRUE(camera.Active() || camera.CinematicState() != CINSTATE_IDLE) << "no death shot";

        int ticks = 0;
        int shotTicks = 0;
        std::string blocked;
        const auto playing = [&] {
            return runState.PendingState() == 0 && !levelRules.PlayerReborn() &&
                   camera.CinematicState() == CINSTATE_IDLE && !camera.Active() && !camera.GameLocked() &&
                   !gamePlayer.Locked();
        };
        for (; ticks < 3 * DEATH_TO_CONTROL_TICKS && !playing(); ticks++) {
            if (runState.PendingState() != 0) {
                game.Tick();
            } else {
                PlayTick();
            }
            // The shot on screen: seen from its track, not all black.
            zavActor *target = camera.LookAtActor();
            if (!camera.Active() || camera.CurrentView() == nullptr || target == nullptr || camera.Fade() >= 1.0f) {
                continue;
            }
            shotTicks++;
            const zavVec3 eye = camera.GetEyeView();
            const std::string at = "tick " + std::to_string(ticks) + " (map " +
                                   std::to_string(hubTable.CurrentMapId()) + "), eye " + std::to_string(eye.x) + " " +
                                   std::to_string(eye.y) + " " + std::to_string(eye.z) + ", player " +
                                   std::to_string(target->Origin().x) + " " + std::to_string(target->Origin().y);
            zavSector *sector = world.FindSector(nullptr, eye);
            if (sector == nullptr) {
                blocked = blocked.empty() ? at + ": the eye is outside the level's walls" : blocked;
                continue;
            }
            Eye probe;
            probe.SetOrigin(eye);
            probe.AssumeSector(sector);
            if (!probe.CanSee(target)) {
                blocked = blocked.empty() ? at + ": a wall stands between the eye and the player" : blocked;
            }
        }
        EXPECT_TRUE(playing()) << "no control after " << ticks << " ticks (camera state " << camera.CinematicState()
                               << ")";
        EXPECT_LE(ticks, DEATH_TO_CONTROL_TICKS)
            << "control came back " << ticks - DEATH_TO_CONTROL_TICKS << " ticks later than the shots and fades last";
        EXPECT_GE(shotTicks, DEATH_SHOT_TICKS + REBORN_SHOT_TICKS) << "both shots are shown";
        EXPECT_EQ(blocked, "");
        EXPECT_EQ(hubTable.CurrentMapId(), c.mapId) << "reborn in the map of the death";
    }
}

// A free warp to the arena's save point with the save point's own yaw, as
// a load at that checkpoint places the pawn: facing out of the alcove, not
// into its back wall.
TEST_F(DemoWarp, AFreeWarpToTheSavePointFacesOutOfTheAlcove) {
    hubTable.ChangeMap("maps/arena.map");
    RunUntilMap(ARENA_MAP_ID);
    ASSERT_EQ(hubTable.CurrentMapId(), ARENA_MAP_ID);
    Ticks(zavPlayLoop::SETTLE_TICKS + 2);
    const zavActor *save = world.GetActorByTID(ARENA_SAVE_TID, zavLevelRules::WARP_DESTINATION_TYPE);
    ASSERT_NE(save, nullptr);

    levelRules.StartFreeWarp(Pawn(), save->Origin(), static_cast<float>(save->Yaw()), save->SectorIndex(),
                             hubTable.CurrentMapId());
    Ticks(30);
    ASSERT_TRUE(levelRules.WarpArrived());
    EXPECT_EQ(Pawn()->Origin(), save->Origin());
    EXPECT_GE(OpenAhead(), 256.0f) << "yaw " << static_cast<float>(Pawn()->Yaw());
}

// Every arrival shows on the automap, before the player takes a step, the
// walls around him: the sector he stands in and the nearest wall straight
// ahead, behind and to either side, wherever one stands within 512 units.
// No frame is drawn here, so the view the level is drawn with is still the
// one the previous level left: put far away, it must not decide what the
// player has seen.
TEST_F(DemoWarp, EveryArrivalMapsTheWallsAroundThePlayer) {
    struct Case {
        const char *arrival;
        int mapId;
        std::function<void()> arrive;
    };
    const Case cases[] = {
        {"a new game's start in the hub", WARP_HUB_MAP_ID,
         [&] {
             hubTable.ChangeMap("maps/hub.map");
             RunUntilMap(WARP_HUB_MAP_ID);
         }},
        {"the gold key's warp into the arena", ARENA_MAP_ID, [&] { TakeTheGoldKey(); }},
        {"a rebirth at the arena's entry", ARENA_MAP_ID,
         [&] {
             Ticks(30);  // the player stands in the entry, its checkpoint
             DieAndWaitForTheReborn();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arrival);
        levelState.RenderView().origin.Set(-60000.0f, -60000.0f, 0.0f);
        c.arrive();
        ASSERT_EQ(hubTable.CurrentMapId(), c.mapId);
        ASSERT_EQ(runState.GameState(), GS_LEVEL);
        ASSERT_NE(Pawn(), nullptr);
        ASSERT_NE(Pawn()->Sector(), nullptr);
        Ticks(zavPlayLoop::SETTLE_TICKS + 2);

        EXPECT_TRUE(Pawn()->Sector()->flags & AAF_MAPPED) << "the sector the player stands in";
        int walls = 0;
        for (int quarter = 0; quarter < 4; quarter++) {
            const float yaw = static_cast<float>(Pawn()->Yaw()) + quarter * zavMath::pi * 0.5f;
            const WallHit hit = WallAlong(yaw);
            if (hit.sector < 0 || hit.distance > 512.0f) {
                continue;
            }
            walls++;
            EXPECT_TRUE(world.Sectors()[hit.sector].flags & AAF_MAPPED)
                << "the wall " << hit.distance << " away at " << quarter * 90 << " degrees from the facing, sector "
                << hit.sector;
        }
        EXPECT_GE(walls, 1) << "a wall near each arrival";
    }
}

}  // namespace
