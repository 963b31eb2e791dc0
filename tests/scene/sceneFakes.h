// The scene's game link for tests: no player, no cheats, no cinematic, no
// draw distance; actors keep their effect translucency and their trails.
// Each test overrides what it checks.
#pragma once

#include "game/actors/actor.h"
#include "scene/renderScene.h"

class FakeSceneGame : public zavSceneGameLink {
public:
    zavWorldObject *Player() override { return nullptr; }
    float SpiritModeTime() override { return 0.0f; }
    uint32_t CheatFlags() override { return 0; }
    float ExtendedDrawDistance() override { return 0.0f; }
    bool CinematicRunning() override { return false; }
    int SessionTime() override { return 0; }
    bool IsPlayerWeapon(zavActor * /*actor*/) override { return false; }
    void ActorLook(zavActor *actor, zavSceneActorLook &out) override {
        out = zavSceneActorLook();
        if (actor != nullptr) {
            const float a = actor->m_fxState.fxTrans;
            out.alpha = a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a);
        }
    }
    bool LightFxColors(zavFx * /*fx*/, zavVec4 & /*colour*/, zavVec4 & /*ambience*/) override { return false; }
    void *AttachedTrails(zavActor *actor) override {
        return actor != nullptr && !actor->m_attachments.IsEmpty() ? &actor->m_attachments : nullptr;
    }
};
