// Shared set-up of the player pawn's tests: a small map (flat floor, a
// water area, a steep climbable wall, a death pit), recording hooks for the
// player object, camera, music and script callbacks, recorded sounds, and
// the real collision model.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/cvar.h"
#include "framework/dict.h"
#include "game/ai/ai.h"
#include "game/cmodel.h"
#include "game/gameLocal.h"
#include "game/hud.h"
#include "game/puppet.h"
#include "worldFixture.h"
#include "support/playerFakes.h"
#include "support/worldFakes.h"

// The pawn's hooks with the player object's script part, all recorded here.
class RecordingPuppetHooks : public zavFakePuppetHooks, public zavFakePlayerScriptHooks {
public:
    const playerCommand &Command() override { return cmd; }
    int16_t PlayerHealth() override { return playerHealth; }
    float SpiritualTime() override { return spirit; }
    void HolsterWeapon() override { calls.push_back("holster"); }
    void RaiseWeapon() override { calls.push_back("raise"); }
    void SelectUnderwaterWeapon() override { calls.push_back("underwaterWeapon"); }
    void RestoreLandWeapon() override { calls.push_back("landWeapon"); }
    void HandlePlayerDeath(bool loseLife) override { deaths.push_back(loseLife); }
    void PlayCinematic(int mode, uint32_t flags) override { cinematics.emplace_back(mode, flags); }
    void TriggerArea(zavPuppet *) override { triggers++; }
    void StopMusic() override { calls.push_back("stopMusic"); }
    void PlayMusic(const char *name, bool loop) override {
        calls.push_back(std::string("music ") + name + (loop ? " loop" : ""));
    }
    bool OnArmorDamage(zavActorScript *, zavActor *by, zavDict *, int amount) override {
        armorCalls.emplace_back(by, amount);
        return true;
    }
    void OnEnterWater(zavActorScript *) override { calls.push_back("OnEnterWater"); }
    void SetArmor(int16_t a) { m_armor = a; }

    playerCommand cmd = {};
    int16_t playerHealth = 100;
    float spirit = 0.0f;
    int triggers = 0;
    std::vector<std::string> calls;
    std::vector<bool> deaths;
    std::vector<std::pair<int, uint32_t>> cinematics;
    std::vector<std::pair<zavActor *, int>> armorCalls;
};

class RecordingShaderSounds : public zavFakeGameObjectSounds {
public:
    void PlayShader(const char *shader, float, zavGameObject *, const zavVec3 *, int, int) override {
        played.emplace_back(shader);
    }
    std::vector<std::string> played;
};

class TickEvents : public zavFakeObjectEvents {
public:
    int PlayTickCount() override { return ticks; }
    int ticks = 1;
};

// Sectors: 0 and 1 a flat 1024 square (area 0), 2 a water triangle (area 1,
// surface at 64) east of it, 3 a steep climbable wall north of it, 4 a death
// pit (area 2) south of it. Ceilings at 512.
inline testMap PuppetMap() {
    testMap m;
    m.vertices = {
        {0, 0, 0, 512},      {1024, 0, 0, 512},     {1024, 1024, 0, 512}, {0, 1024, 0, 512},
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

// The pawn's recording hooks, sounds and tick events and the real collision
// model, for a map the test loads.
class PuppetHooksTest : public WorldTest {
protected:
    void SetUp() override {
        SetPuppetHooks(&hooks);
        SetPlayerScriptHooks(&hooks);
        GameHud().SetArmorFlash(0);
        GameHud().SetDamageFlash(0);
        SetGameObjectSounds(&sounds);
        SetWorldObjectEvents(&events);
        SetWorldObjectCollision(CModelCollision());
        zavAI::ClearNoiseEvents();
        zavGame::cLocal.m_cheatFlags = 0;
    }
    void TearDown() override {
        zavGame::cLocal.RemoveAllObjects();
        zavGame::cLocal.m_pPlayerPuppet = nullptr;
        zavGame::cLocal.m_cheatFlags = 0;
        SetPuppetHooks(nullptr);
        SetPlayerScriptHooks(nullptr);
        GameHud().SetArmorFlash(0);
        GameHud().SetDamageFlash(0);
        SetGameObjectSounds(nullptr);
        SetWorldObjectEvents(nullptr);
        SetWorldObjectCollision(nullptr);
        zavAI::ClearNoiseEvents();
        for (zavCvar *cv : {&g_headbob, &g_turnbob, &g_viewgroundtrack, &g_underwaterbob, &g_showplayerdeath}) {
            cv->Set("1");
        }
    }

    RecordingPuppetHooks hooks;
    RecordingShaderSounds sounds;
    TickEvents events;
};

class PuppetTest : public PuppetHooksTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Load(PuppetMap()));
        PuppetHooksTest::SetUp();
    }

    // A spawned puppet (definition read) standing at position in its sector.
    zavPuppet *Spawn(const zavVec3 &position, zavDict *def = nullptr) {
        auto *p = new zavPuppet;
        p->m_pDefinition = def;
        p->CallSpawn();
        p->SetPosition(position);
        p->m_floorHeight = p->GetFloorHeight();
        p->m_waterLevel = p->GetWaterLevel();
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
