/*
 * Holds a set of view tracks, each with an eye and a focus point, and turns the chosen one into
 * the render view. The setters only store keys; the tween calls work out eye and focus for a given
 * t, and the auto-play calls start a clock that Tick advances while the cinematic state is above
 * 1. Tick then takes over the current track's eye, aims at the look-at actor, lets the tremor die
 * down and runs the cinematic state machine. SetupView reads the result; without a current view it
 * uses the camera's own origin and angles.
 */
#include "game/view/camera.h"

#include <cmath>

#include "core/fatal.h"
#include "framework/cvar.h"
#include "game/actors/actor.h"
#include "game/base/gameCvars.h"
#include "game/base/gameScene.h"
#include "game/base/hubTable.h"
#include "game/base/levelState.h"
#include "game/view/cinematic.h"
#include "game/world/sector.h"
#include "platform/eventQueue.h"
#include "platform/system.h"
#include "renderer/renderView.h"

ZAV_RUN_OBJECT(zavCamera, camera);

namespace {

// Each Tick advances a track by this fixed step, so durations are in seconds of 60 ticks: a
// duration of 2 takes 120 ticks.
constexpr float TICK_SECONDS = 1.0f / 60.0f;
constexpr float DEFAULT_FOV = 74.0f;
constexpr float NEAR_PLANE = 0.1f;
constexpr float DEFAULT_FAR = 1024.0f;
constexpr float COLLISION_VIEW_FAR = -0.999f;
constexpr float LOOK_AT_FOCUS_RAISE = 40.96f;
// Tick aims at this share of the actor's height: height 70 at z 100 gives a target z of 156, plus
// lookZOffset.
constexpr float LOOK_AT_HEIGHT_SCALE = 0.8f;
// The area float that holds the draw distance (the water height is the next one).
constexpr int AREA_DRAW_DISTANCE = 3;
constexpr int KEY_ESCAPE = 27;
constexpr int MOUSE_BUTTON1 = 1;

float Wrap(float a) { return zavAngle::Wrap(a); }

// The tweens pass t through here, which is what holds a linear shot at its last key once its clock
// runs past the duration.
float Clamp01(float t) {
    // NaN lands on 0 as well.
    if (!(t > 0.0f)) {
        return 0.0f;
    }
    return t < 1.0f ? t : 1.0f;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

zavVec3 Lerp(const zavVec3 &a, const zavVec3 &b, float t) {
    return zavVec3(Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t));
}

bool ValidIndex(int view) { return view >= 0 && view < MAX_VIEW_TRACKS; }

// A bad index only warns; the callers then return without changing a track or the view.
void WarnIndex(const char *what, const char *test) {
    sys->Warning("Warning: zavCamera::%s: assertion failed: %s, file camera\n", what, test);
}

}  // namespace

zavCamera::zavCamera()
    : zavRunObject("zavCamera"),
      origin(),
      yaw(0.0f),
      pitch(0.0f),
      roll(0.0f),
      fov(DEFAULT_FOV),
      lookZOffset(0.0f),
      drawDistanceSource(nullptr),
      tremor(),
      userInterrupted(false),
      active(false),
      state(0),
      fade(0.0f),
      flags(0),
      savedFlag(false),
      rotateEye(),
      currentView(nullptr),
      tracks(),
      m_lookAtActor(nullptr) {
    // The fields alone: levelState may not be made yet, and it starts idle.
    ResetFields();
}

void zavCamera::Reset() {
    ResetFields();
    SetCinematicState(CINSTATE_IDLE);
}

// Only the global camera passes its state on to levelState; another zavCamera instance changes
// nothing but itself.
void zavCamera::SetCinematicState(int32_t newState) {
    state = newState;
    if (this == &camera) {
        levelState.SetCinematicState(newState);
    }
}

