// The AI's moves: turning (yaw steps and turn animations), running, idling,
// the alerted look-around, swimming, attack choice, the chase, the rush, the
// call for help and the water step. The body moves by the root motion of the
// animations chosen here; this file only picks animations and steps the yaw.
#include <cmath>

#include "game/ai/ai.h"
#include "game/world/sector.h"
#include "game/world/world.h"

namespace {

// Angles in this code are radians; limits written in degrees are multiplied by this.
constexpr float DEG = zavMath::pi / 180.0f;
// Within 184.32 units a chase or a walk back starts from a turn or a walk.
constexpr float NEAR_RUN_SQ = 33973.86f;
// Dead ahead for the run.
constexpr float AHEAD = 0.1745f;
// The amount passed to RaiseAgitation by the chase, the rush and the call for help.
constexpr int RAISE = 300;

// Bit of m_spawnFlags1: lets the first pass of a chase call for help, and marks the AIs that
// CallForHelp may take as a target.
constexpr uint32_t SF1_CALLFORHELP = 0x4;

// Two rows: the normal ids and the alternative-stance ids.
const int s_turnAround[2][6] = {{12, 11, 9, 8, 6, 4}, {140, 139, 137, 136, 134, 133}};
const int s_runTurnAround[2][6] = {{12, 10, 9, 7, 6, 3}, {140, 138, 137, 135, 134, 132}};
const int s_turnLeft[2][3] = {{10, 7, 3}, {138, 135, 132}};
const int s_turnRight[2][3] = {{11, 8, 4}, {139, 136, 133}};
const int s_run[2][2] = {{2, 1}, {131, 130}};
const int s_alerted[2][7] = {{1, 7, 8, 9, 3, 4, 6}, {130, 135, 136, 137, 132, 133, 134}};
// Weights match the ids by index, and one weight row serves both stances, so a change to the id
// order must be made in both rows.
const int s_alertedWeights[7] = {10, 9, 9, 9, 5, 5, 5};
const int s_idle[2][7] = {{13, 14, 0, 1, 3, 4, 6}, {13, 14, 129, 130, 132, 133, 134}};
const int s_idleWeights[7] = {10, 10, 5, 25, 12, 14, 5};

const int s_closeMelee[3] = {15, 16, 17};
const int s_closeMeleeWeights[3] = {8, 10, 10};
const int s_meleeA[14] = {18, 19, 20, 21, 22, 23, 25, 26, 27, 54, 55, 56, 57, 58};
const int s_meleeB[14] = {2700, 2701, 2702, 2703, 2704, 2705, 2706, 2707, 2708, 2709, 2710, 2711, 2712, 2713};
const int s_meleeWeights[14] = {10, 10, 10, 8, 8, 8, 6, 6, 6, 4, 4, 4, 2, 2};
const int s_waterMelee[4] = {2501, 2502, 2503, 2509};
const int s_waterMeleeWeights[4] = {40, 40, 40, 15};
const int s_swim[2] = {2500, 2511};
const int s_swimWeights[2] = {4, 2};
const int s_callForHelp[2] = {5, 38};
const int s_callForHelpWeights[2] = {5, 2};

// Ranged attack animations, one per attackBits bit.
struct zavRangedAttack {
    // Mask tested against m_tuning.attackBits.
    uint32_t bit;
    int id;
    int weight;
};
const zavRangedAttack s_ranged[] = {
    {0x1, 24, 95},   {0x2, 59, 75},   {0x4, 121, 20},  {0x8, 122, 5},     {0x10, 123, 95},
    {0x20, 124, 50}, {0x40, 141, 95}, {0x80, 142, 50}, {0x100, 150, 100}, {0x200, 151, 50},
};
// Taken from the table, so the local arrays in RangedAttack have room even when all the bits are
// set.
constexpr int NUM_RANGED = static_cast<int>(sizeof(s_ranged) / sizeof(s_ranged[0]));

// Each B id, then the A id of the same place, all of weight 5.
struct zavCombinedMelee {
    int ids[28];
    int weights[28];
    // Interleaves the two lists: i = 0 writes 2700 and 18, i = 1 writes 2701 and 19. The 28 slots
    // are twice the 14 entries of each list, so the three sizes must change together.
    zavCombinedMelee() {
        for (int i = 0; i < 14; i++) {
            ids[2 * i] = s_meleeB[i];
            ids[2 * i + 1] = s_meleeA[i];
            weights[2 * i] = weights[2 * i + 1] = 5;
        }
    }
};
const zavCombinedMelee s_meleeAB;

// Works on its own copy of x, so the caller's angle is left alone; limit must not be negative.
float Clamped(float x, float limit) {
    zavMath::Clamp(x, -limit, limit);
    return x;
}

bool IsWet(int water) { return water == WLT_BETWEEN || water == WLT_UNDER; }

}  // namespace

