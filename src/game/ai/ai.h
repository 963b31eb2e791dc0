// zavAI: the enemy actor. A zavActor with the state of a hunting creature:
// ranges (all kept squared), agitation, a leash, regenerations, difficulty
// scaling of its animations and the aiFlags bit word. The world ticks it once
// per game tick; each think hears the player's noise events, looks for its
// target, raises and decays agitation and hands over to the move of its
// agitation state (0 idle, 1 alerted, 2 chasing).
//
//   zavAI *ai = static_cast<zavAI *>(objectManager.ConstructObject("zavAI"));
//   ai->UseDefinition(def);        // "ai." keys are read by the spawn routine
//                                  // into its tuning (aiTuning_s, SetTuning)
//   ai->CallSpawn();
//   ai->OnBeginLevel();            // regenerations, spawn-record ranges and bits
//   noiseEvents.Add(AINOISE_LOUD, point, 0);   // the player's noises
//   ai->Tick();                    // once per game tick
//   noiseEvents.Clear();           // once per play-loop tick
//
// Definitions and spawn records come from mods and maps: a missing key keeps
// its default, and nothing read from them is used as an index. The moves of
// the moves (aiMove.cpp: turning, running, idling, attacks) and the body's
// life (aiDamage.cpp: damage, death, blasts, melting, regeneration,
// teleports) are steps of the think, public so that each can be run alone.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/actors/actor.h"

class zavAI;

// aiFlags bits.
enum zavAIFlags : uint32_t {
    AIF_ATTACKING = 0x1,
    AIF_WASSOLID = 0x2,
    AIF_FIRSTATTACK = 0x4,
    AIF_HEARDLOUDNOISE = 0x8,
    AIF_BLOWNAWAY = 0x10,
    AIF_GOBACKTOLEASH = 0x20,
    AIF_RESURRECT = 0x40,
    AIF_RESURRECT2 = 0x80,  // as AIF_RESURRECT
    AIF_REGENERATING = 0x100,
    AIF_SEETARGET = 0x200,
    AIF_NOCHASE = 0x400,
    AIF_REGENERATEANIM = 0x800,
    AIF_NOTHINK = 0x1000,
    AIF_RUNNING = 0x2000,
    AIF_GETATTENTION = 0x4000,
    AIF_REGENDELAY = 0x8000,
    AIF_HEARDQUIETNOISE = 0x10000,
    AIF_AWAYFROMLEASH = 0x20000,
    AIF_TELEPORTAWAY = 0x40000,
    AIF_TELEPORTMOVESLOW = 0x80000,
    AIF_TELEPORTING = 0x100000,
    AIF_TELEPORTIN = 0x200000,
    AIF_WAITFORCYCLE = 0x400000,
    AIF_DAMAGEPANIC = 0x800000,

    // A teleport in progress, and one the chase must not interrupt.
    AIF_TELEPORTMASK = AIF_TELEPORTAWAY | AIF_TELEPORTING | AIF_TELEPORTIN,
    AIF_TELEPORTBUSY = AIF_TELEPORTING | AIF_TELEPORTIN | AIF_WAITFORCYCLE,
};

// The script enumeration EnumAIFlags: name and value, for the script binder.
struct zavAIScriptFlag {
    const char *name;
    uint32_t value;
};
extern const zavAIScriptFlag aiScriptFlags[7];

// Sound shader played when a regenerated AI reappears (the player's teleport
// pickup sound).
extern const char *const AI_TELEPORT_SOUND;

// A cinematic runs (the camera's state is not idle): no attack choices.
bool AI_CinematicRunning();

