// The playthrough's scripts (playthroughDriverClass.h): the episode's route
// from the intro movie to the window's close, step by step, in the order a
// player meets them; the training map's walk; and the menus chosen on the
// way, as a player chooses with the arrow keys and Enter.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "game/actors/puppet.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/flow/playLoop.h"
#include "game/game.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuSave.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/credits.h"
#include "game/view/levelRules.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "playthroughDriverClass.h"
#include "scene/renderScene.h"

namespace zavPlaythrough {

namespace {

// The hub's opening shot in ticks, its three fades included (maps/hub.txt), and
// some over.
constexpr int HUB_SHOT_TICKS = 360;

}  // namespace

// Moves the highlight of a menu to an item with the arrow keys, as a
// player does, then chooses it with Enter; true once chosen.
bool playthroughDriver::Choose(int menuId, int item) {
    zavMenu *menu = menuStack.CurrentMenu();
    if (menu == nullptr || menu->Id() != menuId || menu->fade < 1.0f || (m_tick % 6) != 0) {
        return false;
    }
    if (menu->selected != item) {
        TapKey(menu->selected < item ? SDLK_DOWN : SDLK_UP);
        return false;
    }
    TapKey(SDLK_RETURN);
    return true;
}

// Chooses an item, then waits for a menu (-1: none) to show.
std::function<bool()> playthroughDriver::ChooseThen(int menuId, int item, int nextMenu) {
    auto chosen = std::make_shared<bool>(false);
    return [this, menuId, item, nextMenu, chosen]() {
        if (*chosen && MenuId() == nextMenu) {
            return true;
        }
        *chosen = Choose(menuId, item) || *chosen;
        return false;
    };
}

// From the hub's start through the hall's exit and up to the gallery,
// then onto the gold key.
std::function<bool()> playthroughDriver::HubToTheKey() {
    auto route = Route(
        {HubTile(3.5f, 7.0f), HubTile(3.5f, 8.5f), HubTile(3.5f, 10.5f), HubTile(5.0f, 10.5f), HubTile(8.5f, 10.5f)});
    auto collect = Collect({"keyGold"});
    auto there = std::make_shared<bool>(false);
    return [route, collect, there]() {
        if (!*there) {
            *there = route();
            return false;
        }
        return collect();
    };
}

// A warp by the gold key: the arena once it is there.
std::function<bool()> playthroughDriver::ToTheArena() {
    return [this]() {
        SetHeld({});
        m_expect = "the arena";
        return InLevel(2);
    };
}

// The episode, from the intro movie to the window's close.
void playthroughDriver::BuildScript() {
    AddTitleSteps();
    AddHubOpeningSteps();
    AddHallSteps();
    AddCourtyardSteps();
    AddHubSaveAndKeySteps();
    AddHubLoadSteps();
    AddArenaDeathSteps();
    AddArenaFightSteps();
    AddArenaSaveSteps();
    AddArenaLoadSteps();
    AddCreditsSteps();
    AddCreditsEndSteps();
    AddOutOfLivesSteps();
    AddQuit();
}

// The intro movie skipped, the title menu, "New game".
void playthroughDriver::AddTitleSteps() {
    // The intro movie plays first, in the start-up: a few of its pictures
    // came, then Escape skipped the rest (WatchIntro).
    Add(
        "intro_movie", 600,
        [this]() {
            Check("intro_movie_seen", m_intro.skipped && m_intro.afterSkip <= INTRO_AFTER_SKIP,
                  "%d pictures of the intro movie in the %d frames of the start-up, %d of them after Escape (%s); the "
                  "last frame's top %.0f %.0f %.0f, its sides %.0f %.0f %.0f (the movie: violet over black bars)",
                  m_intro.pictures, m_intro.frames, m_intro.afterSkip,
                  m_intro.skipped ? "tapped once it showed" : "never tapped", m_intro.top.r, m_intro.top.g,
                  m_intro.top.b, m_intro.bars.r, m_intro.bars.g, m_intro.bars.b);
        },
        [this]() {
            m_expect = "the title menu after the intro movie";
            return MenuId() == MENU_MAIN;
        });
    // Once the menu has faded in, as a player sees it.
    Add("title_menu", 120, nullptr, [this]() {
        zavMenu *menu = menuStack.CurrentMenu();
        if (menu == nullptr || menu->fade < 1.0f || !Shot("title_menu")) {
            return false;
        }
        // A dark backdrop under bright items.
        const regionColour items = RegionMean(m_shot, 0.35, 0.55, 0.65, 0.9);
        const regionColour backdrop = RegionMean(m_shot, 0.0, 0.0, 1.0, 0.3);
        Check("title_frame", items.Luma() > backdrop.Luma() + 8.0, "items %.1f backdrop %.1f (%dx%d)", items.Luma(),
              backdrop.Luma(), m_shot.width, m_shot.height);
        // The intro movie's frames and the title's.
        CheckNoPointerDrawn("title_no_pointer");
        return true;
    });
    // Enter on the highlighted "New game", as a tap within one tick.
    Add(
        "new_game", 900, []() { TapKey(SDLK_RETURN); }, []() { return InLevel(1); });
}

// The hub's opening shot, and the HUD against the view without it.
void playthroughDriver::AddHubOpeningSteps() {
    // The level opens on the hub's camera shot, the player held and the HUD
    // hidden; the view is the player's once the camera hands it back.
    auto seen = std::make_shared<bool>(false);
    auto handedBack = std::make_shared<int>(-1);
    Add("hub_frame", 240 + HUB_SHOT_TICKS, nullptr, [this, seen, handedBack]() {
        if (*handedBack < 0) {
            m_expect = "the opening shot to hand the view back";
            *seen = *seen || camera.Active();
            if (!*seen || camera.CinematicState() != CINSTATE_IDLE) {
                return false;
            }
            *handedBack = m_tick;
        }
        if (m_tick - *handedBack < 90 || !Shot("hub_frame")) {
            return false;
        }
        CheckNotBlack("hub_frame");
        m_hubStart = Pawn() != nullptr ? Pawn()->Origin() : zavVec3();
        m_hubStartYaw = Pawn() != nullptr ? static_cast<float>(Pawn()->Yaw()) : 0.0f;
        m_saved = RegionMean(m_shot, 0.05, 0.84, 0.27, 0.95);
        Cmd_Execute("hud_opacity 0");
        return true;
    });
    // The HUD's health box against the same view without the HUD.
    Add("hud_visible", 120, nullptr, [this]() {
        if (!Shot("hub_without_hud")) {
            return false;
        }
        const regionColour plain = RegionMean(m_shot, 0.05, 0.84, 0.27, 0.95);
        Cmd_Execute("hud_opacity 255");
        Check("hud_region_differs", m_saved.DistanceTo(plain) > 20.0, "with %.1f %.1f %.1f, without %.1f %.1f %.1f",
              m_saved.r, m_saved.g, m_saved.b, plain.r, plain.g, plain.b);
        Check("hud_health", levelPawn.Puppet() != nullptr && levelPawn.Puppet()->Health() > 0, "health %d",
              levelPawn.Puppet() != nullptr ? levelPawn.Puppet()->Health() : -1);
        return true;
    });
}

// The hall's pickups.
void playthroughDriver::AddHallSteps() {
    // The hall's pickups: both weapons, their ammunition, armour and the backpack.
    // A new player reaches a weapon before the guards can hurt him: nothing
    // has been taken off the start's health when the first one is held.
    Add("hall_pickups", 2400, nullptr,
        [this, armed = std::make_shared<bool>(false),
         collect =
             Collect({"weaponPistol", "weaponLauncher", "ammoPistol", "ammoLauncher", "armourShard", "backpack"})]() {
            zavPuppet *p = Pawn();
            if (!*armed && p != nullptr && (gamePlayer.HasWeapon(1) || gamePlayer.HasWeapon(2))) {
                *armed = true;
                Check("armed_unhurt", p->Health() == 100 && gamePlayer.Armor() == 0,
                      "first weapon at tick %d: health %d armour %d", m_tick, p->Health(), gamePlayer.Armor());
            }
            return collect();
        });
    Add("hall_pickups_taken", 1, nullptr, [this]() {
        Check("has_pistol", gamePlayer.HasWeapon(1), "slot %d", 1);
        Check("has_launcher", gamePlayer.HasWeapon(2), "slot %d", 2);
        Check("has_armour", gamePlayer.Armor() > 0, "armour %d", gamePlayer.Armor());
        Check("has_backpack", gamePlayer.HasBackpack(), "backpack %d", gamePlayer.HasBackpack() ? 1 : 0);
        Check("pistol_ammo", gamePlayer.GetAmmo(1) > 0, "ammo %d", gamePlayer.GetAmmo(1));
        return true;
    });
}

// The courtyard door, its view and its guards, its pickups, and back to the hall.
void playthroughDriver::AddCourtyardSteps() {
    // Through the courtyard door: its area event runs map script 2 (a
    // message, and the guards wake).
    Add("courtyard_trigger", 1200, nullptr,
        RouteToMessage({HubTile(7.5f, 3.5f), HubTile(8.5f, 3.5f), HubTile(9.6f, 3.5f)}, "$str_198"));
    // The fog and the cloud layers' height ease toward the courtyard's a
    // little every frame: a slow machine draws fewer frames per second, so
    // the view is taken a number of frames after arriving, not of ticks.
    Add("courtyard_view", 1200, nullptr, [this, since = std::make_shared<long>(-1)]() {
        if (*since < 0) {
            *since = m_frames;
        }
        if (m_frames - *since < 60 || !Shot("courtyard_view")) {
            return false;
        }
        CheckNotBlack("courtyard_frame");
        // Above the far wall: the cloud layers, not the courtyard's clear
        // colour (its fog colour) that shows where no sky is drawn.
        const regionColour sky = RegionMean(m_shot, 0.3, 0.0, 0.7, 0.06);
        const regionColour clear{118.0, 150.0, 196.0};
        Check("sky_region", sky.DistanceTo(clear) > 30.0 && sky.b >= sky.r && sky.Luma() > 60.0,
              "sky %.1f %.1f %.1f, clear colour %.0f %.0f %.0f", sky.r, sky.g, sky.b, clear.r, clear.g, clear.b);
        return true;
    });
    // The same view drawn twice more, the second time without the sky,
    // which must change no wall where the view stands still from one frame
    // to the next (an enemy walks, the water ripples). The light the sun
    // scatters over the whole frame is off for the three. The player stands
    // still; should the view move the three are taken again.
    Add("courtyard_without_sky", 300, nullptr,
        [this, phase = std::make_shared<int>(0), sky = std::make_shared<zavScenePassFn>(nullptr),
         scatter = std::make_shared<int>(-1)]() {
            SetHeld({});
            StopTurning();
            m_expect = "three frames from the courtyard view's pose, the last drawn without the sky";
            zavCvar *lightScatter = Cvar_Find("r_lightscatter");
            const auto setSky = [](zavScenePassFn pass) {
                zavScenePasses passes = renderScene.Passes();
                passes.sky = pass;
                renderScene.SetPasses(passes);
            };
            if (*scatter < 0 && lightScatter != nullptr) {
                *scatter = lightScatter->GetInt();
                Cmd_Execute("r_lightscatter 0");
            }
            if (!Shot(*phase == 0 ? "courtyard_sky_1" : *phase == 1 ? "courtyard_sky_2" : "courtyard_without_sky")) {
                return false;
            }
            const viewPose &a = m_skyView, &b = m_shotView;
            const bool moved = *phase > 0 && (a.origin.Distance(b.origin) > 0.5f || std::fabs(a.yaw - b.yaw) > 0.001f ||
                                              std::fabs(a.pitch - b.pitch) > 0.001f);
            if (*phase == 0 || moved) {
                if (*sky != nullptr) {
                    setSky(*sky);
                    *sky = nullptr;
                }
                SampleSkyAndWalls();
                *phase = 1;
                return false;
            }
            if (*phase == 1) {
                ResampleSkyAndWalls();
                *sky = renderScene.Passes().sky;
                setSky(nullptr);
                *phase = 2;
                return false;
            }
            setSky(*sky);
            if (*scatter >= 0) {
                Cmd_Execute(("r_lightscatter " + std::to_string(*scatter)).c_str());
            }
            CheckSkyAndWalls("sky_over_walls");
            return true;
        });
    // The view weapon in the lower right, against the frame without it.
    Add(
        "weapon_seen", 120,
        [this]() {
            CaptureWithAndWithout(gamePlayer.Weapon(gamePlayer.CurrentWeapon()), "view_weapon", {0.55, 0.6, 0.8, 1.0});
        },
        [this]() {
            if (m_enemyPhase != 0) {
                return false;
            }
            CheckEnemyDrawn("weapon_drawn");
            return true;
        });
    // The hub's guards sleep until the courtyard door's event wakes them,
    // and come for the player: he fights them from the door as they come,
    // the grunt first, then the spitter (it wakes later), each shot within
    // the pistol's range once it has hurt him.
    Add("fight_grunt", 3600, nullptr, Fight("demoGrunt", 1, 0.0f, 448.0f));
    Add("fight_spitter", 3600, nullptr, Fight("demoSpitter", 1, 160.0f, 448.0f));
    // A fight can end anywhere near the door: back to it first.
    Add("to_courtyard", 1200, nullptr, Route({HubTile(7.5f, 3.5f), HubTile(8.5f, 3.5f), HubTile(9.6f, 3.5f)}));
    Add("courtyard_pickups", 2400, nullptr, Collect({"spiritOrb", "lifeForce"}));
    Add("back_to_hall", 1200, nullptr, Route({HubTile(9.6f, 3.5f), HubTile(8.5f, 3.5f), HubTile(7.0f, 3.5f)}));
    Add("health_vial", 1200, nullptr, Collect({"healthVial"}));
}

// Up to the gallery, a save by the console, the gold key, its shot and its warp.
void playthroughDriver::AddHubSaveAndKeySteps() {
    // The hall's exit: its area event starts a map script two seconds later.
    Add("hall_exit_trigger", 1200, nullptr,
        RouteToMessage({HubTile(3.5f, 7.0f), HubTile(3.5f, 8.5f), HubTile(3.5f, 10.5f)}, "$str_202"));
    Add("gallery", 1800, nullptr, Route({HubTile(5.0f, 10.5f), HubTile(8.5f, 10.5f)}));
    // A save in the hub by the console, before the key.
    Add(
        "hub_save", 300, []() { Cmd_Execute("savegame 1"); },
        [this]() {
            m_expect = "slot 1 saved";
            if (saveGames.SaveGameExists(1) != 1) {
                return false;
            }
            m_hubSaved = playerState::Now();
            Report("event hub saved: %s", m_hubSaved.Text().c_str());
            return true;
        });
    // The gallery's beacon greets a player who comes within 320 units of it.
    Add("beacon_greets", 1200, nullptr, RouteToMessage({HubTile(11.5f, 10.5f)}, "$str_201"));
    Add("gold_key", 1200, nullptr, Collect({"keyGold"}));
    // The key's shot, once it runs: a view from the gallery, where the key
    // was taken, toward the player holding it up, with the key's own
    // message ("Gold key") and the line saying a key was found.
    Add("key_shot", 600, nullptr, [this, since = std::make_shared<int>(-1)]() {
        SetHeld({});
        m_expect = "the key's shot";
        if (!camera.Active() || camera.CinematicState() != CINSTATE_RUNNING) {
            return false;
        }
        *since = *since < 0 ? m_tick : *since;
        if (m_tick - *since < 30 || !Shot("key_shot")) {
            return false;
        }
        zavPuppet *p = Pawn();
        const zavVec3 eye = camera.Origin();
        const zavSector *sector = world.FindSector(nullptr, eye);
        const int eyeArea =
            sector != nullptr && sector->area != nullptr ? static_cast<int>(sector->area - world.Areas()) : -1;
        const zavVec3 focus = camera.TrackAt(0).focus;
        const float off = p != nullptr ? std::hypot(focus.x - p->Origin().x, focus.y - p->Origin().y) : 1e9f;
        Check("key_shot_view", p != nullptr && eyeArea == p->AreaID() && off < 96.0f,
              "eye %.0f %.0f %.0f in area %d, the player in area %d; the shot looks at a point %.0f from him", eye.x,
              eye.y, eye.z, eyeArea, p != nullptr ? p->AreaID() : -1, off);
        Check("key_shot_messages", HudShows("$str_194") && HudShows("$str_007"),
              "the key's own message %s, the line that a key was found %s", HudShows("$str_194") ? "shown" : "missing",
              HudShows("$str_007") ? "shown" : "missing");
        CheckNotBlack("key_shot_frame");
        return true;
    });
    Add("key_warp", 3600, nullptr, ToTheArena());
}

// The hub's save loaded from the arena, the key and its warp again.
void playthroughDriver::AddHubLoadSteps() {
    // Loaded from the arena: back in the hub, holding what was saved there.
    Add(
        "hub_load", 900,
        [this]() {
            m_loadsBefore = m_loads;
            Cmd_Execute("loadgame 1");
        },
        [this]() {
            m_expect = "the hub loaded from slot 1";
            if (m_loads <= m_loadsBefore || !InLevel(1) || Pawn() == nullptr || m_tick - m_stepStart < 60) {
                return false;
            }
            // A save made outside a save area goes on from the map's start.
            const playerState now = playerState::Now();
            const float off = std::hypot(now.origin.x - m_hubStart.x, now.origin.y - m_hubStart.y);
            Check("hub_load_state", now.SameHolding(m_hubSaved) && off < 8.0f, "loaded %s; saved %s; start %.0f %.0f",
                  now.Text().c_str(), m_hubSaved.Text().c_str(), m_hubStart.x, m_hubStart.y);
            return true;
        });
    Add("hall_exit_again", 1200, nullptr, Route({HubTile(3.5f, 7.0f), HubTile(3.5f, 8.5f), HubTile(3.5f, 10.5f)}));
    Add("gallery_again", 1800, nullptr, Route({HubTile(5.0f, 10.5f), HubTile(8.5f, 10.5f)}));
    Add("gold_key_again", 1200, nullptr, Collect({"keyGold"}));
    Add("key_warp_again", 3600, nullptr, ToTheArena());
    // After the warp's flash has faded.
    Add("arena_frame", 240, nullptr, [this]() {
        if (m_tick - m_stepStart < 120 || !Shot("arena_frame")) {
            return false;
        }
        CheckNotBlack("arena_frame");
        Check("arena_guards",
              ActorsOfType(DemoType("demoGrunt")).size() == 2 && ActorsOfType(DemoType("demoSpitter")).size() == 1,
              "grunts %zu, spitters %zu (the map has 2 and 1)", ActorsOfType(DemoType("demoGrunt")).size(),
              ActorsOfType(DemoType("demoSpitter")).size());
        m_arrivalYaw = Pawn() != nullptr ? static_cast<float>(Pawn()->Yaw()) : 0.0f;
        return true;
    });
}

// Killed in the arena's square, reborn, and back to the arena if need be.
void playthroughDriver::AddArenaDeathSteps() {
    // A new player's bad luck: killed by the guards before the save alcove.
    // He is reborn where he can go on (the key that led here is used up),
    // and goes on from there to the credits, with no save loaded.
    Add(
        "arena_death", 6000, [this]() { m_livesBefore = gamePlayer.Lives(); }, DieInTheSquare());
    Add("arena_reborn", 1800, nullptr, Reborn("arena_reborn"));
    Add("arena_way_on", 4800, nullptr, [this, toKey = HubToTheKey()]() {
        if (InLevel(2)) {
            return true;
        }
        m_expect = "back to the arena by the gold key";
        toKey();
        return false;
    });
}

// The arena's guards, woken a few at a time.
void playthroughDriver::AddArenaFightSteps() {
    // The guards sleep at their posts until the player comes: the entry's
    // event wakes a grunt and the spitter, met from the landing as they come,
    // the grunt first, with the pistol; the square's middle row the other
    // grunt, which comes across the open square: the launcher's shells
    // meet it as it comes, from beyond their blast.
    Add("arena_entry", 600, nullptr, Route({ArenaTile(7.5f, 9.3f), ArenaTile(7.5f, 10.5f)}));
    Add("arena_grunts", 3600, nullptr, Fight("demoGrunt", 1, 0.0f, 448.0f));
    Add("arena_spitter", 3600, nullptr, Fight("demoSpitter", 1, 160.0f, 448.0f));
    Add("arena_middle", 900, nullptr, Route({ArenaTile(7.5f, 8.5f), ArenaTile(7.5f, 6.5f)}));
    Add("arena_last_grunt", 3600, nullptr, Fight("demoGrunt", 2, LAUNCHER_NEAREST, LAUNCHER_WITHIN));
    // The square's south wall beside the entry, a few steps from it: a
    // shell fired at it bursts there, and its blast reaches the player.
    Add("to_the_south_wall", 900, nullptr, Route({ArenaTile(4.5f, 8.2f)}, 16.0f));
    Add("shell_on_the_wall", 600, nullptr, ShellOnTheWall(ArenaTile(4.5f, 9.0f)));
}

// A save in the arena's save alcove, through its prompt.
void playthroughDriver::AddArenaSaveSteps() {
    // Into the alcove beside the landing: its save area asks to save.
    Add(
        "save_area", 900, [this]() { m_bSavePromptWanted = true; },
        [this, route = Route({ArenaTile(6.5f, 10.5f), ArenaSavePoint()})]() {
            if (MenuId() == MENU_CONFIRM) {
                SetHeld({});
                return true;
            }
            if (route()) {
                m_expect = "the save prompt in the alcove";
            }
            return false;
        });
    Add("save_confirm", 300, nullptr, ChooseThen(MENU_CONFIRM, 0, MENU_SAVE));
    Add(
        "save_slot", 300, [this]() { m_bSavePromptWanted = false; },
        [this]() {
            if (saveGames.SaveGameExists(0) == 1) {
                m_saved0 = playerState::Now();
                m_savedOrigin = m_saved0.origin;
                m_savedAmmo = gamePlayer.GetAmmo(1);
                Report("event saved: %s", m_saved0.Text().c_str());
                return true;
            }
            Choose(MENU_SAVE, 0);
            return false;
        });
    // The save area's page closes by itself once the save is written.
    Add("save_closed", 300, nullptr, [this]() {
        m_expect = "the save area's page closed after the save";
        return MenuId() == -1;
    });
}

// A few rounds fired, then the save loaded from the pause menu.
void playthroughDriver::AddArenaLoadSteps() {
    // Away from the save, with shots fired, so a load has something to undo.
    Add("after_save", 900, nullptr, [this, route = Route({ArenaTile(7.5f, 10.5f)})]() {
        if (gamePlayer.CurrentWeapon() != 1 && (m_tick % 20) == 0) {
            TapKey(SDLK_2);
        }
        const bool there = route();
        const bool spent = gamePlayer.GetAmmo(1) < m_savedAmmo;
        SetFire(gamePlayer.CurrentWeapon() == 1 && !spent);
        if (there && spent) {
            SetFire(false);
            return true;
        }
        return false;
    });
    Add("pause_menu", 300, nullptr, [this]() {
        if (MenuId() == MENU_PAUSE) {
            return true;
        }
        if (MenuId() == -1 && (m_tick % 60) == 0) {
            TapKey(SDLK_ESCAPE);
        }
        return false;
    });
    Add("load_menu", 300, nullptr, ChooseThen(MENU_PAUSE, 1, MENU_LOAD));
    Add("load_slot", 300, nullptr, ChooseThen(MENU_LOAD, 0, MENU_CONFIRM));
    Add(
        "load_confirm", 900, [this]() { m_loadsBefore = m_loads; },
        [this, choose = ChooseThen(MENU_CONFIRM, 0, -1)]() {
            choose();
            return m_loads > m_loadsBefore && InLevel(2) && Pawn() != nullptr;
        });
    Add("loaded", 120, nullptr, [this]() {
        if (m_tick - m_stepStart < 60) {
            return false;
        }
        // A game saved in a save area goes on from the area's save point,
        // wherever in the area the player stood.
        const zavVec3 at = Pawn() != nullptr ? Pawn()->Origin() : zavVec3();
        const spot point = ArenaSavePoint();
        const float off = std::hypot(at.x - point.x, at.y - point.y);
        Check("load_position", off < 64.0f, "at %.0f %.0f, save point %.0f %.0f, saved at %.0f %.0f", at.x, at.y,
              point.x, point.y, m_savedOrigin.x, m_savedOrigin.y);
        const playerState now = playerState::Now();
        Check("load_state", now.SameHolding(m_saved0), "loaded %s; saved %s", now.Text().c_str(),
              m_saved0.Text().c_str());
        return true;
    });
}

// The exit gate, and the credits over the level.
void playthroughDriver::AddCreditsSteps() {
    // North across the square to the exit gate, whose event rolls the credits.
    Add("exit_gate", 2400, nullptr,
        [this, route = Route(
                   {ArenaTile(7.5f, 9.5f), ArenaTile(7.5f, 5.5f), ArenaTile(7.5f, 2.5f), ArenaTile(7.5f, 1.5f)})]() {
            if ((camera.CinematicFlags() & CINF_CREDITS) != 0 && camera.CinematicState() == CINSTATE_RUNNING) {
                SetHeld({});
                return true;
            }
            route();
            return false;
        });
    Add("credits", 900, nullptr, [this]() {
        if (m_tick - m_stepStart < 240 || !Shot("credits")) {
            return false;
        }
        Check("credits_rising", credits.LineY(0) < zavCredits::VIRTUAL_HEIGHT, "first line at %.1f", credits.LineY(0));
        // Every health and ammunition number the HUD drew was the game's.
        Check("hud_numbers", hudNumbers.checked > 1000 && hudNumbers.firstWrong.empty(), "%d numbers drawn; %s",
              hudNumbers.checked, hudNumbers.firstWrong.empty() ? "all the game's" : hudNumbers.firstWrong.c_str());
        // Over the episode, each enemy kind hurt the player; the player's
        // weapon hurt the enemies and had one drawn in its sights (an enemy
        // may fall to another each time it is met).
        int hits = 0;
        for (const char *kind : {"demoGrunt", "demoSpitter"}) {
            Check((std::string(kind) + "_hurts").c_str(), m_blows[kind] > 0, "%d blows on the player by %s",
                  m_blows[kind], kind);
            hits += m_hitsOn[kind];
        }
        Check("enemies_hit", hits > 0, "%d hits of the player's weapon on the grunts, %d on the spitters",
              m_hitsOn["demoGrunt"], m_hitsOn["demoSpitter"]);
        Check("launcher_hit", m_launcherHits > 0, "%d hits of the launcher's shells on an enemy", m_launcherHits);
        Check("enemies_seen", !m_drawnOnce.empty(), "%zu enemy kinds seen drawn in the sights in a fight",
              m_drawnOnce.size());
        CheckNotBlack("credits_frame");
        // The roll's backdrop is the level seen from a camera inside it, drawn
        // all over between the bars; from outside the walls it is the bare
        // clear colour (where nothing is drawn) with a patch of wall.
        const zavVec3 eye = camera.Origin();
        Check("credits_view_in_level", world.FindSector(nullptr, eye) != nullptr, "eye %.0f %.0f %.0f", eye.x, eye.y,
              eye.z);
        const zavVec3 &fog = renderScene.fogColor;
        const regionColour clear{std::floor(fog.x * 255.0), std::floor(fog.y * 255.0), std::floor(fog.z * 255.0)};
        const double bare = ShareOf(RegionPixels(m_shot, 0.0, 0.22, 1.0, 0.78), clear);
        Check("credits_backdrop_drawn", bare < 0.1, "%.0f%% of it the clear colour %.0f %.0f %.0f", bare * 100.0,
              clear.r, clear.g, clear.b);
        return true;
    });
}

// The credits to their end, and a key back to the title menu.
void playthroughDriver::AddCreditsEndSteps() {
    // The roll to its end, hurried (the game runs every tick of it, the
    // machine draws fewer frames): what stays on the screen asks for a key.
    Add(
        "credits_end", 30000, []() { scriptedClock->Hurry(true); },
        [this]() {
            char buf[160];
            std::snprintf(buf, sizeof(buf),
                          "the roll's end and a line asking for a key (last line at %.1f, shot state %d)",
                          credits.LineY(zavCredits::NUM_LINES - 1), camera.CinematicState());
            m_expect = buf;
            if (!playLoop.CreditsDone() || playLoop.CreditsTimer() < zavPlayLoop::CREDITS_END_WAIT + 0.5f) {
                return false;
            }
            scriptedClock->Hurry(false);
            if (!Shot("credits_end")) {
                return false;
            }
            // The end-of-demo line, drawn over the roll's first frames, is
            // gone before a credit line rises to it.
            Check("credits_clear_of_end_line", endLine.framesShown > 0 && endLine.firstOverlap.empty(),
                  "the end line drawn in %d frames of the roll; %s", endLine.framesShown,
                  endLine.firstOverlap.empty() ? "no credit line over it" : endLine.firstOverlap.c_str());
            Check("credits_end_prompt", HudShows("$str_042"), "\"%s\" %s", translation->Translate("$str_042"),
                  HudShows("$str_042") ? "shown" : "not on the screen");
            CheckNotBlack("credits_end_frame");
            return true;
        });
    // Any key then leaves for the title menu, over its own backdrop: the
    // level is left, not drawn behind it.
    Add(
        "credits_key", 600, []() { TapKey(SDLK_SPACE); },
        [this]() {
            m_expect = "the title menu with no level behind it, after a key at the credits' end";
            zavMenu *menu = menuStack.CurrentMenu();
            if (MenuId() != MENU_MAIN || runState.GameState() == GS_LEVEL || menu->fade < 1.0f ||
                !Shot("title_after_credits")) {
                return false;
            }
            const regionColour items = RegionMean(m_shot, 0.35, 0.55, 0.65, 0.9);
            const regionColour backdrop = RegionMean(m_shot, 0.0, 0.0, 1.0, 0.3);
            Check("title_after_credits", items.Luma() > backdrop.Luma() + 8.0, "items %.1f backdrop %.1f", items.Luma(),
                  backdrop.Luma());
            return true;
        });
}

// Out of lives: the arena's deaths to the game-over picture and a new game.
void playthroughDriver::AddOutOfLivesSteps() {
    // Out of lives: the hub's save loaded from the title, the key taken
    // again, and the player killed in the arena until no life is left.
    Add("title_load_menu", 300, nullptr, ChooseThen(MENU_MAIN, 2, MENU_LOAD));
    Add("title_load_slot", 300, nullptr, ChooseThen(MENU_LOAD, 1, MENU_CONFIRM));
    Add(
        "title_load_confirm", 900, [this]() { m_loadsBefore = m_loads; },
        [this, choose = ChooseThen(MENU_CONFIRM, 0, -1)]() {
            m_expect = "the hub loaded from slot 1";
            choose();
            return m_loads > m_loadsBefore && InLevel(1) && Pawn() != nullptr;
        });
    Add("lives_to_key", 4800, nullptr, HubToTheKey());
    Add("lives_key_warp", 3600, nullptr, ToTheArena());
    // Two deaths leave a life each, the third none.
    for (int death = 1; death <= 3; death++) {
        const std::string n = std::to_string(death);
        Add(("lives_death_" + n).c_str(), 6000, [this]() { m_livesBefore = gamePlayer.Lives(); }, DieInTheSquare());
        if (death < 3) {
            Add(("lives_reborn_" + n).c_str(), 1800, nullptr, Reborn("lives_reborn_" + n));
        }
    }
    // The last life gone: the game-over picture, then, with no input, a new
    // game at the episode's start (not the arena again with no life left).
    Add("game_over", 600, nullptr, [this]() {
        m_expect = "the game-over picture after the last life";
        if (!levelRules.IsGameOver() || !GameHud().GameOver()) {
            return false;
        }
        m_gameOverSince = m_tick;
        m_gameOverEnd = -1;
        Check("game_over_lives", m_livesBefore == 0, "%d lives before the last death", m_livesBefore);
        return true;
    });
    Add(
        "game_over_new_game", 1800, [this]() { m_loadsBefore = m_loads; },
        [this]() {
            zavPuppet *p = Pawn();
            m_expect = "a new game after the game-over picture, with no input";
            // The picture stays its whole wait, then the new game's load.
            if (m_gameOverEnd < 0 && (!levelRules.IsGameOver() || m_loads > m_loadsBefore)) {
                m_gameOverEnd = m_tick;
                const int shown = m_gameOverEnd - m_gameOverSince;
                Check("game_over_wait", std::abs(shown - GAME_OVER_TICKS) <= 2,
                      "the game-over picture from tick %d to %d, %d ticks; with no key the rules give it %d s (%d "
                      "ticks)",
                      m_gameOverSince, m_gameOverEnd, shown, GAME_OVER_SECONDS, GAME_OVER_TICKS);
            }
            if (m_gameOverEnd < 0 && !GameHud().GameOver()) {
                Check("game_over_picture", false, "the game-over picture gone at tick %d, %d ticks after it came",
                      m_tick, m_tick - m_gameOverSince);
                return false;
            }
            // A map loaded and its level begun, its opening shot over.
            if (levelRules.IsGameOver() || m_loads <= m_loadsBefore || runState.PendingState() != 0 ||
                runState.GameState() != GS_LEVEL || p == nullptr || camera.CinematicState() != CINSTATE_IDLE) {
                return false;
            }
            const size_t keys = ActorsOfType(DemoType("keyGold")).size();
            Check("game_over_new_game",
                  InLevel(1) && gamePlayer.Lives() == 2 && p->Health() == 100 && !gamePlayer.HasWeapon(1) && keys == 1,
                  "%s, lives %d, health %d, pistol %d, %zu gold keys lying there (a new game: the hub, 2 lives, 100 "
                  "health, no pistol, the key)",
                  hubTable.CurrentMapName().c_str(), gamePlayer.Lives(), p->Health(), gamePlayer.HasWeapon(1) ? 1 : 0,
                  keys);
            Check("hud_never_negative", hudNumbers.firstNegative.empty(), "%s",
                  hudNumbers.firstNegative.empty() ? "no number below zero" : hudNumbers.firstNegative.c_str());
            Check("hud_numbers_to_the_end", hudNumbers.firstWrong.empty(), "%d numbers drawn; %s", hudNumbers.checked,
                  hudNumbers.firstWrong.empty() ? "all the game's" : hudNumbers.firstWrong.c_str());
            return true;
        });
}

// The training map, which the episode's route never enters: chosen from the
// title menu, its start's message and a frame, then a walk past the pool to
// the foot of the ramp and up it to the goal, each with its message.
void playthroughDriver::BuildTrainingScript() {
    Add("title_menu", 600, nullptr, [this]() {
        zavMenu *menu = menuStack.CurrentMenu();
        m_expect = "the title menu";
        if (menu == nullptr || menu->Id() != MENU_MAIN || menu->fade < 1.0f) {
            return false;
        }
        CheckNoPointerDrawn("title_no_pointer");
        return true;
    });
    Add("training_start", 900, nullptr, [this, choose = ChooseThen(MENU_MAIN, 1, -1)]() {
        m_expect = "the training map begun, its start's message shown";
        choose();
        return runState.GameState() == GS_LEVEL && BaseName(hubTable.CurrentMapName().c_str()) == "training" &&
               Pawn() != nullptr && camera.CinematicState() == CINSTATE_IDLE && HudShows("$str_206");
    });
    Add("training_frame", 120, nullptr, [this]() {
        if (!Shot("training_frame")) {
            return false;
        }
        CheckNotBlack("training_frame");
        return true;
    });
    Add("training_ramp", 1200, nullptr,
        RouteToMessage({TrainingTile(1.5f, 6.5f), TrainingTile(3.5f, 7.5f), TrainingTile(4.5f, 8.5f)}, "$str_207"));
    Add("training_goal", 1200, nullptr,
        RouteToMessage({TrainingTile(7.0f, 8.5f), TrainingTile(9.5f, 8.5f), TrainingTile(11.5f, 7.5f)}, "$str_209"));
    AddQuit();
}

}  // namespace zavPlaythrough
