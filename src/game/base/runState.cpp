// The game's run-time state: defaults, game speed easing, difficulty, cheats.
#include "game/base/runState.h"

#include "game/game.h"
#include "platform/achievements.h"
#include "platform/system.h"

// Holds the state and eases the game speed: SetGameSpeed only stores a target and a blend, and the
// speed moves when TickSpeed runs. Reset restores the variables, speed and pause but leaves the
// blend, cheat state and level-failed flag as they were.
ZAV_RUN_OBJECT(zavRunState, runState);

void zavRunState::Reset() {
    m_gameVariables.Empty();
    static const char *const variables[][2] = {
        {"g_difficulty", "1"},    {"g_newgame", "0"},        {"g_startmap", "none"},
        {"g_restartmap", "none"}, {"g_trainingmap", "none"}, {"g_creditsmap", "none"},
        {"g_hubmapid", "0"},      {"g_hubwarptid", "0"},     {"g_resetboss", "0"},
    };
    for (const auto &v : variables) {
        m_gameVariables.Add(v[0], v[1]);
    }
    m_gameSpeed = 1.0f;
    m_targetGameSpeed = 1.0f;
    m_bPaused = false;
}

void zavRunState::TickSpeed() {
    const double current = m_gameSpeed;
    // Closes 1/blend of the remaining gap: from 1.0 toward 0.2 with blend 60, the first tick gives
    // about 0.987.
    const double next = current + (1.0 / m_gameSpeedBlend) * (static_cast<double>(m_targetGameSpeed) - current);
    m_gameSpeed = static_cast<float>(next);
    // Each step covers just a fraction of the gap, so the last 0.01 up to full speed is jumped.
    if (m_targetGameSpeed >= 1.0f && m_gameSpeed >= 0.99f) {
        m_gameSpeed = 1.0f;
    }
}

void zavRunState::SetGameSpeed(float target, float blend) {
    m_targetGameSpeed = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
    // Also keeps a NaN blend out of the division.
    m_gameSpeedBlend = blend >= 1.0f ? blend : 1.0f;
}

int zavRunState::GetDifficulty() const {
    int difficulty = 1;
    m_gameVariables.GetInt("g_difficulty", difficulty, 1);
    return difficulty;
}

void zavRunState::EnableCheats() {
    // No warning either when SetCheatsUsed has already set the mark.
    if (CheatsUsed()) {
        return;
    }
    sys->Warning("Cheats have been enabled. All achievements will be disabled.\n");
    SetCheatsUsed(true);
}

void zavRunState::SetCheatsUsed(bool used) {
    m_bCheatsUsed = used;
    if (socialAchievements != nullptr) {
        socialAchievements->SetCheatsUsed(used);
    }
}

void zavRunState::AbandonLevel() {
    // Stays set until SetLevelFailed clears it.
    m_bLevelFailed = true;
    m_pendingState = GS_NONE;
}