// ---- turning ----

float zavAI::AvoidanceYaw(const zavVec3 &point, float distance) {
    // Gives the turn from the current yaw to the avoidance heading. The difference of two wrapped
    // angles can fall outside the wrapped range, so it is wrapped once more.
    const float heading = zavAngle::Wrap(GetAvoidanceAngle(point, distance));
    return zavAngle::Wrap(heading - zavAngle::Wrap(m_yaw));
}

// Turns toward delta and tells the caller whether it may attack now. Above 20 degrees on land it
// tries a turn animation and returns false. With water level WLT_OVER or WLT_UNDER the turn
// animations are skipped and only the yaw step at the end is used.
bool zavAI::Facing(float delta) {
    const int st = m_tuning.altStance ? 1 : 0;
    const int water = GetWaterLevel();
    const float a = std::fabs(delta);
    if (water != WLT_OVER && water != WLT_UNDER) {
        if (a > 135.0f * DEG) {
            static const int w[6] = {100, 1, 10, 1, 1000000, 10000};
            // If the list call reports no animation, a small step still turns the body: 0.25 / 6
            // is 1/24 of the angle, so 144 degrees gives 6.
            if (!PlayFromList(s_turnAround[st], w, 6, false)) {
                YawStep(delta * 0.25f / 6.0f);
            }
            return false;
        }
        if (a > 20.0f * DEG) {
            static const int w[3] = {1, 10000, 1000000};
            // A negative delta turns left. The fallback step is larger than in a turn-around,
            // about 0.227 of the angle: 22 degrees gives 5.
            if (!PlayFromList(delta < 0.0f ? s_turnLeft[st] : s_turnRight[st], w, 3, false)) {
                YawStep(delta * 0.25f / 1.1f);
            }
            return false;
        }
        // Within 20 degrees but not yet idle, the AI already counts as facing; the 4 degree test
        // below applies to an idle AI or one in water.
        if (!IdlePlaying()) {
            m_bTurnIdle = true;
            YawStep(delta * 0.25f / 1.1f);
            return true;
        }
    }
    // The 50 degree clamp matters only in water, since on land larger angles have returned above.
    // It caps the step at about 11.4 degrees. The result is judged on the angle before this step.
    YawStep(Clamped(delta, 50.0f * DEG) * 0.25f / 1.1f);
    return a < 4.0f * DEG;
}

void zavAI::TurnStep() {
    // While animations blend, the wanted yaw is kept for a later call instead of being cleared.
    if (m_animState.Blending() || std::fabs(m_desiredYaw) <= 0.00001f) {
        return;
    }
    float s = m_tuning.desiredYawSpeed;
    if (m_difficultyMode == 3) {
        s *= 2.0f;
    }
    float limit;
    // The playing animation sets how far one call may turn. With s = 1, running (2 or 131) allows
    // 15 degrees, so a wanted 40 is cut to 15 and becomes a step of 1 after the 1/15 factor below.
    switch (m_animState.PlayingID()) {
        case 1:
        case 130:
            limit = 7.5f * DEG * s;
            break;
        case 2:
        case 131:
            limit = 15.0f * DEG * s;
            break;
        case 3:
        case 4:
        case 6:
        case 132:
        case 133:
        case 134:
            limit = 2.0f * DEG * s;
            break;
        case 7:
        case 8:
        case 9:
        case 135:
        case 136:
        case 137:
            limit = 4.0f * DEG * s;
            break;
        case 10:
        case 11:
        case 12:
        case 138:
        case 139:
        case 140:
            limit = 10.0f * DEG * s;
            break;
        default:
            limit = s;
            break;
    }
    float step = m_desiredYaw;
    zavMath::Clamp(step, -limit, limit);
    // Run slows its animation by m_chaseSpeed, and dividing by it makes the step larger to match:
    // at 0.5 a 1 degree step becomes 2. The range test also keeps zero out of the division.
    if (m_chaseSpeed > 0.0f && m_chaseSpeed < 1.0f) {
        step *= (1.0f / 15.0f) / m_chaseSpeed;
    } else {
        step *= 1.0f / 15.0f;
    }
    // Prevents turning past the goal. It can only matter for a chase speed under 1/15; Run sets
    // 0.3 or more.
    if (std::fabs(step) > std::fabs(m_desiredYaw)) {
        step = m_desiredYaw;
    }
    YawStep(step);
    // A wanted yaw is spent once; the move code has to set it again for the next turn.
    m_desiredYaw = 0.0f;
}

