// The game's run-time state that every part of the game reads: the cheat
// flags and whether cheats were used, the game speed and time scale, the random seed, the pause and the
// game variables (difficulty, start and restart maps ...). It sits on the
// game's bottom floor so a room reads it without reaching the game object.
//
//   if (runState.CheatOn(GCF_INVINCIBLE)) ...
//   runState.SetGameSpeed(0.2f, 60.0f);   // eased there by TickSpeed
//   runState.GameVariables().Find("g_startmap");
//
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/dict.h"
#include "game/base/gameRun.h"

// Bits of zavRunState::CheatFlags().
enum : uint32_t {
    GCF_BIGHEADS = 0x1,     // render models scale head-tracked nodes
    GCF_TINYENEMIES = 0x2,  // actors that allow it shrink to 0.4
    GCF_INFINITEAMMO = 0x4,
    GCF_PURDYCOLORS = 0x8,  // static meshes drawn in debug colours
    GCF_SPIRITMODE = 0x10,
    GCF_INVINCIBLE = 0x20,
    GCF_FLY = 0x40,
    GCF_DISCO = 0x80,
    GCF_INFINITELIVES = 0x100,
    GCF_MAPALL = 0x200,
    GCF_SHOWENEMIES = 0x400,
};

class zavRunState : public zavRunObject {
public:
    zavRunState() : zavRunObject("zavRunState") {}
    ~zavRunState() { m_gameVariables.Empty(); }
    zavRunState(const zavRunState &) = delete;
    zavRunState &operator=(const zavRunState &) = delete;

    // The game variables a new start has, and speed 1, not paused.
    void Reset();

    bool Paused() const { return m_bPaused; }
    void SetPaused(bool paused) { m_bPaused = paused; }
    // Target clamped to 0..1, blend at least 1; the speed eases there per tick.
    void SetGameSpeed(float target, float blend);
    float TargetGameSpeed() const { return m_targetGameSpeed; }
    float GameSpeedBlend() const { return m_gameSpeedBlend; }
    // One tick of easing toward the target speed.
    void TickSpeed();
    zavDict &GameVariables() { return m_gameVariables; }
    // What scripts may put into the game variables, which every save holds:
    // at the cap a save is still far below the size a load reads
    // (zavPakFile::SizeLimit of a save's name).
    static constexpr int MAX_SCRIPT_GAME_VARIABLES = 16384;
    static constexpr int64_t MAX_SCRIPT_GAME_VARIABLE_BYTES = int64_t(4) << 20;
    // What one pair counts toward that: its record and its texts.
    static int64_t GameVariableBytes(int64_t keyLength, int64_t valueLength) {
        return static_cast<int64_t>(sizeof(zavKeyValue)) + keyLength + valueLength + 2;
    }
    // Game variable "g_difficulty"; 1 when missing.
    int GetDifficulty() const;
    // Marks the game as cheated (once: a warning); achievements stop.
    void EnableCheats();
    // The game was cheated (a cheat command, a save that says so); kept in
    // save games. Each change is told to the achievements, which refuse
    // reports while it is set.
    bool CheatsUsed() const { return m_bCheatsUsed; }
    void SetCheatsUsed(bool used);

    // The game state machine (game.h's GS_ values), which the game object
    // switches; a pending state of 0 asks for nothing.
    int GameState() const { return m_gameState; }
    void SetGameState(int state) { m_gameState = state; }
    int PendingState() const { return m_pendingState; }
    void SetPendingState(int state) { m_pendingState = state; }
    // A level that cannot be played (its map failed to load, it has no
    // player start): out of it next tick, to the title with the failure box.
    void AbandonLevel();
    // The last level was abandoned: the title shows the failure box.
    bool LevelFailed() const { return m_bLevelFailed; }
    void SetLevelFailed(bool failed) { m_bLevelFailed = failed; }

    // The current game speed: scales gravity and actor movement. Setting it
    // jumps there for this tick; TickSpeed eases it on toward the target.
    float GameSpeed() const { return m_gameSpeed; }
    void SetCurrentGameSpeed(float speed) { m_gameSpeed = speed; }
    // Scales effect and animation steps.
    float TimeScale() const { return m_timeScale; }
    void SetTimeScale(float scale) { m_timeScale = scale; }
    // The level's seed, drawn from the shared generator at each level start.
    uint32_t RandomSeed() const { return m_randomSeed; }
    void Reseed(uint32_t seed) { m_randomSeed = seed; }
    // One step of the actors' decision generator on the seed; the new seed.
    uint32_t StepRandomSeed() {
        m_randomSeed = m_randomSeed * 0x19660Du + 0x36071u;
        return m_randomSeed;
    }
    // GCF_ bits. SetCheats turns the bits given on or off, the others kept;
    // SetCheatFlags puts the whole word (a save's, the cheat menu's).
    uint32_t CheatFlags() const { return m_cheatFlags; }
    bool CheatOn(uint32_t bit) const { return (m_cheatFlags & bit) != 0; }
    void SetCheats(uint32_t bits, bool on) { m_cheatFlags = on ? (m_cheatFlags | bits) : (m_cheatFlags & ~bits); }
    void SetCheatFlags(uint32_t flags) { m_cheatFlags = flags; }
    // "freezeobjects": objects do not think.
    bool ObjectsFrozen() const { return m_bFreezeObjects; }
    void FreezeObjects(bool frozen) { m_bFreezeObjects = frozen; }

private:
    float m_gameSpeed = 1.0f;
    float m_timeScale = 1.0f;
    uint32_t m_randomSeed = 0;
    uint32_t m_cheatFlags = 0;
    bool m_bFreezeObjects = false;
    zavDict m_gameVariables;
    bool m_bCheatsUsed = false;
    float m_targetGameSpeed = 1.0f;
    float m_gameSpeedBlend = 1.0f;
    bool m_bPaused = false;
    int m_gameState = 0;
    int m_pendingState = 0;
    bool m_bLevelFailed = false;
};

// Made afresh by each run (gameRun.h).
extern zavRunState &runState;
