// zavCamera: the one camera that owns the view while the game shows a
// scripted or built-in shot instead of the player's eyes. It keeps an origin
// and angles, a field of view, an optional look-at actor, decaying angle
// offsets (tremor), the cinematic fade state and three view tracks that
// scripts key and play.
//
//   camera.SetPositionTrack(0, eyeA, eyeB, focusA, focusB);
//   camera.AutoPlayPositionTrack(0, 2.0f, VIEWTRACK_EASE_COSINE);
//   camera.SetFinalView(0);
//   camera.Tick();                  // once per game tick (1/60 s)
//   camera.SetupView(view);         // once per frame while the camera view is up
//
// A track index outside 0..MAX_VIEW_TRACKS-1 comes from scripts, so it is
// reported as a warning and the call does nothing. Main thread only.
#pragma once

#include <cstdint>

#include "framework/stack.h"
#include "game/base/gameRun.h"
#include "math/mathlib.h"

class zavActor;
class zavRenderView;
struct zavSector;
struct gameEvent_s;

constexpr int MAX_VIEW_TRACKS = 3;

enum zavViewTrackPlayMode : int32_t {
    VIEWTRACK_PLAY_NONE = 0,
    VIEWTRACK_PLAY_POSITION = 1,
    VIEWTRACK_PLAY_ROTATION = 2,
    VIEWTRACK_PLAY_BLEND = 3,
};

enum zavViewTrackEase : int32_t {
    VIEWTRACK_EASE_NONE = 0,  // linear, same as 1
    VIEWTRACK_EASE_LINEAR = 1,
    VIEWTRACK_EASE_LINEAR_WRAP = 2,  // linear, minus one once past the end
    VIEWTRACK_EASE_COSINE = 3,       // cosine ease in and out
    VIEWTRACK_EASE_COSINE_CUBE = 4,  // cosine ease over the cube of the progress
};

// Pairs of rotation keys: start at the even index, end at the odd one.
enum {
    VIEWTRACK_KEY_ANGLE = 0,
    VIEWTRACK_KEY_DISTANCE = 2,
    VIEWTRACK_KEY_HEIGHT = 4,
    VIEWTRACK_KEY_FOCUS_HEIGHT = 6,
    VIEWTRACK_NUM_KEYS = 8,
};

struct zavViewTrack {
    float time;   // seconds since auto-play started
    float speed;  // auto-play duration in seconds
    zavVec3 eye;  // current output
    zavVec3 focus;
    float angle;  // last rotation tween
    float distance;
    float height;
    float focusHeight;
    int32_t playMode;  // zavViewTrackPlayMode
    int32_t ease;      // zavViewTrackEase; anything else holds progress 0
    float rotationKeys[VIEWTRACK_NUM_KEYS];
    zavVec3 eyeStart, eyeEnd, focusStart, focusEnd;
    int32_t blendA, blendB;  // source tracks of a blend
};
static_assert(sizeof(zavViewTrack) == 144, "view track is plain 32-bit fields");

class zavCamera;

// What a built-in shot reports as it runs (zavShotReport::phase). The shots
// only report; the level's rules take the reports and act on them.
enum zavShotPhase : int32_t {
    SHOTPHASE_STARTED,       // the shot began, at black
    SHOTPHASE_OVER,          // its time ran out or the player cut it short
    SHOTPHASE_ENDED,         // it ended, at black
    SHOTPHASE_MAP_AT_BLACK,  // a map change's fade is at black (any shot)
};

struct zavShotReport {
    int32_t shot = -1;  // zavCinematicMode; -1 without a built-in shot
    int32_t phase = 0;  // zavShotPhase
};

class zavCamera : public zavRunObject {
public:
    zavCamera();
    ~zavCamera() = default;
    zavCamera(const zavCamera &) = delete;
    zavCamera &operator=(const zavCamera &) = delete;