// Turns an AI with AF_STATIONARY toward its target. It uses the direct angle, not the avoidance
// heading, as there is no path to steer.
void zavAI::StationaryTurn() {
    if ((m_flags & AF_STATIONARY) == 0 || m_health <= 0 || m_pTarget == nullptr) {
        return;
    }
    const float delta = GetTurnYaw(m_pTarget->Origin());
    // During an attack only the yaw is stepped, so no turn animation is asked for in the middle of
    // it.
    if (m_aiFlags & AIF_ATTACKING) {
        YawStep(delta * 0.25f / 6.0f);
        return;
    }
    const int st = m_tuning.altStance ? 1 : 0;
    const float a = std::fabs(delta);
    if (a > 135.0f * DEG) {
        static const int w[6] = {100, 1, 10, 1, 1000000, 10000};
        // AnimFinished is tested first, so the list isn't tried while an animation is still going;
        // the yaw step covers that time.
        if (!(AnimFinished() != 0 && PlayFromList(s_turnAround[st], w, 6, false))) {
            YawStep(delta * 0.25f / 6.0f);
        }
    } else if (a > 20.0f * DEG) {
        // These are the last entries of the left and right turn lists for the stance.
        const int id = delta < 0.0f ? (st ? 132 : 3) : (st ? 133 : 4);
        if (!(AnimFinished() != 0 && PlayOne(id, false))) {
            YawStep(delta * 0.25f / 1.1f);
        }
    } else {
        if ((m_animState.Flags() & (zavAnimState::ANF_STOPPED | zavAnimState::ANF_CYCLECOMPLETED)) || !IdlePlaying()) {
            m_bTurnIdle = true;
        }
        YawStep(delta * 0.25f / 1.1f);
    }
}

// ---- running and idling ----

void zavAI::RunStart(float delta) {
    // Lets the present animation end before choosing the next one, while the yaw already closes by
    // 1/24 of the angle per call.
    if (AnimFinished() == 0) {
        YawStep(delta * 0.25f / 6.0f);
        return;
    }
    const int st = m_tuning.altStance ? 1 : 0;
    static const int wTurn[3] = {10000, 1000000, 1};
    static const int wAround[6] = {100, 1, 1000000, 10000, 10, 1};
    bool chosen;
    // The bands are tested from the lowest angle up, so each test relies on the ones before it:
    // -100 degrees reaches the left turn, 100 the right turn, and 30 the run list.
    if (delta < -170.0f * DEG) {
        chosen = PlayFromList(s_turnRight[st], wTurn, 3, false);
    } else if (delta < -80.0f * DEG) {
        chosen = PlayFromList(s_turnLeft[st], wTurn, 3, false);
    } else if (delta <= 80.0f * DEG) {
        static const int wRun[2] = {1, 1000000};
        // The two lowest values of the roll swap the run for a turn-around, as a rare variation.
        if (zavMath::RandMax(300) < 2) {
            chosen = PlayFromList(s_turnAround[st], wAround, 6, false);
        } else {
            chosen = PlayFromList(s_run[st], wRun, 2, false);
        }
        if (!chosen) {
            YawStep(delta * 0.25f / 6.0f);
        }
        // This step comes on top of the fallback above: for 48 degrees, 2 from the fallback and
        // 1.5 from here. Returning now keeps the shared fallback at the end from adding a third.
        YawStep(delta * 0.25f * 0.125f);
        return;
    } else if (delta <= 170.0f * DEG) {
        chosen = PlayFromList(s_turnRight[st], wTurn, 3, false);
    } else if (delta <= zavMath::pi) {
        chosen = PlayFromList(s_turnAround[st], wAround, 6, false);
    } else {
        // An angle above pi belongs to no band, so neither animation nor yaw changes.
        return;
    }
    if (!chosen) {
        YawStep(delta * 0.25f / 6.0f);
    }
}

