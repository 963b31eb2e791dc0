/*
 * Steps an actor's animation through its key frames and turns root node movement into actor
 * movement. Set and Blend look an id up in the owner's animation file, then Start or BlendTo
 * resets the stepping fields. Each Update first applies the root motion worked out on the previous
 * tick, then advances the blend and the frame fraction, takes whole steps through StepFrame, and
 * works out root motion for the next tick. Actions fired by a step can replace the animation, so
 * the loops around them compare the anim pointer and stop when it has changed.
 */
#include "game/actors/animState.h"

#include <climits>
#include <cmath>

#include "core/fatal.h"
#include "framework/object.h"
#include "framework/str.h"
#include "game/actors/actor.h"
#include "game/actors/actorRenderModel.h"
#include "game/actors/animActions.h"
#include "game/animation/animation.h"
#include "game/base/runState.h"
#include "game/collision/cmodel.h"
#include "game/game.h"
#include "game/world/sector.h"
#include "platform/system.h"

namespace {

constexpr float STANDING_HEIGHT = 23.04f;
constexpr float BASE_OFFSET_SCALE = 0.6f;
constexpr float DEAD_HEIGHT_SCALE = 0.5f;
constexpr int RECORD_HEIGHT = 8;  // the spawn record's value of "height"
constexpr uint32_t WALL_HIT_FLAGS = 0x04 | 0x40;

// Clamps the unsigned count so that comparisons with the signed frame fields never see a negative
// length.
int NumFramesOf(const zavAnimation *a) {
    return a->numFrames > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(a->numFrames);
}

// Restart frames come from files: one outside the animation restarts at 0,
// so a wrap never takes the frame out of the tracks.
int32_t SafeRestart(const zavAnimation *a) {
    if (a->restartFrame < 0 || static_cast<uint32_t>(a->restartFrame) >= a->numFrames) {
        return 0;
    }
    return a->restartFrame;
}

}  // namespace

const zavAnimation *zavAnimState::FindAnim(int id) const {
    if (owner == nullptr) {
        return nullptr;
    }
    const animBlock_s *file = ActorRenderModel_AnimFile(owner);
    return file != nullptr ? file->FindAnim(id) : nullptr;
}

bool zavAnimState::HasAnimations() const {
    if (owner == nullptr) {
        return false;
    }
    const animBlock_s *file = ActorRenderModel_AnimFile(owner);
    return file != nullptr && file->numAnimations > 0;
}

int zavAnimState::NumFrames() const { return anim != nullptr ? NumFramesOf(anim) : 0; }

// A paused animation still counts as playing. A stopped one does not, although PlayingID keeps
// returning its id.
bool zavAnimState::IsPlaying(int id) const { return anim != nullptr && anim->id == id && (flags & ANF_STOPPED) == 0; }

int zavAnimState::PlayingID() const { return anim != nullptr ? anim->id : -1; }

float zavAnimState::TimeStep() const {
    if (owner != m_stepOwner) {
        // Asked once per owner, not on every step: the owner's class is
        // complete by its first step (not while it is being built).
        static const zavRTTI *const s_puppet = zavRTTI::Get("zavPuppet");
        static const zavRTTI *const s_weapon = zavRTTI::Get("zavPlayerWeapon");
        // The answer is cached by owner pointer, so a different owner is noticed here without
        // SetOwner having to reset anything.
        m_stepOwner = owner;
        m_bFullRateSteps = owner != nullptr && (owner->InstanceOf(s_puppet) || owner->InstanceOf(s_weapon));
    }
    return m_bFullRateSteps ? 1.0f : runState.TimeScale();
}

void zavAnimState::DropTrailEffects() {
    if (owner != nullptr) {
        ActorRenderModel_RemoveTrailEffect(owner);
    }
}

// Replaces everything, a running blend and ANF_NOINTERRUPT included. The action position starts at
// frame 0 along with the pose, so the first step fires the actions of the first key frame.
void zavAnimState::Start(const zavAnimation *a, float speed, uint32_t animFlags) {
    if (a == nullptr) {
        return;
    }
    deltaTime = 0.0f;
    blendTime = 0.0f;
    playTime = 0.0f;
    trackTime = 0.0f;
    blendLinear = 0.0f;
    blendFactor = 0.0f;
    frameTime = speed;
    frame = 0;
    nextFrame = 1;
    flags = animFlags;
    prevFlags = 0;
    prevAnim = nullptr;
    prevFrame = 0;
    prevNextFrame = 0;
    anim = a;
    restartFrame = SafeRestart(a);
    currentFrame = 0;
    DropTrailEffects();
}