// Leaves origin, rotateEye and the queued shot reports as they are. m_lookAtActor must be null or
// a counted actor on entry, because its reference is released here.
void zavCamera::ResetFields() {
    userInterrupted = false;
    active = false;
    state = 0;
    fade = 0.0f;
    flags = 0;
    lookZOffset = 0.0f;
    drawDistanceSource = nullptr;
    savedFlag = false;
    yaw = pitch = roll = 0.0f;
    fov = DEFAULT_FOV;
    for (zavViewTrack &t : tracks) {
        t = zavViewTrack{};
    }
    currentView = nullptr;
    tremor = zavVec3();
    ClearLookAtActor();
}

// --- look-at actor ---

void zavCamera::SetLookAtActor(zavActor *actor) {
    // Null or a stale actor keeps the present one, so dropping it takes ClearLookAtActor. Setting
    // the same actor again returns early, which keeps the camera at exactly one reference.
    if (actor == nullptr || actor->IsStale() || actor == m_lookAtActor) {
        return;
    }
    if (m_lookAtActor) {
        m_lookAtActor->RemoveRef();
    }
    m_lookAtActor = actor;
    actor->AddRef();
}

void zavCamera::ClearLookAtActor() {
    if (m_lookAtActor) {
        m_lookAtActor->RemoveRef();
        m_lookAtActor = nullptr;
    }
}

// --- tracks ---

zavViewTrack *zavCamera::CheckedTrack(int view, const char *what) {
    if (!ValidIndex(view)) {
        WarnIndex(what, "view >= 0 && view < MAX_VIEW_TRACKS");
        return nullptr;
    }
    return &tracks[view];
}

// Stores a pointer into tracks, not a copy: later tweens of that track move the view without
// another call. A bad index keeps the former view.
void zavCamera::SetFinalView(int view) {
    if (zavViewTrack *t = CheckedTrack(view, "SetFinalView")) {
        currentView = t;
    }
}

void zavCamera::SetRotationTrack(int view, float angleStart, float angleEnd, float distStart, float distEnd,
                                 float heightStart, float heightEnd, float focusStart, float focusEnd) {
    zavViewTrack *t = CheckedTrack(view, "SetRotationTrack");
    if (!t) {
        return;
    }
    // The order must match the VIEWTRACK_KEY_ indices: RotationTween reads each start value at its
    // key and the end value right after it. Eye and focus stay put until the next tween.
    const float keys[VIEWTRACK_NUM_KEYS] = {angleStart,  angleEnd,  distStart,  distEnd,
                                            heightStart, heightEnd, focusStart, focusEnd};
    for (int i = 0; i < VIEWTRACK_NUM_KEYS; i++) {
        t->rotationKeys[i] = keys[i];
    }
}

void zavCamera::SetPositionTrack(int view, const zavVec3 &eyeStart, const zavVec3 &eyeEnd, const zavVec3 &focusStart,
                                 const zavVec3 &focusEnd) {
    zavViewTrack *t = CheckedTrack(view, "SetPositionTrack");
    if (!t) {
        return;
    }
    t->eyeStart = eyeStart;
    t->eyeEnd = eyeEnd;
    t->focusStart = focusStart;
    t->focusEnd = focusEnd;
}

void zavCamera::TweenPositionTrack(int view, float t) {
    zavViewTrack *track = CheckedTrack(view, "TweenPositionTrack");
    if (!track) {
        return;
    }
    t = Clamp01(t);
    track->eye = Lerp(track->eyeStart, track->eyeEnd, t);
    track->focus = Lerp(track->focusStart, track->focusEnd, t);
}