// Steers the run by delta and returns true when it is under 10 degrees, the AHEAD limit. If the
// check for the run id fails, RunStart has to lead into it first, and AIF_RUNNING stays clear
// until then.
bool zavAI::Run(float delta) {
    const int st = m_tuning.altStance ? 1 : 0;
    const int runId = s_run[st][0];
    if (!m_animState.CheckAnimID(runId)) {
        RunStart(delta);
        m_aiFlags &= ~AIF_RUNNING;
        return std::fabs(delta) < AHEAD;
    }
    if (delta >= -80.0f * DEG && delta <= 80.0f * DEG) {
        static const int w[2] = {1000000, 1};
        if (!PlayFromList(s_run[st], w, 2, false)) {
            YawStep(delta * 0.25f / 6.0f);
        }
        m_aiFlags |= AIF_RUNNING;
        YawStep(delta * 0.25f * 0.125f);
        // Returning here also skips the speed change below, so m_chaseSpeed keeps its last value
        // while the AI runs dead ahead.
        if (std::fabs(delta) < AHEAD) {
            return true;
        }
    } else {
        bool chosen = false;
        // Cleared when the angle fits no band, so that the fallback step isn't applied to it.
        bool band = true;
        if (delta < -170.0f * DEG) {
            static const int w[6] = {1000000, 1000000, 1000000, 1000000, 34, 34};
            chosen = PlayFromList(s_runTurnAround[st], w, 6, false);
        } else if (delta < -80.0f * DEG) {
            static const int w[3] = {1000000, 1000000, 1};
            chosen = PlayFromList(s_turnLeft[st], w, 3, false);
        } else if (delta <= 170.0f * DEG) {
            // Angles from -80 to 80 were handled above, so this branch covers only 80 to 170
            // degrees.
            static const int w[3] = {1000000, 1000000, 1};
            chosen = PlayFromList(s_turnRight[st], w, 3, false);
        } else if (delta <= zavMath::pi) {
            static const int w[6] = {100, 1, 10, 1, 1000000, 10000};
            chosen = PlayFromList(s_turnAround[st], w, 6, false);
        } else {
            band = false;
        }
        if (band && !chosen) {
            YawStep(delta * 0.25f / 6.0f);
        }
    }
    if (m_pTarget != nullptr && !m_tuning.noSharpTurning) {
        // Slows the run near the target while the AI is still turning: at 200 units t is 0.5 and
        // the speed factor 0.65, at 400 or more it is 1, and it doesn't go below 0.3.
        float t = std::sqrt((m_pTarget->Origin() - m_vOrigin).UnitSq()) / 400.0f;
        zavMath::Clamp(t, 0.0f, 1.0f);
        m_chaseSpeed = 0.3f + 0.7f * t;
        const float base = m_animScalar * m_animSpeed;
        // The factor applies only while the run plays; a turn animation gets the base speed back
        // instead of inheriting the slowdown.
        m_animState.ChangeSpeed(m_animState.IsPlaying(runId) ? base * m_chaseSpeed : base);
    }
    return false;
}

// Asks for the avoidance heading to a point straight ahead, beyond the body by the wall radius,
// and turns 1/32 of the way toward it. Yaw 0 looks along +Y, hence sine for x and cosine for y.
void zavAI::WalkAhead() {
    const float reach = m_radius + m_wallRadius;
    const float yaw = m_yaw;
    const zavVec3 ahead = m_vOrigin + zavVec3(std::sin(yaw), std::cos(yaw), 0.0f) * reach;
    YawStep(AvoidanceYaw(ahead, m_tuning.spanWidth) * 0.25f * 0.125f);
}