void zavAnimState::Set(int id, float speed, uint32_t animFlags) {
    if (owner == nullptr) {
        return;
    }
    const zavAnimation *a = FindAnim(id);
    if (a != nullptr) {
        Start(a, speed, animFlags);
    }
}

void zavAnimState::Blend(int id, float speed, float blend, uint32_t animFlags) {
    if (owner == nullptr) {
        return;
    }
    const zavAnimation *a = FindAnim(id);
    if (a != nullptr) {
        BlendTo(a, speed, blend, animFlags);
        return;
    }
    const char *model = ActorRenderModel_ModelName(owner);
    if (model != nullptr) {
        sys->DPrintf("zavAnimState::Blend: ID %i not found for %s\n", id, model);
    }
}

void zavAnimState::BlendTo(const zavAnimation *target, float speed, float blend, uint32_t animFlags) {
    if (target == nullptr) {
        return;
    }
    bool same = target == anim;
    // An uninterruptible animation refuses the blend until it has stopped.
    if ((flags & ANF_NOINTERRUPT) && !(flags & ANF_STOPPED)) {
        return;
    }
    // Cleared before the flags are compared below; otherwise a loop that has wrapped once would
    // never match the flags it was requested with, and a repeated request would restart it.
    flags &= ~ANF_CYCLECOMPLETED;
    const int32_t restart = SafeRestart(target);
    if (same) {
        // The same animation, already running with the same flags, carries on untouched; the new
        // speed and blend time are ignored.
        if (!(flags & ANF_STOPPED) && animFlags == flags) {
            return;
        }
        if (flags & ANF_STOPPED) {
            flags &= ~ANF_STOPPED;
            // An animation that ran to its end has nextFrame at the restart frame and resumes
            // there. One stopped anywhere else is treated as new and begins at frame 0.
            if (nextFrame != restart) {
                same = false;
            }
        }
    }

    prevFlags = flags;
    flags = animFlags | ANF_BLEND;
    if (target->numFrames <= 2) {
        flags |= ANF_BLENDFRAME;
    }
    // A blend that has barely begun keeps blending from its own source.
    if (!(prevFlags & ANF_BLEND) || (blendFactor > 0.0f && blendLinear > 0.0f && blendFactor > 0.25f)) {
        // On the smooth curve in Update, the 0.25 threshold is passed when blendLinear reaches
        // about 0.33. Before that, the older source is still most of the visible pose, and
        // replacing it would make the pose jump.
        prevAnim = anim;
        prevFrame = frame;
        prevNextFrame = nextFrame;
    }

    frame = same ? restart : 0;
    nextFrame = same ? restart + 1 : 1;
    frameTime = speed;
    playTime = 0.0f;
    trackTime = 0.0f;
    deltaTime = 0.0f;
    anim = target;
    // A blend of 8 gives a blendTime of 16 ticks. At time scale 1 blendLinear reaches exactly 1 on
    // the 16th update, and the blend ends on the 17th because the test there is "greater than 1".
    blendTime = blend * 2.0f;
    restartFrame = restart;
    blendLinear = 0.0f;
    blendFactor = 0.0f;
    // Starts the action position one frame back, so a resume at restart frame 5 also fires the
    // actions numbered 5 on its first step.
    currentFrame = frame - 1 > 0 ? frame - 1 : 0;
    // A restart on the last frame leaves no next frame: with 10 frames and restart 9, nextFrame
    // would be 10, outside the tracks. Playback begins at 0 instead, while restartFrame keeps its
    // value for later wraps.
    if (static_cast<uint32_t>(restart) >= target->numFrames - 1u) {
        frame = 0;
        nextFrame = 1;
        currentFrame = 0;
    }
    DropTrailEffects();
}

void zavAnimState::SetLastFrame(bool fireActions) {
    const zavAnimation *a = anim;
    if (a == nullptr) {
        return;
    }
    // Set before the actions run, so a Blend made by one of them is not refused by
    // ANF_NOINTERRUPT.
    flags |= ANF_STOPPED;
    const int last = NumFramesOf(a) > 0 ? NumFramesOf(a) - 1 : 0;
    // Equal frames leave nothing to interpolate, so the pose holds still.
    frame = last;
    nextFrame = last;
    if (!fireActions || a->actions == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < a->numActions; i++) {
        animActions.ExecuteAction(*this, a->actions[i]);
        if (anim != a) {
            return;  // an action started another animation
        }
    }
}

