/*
 * Runs two map actors from their ticks alone. Spawn reads the settings from the actor definition;
 * each tick then runs the base actor, compares squared distance to the view and draws one random
 * chance, and only when both pass does it start one effect or sound. No count or timer is kept
 * between ticks.
 */
#include "game/actors/emitter.h"

#include <cmath>

#include "framework/dict.h"
#include "game/base/gameObject.h"
#include "game/base/hubTable.h"
#include "game/base/levelState.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/sound/soundShaderPlay.h"

ZAV_LISTED_CLASS_DECLARATION(zavActor, zavEmitter)
ZAV_LISTED_CLASS_DECLARATION(zavActor, zavAmbience)

namespace {

constexpr float BASE_DRAW_DISTANCE = 1024.0f;
constexpr float DEFAULT_DISTANCE = 1024.0f;
constexpr float RANDOM_SCALE = 255.0f;

// A tick passes when a random value in [0, 1) times 255 reaches randomness.
bool PassesRandomness(float randomness) { return zavMath::RandFloat() * RANDOM_SCALE >= randomness; }

}  // namespace

// ---- zavEmitter ----

zavEmitter::zavEmitter() : m_drawDistance(DEFAULT_DISTANCE), m_randomness(0.0f) {}

void zavEmitter::Spawn() {
    // Without a definition the constructor's 1024 stands, while a definition that lacks the key
    // gives 0.
    if (m_pDefinition == nullptr) {
        return;
    }
    const zavDict &d = *m_pDefinition;
    d.GetFloat("drawDistance", m_drawDistance, 0.0f);
    d.GetFloat("randomness", m_randomness, 0.0f);
    d.GetString("fxModel", m_fxModel);
}

void zavEmitter::Tick() {
    const float r = m_drawDistance + BASE_DRAW_DISTANCE;
    zavActor::Tick();

    const float d2 = (levelState.RenderView().origin - m_vOrigin).UnitSq();
    // A drawDistance of 512 gives a radius of 1536, compared as 2359296; the extended term is
    // added to that square, not to the radius. Out of range, no random number is drawn.
    if (!(d2 < r * r + hubTable.ExtendedDrawDistanceSquared()) || !PassesRandomness(m_randomness)) {
        return;
    }
    // Only the pitch turns the effect.
    const float half = static_cast<float>(m_pitch) * 0.5f;
    // Half-angle form about the x axis: a quarter turn gives about (0.707, 0, 0, 0.707).
    const zavQuat q(std::sin(half), 0.0f, 0.0f, std::cos(half));
    fxManager.Spawn(m_fxModel, this, vecZero, m_vOrigin, q, m_pSector, nullptr, true);
}

// ---- zavAmbience ----

zavAmbience::zavAmbience() : m_soundDistance(DEFAULT_DISTANCE), m_volume(0.0f), m_randomness(0.0f) {}

void zavAmbience::Spawn() {
    if (m_pDefinition == nullptr) {
        return;
    }
    const zavDict &d = *m_pDefinition;
    d.GetFloat("soundDistance", m_soundDistance, 0.0f);
    d.GetFloat("volume", m_volume, 0.0f);
    d.GetFloat("randomness", m_randomness, 0.0f);
    d.GetString("soundShader", m_soundShader);
}

void zavAmbience::Tick() {
    zavActor::Tick();

    const float d2 = (levelState.RenderView().origin - m_vOrigin).UnitSq();
    // The comparison is strict, so a soundDistance of 0 plays nothing, even at the view's own
    // position.
    if (!(m_soundDistance * m_soundDistance > d2) || !PassesRandomness(m_randomness)) {
        return;
    }
    zavVec3 dir(0.0f, 0.0f, 1.0f);
    dir.Randomize(zavMath::RandRange(0.0f, 1.0f));
    // Never from below.
    if (dir.z < 0.0f) {
        // Flattening only shortens the vector, so the point moves no farther out.
        dir.z = 0.0f;
    }
    const zavVec3 point = m_vOrigin + dir * SOUND_OFFSET;
    SoundShader_PlayShader(m_soundShader, m_volume, this, &point.x, false, false);
}