void zavAI::IdleMove() {
    const int st = m_tuning.altStance ? 1 : 0;
    const int water = GetWaterLevel();
    const float d2 = DistanceToPoint(m_vLeashOrigin);
    // Both sides are squared, so a third of leashRadius is about 0.577 of the distance: a leash of
    // 300 units is 90000, and the AI idles freely within about 173 units.
    if (d2 < m_tuning.leashRadius / 3.0f) {
        m_aiFlags &= ~AIF_GOBACKTOLEASH;
        if (water < WLT_BETWEEN) {
            PlayFromList(s_idle[st], s_idleWeights, 7, false);
        }
        const int id = m_animState.PlayingID();
        // Of the idle choices, only these ids are steered with WalkAhead.
        if (id == 0 || id == 1 || id == 129 || id == 130) {
            WalkAhead();
        }
        return;
    }
    // Stored in the member as well as passed on, because TurnStep reads it from there.
    m_desiredYaw = AvoidanceYaw(m_vLeashOrigin, m_tuning.spanWidth);
    if (water >= WLT_BETWEEN) {
        SwimMove(m_desiredYaw);
        return;
    }
    m_aiFlags |= AIF_GOBACKTOLEASH;
    const int runId = s_run[st][0];
    if (d2 > NEAR_RUN_SQ) {
        if (m_animState.CheckAnimID(runId)) {
            Run(m_desiredYaw);
        }
    } else if (m_animState.IsPlaying(runId)) {
        Run(m_desiredYaw);
    } else {
        RunStart(m_desiredYaw);
    }
}

void zavAI::AlertedMove() {
    const int st = m_tuning.altStance ? 1 : 0;
    const int id = m_animState.PlayingID();
    // The steering looks at the animation playing now, so it comes before the list call that may
    // replace it.
    if (id == 1 || id == 130) {
        WalkAhead();
    }
    m_aiFlags &= ~AIF_RUNNING;
    PlayFromList(s_alerted[st], s_alertedWeights, 7, false);
}

void zavAI::SwimMove(float delta) {
    // An idle has its cycle completed before the swim list is tried.
    if (IdlePlaying()) {
        m_animState.CompleteCycle();
    }
    PlayFromList(s_swim, s_swimWeights, 2, false);
    // The clamp limits one step to 50 / 24, about 2.1 degrees.
    YawStep(Clamped(delta, 50.0f * DEG) * 0.25f / 6.0f);
}

// ---- attacks ----

void zavAI::StationaryAttack() {
    if ((m_flags & AF_STATIONARY) == 0 || m_health <= 0 || m_pTarget == nullptr || AI_CinematicRunning()) {
        return;
    }
    // A running attack is left to finish; only then is the flag cleared and a new choice made.
    if ((m_aiFlags & AIF_ATTACKING) && AnimFinished() == 0) {
        return;
    }
    m_aiFlags &= ~AIF_ATTACKING;
    if (m_attackWaitTime > 0.0f) {
        // Each call takes off 1/15, so a wait of 2 lasts about 30 calls. The call that brings it
        // to zero still returns without attacking.
        m_attackWaitTime -= 1.0f / 15.0f;
        return;
    }
    // Gives 2 or 3 in difficulty mode 0 and 1 or 2 in the others; modes above 1 then override the
    // result with true.
    const int bits = (zavMath::Rand() & 1) + (m_difficultyMode == 0 ? 2 : 1);
    bool decision = RandomDecision(bits);
    if (m_difficultyMode > 1) {
        decision = true;
    }
    const float r2 = m_tuning.attackRange + ExtendedSquared();
    const float d2 = DistanceToPoint(m_pTarget->Origin());
    if (m_tuning.attackBits == 0 || d2 > r2 || zavMath::RandMax(99) >= m_tuning.attackChance) {
        if (AnimFinished() != 1) {
            return;
        }
    } else {
        const float r = std::sqrt(r2 > 0.0f ? r2 : 0.0f);
        // Distance as a percentage of the extended range: 100 units out of 400 gives 25, so a roll
        // of 25 or more passes, while 300 units needs 75. Nearer targets are thus attacked more
        // often. The divisor is held at 1 or more to avoid dividing by zero.
        const float ratio = 100.0f * std::sqrt(d2) / (r > 1.0f ? r : 1.0f);
        if (ratio <= static_cast<float>(zavMath::RandMax(100)) && decision) {
            RangedAttack(GetTurnYaw(m_pTarget->Origin()), true);
            return;
        }
    }
    // No attack this time: ask for an idle and, except in difficulty mode 3, wait a random while
    // before the next try.
    m_bTurnIdle = true;
    if (m_difficultyMode != 3) {
        m_attackWaitTime = 2.0f * zavMath::RandFloat();
    }
}

