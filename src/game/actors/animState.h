// zavAnimState: the animation player every actor embeds. It plays the
// animations of the actor's animation file on the 60 Hz game tick: it moves a
// fraction (deltaTime) from one key frame to the next, wraps looping
// animations to their restart frame, cross-fades from the previous animation,
// fires the actions of the frames it passes and, with root motion, turns the
// root node's movement and yaw into the owner's movement and heading. The
// render model poses its nodes from anim, frame, nextFrame and deltaTime (and
// prevAnim, prevFrame, prevNextFrame and blendFactor while blending).
//
//   actor->SetAnimation(3, 4.0f, zavAnimState::ANF_LOOP);   // at once, 4 ticks per key frame
//   actor->BlendAnimation(7, 4.0f, 8.0f, zavAnimState::ANF_ROOTMOTION);
//   m_animState.Update();              // once per tick, from the owner's own tick
//   if (actor->AnimState().Stopped()) ...
//   m_animState.CompleteCycle();       // flags change through methods that say why
//
// Animation ids, speeds and restart frames come from scripts and files: an
// unknown id does nothing, and a restart frame outside the animation, a
// speed or blend time of 0 or less, or an animation without frames never
// takes the frames out of the animation or stalls the tick. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "math/mathlib.h"

class zavActor;
class zavAnimation;
class zavAnimState;
struct animAction_s;
struct animBlock_s;

class zavAnimState {
public:
    // EnumAnimStateFlags.
    static constexpr uint32_t ANF_BLEND = 0x1;
    static constexpr uint32_t ANF_LOOP = 0x2;
    static constexpr uint32_t ANF_STOPPED = 0x4;
    static constexpr uint32_t ANF_NOINTERRUPT = 0x8;
    static constexpr uint32_t ANF_ROOTMOTION = 0x10;
    static constexpr uint32_t ANF_PAUSED = 0x20;
    static constexpr uint32_t ANF_CYCLECOMPLETED = 0x40;
    // Not seen by scripts: the target has 2 frames or fewer, so the blend
    // itself drives the frame.
    static constexpr uint32_t ANF_BLENDFRAME = 0x80;

    // The most key frames one tick steps; a tiny speed cannot stall the game.
    static constexpr int MAX_STEPS_PER_TICK = 1024;

    zavAnimState() = default;

    // The current animation of the owner's animation file with that id;
    // null without an owner, a render model or a file entry.
    const zavAnimation *FindAnim(int id) const;
    // Script CheckAnimID: whether the owner's animation file has that id.
    bool CheckAnimID(int id) const { return FindAnim(id) != nullptr; }
    // Whether the owner's animation file has any animation.
    bool HasAnimations() const;

    // Plays a at once from frame 0 (nothing for null).
    void Start(const zavAnimation *a, float speed, uint32_t animFlags);
    // Start by id; an unknown id does nothing. Ignores ANF_NOINTERRUPT.
    void Set(int id, float speed, uint32_t animFlags);
    // Cross-fades to the animation of that id over blendTime (x2 ticks).
    void Blend(int id, float speed, float blendTime, uint32_t animFlags);
    void BlendTo(const zavAnimation *target, float speed, float blendTime, uint32_t animFlags);
    // Stops on the last frame; fireActions runs every action once, in list order.
    void SetLastFrame(bool fireActions = false);
    // Once per tick from the owner's tick.
    void Update();
    // Fires the actions of the frames passed since the last call.
    void FireActions();
    void PrintInfo(FILE *f) const;

    // Per-tick scale: 1 for the player's puppet and weapon, else the game's time scale.
    float TimeStep() const;
    // Root motion for the next tick, and its application (movement, then yaw).
    void UpdateRootMotion();
    void ApplyRootMotion();
    void ApplyRootYaw();

