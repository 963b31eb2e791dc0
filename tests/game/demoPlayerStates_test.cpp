// What happens to the player's body in the demo episode off the usual
// route, played by the game on the generated package and checked against
// the generator's own map descriptions (tools/mkpak/world.cpp) and the
// game's defined numbers:
// - under the water of every pool the air runs out in its time, drowning
//   hurts through armour at its rate, and surfacing gives the air back;
// - a death brings the player back at the last checkpoint he touched, in
//   every map with more than one, keeping what a rebirth keeps and costing a
//   life; with none left the game is over;
// - no cinematic of the demo lets the player walk, fire or be hurt while it
//   holds him, and each that ends gives him the same input back;
// - in every area the player hears its music and its ambience, files the
//   package holds, as the package's own lists name them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demoLevelFixture.h"
#include "framework/zpf.h"
#include "game/actors/pickup.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/menu/menuStack.h"
#include "game/save/saveGame.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "support/fakeSound.h"
#include "support/gameScriptFakes.h"
#include "support/playerAccess.h"
#include "support/puppetAccess.h"
#include "support/scratchBasePath.h"
#include "worldBuild.h"

namespace {

constexpr float TILE = 128.0f;  // the map builder's tile
constexpr int TICKS_PER_SECOND = 60;

// The air as a diver sees it: the air bar shows from 55 seconds under water
// and is empty at 70, when drowning starts. How much each hit takes and how
// often is the body's own (puppetMove_test.cpp): here, that it keeps hurting.
constexpr float DROWN_AFTER = 70.0f;
constexpr float AIR_SHOWN_AFTER = 55.0f;

// Near a tile's centre, off the diagonal its two sectors meet on.
zavVec3 TileCentre(const worldMapDesc &d, int column, int row) {
    return zavVec3((static_cast<float>(column) + 0.5f) * TILE + 16.0f,
                   (static_cast<float>(d.rows.size()) - static_cast<float>(row) - 0.5f) * TILE - 16.0f, 0.0f);
}

// Where the map builder puts a placement: a point on the diagonal between
// a tile's two sectors moves off it.
zavVec3 Placed(const worldMapDesc &d, const worldPlacement &p) {
    zavVec3 at(p.column * TILE, (static_cast<float>(d.rows.size()) - p.row) * TILE, 0.0f);
    const float inX = at.x - std::floor(at.x / TILE) * TILE;
    const float inY = at.y - std::floor(at.y / TILE) * TILE;
    if (std::fabs(inY - inX) < 2.0f) {
        at.x += 16.0f;
        at.y -= 16.0f;
    }
    return at;
}

// The tile of an area with the most neighbours of the same area: its
// middle, away from rims and doors. z is the tile's floor.
zavVec3 MiddleOfArea(const worldMapDesc &d, int area) {
    auto areaAt = [&](int c, int r) {
        if (r < 0 || r >= static_cast<int>(d.rows.size()) || c < 0 || c >= static_cast<int>(d.rows[r].size())) {
            return -1;
        }
        const auto k = d.kinds.find(d.rows[r][c]);
        return k == d.kinds.end() ? -1 : k->second.area;
    };
    int best = -1;
    zavVec3 at;
    for (int r = 0; r < static_cast<int>(d.rows.size()); r++) {
        for (int c = 0; c < static_cast<int>(d.rows[r].size()); c++) {
            if (areaAt(c, r) != area) {
                continue;
            }
            int n = 0;
            for (int dr = -1; dr <= 1; dr++) {
                for (int dc = -1; dc <= 1; dc++) {
                    n += areaAt(c + dc, r + dr) == area ? 1 : 0;
                }
            }
            if (n > best) {
                best = n;
                at = TileCentre(d, c, r);
                at.z = d.kinds.at(d.rows[r][c]).floor;
            }
        }
    }
    return at;
}

// The pawn put down at a spot, at rest.
void PutPawn(zavPuppet *pawn, const zavVec3 &at) {
    zavSector *sector = world.FindSector(nullptr, at + zavVec3(0.0f, 0.0f, 10.0f));
    ASSERT_NE(sector, nullptr) << "no floor at " << at.x << " " << at.y;
    pawn->PlaceAt(at, static_cast<float>(pawn->Yaw()) - zavMath::pi, sector);
    pawn->SetMovement(zavVec3(0, 0, 0));
    pawn->SetPrevOrigin(pawn->Origin());
}

std::string Where(const zavVec3 &v) {
    std::ostringstream o;
    o << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return o.str();
}

// The weapons' script callbacks as the package's weapons answer them: a
// shot begins, and takes one unit of ammunition.
class FiringScripts : public zavFakeGameScripts {
public:
    class Weapon : public zavFakeActorScript {
    public:
        explicit Weapon(int *shots) : m_shots(shots) {}
        void OnBeginFire() override {
            ++*m_shots;
            gamePlayer.ConsumeAmmo(1);
        }