// The AI's tuning: what a definition's "ai." keys give (AI_ReadTuning), the
// spawn record's ranges and the spawn flags' attacks then change. A record of
// values, not state: its fields are public by design, and the AI takes it
// whole (zavAI::SetTuning). Ranges are kept squared, as the AI compares them
// with squared distances. The defaults are an AI's without a definition: no
// ranges; a definition's missing key has the reader's default instead.
struct aiTuning_s {
    float meleeRange = 0.0f;
    float attackRange = 0.0f;
    float leashRadius = 0.0f;  // 0: no leash
    float sightRange = 0.0f;
    float quietRange = 0.0f;
    float loudRange = 0.0f;
    float sightFOV = 0.785f;
    float spanWidth = 2.5f;
    float desiredYawSpeed = 1.0f;
    float drawDistanceFactor = 1.0f;
    int32_t attackChance = 100;
    int32_t maxRegenerations = 0;  // at each level start, 0 to this many
    uint32_t attackBits = 0;
    uint32_t meleeAttackBits = 0;
    bool altStance = false;
    bool noKnockBack = false;
    bool canTeleport = false;
    bool teleportMove = false;
    bool noSharpTurning = false;
    bool chaseInWater = false;
    bool discoDances = false;
};

// The "ai." keys of a definition: a missing key keeps its default (ranges
// 8, 80, 200, 200, 20 and 150 x GAME_SCALE), a number's text without a digit
// reads as 0, so "nan" and "inf" never become ranges.
aiTuning_s AI_ReadTuning(const zavDict &def);

class zavAI : public zavActor {
    ZAV_CLASS_PROTOTYPE(zavAI);

public:
    static constexpr int MAX_AGITATION = 299;
    static constexpr float GAME_SCALE = 10.24f;

    // Animation ids the think itself starts.
    static constexpr int ANIM_IDLE = 0;
    static constexpr int ANIM_IDLE_ALT = 129;
    static constexpr int ANIM_IDLE_WATER = 2509;
    static constexpr int ANIM_WALK = 1;
    static constexpr int ANIM_LOOKAROUND = 2550;

    zavAI();

    // Init from definition (the class record's spawn routine, after the
    // actor's): the "ai." keys, the difficulty, the leash.
    void Spawn();

    const aiTuning_s &Tuning() const { return m_tuning; }
    // The whole tuning at once; a think under way keeps its state.
    void SetTuning(const aiTuning_s &tuning) { m_tuning = tuning; }

    void Tick() override;
    void Remove() override;
    void PrintInfo(FILE *f) override;
    void OnActivate(zavWorldObject *instigator) override;
    void OnBeginLevel() override;
    void OnSleep() override;
    void OnRestore() override;
    bool BodyDecay(float &time) const override {
        time = m_decayTime;
        return true;
    }
    // Blasts a dead body, ignores damage while regenerating or not thinking,
    // panics, switches target to the attacker, scales by difficulty.
    void OnDamage(zavWorldObject *instigator, zavDict *def, int amount) override;
    void OnDeath(zavWorldObject *killer, zavDict *def) override;

    // Reads g_difficulty: 2 and 3 speed up the animations and shorten blends.
    void UpdateDifficulty();
    // health = the spawn record's; nothing without one.
    void ResetHealth();
    // The attacks, melee sets, teleport, stance and thinking the spawn flag
    // words grant (added to what the definition gave).
    void ApplySpawnFlagAttacks();

    // Agitation.
    void RaiseAgitation(int amount);
    // Every 15th call takes amount off.
    void DecayAgitation(int amount);
    int AgitationState() const { return m_agitation / 100; }

    // There is a target and it is an actor with health above 0.
    bool TargetAlive() const;
    zavActor *TargetActor() const;
    // -1 (no-interrupt cleared), 0 (not yet), 1 (done), 2 (cycle completed).
    int AnimFinished();
    int IdleAnimID();
    bool IdlePlaying();

    // Hearing and sight (one step of a think each).
    void Hear();
    bool SightTest(zavActor *candidate);
    void TargetUpkeep();

    // Animation helpers of the moves.
    // Adds amount / chaseSpeed (wrapped) to the yaw.
    void YawStep(float amount);
    // Weighted choice among the ids the model has; blends it in when forced
    // or when the current animation is done. True when one was chosen.
    bool PlayFromList(const int *ids, const int *weights, int count, bool force);
    bool PlayOne(int id, bool force);
    // Blends to the idle id whatever plays.
    void IdleAnimation();