// Attacks only a target it can see. When sight is blocked, face selects running along delta;
// otherwise an AI that isn't stationary just turns.
void zavAI::RangedAttack(float delta, bool face) {
    zavActor *target = TargetActor();
    if (target == nullptr) {
        return;
    }
    if (!CanSee(target, 2)) {
        if (face) {
            Run(delta);
        } else if ((m_flags & AF_STATIONARY) == 0) {
            Facing(delta);
        }
        return;
    }
    // A stationary AI skips this test, as StationaryTurn does its turning.
    if ((m_flags & AF_STATIONARY) == 0 && !Facing(delta)) {
        return;
    }
    int ids[NUM_RANGED];
    int weights[NUM_RANGED];
    int n = 0;
    // Packs the allowed attacks to the front of the arrays: attackBits 0x5 gives ids 24 and 121
    // with weights 95 and 20, and n = 2.
    for (const zavRangedAttack &r : s_ranged) {
        if (m_tuning.attackBits & r.bit) {
            ids[n] = r.id;
            weights[n] = r.weight;
            n++;
        }
    }
    // With no attack bit set the list stays empty, and AIF_ATTACKING must not be raised for an
    // attack that never starts.
    if (n > 0) {
        PlayFromList(ids, weights, n, true);
        m_aiFlags |= AIF_ATTACKING;
        m_aiFlags &= ~AIF_RUNNING;
    }
}

// ---- chase and rush ----

