// Shared set-up of the player pawn's tests: a small map (flat floor, a
// water area, a steep climbable wall, a death pit), the game's player object
// (as a new game leaves it), camera and play loop, recorded music, script
// callbacks and sounds, and the real collision model.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../world/worldFixture.h"
#include "framework/cvar.h"
#include "framework/dict.h"
#include "game/actors/noiseEvents.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/collision/cmodel.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/levelRules.h"
#include "game/world/objectManager.h"
#include "support/fakeSound.h"
#include "support/gameFakes.h"
#include "support/playerAccess.h"
#include "support/playerFakes.h"
#include "support/puppetAccess.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"

// The pawn's script callbacks, recorded here by the pawn's script objects
// (the player kind, or one NewScript makes); the music the pawn starts and
// stops goes into the same log.
class RecordingPuppetScripts : public zavFakeGameScripts {
public:
    class PawnScript : public zavFakeActorScript {
    public:
        explicit PawnScript(RecordingPuppetScripts *to) : m_to(to) {}
        void OnPickup(zavActor *pickup) override { m_to->pickups.push_back(pickup); }
        bool OnArmorDamage(zavActor *by, zavDict *, int amount) override {
            m_to->armorCalls.emplace_back(by, amount);
            return true;
        }
        void OnEnterWater() override { m_to->calls.push_back("OnEnterWater"); }

    private:
        RecordingPuppetScripts *m_to;
    };

    zavActorScript *NewScript() { return new PawnScript(this); }
    zavActorScript *CreatePlayerScript(zavPuppet *, const zavStr &) override { return NewScript(); }

    std::vector<std::string> calls;
    std::vector<std::pair<zavActor *, int>> armorCalls;
    std::vector<zavActor *> pickups;
};

class RecordingMusic : public zavFakeSound {
public:
    explicit RecordingMusic(std::vector<std::string> *log) : m_log(log) {}
    void StopMusic() override { m_log->push_back("stopMusic"); }
    void PlayMusic(const zavStr &name, bool loop, const char *) override {
        m_log->push_back(std::string("music ") + name.c_str() + (loop ? " loop" : ""));
    }

private:
    std::vector<std::string> *m_log;
};

using RecordingShaderSounds = zavRecordingShaderSounds;

// The pawn's and the player's own sounds and those the tests give them.
inline void MountPawnSounds() {
    for (const char *name : {
             "sounds/shaders/a.zsnd",
             "sounds/shaders/area_event.zsnd",
             "sounds/shaders/auto_shotgun_shot.zsnd",
             "sounds/shaders/generic_16_halvo_small_water_gasp.zsnd",
             "sounds/shaders/generic_17_halvo_big_water_gasp.zsnd",
             "sounds/shaders/generic_17_teleport.zsnd",
             "sounds/shaders/generic_21_halvo_jump.zsnd",
             "sounds/shaders/generic_22_halvo_land.zsnd",
             "sounds/shaders/generic_23_halvo_climb_1.zsnd",
             "sounds/shaders/generic_24_halvo_climb_2.zsnd",
             "sounds/shaders/generic_25_halvo_fall_to_death.zsnd",
             "sounds/shaders/generic_234.zsnd",
             "sounds/shaders/generic_3_energy_pickup.zsnd",
             "sounds/shaders/generic_66_empty.zsnd",
             "sounds/shaders/generic_teleport.zsnd",
             "sounds/shaders/get.zsnd",
             "sounds/shaders/menu.zsnd",
             "sounds/shaders/ready.zsnd",
             "sounds/shaders/ready_pistol.zsnd",
             "sounds/shaders/shot.zsnd",
             "sounds/shaders/underwater_swim_1.zsnd",
             "sounds/shaders/underwater_swim_2.zsnd",
             "sounds/shaders/warp_inout.zsnd",
             "sounds/shaders/water_splash_1.zsnd",
             "sounds/shaders/water_splash_2.zsnd",
             "sounds/shaders/water_splash_3.zsnd",
             "sounds/shaders/x.zsnd",
         }) {
        zavRecordingShaderSounds::Mount(name);
    }
}