    // Script methods.
    int CurrentFrame() const { return frame; }
    // 0 without an animation.
    int NumFrames() const;
    float PlayTime() const { return playTime; }
    float TrackTime() const { return trackTime; }
    bool IsPlaying(int id) const;
    // -1 without an animation.
    int PlayingID() const;
    void Stop() {
        flags &= ~ANF_LOOP;
        flags |= ANF_STOPPED;
    }
    void Pause() { flags |= ANF_PAUSED; }
    void Resume() { flags &= ~ANF_PAUSED; }
    bool Stopped() const { return (flags & ANF_STOPPED) != 0; }
    bool Blending() const { return (flags & ANF_BLEND) != 0; }
    bool Looping() const { return (flags & ANF_LOOP) != 0; }
    bool CycleCompleted() const { return (flags & ANF_CYCLECOMPLETED) != 0; }
    void ChangeSpeed(float speed) { frameTime = speed; }

    // What a flag change means to the owner's animation.
    // The owner counts the cycle as done: a decision waiting on it moves on.
    void CompleteCycle() { flags |= ANF_CYCLECOMPLETED; }
    // The owner has acted on the completed cycle.
    void AcknowledgeCycle() { flags &= ~ANF_CYCLECOMPLETED; }
    // The animation may be cut short again.
    void AllowInterrupt() { flags &= ~ANF_NOINTERRUPT; }
    // The looping animation plays to its end and stops there.
    void EndLoop() { flags &= ~ANF_LOOP; }
    // At rest before anything played: counts as stopped, looping untouched.
    void MarkAtRest() { flags |= ANF_STOPPED; }

    // The actor embedding the state; not owned.
    zavActor *Owner() const { return owner; }
    void SetOwner(zavActor *actor) { owner = actor; }

    // The pose as the render model reads it, and the stepping state.
    const zavAnimation *Anim() const { return anim; }
    int NextFrame() const { return nextFrame; }
    const zavAnimation *PrevAnim() const { return prevAnim; }
    int PrevFrame() const { return prevFrame; }
    int PrevNextFrame() const { return prevNextFrame; }
    float DeltaTime() const { return deltaTime; }
    float FrameTime() const { return frameTime; }
    uint32_t Flags() const { return flags; }
    uint32_t PrevFlags() const { return prevFlags; }
    float BaseOffset() const { return baseOffset; }
    const zavVec3 &RootMotion() const { return rootMotion; }
    // The key frame up to which the actions have fired.
    int ActionFrame() const { return currentFrame; }
    float BlendTime() const { return blendTime; }
    float BlendLinear() const { return blendLinear; }
    float BlendFactor() const { return blendFactor; }
    int RestartFrame() const { return restartFrame; }

    // The script binder's door, defined where it binds (src/script alone).
    struct ScriptFields;

private:
    // Tests set a state up field by field (tests/support/animStateAccess.h).
    friend struct zavAnimStateTestAccess;

    const zavAnimation *anim = nullptr;
    int32_t frame = 0;
    int32_t nextFrame = 1;
    const zavAnimation *prevAnim = nullptr;
    int32_t prevFrame = 0;
    int32_t prevNextFrame = 0;
    float deltaTime = 0.0f;
    float frameTime = 0.0f;  // ticks per key frame; larger is slower
    uint32_t flags = 0;
    uint32_t prevFlags = 0;
    float baseOffset = 0.0f;
    zavVec3 rootMotion;        // units per second
    int32_t currentFrame = 0;  // key frame up to which actions have fired
    float playTime = 0.0f;     // seconds
    float blendTime = 0.0f;    // ticks
    float blendLinear = 0.0f;
    float blendFactor = 0.0f;
    float trackTime = 0.0f;
    int32_t restartFrame = 0;
    zavActor *owner = nullptr;  // embeds the state; not owned

    // TimeStep's answer for m_stepOwner: the pawn's and the weapons'
    // animations step at full rate whatever the time scale.
    mutable const zavActor *m_stepOwner = nullptr;
    mutable bool m_bFullRateSteps = false;

    void DropTrailEffects();
    // One key frame step of Update; false when the step loop must end.
    bool StepFrame();
};