void zavAI::Chase() {
    zavActor *target = TargetActor();
    if (target == nullptr) {
        return;
    }
    // An attack in progress isn't interrupted. This return, like the one above, leaves
    // AIF_FIRSTATTACK set for a later call.
    if ((m_aiFlags & AIF_ATTACKING) && AnimFinished() == 0) {
        return;
    }
    m_aiFlags &= ~AIF_ATTACKING;

    const int st = m_tuning.altStance ? 1 : 0;
    const int runId = s_run[st][0];
    // The condition is the whole "or": difficulty mode 3, or a failed check for the run id, gives
    // true, and only otherwise is RandomDecision asked.
    const bool decision = m_difficultyMode == 3 || !m_animState.CheckAnimID(runId) ? true : RandomDecision(3);
    const int w = GetWaterLevel();
    const bool wet = IsWet(w);

    if (target->Health() < 1 || AI_CinematicRunning()) {
        // With the target dead or a cinematic running, the AI heads for its leash origin instead.
        m_desiredYaw = AvoidanceYaw(m_vLeashOrigin, m_tuning.spanWidth);
        if (wet) {
            SwimMove(m_desiredYaw);
        } else {
            Run(m_desiredYaw);
        }
    } else {
        // Aims at the middle of the target's height: an origin at z 10 and a height of 80 give 50.
        const zavVec3 goal(target->Origin().x, target->Origin().y, target->Origin().z + target->Height() * 0.5f);
        m_desiredYaw = AvoidanceYaw(goal, m_tuning.spanWidth);
        const float d2 = DistanceToPoint(goal);
        // Two angles are kept apart: m_desiredYaw goes round obstacles and steers movement, while
        // delta points straight at the target and decides facing and attacks.
        const float delta = GetTurnYaw(goal);
        if (!CanSee(target, 2)) {
            if (wet) {
                SwimMove(m_desiredYaw);
            } else {
                Run(m_desiredYaw);
            }
        } else if ((m_aiFlags & AIF_FIRSTATTACK) && (m_spawnFlags1 & SF1_CALLFORHELP) && w < WLT_BETWEEN) {
            // AIF_FIRSTATTACK is cleared at the end of this method, so the call isn't repeated on
            // the next pass unless the flag is raised again.
            CallForHelp();
        } else if (d2 <= m_tuning.meleeRange) {
            // Facing does the turning itself, so until it returns true nothing more is needed
            // here.
            if (Facing(delta)) {
                m_aiFlags |= AIF_ATTACKING;
                m_aiFlags &= ~AIF_RUNNING;
                if (wet) {
                    PlayFromList(s_waterMelee, s_waterMeleeWeights, 4, (m_aiFlags & AIF_FIRSTATTACK) != 0);
                } else if (m_tuning.attackChance > 99 || zavMath::RandMax(99) < m_tuning.attackChance ||
                           std::fabs(delta) > 20.0f * DEG) {
                    // Bit 0x1 allows the A list and 0x2 the B list; both together use the
                    // interleaved table. With no bits at all the AI has no melee from these lists
                    // and keeps running.
                    const bool a = (m_tuning.meleeAttackBits & 0x1) != 0;
                    const bool b = (m_tuning.meleeAttackBits & 0x2) != 0;
                    if (a && b) {
                        PlayFromList(s_meleeAB.ids, s_meleeAB.weights, 28, true);
                    } else if (b) {
                        PlayFromList(s_meleeB, s_meleeWeights, 14, true);
                    } else if (a) {
                        PlayFromList(s_meleeA, s_meleeWeights, 14, true);
                    } else if (m_tuning.meleeAttackBits == 0) {
                        Run(m_desiredYaw);
                    }
                } else {
                    PlayFromList(s_closeMelee, s_closeMeleeWeights, 3, true);
                }
            }
        } else {
            const int t = target->GetWaterLevel();
            bool swimOrRun = false;
            // The ranges are squared, so half of attackRange is about 0.71 of the distance: with a
            // range of 400 units, this branch starts at about 283. A target in water skips that
            // minimum.
            if (m_tuning.attackBits != 0 && (d2 >= 0.5f * m_tuning.attackRange || t != 0) &&
                std::fabs(delta) <= 5.0f * DEG && !wet) {
                // Beyond attack range the AI normally closes in; only a roll of 3 or less together
                // with decision lets it try the attack from here.
                if (d2 > m_tuning.attackRange && (zavMath::RandMax(100) > 3 || !decision)) {
                    Run(m_desiredYaw);
                } else {
                    RangedAttack(delta, true);
                }
            } else if (m_tuning.attackBits != 0 && (std::fabs(delta) <= 10.0f * DEG || t != 0) &&
                       ((zavMath::RandMax(100) <= 19 && decision) || t != 0) && w != WLT_BETWEEN) {
                // Under water the ranged attack gives way to swimming.
                if (w == WLT_UNDER) {
                    swimOrRun = true;
                } else {
                    RangedAttack(delta, true);
                }
            } else if (!wet) {
                // A target in water can't be followed by an AI that doesn't chase there or that
                // avoids water. It then turns back to its leash only at level WLT_INVALID, and
                // otherwise no move is chosen.
                const bool outOfReach = t != 0 && (!m_tuning.chaseInWater || (m_flags & AF_AVOIDWATER));
                if (outOfReach) {
                    if (w == WLT_INVALID) {
                        m_desiredYaw = AvoidanceYaw(m_vLeashOrigin, m_tuning.spanWidth);
                        Run(m_desiredYaw);
                    }
                } else if (d2 > NEAR_RUN_SQ) {
                    Run(m_desiredYaw);
                } else if (m_animState.IsPlaying(runId) && m_animState.CheckAnimID(runId)) {
                    Run(m_desiredYaw);
                } else {
                    RunStart(m_desiredYaw);
                    m_aiFlags &= ~AIF_RUNNING;
                }
            } else {
                swimOrRun = true;
            }
            if (swimOrRun) {
                // An AI that stands on the ground and isn't fully under water runs; otherwise it
                // swims.
                if (!OnGround() || w == WLT_UNDER) {
                    SwimMove(m_desiredYaw);
                } else {
                    Run(m_desiredYaw);
                }
            }
        }
    }

    // Asked again at the end because CallForHelp may have changed the target during this pass.
    if (TargetAlive()) {
        RaiseAgitation(RAISE);
    }
    m_aiFlags &= ~AIF_FIRSTATTACK;
}

// Goes for m_pTarget without the sight test and ranged attacks of Chase. The target need not be an
// actor: health and AF_DEAD are tested only when TargetActor returns one.
void zavAI::Rush() {
    if (m_pTarget == nullptr) {
        return;
    }
    const zavActor *t = TargetActor();
    if (m_pTarget->IsStale() || (t != nullptr && (t->Health() < 1 || (t->Flags() & AF_DEAD)))) {
        RaiseAgitation(RAISE);
        SetTarget(nullptr);
        // The 0x200 spawn flag is dropped along with the target.
        m_spawnFlags1 &= ~0x200u;
        return;
    }
    const zavVec3 at = m_pTarget->Origin();
    m_desiredYaw = AvoidanceYaw(at, m_tuning.spanWidth);
    if (DistanceToPoint(at) > m_tuning.meleeRange) {
        const int runId = m_tuning.altStance ? 131 : 2;
        // Near the target a run has to be started first; farther away, or already running, Run
        // takes over.
        if (DistanceToPoint(at) <= NEAR_RUN_SQ && !m_animState.IsPlaying(runId)) {
            RunStart(m_desiredYaw);
            m_aiFlags &= ~AIF_RUNNING;
        } else {
            Run(m_desiredYaw);
        }
    } else if (Facing(GetTurnYaw(at))) {
        // Once in melee range and facing, the AI mostly idles; the few highest rolls make it call
        // for help instead.
        if (zavMath::RandMax(100) < 95) {
            IdleAnimation();
            m_animState.CompleteCycle();
        } else {
            CallForHelp();
        }
    }
    if (TargetAlive()) {
        RaiseAgitation(RAISE);
    }
}