// Places the eye on a circle around centre, with angle 0 on the +y side. An angle of pi/2,
// distance 100 and height 20 put the eye at centre + (100, 0, 20). The focus is the centre raised
// by the focus height.
void zavCamera::RotationTween(zavViewTrack &track, const zavVec3 &centre, float t) {
    t = Clamp01(t);
    float angleStart = track.rotationKeys[VIEWTRACK_KEY_ANGLE];
    float angleEnd = track.rotationKeys[VIEWTRACK_KEY_ANGLE + 1];
    // Relative to the actor's facing; the stored keys stay as keyed, or every
    // auto-play tick would add the yaw again and spin the shot.
    if (m_lookAtActor) {
        const float actorYaw = m_lookAtActor->Yaw();
        angleStart += actorYaw;
        angleEnd += actorYaw;
    }
    const float *k = track.rotationKeys;
    // Angles blend as plain numbers, not by the shortest way round, so keys 0 and 4 pi make two
    // full turns.
    track.angle = Lerp(angleStart, angleEnd, t);
    track.distance = Lerp(k[VIEWTRACK_KEY_DISTANCE], k[VIEWTRACK_KEY_DISTANCE + 1], t);
    track.height = Lerp(k[VIEWTRACK_KEY_HEIGHT], k[VIEWTRACK_KEY_HEIGHT + 1], t);
    track.focusHeight = Lerp(k[VIEWTRACK_KEY_FOCUS_HEIGHT], k[VIEWTRACK_KEY_FOCUS_HEIGHT + 1], t);
    track.eye = zavVec3(centre.x + zavMath::Sin(track.angle) * track.distance,
                        centre.y + zavMath::Cos(track.angle) * track.distance, centre.z + track.height);
    track.focus = centre;
    track.focus.z += track.focusHeight;
}

void zavCamera::TweenRotationTrack(int view, const zavVec3 &centre, float t) {
    if (zavViewTrack *track = CheckedTrack(view, "TweenRotationTrack")) {
        RotationTween(*track, centre, t);
    }
}

void zavCamera::TweenBlendTrack(int view, int viewA, int viewB, float t) {
    zavViewTrack *track = CheckedTrack(view, "TweenBlendTrack");
    if (!track) {
        return;
    }
    if (!ValidIndex(viewA) || !ValidIndex(viewB)) {
        WarnIndex("TweenBlendTrack", !ValidIndex(viewA) ? "viewA >= 0 && viewA < MAX_VIEW_TRACKS"
                                                        : "viewB >= 0 && viewB < MAX_VIEW_TRACKS");
        return;
    }
    t = Clamp01(t);
    // Copies: a track may blend from itself.
    const zavViewTrack a = tracks[viewA];
    const zavViewTrack b = tracks[viewB];
    // Blends the eye and focus the sources hold now, not their keys. Tick plays tracks in index
    // order, so a source with a higher index than this track still has its position from the tick
    // before.
    track->eye = Lerp(a.eye, b.eye, t);
    track->focus = Lerp(a.focus, b.focus, t);
}

void zavCamera::AutoPlayPositionTrack(int view, float duration, int ease) {
    // Despite its name, speed holds the duration in seconds. Starting again rewinds the clock; the
    // keys must have been set separately.
    if (zavViewTrack *t = CheckedTrack(view, "AutoPlayPositionTrack")) {
        t->time = 0.0f;
        t->speed = duration;
        t->ease = ease;
        t->playMode = VIEWTRACK_PLAY_POSITION;
    }
}

void zavCamera::AutoPlayRotationTrack(int view, float duration, int ease) {
    if (zavViewTrack *t = CheckedTrack(view, "AutoPlayRotationTrack")) {
        t->time = 0.0f;
        t->speed = duration;
        t->ease = ease;
        t->playMode = VIEWTRACK_PLAY_ROTATION;
    }
}