// Walks from currentFrame up to, but not including, frame. Action frames are numbered from 1, so
// going from 3 to 5 fires the actions numbered 4 and 5.
void zavAnimState::FireActions() {
    const zavAnimation *a = anim;
    if (owner == nullptr || a == nullptr || (flags & ANF_PAUSED) || a->numActions == 0 || a->actions == nullptr) {
        return;
    }
    const int from = currentFrame;
    const int to = frame;
    if (from == to) {
        return;
    }
    const int numFrames = NumFramesOf(a);
    int f = from;
    // Bounded by the frame count, so the walk ends even if it never meets the target frame.
    for (int steps = 0; steps < numFrames;) {
        for (uint32_t i = 0; i < a->numActions; i++) {
            // Widened before the subtraction, so a stored frame of 0 becomes -1 and matches
            // nothing.
            if (static_cast<int64_t>(a->actions[i].frame) - 1 == f) {
                animActions.ExecuteAction(*this, a->actions[i]);
                if (anim != a) {
                    return;  // the action started another animation
                }
            }
        }
        steps++;
        f++;
        if (f == numFrames) {
            f = 0;
        }
        if (f == to) {
            break;
        }
    }
    // Reached only while the animation is unchanged; after a switch, Start or BlendTo has already
    // set the position for the new one.
    currentFrame = to;
}

// Requires a current animation, which Update has checked. Uses up one whole unit of deltaTime.
bool zavAnimState::StepFrame() {
    const int numFrames = NumFramesOf(anim);
    deltaTime -= 1.0f;
    // For a target of 2 frames or fewer, deltaTime was the blend's own progress, so passing 1
    // means the blend is done. From here the fraction advances by animation speed again.
    if ((flags & ANF_BLENDFRAME) && (flags & ANF_BLEND)) {
        prevAnim = nullptr;
        flags &= ~(ANF_BLEND | ANF_BLENDFRAME);
    }
    frame++;
    if (frame >= numFrames) {
        frame = restartFrame;
    }
    nextFrame++;
    // The two frames wrap separately. With 10 frames and restart 0, stepping from 8/9 gives 9/0,
    // so the cycle counts as completed when the last frame becomes current, one step before frame
    // itself wraps.
    if (nextFrame >= numFrames) {
        flags |= ANF_CYCLECOMPLETED;
        nextFrame = restartFrame;
        // Discards the rest of the tick's time, which also ends the step loop in Update, so one
        // tick completes at most one cycle.
        deltaTime = 0.0f;
        if (owner != nullptr) {
            owner->ClearFlags(AF_TRIGGERANIMATION);
        }
        if (!(flags & ANF_LOOP)) {
            playTime = 0.0f;
            // Lifted at the end so that the next blend is accepted.
            flags &= ~ANF_NOINTERRUPT;
            flags |= ANF_STOPPED;
            DropTrailEffects();
            if (owner != nullptr && (owner->Flags() & AF_REMOVEONCOMPLETION)) {
                // The owner is not freed at once, so it can still be used below and by the
                // actions.
                owner->Remove();
                owner->MarkPersistentBit(false);
            }
        }
    }
    // Remembered before firing, since an action may replace the animation. The remaining deltaTime
    // then belongs to the new one, and the caller must stop stepping.
    const zavAnimation *a = anim;
    FireActions();
    return anim == a;
}

