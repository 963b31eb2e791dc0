// zavAITestAccess: the AI's think state, field by field, for tests that put
// a think into a given moment before stepping it. Its tuning goes in whole,
// through zavAI::SetTuning.
//
//   zavAITestAccess::Fields(ai).agitation = 150;
//   zavAITestAccess::Fields(ai).aiFlags |= AIF_SEETARGET;
//
// Code outside the tests goes through the AI's methods.
#pragma once

#include <cstdint>

#include "game/ai/ai.h"

struct zavAITestAccess {
    struct fields_s {
        float &attackWaitTime;
        float &desiredYaw;
        float &chaseSpeed;
        uint32_t &aiFlags;
        int32_t &agitation;
        int32_t &agitationLevel;
        float &agitationTime;
        int32_t &regenerate;
        float &regenerateTime;
        float &regenDelayTime;
        float &decayTime;
        float &deadThreshold;
        float &teleportTime;
        zavVec3 &leashOrigin;
        zavVec3 &startOrigin;
        int32_t &difficultyMode;
        bool &turnIdle;
    };
    static fields_s Fields(zavAI *ai) {
        return {ai->m_attackWaitTime, ai->m_desiredYaw,     ai->m_chaseSpeed,    ai->m_aiFlags,
                ai->m_agitation,      ai->m_agitationLevel, ai->m_agitationTime, ai->m_regenerate,
                ai->m_regenerateTime, ai->m_regenDelayTime, ai->m_decayTime,     ai->m_deadThreshold,
                ai->m_teleportTime,   ai->m_vLeashOrigin,   ai->m_vStartOrigin,  ai->m_difficultyMode,
                ai->m_bTurnIdle};
    }
};

// The AI's tuning with the fields a case needs changed, given back whole:
//   TuneAI(ai, [](aiTuning_s &t) { t.canTeleport = true; });
template <typename Change>
void TuneAI(zavAI *ai, Change change) {
    aiTuning_s t = ai->Tuning();
    change(t);
    ai->SetTuning(t);
}