void zavCamera::AutoPlayBlendTrack(int view, int viewA, int viewB, float duration, int ease) {
    zavViewTrack *t = CheckedTrack(view, "AutoPlayBlendTrack");
    if (!t) {
        return;
    }
    // Both sources are checked before the track is touched, so a bad one leaves the track's
    // running playback as it was.
    if (!ValidIndex(viewA) || !ValidIndex(viewB)) {
        WarnIndex("AutoPlayBlendTrack", !ValidIndex(viewA) ? "viewA >= 0 && viewA < MAX_VIEW_TRACKS"
                                                           : "viewB >= 0 && viewB < MAX_VIEW_TRACKS");
        return;
    }
    t->time = 0.0f;
    t->speed = duration;
    t->ease = ease;
    t->blendA = viewA;
    t->blendB = viewB;
    t->playMode = VIEWTRACK_PLAY_BLEND;
}

void zavCamera::ClearViewTracks() {
    for (zavViewTrack &t : tracks) {
        t = zavViewTrack{};
    }
    // It points into the tracks just reset. With it null, SetupView falls back on the origin and
    // angles it saved from the last view shown.
    currentView = nullptr;
}

// --- current view ---

void zavCamera::SetEyeView(const zavVec3 &v) {
    if (currentView) {
        currentView->eye = v;
    }
}

void zavCamera::SetFocusView(const zavVec3 &v) {
    if (currentView) {
        currentView->focus = v;
    }
}

// Moves each axis by a quarter of the remaining way times factor, except that a factor of exactly
// 1 jumps to the target. From 0 towards 100, factor 2 gives 50, then 75.
void zavCamera::ZoomStep(zavVec3 &current, const zavVec3 &target, float factor) {
    // A non-finite factor would only write NaN into the view.
    if (!std::isfinite(factor)) {
        return;
    }
    for (int i = 0; i < 3; i++) {
        if (factor == 1.0f) {
            current[i] = target[i];
            continue;
        }
        const float before = current[i];
        float value = before + (target[i] - before) * factor * 0.25f;
        // Stops a step that would pass the target, from either side: factor 5 from 0 towards 100
        // would reach 125 and is cut to 100.
        if ((before <= target[i] && value > target[i]) || (before >= target[i] && value < target[i])) {
            value = target[i];
        }
        current[i] = value;
    }
}

void zavCamera::ZoomEyeViewToPosition(const zavVec3 &target, float factor) {
    if (currentView) {
        ZoomStep(currentView->eye, target, factor);
    }
}

void zavCamera::ZoomFocusViewToPosition(const zavVec3 &target, float factor) {
    if (currentView) {
        ZoomStep(currentView->focus, target, factor);
    }
}

// Without a current view this returns a default vector, not the camera's own origin.
zavVec3 zavCamera::GetEyeView() const { return currentView ? currentView->eye : zavVec3(); }

zavVec3 zavCamera::GetFocusView() const { return currentView ? currentView->focus : zavVec3(); }

// --- tick ---

float zavCamera::TrackProgress(const zavViewTrack &track) {
    // A zero, negative or broken duration (from scripts) means the shot is
    // already at its end rather than a division by zero.
    const bool instant = !(track.speed > 0.0f) || !std::isfinite(track.speed);
    switch (track.ease) {
        case VIEWTRACK_EASE_NONE:
        case VIEWTRACK_EASE_LINEAR:
        case VIEWTRACK_EASE_LINEAR_WRAP: {
            if (instant) {
                return 1.0f;
            }
            float t = track.time / track.speed;
            // Wraps once only: 1.5 becomes 0.5, but 2.5 becomes 1.5, which the tweens clamp to the
            // end.
            if (track.ease == VIEWTRACK_EASE_LINEAR_WRAP && t > 1.0f) {
                t -= 1.0f;
            }
            return t;
        }
        case VIEWTRACK_EASE_COSINE:
        case VIEWTRACK_EASE_COSINE_CUBE: {
            if (instant) {
                return 1.0f;
            }
            float p = track.time / track.speed;
            if (track.ease == VIEWTRACK_EASE_COSINE_CUBE) {
                p = p * p * p;
            }
            // Eases in and out: a quarter of the time gives about 0.15, half gives 0.5. Cubing p
            // first delays the start, so half the time gives only about 0.04.
            return 0.5f - 0.5f * zavMath::Cos(zavMath::pi * p);
        }
        default:
            // An unknown ease holds the track at its start keys.
            return 0.0f;
    }
}

