// Shared set-up of the AI tests: a spawned zavAI with recording hooks for
// gameplay, sounds and the collision trace (which decides line of sight and
// the avoidance probes), an animation file of chosen ids, and the sample map.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/dict.h"
#include "game/ai/ai.h"
#include "game/animation.h"
#include "game/gameLocal.h"
#include "game/sector.h"
#include "game/worldFixture.h"
#include "support/posedRenderModel.h"
#include "support/worldFakes.h"

class TestGameHooks : public zavFakeAIGameHooks {
public:
    int Difficulty() override { return difficulty; }
    bool DiscoMode() override { return disco; }
    float ExtendedDrawDistanceSquared() override { return extended; }
    zavActor *Player() override { return player; }
    bool CinematicRunning() override { return cinematic; }
    int difficulty = 1;
    bool disco = false;
    bool cinematic = false;
    float extended = 0.0f;
    zavActor *player = nullptr;
};

// Line of sight: a blocked trace stops at fraction 0. Moves do not move
// unless moves is set (then the object goes the whole way and keeps its sector).
class SightCollision : public zavFakeFreeMover {
public:
    void MoveObject(zavWorldObject *obj, uint32_t) override {
        traces++;
        if (moves) obj->m_vOrigin = obj->m_vOrigin + obj->m_vMovement;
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
class RecordingSounds : public zavFakeGameObjectSounds {
public:
    void PlayShader(const char *shader, float, zavGameObject *, const zavVec3 *, int, int) override {
        played.push_back(shader);
    }
    std::vector<std::string> played;
};

class AITest : public WorldTest {
protected:
    void SetUp() override {
        SetAIGameHooks(&game);
        SetGameObjectSounds(&sounds);
        SetWorldObjectCollision(&collision);
        zavAI::ClearNoiseEvents();
        zavGame::cLocal.m_cheatFlags = 0;
        zavMath::SetRawSeed(12345);
    }
    void TearDown() override {
        zavGame::cLocal.RemoveAllObjects();
        SetAIGameHooks(nullptr);
        SetGameObjectSounds(nullptr);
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

    zavActor *SpawnPlayer(const zavVec3 &origin) {
        auto *p = new zavActor;
        p->m_vOrigin = origin;
        p->CallSpawn();
        game.player = p;
        return p;
    }

    TestGameHooks game;
    RecordingSounds sounds;
    SightCollision collision;
    animBlock_s file;
};
