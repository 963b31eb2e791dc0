/*
 * Drives an enemy from its set-up to its decision in each tick. Tuning is read from the definition
 * first, and for a placed enemy the spawn record then overrides much of it at level start. Tick
 * handles water, regeneration, hearing and the target, then hands over to Think, which picks a
 * move. What links the steps is agitation: noises and sightings raise it, Think lets it decay, and
 * its state chooses between idling, being alerted and chasing. m_aiFlags carries the remaining
 * decisions from step to step, so the order of calls in Tick matters.
 */
#include "game/ai/ai.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "framework/dict.h"
#include "framework/str.h"
#include "game/actors/noiseEvents.h"
#include "game/actors/puppet.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/world/sector.h"
#include "game/world/world.h"

ZAV_LISTED_CLASS_DECLARATION(zavActor, zavAI)

const zavAIScriptFlag aiScriptFlags[7] = {
    {"AIF_ATTACKING", AIF_ATTACKING},     {"AIF_WASSOLID", AIF_WASSOLID}, {"AIF_BLOWNAWAY", AIF_BLOWNAWAY},
    {"AIF_NOCHASE", AIF_NOCHASE},         {"AIF_NOTHINK", AIF_NOTHINK},   {"AIF_RUNNING", AIF_RUNNING},
    {"AIF_TELEPORTING", AIF_TELEPORTING},
};