void zavCamera::AutoPlay(int index) {
    zavViewTrack &track = tracks[index];
    // A track that is not playing keeps its eye but has its focus turned to the actor on each of
    // these ticks, overwriting a focus set by hand.
    if (track.playMode < VIEWTRACK_PLAY_POSITION) {
        if (m_lookAtActor) {
            track.focus = m_lookAtActor->Origin();
            track.focus.z += LOOK_AT_FOCUS_RAISE;
        }
        return;
    }
    track.time += TICK_SECONDS;
    // Past the end the cosine would swing back: at 1.5 times the duration it gives 0.5 again.
    // Linear eases need no cap here, since they wrap or are clamped later.
    if ((track.ease == VIEWTRACK_EASE_COSINE || track.ease == VIEWTRACK_EASE_COSINE_CUBE) && track.time > track.speed) {
        track.time = track.speed;
    }
    const float t = TrackProgress(track);
    switch (track.playMode) {
        case VIEWTRACK_PLAY_POSITION:
            TweenPositionTrack(index, t);
            break;
        case VIEWTRACK_PLAY_ROTATION:
            // The centre is read anew each tick, so the orbit follows a moving actor. playMode is
            // not cleared at the end, so a finished shot goes on following too.
            RotationTween(track, m_lookAtActor ? m_lookAtActor->Origin() : rotateEye, t);
            break;
        case VIEWTRACK_PLAY_BLEND:
            // Sources are checked when the blend is started; fields set by hand are not.
            if (ValidIndex(track.blendA) && ValidIndex(track.blendB)) {
                TweenBlendTrack(index, track.blendA, track.blendB, t);
            }
            break;
        default:
            break;
    }
}

// Yaw is measured from +y, matching the sine and cosine in RotationTween. A target straight above
// or below has no direction, so it gets 0.
float zavCamera::YawOfOffset(float dx, float dy) {
    if (dx == 0.0f && dy == 0.0f) {
        return 0.0f;
    }
    return Wrap(zavMath::ATan2(dx, dy));
}

void zavCamera::Tick() {
    if (state > 1) {
        for (int i = 0; i < MAX_VIEW_TRACKS; i++) {
            AutoPlay(i);
        }
    }
    // Must come before the aiming below, which measures from origin.
    if (currentView) {
        origin = currentView->eye;
    }
    // These angles reach the screen only without a current view; otherwise SetupView replaces them
    // with the direction from eye to focus.
    if (active && m_lookAtActor) {
        const zavVec3 &p = m_lookAtActor->Origin();
        const float targetZ = m_lookAtActor->Height() * LOOK_AT_HEIGHT_SCALE + lookZOffset + p.z;
        const zavVec3 d(p.x - origin.x, p.y - origin.y, targetZ - origin.z);
        yaw = YawOfOffset(d.x, d.y);
        pitch = Wrap(-d.ToPitch());
    }
    for (int i = 0; i < 3; i++) {
        // Three quarters remain after each tick: 1 becomes 0.75, then 0.5625, and about 0.06 after
        // ten ticks.
        tremor[i] -= tremor[i] * 0.25f;
    }
    // The cinematic state machine.
    CinematicTick();
}

void zavCamera::ReportShot(int shot, int phase) {
    zavShotReport &r = *m_shotReports.Alloc();
    r.shot = shot;
    r.phase = phase;
}

bool zavCamera::TakeShotReport(zavShotReport &out) {
    // Reports come out in the order they were made. The queue is emptied only once all are taken,
    // so a reader should loop until false; out is then left unchanged.
    if (m_shotReportsTaken >= m_shotReports.CurrentLength()) {
        ClearShotReports();
        return false;
    }
    out = m_shotReports[m_shotReportsTaken++];
    return true;
}