    private:
        int *m_shots;
    };
    zavActorScript *CreateWeaponScript(zavPlayerWeapon *, const zavStr &) override { return new Weapon(&shots); }
    int shots = 0;
};

class DemoPlayerStates : public DemoLevelFixture {
protected:
    void SetUp() override {
        StartDemoMap("maps/hub.map", {"player", "warpDestination", "keyGold"}, &firing);
        if (!Started()) {
            return;
        }
        maps = DemoWorldMaps();
        ASSERT_FALSE(maps.empty());
    }

    // The map id the hub table gives the map's file; -1 when none.
    static int MapId(const std::string &file) {
        for (int id = 0; id < 256; id++) {
            const char *name = hubTable.GetMapNameFromID(static_cast<uint16_t>(id));
            if (name != nullptr && file == name) {
                return id;
            }
        }
        return -1;
    }
    // The named map played until its level has settled.
    void GoTo(const worldMapDesc &d) {
        const std::string file = "maps/" + d.name + ".map";
        const int id = MapId(file);
        ASSERT_GE(id, 0) << file << " is in no hub";
        if (hubTable.CurrentMapId() != id) {
            hubTable.ChangeMap(file.c_str());
            PlayUntil([&] { return hubTable.CurrentMapId() == id && runState.PendingState() == 0; }, 1000);
            ASSERT_EQ(hubTable.CurrentMapId(), id) << file;
            Ticks(zavPlayLoop::SETTLE_TICKS + 2);
        }
        ASSERT_NE(Pawn(), nullptr);
        camera.Reset();
        camera.LockGame(false);
    }
    // Control is the player's: no map change, rebirth, shot or lock.
    bool Playing() const {
        return runState.PendingState() == 0 && !levelRules.PlayerReborn() && camera.CinematicState() == CINSTATE_IDLE &&
               !camera.Active() && !camera.GameLocked() && !gamePlayer.Locked();
    }
    // From a death to control: the death shot, the reload and the reborn
    // shot, or game over.
    int DieAndPlayOn() {
        Pawn()->InflictGenericDamage(nullptr, 10000);  // the armour's share
        Pawn()->InflictGenericDamage(nullptr, 10000);
        levelRules.TakeRequests();  // as the play loop after the step
        return PlayUntil([&] { return levelRules.IsGameOver() || (Playing() && Pawn() != nullptr); }, 4000);
    }
    // The pistol in hand with rounds to fire.
    void ArmWithThePistol() {
        gamePlayer.GiveWeapon(1, 30);
        gamePlayer.SelectWeapon(1);
        Ticks(60);
        ASSERT_EQ(gamePlayer.CurrentWeapon(), 1) << "the pistol was not raised";
    }
    int Ammo() const { return gamePlayer.GetAmmo(gamePlayer.CurrentWeapon()); }

