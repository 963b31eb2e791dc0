// Shared set-up of the AI tests: a spawned zavAI reading the game's own
// difficulty, cheats, extended draw distance and pawn and the camera's
// cinematic state, with recording hooks for sounds, an animation file of
// chosen ids, and a floor to stand on (or the sample map) where the
// collision model decides line of sight.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/dict.h"
#include "game/actors/noiseEvents.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/animation/animation.h"
#include "game/base/levelPawn.h"
#include "game/base/runState.h"
#include "game/extendedDrawDistance.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/objectManager.h"
#include "game/world/sector.h"
#include "game/world/worldEventsFixture.h"
#include "support/actorAnimation.h"
#include "support/playerFakes.h"
#include "support/posedRenderModel.h"
#include "support/shaderSoundFakes.h"
#include "support/worldFakes.h"

// The floor the AIs stand on: squares of 100 over (-3250, -3250) ..
// (3250, 3250), ceiling at 256. A column walls off one square: AHEAD the
// one over (-50, 150) .. (50, 250), in the way from the origin toward +y;
// EAST the one over (150, -50) .. (250, 50), toward +x.
enum aiColumn { NO_COLUMN, COLUMN_AHEAD, COLUMN_EAST };
inline writtenMap_s AIFloor(aiColumn column = NO_COLUMN) {
    constexpr int SQUARES = 65;
    writtenMap_s m = GridMap(SQUARES, SQUARES, 100, 1, [](int) { return 0; });
    for (writtenVertex3_s &v : m.vertices) {
        v.x -= 3250;
        v.y -= 3250;
    }
    for (int k = 0; k < 2; k++) {
        m.cells[0].min[k] -= 3250;
        m.cells[0].max[k] -= 3250;
    }
    if (column != NO_COLUMN) {
        const int i = column == COLUMN_AHEAD ? 32 : 34;
        const int j = column == COLUMN_AHEAD ? 34 : 32;
        const int a = 2 * (j * SQUARES + i);
        // Its two sectors keep only their link to each other.
        for (size_t k = 0; k < m.sectors.size(); k++) {
            const bool inside = k == static_cast<size_t>(a) || k == static_cast<size_t>(a + 1);
            for (int &l : m.sectors[k].link) {
                if ((l == a || l == a + 1) != inside && l >= 0) {
                    l = -1;
                }
            }
        }
    }
    return m;
}

// The sound shaders the AIs play.
using RecordingSounds = zavRecordingShaderSounds;

class AITest : public WorldTest {
protected:
    void SetUp() override {
        gameScripts.Install(&pawnScripts);
        sounds.Install();
        zavRecordingShaderSounds::Mount({"sounds/shaders/generic_66_empty.zsnd", AI_TELEPORT_SOUND});
        ASSERT_TRUE(LoadWithoutActors(AIFloor()));
        noiseEvents.Clear();
        runState.SetCheatFlags(0);
        // As a level start pairs them: the actors' decisions draw from a seed of their own.
        zavMath::SetRawSeed(12345);
        runState.Reseed(zavMath::GetSeed());
    }
    void TearDown() override {
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
        runState.SetCheatFlags(0);
        runState.GameVariables().Empty();
        camera.SetCinematicState(CINSTATE_IDLE);
        gameScripts.Install(nullptr);
        sounds.Uninstall();
        noiseEvents.Clear();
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

    // One whose animation is done: it takes its next move at once.
    zavAI *SpawnStopped(zavDict *def, const zavVec3 &origin = zavVec3(), int sector = -1,
                        zavSpawnRecord *record = nullptr) {
        zavAI *ai = Spawn(def, origin, sector, record);
        zavAnimStateTestAccess::Fields(AnimationOf(ai)).flags = zavAnimState::ANF_STOPPED;
        return ai;
    }
    // Whether id is one of ids.
    static bool In(int id, std::initializer_list<int> ids) {
        for (int i : ids) {
            if (i == id) {
                return true;
            }
        }
        return false;
    }

    // An AI spawned the way the factory does it, with a render model of the
    // fixture's animation file (no animations until MakeAnims).
    zavAI *Spawn(zavDict *def = nullptr, const zavVec3 &origin = zavVec3(), int sector = -1,
                 zavSpawnRecord *record = nullptr) {
        auto *ai = new zavAI;
        ai->UseDefinition(def);
        ai->AttachSpawnRecord(record);
        ai->SetOrigin(origin);
        // Without a sector named, the one it stands in.
        ai->AssumeSector(sector >= 0 ? w.GetSector(sector) : w.FindSector(nullptr, origin));
        if (ai->Sector() != nullptr) {
            ai->LinkToSector();
        }
        zavPosedRenderModel::Of(ai).SetInitialAnim(&file);
        ai->CallSpawn();
        return ai;
    }

    // A pawn at origin; its spawn makes it the level's pawn, which the
    // player object takes.
    zavPuppet *SpawnPlayer(const zavVec3 &origin) {
        auto *p = new zavPuppet;
        p->SetOrigin(origin);
        p->CallSpawn();
        gamePlayer.TakePawn();
        p->SetOrigin(origin);
        p->AssumeSector(w.FindSector(nullptr, origin));
        if (p->Sector() != nullptr) {
            p->LinkToSector();
        }
        return p;
    }
    static void SetPlayer(zavPuppet *p) {
        levelPawn.Set(p);
        gamePlayer.TakePawn();
    }
    static void SetDifficulty(int difficulty) {
        zavDict &vars = runState.GameVariables();
        const std::string value = std::to_string(difficulty);
        if (vars.Find("g_difficulty") != nullptr) {
            vars.SetValue("g_difficulty", value.c_str());
        } else {
            vars.Add("g_difficulty", value.c_str());
        }
    }
    static void SetDisco(bool on) { runState.SetCheats(GCF_DISCO, on); }
    // A cinematic's playing state, or the idle camera; the minds see it
    // through the level's record the game's camera keeps.
    static void SetCinematic(bool on) { camera.SetCinematicState(on ? CINSTATE_FADEIN_SHOT : CINSTATE_IDLE); }

    zavFakeGameScripts pawnScripts;
    ExtendedDrawDistance extended;
    RecordingSounds sounds;
    animBlock_s file;
};