void zavAnimState::Update() {
    // A looping animation cannot stay stopped, which is why Stop clears ANF_LOOP as well.
    if ((flags & ANF_LOOP) && (flags & ANF_STOPPED)) {
        flags &= ~ANF_STOPPED;
    }
    if (flags & (ANF_STOPPED | ANF_PAUSED)) {
        // Stopping abandons a blend, whereas a pause keeps it so that it continues on resume.
        if ((flags & ANF_BLEND) && (flags & ANF_STOPPED)) {
            flags &= ~(ANF_BLEND | ANF_BLENDFRAME);
        }
        return;
    }
    // An animation without frames has nothing to step through.
    if (anim == nullptr || anim->numFrames == 0) {
        return;
    }
    const float s = TimeStep();
    // With 10 frames and nextFrame 4 this gives 0.5.
    trackTime = static_cast<float>(nextFrame + 1) / static_cast<float>(anim->numFrames);

    // Applied before any stepping, so the movement matches the frames shown since the last tick.
    if (flags & ANF_ROOTMOTION) {
        ApplyRootMotion();
        ApplyRootYaw();
    }

    if (flags & ANF_BLEND) {
        // A blend time of 0 or less finishes the blend on this tick.
        const float step = blendTime > 0.0f ? s / blendTime : (s > 0.0f ? 1.0f + 1e-6f : 0.0f);
        // Short targets have too few frames to step through, so blend progress drives deltaTime
        // directly and both reach 1 together.
        if (flags & ANF_BLENDFRAME) {
            deltaTime += step;
            blendFactor = deltaTime;
        } else {
            blendLinear += step;
            const float x = blendLinear;
            // Eases in and out: 0.25 becomes about 0.16, 0.5 stays 0.5 and 1 stays 1.
            blendFactor = x <= 1.0f ? 3.0f * x * x - 2.0f * x * x * x : x;
            if (blendLinear > 1.0f) {
                flags &= ~ANF_BLEND;
                prevAnim = nullptr;
            }
        }
    }
    // A speed of 0 or less holds the frame.
    if (!(flags & ANF_BLENDFRAME) && frameTime > 0.0f) {
        // A frameTime of 4 at time scale 1 adds 0.25 a tick. The loop below needs more than 1, so
        // the first step comes on the fifth tick with 0.25 left over, and later ones every fourth.
        deltaTime += s / frameTime;
    }
    if (!std::isfinite(deltaTime)) {
        deltaTime = 1.0f + 1e-6f;  // one step, not an endless loop
    }

    int steps = 0;
    while (deltaTime > 1.0f) {
        if (steps++ >= MAX_STEPS_PER_TICK) {
            // Drops the whole frames still owed and keeps the fraction, so the backlog doesn't
            // carry into the next tick.
            deltaTime -= std::floor(deltaTime);
            break;
        }
        if (!StepFrame()) {
            break;  // an action started another animation
        }
    }

    // The flags are read again because an action may have switched animations during the steps.
    if (flags & ANF_ROOTMOTION) {
        UpdateRootMotion();
    }
    // An animation that ended this tick keeps the play time of 0 it ended with.
    if (!(flags & ANF_STOPPED)) {
        // Counts fixed ticks, so the time scale does not slow it.
        playTime += TICK_SECONDS;
    }
}

void zavAnimState::UpdateRootMotion() {
    const zavAnimation *a = anim;
    if (a == nullptr || owner == nullptr) {
        return;
    }
    // On the wrap from the last frame to the restart frame, the previous rootMotion and height
    // stay in force; a difference across the seam would be a jump backwards.
    if (frame >= NumFramesOf(a) || nextFrame < frame || !(frameTime > 0.0f)) {
        return;
    }
    const int f = frame > 0 ? frame : 0;
    const int n = nextFrame;
    // Root positions of the current frame, the one before it, the next frame and the one before
    // that, with indices held at 0 or above.
    zavVec3 t[4] = {
        a->GetFrameTranslation(f, 0),
        a->GetFrameTranslation(f - 1 > 0 ? f - 1 : 0, 0),
        a->GetFrameTranslation(n, 0),
        a->GetFrameTranslation(n - 1 > 0 ? n - 1 : 0, 0),
    };
    if ((flags & ANF_BLEND) && prevAnim != nullptr) {
        const int pf = prevFrame > 0 ? prevFrame : 0;
        const int pn = prevNextFrame;
        const zavVec3 p[4] = {
            prevAnim->GetFrameTranslation(pf, 0),
            prevAnim->GetFrameTranslation(pf - 1 > 0 ? pf - 1 : 0, 0),
            prevAnim->GetFrameTranslation(pn, 0),
            prevAnim->GetFrameTranslation(pn - 1 > 0 ? pn - 1 : 0, 0),
        };
        for (int i = 0; i < 4; i++) {
            // The source animation's root is mixed in by the same factor as the blend, so speed
            // and height change gradually.
            t[i] = p[i] + (t[i] - p[i]) * blendFactor;
        }
    }

    float h = owner->Scale().z * STANDING_HEIGHT + owner->BaseHeight();
    if (owner->Flags() & AF_DEAD) {
        h = owner->SpawnRecord() != nullptr ? owner->SpawnRecord()->values[RECORD_HEIGHT]
                                            : owner->BaseHeight() * DEAD_HEIGHT_SCALE;
    }
    baseOffset = owner->Scale().z * t[0].z - owner->BaseHeight() * BASE_OFFSET_SCALE;
    if (baseOffset < 0.0f) {
        baseOffset = 0.0f;
    }
    // Done before the movement checks, so actors that may not move still have their height fitted.
    owner->FitHeightToPose(baseOffset + h);

    // Without two distinct frames there is no movement to measure, and old velocity must not
    // linger.
    if ((owner->Flags() & (AF_STATIONARY | AF_NOMOVEMENT)) || f == n || (f == restartFrame && n == restartFrame)) {
        rootMotion = zavVec3(0.0f, 0.0f, 0.0f);
        return;
    }
    // Averages two one-frame moves. For frames 4 and 5 that is half the distance from frame 3 to
    // frame 5, which smooths uneven keys.
    zavVec3 d = (t[0] - t[1]) * 0.5f + (t[2] - t[3]) * 0.5f;
    d.z = 0.0f;
    d = zavMatrix(zavMath::pi, 1).TransformVector(d);
    d *= owner->Scale();
    // Converts units per key frame to units per second: at frameTime 4 there are 15 key frames a
    // second, so 2 units a frame become 30.
    d *= 60.0f / frameTime;
    d.x = -d.x;
    rootMotion = d;
}