namespace {

// Spawn flag bits the AI reads.
constexpr uint32_t SF1_REGENERATEANIM = 0x80000000u;
constexpr uint32_t SF1_RUSH = 0x200;
constexpr uint32_t SF1_HUNTPLAYER = 0x2000;
constexpr uint32_t SF1_DEADINWATER2 = 0x8000;
constexpr uint32_t SF3_NOTHINK = 0x20;
constexpr uint32_t SF3_WALKONLY = 0x8;

// The area value the idle distance cull adds (the area's draw distance).
constexpr int AREA_CULL_VALUE = 3;
constexpr float CULL_EXTRA = 409.6f;

constexpr int RAISE_NOISE = 200;
constexpr int RAISE_SEEN = 300;
constexpr int DECAY = 7;
constexpr int DECAY_DEAD_TARGET = 15;

// Spawn flag -> attack bit copies made at level start.
struct zavBitCopy {
    int word;  // 1, 2 or 3: spawnFlags1..3
    uint32_t from;
    uint32_t to;
};
// Row {2, 0x40000000, 0x4} reads: if that bit is set in spawnFlags2, set attack bit 0x4.
const zavBitCopy s_attackBitCopies[] = {
    {1, 0x2, 0x1},      {1, 0x40, 0x2},     {2, 0x40000000, 0x4}, {2, 0x1000000, 0x10}, {2, 0x2000000, 0x20},
    {2, 0x20000, 0x40}, {2, 0x40000, 0x80}, {3, 0x100, 0x100},    {3, 0x200, 0x200},
};

const int s_discoIds[] = {3, 4, 6};
const int s_discoWeights[] = {1, 1, 1};

// Whether a definition number's text starts with a digit (after blanks, a
// sign and a point); the AI reads any other text as 0, so "nan" and "inf"
// never become ranges.
bool StartsWithDigit(const char *text) {
    while (*text == ' ' || *text == '\t') {
        text++;
    }
    if (*text == '-' || *text == '+') {
        text++;
    }
    if (*text == '.') {
        text++;
    }
    return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

// The default stands in for a missing key only. A key that is present but holds no leading number
// reads as 0.
void ReadInt(const zavDict &d, const char *key, int &out, int defaultValue) {
    out = defaultValue;
    const zavKeyValue *kv = d.Find(key);
    if (kv != nullptr) {
        out = static_cast<int>(std::strtol(kv->value.c_str(), nullptr, 10));
    }
}

void ReadBool(const zavDict &d, const char *key, bool &out) {
    int v = 0;
    ReadInt(d, key, v, 0);
    out = v != 0;
}

float Squared(float x) { return x * x; }

zavWorldObject *AsWorldObject(zavGameObject *obj) {
    return obj != nullptr && obj->InstanceOf(&zavWorldObject::Type) ? static_cast<zavWorldObject *>(obj) : nullptr;
}

float FloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t BitsFromFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

}  // namespace

// ---- spawn record ----

namespace aiSpawnRecord {
int RegenerationCount(const zavSpawnRecord &r) { return r.sbytes[REGENERATIONS]; }
int AttackChance(const zavSpawnRecord &r) { return r.ubytes[ATTACK_CHANCE]; }
// These two are floats kept as raw bits in integer words, so they must go through the bit copies;
// a plain cast would convert the integer's value instead.
float QuietRange(const zavSpawnRecord &r) { return FloatFromBits(r.words1[QUIET_RANGE]); }
float SightFOV(const zavSpawnRecord &r) { return FloatFromBits(r.words1[SIGHT_FOV]); }
void SetQuietRange(zavSpawnRecord &r, float value) { r.words1[QUIET_RANGE] = BitsFromFloat(value); }
void SetSightFOV(zavSpawnRecord &r, float value) { r.words1[SIGHT_FOV] = BitsFromFloat(value); }
}  // namespace aiSpawnRecord

// ---- hooks ----

const char *const AI_TELEPORT_SOUND = "sounds/shaders/generic_teleport.zsnd";

bool AI_CinematicRunning() { return levelState.CinematicState() != 0; }

// ---- construction and set-up ----

aiTuning_s AI_ReadTuning(const zavDict &d) {
    aiTuning_s t;
    static const struct {
        const char *key;
        float aiTuning_s::*field;
        float defaultValue;
    } floats[] = {
        {"ai.meleeRange", &aiTuning_s::meleeRange, 8.0f * zavAI::GAME_SCALE},
        {"ai.attackRange", &aiTuning_s::attackRange, 80.0f * zavAI::GAME_SCALE},
        {"ai.leashRadius", &aiTuning_s::leashRadius, 200.0f * zavAI::GAME_SCALE},
        {"ai.sightRange", &aiTuning_s::sightRange, 200.0f * zavAI::GAME_SCALE},
        {"ai.sightFOV", &aiTuning_s::sightFOV, 0.785f},
        {"ai.spanWidth", &aiTuning_s::spanWidth, 2.5f},
        {"ai.quietRange", &aiTuning_s::quietRange, 20.0f * zavAI::GAME_SCALE},
        {"ai.loudRange", &aiTuning_s::loudRange, 150.0f * zavAI::GAME_SCALE},
        {"ai.desiredYawSpeed", &aiTuning_s::desiredYawSpeed, 1.0f},
        {"ai.drawDistanceFactor", &aiTuning_s::drawDistanceFactor, 1.0f},
    };
    for (const auto &f : floats) {
        // GetFloat has to come first: its true result is what allows the pointer from Find to be
        // used without a null check.
        if (d.GetFloat(f.key, t.*f.field, f.defaultValue) && !StartsWithDigit(d.Find(f.key)->value.c_str())) {
            t.*f.field = 0.0f;
        }
    }
    ReadInt(d, "ai.attackChance", t.attackChance, 100);
    ReadInt(d, "ai.maxRegenerations", t.maxRegenerations, 0);
    ReadBool(d, "ai.altstance", t.altStance);
    ReadBool(d, "ai.noKnockBack", t.noKnockBack);
    ReadBool(d, "ai.teleport", t.canTeleport);
    ReadBool(d, "ai.teleportMove", t.teleportMove);
    ReadBool(d, "ai.noSharpTurning", t.noSharpTurning);
    ReadBool(d, "ai.chaseInWater", t.chaseInWater);
    ReadBool(d, "ai.discoDances", t.discoDances);

    t.meleeRange = Squared(t.meleeRange);
    t.attackRange = Squared(t.attackRange);
    t.leashRadius = Squared(t.leashRadius);
    t.sightRange = Squared(t.sightRange);
    t.quietRange = Squared(t.quietRange);
    t.loudRange = Squared(t.loudRange);
    return t;
}

// The scalars and the mode start at the values UpdateDifficulty gives for difficulty 1, so they
// hold until Spawn calls it.
zavAI::zavAI()
    : m_attackWaitTime(0.0f),
      m_desiredYaw(0.0f),
      m_chaseSpeed(1.0f),
      m_animScalar(1.0f),
      m_blendScalar(10.0f),
      m_aiFlags(0),
      m_agitation(0),
      m_agitationLevel(0),
      m_agitationTime(0.0f),
      m_regenerate(0),
      m_regenerateTime(0.0f),
      m_regenDelayTime(0.0f),
      m_decayTime(0.0f),
      m_deadThreshold(0.0f),
      m_teleportTime(0.0f),
      m_difficultyMode(1),
      m_bTurnIdle(false) {}

void zavAI::Spawn() {
    // Without a definition the tuning keeps the record's defaults: no ranges.
    if (m_pDefinition != nullptr) {
        SetTuning(AI_ReadTuning(*m_pDefinition));
    }
    // A placed enemy takes these at its level's start, from its record; one
    // spawned later has no level start to wait for.
    if (m_pSpawnRecord == nullptr) {
        ApplySpawnFlagAttacks();
    }

    UpdateDifficulty();

    // The leash point is dropped to the sector's floor, while the start point keeps the spawn
    // height.
    m_vLeashOrigin = m_vOrigin;
    m_vStartOrigin = m_vOrigin;
    m_desiredYaw = 0.0f;
    if (m_pSector != nullptr) {
        m_vLeashOrigin.z = m_pSector->FloorHeight(m_vOrigin);
    }
}

// Both scalars go into the Blend calls, the first as a factor on m_animSpeed: a speed of 4 is
// passed as 3.4 at difficulty 2 and as 2.4 at 3. Other difficulties share the default.
void zavAI::UpdateDifficulty() {
    m_difficultyMode = runState.GetDifficulty();
    switch (m_difficultyMode) {
        case 2:
            m_animScalar = 0.85f;
            m_blendScalar = 6.0f;
            break;
        case 3:
            m_animScalar = 0.6f;
            m_blendScalar = 4.0f;
            break;
        default:
            m_animScalar = 1.0f;
            m_blendScalar = 10.0f;
            break;
    }
}

// Bits are only added here, on top of what the definition set, so a repeated call changes nothing
// more.
void zavAI::ApplySpawnFlagAttacks() {
    const uint32_t words[4] = {0, m_spawnFlags1, m_spawnFlags2, m_spawnFlags3};
    for (const zavBitCopy &c : s_attackBitCopies) {
        if (words[c.word] & c.from) {
            m_tuning.attackBits |= c.to;
        }
    }
    if (m_spawnFlags1 & 0x10000)
        m_tuning.canTeleport = true;
    if (m_spawnFlags1 & 0x80000)
        m_tuning.meleeAttackBits |= 0x1;
    if (m_spawnFlags1 & 0x100000)
        m_tuning.meleeAttackBits |= 0x2;
    if (m_spawnFlags2 & 0x200000)
        m_tuning.altStance = true;
    if (m_spawnFlags3 & SF3_NOTHINK)
        m_aiFlags |= AIF_NOTHINK;
}

void zavAI::ResetHealth() {
    if (m_pSpawnRecord != nullptr) {
        m_health = m_pSpawnRecord->shorts[0];
    }
}

void zavAI::OnBeginLevel() {
    zavActor::OnBeginLevel();

    int maxRegen = m_tuning.maxRegenerations;
    if (m_pSpawnRecord != nullptr) {
        maxRegen = aiSpawnRecord::RegenerationCount(*m_pSpawnRecord);
    }
    // Outside data: a negative count means none, and max + 1 must not overflow.
    if (maxRegen < 0) {
        maxRegen = 0;
    } else if (maxRegen > INT_MAX - 1) {
        maxRegen = INT_MAX - 1;
    }
    m_regenerate = zavMath::RandMax(maxRegen + 1);
    if (m_regenerate > 0 && (m_spawnFlags1 & SF1_REGENERATEANIM)) {
        m_aiFlags |= AIF_REGENERATEANIM;
    } else {
        m_aiFlags &= ~AIF_REGENERATEANIM;
    }
    m_aiFlags &= ~AIF_REGENERATING;

    m_deadThreshold = 8.0f + 4.0f * zavMath::RandFloat();

    ResetHealth();

    if (m_clipFlags & CF_WALKWALLS) {
        m_clipFlags &= ~CF_COLLIDEFLOORS;
        m_clipFlags |= CF_DROPOFF;
    }

    if (m_pSpawnRecord == nullptr) {
        return;
    }
    ApplySpawnFlagAttacks();

    const zavSpawnRecord &r = *m_pSpawnRecord;
    // The record replaces what the definition gave. Its ranges are taken over without squaring, so
    // they must already be stored squared, as SightTest and Hear compare them with squared
    // lengths.
    m_tuning.attackChance = aiSpawnRecord::AttackChance(r);
    m_tuning.attackRange = r.values[aiSpawnRecord::ATTACK_RANGE];
    m_tuning.meleeRange = r.values[aiSpawnRecord::MELEE_RANGE];
    m_tuning.leashRadius = r.values[aiSpawnRecord::LEASH_RADIUS];
    m_tuning.sightRange = r.values[aiSpawnRecord::SIGHT_RANGE];
    m_tuning.loudRange = r.values[aiSpawnRecord::LOUD_RANGE];
    m_tuning.quietRange = aiSpawnRecord::QuietRange(r);
    m_tuning.sightFOV = aiSpawnRecord::SightFOV(r);
}

// ---- virtual slots ----

void zavAI::Remove() { zavActor::Remove(); }

void zavAI::OnActivate(zavWorldObject *instigator) { zavActor::OnActivate(instigator); }

void zavAI::OnRestore() {
    Remove();
    zavActor::OnRestore();
}

// Puts the AI to rest so that it wakes calm, without agitation or damage panic. One in the middle
// of a teleport refuses to sleep, and a non-thinking one without health is removed at this point.
void zavAI::OnSleep() {
    if ((m_aiFlags & AIF_TELEPORTMASK) || (m_spawnFlags3 & SF3_NOTHINK)) {
        return;
    }
    zavActor::OnSleep();
    if ((m_aiFlags & AIF_TELEPORTING) == 0) {
        IdleAnimation();
        m_animState.CompleteCycle();
        SetTarget(nullptr);
    }
    m_aiFlags &= ~AIF_DAMAGEPANIC;
    m_agitation = 0;
    m_agitationLevel = 0;
    if ((m_aiFlags & AIF_NOTHINK) && m_health < 1) {
        Remove();
    }
}

// Ranges are printed as stored, that is squared: 100 stands for a distance of 10.
void zavAI::PrintInfo(FILE *f) {
    zavActor::PrintInfo(f);
    auto F = [f](const char *name, float v) { std::fprintf(f, "%s = %f\n", name, static_cast<double>(v)); };
    auto I = [f](const char *name, long long v) { std::fprintf(f, "%s = %i\n", name, static_cast<int>(v)); };
    std::fprintf(f, "------------AI Info-------------\n");
    F("desiredYaw", m_desiredYaw);
    F("desiredYawSpeed", m_tuning.desiredYawSpeed);
    F("chaseSpeed", m_chaseSpeed);
    F("animScalar", m_animScalar);
    F("blendScalar", m_blendScalar);
    I("aiFlags", m_aiFlags);
    I("agitation", m_agitation);
    I("agitationLevel", m_agitationLevel);
    F("agitationTime", m_agitationTime);
    I("attackChance", m_tuning.attackChance);
    I("regenerate", m_regenerate);
    F("regenerateTime", m_regenerateTime);
    F("regenDelayTime", m_regenDelayTime);
    F("decayTime", m_decayTime);
    I("attackBits", m_tuning.attackBits);
    I("meleeAttackBits", m_tuning.meleeAttackBits);
    F("deadThreshold", m_deadThreshold);
    F("meleeRange", m_tuning.meleeRange);
    F("attackRange", m_tuning.attackRange);
    F("sightRange", m_tuning.sightRange);
    F("loudRange", m_tuning.loudRange);
    F("quietRange", m_tuning.quietRange);
    F("leashRadius", m_tuning.leashRadius);
    F("sightFOV", m_tuning.sightFOV);
    F("spanWidth", m_tuning.spanWidth);
    I("bAltStance", m_tuning.altStance);
    I("bNoKnockBack", m_tuning.noKnockBack);
    I("bCanTeleport", m_tuning.canTeleport);
    I("bTeleportMove", m_tuning.teleportMove);
    I("bNoSharpTurning", m_tuning.noSharpTurning);
    I("bChaseInWater", m_tuning.chaseInWater);
    std::fprintf(f, "vLeashOrigin = %s\n", m_vLeashOrigin.ToString().c_str());
    std::fprintf(f, "vStartOrigin = %s\n", m_vStartOrigin.ToString().c_str());
    I("difficultyMode", m_difficultyMode);
}

// ---- agitation and helpers ----

void zavAI::RaiseAgitation(int amount) {
    m_agitationTime = 0.0f;
    if (m_agitation < MAX_AGITATION + 1) {
        const long long a = static_cast<long long>(m_agitation) + amount;
        m_agitation = a > MAX_AGITATION ? MAX_AGITATION : static_cast<int32_t>(a);
    }
}

// Each call adds a fifteenth, so about fifteen calls pass before amount is taken off once. At 7 a
// time, an agitation of 300 needs 43 such steps to reach 0.
void zavAI::DecayAgitation(int amount) {
    m_agitationTime += 1.0f / 15.0f;
    if (m_agitationTime >= 1.0f) {
        m_agitation -= amount;
        if (m_agitation < 0) {
            m_agitation = 0;
        }
        m_agitationTime = 0.0f;
    }
}

zavActor *zavAI::TargetActor() const { return AsActor(m_pTarget); }

bool zavAI::TargetAlive() const {
    const zavActor *t = TargetActor();
    return t != nullptr && t->Health() > 0;
}

// Tells whether a new animation may start; callers test for anything but 0. 1 means stopped or
// through its cycle, 2 a completed cycle that failed the first test, for instance because it was
// waited for, and -1 that an uninterruptible animation has just been opened to interruption. It
// changes flags, so asking twice can give different answers.
int zavAI::AnimFinished() {
    const uint32_t flags = m_animState.Flags();
    if ((m_aiFlags & (AIF_BLOWNAWAY | AIF_WAITFORCYCLE)) == 0 &&
        (flags & (zavAnimState::ANF_STOPPED | zavAnimState::ANF_CYCLECOMPLETED)) != 0 &&
        (flags & zavAnimState::ANF_BLEND) == 0) {
        return 1;
    }
    if (flags & zavAnimState::ANF_NOINTERRUPT) {
        m_animState.AllowInterrupt();
        return -1;
    }
    if (flags & zavAnimState::ANF_CYCLECOMPLETED) {
        m_aiFlags &= ~AIF_WAITFORCYCLE;
        return 2;
    }
    return 0;
}

int zavAI::IdleAnimID() {
    if ((m_flags & AF_AVOIDWATER) == 0) {
        const int w = GetWaterLevel();
        if (w == WLT_BETWEEN || w == WLT_UNDER) {
            return ANIM_IDLE_WATER;
        }
    }
    return m_tuning.altStance ? ANIM_IDLE_ALT : ANIM_IDLE;
}

bool zavAI::IdlePlaying() {
    const int playing = m_animState.PlayingID();
    return playing >= 0 && playing == IdleAnimID();
}

// A faster chase turns less per step: 0.2 at chase speed 2 turns by 0.1. A speed of zero or less
// counts as 1, which avoids dividing by zero.
void zavAI::YawStep(float amount) {
    const float speed = m_chaseSpeed <= 0.0f ? 1.0f : m_chaseSpeed;
    m_yaw += zavAngle::Wrap(amount / speed);
}

// Picks an animation by weight among those CheckAnimID accepts. With three weights of 1, r is 0, 1
// or 2 and the last entry whose start does not exceed r wins, so r = 1 gives the second. True
// means that a choice existed, not that it plays: without force a running animation is left alone.
bool zavAI::PlayFromList(const int *ids, const int *weights, int count, bool force) {
    long long sum = 0;
    for (int i = 0; i < count; i++) {
        if (m_animState.CheckAnimID(ids[i])) {
            sum += weights[i];
        }
    }
    if (sum <= 0) {
        return false;
    }
    const long long r = zavMath::Rand() % sum;
    long long start = 0;
    int chosen = -1;
    for (int i = 0; i < count; i++) {
        if (!m_animState.CheckAnimID(ids[i])) {
            continue;
        }
        if (start <= r) {
            chosen = ids[i];
        }
        start += weights[i];
    }
    if (force || (m_animState.Flags() & (zavAnimState::ANF_STOPPED | zavAnimState::ANF_CYCLECOMPLETED))) {
        m_animState.Blend(chosen, m_animScalar * m_animSpeed, m_blendScalar,
                          zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION);
        m_chaseSpeed = 1.0f;
        m_bTurnIdle = false;
    }
    return true;
}

bool zavAI::PlayOne(int id, bool force) {
    const int weight = 1;
    return PlayFromList(&id, &weight, 1, force);
}

void zavAI::IdleAnimation() {
    m_animState.Blend(IdleAnimID(), m_animScalar * m_animSpeed, m_blendScalar,
                      zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION);
    m_chaseSpeed = 1.0f;
}

// The factor scales a squared distance, so a factor of 4 doubles the reach.
float zavAI::ExtendedSquared() const { return m_tuning.drawDistanceFactor * hubTable.ExtendedDrawDistanceSquared(); }

// ---- hearing, sight and target upkeep ----

void zavAI::Hear() {
    if ((m_flags & AF_DEAD) || (m_aiFlags & (AIF_NOTHINK | AIF_GOBACKTOLEASH))) {
        return;
    }
    const zavVec3 ear(m_vOrigin.x, m_vOrigin.y, m_vOrigin.z + m_height * 0.5f);
    const int n = noiseEvents.Num();
    for (int i = 0; i < n; i++) {
        const aiNoiseEvent_s &ev = noiseEvents.At(i);
        uint32_t bit;
        float range;
        if (ev.type == AINOISE_QUIET) {
            bit = AIF_HEARDQUIETNOISE;
            range = m_tuning.quietRange;
        } else if (ev.type == AINOISE_LOUD) {
            bit = AIF_HEARDLOUDNOISE;
            range = m_tuning.loudRange;
        } else {
            continue;
        }
        m_aiFlags &= ~bit;
        // The distance first: only a noise in range draws a random number.
        if ((ev.point - ear).UnitSq() <= range && (zavMath::RandByte() & 3) == 0) {
            RaiseAgitation(RAISE_NOISE);
            m_aiFlags |= bit;
        }
    }
}

// Decides whether the candidate is seen, and sets the target on the way. The target is set before
// the angle and line of sight tests, so a false result can still leave the candidate as target.
// Damage panic lifts the limits on distance and angle, but not the CanSee test.
bool zavAI::SightTest(zavActor *candidate) {
    if (candidate == nullptr) {
        return false;
    }
    if (candidate->Health() < 1) {
        m_aiFlags &= ~AIF_SEETARGET;
        return false;
    }
    const float d2 = (candidate->Origin() - m_vOrigin).UnitSq();
    // Both terms are squares, so the reaches do not simply add up: 3 and 4 give 5, not 7.
    if (d2 > m_tuning.sightRange + ExtendedSquared() && (m_aiFlags & AIF_DAMAGEPANIC) == 0) {
        m_aiFlags &= ~AIF_SEETARGET;
        SetTarget(nullptr);
        return false;
    }
    // A target already in sight at full agitation is taken as still seen, and the checks below run
    // on one game tick in 64.
    if ((m_aiFlags & AIF_SEETARGET) && candidate == m_pTarget && AgitationState() == 2 && (m_gameTicks % 64) != 0) {
        return true;
    }
    SetTarget(candidate);
    // The limit applies to each side: 0.785 admits turns from -0.785 to 0.785.
    if ((m_aiFlags & AIF_DAMAGEPANIC) == 0 && std::fabs(GetTurnYaw(candidate->Origin())) > m_tuning.sightFOV) {
        return false;
    }
    if (!CanSee(candidate, 2)) {
        return false;
    }
    RaiseAgitation(RAISE_SEEN);
    if ((m_aiFlags & AIF_SEETARGET) == 0) {
        m_animState.CompleteCycle();
    }
    m_aiFlags |= AIF_SEETARGET;
    return true;
}

// Ordinary AIs drop a target that has died. Hunters do not drop it here, but take the player's
// pawn whenever they have no target, without needing to see it.
void zavAI::TargetUpkeep() {
    if ((m_spawnFlags1 & SF1_HUNTPLAYER) == 0) {
        const zavActor *t = TargetActor();
        if (t != nullptr && t->Health() < 1) {
            SetTarget(nullptr);
        }
    } else if (m_pTarget == nullptr) {
        zavActor *player = levelPawn.Puppet();
        if (player != nullptr) {
            SetTarget(player);
            RaiseAgitation(RAISE_SEEN);
        }
    }
}

// ---- the think ----

bool zavAI::AvoidWaterKill(int waterLevel) {
    if ((m_flags & AF_AVOIDWATER) == 0 || waterLevel < WLT_BETWEEN || m_health <= 0) {
        return false;
    }
    KillOff();
    return true;
}

// The steps run in a fixed order, and several end the tick early: death in water, a running
// regeneration and a teleport each leave nothing for Think to do. The actor's own tick comes
// before the no-think test, so such an AI still gets it.
void zavAI::Tick() {
    // As the actor's own tick: a removed AI nobody holds does nothing more.
    if (IsStale() && RefCount() <= 0) {
        return;
    }
    if (m_pHeadTrack != nullptr) {
        if (TargetAlive()) {
            if (m_pHeadTrackTarget == nullptr) {
                SetHeadTrackTarget(TargetActor());
            }
        } else if (m_pHeadTrackTarget != nullptr) {
            SetHeadTrackTarget(nullptr);
        }
    }

    zavActor::Tick();

    if ((m_spawnFlags3 & SF3_NOTHINK) || (m_flags & (AF_DISABLED | AF_TRIGGERANIMATION | AF_TRIGGERNAIMDELAY))) {
        return;
    }

    const int water = GetWaterLevel();
    if (AvoidWaterKill(water)) {
        return;
    }
    if (RegenerationStep()) {
        return;
    }
    Hear();
    MeltStep();

    if ((m_aiFlags & AIF_NOTHINK) == 0) {
        TargetUpkeep();
        if (TeleportStep()) {
            return;
        }
        if ((m_aiFlags & AIF_TELEPORTMASK) == 0) {
            if (m_flags & AF_STATIONARY) {
                StationaryTurn();
            } else {
                TurnStep();
            }
        }
        if (water >= WLT_BETWEEN) {
            WaterStep();
        }
    }

    LandingStep();

    if (m_animState.Flags() & (zavAnimState::ANF_STOPPED | zavAnimState::ANF_CYCLECOMPLETED)) {
        m_aiFlags &= ~AIF_NOCHASE;
    }

    // A dormant AI has heard, kept its target and turned by now; it just makes no decisions.
    if (m_flags & AF_DORMANT) {
        return;
    }

    if (m_health < 1 || (m_aiFlags & AIF_NOTHINK)) {
        // AnimFinished can change animation flags, so it is asked only for a dead AI that is not
        // regenerating, and before the water test.
        if ((m_flags & AF_DEAD) && (m_aiFlags & AIF_REGENERATING) == 0 && AnimFinished() != 0 && water >= WLT_BETWEEN) {
            DeadInWater((m_spawnFlags1 & SF1_DEADINWATER2) != 0);
        }
    } else if (!Think(water)) {
        return;
    }

    // A wall blocks the way back, so the leash point moves here; otherwise the AI would keep
    // pushing towards a place it cannot reach.
    if ((m_aiFlags & AIF_GOBACKTOLEASH) && (m_flags & AF_COLLIDEDWITHWALL)) {
        m_vLeashOrigin = m_vOrigin;
    }

    if (AvoidWaterKill(GetWaterLevel())) {
        return;
    }
    RegenerationStart();
    // Think only requests the idle animation. Starting it here lets a move chosen later in the
    // same Think withdraw the request, as PlayFromList does, and keeps it off an AI that has died.
    if (m_bTurnIdle && m_health > 0) {
        IdleAnimation();
        m_bTurnIdle = false;
    }
}

// Makes one decision; false tells Tick to skip its closing steps. The candidate is the live target
// or else the player's pawn, and may be null, which SightTest accepts.
bool zavAI::Think(int waterLevel) {
    if (m_tuning.discoDances && (runState.CheatFlags() & GCF_DISCO) != 0) {
        PlayFromList(s_discoIds, s_discoWeights, 3, false);
        return false;
    }

    zavActor *candidate = TargetAlive() ? TargetActor() : levelPawn.Puppet();

    if (m_aiFlags & AIF_TELEPORTMOVESLOW) {
        TeleportMove();
        return false;
    }

    m_aiFlags &= ~AIF_RUNNING;

    if (m_pTarget != nullptr && (m_aiFlags & AIF_NOCHASE) && m_animState.IsPlaying(ANIM_LOOKAROUND)) {
        YawStep(0.05f * GetTurnYaw(m_pTarget->Origin()));
    }

    // Idle AIs far beyond the candidate's view only mark their cycle.
    if (candidate != nullptr && AgitationState() == 0 && (m_aiFlags & AIF_DAMAGEPANIC) == 0) {
        float areaValue = 0.0f;
        if (candidate->Sector() != nullptr && candidate->Sector()->area != nullptr) {
            areaValue = candidate->Sector()->area->values[AREA_CULL_VALUE];
        }
        const float limit = ExtendedSquared() + areaValue + CULL_EXTRA;
        if (DistanceToPoint(candidate->Origin()) >= limit * limit) {
            m_animState.CompleteCycle();
            return false;
        }
    }

    const bool seen = SightTest(candidate);
    if ((!seen || AgitationState() == 2) && m_pTarget == nullptr) {
        if (AnimFinished() == 0) {
            return false;
        }
        if (waterLevel != WLT_BETWEEN && waterLevel != WLT_UNDER && (m_aiFlags & AIF_TELEPORTING) == 0 &&
            !IdlePlaying()) {
            m_animState.CompleteCycle();
            m_bTurnIdle = true;
        }
    }

    // No new decision in the middle of a blend; agitation does not decay meanwhile either.
    if (m_animState.Blending()) {
        return false;
    }

    DecayAgitation(DECAY);
    const zavActor *targetActor = TargetActor();
    if (targetActor != nullptr && targetActor->Health() < 1) {
        // Both calls share one timer, so it fills about twice as fast, and whichever call fills it
        // takes off its own amount.
        DecayAgitation(DECAY_DEAD_TARGET);
    }

    m_aiFlags &= ~AIF_AWAYFROMLEASH;
    int state = AgitationState();
    // Outside the leash, for the AI or its target, the state is forced to 0 but the agitation is
    // kept, so the chase can resume once both are back inside. A radius of 0 switches the leash
    // off, and damage panic suspends it.
    if (m_tuning.leashRadius > 0.0f && (m_aiFlags & AIF_DAMAGEPANIC) == 0) {
        const zavWorldObject *t = AsWorldObject(m_pTarget);
        const bool targetOut = t != nullptr && t->DistanceToPoint(m_vLeashOrigin) >= m_tuning.leashRadius;
        if (targetOut || DistanceToPoint(m_vLeashOrigin) >= m_tuning.leashRadius) {
            state = 0;
            m_aiFlags |= AIF_AWAYFROMLEASH;
        }
    }

    // m_agitationLevel still holds the state of the last full decision, so this fires on entering
    // state 2 and not while staying in it. It must therefore be updated after this test.
    if (state != m_agitationLevel && state == 2) {
        m_aiFlags |= AIF_FIRSTATTACK;
    }

    // The order is the priority: rushing, standing still and walking only come before the
    // agitation state. A stationary AI raises its own agitation each time, so it does not calm
    // down here.
    if ((m_spawnFlags1 & SF1_RUSH) && m_pTarget != nullptr) {
        Rush();
    } else if (m_flags & AF_STATIONARY) {
        RaiseAgitation(RAISE_SEEN);
        StationaryAttack();
    } else if (m_spawnFlags3 & SF3_WALKONLY) {
        m_animState.Blend(ANIM_WALK, m_animScalar * m_animSpeed, 10.0f,
                          zavAnimState::ANF_LOOP | zavAnimState::ANF_ROOTMOTION);
        m_chaseSpeed = 1.0f;
        m_bTurnIdle = false;
    } else if (state == 0) {
        IdleMove();
        // Once idle, the limits of sight and leash apply again.
        m_aiFlags &= ~AIF_DAMAGEPANIC;
    } else if (state == 1) {
        m_aiFlags &= ~AIF_GOBACKTOLEASH;
        if (waterLevel == WLT_BETWEEN || waterLevel == WLT_UNDER) {
            IdleMove();
        } else {
            AlertedMove();
        }
    } else {
        m_aiFlags &= ~AIF_GOBACKTOLEASH;
        // A true result means teleporting takes the place of the chase in this tick.
        if (!TeleportDecision()) {
            Chase();
        }
    }
    m_agitationLevel = state;
    return true;
}