    FiringScripts firing;
    std::vector<worldMapDesc> maps;
};

// ---------------------------------------------------------------- water

// In the middle of every pool the generator lays out, a body held at the
// bottom: the air bar stays away until its time, then empties; the first
// drowning hit comes when the bar is empty at 70 seconds, the next within
// seconds, armour untouched; brought to the surface he breathes
// again (the air full, no hit for a fresh dive's first seconds).
TEST_F(DemoPlayerStates, UnderTheWaterOfEveryPoolTheAirRunsOutAndSurfacingRestoresIt) {
    int pools = 0;
    for (const worldMapDesc &d : maps) {
        for (size_t a = 0; a < d.areas.size(); a++) {
            if ((d.areas[a].flags & WORLD_AREA_WATER) == 0) {
                continue;
            }
            pools++;
            const std::string where = d.name + "'s pool (area " + std::to_string(a) + ")";
            SCOPED_TRACE(where);
            GoTo(d);
            if (HasFatalFailure()) {
                return;
            }
            const float water = d.areas[a].water;
            const zavVec3 bottom = MiddleOfArea(d, static_cast<int>(a));
            ASSERT_LT(bottom.z + Pawn()->Height(), water) << where << " is too shallow to go under";
            Pawn()->SetHealth(100);
            PlayerFields().armor = 50;

            // Held at the bottom, counting the ticks under water.
            const int limit = static_cast<int>((DROWN_AFTER + 5.0f) * TICKS_PER_SECOND);
            struct Hit {
                int tick;
                int health;  // before the hit
                int damage;
            };
            std::vector<Hit> hits;
            float airAtShown = -1.0f, airHalfway = -1.0f;
            bool under = true;
            for (int t = 1; t <= limit && hits.size() < 2; t++) {
                PutPawn(Pawn(), bottom);
                const int before = Pawn()->Health();
                PlayTick();
                if (Pawn()->Health() < before) {
                    hits.push_back({t, before, before - Pawn()->Health()});
                }
                under = under && (t < 2 || PawnFields(Pawn()).m_waterLevel == WLT_UNDER);
                if (t == static_cast<int>(AIR_SHOWN_AFTER * TICKS_PER_SECOND) - 1) {
                    airAtShown = Pawn()->AirLeft();
                }
                if (t == static_cast<int>((AIR_SHOWN_AFTER + DROWN_AFTER) * 0.5f * TICKS_PER_SECOND)) {
                    airHalfway = Pawn()->AirLeft();
                }
            }
            EXPECT_TRUE(under) << "the body at the bottom " << Where(bottom) << " did not stay under water";
            EXPECT_GE(airAtShown, 1.0f) << "the air was going before " << AIR_SHOWN_AFTER << " s under water";
            EXPECT_NEAR(airHalfway, 0.5f, 0.02f)
                << "air left " << (AIR_SHOWN_AFTER + DROWN_AFTER) * 0.5f << " s under water: " << airHalfway
                << "; defined: half, the bar emptying from " << AIR_SHOWN_AFTER << " s to " << DROWN_AFTER << " s";
            ASSERT_GE(hits.size(), 2u) << "under water for " << limit / TICKS_PER_SECOND << " s: " << hits.size()
                                       << " drowning hit(s), health " << Pawn()->Health() << "; the first is due after "
                                       << DROWN_AFTER << " s, when the air bar is empty";
            const int firstDue = static_cast<int>(DROWN_AFTER * TICKS_PER_SECOND);
            EXPECT_GE(hits[0].tick, firstDue) << "drowned early";
            EXPECT_LE(hits[0].tick, firstDue + 2) << "drowned late";
            // Each hit hurts, and they come apart: not every tick, not seconds apart.
            EXPECT_GE(hits[1].tick - hits[0].tick, TICKS_PER_SECOND / 2) << "ticks between the hits";
            EXPECT_LE(hits[1].tick - hits[0].tick, 2 * TICKS_PER_SECOND) << "ticks between the hits";
            EXPECT_EQ(gamePlayer.Armor(), 50) << "armour took the drowning";
            EXPECT_FLOAT_EQ(Pawn()->AirLeft(), 0.0f) << "drowning with air left";

            // Up to the surface: a breath, the air back.
            zavVec3 surface = bottom;
            surface.z = water - Pawn()->Height() * 0.5f;
            PutPawn(Pawn(), surface);
            Ticks(2);
            EXPECT_EQ(PawnFields(Pawn()).m_waterLevel, WLT_BETWEEN)
                << "not at the surface at " << Where(Pawn()->Origin());
            EXPECT_GE(Pawn()->AirLeft(), 1.0f) << "surfaced without air";
            // A fresh dive starts with full air: the first seconds are safe.
            const int health = Pawn()->Health();
            for (int t = 0; t < 10 * TICKS_PER_SECOND; t++) {
                PutPawn(Pawn(), bottom);
                PlayTick();
            }
            EXPECT_EQ(Pawn()->Health(), health) << "drowning 10 s into a dive after surfacing";
        }
    }
    EXPECT_GE(pools, 1) << "the demo has no pool";
}

// ---------------------------------------------------------- rebirth, lives

// Every map with more than one checkpoint: the player touches them in each
// order; a death brings him back at the warp destination of the last one
// touched, a life fewer, with his weapons, ammunition no more than each
// pool's plain maximum, full health and no armour or backpack. The third
// death of a new game (two lives) is game over.
TEST_F(DemoPlayerStates, ARebirthIsAtTheLastCheckpointTouchedAndCostsALife) {
    int tested = 0;
    for (const worldMapDesc &d : maps) {
        struct Checkpoint {
            int tag;
            zavVec3 area;     // the middle of its area
            zavVec3 arrival;  // its warp destination
        };
        std::vector<Checkpoint> checkpoints;
        zavVec3 start;
        for (const worldPlacement &p : d.actors) {
            if (p.definition == "player") {
                start = Placed(d, p);
            }
        }
        for (size_t a = 0; a < d.areas.size(); a++) {
            if ((d.areas[a].flags & (WORLD_AREA_CHECKPOINT | WORLD_AREA_SAVEGAME)) == 0) {
                continue;
            }
            Checkpoint c{d.areas[a].checkpoint, MiddleOfArea(d, static_cast<int>(a)), zavVec3()};
            bool placed = false;
            for (const worldPlacement &p : d.actors) {
                if (p.definition == "warpDestination" && p.tid == c.tag) {
                    c.arrival = Placed(d, p);
                    placed = true;
                }
            }
            EXPECT_TRUE(placed) << d.name << ": checkpoint " << c.tag << " has no warp destination";
            checkpoints.push_back(c);
        }
        if (checkpoints.size() < 2) {
            continue;
        }
        tested++;
        SCOPED_TRACE(d.name);
        GoTo(d);
        if (HasFatalFailure()) {
            return;
        }
        const int mapId = hubTable.CurrentMapId();
        ASSERT_EQ(gamePlayer.Lives(), 2) << "a new game's lives";
        ammoInfo_s *pistolRounds = gameDefs.FindAmmo("pistolRounds");
        ammoInfo_s *launcherShells = gameDefs.FindAmmo("launcherShells");
        ASSERT_NE(pistolRounds, nullptr);
        ASSERT_NE(launcherShells, nullptr);

        // Each checkpoint the last touched once, the others before it.
        for (size_t last = 0; last < checkpoints.size(); last++) {
            std::vector<Checkpoint> order;
            for (size_t k = 1; k <= checkpoints.size(); k++) {
                order.push_back(checkpoints[(last + k) % checkpoints.size()]);
            }
            std::string path;
            for (const Checkpoint &c : order) {
                path += (path.empty() ? "" : " then ") + std::to_string(c.tag);
                PutPawn(Pawn(), c.area);
                Ticks(3);
                menuStack.CloseMenu(true);  // a save area's prompt
                ASSERT_EQ(gamePlayer.Checkpoint(), c.tag)
                    << "standing in checkpoint " << c.tag << "'s area at " << Where(c.area) << " did not touch it";
            }
            SCOPED_TRACE("checkpoints touched: " + path);
            const zavVec3 want = order.back().arrival;

            // What a rebirth keeps and what it takes.
            gamePlayer.GiveWeapon(1, 0);
            gamePlayer.GiveWeapon(2, 0);
            PlayerFields().bBackpack = true;
            pistolRounds->amount = pistolRounds->max + 10;
            launcherShells->amount = launcherShells->max - 1;
            PlayerFields().armor = 40;
            Pawn()->SetHealth(60);
            const int lives = gamePlayer.Lives();

            const int ticks = DieAndPlayOn();
            ASSERT_TRUE(Playing()) << "no control " << ticks << " ticks after the death";
            ASSERT_FALSE(levelRules.IsGameOver()) << "game over with " << lives << " lives";
            ASSERT_EQ(hubTable.CurrentMapId(), mapId) << "reborn in another map";
            const float off = std::hypot(Pawn()->Origin().x - want.x, Pawn()->Origin().y - want.y);
            EXPECT_LT(off, 1.0f) << "reborn at " << Where(Pawn()->Origin()) << ", not at checkpoint "
                                 << order.back().tag << "'s destination " << Where(want) << " (the map's start is "
                                 << Where(start) << ")";
            EXPECT_EQ(gamePlayer.Lives(), lives - 1) << "lives after a death";
            EXPECT_EQ(Pawn()->Health(), 100);
            EXPECT_EQ(gamePlayer.Armor(), 0);
            EXPECT_FALSE(gamePlayer.HasBackpack());
            EXPECT_TRUE(gamePlayer.HasWeapon(1) && gamePlayer.HasWeapon(2)) << "weapons lost";
            EXPECT_EQ(pistolRounds->amount, pistolRounds->max) << "ammunition over the plain maximum";
            EXPECT_EQ(launcherShells->amount, launcherShells->max - 1) << "ammunition within the maximum";
        }

        // Out of lives: one more death ends the game instead.
        ASSERT_EQ(gamePlayer.Lives(), 0);
        DieAndPlayOn();
        EXPECT_TRUE(levelRules.IsGameOver()) << "a death with no life left was not game over (lives "
                                             << gamePlayer.Lives() << ", map " << hubTable.CurrentMapId() << ")";
        EXPECT_FALSE(levelRules.PlayerReborn()) << "reborn with no life left";
        break;  // game over ends the run
    }
    EXPECT_GE(tested, 1) << "no demo map has two checkpoints";
}

// A game saved in every save area goes on from its save point as a player
// standing there would: facing out of the area, held forward, he walks as
// far as one put down on the same spot in a level that was never loaded.
TEST_F(DemoPlayerStates, AGameLoadedAtASavePointWalksOnAsAFreshOne) {
    zavScratchBasePath base;
    ASSERT_FALSE(base.dir.empty());
    saveGames.CreateSaveDirectory();
    int tested = 0;
    for (const worldMapDesc &d : maps) {
        for (size_t a = 0; a < d.areas.size(); a++) {
            if ((d.areas[a].flags & WORLD_AREA_SAVEGAME) == 0) {
                continue;
            }
            const int tag = d.areas[a].checkpoint;
            zavVec3 point;
            float facing = 0.0f;
            bool placed = false;
            for (const worldPlacement &p : d.actors) {
                if (p.definition == "warpDestination" && p.tid == tag) {
                    point = Placed(d, p);
                    // The player arrives facing half round from the
                    // destination; the map's degrees turn from east
                    // toward north, the game's yaw from north toward east.
                    facing = (270.0f - p.yawDegrees) * zavMath::pi / 180.0f;
                    placed = true;
                }
            }
            ASSERT_TRUE(placed) << d.name << ": save area " << a << " has no save point";
            SCOPED_TRACE(d.name + ": save point " + std::to_string(tag) + " at " + Where(point));
            tested++;
            GoTo(d);
            if (HasFatalFailure()) {
                return;
            }
            const int mapId = hubTable.CurrentMapId();
            auto walk = [&]() {
                gamePlayer.cmd = {};
                gamePlayer.cmd.buttons = BC_FORWARD;
                Ticks(90);
                gamePlayer.cmd = {};
                return Pawn()->Origin();
            };
            // Put down there in the level as it began.
            Pawn()->SetYaw(facing);
            PutPawn(Pawn(), point);
            const zavVec3 fresh = walk();
            const float freshWay = std::hypot(fresh.x - point.x, fresh.y - point.y);
            EXPECT_GT(freshWay, 128.0f) << "held forward from the save point in the level as it began, he stopped at "
                                        << Where(fresh) << ", " << freshWay << " on";

            // Saved in the area, loaded: the load puts him at the save point.
            PutPawn(Pawn(), MiddleOfArea(d, static_cast<int>(a)));
            Ticks(3);
            menuStack.CloseMenu(true);  // the area's prompt
            ASSERT_EQ(gamePlayer.Checkpoint(), tag);
            ASSERT_TRUE(saveGames.SaveGame(0));
            ASSERT_TRUE(saveGames.LoadGame(0));
            PlayUntil(
                [&] {
                    return hubTable.CurrentMapId() == mapId && runState.PendingState() == 0 &&
                           !saveGames.LoadRequested();
                },
                1000);
            ASSERT_FALSE(saveGames.LoadRequested()) << "the load did not finish";
            Ticks(zavPlayLoop::SETTLE_TICKS + 2);
            camera.Reset();
            camera.LockGame(false);
            const zavVec3 at = Pawn()->Origin();
            ASSERT_LT(std::hypot(at.x - point.x, at.y - point.y), 1.0f) << "loaded at " << Where(at);
            const zavVec3 loaded = walk();
            const float loadedWay = std::hypot(loaded.x - at.x, loaded.y - at.y);
            EXPECT_GT(loadedWay, std::max(freshWay - 8.0f, 128.0f))
                << "held forward after the load he stopped at " << Where(loaded) << ", " << loadedWay
                << " from the save point; in the level as it began he walked to " << Where(fresh) << ", " << freshWay;
        }
    }
    EXPECT_GE(tested, 1) << "no demo map has a save area";
}

// Every map the game loads brings a new pawn, by a map change or by a save's
// load; the player takes each: it turns as his command turns it, and a blow
// takes his armour before its health.
TEST_F(DemoPlayerStates, ThePlayerTakesThePawnOfEveryMapChangeAndLoad) {
    zavScratchBasePath base;
    ASSERT_FALSE(base.dir.empty());
    saveGames.CreateSaveDirectory();
    auto expectTaken = [&](const std::string &how) {
        SCOPED_TRACE(how);
        PlayUntil([&] { return Playing() && Pawn() != nullptr; }, 1000);
        ASSERT_TRUE(Playing()) << "control never came back";
        zavPuppet *pawn = Pawn();
        EXPECT_EQ(PawnFields(pawn).m_pPlayer, &gamePlayer);
        const float yaw = pawn->Yaw();
        gamePlayer.cmd = {};
        gamePlayer.cmd.yawDelta = 0.25f;
        Ticks(1);
        gamePlayer.cmd = {};
        EXPECT_NEAR(zavAngle::Wrap(pawn->Yaw() - yaw), 0.25f, 1e-4f) << "the command did not turn the pawn";
        PlayerFields().armor = 30;
        const int health = pawn->Health();
        pawn->InflictGenericDamage(nullptr, 10);
        EXPECT_EQ(gamePlayer.Armor(), 20) << "the blow did not go to the player's armour";
        EXPECT_EQ(pawn->Health(), health);
        PlayerFields().armor = 0;
    };
    // The link of the pawn in hand is undone first, so only the load's own
    // taking can set it again.
    auto untake = [&] {
        if (Pawn() != nullptr) {
            PawnFields(Pawn()).m_pPlayer = nullptr;
        }
    };
    int tested = 0;
    for (const worldMapDesc &d : maps) {
        if (std::string(hubTable.CurrentMapName().c_str()) != "maps/" + d.name + ".map") {
            untake();  // else GoTo loads nothing
        }
        GoTo(d);
        if (HasFatalFailure()) {
            return;
        }
        expectTaken("into " + d.name);
        ASSERT_TRUE(saveGames.SaveGame(0));
        untake();
        ASSERT_TRUE(saveGames.LoadGame(0));
        PlayUntil([&] { return runState.PendingState() == 0 && !saveGames.LoadRequested(); }, 1000);
        ASSERT_FALSE(saveGames.LoadRequested()) << "the load did not finish";
        expectTaken("loaded in " + d.name);
        tested++;
    }
    EXPECT_GE(tested, 2) << "the demo has fewer than two maps";
}

// ------------------------------------------------------------- cinematics

// The flags a package script starts a cinematic with: the script names of
// the camera's flags, as the script interface defines them.
uint32_t ScriptCinematicFlags(const std::string &call) {
    static const std::map<std::string, uint32_t> names = {
        {"CMF_NO_INITIAL_FADEOUT", 1},      {"CMF_NO_LETTERBOX", 2},          {"CMF_LOCK_PLAYER", 4},
        {"CMF_UNLOCK_PLAYER_ON_FINISH", 8}, {"CMF_INITIAL_FADEIN", 16},       {"CMF_SHOW_CREDITS", 32},
        {"CMF_CHANGE_MAP_AFTER_FADE", 64},  {"CMF_SHOW_HIDDEN_OBJECTS", 128},
    };
    uint32_t flags = 0;
    for (const auto &n : names) {
        flags |= call.find(n.first) != std::string::npos ? n.second : 0u;
    }
    return flags;
}

// Every cinematic of the demo: those its map scripts start (each script
// line of the package that starts one, with its flags), the gold key's shot
// and the reborn shot. Each holds the player against forward and fire held
// and against blows; each that hands back gives him the same input.
TEST_F(DemoPlayerStates, NoCinematicLetsThePlayerMoveFireOrBeHurt) {
    struct Case {
        std::string what;
        std::string map;  // where it plays
        std::function<void()> start;
        int holdTicks;  // a shot without an end of its own: how long it is watched
        bool handsBack;
    };
    std::vector<Case> cases;
    // The map scripts' cinematics, as the package's scripts start them.
    int scripted = 0;
    for (const worldMapDesc &d : maps) {
        std::vector<uint8_t> bytes(1 << 16);
        const int size =
            zavPakFile::ReadFile(("maps/" + d.name + ".txt").c_str(), bytes.data(), static_cast<int>(bytes.size()));
        if (size <= 0) {
            continue;
        }
        std::istringstream lines(std::string(bytes.begin(), bytes.begin() + size));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Camera.StartCinematic(") == std::string::npos) {
                continue;
            }
            scripted++;
            const uint32_t flags = ScriptCinematicFlags(line);
            const bool credits = (flags & CINF_CREDITS) != 0;
            cases.push_back({"maps/" + d.name + ".txt: " + line.substr(line.find_first_not_of(' ')), d.name,
                             [flags] { camera.StartCinematic(flags); },
                             // The opening shot stops after its 3 s; the credits roll for minutes and end
                             // in the title menu.
                             credits ? 20 * TICKS_PER_SECOND : 3 * TICKS_PER_SECOND, !credits});
        }
    }
    EXPECT_EQ(scripted, 2) << "the demo's scripts start the hub's opening shot and the credits";
    cases.push_back({"the gold key's shot", "hub",
                     [] {
                         for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->NextObject()) {
                             if (o->InstanceOf(&zavKeyPickup::Type)) {
                                 static_cast<zavKeyPickup *>(o)->OnTouch(levelPawn.Puppet());
                                 return;
                             }
                         }
                         ADD_FAILURE() << "no key in the hub";
                     },
                     0, true});
    cases.push_back({"the reborn shot", "hub",
                     [this] {
                         PlayerFields().lives = 2;
                         Pawn()->InflictGenericDamage(nullptr, 10000);
                         // The death shot, then the reload: the reborn shot begins with the level.
                         PlayUntil([&] { return levelRules.PlayerReborn(); }, 4000);
                         PlayUntil([&] { return runState.PendingState() == 0 && !levelRules.PlayerReborn(); }, 4000);
                     },
                     0, true});
    // The credits end in the title menu, not in play: watched last.
    std::stable_partition(cases.begin(), cases.end(), [](const Case &c) { return c.handsBack; });

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const worldMapDesc *desc = nullptr;
        for (const worldMapDesc &d : maps) {
            desc = d.name == c.map ? &d : desc;
        }
        ASSERT_NE(desc, nullptr);
        GoTo(*desc);
        if (HasFatalFailure()) {
            return;
        }
        ArmWithThePistol();
        if (HasFatalFailure()) {
            return;
        }
        Pawn()->SetHealth(1000);  // blows that get through must not end the watch
        PlayerFields().armor = 0;
        c.start();
        levelRules.TakeRequests();  // as the play loop after the step
        ASSERT_TRUE(camera.Active() || camera.CinematicState() != CINSTATE_IDLE) << "no cinematic began";

        // Held: forward and fire down, a blow every quarter second.
        gamePlayer.cmd = {};
        gamePlayer.cmd.buttons = BC_FORWARD | BC_ATTACK;
        int held = 0, fired = 0, spent = 0, hurt = 0;
        float walked = 0.0f;
        std::string moved;
        for (int t = 0; t < 3000 && (camera.Active() || camera.CinematicState() != CINSTATE_IDLE); t++) {
            if (c.holdTicks > 0 && t == c.holdTicks) {
                if (c.handsBack) {
                    camera.StopCinematic();
                } else {
                    break;
                }
            }
            // The camera has the view: the player is held.
            const bool holds = camera.Active();
            const int map = hubTable.CurrentMapId();
            const zavPuppet *pawn = Pawn();
            const zavVec3 from = pawn != nullptr ? pawn->Origin() : zavVec3();
            if (runState.PendingState() != 0) {
                game.Tick();
                continue;
            }
            const int shotsBefore = firing.shots;
            const int ammoBefore = Ammo();
            const int healthBefore = pawn != nullptr ? pawn->Health() : 0;
            if (holds && pawn != nullptr && t % 15 == 0) {
                Pawn()->InflictGenericDamage(nullptr, 5);
            }
            PlayTick();
            if (!holds) {
                continue;
            }
            held++;
            fired += firing.shots - shotsBefore;
            spent += ammoBefore - Ammo();
            hurt += pawn != nullptr && Pawn() == pawn ? healthBefore - Pawn()->Health() : 0;
            if (pawn != nullptr && Pawn() == pawn && hubTable.CurrentMapId() == map && !levelRules.WarpActive()) {
                const float step = std::hypot(Pawn()->Origin().x - from.x, Pawn()->Origin().y - from.y);
                walked += step;
                if (step > 0.01f && moved.empty()) {
                    moved = "tick " + std::to_string(t) + ": " + Where(from) + " to " + Where(Pawn()->Origin());
                }
            }
        }
        EXPECT_GT(held, 30) << "the cinematic hardly ran";
        EXPECT_EQ(moved, "") << "walked " << walked << " units under the cinematic";
        EXPECT_EQ(fired, 0) << "shots fired under the cinematic";
        EXPECT_EQ(spent, 0) << "ammunition spent under the cinematic";
        EXPECT_EQ(hurt, 0) << "health lost under the cinematic";
        if (!c.handsBack) {
            gamePlayer.cmd = {};
            continue;
        }

        // Handed back: the same input walks and fires, a blow hurts.
        gamePlayer.cmd = {};
        const int ticks = PlayUntil([&] { return Playing(); }, 600);
        if (!Playing()) {
            ADD_FAILURE() << "no control " << ticks << " ticks after the cinematic";
            continue;
        }
        const zavVec3 from = Pawn()->Origin();
        const int shotsBefore = firing.shots;
        const int ammoBefore = Ammo();
        gamePlayer.cmd.buttons = BC_FORWARD | BC_ATTACK;
        Ticks(60);
        gamePlayer.cmd = {};
        EXPECT_GT(std::hypot(Pawn()->Origin().x - from.x, Pawn()->Origin().y - from.y), 32.0f)
            << "forward held for 1 s after the cinematic did not walk";
        EXPECT_GT(firing.shots, shotsBefore) << "fire held after the cinematic did not fire";
        EXPECT_LT(Ammo(), ammoBefore);
        const int healthAfter = Pawn()->Health();
        Pawn()->InflictGenericDamage(nullptr, 5);
        EXPECT_EQ(Pawn()->Health(), healthAfter - 5) << "a blow after the cinematic did not hurt";
    }
}