    // ---- moves (aiMove.cpp) ----
    // The heading that GetAvoidanceAngle finds toward point, as a signed
    // turn from the current yaw.
    float AvoidanceYaw(const zavVec3 &point, float distance);
    // Turns toward a goal delta away; true when it faces it.
    bool Facing(float delta);
    // Works desiredYaw off at the current animation's turn rate.
    void TurnStep();
    void StationaryTurn();
    // Picks a turn or the run for a goal delta away.
    void RunStart(float delta);
    // True when the goal is dead ahead.
    bool Run(float delta);
    void WalkAhead();
    void IdleMove();
    void AlertedMove();
    void SwimMove(float delta);
    void StationaryAttack();
    void RangedAttack(float delta, bool face);
    void Chase();
    void Rush();
    void CallForHelp();
    // Only at water level 2 or more.
    void WaterStep();

    // ---- body (aiDamage.cpp) ----
    // Throws the AI away from source; false when nothing could be played.
    bool Blast(zavWorldObject *source, zavDict *def);
    void LandingStep();
    void MeltStep();
    bool BodyReady() const;
    // True while a regeneration runs (the think stops).
    bool RegenerationStep();
    void RegenerationStart();
    // Relocates around centre; false when the AI had to be killed or the
    // animation is not done.
    bool TeleportAtLocation(const zavVec3 &centre);
    // True when a teleport runs instead of the chase.
    bool TeleportDecision();
    // True while a teleport keeps the think busy.
    bool TeleportStep();
    void TeleportAway();
    void TeleportArrival();
    void TeleportMove();
    void DeadInWater(bool secondForm);
    // Kills the AI for good (no regeneration).
    void KillOff();

    // The AI's state, for reading (the inspector, the scene, tests).
    float AttackWaitTime() const { return m_attackWaitTime; }
    float DesiredYaw() const { return m_desiredYaw; }
    float DesiredYawSpeed() const { return m_tuning.desiredYawSpeed; }
    float ChaseSpeed() const { return m_chaseSpeed; }
    float AnimScalar() const { return m_animScalar; }
    float BlendScalar() const { return m_blendScalar; }
    uint32_t AIFlags() const { return m_aiFlags; }
    int32_t Agitation() const { return m_agitation; }
    int32_t AgitationLevel() const { return m_agitationLevel; }
    float AgitationTime() const { return m_agitationTime; }
    int32_t AttackChance() const { return m_tuning.attackChance; }
    int32_t Regenerate() const { return m_regenerate; }
    float RegenerateTime() const { return m_regenerateTime; }
    float RegenDelayTime() const { return m_regenDelayTime; }
    float DecayTime() const { return m_decayTime; }
    uint32_t AttackBits() const { return m_tuning.attackBits; }
    uint32_t MeleeAttackBits() const { return m_tuning.meleeAttackBits; }
    float DeadThreshold() const { return m_deadThreshold; }
    float MeleeRange() const { return m_tuning.meleeRange; }
    float AttackRange() const { return m_tuning.attackRange; }
    float SightRange() const { return m_tuning.sightRange; }
    float LoudRange() const { return m_tuning.loudRange; }
    float QuietRange() const { return m_tuning.quietRange; }
    float LeashRadius() const { return m_tuning.leashRadius; }
    float SightFOV() const { return m_tuning.sightFOV; }
    float SpanWidth() const { return m_tuning.spanWidth; }
    float TeleportTime() const { return m_teleportTime; }
    float DrawDistanceFactor() const { return m_tuning.drawDistanceFactor; }
    bool AltStance() const { return m_tuning.altStance; }
    bool NoKnockBack() const { return m_tuning.noKnockBack; }
    bool CanTeleport() const { return m_tuning.canTeleport; }
    bool MovesToTeleport() const { return m_tuning.teleportMove; }
    bool NoSharpTurning() const { return m_tuning.noSharpTurning; }
    bool ChaseInWater() const { return m_tuning.chaseInWater; }
    bool DiscoDances() const { return m_tuning.discoDances; }
    const zavVec3 &LeashOrigin() const { return m_vLeashOrigin; }
    const zavVec3 &StartOrigin() const { return m_vStartOrigin; }
    int32_t DifficultyMode() const { return m_difficultyMode; }
    bool TurnIdle() const { return m_bTurnIdle; }

