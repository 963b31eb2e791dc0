#include "game/view/cinematic.h"

#include <cmath>
#include <cstdlib>

#include "framework/cmd.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/effects/fxManager.h"
#include "game/game.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/credits.h"
#include "platform/system.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiState.h"

ZAV_LEVEL_OBJECT(zavCinematic, builtinCinematic);

namespace {

constexpr float TICK_SECONDS = 1.0f / 60.0f;
constexpr float CINEMATIC_FOV = 74.0f;
// The puppet is hidden in first person; the cinematics show it.
constexpr uint32_t PLAYER_HIDDEN = AF_NODRAW;
constexpr float DEATH_SECONDS = 6.0f;
constexpr float FALL_SECONDS = 4.0f;
constexpr float KEY_PICKUP_SECONDS = 4.0f;
constexpr float VICTORY_SECONDS = 5.0f;
constexpr float PLAY_LOOP_SHOT1_SECONDS = 8.0f;
constexpr float PLAY_LOOP_SHOT2_SECONDS = 3.0f;
constexpr float FALL_VELOCITY = -9.216f;
constexpr float FALL_TURN_DEGREES = 2.0f;
constexpr float FALL_FAR_BELOW = 102.4f;
constexpr const char *FALL_SOUND = "sounds/shaders/generic_25_halvo_fall_to_death.zsnd";

// One fade step. The fade moves in whole 24ths: summed in floats the steps
// would pass 1 (or 0) a tick early.
float StepFade(float fade, float direction) {
    return std::round(fade / CINEMATIC_FADE_STEP + direction) * CINEMATIC_FADE_STEP;
}

// The fall's eye target, kept by its start.
zavVec3 s_fallEyeTarget;

// The game's pawn, or null; without one the built-ins only run their clock.

void RemoveAllEffects() { fxManager.RemoveAll(); }

// Whether the room above the player is clear for the death shot's camera: a
// trial move straight up must reach the full height. (A position test would
// pass under any ceiling: the slide turns the blocked rise into a shorter one
// that completes.)
bool RoomClear(zavActor *p, float height) {
    zavVec3 reached;
    p->ProbeMove(zavVec3(0.0f, 0.0f, height), reached);
    return reached.z >= p->Origin().z + height - 0.01f;
}

// The player's probe of that length along its facing (backwards when
// negative); true with the point it found.
bool Probe(zavActor *p, float distance, zavVec3 &point) {
    zavVec3 forward;
    zavMath::AnglesToForward(p->Yaw(), 0.0f, &forward);
    return p->ProbeMove(forward * distance, point);
}

void ClearColorBlack() {
    if (rhiState) {
        rhiState->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// The running built-in shot's number; -1 without one.
int RunningShot() {
    if (!builtinCinematic.running || builtinCinematic.entry == nullptr) {
        return -1;
    }
    return static_cast<int>(builtinCinematic.entry - cinematicTable);
}

void Report(zavCamera &cam, int phase) { cam.ReportShot(RunningShot(), phase); }

// Full black with flag 64: blank the frame; the level's rules change the map.
void ChangeMapAtBlack(zavCamera &cam) {
    ClearColorBlack();
    if (rhiState) {
        rhiState->Clear(RHI_CLEAR_ALL);
    }
    Report(cam, SHOTPHASE_MAP_AT_BLACK);
}

void PlayerAnim(zavActor *p, int id, float speed) {
    if (p) {
        p->SetAnimation(id, speed, 0);
    }
}

// Shared start: fov, the player upright, optionally the look-at actor.
zavActor *BeginShot(zavCamera &cam, bool lookAtPlayer) {
    cam.SetFov(CINEMATIC_FOV);
    zavActor *p = levelPawn.Puppet();
    if (p) {
        p->SetPitch(0.0f);
        p->SetRoll(0.0f);
        if (lookAtPlayer) {
            cam.SetLookAtActor(p);
        }
    }
    return p;
}

void TweenAboutPlayer(zavCamera &cam, float t) {
    if (zavActor *p = levelPawn.Puppet()) {
        cam.TweenRotationTrack(0, p->Origin(), t);
    }
}

// Advances the record's clock, held at limit; true once it is there.
bool Advance(zavCinematic &rec, float limit) {
    rec.time += TICK_SECONDS;
    if (rec.time >= limit) {
        rec.time = limit;
        return true;
    }
    return false;
}

float EaseOutSquare(float time, float duration) {
    const float u = 1.0f - time / duration;
    return 1.0f - u * u;
}

// Moves the player to the point its probe finds and relinks it there; the
// player stays put when nothing is found or the point is outside the map.
void RelinkPlayerAtProbe(zavActor *p, float distance) {
    zavVec3 point;
    if (!p || !Probe(p, distance, point)) {
        return;
    }
    zavSector *sector = p->FindSectorAtPoint(point, p->ClipFlags());
    if (sector == nullptr) {
        return;
    }
    p->SetOrigin(point);
    p->EnterSector(sector);
    p->LinkToGrid();
}

// --- 0 and 1: the player's death ---

void DeathStart(zavCinematic &, zavCamera &cam) {
    zavActor *p = BeginShot(cam, true);
    // Without a player there is no room to probe.
    const auto clear = [p](float h) { return !p || RoomClear(p, h); };
    if (!clear(122.88f)) {
        cam.SetRotationKeys(4.712f, 1.309f, 102.4f, 92.16f, 204.8f, 51.2f, 0.0f, 0.0f);
    } else if (!clear(81.92f)) {
        cam.SetRotationKeys(4.712f, 1.309f, 61.44f, 51.2f, 204.8f, 61.44f, 0.0f, 0.0f);
    } else if (!clear(40.96f)) {
        cam.SetRotationKeys(4.712f, 1.572f, 20.48f, 10.24f, 204.8f, 81.92f, 0.0f, 0.0f);
    } else {
        cam.SetRotationKeys(3.141f, 0.0f, 0.0f, 0.0f, 204.8f, 102.4f, 0.0f, 0.0f);
    }
    if (p) {
        p->ClearFlags(PLAYER_HIDDEN);
    }
    PlayerAnim(p, 34, 8.0f);
}

void Death2Start(zavCinematic &, zavCamera &cam) {
    zavActor *p = BeginShot(cam, true);
    cam.SetRotationKeys(0.0f, 6.28f, 102.4f, 10.24f, 102.4f, 153.6f, 0.0f, 0.0f);
    RelinkPlayerAtProbe(p, 358.4f);
    PlayerAnim(p, 2508, 8.0f);
}

void DeathTick(zavCinematic &rec, zavCamera &cam) {
    TweenAboutPlayer(cam, EaseOutSquare(rec.time, DEATH_SECONDS));
    const bool over = Advance(rec, DEATH_SECONDS);
    if ((over || cam.UserInterrupted()) && !rec.done) {
        rec.done = 1;
        Report(cam, SHOTPHASE_OVER);
    }
}

void DeathEnd(zavCinematic &, zavCamera &) {
    if (zavActor *p = levelPawn.Puppet()) {
        p->RaiseFlags(PLAYER_HIDDEN);
    }
    RemoveAllEffects();
}

// --- 2: fall to death ---

void FallStart(zavCinematic &, zavCamera &cam) {
    zavActor *p = BeginShot(cam, true);
    if (!p) {
        s_fallEyeTarget = cam.Origin();
        return;
    }
    p->PlaySound(zavStr(FALL_SOUND));
    // The shot starts from the player's eyes at the edge.
    zavVec3 eye = p->Origin();
    eye.z += p->Height();
    RelinkPlayerAtProbe(p, 358.4f);
    zavVec3 below;
    s_fallEyeTarget = Probe(p, -153.6f, below) ? below : p->Origin();
    cam.AimTrack(0, eye, p->Origin());
    p->ClearFlags(PLAYER_HIDDEN);
    PlayerAnim(p, 36, 8.0f);
}

void FallTick(zavCinematic &rec, zavCamera &cam) {
    if (zavActor *p = levelPawn.Puppet()) {
        p->HoldFallSpeed(FALL_VELOCITY);
        p->TurnYaw(zavMath::Deg2Rad(FALL_TURN_DEGREES));
        cam.SetFocusView(p->Origin());
        const bool farBelow = cam.GetEyeView().z - p->Origin().z >= FALL_FAR_BELOW;
        cam.ZoomEyeViewToPosition(s_fallEyeTarget, farBelow ? 0.03125f : 0.125f);
    }
    const bool over = Advance(rec, FALL_SECONDS);
    if ((over || cam.UserInterrupted()) && !rec.done) {
        rec.done = 1;
        Report(cam, SHOTPHASE_OVER);
    }
}

// --- 3: the play loop's shot (done counts the shots) ---

void PlayLoopStart(zavCinematic &, zavCamera &cam) {
    zavActor *p = BeginShot(cam, true);
    cam.SetRotationKeys(0.0f, 12.56f, 122.88f, 97.28f, 30.72f, 112.64f, 5.12f, 102.4f);
    PlayerAnim(p, 2550, 8.0f);
}

void PlayLoopTick(zavCinematic &rec, zavCamera &cam) {
    if (rec.done == 0) {
        TweenAboutPlayer(cam, EaseOutSquare(rec.time, PLAY_LOOP_SHOT1_SECONDS));
        const bool over = Advance(rec, PLAY_LOOP_SHOT1_SECONDS);
        if (cam.UserInterrupted()) {
            rec.done = 2;
            cam.StopCinematic();
        } else if (over) {
            cam.SetRotationKeys(12.56f, 12.56f, 97.28f, 112.64f, 112.64f, 56.32f, 102.4f, 46.08f);
            rec.done = 1;
            rec.time = 0.0f;
        }
    } else if (rec.done == 1) {
        TweenAboutPlayer(cam, EaseOutSquare(rec.time, PLAY_LOOP_SHOT2_SECONDS));
        if (Advance(rec, PLAY_LOOP_SHOT2_SECONDS)) {
            rec.done = 2;
            cam.StopCinematic();
        }
    }
}

void PlayLoopEnd(zavCinematic &, zavCamera &) {
    PlayerAnim(levelPawn.Puppet(), 0, 8.0f);
    // The reborn shot's end: the lives and life-force counters slide in, as
    // at a level's start.
    hudEvents.Add(HUDEV_LIVES_SLIDE);
    hudEvents.Add(HUDEV_LIFEFORCE_SLIDE);
    RemoveAllEffects();
}

// --- 4: key pickup ---

void KeyPickupStart(zavCinematic &, zavCamera &cam) {
    zavActor *p = BeginShot(cam, false);
    if (p) {
        p->ClearFlags(PLAYER_HIDDEN);
    }
    PlayerAnim(p, 2810, 8.0f);
    Report(cam, SHOTPHASE_STARTED);
}

void KeyPickupTick(zavCinematic &rec, zavCamera &cam) {
    if (Advance(rec, KEY_PICKUP_SECONDS) && !rec.done) {
        rec.done = 1;
        Report(cam, SHOTPHASE_OVER);
        // The shot ends whether its key warps or not: a warp in this map
        // would otherwise leave the game locked in it.
        cam.StopCinematic();
    }
}

void KeyPickupEnd(zavCinematic &, zavCamera &cam) { Report(cam, SHOTPHASE_ENDED); }

// --- 5: victory ---

void VictoryStart(zavCinematic &, zavCamera &cam) {
    zavActor *p = BeginShot(cam, true);
    if (p) {
        p->SetOrigin(zavVec3(p->Origin().x, p->Origin().y, p->FloorHeight()));
        p->SetModelVariation(2);
        p->ClearFlags(PLAYER_HIDDEN);
    }
    cam.SetRotationKeys(0.7854f, 0.0f, 107.52f, 107.52f, 38.912f, 38.912f, 38.912f, 38.912f);
    PlayerAnim(p, 0, 9.0f);
}

void VictoryTick(zavCinematic &rec, zavCamera &cam) {
    TweenAboutPlayer(cam, 0.5f - 0.5f * zavMath::Cos(zavMath::pi * rec.time / VICTORY_SECONDS));
    if (Advance(rec, VICTORY_SECONDS) && !rec.done) {
        rec.done = 1;
        if (!gamePlayer.StartVictoryWarp()) {
            cam.StopCinematic();
        }
    }
}

// The victory shot's end: the rules take the game-over picture away.
void VictoryEnd(zavCinematic &, zavCamera &cam) { Report(cam, SHOTPHASE_ENDED); }

void BuiltinTick(zavCamera &cam) {
    if (builtinCinematic.running && builtinCinematic.entry && builtinCinematic.entry->tick) {
        builtinCinematic.entry->tick(builtinCinematic, cam);
    }
}

void BuiltinStart(zavCamera &cam) {
    if (builtinCinematic.running && builtinCinematic.entry && builtinCinematic.entry->start) {
        builtinCinematic.entry->start(builtinCinematic, cam);
    }
}

void Cmd_TestCinematic() {
    if (runState.GameState() != GS_LEVEL) {
        return;
    }
    // Digits only: anything else is not a mode.
    const char *arg = Cmd_Argv(1);
    int mode = arg[0] != '\0' ? 0 : NUM_CINEMATICS;
    for (const char *c = arg; *c != '\0' && mode < NUM_CINEMATICS; c++) {
        mode = (*c >= '0' && *c <= '9') ? mode * 10 + (*c - '0') : NUM_CINEMATICS;
    }
    if (Cmd_Argc() != 2 || mode >= NUM_CINEMATICS) {
        sys->Printf("testcinematic <mode (0 - %i)>\n", NUM_CINEMATICS - 1);
        return;
    }
    camera.PlayCinematic(mode, CINF_SCRIPTDEFAULT);
}

ZAV_COMMAND(s_cmdTestCinematic, "testcinematic", Cmd_TestCinematic,
            "testcinematic <mode 0-5>: in a level, plays a built-in camera shot; 0 to 2, the death shots, end as a "
            "death does: a life lost and the level begun again");

}  // namespace

const zavCinematicEntry cinematicTable[NUM_CINEMATICS] = {
    {DeathStart, DeathEnd, DeathTick},
    {Death2Start, DeathEnd, DeathTick},
    {FallStart, DeathEnd, FallTick},
    {PlayLoopStart, PlayLoopEnd, PlayLoopTick},
    {KeyPickupStart, KeyPickupEnd, KeyPickupTick},
    {VictoryStart, VictoryEnd, VictoryTick},
};

void zavCamera::LockGame(bool on) {
    m_bGameLocked = on;
    if (on) {
        gamePlayer.Lock();
    } else {
        gamePlayer.Unlock();
    }
}

void zavCamera::StartCinematic(uint32_t cinematicFlags) {
    // A running shot only fades out toward the map change.
    if ((cinematicFlags & CINF_CHANGEMAP) && state == CINSTATE_RUNNING) {
        flags = cinematicFlags;
        SetCinematicState(CINSTATE_FADEOUT_SHOT);
        return;
    }
    tremor = zavVec3();
    savedFlag = levelState.AutomapOpen();
    levelState.SetAutomapOpen(false);
    fade = 0.0f;
    userInterrupted = false;
    SetCinematicState(CINSTATE_FADEOUT_GAME);
    flags = cinematicFlags;
    zavActor *p = levelPawn.Puppet();
    SetDrawDistanceSource(p ? p->Sector() : nullptr);

    if (cinematicFlags & CINF_LOCKGAME) {
        LockGame(true);
        if (p) {
            p->StopLoopingSounds();
        }
    }
    if (cinematicFlags & (CINF_BEGINBLACK | CINF_FADEBACKONLY)) {
        ClearColorBlack();
        fade = 1.0f;
        if (cinematicFlags & CINF_FADEBACKONLY) {
            active = false;
            SetCinematicState(CINSTATE_FADEIN_GAME);
        } else {
            active = true;
            SetCinematicState(CINSTATE_FADEIN_SHOT);
            BuiltinStart(*this);
        }
    }
    if (cinematicFlags & CINF_CREDITS) {
        credits.Init();
    }
}

void zavCamera::PlayCinematic(int mode, uint32_t cinematicFlags) {
    // The table has NUM_CINEMATICS entries; anything else would run garbage.
    if (mode < 0 || mode >= NUM_CINEMATICS) {
        sys->Warning("zavCamera::PlayCinematic: no cinematic %i\n", mode);
        return;
    }
    builtinCinematic.entry = &cinematicTable[mode];
    builtinCinematic.done = 0;
    builtinCinematic.time = 0.0f;
    builtinCinematic.running = true;
    StartCinematic(cinematicFlags);
    SetFinalView(0);
}

void zavCamera::SetRotationKeys(float angleStart, float angleEnd, float distStart, float distEnd, float heightStart,
                                float heightEnd, float focusStart, float focusEnd) {
    SetRotationTrack(0, angleStart, angleEnd, distStart, distEnd, heightStart, heightEnd, focusStart, focusEnd);
}

void zavCamera::CinematicTick() {
    switch (state) {
        case CINSTATE_FADEOUT_GAME:
            fade = StepFade(fade, 1.0f);
            if (fade > 1.0f) {
                if (flags & CINF_CHANGEMAP) {
                    ChangeMapAtBlack(*this);
                }
                active = true;
                RemoveAllEffects();
                BuiltinStart(*this);
                SetCinematicState(CINSTATE_FADEIN_SHOT);
                fade = 1.0f;
            }
            break;
        case CINSTATE_FADEIN_SHOT:
            fade = StepFade(fade, -1.0f);
            BuiltinTick(*this);
            // The tick may have started another fade.
            if (state == CINSTATE_FADEIN_SHOT && fade < 0.0f) {
                SetCinematicState(CINSTATE_RUNNING);
                fade = 0.0f;
            }
            break;
        case CINSTATE_RUNNING:
            BuiltinTick(*this);
            if (flags & CINF_CREDITS) {
                credits.Tick();
            }
            break;
        case CINSTATE_FADEOUT_SHOT:
            fade = StepFade(fade, 1.0f);
            if (fade > 1.0f) {
                if (flags & CINF_CHANGEMAP) {
                    ChangeMapAtBlack(*this);
                }
                if (builtinCinematic.running && builtinCinematic.entry && builtinCinematic.entry->end) {
                    builtinCinematic.entry->end(builtinCinematic, *this);
                }
                builtinCinematic = zavCinematic{};
                active = false;
                ClearLookAtActor();
                if (flags & CINF_UNLOCKATEND) {
                    LockGame(false);
                    if (savedFlag) {
                        levelState.SetAutomapOpen(true);
                    }
                }
                SetCinematicState(CINSTATE_FADEIN_GAME);
                fade = 1.0f;
            }
            break;
        case CINSTATE_FADEIN_GAME:
            fade = StepFade(fade, -1.0f);
            BuiltinTick(*this);
            if (state == CINSTATE_FADEIN_GAME && fade < 0.0f) {
                SetCinematicState(CINSTATE_DONE);
                fade = 0.0f;
            }
            break;
        case CINSTATE_DONE:
            SetCinematicState(CINSTATE_IDLE);
            fade = 0.0f;
            break;
        default:
            break;
    }
}

void zavCamera::CinematicDraw() {
    const float w = static_cast<float>(sys->m_width);
    const float h = static_cast<float>(sys->m_height);
    zavRenderUtils::SetOrtho(0.0f, 0.0f, w, h);
    rhiState->SetBlend(true);
    rhiState->SetCull(false);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);

    // The fade stays within 0..1; the clamp only keeps the conversion defined.
    const float shown = fade > 0.0f ? (fade < 1.0f ? fade : 1.0f) : 0.0f;
    const uint8_t alpha = static_cast<uint8_t>(static_cast<int>(shown * 255.0f) & 0xFF);
    const zavTexture *white = renderResources.whiteTexture.Get();
    zavRenderUtils::DrawFullscreenPic(white, 0.0f, 0.0f, w, h, 0, 0, 0, alpha);

    if (flags & CINF_CREDITS) {
        credits.Draw();
    }

    if (active && !(flags & CINF_NOBARS)) {
        const float bar = h / 5.0f;
        zavTexture::Bind(white);
        zavRenderUtils::DrawQuadColor(0.0f, 0.0f, w, bar, 0, 0, 0, 255);
        zavRenderUtils::DrawQuadColor(0.0f, h - bar, w, bar, 0, 0, 0, 255);
    }
}