// Enters the fade-out state rather than going idle; tracks, current view and look-at actor stay in
// place.
void zavCamera::StopCinematic() {
    SetCinematicState(CINSTATE_FADEOUT_SHOT);
    fade = 0.0f;
}

void zavCamera::Draw() { CinematicDraw(); }

// Only records the wish to skip; the result is false even for an event that sets the flag.
// ResetFields clears it.
bool zavCamera::CheckUserInterrupt(const gameEvent_s &ev) {
    if ((ev.type == ev_keydown && ev.data1 == KEY_ESCAPE) || (ev.type == ev_mousedown && ev.data1 == MOUSE_BUTTON1) ||
        ev.type == ev_joybtndown) {
        userInterrupted = true;
    }
    return false;
}

// --- view ---

void zavCamera::SetupView(zavRenderView &view) {
    view.zNear = NEAR_PLANE;
    if (gameScene->ShowCollision()) {
        view.zFar = COLLISION_VIEW_FAR;
    } else {
        float base = DEFAULT_FAR;
        if (drawDistanceSource && drawDistanceSource->area) {
            // Map data: a broken value keeps the default distance.
            const float d = drawDistanceSource->area->values[AREA_DRAW_DISTANCE];
            if (std::isfinite(d)) {
                base = d;
            }
        }
        // Gameplay's extra distance (a value that is not finite counts as 0).
        float extended = hubTable.ExtendedDrawDistance();
        float extent = r_zfarextent.GetFloat();
        if (!std::isfinite(extended)) {
            extended = 0.0f;
        }
        if (!std::isfinite(extent)) {
            extent = 0.0f;
        }
        // The extras add to the area's distance: 1024 + 512 + 0 gives 1536, and a negative cvar
        // value brings the far plane closer.
        view.zFar = base + extended + extent;
    }

    if (!currentView) {
        view.origin = origin;
        view.yaw = yaw;
        view.pitch = pitch;
        view.roll = roll;
    } else {
        const zavVec3 d = currentView->focus - currentView->eye;
        view.origin = currentView->eye;
        view.yaw = YawOfOffset(d.x, d.y);
        view.pitch = Wrap(-d.ToPitch());
        view.roll = 0.0f;
        // Saved so that the camera stays where it was when the current view is later cleared.
        origin = view.origin;
        yaw = view.yaw;
        pitch = view.pitch;
        roll = view.roll;
    }

    // The tremor goes into the view alone, after the angles were saved above; adding it to the
    // camera's own angles would make the shake pile up from frame to frame.
    view.yaw = Wrap(view.yaw + Wrap(tremor.x));
    view.pitch = Wrap(view.pitch + Wrap(tremor.y));
    view.roll = Wrap(view.roll + Wrap(tremor.z));

    view.fov = fov;
    view.width = static_cast<float>(sys->m_width);
    view.height = static_cast<float>(sys->m_height);
    view.aspect = sys->m_aspect;

    // Rotation about x by -pitch, then about z by yaw + pi; roll is left out.
    const float halfPitch = Wrap(-view.pitch) * 0.5f;
    const float halfYaw = Wrap(view.yaw + zavMath::pi) * 0.5f;
    const float sp = zavMath::Sin(halfPitch), cp = zavMath::Cos(halfPitch);
    const float sy = zavMath::Sin(halfYaw), cy = zavMath::Cos(halfYaw);
    // Built from half angles, as quaternions need. With yaw and pitch 0, the added pi leaves a
    // plain half turn about z.
    view.rotation = zavQuat(cy * sp, -sy * sp, sy * cp, cy * cp);

    // The calls below take the view as filled in above, so origin, angles, far plane and rotation
    // must be final by now.
    zavRenderView::SetupMatrices(view);
    zavRenderView::MakeClipPlanes(view);
    gameScene->SetupView(view, zavQuat());
}