// ------------------------------------------------------- music, ambience

// The sound system as far as the areas use it: the music asked for and the
// sound files started, in order.
class AreaSoundRecorder : public zavFakeSound {
public:
    void PlayMusic(const zavStr &name, bool, const char *) override { music.push_back(name.c_str()); }
    int PlaySound(const zavStr &name, const float *, float, bool, bool, bool) override {
        sounds.push_back(name.c_str());
        return -1;
    }
    std::vector<std::string> music, sounds;
};

std::string WithoutComments(const std::string &text) { return std::regex_replace(text, std::regex("//[^\n]*"), ""); }

// The music list of defs/fileLookup.txt: entry number to file.
std::map<int, std::string> PakMusicList() {
    const std::string text = WithoutComments(ReadPakEntry("defs/fileLookup.txt"));
    std::smatch block;
    std::map<int, std::string> list;
    if (!std::regex_search(text, block, std::regex(R"(Music\s*\{([^}]*)\})"))) {
        return list;
    }
    const std::string body = block[1];
    const std::regex entry(R"re(\$(\d+)\s*=\s*"([^"]+)")re");
    for (std::sregex_iterator i(body.begin(), body.end(), entry), end; i != end; ++i) {
        list[std::stoi((*i)[1])] = (*i)[2];
    }
    return list;
}

// The files of every entry of the sound shaders of each environment of
// defs/environmentInfo.txt, by the environment's 1-based number.
std::map<int, std::set<std::string>> PakAmbienceFiles() {
    const std::string text = WithoutComments(ReadPakEntry("defs/environmentInfo.txt"));
    const std::regex block(R"((\w+)\s+(\d+)\s*\{([^}]*)\})");
    const std::regex shader(R"re(sound_\d+\s+"([^"]+)")re");
    const std::regex wave(R"re(wavefile\s*=\s*"([^"]+)")re");
    std::map<int, std::set<std::string>> files;
    for (std::sregex_iterator b(text.begin(), text.end(), block), end; b != end; ++b) {
        std::set<std::string> &set = files[std::stoi((*b)[2]) + 1];
        const std::string body = (*b)[3];
        for (std::sregex_iterator s(body.begin(), body.end(), shader); s != end; ++s) {
            const std::string shaderText = WithoutComments(ReadPakEntry((*s)[1].str().c_str()));
            EXPECT_FALSE(shaderText.empty())
                << "environment " << (*b)[1] << " names sound shader " << (*s)[1] << ", which is not in the package";
            for (std::sregex_iterator w(shaderText.begin(), shaderText.end(), wave); w != end; ++w) {
                set.insert((*w)[1]);
            }
        }
    }
    return files;
}

// In every area of every map the generator describes that names music or an
// ambience, the player held there: the first tick asks for exactly the
// area's music from the package's list, and the ambience that plays around
// him in time is of the area's own sound shaders; every file asked for is in
// the package. A file missing is a silent area, which a player notices.
TEST_F(DemoPlayerStates, EveryAreaPlaysItsMusicAndAmbienceFromThePackage) {
    const std::map<int, std::string> musicList = PakMusicList();
    const std::map<int, std::set<std::string>> ambience = PakAmbienceFiles();
    ASSERT_FALSE(musicList.empty()) << "no music list in defs/fileLookup.txt";
    ASSERT_FALSE(ambience.empty()) << "no environments in defs/environmentInfo.txt";
    std::set<std::string> anyAmbience;
    for (const auto &e : ambience) {
        anyAmbience.insert(e.second.begin(), e.second.end());
    }
    auto inPackage = [](const std::string &file) { return !ReadPakEntry(file.c_str()).empty(); };

    AreaSoundRecorder recorder;
    zavSound *const saved = soundSystem;
    int areas = 0;
    for (const worldMapDesc &d : maps) {
        for (size_t a = 0; a < d.areas.size(); a++) {
            const worldAreaDesc &area = d.areas[a];
            if (area.music < 0 && area.environment <= 0) {
                continue;
            }
            areas++;
            const std::string where = "map " + d.name + ", area " + std::to_string(a);
            SCOPED_TRACE(where);
            GoTo(d);
            if (HasFatalFailure()) {
                soundSystem = saved;
                return;
            }
            zavVec3 at = MiddleOfArea(d, static_cast<int>(a));
            // On a ramp the floor rises above the tile's own.
            for (float up = 0.0f; up <= 256.0f; up += 8.0f) {
                if (world.FindSector(nullptr, at + zavVec3(0.0f, 0.0f, up + 10.0f)) != nullptr) {
                    at.z += up;
                    break;
                }
            }
            // At a pool's surface: under water the water's own sound holds.
            if ((area.flags & WORLD_AREA_WATER) != 0) {
                at.z = area.water - Pawn()->Height() * 0.5f;
            }
            auto hold = [&] {
                PutPawn(Pawn(), at);
                PlayTick();
                // The rest of the game's tick: the listener, which starts
                // the shader sounds; and the session's count, whose groups
                // of ticks the ambience plays in (from wherever an earlier
                // case left it).
                game.UpdateSoundListener();
                session.m_ticks++;
            };
            recorder.music.clear();
            recorder.sounds.clear();
            soundSystem = &recorder;
            world.SetMusicIndex(-1);  // coming from silence, as into a new level
            hold();

            if (area.music >= 0) {
                const auto want = musicList.find(area.music);
                if (want == musicList.end()) {
                    ADD_FAILURE() << where << " names music " << area.music
                                  << ", which the music list of defs/fileLookup.txt lacks";
                } else {
                    EXPECT_EQ(recorder.music, std::vector<std::string>{want->second})
                        << where << ": the music asked for on entering (the area names entry " << area.music
                        << " of the music list)";
                    EXPECT_TRUE(inPackage(want->second))
                        << where << " is silent: its music " << want->second << " is not in the package";
                }
            }
            if (area.environment > 0) {
                const auto want = ambience.find(area.environment);
                if (want == ambience.end() || want->second.empty()) {
                    ADD_FAILURE() << where << " names environment " << area.environment
                                  << ", which has no ambient sound in defs/environmentInfo.txt";
                } else {
                    // A qualifying tick comes 30 of every 900; each plays at
                    // the environment's chance, 5 % the least.
                    std::vector<std::string> heard;
                    for (int t = 0; t < 40 * 900 && heard.empty() && !HasFatalFailure(); t++) {
                        hold();
                        for (const std::string &s : recorder.sounds) {
                            if (anyAmbience.count(s) != 0) {
                                heard.push_back(s);
                            }
                        }
                        recorder.sounds.clear();
                    }
                    EXPECT_FALSE(heard.empty()) << where << ": no ambient sound in 10 minutes there";
                    for (const std::string &s : heard) {
                        EXPECT_EQ(want->second.count(s), 1u)
                            << where << ": ambient sound " << s << " is not of environment " << area.environment;
                        EXPECT_TRUE(inPackage(s))
                            << where << " is silent: its ambient sound " << s << " is not in the package";
                    }
                }
            }
            soundSystem = saved;
        }
    }
    soundSystem = saved;
    EXPECT_GE(areas, 3) << "the demo maps name no music or ambience";
}

}  // namespace