    // Back to the idle camera: flags, state and fade 0, angles 0, fov 74, no
    // tracks, no current view, no tremor, no look-at actor. Origin and the
    // rotate-eye point are kept.
    void Reset();

    // Auto-plays the tracks (state above 1), follows the current view, aims
    // at the look-at actor, decays the tremor, then runs the cinematic step.
    void Tick();
    // Fills the view from the camera or the current track and builds its
    // matrices and planes.
    void SetupView(zavRenderView &view);
    // The cinematic overlay (fade, credits, letterbox bars).
    void Draw();
    // Marks a skip on Escape down, mouse button 1 down or a joystick button
    // down; never consumes the event.
    bool CheckUserInterrupt(const gameEvent_s &ev);

    // Cinematics (cinematic.cpp). flags are CINF_ bits (cinematic.h); scripts
    // default to CINF_LOCKGAME | CINF_UNLOCKATEND.
    void StartCinematic(uint32_t cinematicFlags);
    // Runs built-in cinematic mode (0..NUM_CINEMATICS-1) with flags and shows
    // track 0; a mode out of range is refused with a warning.
    void PlayCinematic(int mode, uint32_t cinematicFlags);
    // Track 0's rotation keys, in the pair order of SetRotationTrack.
    void SetRotationKeys(float angleStart, float angleEnd, float distStart, float distEnd, float heightStart,
                         float heightEnd, float focusStart, float focusEnd);
    // Fades out to the game: state 4, fade 0.
    void StopCinematic();
    int CinematicState() const { return state; }
    // The game's camera keeps levelState's copy in step, for the rooms below.
    void SetCinematicState(int32_t newState);
    bool UserInterrupted() const { return userInterrupted; }
    // The cinematic lock: while a shot with CINF_LOCKGAME runs, the player
    // cannot act (the player object's lock follows it).
    bool GameLocked() const { return m_bGameLocked; }
    void LockGame(bool on);
    // The built-in shot's reports, oldest first; false when none is left.
    void ReportShot(int shot, int phase);
    bool TakeShotReport(zavShotReport &out);
    void ClearShotReports() {
        m_shotReports.Reset();
        m_shotReportsTaken = 0;
    }
    bool Active() const { return active; }
    // States 2, 3 and 4 show the camera's view.
    bool ViewingFromCamera() const { return state >= 2 && state <= 4; }

    // Counted reference; a null or stale actor is ignored.
    void SetLookAtActor(zavActor *actor);
    void ClearLookAtActor();
    zavActor *LookAtActor() const { return m_lookAtActor; }

    void SetRotateEyeVector(const zavVec3 &v) { rotateEye = v; }
    // The sector whose area gives the base far distance; null for 1024.
    void SetDrawDistanceSource(const zavSector *sector) { drawDistanceSource = sector; }

    // Track operations; an index out of range warns and does nothing.
    void SetFinalView(int view);
    void ClearFinalView() { currentView = nullptr; }
    // Order: angle start, angle end, distance start, distance end, height
    // start, height end, focus-height start, focus-height end.
    void SetRotationTrack(int view, float angleStart, float angleEnd, float distStart, float distEnd,
                          float heightStart = 0.0f, float heightEnd = 0.0f, float focusStart = 0.0f,
                          float focusEnd = 0.0f);
    void SetPositionTrack(int view, const zavVec3 &eyeStart, const zavVec3 &eyeEnd, const zavVec3 &focusStart,
                          const zavVec3 &focusEnd);
    void TweenPositionTrack(int view, float t);
    void TweenRotationTrack(int view, const zavVec3 &centre, float t);
    void TweenBlendTrack(int view, int viewA, int viewB, float t);
    void AutoPlayPositionTrack(int view, float duration, int ease);
    void AutoPlayRotationTrack(int view, float duration, int ease);
    void AutoPlayBlendTrack(int view, int viewA, int viewB, float duration, int ease);
    void ClearViewTracks();

