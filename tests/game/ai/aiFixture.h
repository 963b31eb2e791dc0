// Shared set-up of the AI tests: a spawned zavAI with recording hooks for
// gameplay, the not-yet-built moves and the collision trace (which decides
// line of sight), an animation file of chosen ids, and the sample map.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/dict.h"
#include "game/ai/ai.h"
#include "game/animation.h"
#include "game/gameLocal.h"
#include "game/sector.h"
#include "game/worldFixture.h"

// Records every step the think hands over; busy answers are settable.
class RecordingMoves : public zavAIMoves {
public:
    bool RegenerationStep(zavAI *ai) override { return Call(ai, "Regeneration", regenBusy); }
    void MeltStep(zavAI *ai) override { Call(ai, "Melt"); }
    bool TeleportStep(zavAI *ai) override { return Call(ai, "Teleport", teleportBusy); }
    void TurnStep(zavAI *ai) override { Call(ai, "Turn"); }
    void StationaryTurn(zavAI *ai) override { Call(ai, "StationaryTurn"); }
    void WaterStep(zavAI *ai) override { Call(ai, "Water"); }
    void LandingStep(zavAI *ai) override { Call(ai, "Landing"); }
    void DeadInWater(zavAI *ai, bool second) override { Call(ai, second ? "DeadInWater2" : "DeadInWater"); }
    void TeleportMove(zavAI *ai) override { Call(ai, "TeleportMove"); }
    void Rush(zavAI *ai) override { Call(ai, "Rush"); }
    void StationaryAttack(zavAI *ai) override { Call(ai, "StationaryAttack"); }
    void IdleMove(zavAI *ai) override { Call(ai, "IdleMove"); }
    void AlertedMove(zavAI *ai) override { Call(ai, "AlertedMove"); }
    bool TeleportDecision(zavAI *ai) override { return Call(ai, "TeleportDecision", teleportDecision); }
    void Chase(zavAI *ai) override { Call(ai, "Chase"); }
    void RegenerationStartCheck(zavAI *ai) override { Call(ai, "RegenStart"); }

    bool Has(const std::string &name) const {
        for (const std::string &c : calls) {
            if (c == name) return true;
        }
        return false;
    }
    std::string Joined() const {
        std::string s;
        for (const std::string &c : calls) s += c + " ";
        return s;
    }

    std::vector<std::string> calls;
    bool regenBusy = false;
    bool teleportBusy = false;
    bool teleportDecision = false;
    std::function<void(zavAI *, const std::string &)> onCall;

private:
    bool Call(zavAI *ai, const char *name, bool result = false) {
        calls.push_back(name);
        if (onCall) onCall(ai, name);
        return result;
    }
};

class TestGameHooks : public zavAIGameHooks {
public:
    int Difficulty() override { return difficulty; }
    bool DiscoMode() override { return disco; }
    float ExtendedDrawDistanceSquared() override { return extended; }
    zavActor *Player() override { return player; }
    int difficulty = 1;
    bool disco = false;
    float extended = 0.0f;
    zavActor *player = nullptr;
};

// Line of sight: a blocked trace stops at fraction 0.
class SightCollision : public zavWorldObjectCollision {
public:
    void MoveObject(zavWorldObject *, uint32_t) override { traces++; }
    bool TraceHit() const override { return blocked; }
    float TraceFraction() const override { return blocked ? 0.0f : 1.0f; }
    bool blocked = false;
    int traces = 0;
};

class AnimFileModel : public zavAnimStateModel {
public:
    animBlock_s *AnimFile(zavActor *) override { return file; }
    animBlock_s *file = nullptr;
};

class AITest : public WorldTest {
protected:
    void SetUp() override {
        SetAIGameHooks(&game);
        SetAIMoves(&moves);
        SetWorldObjectCollision(&collision);
        SetAnimStateModel(&model);
        zavAI::ClearNoiseEvents();
        zavGame::cLocal.m_cheatFlags = 0;
        zavMath::SetRawSeed(12345);
    }
    void TearDown() override {
        zavGame::cLocal.RemoveAllObjects();
        SetAIGameHooks(nullptr);
        SetAIMoves(nullptr);
        SetWorldObjectCollision(nullptr);
        SetAnimStateModel(nullptr);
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
        model.file = &file;
    }

    // An AI spawned the way the factory does it.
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
    RecordingMoves moves;
    SightCollision collision;
    AnimFileModel model;
    animBlock_s file;
};
