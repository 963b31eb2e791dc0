// Shared set-up of the AI tests: a spawned zavAI reading the game's own
// difficulty, cheats, extended draw distance and pawn and the camera's
// cinematic state, with recording hooks for sounds and the collision trace (which decides line of sight and
// the avoidance probes), an animation file of chosen ids, and the sample map.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/dict.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/animation/animation.h"
#include "game/extendedDrawDistance.h"
#include "game/gameLocal.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/sector.h"
#include "game/world/worldFixture.h"
#include "support/playerFakes.h"
#include "support/posedRenderModel.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"

// Line of sight: a blocked trace stops at fraction 0. Moves do not move
// unless moves is set (then the object goes the whole way and keeps its sector).
class SightCollision : public zavFakeFreeMover {
public:
    void MoveObject(zavWorldObject *obj, uint32_t) override {
        traces++;
        if (moves)
            obj->m_vOrigin = obj->m_vOrigin + obj->m_vMovement;
        intercept = obj->m_vOrigin;
    }
    bool TraceHit() const override { return blocked; }
    float TraceFraction() const override { return blocked ? 0.0f : 1.0f; }
    uint32_t TraceHitFlags() const override { return blocked ? hitFlags : 0; }
    zavVec3 TraceIntercept() const override { return intercept; }
    bool blocked = false;
    zavVec3 intercept;
    bool moves = false;
    uint32_t hitFlags = 0;
    int traces = 0;
};

// The sound shaders the AIs play.
using RecordingSounds = zavRecordingShaderSounds;

class AITest : public WorldTest {
protected:
    void SetUp() override {
        gameScripts.Install(&pawnScripts);
        sounds.Install();
        zavRecordingShaderSounds::Mount({"sounds/shaders/generic_66_empty.zsnd", AI_TELEPORT_SOUND});
        SetWorldObjectCollision(&collision);
        zavAI::ClearNoiseEvents();
        zavGame::cLocal.m_cheatFlags = 0;
        zavMath::SetRawSeed(12345);
    }
    void TearDown() override {
        zavGame::cLocal.RemoveAllObjects();
        zavGame::cLocal.m_pPlayerPuppet = nullptr;
        zavGame::cLocal.m_cheatFlags = 0;
        zavGame::cLocal.GameVariables().Empty();
        camera.state = CINSTATE_IDLE;
        gameScripts.Install(nullptr);
        sounds.Uninstall();
        SetWorldObjectCollision(nullptr);
        zavAI::ClearNoiseEvents();
        file.Free();
    }

    // Animations of those ids (ascending), 10 frames, one node.
    void MakeAnims(std::vector<int> ids) {
        std::sort(ids.begin(), ids.end());
        ASSERT_TRUE(file.Allocate(static_cast<int32_t>(ids.size())));
        for (size_t i = 0; i < ids.size(); i++) {
            ASSERT_TRUE(file.animations[i].Allocate(1, 10, 0));
            file.animations[i].id = ids[i];
            file.ids[i] = ids[i];
        }
    }

    // An AI spawned the way the factory does it, with a render model of the
    // fixture's animation file (no animations until MakeAnims).
    zavAI *Spawn(zavDict *def = nullptr, const zavVec3 &origin = zavVec3(), int sector = -1,
                 zavSpawnRecord *record = nullptr) {
        auto *ai = new zavAI;
        ai->m_pDefinition = def;
        ai->m_pSpawnRecord = record;
        ai->m_vOrigin = origin;
        if (sector >= 0) {
            ai->m_pSector = w.GetSector(sector);
            ai->LinkToSector();
        }
        zavPosedRenderModel::Of(ai).SetInitialAnim(&file);
        ai->CallSpawn();
        return ai;
    }

    // A pawn at origin; its spawn makes it the game's player.
    zavPuppet *SpawnPlayer(const zavVec3 &origin) {
        auto *p = new zavPuppet;
        p->m_vOrigin = origin;
        p->CallSpawn();
        p->m_vOrigin = origin;
        return p;
    }
    static void SetPlayer(zavPuppet *p) { zavGame::cLocal.m_pPlayerPuppet = p; }
    static void SetDifficulty(int difficulty) {
        zavDict &vars = zavGame::cLocal.GameVariables();
        const std::string value = std::to_string(difficulty);
        if (vars.Find("g_difficulty") != nullptr) {
            vars.SetValue("g_difficulty", value.c_str());
        } else {
            vars.Add("g_difficulty", value.c_str());
        }
    }
    static void SetDisco(bool on) {
        zavGame::cLocal.m_cheatFlags = on ? (zavGame::cLocal.m_cheatFlags | GCF_DISCO)
                                          : (zavGame::cLocal.m_cheatFlags & ~static_cast<uint32_t>(GCF_DISCO));
    }
    // A cinematic's playing state, or the idle camera.
    static void SetCinematic(bool on) { camera.state = on ? 2 : CINSTATE_IDLE; }

    zavFakeGameScripts pawnScripts;
    ExtendedDrawDistance extended;
    RecordingSounds sounds;
    SightCollision collision;
    animBlock_s file;
};