// Sectors: 0 and 1 a flat 1024 square (area 0), 2 a water triangle (area 1,
// surface at 64) east of it, 3 a steep climbable wall north of it, 4 a death
// pit (area 2) south of it. Ceilings at 512.
inline writtenMap_s PuppetMap() {
    writtenMap_s m;
    m.vertices = {
        {0, 0, 0, 512},      {1024, 0, 0, 512},       {1024, 1024, 0, 512}, {0, 1024, 0, 512},
        {2048, 512, 0, 512}, {512, 1100, 1000, 2000}, {512, -1024, 0, 512},
    };
    m.areas.resize(4);
    m.areas[1].flags = AAF_WATER;
    m.areas[1].values[4] = 64.0f;
    m.areas[2].flags = AAF_DEATHPIT;
    m.areas[3].flags = AAF_CLIMB | AAF_SLOPETEST;
    m.sectors.resize(5);
    auto set = [&](int i, int area, int a, int b, int c, uint32_t flags) {
        m.sectors[i].area = area;
        m.sectors[i].v[0] = a;
        m.sectors[i].v[1] = b;
        m.sectors[i].v[2] = c;
        m.sectors[i].flags = flags;
    };
    set(0, 0, 0, 1, 2, 0);
    set(1, 0, 0, 2, 3, 0);
    set(2, 1, 1, 4, 2, AAF_WATER);
    set(3, 3, 3, 2, 5, AAF_CLIMB | AAF_SLOPETEST);
    set(4, 2, 0, 6, 1, AAF_DEATHPIT);
    m.sectors[0].link[0] = 1;
    m.sectors[1].link[1] = 0;
    m.columns = 1;
    m.rows = 1;
    m.cells.resize(1);
    m.cells[0].max[0] = 2048;
    m.cells[0].max[1] = 2048;
    m.cells[0].min[1] = -1024;
    // A map needs an actor record; no spawner is installed, so none is made.
    m.actors.resize(1);
    m.actors[0].type = 1000;
    m.actors[0].origin[0] = 100;
    m.actors[0].origin[1] = 100;
    m.actors[0].sector = 0;
    return m;
}

// The pawn's recording script callbacks, music and sounds, the play loop at
// tick 1, the game's player object and the real collision model, for a map
// the test loads.
class PuppetHooksTest : public WorldTest {
protected:
    void SetUp() override {
        gameScripts.Install(&hooks);
        m_savedSound = soundSystem;
        soundSystem = &music;
        ResetPlayer();
        EndCinematic();
        GameHud().SetArmorFlash(0);
        GameHud().SetDamageFlash(0);
        sounds.Install();
        MountPawnSounds();
        levelState.SetTicks(1);
        noiseEvents.Clear();
        runState.SetCheatFlags(0);
    }
    void TearDown() override {
        // The sounds still playing let go of their sources first.
        sounds.Uninstall();
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
        runState.SetCheatFlags(0);
        gameScripts.Install(nullptr);
        soundSystem = m_savedSound;
        ResetPlayer();
        GameHud().SetArmorFlash(0);
        GameHud().SetDamageFlash(0);
        levelState.SetTicks(0);
        noiseEvents.Clear();
        for (zavCvar *cv : {&g_headbob, &g_turnbob, &g_viewgroundtrack, &g_underwaterbob, &g_showplayerdeath}) {
            cv->Set("1");
        }
    }

    // The player object with no weapons, as a new game leaves the rest.
    static void ResetPlayer() {
        PlayerFields().m_pWeapons.Reset();
        PlayerFields().weaponOwned.Reset();
        gamePlayer.ResetForNewGame();
        gamePlayer.Unlock();
    }
    static void ClearCinematic() {
        camera.Reset();
        builtinCinematic = zavCinematic{};
    }
    // No shot and none of its lock on the play loop and the player object
    // (the player hooks installed).
    static void EndCinematic() {
        ClearCinematic();
        camera.LockGame(false);
    }
    // The built-in cinematic the camera plays; -1 none.
    static int Cinematic() {
        return builtinCinematic.entry != nullptr ? static_cast<int>(builtinCinematic.entry - cinematicTable) : -1;
    }

    // Weapon actors of the player object: the one in hand (index 0) stays
    // on land, index 1 can go under water.
    static zavPlayerWeapon *ArmPlayer() {
        PlayerFields().m_pWeapons.Reset();
        PlayerFields().weaponOwned.Reset();
        for (int i = 0; i < 2; i++) {
            auto *w = new zavPlayerWeapon;
            w->CallSpawn();
            w->SetOwner(&gamePlayer);
            w->m_bAllowUnderwater = i == 1;
            PlayerFields().m_pWeapons.Push(w);
            PlayerFields().weaponOwned.Push(1);
        }
        PlayerFields().currentWeapon = 0;
        PlayerFields().pendingWeapon = -1;
        PlayerFields().prevWeaponOnLand = -1;
        return gamePlayer.WeaponActor(0);
    }

    RecordingPuppetScripts hooks;
    RecordingMusic music{&hooks.calls};
    RecordingShaderSounds sounds;

private:
    zavSound *m_savedSound = nullptr;
};

class PuppetTest : public PuppetHooksTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Load(PuppetMap()));
        PuppetHooksTest::SetUp();
    }

    // A spawned puppet (definition read) standing at position in its sector,
    // the level's pawn that the player object took.
    zavPuppet *Spawn(const zavVec3 &position, zavDict *def = nullptr) {
        auto *p = new zavPuppet;
        p->UseDefinition(def);
        p->CallSpawn();
        gamePlayer.TakePawn();
        p->SetPosition(position);
        p->SetFloorHeight(p->GetFloorHeight());
        PawnFields(p).m_waterLevel = p->GetWaterLevel();
        return p;
    }

    bool Played(const char *shader) const {
        for (const std::string &s : sounds.played) {
            if (s == shader) {
                return true;
            }
        }
        return false;
    }
};