void zavAI::CallForHelp() {
    PlayFromList(s_callForHelp, s_callForHelpWeights, 2, false);
    // One walk from the root toward this AI's position.
    zavObjectTreeNode *node = world.ObjectTree().Root();
    // Follows a single path down the tree, so only objects linked to the nodes on that path are
    // seen. The depth cap of 64 bounds the walk.
    for (int depth = 0; node != nullptr && depth < 64; depth++) {
        // The list is circular with the node's own link as its head, so reaching the head ends it,
        // as does null.
        for (zavLinkList<void> *l = node->links.NextNode(); l != nullptr && l != &node->links; l = l->NextNode()) {
            auto *obj = static_cast<zavWorldObject *>(l->Owner());
            if (obj == nullptr || obj == this || !obj->InstanceOf(&zavAI::Type)) {
                continue;
            }
            auto *other = static_cast<zavAI *>(obj);
            // Each AI found changes the caller's own state, so the last one visited decides
            // whether AIF_GETATTENTION stays set. DistanceToPoint is squared, and so is loudRange.
            if (DistanceToPoint(other->m_vOrigin) < m_tuning.loudRange) {
                m_aiFlags |= AIF_GETATTENTION;
                RaiseAgitation(RAISE);
                if ((other->m_spawnFlags1 & SF1_CALLFORHELP) && other != m_pTarget) {
                    SetTarget(other);
                }
            } else {
                m_aiFlags &= ~AIF_GETATTENTION;
            }
        }
        if (node->IsLeaf()) {
            break;
        }
        // Signed distance from the node's plane: positive goes to child 0, negative to child 1,
        // and a position exactly on the plane ends the walk.
        const float d = node->plane.Normal().Dot(m_vOrigin) - node->split;
        if (d > 0.0f) {
            node = node->child[0];
        } else if (d < 0.0f) {
            node = node->child[1];
        } else {
            break;
        }
    }
}

// ---- water ----

void zavAI::WaterStep() {
    if (GetWaterLevel() < WLT_BETWEEN) {
        return;
    }
    if (m_flags & AF_FLOATINWATERONDEATH) {
        // Clears sideways drift as well; the code below then sets only z, so an AI without a
        // target stays at zero velocity.
        m_vVelocity = zavVec3();
    }
    zavActor *target = TargetActor();
    if (target == nullptr) {
        return;
    }
    float goal;
    if (target->Health() < 1) {
        if ((m_flags & AF_FLOATINWATERONDEATH) == 0) {
            return;
        }
        // With the target dead, only an AI that floats is moved, toward half a step height above
        // the surface.
        goal = GetWaterHeight() + m_stepHeight * 0.5f;
    } else {
        const int tw = target->GetWaterLevel();
        // Follows a submerged target's middle; for other targets it makes for the surface. Both
        // goals sit 2.048 lower.
        goal = (tw == WLT_UNDER ? target->Origin().z + target->Height() * 0.5f : GetWaterHeight()) - 2.048f;
        if (m_flags & AF_AVOIDWATER) {
            // Lowers the goal a little more each tick and starts over every 32 ticks, which makes
            // the AI bob; the offset runs from 0 to 31 / 9 of GAME_SCALE.
            goal -= static_cast<float>(m_gameTicks & 31) / 9.0f * GAME_SCALE;
        }
    }
    // Compares the goal with the AI's own mid-height. A gap of 30 gives 2 and a final speed of 1;
    // a gap of 90 gives 6, clamped to 3.072, and ends as 1.536.
    float v = (goal - (m_vOrigin.z + m_height * 0.5f)) / 15.0f;
    zavMath::Clamp(v, -3.072f, 3.072f);
    m_vVelocity.z = v * 0.5f;
}