void zavAnimState::ApplyRootMotion() {
    if (owner == nullptr) {
        return;
    }
    const float s = TimeStep();
    // Turned the way the game's yaw runs (from +y toward +x), as actors turn
    // their offsets: zavMatrix turns the other way.
    const zavVec3 v = zavMatrix(-static_cast<float>(owner->Yaw()), 2).TransformVector(rootMotion);
    // The per-second velocity becomes one tick's share, 30 units giving 0.5 at full rate. Height
    // is left out.
    owner->SetRootMotion(zavVec3(v.x * s / 60.0f, v.y * s / 60.0f, 0.0f));
    // With no sector there is nothing to clip against, so the actor is moved directly and its tree
    // record refreshed by hand.
    if (owner->Sector() == nullptr) {
        owner->Translate(owner->Movement());
        owner->RefreshTreeRecord();
    } else if (!(owner->Flags() & AF_NOMOVEMENT)) {
        cmodel.MoveObject(owner->ClipFlags(), owner);
        if (cmodel.ClipResult() & WALL_HIT_FLAGS) {
            owner->RaiseFlags(AF_COLLIDEDWITHWALL);
        }
    }
}

void zavAnimState::ApplyRootYaw() {
    const zavAnimation *a = anim;
    // Without a positive speed there is no turn rate.
    if (a == nullptr || owner == nullptr || !(frameTime > 0.0f)) {
        return;
    }
    const int numFrames = NumFramesOf(a);
    int f = frame;
    int n = nextFrame;
    if (f >= numFrames) {
        f = (flags & ANF_LOOP) ? restartFrame : 0;
    }
    if (n >= numFrames) {
        n = (flags & ANF_LOOP) ? restartFrame : 0;
    }
    // At the loop seam both samples become the same frame, giving no turn instead of undoing the
    // whole cycle's rotation.
    if (n < f) {
        f = n;
    }
    const float yawF = zavAngle::Wrap(a->GetRootYaw(f));
    const float yawN = zavAngle::Wrap(a->GetRootYaw(n));
    const float d = zavAngle::Wrap(yawF - yawN);
    const float s = TimeStep();
    // Applies one tick's share of the yaw difference: at 60 ticks a second and full rate, a
    // frameTime of 4 turns a quarter of it.
    owner->SetYaw(static_cast<float>(owner->Yaw()) + zavAngle::Wrap(d * (60.0f / frameTime) * TICK_SECONDS * s));
}

void zavAnimState::PrintInfo(FILE *f) const {
    std::fprintf(f, "------------Anim State-------------\n");
    std::fprintf(f, "animID = %i\n", PlayingID());
    std::fprintf(f, "deltaTime = %f\n", static_cast<double>(deltaTime));
    std::fprintf(f, "frameTime = %f\n", static_cast<double>(frameTime));
    std::fprintf(f, "flags = %i\n", static_cast<int>(flags));
    std::fprintf(f, "prevFlags = %i\n", static_cast<int>(prevFlags));
    std::fprintf(f, "baseOffset = %f\n", static_cast<double>(baseOffset));
    std::fprintf(f, "rootMotion = %s\n", rootMotion.ToString().c_str());
    std::fprintf(f, "currentFrame = %i\n", currentFrame);
    std::fprintf(f, "playTime = %f\n", static_cast<double>(playTime));
    std::fprintf(f, "blendTime = %f\n", static_cast<double>(blendTime));
    std::fprintf(f, "trackTime = %f\n", static_cast<double>(trackTime));
    std::fprintf(f, "restartFrame = %i\n", restartFrame);
    // The temporary holding the text lives until the end of this statement, long enough for the
    // print.
    std::fprintf(f, "owner = %s\n", zavPointerText(owner).text);
}