    // The field the script API hands out by reference ("uint &AIFlags()",
    // docs/script-api.md). Only the script binder reaches it.
    struct ScriptFields {
        static uint32_t &AIFlags(zavAI *ai) { return ai->m_aiFlags; }
    };

protected:
    aiTuning_s m_tuning;
    float m_attackWaitTime;
    float m_desiredYaw;
    float m_chaseSpeed;
    float m_animScalar;
    float m_blendScalar;
    uint32_t m_aiFlags;
    int32_t m_agitation;
    int32_t m_agitationLevel;
    float m_agitationTime;
    int32_t m_regenerate;
    float m_regenerateTime;
    float m_regenDelayTime;
    float m_decayTime;
    float m_deadThreshold;
    float m_teleportTime;
    zavVec3 m_vLeashOrigin;
    zavVec3 m_vStartOrigin;
    int32_t m_difficultyMode;
    bool m_bTurnIdle;

private:
    // Tests put a think into a given moment (tests/game/ai/aiAccess.h).
    friend struct zavAITestAccess;

    // Step 4 and 15 of a think.
    bool AvoidWaterKill(int waterLevel);
    // Steps 13.1 to 13.12; false when the think stops there.
    bool Think(int waterLevel);
    float ExtendedSquared() const;
    // Steps 2 to 6 of TeleportAtLocation.
    bool TeleportTo(const zavVec3 &centre);
    // Back into the spawn record's sector at its position (a record given).
    void PutAtSpawnPoint();
};

// Where the AI's fields sit in a map's spawn record (the actor's placement
// takes values[0..9] and [15], shorts[0..3], ubytes[1], sbytes[0..1]).
// quietRange and sightFOV are floats stored in the words1 slots.
namespace aiSpawnRecord {
constexpr int ATTACK_RANGE = 10;  // values
constexpr int MELEE_RANGE = 11;
constexpr int LEASH_RADIUS = 12;
constexpr int SIGHT_RANGE = 13;
constexpr int LOUD_RANGE = 14;
constexpr int QUIET_RANGE = 0;    // words1, float bits
constexpr int SIGHT_FOV = 1;      // words1, float bits
constexpr int ATTACK_CHANCE = 0;  // ubytes
constexpr int REGENERATIONS = 2;  // sbytes

int RegenerationCount(const zavSpawnRecord &r);
int AttackChance(const zavSpawnRecord &r);
float QuietRange(const zavSpawnRecord &r);
float SightFOV(const zavSpawnRecord &r);
void SetQuietRange(zavSpawnRecord &r, float value);
void SetSightFOV(zavSpawnRecord &r, float value);
}  // namespace aiSpawnRecord

// ---- debugging aids (aiDebug.cpp) ----
// The console commands "debugai" (picks the AI under the player's view) and
// "cleardebugai"; the inspector draws the picked AI's fields every frame.

// Where the inspector's rows go; the default draws statistics lines.
class zavAIInspectorOutput {
public:
    virtual ~zavAIInspectorOutput() = default;
    virtual void Row(const char *label, const char *value);
    // The extra space after each group of rows.
    virtual void Gap();
};

// The inspected AI, or null. Only an AI still in the game's object list
// with the same object id counts, so a freed one is never touched.
zavAI *AI_InspectedAI();
void AI_SetInspectedAI(zavAI *ai);
// Once per drawn frame (the play loop's draw); null output draws on screen.
// Nothing without an inspected AI; a stale one ends the inspection.
void AI_DrawInspector(zavAIInspectorOutput *output = nullptr);