    // On the current view; nothing (or the zero vector) without one.
    void SetEyeView(const zavVec3 &v);
    void SetFocusView(const zavVec3 &v);
    void ZoomEyeViewToPosition(const zavVec3 &target, float factor);
    void ZoomFocusViewToPosition(const zavVec3 &target, float factor);
    zavVec3 GetEyeView() const;
    zavVec3 GetFocusView() const;

    // Yaw, pitch and roll offsets that decay each tick.
    const zavVec3 &Tremor() const { return tremor; }
    // Track i (in range) as the cinematics and tests read it.
    const zavViewTrack &TrackAt(int i) const { return tracks[i]; }
    // Puts track view's current eye and focus where a shot starts (i in range).
    void AimTrack(int view, const zavVec3 &eye, const zavVec3 &focus) {
        tracks[view].eye = eye;
        tracks[view].focus = focus;
    }
    const zavViewTrack *CurrentView() const { return currentView; }

    // Where the camera is and looks (angles in radians), and its lens.
    const zavVec3 &Origin() const { return origin; }
    float Yaw() const { return yaw; }
    float Pitch() const { return pitch; }
    float Roll() const { return roll; }
    float Fov() const { return fov; }
    float LookZOffset() const { return lookZOffset; }
    // The play loop keeps the idle camera at the player's eyes, level.
    void FollowEyes(const zavVec3 &eyes, float eyesYaw, float eyesPitch) {
        origin = eyes;
        yaw = eyesYaw;
        pitch = eyesPitch;
        roll = 0.0f;
    }
    void SetFov(float degrees) { fov = degrees; }
    const zavSector *DrawDistanceSource() const { return drawDistanceSource; }
    // The cinematic's fade (0..1 black), its CINF_ flags and whether the
    // automap was open when it locked the game.
    float Fade() const { return fade; }
    uint32_t CinematicFlags() const { return flags; }
    bool SavedFlag() const { return savedFlag; }
    const zavVec3 &RotateEye() const { return rotateEye; }

    // The script binder's door, defined where it binds (src/script alone):
    // the script API's camera properties are the fields themselves.
    struct ScriptFields;

    // One step of current toward target; factor 1 snaps, anything else moves
    // factor / 4 of the way, never past the target.
    static void ZoomStep(zavVec3 &current, const zavVec3 &target, float factor);
    // Progress of a track at its time (ease applied, not clamped).
    static float TrackProgress(const zavViewTrack &track);
    // Yaw toward a horizontal offset (0 when both are 0), wrapped to [-pi, pi].
    static float YawOfOffset(float dx, float dy);

private:
    // Tests put the camera into a given moment (tests/support/cameraAccess.h).
    friend struct zavCameraTestAccess;
    // The cinematic state machine and overlay (cinematic.cpp).
    void CinematicTick();
    void CinematicDraw();

    zavVec3 origin;
    float yaw, pitch, roll;  // radians
    float fov;               // degrees
    float lookZOffset;
    const zavSector *drawDistanceSource;
    zavVec3 tremor;  // yaw, pitch, roll offsets
    bool userInterrupted;
    bool active;
    int32_t state;   // cinematic state 0..6
    float fade;      // 0..1 black overlay
    uint32_t flags;  // cinematic flags
    bool savedFlag;
    zavVec3 rotateEye;          // rotation centre without a look-at actor
    zavViewTrack *currentView;  // one of tracks, or null
    zavViewTrack tracks[MAX_VIEW_TRACKS];

    void ResetFields();
    zavViewTrack *CheckedTrack(int view, const char *what);
    void AutoPlay(int index);
    void RotationTween(zavViewTrack &track, const zavVec3 &centre, float t);

    zavActor *m_lookAtActor;  // counted
    bool m_bGameLocked = false;
    zavStack<zavShotReport> m_shotReports;
    unsigned m_shotReportsTaken = 0;
};

// The game's camera.
extern zavCamera &camera;
